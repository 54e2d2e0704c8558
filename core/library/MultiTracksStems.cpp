#include "library/MultiTracksStems.h"

#include "document/LaneToolkit.h"
#include "foundation/Text.h"
#include "library/SongFolderLayout.h"

#include <QDir>

namespace MultiTracksImporter {

const QStringList& audioExtensions()
{
    static const QStringList extensions { QStringLiteral(".m4a"), QStringLiteral(".wav"), QStringLiteral(".aif"),
                                          QStringLiteral(".aiff"), QStringLiteral(".mp3") };
    return extensions;
}

QStringList audioFileNames(const QStringList& names, const QStringList& extensions)
{
    QStringList audio;
    for (const QString& name : names) {
        // macOS leaves "._" resource forks beside every file copied to a foreign disk.
        if (name.startsWith(QLatin1String("._")))
            continue;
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
    const QDir folder(SongLayout::appending(SongLayout::parentFolder(setPath), stemsFolderName));
    if (!folder.exists())
        return {};
    const QStringList listing = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    const QStringList audio = audioFileNames(listing, audioExtensions());

    // An unreadable set references nothing: the stems come in file-name order.
    const QStringList referenced = TemplateSongBuilder::withSetRoot(setPath, setReferencedNames);

    QStringList stems;
    for (const QString& file : stemOrder(audio, referenced)) {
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
