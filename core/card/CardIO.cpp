#include "card/CardIO.h"

#include "card/CardLocation.h"
#include "document/Tags.h"
#include "foundation/Numbers.h"
#include "foundation/Files.h"

#include <QFileInfo>
#include <charconv>
#include <cmath>
#include <unistd.h>

using namespace tressom;

namespace TemplateSongBuilder {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isTokenByte(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' || c == '.';
}

bool isJsonNumber(std::string_view t)
{
    size_t i = 0;
    auto digits = [&] {
        const size_t from = i;
        while (i < t.size() && isDigit(t[i]))
            ++i;
        return i > from;
    };
    if (i < t.size() && t[i] == '-')
        ++i;
    if (i < t.size() && t[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == t.size();
}

// A bare word or number of the card text: kept when JSON can hold it; a number it cannot hold
// (NaN, infinities, overflow) becomes null, so only its own key falls back to the default; an
// underflow reads as 0, as the number readers give it.
QByteArray heldToken(const QByteArray& token)
{
    QByteArray word = token.toLower();
    if (word.startsWith('-') || word.startsWith('+'))
        word.remove(0, 1);
    if (word == "nan" || word == "infinity" || word == "inf")
        return QByteArrayLiteral("null");
    const std::string_view text(token.constData(), size_t(token.size()));
    if (!isJsonNumber(text))
        return token;
    double value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc())
        return token;
    const std::optional<double> read = parseDouble(text);
    return read && std::isfinite(*read) ? QByteArrayLiteral("0") : QByteArrayLiteral("null");
}

QByteArray withUnheldNumbersAsNull(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    bool inString = false;
    for (qsizetype i = 0; i < bytes.size();) {
        const char c = bytes[i];
        if (inString) {
            out.append(c);
            if (c == '\\' && i + 1 < bytes.size()) {
                out.append(bytes[i + 1]);
                i += 2;
                continue;
            }
            inString = c != '"';
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            out.append(c);
            ++i;
            continue;
        }
        if (isTokenByte(c)) {
            qsizetype end = i;
            while (end < bytes.size() && isTokenByte(bytes[end]))
                ++end;
            out.append(heldToken(bytes.mid(i, end - i)));
            i = end;
            continue;
        }
        out.append(c);
        ++i;
    }
    return out;
}

bool somethingAt(const QString& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(fsPath(path), ec));
}

bool cardFileReads(const QString& path)
{
    const std::optional<QByteArray> bytes = readFile(path);
    return bytes && decodeCard(*bytes);
}

} // namespace

std::optional<SongCard> decodeCard(const QByteArray& bytes)
{
    if (auto card = SongCard::fromJsonBytes(bytes))
        return card;
    const QByteArray mended = withUnheldNumbersAsNull(bytes);
    if (mended == bytes)
        return std::nullopt;
    return SongCard::fromJsonBytes(mended);
}

CardLock::CardLock(const QString& setPath) : FileUpdateLock(preferredCardURL(setPath)) {}

std::optional<SongCard> readCard(const QString& setPath)
{
    auto location = cardURL(setPath);
    if (!location)
        return std::nullopt;
    auto bytes = readFile(*location);
    if (!bytes)
        return std::nullopt;
    return decodeCard(*bytes);
}

std::optional<SongCard> readCurrentCard(const QString& setPath, int64_t minimumVersion)
{
    auto card = readCard(setPath);
    if (!card || card->version < minimumVersion)
        return std::nullopt;
    auto cardTime = modificationTime(existingOrPreferredCardURL(setPath));
    if (!cardTime)
        return std::nullopt;
    auto setTime = modificationTime(setPath);
    if (!setTime)
        return std::nullopt;
    if (*cardTime < *setTime)
        return std::nullopt;
    return card;
}

bool writeCard(const QByteArray& bytes, const QString& setPath, CardWriteReport* report)
{
    CardWriteReport local;
    CardWriteReport& out = report ? *report : local;
    const QString target = preferredCardURL(setPath);
    CardLock lock(setPath);
    if (!lock) {
        out.error = lock.errorText();
        return false;
    }
    // A card that does not read is the user's all the same: it goes aside, never under.
    if (somethingAt(target) && !cardFileReads(target)) {
        QString why;
        const std::optional<QString> aside = moveAsideUnreadable(target, &why);
        if (!aside) {
            out.error = why;
            return false;
        }
        out.keptAside << *aside;
    }
    // A failure here shows in the write below.
    std::error_code ec;
    std::filesystem::create_directories(fsPath(target).parent_path(), ec);
    if (!writeFileAtomically(target, bytes, &out.error))
        return false;
    for (const QString& old : { legacyCardURL(setPath), besideCardURL(setPath), cardsFolderCardURL(setPath) }) {
        if (old == target || !somethingAt(old))
            continue;
        if (cardFileReads(old)) {
            ::unlink(encodeFileName(old).constData());
        } else if (const std::optional<QString> aside = moveAsideUnreadable(old)) {
            out.keptAside << *aside;
        }
    }
    return true;
}

CardTags readTagsFile(const QString& cardPath)
{
    auto bytes = readFile(cardPath);
    if (!bytes)
        return CardTags {};
    auto stored = TagsOnly::fromJson(*bytes);
    if (!stored)
        stored = TagsOnly::fromJson(withUnheldNumbersAsNull(*bytes));
    if (!stored)
        return CardTags {};
    CardTags out;
    out.tags = SessionName::normalizedTags(stored->tags.value_or(QStringList()));
    out.tagsInTitle = stored->tagsInTitle.value_or(true);
    out.color = stored->color;
    return out;
}

void SongCard::touchFile(const QString& setPath)
{
    const QString location = existingOrPreferredCardURL(setPath);
    if (!QFileInfo::exists(location))
        return;
    setModificationTime(location, std::filesystem::file_time_type::clock::now());
}

bool SongCard::isStale(const QString& setPath)
{
    auto cardTime = modificationTime(existingOrPreferredCardURL(setPath));
    auto setTime = modificationTime(setPath);
    if (!cardTime || !setTime)
        return false;
    return *cardTime < *setTime;
}

} // namespace TemplateSongBuilder
