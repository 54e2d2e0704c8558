/*
 * Answers two separate questions: which guide and click lanes a Live set already has, and which
 * audio file in a folder fits a word. detect() reads the set's track list once and gathers both
 * flags over the top-level MIDI tracks; audioFile() looks only at file names and never opens a
 * file. Neither keeps state between calls.
 */
#include "sound/GuideClickDetector.h"

#include "document/ALSDocument.h"
#include "document/GuideLaneKind.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <exception>

namespace GuideClickDetector {

Availability detect(const QString& setPath)
{
    Availability found;
    try {
        const ALSDocument document(setPath);
        const XMLElement tracks = document.liveSet().firstChild("Tracks");
        if (tracks.isNull())
            return {};
        // The flags only ever turn true, so track order does not matter, and one track can set
        // both: a "Click" track holding the cues plug-in does.
        for (const XMLElement& track : tracks.childElements()) {
            if (!track.is("MidiTrack"))
                continue;
            // Tracks inside a group are not lanes of the song.
            if (track.firstChild("TrackGroupId").attributeValue("Value").value_or("-1") != "-1")
                continue;
            const QString name =
                QString::fromStdString(track.firstChild("Name").firstChild("EffectiveName").attributeValue("Value").value_or(""))
                    .toUpper();
            if (name.startsWith(QLatin1String("+GUIDE")) || name.startsWith(QLatin1String("+LOOPGUIDE"))
                || TemplateSongBuilder::hasAbleSetCuesPlugin(track))
                found.guide = true;
            if (name.startsWith(QLatin1String("CLICK")))
                found.click = true;
        }
    } catch (const std::exception&) {
        // Drops flags already found too, so a set that fails halfway never gives a partial answer.
        return {};
    }
    return found;
}

std::optional<QString> audioFile(const QString& word, const QString& folder)
{
    static const QSet<QString> extensions { QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("caf"), QStringLiteral("ogg") };
    const QDir dir(folder);
    const QString wanted = word.toLower();
    // Sorted by name, so one folder always gives the same file.
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        // The last dot splits the name: "Click.v2.WAV" has the extension "wav" and the base
        // "click.v2", which holds the word "click".
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0 || !extensions.contains(name.mid(dot + 1).toLower()))
            continue;
        // An empty word is contained in every base name, so it yields the first audio file.
        if (name.left(dot).toLower().contains(wanted))
            return dir.filePath(name);
    }
    return std::nullopt;
}

} // namespace GuideClickDetector
