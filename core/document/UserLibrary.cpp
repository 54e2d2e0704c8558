/*
 * Works out which User Library folder applies, derives the data folder paths from it and produces
 * the blank tempo audio file. userLibraryURL tries its sources in a fixed order; callers pass the
 * folder it yields to the path functions, which all go through dataFolder and may therefore
 * trigger its one-time folder move. Two pieces of process-wide state exist: the override, guarded
 * by a mutex, and the configured library, read once. The stored setting is looked up anew on each
 * call.
 */
#include "document/UserLibrary.h"

#include "foundation/Files.h"
#include "foundation/UserDefaults.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>
#include <array>
#include <cstdint>
#include <mutex>

namespace GuidePack {

namespace {

// A function-local static is built on first use, and C++ makes that thread-safe, so the lock is
// ready even for calls made during static initialisation.
QMutex& overrideMutex()
{
    static QMutex mutex;
    return mutex;
}

// Hands out a reference to shared state, so callers must hold overrideMutex for as long as they
// use it.
std::optional<QString>& overrideStorage()
{
    static std::optional<QString> folder;
    return folder;
}

// True for a file as well as a folder; a symbolic link whose target is gone counts as absent.
bool somethingExists(const QString& path)
{
    return QFileInfo::exists(path);
}

// Shifting instead of copying memory gives the same byte order on every host: 0xAC44 becomes AC
// 44.
void appendBigEndian16(QByteArray& out, uint16_t v)
{
    out.append(char(v >> 8));
    out.append(char(v & 0xFF));
}

void appendBigEndian32(QByteArray& out, uint32_t v)
{
    appendBigEndian16(out, uint16_t(v >> 16));
    appendBigEndian16(out, uint16_t(v & 0xFFFF));
}

// An 80-bit IEEE 754 extended value for a positive whole number (the AIFF sample rate):
// sign and 15-bit exponent (bias 16383), then a 64-bit mantissa with an explicit leading 1.
std::array<char, 10> extended80(uint32_t whole)
{
    std::array<char, 10> bytes{};
    // Ten zero bytes already encode 0. Without this return the search below would find no set bit
    // and shift by a negative amount.
    if (whole == 0)
        return bytes;
    // The position of the highest set bit: 15 for 44100, which lies between 32768 and 65536.
    int highest = 31;
    while (!(whole & (uint32_t(1) << highest)))
        --highest;
    // For 44100 the exponent is 16383 + 15 = 16398 (0x400E), and the shift by 48 puts the leading
    // 1 into bit 63. The bytes are 40 0E AC 44, then six zeros.
    const uint16_t exponent = uint16_t(16383 + highest);
    const uint64_t mantissa = uint64_t(whole) << (63 - highest);
    bytes[0] = char(exponent >> 8);
    bytes[1] = char(exponent & 0xFF);
    for (int i = 0; i < 8; ++i)
        bytes[2 + i] = char((mantissa >> (56 - 8 * i)) & 0xFF);
    return bytes;
}

// Character references and the five named entities of XML; anything else stays as written.
QString decodeXmlEntities(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype semicolon = text.at(i) == QLatin1Char('&') ? text.indexOf(QLatin1Char(';'), i + 1) : -1;
        // An "&" with no ";" within 12 characters is ordinary text and is copied as it stands, so
        // a loose "&" does not pair up with a distant semicolon.
        if (semicolon < 0 || semicolon - i > 12) {
            out.append(text.at(i++));
            continue;
        }
        const QString name = text.mid(i + 1, semicolon - i - 1);
        static const std::array<std::pair<const char*, char>, 5> named { { { "amp", '&' }, { "lt", '<' }, { "gt", '>' },
            { "quot", '"' }, { "apos", '\'' } } };
        bool done = false;
        for (const auto& [entity, ch] : named)
            if (name == QLatin1String(entity)) {
                out.append(QLatin1Char(ch));
                done = true;
            }
        if (!done && name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            // For "&#;" the name is just "#"; the decimal branch then converts an empty text,
            // which fails and leaves ok false.
            const uint code = name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'))
                ? name.mid(2).toUInt(&ok, 16)
                : name.mid(1).toUInt(&ok, 10);
            // Zero, surrogates and values above 0x10FFFF are not characters XML can refer to, so
            // such references stay as written. "&#x26;" passes and gives "&".
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t c = char32_t(code);
                out.append(QString::fromUcs4(&c, 1));
                done = true;
            }
        }
        // Jumping past the semicolon keeps decoded text from being decoded again: "&amp;lt;"
        // becomes "&lt;", not "<". For an unknown entity only the "&" is copied, and the scan goes
        // on with the next character.
        if (done)
            i = semicolon + 1;
        else
            out.append(text.at(i++));
    }
    return out;
}

constexpr qint64 maxConfigBytes = 4 * 1024 * 1024;

} // namespace

void setUserLibraryOverride(const QString& folder)
{
    QMutexLocker lock(&overrideMutex());
    // An empty text is never stored, so an override that is present always names something.
    if (folder.isEmpty())
        overrideStorage().reset();
    else
        overrideStorage() = folder;
}

std::optional<QString> userLibraryOverride()
{
    // The return value is copied while the lock is still held, so the caller owns a text that
    // later changes do not affect.
    QMutexLocker lock(&overrideMutex());
    return overrideStorage();
}

std::optional<QString> userLibraryPathSetting()
{
    auto stored = tressom::UserDefaults::standard().stringValue(QString::fromLatin1(userLibraryPathKey));
    if (!stored || stored->isEmpty())
        return std::nullopt;
    return stored;
}

bool setUserLibraryPathSetting(const std::optional<QString>& folder, QString* error)
{
    const QString key = QString::fromLatin1(userLibraryPathKey);
    // No folder removes the key. An empty folder is stored as such, but userLibraryPathSetting
    // reads it back as nothing.
    if (folder)
        return tressom::UserDefaults::standard().setString(key, *folder, error);
    return tressom::UserDefaults::standard().remove(key, error);
}

std::optional<QString> readLiveLibraryConfig(const QString& home)
{
    // A missing preferences folder lists no entries and so ends in nothing. Plain files in the
    // list do no harm, as no "Library.cfg" can exist below them.
    const QDir prefs(QDir(home).filePath(QStringLiteral("Library/Preferences/Ableton")));
    // Sorted by name, so equal dates pick the same file every time.
    const QStringList entries = prefs.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    std::optional<QString> picked;
    std::filesystem::file_time_type pickedTime = std::filesystem::file_time_type::min();
    for (const QString& entry : entries) {
        const QString cfg = QDir(prefs.filePath(entry)).filePath(QStringLiteral("Library.cfg"));
        if (!QFileInfo(cfg).isFile())
            continue;
        // A file whose date cannot be read counts as the oldest possible. It can still be picked
        // when it comes first and no later file has a readable date.
        const auto time = tressom::modificationTime(cfg).value_or(std::filesystem::file_time_type::min());
        // The strict comparison keeps the earlier name when dates are equal.
        if (!picked || pickedTime < time) {
            picked = cfg;
            pickedTime = time;
        }
    }
    if (!picked)
        return std::nullopt;
    QFile file(*picked);
    if (file.size() > maxConfigBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte beyond the limit catches a file that grew after its size was tested.
    const QByteArray bytes = file.read(maxConfigBytes + 1);
    if (bytes.size() > maxConfigBytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // Invalid UTF-8 gives nothing, rather than a path with replacement characters in it.
    if (decoder.hasError())
        return std::nullopt;

    const qsizetype section = text.indexOf(QStringLiteral("<UserLibrary>"));
    if (section < 0)
        return std::nullopt;
    const QString marker = QStringLiteral("ProjectPath Value=\"");
    // 13 is the length of "<UserLibrary>", so the search starts right behind the tag. It is not
    // bounded by a closing tag.
    const qsizetype at = text.indexOf(marker, section + 13);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + marker.size();
    // The value is cut out before it is decoded, since a quote inside it is written as "&quot;"
    // and would end the value too early once decoded.
    const qsizetype end = text.indexOf(QLatin1Char('"'), start);
    if (end < 0 || end == start)
        return std::nullopt;
    // Live writes the value XML-escaped; a folder named with "&" is found only once decoded.
    const QString value = decodeXmlEntities(text.mid(start, end - start));
    // The setting may name the parent of the library or the library itself. The parent reading
    // wins, and it is also the answer when neither folder is found, so the result may not exist on
    // disk.
    const QString candidate = QDir(value).filePath(QStringLiteral("User Library"));
    if (somethingExists(candidate))
        return candidate;
    if (somethingExists(QDir(value).filePath(QStringLiteral("Presets"))))
        return QDir::cleanPath(value);
    return candidate;
}

std::optional<QString> configuredUserLibrary()
{
    static std::once_flag once;
    static std::optional<QString> configured;
    // Concurrent first callers wait for the one read. A result of nothing is remembered as well.
    std::call_once(once, [] { configured = readLiveLibraryConfig(QDir::homePath()); });
    return configured;
}

QString userLibraryURL()
{
    if (auto folder = userLibraryOverride())
        return *folder;
    // A stored folder that is absent, say on an unplugged drive, is passed over for this call
    // only; it counts again once it is back. The override gets no such test.
    if (auto stored = userLibraryPathSetting(); stored && somethingExists(*stored))
        return *stored;
    if (auto configured = configuredUserLibrary())
        return *configured;
    return QDir(QDir::homePath()).filePath(QStringLiteral("Music/Ableton/User Library"));
}

QString dataSubfolderURL(const QString& userLibrary, const QString& name)
{
    return QDir(dataFolder(userLibrary)).filePath(name);
}

QString guideSamplesURL(const QString& userLibrary) { return dataSubfolderURL(userLibrary, QStringLiteral("Guide Samples")); }

// QDir::filePath returns an absolute family unchanged and does not resolve "..", so
// isWritableFamilyPath is the test to make before writing here.
QString familyFolderURL(const QString& userLibrary, const QString& family)
{
    return QDir(guideSamplesURL(userLibrary)).filePath(family);
}

QString familySubfolderURL(const QString& userLibrary, const QString& family, const QString& subfolder)
{
    return QDir(familyFolderURL(userLibrary, family)).filePath(subfolder);
}

QString familyMainURL(const QString& userLibrary, const QString& family)
{
    return familySubfolderURL(userLibrary, family, QStringLiteral("MAIN"));
}

QString familyImportedURL(const QString& userLibrary, const QString& family)
{
    return familySubfolderURL(userLibrary, family, QStringLiteral("_Imported"));
}

QString clickSamplesURL(const QString& userLibrary) { return dataSubfolderURL(userLibrary, QStringLiteral("Click Samples")); }
QString toolsFolderURL(const QString& userLibrary) { return dataSubfolderURL(userLibrary, QStringLiteral("Tools")); }
QString myCuesFolderURL(const QString& userLibrary) { return dataSubfolderURL(userLibrary, QStringLiteral("My Cues")); }
QString myClickFolderURL(const QString& userLibrary) { return dataSubfolderURL(userLibrary, QStringLiteral("My Clicks")); }

QString clickGuideDrumRacksURL(const QString& userLibrary)
{
    return dataSubfolderURL(userLibrary, QStringLiteral("Click Guide Drum Racks.als"));
}

bool isWritableFamilyPath(const QString& family)
{
    if (family.isEmpty() || family.startsWith(QLatin1Char('/')))
        return false;
    // split keeps empty pieces, so "a//b" and "a/" are refused. Only whole pieces are compared:
    // "..a" passes.
    for (const QString& piece : family.split(QLatin1Char('/')))
        if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
            return false;
    return true;
}

QString dataFolder(const QString& userLibrary)
{
    const QDir base(userLibrary);
    const QString current = base.filePath(QStringLiteral("ZelkCore"));
    // When both folders exist the current one wins and the former one is left alone.
    if (somethingExists(current))
        return current;
    const QString legacy = base.filePath(QStringLiteral("Tressom"));
    if (somethingExists(legacy))
        QDir().rename(legacy, current); // a failed move leaves the legacy folder where it was
    return current;
}

QByteArray blankTempoAiffBytes()
{
    constexpr uint16_t channels = 2;
    constexpr uint16_t bitsPerSample = 16;
    constexpr uint32_t frames = 44100;
    constexpr uint32_t sampleRate = 44100;
    constexpr uint32_t soundBytes = frames * channels * (bitsPerSample / 8);
    // 2 bytes of channels, 4 of frame count, 2 of sample size and 10 of sample rate.
    constexpr uint32_t commSize = 18;
    constexpr uint32_t ssndSize = 8 + soundBytes; // offset and block size, then the frames
    // Each chunk adds 8 bytes for its name and size, and the form size leaves out its own 8. With
    // 176400 sound bytes ssndSize is 176408 and formSize 176446, so the file has 176454 bytes. All
    // chunk sizes are even, so no pad byte is needed.
    constexpr uint32_t formSize = 4 + (8 + commSize) + (8 + ssndSize);

    QByteArray out;
    out.reserve(int(8 + formSize));
    out.append("FORM", 4);
    appendBigEndian32(out, formSize);
    out.append("AIFF", 4);

    out.append("COMM", 4);
    appendBigEndian32(out, commSize);
    appendBigEndian16(out, channels);
    appendBigEndian32(out, frames);
    appendBigEndian16(out, bitsPerSample);
    const auto rate = extended80(sampleRate);
    out.append(rate.data(), qsizetype(rate.size()));

    out.append("SSND", 4);
    appendBigEndian32(out, ssndSize);
    appendBigEndian32(out, 0); // offset
    appendBigEndian32(out, 0); // block size
    out.append(QByteArray(qsizetype(soundBytes), '\0'));
    return out;
}

std::optional<QString> blankTempoAudioFile(const QString& userLibrary)
{
    const QString tools = toolsFolderURL(userLibrary);
    const QString file = QDir(tools).filePath(QStringLiteral("Blank Audio File (Tempo).aif"));
    // Only existence counts; the content of a file already there is not examined.
    if (somethingExists(file))
        return file;
    // Creates the data folder as well when it is missing, and succeeds when the folders are
    // already there.
    if (!QDir().mkpath(tools))
        return std::nullopt;
    // Written through a temporary file so a failed write never leaves a short file behind
    // that later calls would take as the finished one.
    if (!tressom::writeFileAtomically(file, blankTempoAiffBytes()))
        return std::nullopt;
    if (!somethingExists(file))
        return std::nullopt;
    return file;
}

} // namespace GuidePack
