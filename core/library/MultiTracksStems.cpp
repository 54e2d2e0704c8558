/*
 * Turns a stems folder into an ordered list of stem names. listStems drives the rest: it lists the
 * folder beside the set, keeps the audio files, reads the names the set's tracks reference, orders
 * the files by them and then strips extensions and drops click and guide. Names stay exactly as
 * the file system and the set spell them until that last step, because files and references are
 * matched by plain string equality. The functions share no state beyond the constant extension
 * list.
 */
#include "library/MultiTracksStems.h"

#include "document/LaneToolkit.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "library/SongFolderLayout.h"

#include <filesystem>

namespace MultiTracksImporter {

const QStringList& audioExtensions()
{
    static const QStringList extensions { QStringLiteral(".m4a"), QStringLiteral(".wav"), QStringLiteral(".aif"),
                                          QStringLiteral(".aiff"), QStringLiteral(".mp3") };
    return extensions;
}

std::optional<QStringList> folderListing(const QString& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator it(tressom::fsPath(folder), error);
    if (error)
        return std::nullopt;
    QStringList names;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            return std::nullopt;
        // A separate error code keeps a failed type check from ending the listing: such an entry
        // counts as no folder and its name is kept. The check follows links, so a link to a folder
        // is left out.
        std::error_code statError;
        if (it->is_directory(statError))
            continue;
        names << tressom::pathText(it->path().filename());
    }
    return names;
}

QStringList audioFileNames(const QStringList& names, const QStringList& extensions)
{
    QStringList audio;
    for (const QString& name : names) {
        // macOS leaves "._" resource forks beside every file copied to a foreign disk.
        if (name.startsWith(QLatin1String("._")))
            continue;
        // The extensions must be passed in lower case, since just the name is lowered: "Bass.WAV"
        // passes for ".wav" and is returned as "Bass.WAV".
        const QString lowered = name.toLower();
        for (const QString& extension : extensions)
            if (lowered.endsWith(extension)) {
                audio << name;
                break;
            }
    }
    return audio;
}

QStringList setReferencedNames(const XMLElement& root)
{
    // A track gives at most one name, and a track without a sample name gives none, so positions
    // here are not track numbers.
    QStringList names;
    for (const XMLElement& track : root.firstChild("LiveSet").firstChild("Tracks").children("AudioTrack"))
        if (const char* name = track.firstDescendant("SampleRef").firstChild("FileRef").firstChild("Name").attributeOrNull("Value"))
            names << tressom::qs(name);
    return names;
}

QStringList referencedStems(const QStringList& referenced, const QStringList& stemFileNames)
{
    const QSet<QString> files(stemFileNames.begin(), stemFileNames.end());
    QStringList stems;
    for (const QString& name : referenced)
        if (files.contains(name))
            stems << name;
    return stems;
}

bool unreferencedStems(const QString& stemFileName, const QSet<QString>& referenced)
{
    return !referenced.contains(stemFileName);
}

QStringList stemOrder(const QStringList& stemFileNames, const QStringList& referenced)
{
    // With files Bass.wav, Drums.wav and Keys.wav and a set that references Keys.wav then
    // Bass.wav, the order is Keys, Bass, Drums.
    QStringList sorted = stemFileNames;
    SongLayout::sortByFileName(sorted);
    QStringList order = referencedStems(referenced, sorted);
    const QSet<QString> held(referenced.begin(), referenced.end());
    for (const QString& name : sorted)
        if (unreferencedStems(name, held))
            order << name;
    return order;
}

QStringList listStems(const QString& setPath, const QString& stemsFolderName)
{
    const std::optional<QStringList> listing = folderListing(SongLayout::appending(SongLayout::parentFolder(setPath), stemsFolderName));
    if (!listing)
        return {};
    const QStringList audio = audioFileNames(*listing, audioExtensions());

    // An unreadable set references nothing: the stems come in file-name order.
    const QStringList referenced = TemplateSongBuilder::withSetRoot(setPath, setReferencedNames);

    QStringList stems;
    for (const QString& file : stemOrder(audio, referenced)) {
        // Cuts at the last dot, so "Pad.L.wav" gives "Pad.L".
        const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
        const QString name = dot >= 0 ? file.left(dot) : file;
        const QString lowered = name.toLower();
        if (lowered.contains(QLatin1String("click")) || lowered.contains(QLatin1String("guide")))
            continue;
        stems << name;
    }
    return stems;
}

} // namespace MultiTracksImporter
