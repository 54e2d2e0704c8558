#include "sound/FamilyAliases.h"

#include "document/CueNameSets.h"
#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/Text.h"
#include "sound/GuideSampleLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>

namespace GuidePack {

namespace {

QString aliasFile(const QString& family, const QString& userLibrary)
{
    return QDir(familyFolderURL(userLibrary, family)).filePath(QStringLiteral("aliases.json"));
}

// Nothing when the file is not there or does not read as an object of texts.
std::optional<QHash<QString, QString>> readAliases(const QString& path)
{
    const std::optional<QJsonObject> object = readAliasObject(path);
    if (!object)
        return std::nullopt;
    QHash<QString, QString> map;
    for (auto it = object->begin(); it != object->end(); ++it)
        map.insert(it.key(), it.value().toString());
    return map;
}

} // namespace

std::optional<QJsonObject> readAliasObject(const QString& path)
{
    // An aliases file larger than this is no aliases file: it is never read whole.
    constexpr qint64 kMaxAliasFileBytes = 1024 * 1024;
    const std::optional<QByteArray> bytes = tressom::readFile(path, kMaxAliasFileBytes);
    if (!bytes)
        return std::nullopt;
    std::optional<QJsonObject> object = tressom::json::parseObject(*bytes);
    if (!object || std::any_of(object->begin(), object->end(), [](const QJsonValue& v) { return !v.isString(); }))
        return std::nullopt;
    return object;
}

QHash<QString, QString> aliases(const QString& family, const QString& userLibrary)
{
    return readAliases(aliasFile(family, userLibrary)).value_or(QHash<QString, QString> {});
}

bool saveAliases(const QString& family, const QString& cue, const std::optional<QString>& alias, const QString& userLibrary,
    QString* error)
{
    if (!isWritableFamilyPath(family)) {
        if (error)
            *error = QStringLiteral("not a family path: %1").arg(family);
        return false;
    }
    const QString file = aliasFile(family, userLibrary);
    tressom::FileUpdateLock lock(file);
    if (!lock) {
        if (error)
            *error = lock.errorText();
        return false;
    }
    std::optional<QHash<QString, QString>> read = readAliases(file);
    // A file that does not read is the user's all the same: it goes aside, never under or away.
    // (A folder in its place stays, and the write fails.)
    if (!read && !tressom::moveAsideUnlessFolder(file, error))
        return false;
    QHash<QString, QString> current = read.value_or(QHash<QString, QString> {});
    const QString key = tressom::trimSpacesTabs(cue).toUpper();
    const QString value = tressom::trimSpacesTabs(alias.value_or(QString()));
    if (value.isEmpty())
        current.remove(key);
    else
        current.insert(key, value);

    if (current.isEmpty()) {
        if (QFileInfo::exists(file) && !QFile::remove(file)) {
            if (error)
                *error = QStringLiteral("could not remove %1").arg(file);
            return false;
        }
        return true;
    }
    QJsonObject object;
    for (auto it = current.cbegin(); it != current.cend(); ++it)
        object.insert(it.key(), it.value());
    // Atomic, so a crash mid-write never leaves a truncated file that reads as no aliases.
    return tressom::writeFileAtomically(file, QJsonDocument(object).toJson(QJsonDocument::Compact), error);
}

QString Pack::sampleBaseName(const QString& cue, const QString& family) const
{
    const std::optional<QString> file = sampleURL(cue, family);
    if (!file)
        return cue;
    const QString name = QFileInfo(*file).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QHash<QString, QString> Pack::buildInverseAliases(const QString& family) const
{
    const QSet<QString>& known = TemplateSongBuilder::knownCueNames();
    QHash<QString, QString> bases;
    bases.reserve(known.size());
    QSet<QString> selfNamed;
    for (const QString& c : known) {
        const QString base = sampleBaseName(c, family);
        bases.insert(c, base);
        if (base == c)
            selfNamed.insert(normalizedKey(c));
    }
    QHash<QString, QString> result;
    for (auto it = bases.cbegin(); it != bases.cend(); ++it) {
        const QString& c = it.key();
        if (it.value() == c)
            continue;
        // A recording named after a known cue of its own is never re-mapped to another cue.
        const QString k = normalizedKey(it.value());
        if (selfNamed.contains(k))
            continue;
        // The smallest name wins, so the set's walk order does not matter.
        if (auto stored = result.constFind(k); stored != result.cend() && !(c < stored.value()))
            continue;
        result.insert(k, c);
    }
    return result;
}

QHash<QString, QString> Pack::inverseAliases(const QString& family) const
{
    if (auto cached = m_memo->inverse(family))
        return *cached;
    // Computed without the lock; two callers at once both compute and store equal maps.
    QHash<QString, QString> map = buildInverseAliases(family);
    m_memo->store(family, map);
    return map;
}

QString Pack::canonicalCueName(const QString& name, const QString& family) const
{
    return inverseAliases(family).value(normalizedKey(name), name);
}

} // namespace GuidePack
