#include "sound/SoundLibrary.h"

#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "foundation/Json.h"
#include "sound/GuideSampleLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <mutex>

namespace {

constexpr qint64 maxFileBytes = 16 * 1024 * 1024;

using Part = SoundLibrary::AbleSetTransfer::Part;

// A missing or null key: the default; anything else must have the right type.
bool absent(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isUndefined() || v.isNull();
}

// Reads one key through `convert` (a json::toX reader); a value of the wrong type fails.
template <class T, class Convert>
bool readValue(const QJsonObject& o, const char* key, T& out, Convert convert)
{
    if (absent(o, key))
        return true;
    auto value = convert(o.value(QLatin1String(key)));
    if (!value)
        return false;
    out = *value;
    return true;
}

bool readText(const QJsonObject& o, const char* key, QString& out) { return readValue(o, key, out, tressom::json::toText); }
bool readOptionalText(const QJsonObject& o, const char* key, std::optional<QString>& out)
{
    return readValue(o, key, out, tressom::json::toText);
}
bool readFlag(const QJsonObject& o, const char* key, bool& out) { return readValue(o, key, out, tressom::json::toFlag); }
bool readTexts(const QJsonObject& o, const char* key, QStringList& out) { return readValue(o, key, out, tressom::json::toTextList); }

template <class T, class Convert>
bool readMap(const QJsonObject& o, const char* key, std::map<QString, T>& out, Convert convert)
{
    if (absent(o, key))
        return true;
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isObject())
        return false;
    const QJsonObject inner = v.toObject();
    for (auto it = inner.begin(); it != inner.end(); ++it) {
        const std::optional<T> value = convert(it.value());
        if (!value)
            return false;
        out[it.key()] = *value;
    }
    return true;
}

std::optional<QUuid> parseUuid(const QString& text)
{
    static const QRegularExpression shape(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

std::optional<SoundLibrary::CueGroup> decodeGroup(const QJsonValue& v)
{
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    const QJsonValue id = o.value(QLatin1String("id")), name = o.value(QLatin1String("name")), cues = o.value(QLatin1String("cues"));
    const std::optional<int> color = tressom::json::toInt32(o.value(QLatin1String("color")));
    const std::optional<QStringList> cueList = tressom::json::toTextList(cues);
    if (!id.isString() || !name.isString() || !color || !cueList)
        return std::nullopt;
    const std::optional<QUuid> uuid = parseUuid(id.toString());
    if (!uuid)
        return std::nullopt;
    return SoundLibrary::CueGroup { *uuid, name.toString(), *color, *cueList };
}

std::optional<SoundLibrary::AbleSetTransfer> decodeTransfer(const QJsonValue& v)
{
    SoundLibrary::AbleSetTransfer t;
    if (v.isUndefined() || v.isNull())
        return t;
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    const bool ok = readOptionalText(o, "source", t.source)
        && readMap<QString>(o, "partSources", t.partSources, tressom::json::toText) && readFlag(o, "cues", t.cues)
        && readFlag(o, "canvases", t.canvases) && readFlag(o, "customStyles", t.customStyles)
        && readFlag(o, "scripting", t.scripting) && readFlag(o, "settings", t.settings)
        && readTexts(o, "canvasNames", t.canvasNames) && readTexts(o, "settingsNames", t.settingsNames);
    if (!ok)
        return std::nullopt;
    return t;
}

QJsonObject textMap(const std::map<QString, QString>& map)
{
    QJsonObject o;
    for (const auto& [k, v] : map)
        o.insert(k, v);
    return o;
}

QJsonObject encodeObject(const SoundLibrary& library)
{
    QJsonObject o;
    if (library.packPath)
        o.insert(QLatin1String("packPath"), *library.packPath);
    o.insert(QLatin1String("guideVoice"), library.guideVoice);
    o.insert(QLatin1String("clickFamily"), library.clickFamily);
    o.insert(QLatin1String("clickPadFamilies"), textMap(library.clickPadFamilies));
    QJsonObject pitches, mutes;
    for (const auto& [k, v] : library.clickPitches)
        pitches.insert(k, v);
    for (const auto& [k, v] : library.clickPadMutes)
        mutes.insert(k, v);
    o.insert(QLatin1String("clickPitches"), pitches);
    o.insert(QLatin1String("clickPadMutes"), mutes);
    o.insert(QLatin1String("guidePadOrder"), QJsonArray::fromStringList(library.guidePadOrder));
    QJsonArray groups;
    for (const SoundLibrary::CueGroup& g : library.guideCueGroups)
        groups.append(QJsonObject { { QLatin1String("id"), tressom::uuidText(g.id) }, { QLatin1String("name"), g.name },
            { QLatin1String("color"), g.color }, { QLatin1String("cues"), QJsonArray::fromStringList(g.cues) } });
    o.insert(QLatin1String("guideCueGroups"), groups);
    const SoundLibrary::AbleSetTransfer& t = library.ableSet;
    QJsonObject transfer { { QLatin1String("partSources"), textMap(t.partSources) }, { QLatin1String("cues"), t.cues },
        { QLatin1String("canvases"), t.canvases }, { QLatin1String("customStyles"), t.customStyles },
        { QLatin1String("scripting"), t.scripting }, { QLatin1String("settings"), t.settings },
        { QLatin1String("canvasNames"), QJsonArray::fromStringList(t.canvasNames) },
        { QLatin1String("settingsNames"), QJsonArray::fromStringList(t.settingsNames) } };
    if (t.source)
        transfer.insert(QLatin1String("source"), *t.source);
    o.insert(QLatin1String("ableSet"), transfer);
    return o;
}

// The keys of `old` that `known` lacks, looking into objects both have; arrays are not entered.
QJsonObject foreignKeys(const QJsonObject& old, const QJsonObject& known)
{
    QJsonObject foreign;
    for (auto it = old.begin(); it != old.end(); ++it) {
        if (!known.contains(it.key())) {
            foreign.insert(it.key(), it.value());
            continue;
        }
        const QJsonValue mine = known.value(it.key());
        if (it.value().isObject() && mine.isObject())
            if (QJsonObject inner = foreignKeys(it.value().toObject(), mine.toObject()); !inner.isEmpty())
                foreign.insert(it.key(), inner);
    }
    return foreign;
}

void mergeForeign(QJsonObject& into, const QJsonObject& foreign)
{
    for (auto it = foreign.begin(); it != foreign.end(); ++it) {
        if (!into.contains(it.key())) {
            into.insert(it.key(), it.value());
        } else if (into.value(it.key()).isObject() && it.value().isObject()) {
            QJsonObject inner = into.value(it.key()).toObject();
            mergeForeign(inner, it.value().toObject());
            into.insert(it.key(), inner);
        }
    }
}

std::optional<QByteArray> readLimited(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes)
        return std::nullopt;
    QByteArray bytes = file.read(maxFileBytes + 1);
    if (bytes.size() > maxFileBytes)
        return std::nullopt;
    return bytes;
}

SoundLibrary defaultLibrary(const QString& userLibrary)
{
    SoundLibrary library;
    const QString guideSamples = GuidePack::guideSamplesURL(userLibrary);
    if (QFileInfo::exists(guideSamples))
        library.packPath = guideSamples;
    else
        library.packPath = GuidePack::fallbackPackFolder();
    return library;
}

// The bytes to write: this library, with the foreign keys of the file on disk merged in.
QByteArray bytesWithForeignKeys(const SoundLibrary& library, const QString& path)
{
    QJsonObject fresh = encodeObject(library);
    if (const std::optional<QByteArray> old = readLimited(path)) {
        const std::optional<QJsonObject> oldObject = tressom::json::parseObject(*old);
        const std::optional<SoundLibrary> decoded = SoundLibrary::decode(*old);
        if (oldObject && decoded) {
            const QJsonObject foreign = foreignKeys(*oldObject, encodeObject(*decoded));
            mergeForeign(fresh, foreign);
        }
    }
    return QJsonDocument(fresh).toJson(QJsonDocument::Indented);
}

} // namespace

QString SoundLibrary::AbleSetTransfer::rawValue(Part part)
{
    switch (part) {
    case Part::canvases: return QStringLiteral("canvases");
    case Part::customStyles: return QStringLiteral("customStyles");
    case Part::scripting: return QStringLiteral("scripting");
    case Part::settings: return QStringLiteral("settings");
    }
    return {};
}

std::optional<Part> SoundLibrary::AbleSetTransfer::fromRawValue(const QString& raw)
{
    for (Part part : { Part::canvases, Part::customStyles, Part::scripting, Part::settings })
        if (rawValue(part) == raw)
            return part;
    return std::nullopt;
}

QString SoundLibrary::AbleSetTransfer::folderName(Part part)
{
    switch (part) {
    case Part::canvases: return QStringLiteral("Canvases");
    case Part::customStyles: return QStringLiteral("Custom Styles");
    case Part::scripting: return QStringLiteral("Scripting");
    case Part::settings: return QStringLiteral("Settings");
    }
    return {};
}

QString SoundLibrary::AbleSetTransfer::title(Part part)
{
    return part == Part::customStyles ? QStringLiteral("Custom styles") : folderName(part);
}

bool SoundLibrary::AbleSetTransfer::hasNameList(Part part) { return part == Part::canvases || part == Part::settings; }

bool SoundLibrary::AbleSetTransfer::includes(Part part) const
{
    switch (part) {
    case Part::canvases: return canvases;
    case Part::customStyles: return customStyles;
    case Part::scripting: return scripting;
    case Part::settings: return settings;
    }
    return false;
}

bool SoundLibrary::AbleSetTransfer::allows(Part part, const QString& fileName) const
{
    if (!includes(part))
        return false;
    const QStringList& names = part == Part::settings ? settingsNames : canvasNames;
    return names.isEmpty() || names.contains(fileName, Qt::CaseInsensitive);
}

bool SoundLibrary::AbleSetTransfer::hasPartSource(Part part) const
{
    auto it = partSources.find(rawValue(part));
    return it != partSources.end() && !it->second.isEmpty();
}

std::optional<QString> SoundLibrary::AbleSetTransfer::partSourceURL(Part part) const
{
    if (hasPartSource(part))
        return partSources.at(rawValue(part));
    if (source && !source->isEmpty())
        return source;
    return std::nullopt;
}

const std::vector<SoundLibrary::CueGroup>& SoundLibrary::defaultCueGroups()
{
    static std::once_flag once;
    static std::vector<CueGroup> groups;
    std::call_once(once, [] {
        auto group = [](const char* name, int color, std::initializer_list<const char*> cues) {
            CueGroup g { QUuid::createUuid(), QString::fromLatin1(name), color, {} };
            for (const char* cue : cues)
                g.cues << QString::fromLatin1(cue);
            return g;
        };
        groups = {
            group("Structure", 13, { "INTRO", "VERSE", "PRE-CHORUS", "CHORUS", "POST-CHORUS", "REFRAIN", "BRIDGE", "TAG", "VAMP",
                "TURNAROUND", "INTERLUDE", "INSTRUMENTAL", "BREAKDOWN", "SOLO", "OUTRO", "ENDING", "BIG ENDING" }),
            group("Performance", 5, { "BUILD", "SLOWLY BUILD", "CONTINUE TO BUILD", "ALL IN", "FULL BAND", "HITS", "HOLD",
                "SOFTLY", "SWELL", "BREAK", "LAST TIME", "KEY CHANGE UP", "KEY CHANGE DOWN", "ACAPELLA", "AD LIB", "RAP",
                "WORSHIP FREELY", "EXHORTATION" }),
            group("Instruments", 9, { "DRUMS IN", "DRUMS", "DRUM SOLO", "KICK", "CYMBALS", "BASS", "GUITAR IN", "KEYS" }),
            group("Count", 41, { "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT" }),
        };
    });
    return groups;
}

QString SoundLibrary::fileURL(const QString& userLibrary)
{
    return GuidePack::dataSubfolderURL(userLibrary, QStringLiteral("sound-library.json"));
}

QByteArray SoundLibrary::encode() const { return QJsonDocument(encodeObject(*this)).toJson(QJsonDocument::Indented); }

std::optional<SoundLibrary> SoundLibrary::decode(const QByteArray& bytes)
{
    const std::optional<QJsonObject> parsed = tressom::json::parseObject(bytes);
    if (!parsed)
        return std::nullopt;
    const QJsonObject& o = *parsed;
    SoundLibrary library;
    library.guideCueGroups.clear();
    bool ok = readOptionalText(o, "packPath", library.packPath) && readText(o, "guideVoice", library.guideVoice)
        && readText(o, "clickFamily", library.clickFamily)
        && readMap<QString>(o, "clickPadFamilies", library.clickPadFamilies, tressom::json::toText)
        && readMap<int>(o, "clickPitches", library.clickPitches, tressom::json::toInt32)
        && readMap<bool>(o, "clickPadMutes", library.clickPadMutes, tressom::json::toFlag)
        && readTexts(o, "guidePadOrder", library.guidePadOrder);
    if (!ok)
        return std::nullopt;
    if (!absent(o, "guideCueGroups")) {
        const std::optional<std::vector<CueGroup>> groups = tressom::json::listOf<CueGroup>(o.value(QLatin1String("guideCueGroups")), decodeGroup);
        if (!groups)
            return std::nullopt;
        library.guideCueGroups = *groups;
    }
    // A library never holds an empty group list after loading.
    if (library.guideCueGroups.empty())
        library.guideCueGroups = defaultCueGroups();
    const std::optional<AbleSetTransfer> transfer = decodeTransfer(o.value(QLatin1String("ableSet")));
    if (!transfer)
        return std::nullopt;
    library.ableSet = *transfer;
    return library;
}

SoundLibrary SoundLibrary::load(const QString& userLibrary)
{
    FileState state;
    return load(userLibrary, state);
}

SoundLibrary SoundLibrary::load(const QString& userLibrary, FileState& state)
{
    const QString path = fileURL(userLibrary);
    if (const std::optional<QByteArray> bytes = readLimited(path))
        if (std::optional<SoundLibrary> decoded = decode(*bytes)) {
            state = FileState::decoded;
            return *decoded;
        }
    state = QFileInfo::exists(path) ? FileState::unreadable : FileState::missing;
    return defaultLibrary(userLibrary);
}

bool SoundLibrary::save(const QString& userLibrary, QString* error) const
{
    const QString path = fileURL(userLibrary);
    QDir().mkpath(QFileInfo(path).absolutePath());
    tressom::FileUpdateLock lock(path);
    if (!lock) {
        if (error)
            *error = lock.errorText();
        return false;
    }
    // Atomic: a crash mid-write must not leave a truncated file that the next load takes for
    // no settings and the next save then overwrites.
    return tressom::writeFileAtomically(path, bytesWithForeignKeys(*this, path), error);
}

SoundLibrary SoundLibrary::update(const QString& userLibrary, const std::function<void(SoundLibrary&)>& change)
{
    tressom::FileUpdateLock lock(fileURL(userLibrary));
    SoundLibrary library = load(userLibrary);
    change(library);
    library.save(userLibrary); // the same thread takes the lock again without waiting
    return library;
}
