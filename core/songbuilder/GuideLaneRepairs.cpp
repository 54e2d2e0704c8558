/*
 * Edits one loaded document in steps, gathers a phrase for what changed and writes at the end if
 * asked. Both entry points compare a GuideLaneReport taken before the edit with what is wanted,
 * leave the device swap to switchGuideLaneKind, and build a second report from the edited tree for
 * the closing "now" text, which is why a dry run words it the same. In the full switch the later
 * steps rely on the swap: callouts, jump lane and rack filling follow it on the same tree.
 */
#include "songbuilder/GuideLaneRepairs.h"
#include "songbuilder/RepairWrite.h"

#include "setbuild/CardBuild.h"
#include "card/CardIO.h"
#include "document/ALSDocument.h"
#include "document/GuideLaneKind.h"
#include "document/SectionClips.h"
#include "document/TemplateResources.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "foundation/Text.h"
#include "lanes/AbleSetCues.h"
#include "lanes/GuideRackPads.h"
#include "lanes/GuideRacks.h"
#include "songbuilder/GuideLaneSwitching.h"
#include "songbuilder/TrackTransplant.h"
#include "sound/GuideLaneReport.h"
#include "sound/SoundLibrary.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

namespace TemplateSongBuilder {

namespace {

QString kindText(bool toPlugin)
{
    return toPlugin ? QStringLiteral("AbleSet Cues plugin") : QStringLiteral("drum rack");
}

// The text before the first "{", trimmed, upper-cased.
QString calloutKey(const QString& name)
{
    qsizetype brace = name.indexOf(u'{');
    return tressom::trimSpacesTabs(brace >= 0 ? name.left(brace) : name).toUpper();
}

std::optional<GuidePack::Pack> userGuidePack()
{
    // Gives nothing when no pack can be opened in that folder, and callers then skip the step that
    // needs it.
    return GuidePack::init(GuidePack::dataFolder(GuidePack::userLibraryURL()) + QStringLiteral("/Guide Samples"));
}

XMLElement arrangementEvents(const XMLElement& track)
{
    // The first path that exists wins, so a track is searched in one place only, and the result is
    // an empty element when neither is there.
    XMLElement events = track.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
    if (!events)
        events = track.element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
    return events;
}

bool atTopLevel(const XMLElement& track)
{
    XMLElement group = track.firstChild("TrackGroupId");
    if (!group)
        return true;
    // A group id of "-1" means the track is in no group; a missing value is read the same way.
    return group.attributeValue("Value").value_or("-1") == "-1";
}

// Section callouts on the top-level "+GUIDE" lanes set to the disabled value; returns how many
// changed.
int64_t switchSectionCallouts(const XMLElement& root, bool disable)
{
    QSet<QString> callouts { QStringLiteral("COUNT-IN"), QStringLiteral("COUNT OFF"), QStringLiteral("COUNTIN") };
    // Section names go through calloutKey just as the clip names do below, so a section "Chorus
    // {x}" and a clip "chorus" meet as "CHORUS".
    for (const auto& [start, name] : clipStartsAndNames(root, QStringLiteral("SECTIONS +CC")))
        callouts.insert(calloutKey(name));
    const std::string target = disable ? "true" : "false";
    int64_t changed = 0;
    // The plus sign is part of the prefix, so "+LOOPGUIDE" and "+JUMPGUIDE" lanes are not touched.
    for (const XMLElement& track : tracksWithNamePrefix(QStringLiteral("+GUIDE"), root)) {
        if (!atTopLevel(track))
            continue;
        XMLElement events = arrangementEvents(track);
        if (!events)
            continue;
        for (XMLElement clip : events.childElements()) {
            if (!clip.is("MidiClip"))
                continue;
            XMLElement name = clip.firstChild("Name");
            std::optional<std::string> value = name ? name.attributeValue("Value") : std::nullopt;
            if (!value || !callouts.contains(calloutKey(tressom::qs(*value))))
                continue;
            XMLElement disabled = clip.firstChild("Disabled");
            // A clip without the element gets one and counts as changed, even when the value then
            // set is "false".
            if (!disabled)
                disabled = clip.addChild("Disabled");
            // Clips already at the target are not counted, so a second run over the same set
            // returns 0.
            if (disabled.attributeValue("Value") == target)
                continue;
            disabled.setAttribute("Value", target);
            ++changed;
        }
    }
    return changed;
}

bool addJumpGuideLane(ALSDocument& doc)
{
    const XMLElement root = doc.root();
    // One jump lane in either form is enough to stop here, which keeps repeated runs from stacking
    // lanes.
    if (!tracksWithNamePrefix(QStringLiteral("+JUMPGUIDE"), root).empty())
        return false;
    try {
        ALSDocument tmpl(MultiTracksImporter::tracksTemplateURL());
        std::vector<XMLElement> lanes = tracksWithNamePrefix(
            QStringLiteral("+JUMPGUIDE ") + QString::fromLatin1(kGuideOscSuffix), tmpl.root());
        if (lanes.empty())
            return false;
        // The copy belongs to the song's document, so it outlives the template, which is released
        // on return.
        return transplantTrack(doc.copyIn(lanes.front()), doc.liveSet(), 0);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

std::optional<QString> fixGuideLanes(const QString& setPath, bool write)
{
    ALSDocument doc(setPath);
    const XMLElement root = doc.root();
    if (!root)
        return std::nullopt;
    std::optional<GuideLaneKind> cardKind;
    if (std::optional<SongCard> card = readCard(setPath)) {
        GuideLaneKind k = card->guideKind();
        // Only these two kinds name a form to switch to; with anything else on the card the set
        // itself decides.
        if (k == GuideLaneKind::drumRack || k == GuideLaneKind::ableSetCues)
            cardKind = k;
    }
    const GuideLaneKind kind = cardKind ? *cardKind : detectGuideLaneKind(root);
    // Checked before any edit: lanes that agree with each other are left alone even when the card
    // names the other kind.
    if (GuideLaneReport::build(root).violations.isEmpty())
        return std::nullopt;
    const bool toPlugin = kind == GuideLaneKind::ableSetCues;
    const int64_t n = switchGuideLaneKind(root, toPlugin);
    // Violations may exist that the switch cannot act on, for instance with an unreadable
    // template; then nothing is written or reported.
    if (n <= 0)
        return std::nullopt;
    if (write)
        writeRepairedSet(doc, setPath);
    return QString::number(n) + QStringLiteral(" lane(s) set to the ") + kindText(toPlugin) + QStringLiteral("; now ")
        + GuideLaneReport::build(root).shape;
}

std::optional<QString> switchSongGuideLanes(const QString& setPath, bool toPlugin, const QString& family, bool write,
    bool addJumpGuide)
{
    ALSDocument doc(setPath);
    const XMLElement root = doc.root();
    if (!root || !root.firstChild("LiveSet"))
        return std::nullopt;
    const GuideLaneReport before = GuideLaneReport::build(root);
    if (before.lanes.empty())
        return std::nullopt;
    // Both conditions are needed, as a set of the right shape may still have violations. When both
    // hold, the function stops before the callouts, so their state is not corrected on its own.
    if (before.violations.isEmpty() && before.shape == (toPlugin ? QStringLiteral("AbleSet Cues") : QStringLiteral("drum rack")))
        return std::nullopt;

    QStringList lines;
    // A count of 0 does not end the run; the steps below can still bring changes of their own.
    if (int64_t n = switchGuideLaneKind(root, toPlugin); n > 0)
        lines << QString::number(n) + QStringLiteral(" lane(s) set to the ") + kindText(toPlugin);
    // The plug-in form turns section callouts off and the rack form turns them on again, so
    // switching there and back restores them.
    if (int64_t c = switchSectionCallouts(root, toPlugin); c >= 1)
        lines << QString::number(c) + QStringLiteral(" section callout(s) switched ")
                + (toPlugin ? QStringLiteral("off") : QStringLiteral("on"));
    if (toPlugin && addJumpGuide && addJumpGuideLane(doc))
        lines << QStringLiteral("JUMPGUIDE plugin lane added");
    const QString userLibrary = GuidePack::userLibraryURL();
    // Comes after the switch because lanes that were converted only now hold the template's racks,
    // ready to be filled.
    if (!toPlugin && !family.isEmpty()) {
        if (std::optional<GuidePack::Pack> pack = userGuidePack()) {
            const SoundLibrary library = SoundLibrary::load(userLibrary);
            const int64_t m = fillGuideDrumRacks(doc, *pack, family, library.guideCueGroups, userLibrary);
            relinkMissingGuideSamples(root, family, userLibrary);
            setSimplerVolume(root, { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE") }, 0);
            // Only a filled rack adds to the report. Relinking and volume changes alone leave the
            // list empty, and the set is then not written.
            if (m > 0)
                lines << QStringLiteral("rack filled from ") + family;
        }
    }
    if (lines.isEmpty())
        return std::nullopt;
    if (write) {
        // The set is written before the card is built, because buildCard takes the path and would
        // otherwise work beside the old file.
        writeRepairedSet(doc, setPath);
        CardBuildOptions options;
        options.voice = family;
        options.updated = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        buildCard(setPath, options);
        // Recordings are copied for the plug-in form alone, and only in a writing run, since this
        // touches the project folder.
        if (toPlugin && !family.isEmpty())
            if (std::optional<GuidePack::Pack> pack = userGuidePack())
                customCueWavs(setPath, family, *pack);
    }
    return lines.join(QStringLiteral("; ")) + QStringLiteral("; now ") + GuideLaneReport::build(root).shape;
}

} // namespace TemplateSongBuilder
