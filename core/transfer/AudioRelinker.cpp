#include "transfer/AudioRelinker.h"

#include "document/TrackLookup.h"
#include "foundation/Text.h"
#include "transfer/SetCard.h"

#include <QDir>
#include <QSet>
#include <algorithm>

AudioRelinker::AudioRelinker(QString project, std::optional<TransferMap> map, QMap<QString, QString> songFolders, Index index)
    : m_project(std::move(project)), m_map(std::move(map)), m_index(std::move(index))
{
    if (!m_map)
        return;
    for (const TransferMap::Song& song : m_map->songs)
        m_songs.push_back({ song.name, SetCard::Folder(song.from), songFolders.value(song.name) });
    for (const TransferMap::Transferred& entry : m_map->transferred)
        m_transferred.insert(entry.from, &entry);
}

QString AudioRelinker::shown(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
            continue;
        }
        const char16_t u = c.unicode();
        const bool carried = !c.isSurrogate() && (u >= 0x20 || u == 0x09 || u == 0x0A || u == 0x0D) && u != 0xFFFE && u != 0xFFFF;
        out.append(carried ? c : QChar(0xFFFD));
    }
    return out;
}

std::optional<QString> AudioRelinker::byPath(const QString& path) const
{
    if (path.isEmpty())
        return std::nullopt;
    // The map's paths are compared as text; only what lies here is looked at.
    if (const auto entry = m_transferred.constFind(path); entry != m_transferred.constEnd()) {
        const QString file = QDir(m_project).filePath(QStringLiteral("_Transferred/") + (*entry)->name);
        if (TemplateSongBuilder::fileSize(file) == (*entry)->size)
            return file;
        return std::nullopt;
    }
    for (const MappedSong& song : m_songs) {
        const std::optional<QString> below = song.from.below(path);
        if (!below || song.here.isEmpty())
            continue;
        const QStringList parts = below->split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // A remainder that climbs out of the song's folder is not followed.
        if (parts.isEmpty() || parts.contains(QStringLiteral("..")))
            return std::nullopt;
        const QString file = QDir::cleanPath(song.here + QLatin1Char('/') + parts.join(QLatin1Char('/')));
        if (SampleResolver::isFile(file))
            return file;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> AudioRelinker::byName(const SampleResolver::Reference& reference) const
{
    const QStringList candidates = m_index.value(reference.fileName());
    // A size of 0 tells nothing; then only a name no other file has will do.
    const bool bySize = reference.size && *reference.size > 0;
    std::optional<QString> match;
    for (const QString& candidate : candidates) {
        if (bySize && TemplateSongBuilder::fileSize(candidate) != reference.size)
            continue;
        if (match)
            return std::nullopt;
        match = candidate;
    }
    return match;
}

std::optional<QString> AudioRelinker::target(const SampleResolver::Reference& reference) const
{
    return m_map ? byPath(reference.path) : byName(reference);
}

QString AudioRelinker::shownName(const SampleResolver::Reference& reference) const
{
    const QString name = shown(reference.fileName());
    for (const MappedSong& song : m_songs) {
        if (song.from.below(reference.path))
            return song.name + QLatin1Char('/') + name;
    }
    return name;
}

AudioRelinker::Result AudioRelinker::relink(const XMLElement& root, const QString& setFile) const
{
    Result result;
    SampleResolver resolver(setFile);
    // Type "3" is relative to the set's own Live project, which for a song copy is its folder.
    const QString liveProject = resolver.projectFolder();
    const SetCard::Folder project(liveProject);
    QSet<QString> missing;
    root.forEachDescendant("FileRef", [&](XMLElement fileRef) {
        const SampleResolver::Reference reference = SampleResolver::Reference::of(fileRef);
        const QString name = reference.fileName();
        if (name.isEmpty() || !SetCard::isAudioFile(name))
            return;
        const std::optional<SampleResolver::Found> found = resolver.resolve(reference);
        if (found && found->step != SampleResolver::Step::project)
            return;
        // A file found by name alone may be another song's: the path the reference had decides
        // first.
        const std::optional<QString> file = target(reference);
        // Written even where the project search finds the same file: Live's first try then
        // finds it, wherever the set goes.
        if (file && *file == tressom::xmlSafe(*file)) {
            if (const std::optional<QString> inProject = project.below(*file))
                SetCard::pointFileRef(fileRef, *inProject, liveProject);
            else
                TemplateSongBuilder::setFileRef(fileRef, *file, TemplateSongBuilder::fileSize(*file));
            result.changed = true;
            return;
        }
        if (!found)
            missing.insert(shownName(reference));
    });
    result.missing = QStringList(missing.begin(), missing.end());
    result.missing.sort();
    return result;
}
