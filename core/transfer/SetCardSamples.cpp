// Sample references shared by the set card, its reading and the transfer zips: finding a path
// below a folder, pointing a reference into the project, and indexing audio by file name.
#include "transfer/SetCard.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>

namespace {

std::atomic<int> indexBuilds { 0 };

void indexFolder(const QString& folder, QHash<QString, QStringList>& index)
{
    const QFileInfoList items = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo& item : items) {
        const QString name = item.fileName();
        // A "Backup" holds older copies of songs: never indexed, at any depth.
        if (name == QLatin1String("Backup"))
            continue;
        // Linked folders are not entered, so a link cycle cannot trap the walk.
        if (item.isDir() && !item.isSymLink()) {
            indexFolder(item.filePath(), index);
            continue;
        }
        if (SetCard::isAudioFile(name))
            index[name].append(item.filePath());
    }
}

} // namespace

int SetCard::audioIndexBuildCount()
{
    return indexBuilds.load();
}

const QSet<QString>& SetCard::audioExtensions()
{
    static const QSet<QString> extensions {
        QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("m4a"),
        QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("ogg"),
    };
    return extensions;
}

bool SetCard::isAudioFile(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || path.indexOf(QLatin1Char('/'), dot) >= 0)
        return false;
    return audioExtensions().contains(path.mid(dot + 1).toLower());
}

SetCard::Folder::Folder(const QString& path) : m_path(path)
{
    const QString cleaned = QDir::cleanPath(path);
    const QString alias = path.startsWith(QLatin1String("/private/")) ? path.mid(8) : QStringLiteral("/private") + path;
    m_prefixes[0] = path + QLatin1Char('/');
    m_prefixes[1] = cleaned + QLatin1Char('/');
    m_prefixes[2] = alias + QLatin1Char('/');
}

std::optional<QString> SetCard::Folder::below(const QString& path) const
{
    for (const QString& prefix : m_prefixes) {
        if (path.startsWith(prefix))
            return path.mid(prefix.size());
    }
    return std::nullopt;
}

std::optional<QString> SetCard::relativePath(const QString& path, const QString& folder)
{
    return Folder(folder).below(path);
}

void SetCard::pointFileRef(XMLElement fileRef, const QString& relative, const QString& project)
{
    if (XMLElement type = fileRef.firstChild("RelativePathType"))
        type.setAttribute("Value", "3");
    if (XMLElement relativePath = fileRef.firstChild("RelativePath"))
        relativePath.setAttribute("Value", relative.toStdString());
    if (XMLElement path = fileRef.firstChild("Path"))
        path.setAttribute("Value", QDir(project).filePath(relative).toStdString());
}

QHash<QString, QStringList> SetCard::audioFileIndex(const QStringList& folders)
{
    ++indexBuilds;
    QHash<QString, QStringList> index;
    for (const QString& folder : folders)
        indexFolder(folder, index);
    return index;
}
