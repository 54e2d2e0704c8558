/*
 * Finds the audio files behind a song's set for previews and waveforms. The main path loads the
 * set, goes through the sample references of its audio tracks and resolves each to a file on disk;
 * a reference that leads nowhere is looked up by file name in an index of the set's folder. Only
 * when this yields no stem at all does a plain scan of the folder take over. The skip words come
 * from the user defaults and filter by track name on the first path, by file name on the second.
 */
#include "library/StemLocator.h"

#include "document/LaneToolkit.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <filesystem>
#include <functional>

using namespace tressom;

namespace StemLocator {

namespace {

namespace fs = std::filesystem;

QString valueOf(const XMLElement& element, const char* child)
{
    return qs(element.firstChild(child).attributeOrNull("Value"));
}

// The error-code form makes a path that cannot be queried count as missing instead of throwing.
bool existsAt(const QString& path)
{
    std::error_code ec;
    return fs::exists(fsPath(path), ec);
}

bool isRegularFile(const QString& path)
{
    std::error_code ec;
    return fs::is_regular_file(fsPath(path), ec);
}

// Applies "/"-separated pieces to a folder: ".." goes up one level, "." is ignored.
QString applyPieces(QString folder, const QStringList& pieces)
{
    // Works on the text alone, so the folder must not end in "/": "/A/Sets" with "..", "Samples",
    // "x.wav" gives "/A/Samples/x.wav".
    for (const QString& piece : pieces) {
        if (piece == QLatin1String(".."))
            folder = QFileInfo(folder).path();
        else if (piece != QLatin1String("."))
            folder = folder + QLatin1Char('/') + piece;
    }
    return folder;
}

QString lastPiece(const QString& path)
{
    // Without a "/" the search gives -1, so the whole text is returned; a path ending in "/" gives
    // an empty piece.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Every regular file below the folder in listing order, hidden entries and directory links left
// out; `visit` returns false to stop. A folder that cannot be listed gives nothing.
void walkFiles(const QString& folder, const std::function<bool(const fs::directory_entry&)>& visit)
{
    std::error_code ec;
    fs::recursive_directory_iterator it(fsPath(folder), fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        if (entry.path().filename().native().starts_with('.')) {
            // Leaving the entry out is not enough for a hidden folder: without this the walk would
            // still go down into it.
            if (entry.is_directory(ec))
                it.disable_recursion_pending();
            // The failed query of a single entry must not be taken for a failure of the walk,
            // which ends the loop.
            ec.clear();
            continue;
        }
        // An ordinary folder is passed over here too, but the walk still descends into it. A link
        // to a regular file counts as a file.
        if (!entry.is_regular_file(ec)) {
            ec.clear();
            continue;
        }
        if (!visit(entry))
            return;
    }
}

// Makes different spellings of one path equal, such as "/A/../B/x.wav" and "/B/x.wav". Links are
// not resolved, so a file and a link to it stay two paths.
QString standardized(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

// These must stay in normal form, because setSkipWords compares a normalized list with them.
QStringList defaultSkipWords()
{
    return { QStringLiteral("click"), QStringLiteral("guide") };
}

QStringList normalizeSkipWords(const QStringList& words)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& word : words) {
        const QString normal = word.trimmed().toLower();
        if (normal.isEmpty() || seen.contains(normal))
            continue;
        seen.insert(normal);
        out.append(normal);
    }
    return out;
}

QStringList skipWords()
{
    // Normalized again on reading, so a stored list of blanks only falls back to the default as an
    // absent one does.
    const QStringList stored = normalizeSkipWords(UserDefaults::standard().stringListValue(skipWordsKey).value_or(QStringList()));
    return stored.isEmpty() ? defaultSkipWords() : stored;
}

bool setSkipWords(const QStringList& words)
{
    const QStringList normal = normalizeSkipWords(words);
    // The comparison heeds order: "guide", "click" is stored as a list of its own.
    if (normal.isEmpty() || normal == defaultSkipWords())
        return UserDefaults::standard().remove(skipWordsKey);
    return UserDefaults::standard().setStringList(skipWordsKey, normal);
}

QStringList parseSkipWords(const QString& text)
{
    return normalizeSkipWords(text.split(QLatin1Char(','), Qt::SkipEmptyParts));
}

QString skipWordsText(const QStringList& words)
{
    return words.join(QStringLiteral(", "));
}

// Matches inside words as well: "guide" also rejects "Guided Vocals". Callers that test many names
// pass the list, which saves reading the defaults for each name.
bool passesSkipWords(const QString& name, const std::optional<QStringList>& words)
{
    const QString lower = name.toLower();
    for (const QString& word : words ? *words : skipWords()) {
        const QString w = trimSpacesTabs(word).toLower();
        // Every name contains the empty text, so a blank word in a caller's list would otherwise
        // reject everything.
        if (!w.isEmpty() && lower.contains(w))
            return false;
    }
    return true;
}

const QStringList& audioExtensions()
{
    static const QStringList extensions { QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("caf"), QStringLiteral("ogg") };
    return extensions;
}

bool hasAudioExtension(const QString& path)
{
    // Only the part after the last dot counts, in any case: "Bass.v2.WAV" passes as "wav".
    return audioExtensions().contains(QFileInfo(path).suffix().toLower());
}

std::optional<QString> resolveFileRef(const XMLElement& fileRef, const QString& setFolder)
{
    const XMLElement relative = fileRef.firstChild("RelativePath");
    const QString relativePath = qs(relative.attributeOrNull("Value"));
    if (!relativePath.isEmpty()) {
        // Empty pieces are dropped, so even a value with a leading "/" is taken from the set's
        // folder.
        const QString path = applyPieces(setFolder, relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts));
        if (existsAt(path))
            return path;
    }
    // Older sets spell the relative path as elements.
    QStringList folders;
    for (const XMLElement& element : relative.children("RelativePathElement")) {
        const QString dir = qs(element.attributeOrNull("Dir"));
        if (!dir.isEmpty())
            folders << dir;
    }
    const QString fileName = valueOf(fileRef, "Name");
    // With a name but no folders, this looks for the file directly in the set's folder. With
    // folders but no name, the result can be a folder, so callers must check what they get.
    if (!folders.isEmpty() || !fileName.isEmpty()) {
        QString path = applyPieces(setFolder, folders);
        if (!fileName.isEmpty())
            path += QLatin1Char('/') + fileName;
        if (existsAt(path))
            return path;
    }
    // Tried last, so a song folder copied or moved as a whole finds its own samples before those
    // at the old place.
    const QString absolute = valueOf(fileRef, "Path");
    if (!absolute.isEmpty() && existsAt(absolute))
        return absolute;
    return std::nullopt;
}

std::optional<QString> fileRefName(const XMLElement& fileRef)
{
    for (const char* child : { "Name", "RelativePath", "Path" }) {
        const QString value = valueOf(fileRef, child);
        // Name is taken whole, while the paths are cut to their last piece: "Samples/Kick.wav"
        // gives "Kick.wav". An empty result passes on to the next child.
        const QString name = std::string_view(child) == "Name" ? value : lastPiece(value);
        if (!name.isEmpty())
            return name;
    }
    return std::nullopt;
}

QHash<QString, QString> audioFilesByName(const QString& folder)
{
    QHash<QString, QString> index;
    walkFiles(folder, [&](const fs::directory_entry& entry) {
        const QString path = pathText(entry.path());
        if (hasAudioExtension(path)) {
            const QString key = QFileInfo(path).fileName().toLower();
            // Of several files with the same name in different subfolders, the first one listed
            // stays.
            if (!index.contains(key))
                index.insert(key, path);
        }
        return true;
    });
    return index;
}

QStringList stemsInFolder(const QString& folder, bool includeSkipped, int limit)
{
    QStringList stems;
    if (limit <= 0)
        return stems;
    const QStringList words = skipWords();
    QSet<QString> taken;
    walkFiles(folder, [&](const fs::directory_entry& entry) {
        const QString path = pathText(entry.path());
        if (!hasAudioExtension(path))
            return true;
        // The base name ignores folder and extension, so "Bass.wav" and "Stems/bass.aif" count as
        // one stem and the first listed wins.
        const QString base = QFileInfo(path).completeBaseName().toLower();
        if ((!includeSkipped && !passesSkipWords(base, words)) || taken.contains(base))
            return true;
        taken.insert(base);
        stems << path;
        // False ends the walk as soon as the limit is reached, so a large folder is not listed to
        // its end.
        return stems.size() < limit;
    });
    return stems;
}

QStringList locateStems(const QString& setPath, bool includeSkipped, int limit)
{
    if (limit <= 0)
        return {};
    const QString folder = QFileInfo(setPath).absolutePath();
    QStringList stems;
    // A set that does not load goes straight to the folder scan below.
    if (std::unique_ptr<ALSDocument> doc = TemplateSongBuilder::loadSetQuietly(setPath)) {
        const QStringList words = skipWords();
        // Built only when a reference fails to resolve, and then once.
        std::optional<QHash<QString, QString>> byName;
        QSet<QString> seen;
        for (const XMLElement& track : doc->root().descendants("AudioTrack")) {
            // The track's name decides here, not the file's: a sample "click.wav" on a track
            // "Perc" is kept.
            if (!includeSkipped && !passesSkipWords(qs(track.element("Name/EffectiveName").attributeOrNull("Value")), words))
                continue;
            for (const XMLElement& sampleRef : track.descendants("SampleRef")) {
                const XMLElement fileRef = sampleRef.firstChild("FileRef");
                if (!fileRef)
                    continue;
                std::optional<QString> file = resolveFileRef(fileRef, folder);
                if (!file) {
                    const std::optional<QString> name = fileRefName(fileRef);
                    if (!name)
                        continue;
                    // Indexing walks the whole folder tree, so sets whose references all resolve
                    // never pay for it.
                    if (!byName)
                        byName = audioFilesByName(folder);
                    auto found = byName->constFind(name->toLower());
                    if (found == byName->constEnd())
                        continue;
                    file = *found;
                }
                // A folder or FIFO named like audio is no stem.
                if (!hasAudioExtension(*file) || !isRegularFile(*file))
                    continue;
                // Several clips often play the same file; the normal path is only the key for
                // spotting repeats, while the path as resolved goes into the result.
                const QString key = standardized(*file);
                if (seen.contains(key))
                    continue;
                seen.insert(key);
                stems << *file;
                if (stems.size() >= limit)
                    return stems;
            }
        }
    }
    // Also reached with an empty list when the skip words left out every track; the folder scan
    // then applies them to the file names.
    if (!stems.isEmpty())
        return stems;
    return stemsInFolder(folder, includeSkipped, limit);
}

} // namespace StemLocator
