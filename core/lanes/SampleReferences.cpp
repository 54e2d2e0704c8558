/*
 * Answers three questions about the audio files a set refers to: which stems its audio tracks use,
 * which media files cannot be found, and which stem names its MultiTracks folder offers and in
 * what order. The first two try the absolute path of a reference, then its relative path resolved
 * against the set's folder. The third matches files by name against the sample names in the set,
 * so it needs no stored path. Only the missing-file search looks at references outside the audio
 * tracks.
 */
#include "lanes/SampleReferences.h"

#include "document/LaneToolkit.h"
#include "document/TrackLookup.h"
#include "foundation/Text.h"
#include "library/StemLocator.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace TemplateSongBuilder {

namespace {

// The folder part is cut off first, so a dot in a folder name does not count. A leading dot starts
// no extension: "a.b/Kick.WAV" gives "wav", ".wav" gives nothing.
QString referenceExtension(const QString& reference)
{
    const QString file = reference.mid(reference.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : file.mid(dot + 1).toLower();
}

bool isMediaExtension(const QString& reference)
{
    static const QSet<QString> extensions { QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("aac"), QStringLiteral("ogg") };
    return extensions.contains(referenceExtension(reference));
}

bool isStemExtension(const QString& fileName)
{
    // Narrower than isMediaExtension: flac, aac and ogg files can be reported missing but are not
    // listed as stems.
    static const QSet<QString> extensions { QStringLiteral("m4a"), QStringLiteral("wav"), QStringLiteral("aif"),
        QStringLiteral("aiff"), QStringLiteral("mp3") };
    return extensions.contains(referenceExtension(fileName));
}

QString valueOf(const XMLElement& fileRef, const char* child)
{
    return tressom::qs(fileRef.firstChild(child).attributeOrNull("Value"));
}

// The audio tracks of LiveSet/Tracks, in order.
std::vector<XMLElement> audioTracks(const XMLElement& root)
{
    return root.firstChild("LiveSet").firstChild("Tracks").children("AudioTrack");
}

// The first FileRef of the track's first SampleRef.
XMLElement sampleReference(const XMLElement& track)
{
    return track.firstDescendant("SampleRef").firstChild("FileRef");
}

// Cuts at the last dot only, so "Kick.L.wav" becomes "Kick.L"; a name that merely starts with a
// dot stays whole.
QString withoutExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? fileName : fileName.left(dot);
}

} // namespace

QStringList stemsFromSet(const QString& setPath)
{
    return withSetRoot(setPath, [&](const XMLElement& root) {
        QStringList stems;
        if (!root.firstChild("LiveSet"))
            return stems;
        const QDir folder = QFileInfo(setPath).absoluteDir();
        // Read once per call: already trimmed, lower-cased and without empty words.
        const QStringList skip = StemLocator::skipWords();
        for (const XMLElement& track : audioTracks(root)) {
            const QString name = trackName(track);
            if (name.isEmpty() || !StemLocator::passesSkipWords(name, skip))
                continue;
            const XMLElement fileRef = sampleReference(track);
            if (!fileRef)
                continue;
            const QString path = valueOf(fileRef, "Path");
            // An absolute path that exists wins and ends the work on this track, so one track adds
            // at most one stem.
            if (!path.isEmpty() && QFileInfo::exists(path)) {
                stems.append(path);
                continue;
            }
            const QString relative = valueOf(fileRef, "RelativePath");
            if (relative.isEmpty())
                continue;
            // The relative path counts from the folder of the set, not from the working directory;
            // cleanPath folds its ".." steps.
            const QString joined = QDir::cleanPath(folder.absoluteFilePath(relative));
            if (QFileInfo::exists(joined))
                stems.append(joined);
        }
        return stems;
    });
}

QStringList missingSampleNames(const XMLElement& root, const QString& setFolder)
{
    QStringList missing;
    QSet<QString> seen;
    const QDir folder(setFolder);
    root.forEachDescendant("FileRef", [&](const XMLElement& fileRef) {
        const QString path = valueOf(fileRef, "Path");
        const QString relative = valueOf(fileRef, "RelativePath");
        // Used for the extension test and the reported name; the two existence checks below still
        // try both paths.
        const QString reference = path.isEmpty() ? relative : path;
        if (reference.isEmpty() || !isMediaExtension(reference))
            return;
        if (!path.isEmpty() && QFileInfo::exists(path))
            return;
        if (!relative.isEmpty() && QFileInfo::exists(QDir::cleanPath(folder.absoluteFilePath(relative))))
            return;
        const QString name = reference.mid(reference.lastIndexOf(QLatin1Char('/')) + 1);
        // Duplicates are judged by file name alone, so two missing files called Kick.wav in
        // different folders are listed once, at the place of the first.
        if (!seen.contains(name)) {
            seen.insert(name);
            missing << name;
        }
    });
    return missing;
}

QStringList multiTracksStemNames(const QString& setPath)
{
    const QDir folder(QFileInfo(setPath).absoluteDir().filePath(QStringLiteral("MultiTracks")));
    QStringList files;
    // Hidden files are listed too, so the "._" companions that macOS writes beside real files must
    // be sorted out by name.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
        if (!name.startsWith(QLatin1String("._")) && isStemExtension(name))
            files.append(name);
    // The listing comes unsorted; this fixes the order of the files that the set does not name.
    std::sort(files.begin(), files.end(), tressom::unicodeScalarLess);

    const QStringList setNames = withSetRoot(setPath, [](const XMLElement& root) {
        QStringList names;
        for (const XMLElement& track : audioTracks(root))
            if (const char* name = sampleReference(track).firstChild("Name").attributeOrNull("Value"))
                names.append(tressom::qs(name));
        return names;
    });

    const QSet<QString> inFolder(files.begin(), files.end());
    const QSet<QString> named(setNames.begin(), setNames.end());
    QStringList ordered;
    // Names in the set come first, in track order, then the remaining files sorted. With Bass.wav,
    // Drums.wav and Vox.m4a in the folder and Vox.m4a, Drums.wav in the set, the order is Vox,
    // Drums, Bass.
    for (const QString& name : setNames)
        if (inFolder.contains(name))
            ordered.append(name);
    for (const QString& name : files)
        if (!named.contains(name))
            ordered.append(name);

    QStringList stems;
    QSet<QString> seen;
    for (const QString& name : ordered) {
        const QString stem = withoutExtension(name);
        const QString lower = stem.toLower();
        // The words count anywhere in the stem and in any case, so "Click Track" is left out. The
        // check on seen also covers a file used by two tracks and one stem present as both wav and
        // m4a; the earlier one keeps its place.
        if (lower.contains(QLatin1String("click")) || lower.contains(QLatin1String("guide")) || seen.contains(stem))
            continue;
        seen.insert(stem);
        stems.append(stem);
    }
    return stems;
}

} // namespace TemplateSongBuilder
