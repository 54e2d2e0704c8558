/*
 * Takes a snapshot of a saved song's cues, sections and meter, strips the old guide lanes, brings
 * template lanes in and writes clips onto them from the snapshot. Both conversions keep that
 * order, then deal with the samples, and build the card last because the card builder is given the
 * set's path and not the loaded document. They differ in the lane names they copy and in the sound
 * behind them: the plug-in route reports which cues have a recording, the rack route orders and
 * fills drum pads. The template lane functions work the other way round, dressing a lane inside
 * the template and handing a copy to another document.
 */
#include "songbuilder/GuideLaneRebuild.h"

#include "setbuild/CardBuild.h"
#include "document/ALSDocument.h"
#include "document/BuildError.h"
#include "document/MasterTrackReaders.h"
#include "document/SectionClips.h"
#include "document/TemplateResources.h"
#include "document/TimedOrder.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "foundation/Text.h"
#include "lanes/AbleSetCues.h"
#include "lanes/GuideRackPads.h"
#include "lanes/LoadedSet.h"
#include "songbuilder/ControlLanes.h"
#include "songbuilder/GuideLaneSwitching.h"
#include "songbuilder/ReturnsAndSends.h"
#include "songbuilder/TrackTransplant.h"
#include "sound/GuideVoices.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace TemplateSongBuilder {

namespace {

// Joined with the section names when callouts are skipped, so they are written in the upper-case
// form that normalised gives.
const QStringList countInCallouts { QStringLiteral("COUNT-IN"), QStringLiteral("COUNT OFF"), QStringLiteral("COUNTIN") };
// Left out of the match report only when the whole cue equals one of these: "One" is skipped, "One
// more" is looked up.
const QStringList spokenCounts { QStringLiteral("ONE"), QStringLiteral("TWO"), QStringLiteral("THREE"), QStringLiteral("FOUR"),
    QStringLiteral("FIVE"), QStringLiteral("SIX"), QStringLiteral("SEVEN"), QStringLiteral("EIGHT") };
// Compared as beginnings, so "COUNT OF" also covers "COUNT OFF" and anything that follows it.
const QStringList countInPrefixes { QStringLiteral("COUNTIN"), QStringLiteral("COUNT-IN"), QStringLiteral("COUNT OF") };

QString oscLane(const char* tag)
{
    return QString::fromLatin1(tag) + u' ' + QString::fromLatin1(kGuideOscSuffix);
}

QString normalised(const QString& name)
{
    // Text from the first brace on is dropped before trimming: "Verse {x}" gives "VERSE".
    qsizetype brace = name.indexOf(u'{');
    return tressom::trimSpacesTabs(brace >= 0 ? name.left(brace) : name).toUpper();
}

// What the saved song has: its sections, meter, guide cues and the lanes' length, read once.
struct SavedSong {
    std::vector<SectionRecord> sections;
    QSet<QString> sectionNames;
    std::vector<MeterPoint> meters;
    std::vector<GuideEntry> cues;
    // Stays at 64 when the set cannot be read, the same value rebuiltLaneLength gives for no cues
    // and no sections.
    double length = 64;
};

SavedSong readSavedSong(const QString& path)
{
    SavedSong song;
    std::unique_ptr<ALSDocument> doc = loadSetQuietly(path);
    const XMLElement root = doc ? doc->root() : XMLElement();
    // An unreadable set leaves the snapshot empty without an error here; the conversions open the
    // same path again through LoadedSet, which is where the failure surfaces.
    if (!root)
        return song;
    for (const auto& [start, name] : clipStartsAndNames(root, QStringLiteral("SECTIONS"))) {
        song.sections.push_back({ start, name });
        song.sectionNames.insert(normalised(name));
    }
    for (const MeterEvent& e : readMeterEvents(root))
        song.meters.push_back({ e.time, e.value });
    std::vector<std::pair<double, QString>> cues;
    for (const auto& [beat, name] : clipStartsAndNames(root, QStringLiteral("+GUIDE")))
        if (!tressom::trimSpacesTabs(name).isEmpty())
            cues.push_back({ beat, name });
    // Cue order matters later: the lists in CuesConvertResult follow it, and the first spelling of
    // a repeated cue is the one reported.
    sortCuesByBeat(cues);
    for (const auto& [beat, name] : cues)
        song.cues.push_back({ name, beat, std::nullopt });
    // Must come after both lists are filled, as the length is taken from the latest beat in
    // either.
    song.length = rebuiltLaneLength(song.cues, song.sections);
    return song;
}

void copyLanes(LoadedSet& song, LoadedSet& tmpl, const QStringList& names)
{
    const XMLElement liveSet = song.doc().liveSet();
    for (const QString& name : names) {
        XMLElement track;
        try {
            // Only the lookup is guarded: a lane the template lacks is skipped and the others
            // still go in, while a failure during the copy itself reaches the caller.
            track = tmpl.trackNamed(name);
        } catch (const std::exception&) {
            continue;
        }
        // The track belongs to the template's document, so it is copied into the song's document
        // before it is placed there.
        transplantTrack(song.doc().copyIn(track), liveSet, 0);
    }
}

QStringList cueNames(const std::vector<GuideEntry>& cues)
{
    QStringList names;
    for (const GuideEntry& e : cues)
        names << e.name;
    return names;
}

// Prefixes catch both forms of a lane, since the plug-in form is the same tag followed by the OSC
// suffix.
const QStringList guidePrefixes { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE"), QStringLiteral("+JUMPGUIDE"),
    QStringLiteral("Cues +OSC") };

} // namespace

double rebuiltLaneLength(const std::vector<GuideEntry>& cues, const std::vector<SectionRecord>& sections)
{
    // Starts without a value rather than at 0, so the first beat seen counts even when negative.
    // Cues up to 128 and a last section at 160 give 224; a single cue at -8 gives 56.
    std::optional<double> last;
    for (const GuideEntry& cue : cues)
        last = std::max(last.value_or(cue.beat), cue.beat);
    for (const SectionRecord& section : sections)
        last = std::max(last.value_or(section.beat), section.beat);
    return 64 + last.value_or(0);
}

CuesConvertResult convertGuideLanesToPlugin(const QString& songSet, const QString& templateSet,
    const std::optional<QString>& guideSamplesRoot, const std::optional<QString>& family, bool skipSectionCallouts,
    bool loopGuide, bool jumpGuide)
{
    // Read from disk into plain values before the song is opened for editing, so removing the
    // lanes below cannot take the cues with them.
    const SavedSong saved = readSavedSong(songSet);
    LoadedSet song(songSet);
    // Has to precede copyLanes: the template's lanes begin with the same prefixes and would be
    // removed as well.
    removeTracksWithNamePrefixes(song, guidePrefixes);
    if (!song.doc().liveSet())
        throw BuildError::trackNotFound(QStringLiteral("LiveSet"));
    LoadedSet tmpl(templateSet);
    pruneGuideLaneVariants(tmpl, true);
    // The full plug-in name is used because copyLanes looks a lane up by name and skips one it
    // does not find.
    QStringList lanes { oscLane("+GUIDE") };
    if (loopGuide)
        lanes << oscLane("+LOOPGUIDE");
    if (jumpGuide)
        lanes << oscLane("+JUMPGUIDE");
    copyLanes(song, tmpl, lanes);

    // Stays empty unless section callouts are to be skipped. Just the "+GUIDE" lane receives it;
    // the loop lane is written with an empty set.
    QSet<QString> disabled;
    if (skipSectionCallouts) {
        disabled = saved.sectionNames;
        for (const QString& callout : countInCallouts)
            disabled.insert(callout);
    }
    const std::optional<GuidePack::Pack> none;
    // The main lane is written from the cues with no sections, the loop lane below from the
    // sections with no cues. Both share one length, and no clips are written for a jump lane here.
    song.writeGuideSectionClips(QStringLiteral("+GUIDE"), {}, saved.meters, false, saved.cues, saved.length, true, disabled, none, QString());
    if (loopGuide)
        song.writeGuideSectionClips(QStringLiteral("+LOOPGUIDE"), saved.sections, saved.meters, true, {}, saved.length, true, {}, none,
            QString());
    moveGuideTracksAfterSections(song);

    const QString familyName = family.value_or(QString());
    const std::optional<GuidePack::Pack> pack = guideSamplesRoot ? GuidePack::init(*guideSamplesRoot) : std::nullopt;
    // Without a usable pack the voice name is blanked too, so the clips are not filled for a voice
    // that has no samples to back it.
    fillGuideOscClips(song, pack ? familyName : QString(), pack, std::nullopt);
    const QString userLibrary = GuidePack::userLibraryURL();
    song.relinkGuideAndClickSamples(familyName, userLibrary);
    song.fixTemplateSamplePaths(songSet);

    CardBuildOptions options;
    options.voice = familyName;
    options.loopGuide = loopGuide;
    options.jumpGuide = jumpGuide;
    buildCard(songSet, options);

    CuesConvertResult result;
    // With no pack or no voice there is nothing to match against, so the result is empty: an empty
    // unmatched list here does not mean that every cue was found.
    if (!pack || !family)
        return result;
    const QStringList names = cueNames(saved.cues);
    // Receives the whole cue list, repeats and counts included; the filtering below shapes only
    // the report.
    ableSetCustomCues(QFileInfo(songSet).absolutePath(), names, *family, *pack, true);
    QSet<QString> seen;
    for (const QString& name : names) {
        const QString upper = tressom::trimSpacesTabs(name).toUpper();
        if (saved.sectionNames.contains(upper) || spokenCounts.contains(upper) || seen.contains(upper)
            || std::any_of(countInPrefixes.begin(), countInPrefixes.end(), [&](const QString& p) { return upper.startsWith(p); }))
            continue;
        // Recorded before the lookup, so a cue without a sample is also listed once: "Build" and
        // "BUILD " give one entry, under the spelling that came first.
        seen.insert(upper);
        if (std::optional<QString> url = pack->sampleURL(name, *family)) {
            const QString wav = QFileInfo(*url).completeBaseName();
            result.usedWavs << wav;
            result.matched[name] = wav;
        } else {
            result.unmatched << name;
        }
    }
    return result;
}

void convertGuideLanesToRacks(const QString& songSet, const QString& templateSet, const std::optional<QString>& guideSamplesRoot,
    const std::optional<QString>& family, const QStringList& cueNames, bool loopGuide)
{
    const SavedSong saved = readSavedSong(songSet);
    LoadedSet song(songSet);
    removeTracksWithNamePrefixes(song, guidePrefixes);
    if (!song.doc().liveSet())
        throw BuildError::trackNotFound(QStringLiteral("LiveSet"));
    LoadedSet tmpl(templateSet);
    pruneGuideLaneVariants(tmpl, false);
    // Bare tags name the rack form, and no jump lane is copied because racks have none.
    QStringList lanes { QStringLiteral("+GUIDE") };
    if (loopGuide)
        lanes << QStringLiteral("+LOOPGUIDE");
    copyLanes(song, tmpl, lanes);
    const XMLElement root = song.doc().root();
    // Runs after copyLanes, since the racks to reorder are in the song only from then on. An empty
    // list keeps the pad order the template came with.
    if (!cueNames.isEmpty())
        reorderGuideRackPads(root, cueNames, true);
    const std::optional<GuidePack::Pack> none;
    song.writeGuideSectionClips(QStringLiteral("+GUIDE"), {}, saved.meters, false, saved.cues, saved.length, true, {}, none, QString());
    if (loopGuide)
        song.writeGuideSectionClips(QStringLiteral("+LOOPGUIDE"), saved.sections, saved.meters, true, {}, saved.length, true, {}, none,
            QString());
    moveGuideTracksAfterSections(song);

    const QString userLibrary = GuidePack::userLibraryURL();
    if (const std::optional<GuidePack::Pack> pack = guideSamplesRoot ? GuidePack::init(*guideSamplesRoot) : std::nullopt) {
        // The pack's default voice stands in only within this block; the relinking below and the
        // card get an empty name when no family was given.
        const QString voice = family ? *family : GuidePack::defaultVoice(*pack);
        setSimplerVolume(root, { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE") }, 0);
        relinkMissingGuideSamples(root, voice, userLibrary);
        fillGuideRacksFromLibrary(song, *pack, voice, std::nullopt, userLibrary);
    }
    song.relinkGuideAndClickSamples(family.value_or(QString()), userLibrary);
    song.fixTemplateSamplePaths(songSet);

    CardBuildOptions options;
    options.voice = family.value_or(QString());
    options.loopGuide = loopGuide;
    // Fixed to false because the old jump lane was removed above and none was copied back.
    options.jumpGuide = false;
    buildCard(songSet, options);
}

std::optional<XMLElement> templateGuideLane(ALSDocument& owner, const std::vector<SectionRecord>& sections, const QString& family,
    const std::vector<MeterPoint>& meterPoints, const QStringList& cueNames, const std::vector<MeterPoint>& defaultMeter,
    double length, const QString& laneName, bool loop)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // lengths.
    if (!(length > 0))
        return std::nullopt;
    try {
        LoadedSet tmpl(MultiTracksImporter::tracksTemplateURL());
        const XMLElement root = tmpl.doc().root();
        if (!root)
            return std::nullopt;
        // Pads are set before the clips are written, as in the rack conversion, with the default
        // order standing in for an empty cue list.
        reorderGuideRackPads(root, cueNames.isEmpty() ? defaultGuidePadOrder() : cueNames, true);
        tmpl.writeGuideSectionClips(laneName, sections, meterPoints.empty() ? defaultMeter : meterPoints, loop, {}, length, true, {},
            std::nullopt, QString());
        relinkMissingGuideSamples(root, family, GuidePack::userLibraryURL());
        // The copy is made while the template is still loaded; a handle into the template itself
        // would die with it at the end of this block.
        return owner.copyIn(tmpl.trackNamed(laneName));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<XMLElement> templateGuideLaneForGuide(ALSDocument& owner, const std::vector<SectionRecord>& sections,
    const QString& family, const std::vector<MeterPoint>& meterPoints, const QStringList& cueNames, double length)
{
    // The single meter point at beat 0 is used only when meterPoints is empty.
    return templateGuideLane(owner, sections, family, meterPoints, cueNames, { { 0, 201 } }, length, QStringLiteral("+GUIDE"), false);
}

std::optional<XMLElement> templateGuideLaneForLoopGuide(ALSDocument& owner, const std::vector<SectionRecord>& sections,
    const QString& family, const std::vector<MeterPoint>& meterPoints, const QStringList& cueNames, double length)
{
    // Same path as the main lane, but with the loop flag on for the clip writer.
    return templateGuideLane(owner, sections, family, meterPoints, cueNames, { { 0, 201 } }, length, QStringLiteral("+LOOPGUIDE"), true);
}

} // namespace TemplateSongBuilder
