#include "card/CardLocation.h"

#include "document/UserLibrary.h"
#include "foundation/Files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace TemplateSongBuilder {

namespace {

QMutex& overrideMutex()
{
    static QMutex mutex;
    return mutex;
}

std::optional<QString>& overrideFolder()
{
    static std::optional<QString> folder;
    return folder;
}

// An absolute path without "." or ".." components, doubled or trailing separators; symlinks
// are left as they are so the hash follows the path the user sees.
QString standardizedPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString setFolder(const QString& setPath)
{
    return QFileInfo(standardizedPath(setPath)).path();
}

QString setName(const QString& setPath)
{
    return QFileInfo(setPath).completeBaseName();
}

bool exists(const QString& path)
{
    return tressom::pathExists(path);
}

} // namespace

std::optional<QString> cardsFolderOverride()
{
    QMutexLocker lock(&overrideMutex());
    return overrideFolder();
}

void setCardsFolderOverride(const std::optional<QString>& folder)
{
    QMutexLocker lock(&overrideMutex());
    overrideFolder() = folder;
}

QString hexDigest(const QByteArray& digest)
{
    return QString::fromLatin1(digest.toHex());
}

QString cardsFolder()
{
    if (auto folder = cardsFolderOverride())
        return *folder;
    return QDir(GuidePack::dataFolder(GuidePack::userLibraryURL())).filePath(QStringLiteral("Cards"));
}

QString besideCardURL(const QString& setPath)
{
    return QDir(setFolder(setPath)).filePath(setName(setPath) + QStringLiteral(".zelkcore.json"));
}

QString legacyCardURL(const QString& setPath)
{
    return QDir(setFolder(setPath)).filePath(setName(setPath) + QStringLiteral(".quarvel.json"));
}

bool keepsCardBesideSet(const QString& setPath)
{
    const QDir folder(setFolder(setPath));
    if (!exists(folder.filePath(QStringLiteral("Ableton Project Info"))))
        return false;
    if (QFileInfo(setPath).fileName().toLower() == QStringLiteral("multitrack.als"))
        return false;
    const QDir multiTracks(folder.filePath(QStringLiteral("MultiTracks")));
    if (!QFileInfo(multiTracks.path()).isDir())
        return true;
    static const char* const stemEndings[] = { ".m4a", ".wav", ".aif", ".aiff", ".mp3" };
    const QStringList names = multiTracks.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name.startsWith(QStringLiteral("._")))
            continue;
        const QString lower = name.toLower();
        for (const char* ending : stemEndings)
            if (lower.endsWith(QLatin1String(ending)))
                return false;
    }
    return true;
}

QString cardsFolderCardURL(const QString& setPath)
{
    const QByteArray digest = QCryptographicHash::hash(standardizedPath(setPath).toUtf8(), QCryptographicHash::Sha256);
    const QString hash = hexDigest(digest).left(10);
    return QDir(cardsFolder()).filePath(setName(setPath) + QLatin1Char('-') + hash + QStringLiteral(".zelkcore.json"));
}

QString preferredCardURL(const QString& setPath)
{
    if (keepsCardBesideSet(setPath))
        return besideCardURL(setPath);
    return cardsFolderCardURL(setPath);
}

std::optional<QString> cardURL(const QString& setPath)
{
    // The preferred place first, then beside the set under either name, then the Cards folder: a
    // loose set whose folder later became a Live project (Live adds "Ableton Project Info" when it
    // saves the set there) keeps its card, and with it the user's arrangements, until the next
    // write moves it beside the set. Which place is preferred matters only for a card in the
    // Cards folder, so only then are the set's folders looked at.
    const QString inCards = cardsFolderCardURL(setPath);
    const bool cardInCards = exists(inCards);
    if (cardInCards && !keepsCardBesideSet(setPath))
        return inCards;
    for (const QString& candidate : { besideCardURL(setPath), legacyCardURL(setPath) })
        if (exists(candidate))
            return candidate;
    if (cardInCards)
        return inCards;
    return std::nullopt;
}

QString existingOrPreferredCardURL(const QString& setPath)
{
    if (auto found = cardURL(setPath))
        return *found;
    return preferredCardURL(setPath);
}

} // namespace TemplateSongBuilder
