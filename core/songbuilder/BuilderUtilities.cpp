/*
 * Small helpers without state of their own that turn cues into names or guide entries, split texts
 * and pick audio files. The list helpers keep the order of their input, and those working on cues
 * or entries return one element per input, so results can be matched by index.
 */
#include "songbuilder/BuilderUtilities.h"

#include "foundation/Text.h"
#include "lanes/SampleReferences.h"
#include "library/StemLocator.h"

#include <QFileInfo>

namespace TemplateSongBuilder {

QStringList baseNames(const std::vector<Cue>& cues)
{
    QStringList out;
    for (const Cue& cue : cues) {
        // "Verse 1 {x}" gives "VERSE 1". A name that begins with the brace gives an empty text,
        // which stays in the list to keep the indexes in step.
        const qsizetype brace = cue.name.indexOf(QLatin1Char('{'));
        out << tressom::trimSpacesTabs(brace < 0 ? cue.name : cue.name.left(brace)).toUpper();
    }
    return out;
}

std::optional<QString> guideAudioFile(const QStringList& files, const QSet<QString>& extensions)
{
    for (const QString& file : files) {
        const QFileInfo info(file);
        // The suffix is lower-cased before the lookup, so the extensions passed in must be lower
        // case. Names with "._" are the side files macOS writes beside the real ones, and they
        // hold no audio.
        if (!extensions.contains(info.suffix().toLower()) || info.fileName().startsWith(QLatin1String("._")))
            continue;
        if (info.completeBaseName().toLower().contains(QLatin1String("guide")))
            return file;
    }
    return std::nullopt;
}

QStringList splitOnColonOrSlash(const QString& text, std::optional<int> maxSplits, bool omitEmpty)
{
    QStringList pieces;
    QString piece;
    int splits = 0;
    for (const QChar c : text) {
        // Once the limit is reached, separators are ordinary characters: "a:b/c" with a limit of 1
        // gives "a" and "b/c". A split counts even when its empty piece is dropped, so ":a:b" with
        // the same limit and omitEmpty gives only "a:b".
        if ((c == QLatin1Char(':') || c == QLatin1Char('/')) && (!maxSplits || splits < *maxSplits)) {
            ++splits;
            if (!omitEmpty || !piece.isEmpty())
                pieces << piece;
            piece.clear();
            continue;
        }
        piece += c;
    }
    if (!omitEmpty || !piece.isEmpty())
        pieces << piece;
    return pieces;
}

QStringList songStems(const QString& setPath)
{
    const QStringList own = stemsFromSet(setPath);
    if (!own.isEmpty())
        return own;
    return StemLocator::locateStems(setPath, false, 64);
}

const QSet<QString>& audioFileExtensions()
{
    static const QSet<QString> extensions { QStringLiteral("m4a"), QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("caf") };
    return extensions;
}

QStringList upperCasedNames(const QSet<QString>& names)
{
    QStringList out;
    for (const QString& name : names)
        out << name.toUpper();
    return out;
}

std::vector<GuideEntry> guideEntriesOfCues(const std::vector<Cue>& cues)
{
    std::vector<GuideEntry> out;
    for (const Cue& cue : cues)
        out.push_back({ cue.name, cue.beat, std::nullopt });
    return out;
}

QStringList guideEntryNames(const std::vector<GuideEntry>& entries)
{
    QStringList out;
    for (const GuideEntry& entry : entries)
        out << entry.name;
    return out;
}

} // namespace TemplateSongBuilder
