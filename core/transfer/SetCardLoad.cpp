// Reading a set card back: each song entry found in the library or through its copy.
#include "transfer/SetCard.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "card/CardRecords.h"
#include "document/ALSDocument.h"
#include "document/Tags.h"
#include "document/TrackLookup.h"
#include "foundation/Files.h"
#include "library/LibraryScanner.h"
#include "library/SongFolderLayout.h"
#include "transfer/AudioRelinker.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>

namespace {

// The last path component without its extension.
QString displayName(const QString& text)
{
    const QString last = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    const qsizetype cut = text.size() - last.size() + (dot < 0 ? last.size() : dot);
    return text.left(cut);
}

// Without a card location the song keeps the fields it came with. With one whose card cannot be
// read or decoded, they are reset: no tags, tags shown in the title, no colour.
void refreshCardFields(Song& song, const QString& setPath)
{
    const std::optional<QString> cardFile = TemplateSongBuilder::cardURL(setPath);
    if (!cardFile)
        return;
    std::optional<TemplateSongBuilder::TagsOnly> card;
    if (std::optional<QByteArray> bytes = TemplateSongBuilder::readCardFile(*cardFile))
        card = TemplateSongBuilder::TagsOnly::fromJson(*bytes);
    song.cardTags = card ? SessionName::normalizedTags(card->tags.value_or(QStringList())) : QStringList();
    song.tagsInTitle = card ? card->tagsInTitle.value_or(true) : true;
    song.cardColor = card ? card->color : std::nullopt;
}

} // namespace

std::optional<Song> SetCard::resolveSong(const QString& setFile)
{
    std::optional<Song> found = LibraryScanner::songOfSession(setFile);
    if (!found) {
        // The set alone gave no song, so its song folder is scanned and the first song found there
        // stands in.
        const std::vector<Song> songs = LibraryScanner::scanFolder(SongLayout::songFolder(setFile));
        if (songs.empty())
            return std::nullopt;
        found = songs.front();
    }
    Song song = std::move(*found);
    // That song's set need not be `setFile`, so the card is looked up beside the set the song
    // itself names.
    refreshCardFields(song, tressom::localPath(song.id));
    return song;
}

// The references are changed in memory first and saved only if one changed. A copy that cannot be
// opened, or has no root, counts as 0 missing.
int SetCard::relinkSongCopy(const QString& copySet, const QHash<QString, QStringList>& index, const std::optional<TransferMap>& map)
{
    try {
        ALSDocument document(copySet);
        XMLElement root = document.root();
        if (!root)
            return 0;
        // The project the copy lies in: what comes before its "ZelkCore/Songs" folder.
        const qsizetype songs = copySet.lastIndexOf(QStringLiteral("/ZelkCore/Songs/"));
        // "/p/ZelkCore/Songs/A/A.als" gives "/p"; a copy lying elsewhere uses its own folder.
        const QString project = songs > 0 ? copySet.left(songs) : QFileInfo(copySet).absolutePath();
        // No song folders are passed, so with a map only its "_Transferred" entries can supply a
        // file; its songs merely prefix the names of missing files. Without a map the index
        // decides.
        const AudioRelinker relinker(project, map, {}, index);
        const AudioRelinker::Result result = relinker.relink(root, copySet);
        if (result.changed) {
            // A failed save ends here, so that the count below is still returned.
            try {
                document.save(copySet);
                // The song card stays newer than its set, so it still reads as current.
                if (std::optional<QString> card = TemplateSongBuilder::cardURL(copySet))
                    tressom::setModificationTime(*card, std::filesystem::file_time_type::clock::now());
            } catch (const std::exception&) {
            }
        }
        return int(result.missing.size());
    } catch (const std::exception&) {
        return 0;
    }
}

// Each song entry is tried at its URL, then at its copy, and a failed step falls through to the
// next. Only an unreadable card gives nothing; songs not found are listed in the result.
std::optional<SetCard::Resolved> SetCard::load(const QString& project)
{
    std::optional<SetCard> card = read(project);
    if (!card)
        return std::nullopt;
    Resolved result;
    result.card = std::move(*card);
    result.project = project;
    const QString projectPrefix = QDir::cleanPath(project) + QLatin1Char('/');
    // Filled by the first entry that needs its copy and then reused, so a card whose songs are all
    // in the library never walks the project folder.
    std::optional<QHash<QString, QStringList>> index;
    // A project that came in a transfer relinks its copies through the transfer's map.
    std::optional<std::optional<TransferMap>> map;

    for (int i = 0; i < int(result.card.entries.size()); ++i) {
        const Entry& entry = result.card.entries[size_t(i)];
        // Skipped entries still use up their position: for song, loop, song the keys are 0 and 2.
        if (entry.isClickLoop())
            continue;
        if (entry.url) {
            const std::optional<QString> path = pathOfUrlText(*entry.url);
            if (path && QFileInfo(*path).isFile()) {
                if (std::optional<Song> song = resolveSong(*path)) {
                    result.songs.emplace(i, std::move(*song));
                    continue;
                }
            }
        }
        if (entry.copy) {
            // A copy that leads out of the project is never read or rewritten.
            const QString copyPath = QDir::cleanPath(projectPrefix + *entry.copy);
            // For project "/a/p" the copy "../q/x.als" cleans to "/a/q/x.als", which lacks the
            // prefix "/a/p/". The closing slash also keeps "/a/pq" apart.
            if (copyPath.startsWith(projectPrefix) && QFileInfo(copyPath).isFile()) {
                if (std::optional<Song> song = resolveSong(copyPath)) {
                    // The outer optional says whether the map was looked for, the inner whether
                    // there is one, so a project without a map is asked only once.
                    if (!map)
                        map = TransferMap::read(project);
                    // With a map, files are found by path and the index is not consulted, so an
                    // empty one will do.
                    if (!index)
                        index = *map ? QHash<QString, QStringList>() : audioFileIndex({ project });
                    const int missing = relinkSongCopy(copyPath, *index, *map);
                    // The title is used before the song is moved into the result below. Of two
                    // songs with the same title, the later count stays.
                    if (missing > 0)
                        result.missingStems.insert(song->title, missing);
                    result.songs.emplace(i, std::move(*song));
                    continue;
                }
            }
        }
        // Reached when neither place gave a song. The name comes from the copy if there is one,
        // else from the URL; an entry with neither is listed as "?".
        result.missingSongs.append(entry.copy ? displayName(entry.copy->mid(entry.copy->lastIndexOf(QLatin1Char('/')) + 1))
                : entry.url                   ? displayName(*entry.url)
                                              : QStringLiteral("?"));
    }
    return result;
}
