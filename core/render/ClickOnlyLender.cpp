/*
 * Makes a minimal song from a tracks template for click loops to borrow lanes from. The template
 * is opened in memory and stripped of its top-level guide lanes and of all grouped tracks but one.
 * One click clip and one section clip are then laid over the whole length, and tempo, meter and
 * locators are replaced to match. Ids, the version repair and the pointee counter come after these
 * edits because they depend on the finished tree, and the save is last.
 */
#include "render/ClickOnlyLender.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/LiveVersionRules.h"
#include "document/MasterTrackReaders.h"
#include "document/MergeTypes.h"
#include "document/SectionClips.h"
#include "document/TemplateResources.h"
#include "document/TimeSignature.h"
#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "merger/TempoLanes.h"
#include "render/ClickClip.h"
#include "render/CopiedElements.h"

#include <algorithm>
#include <optional>

namespace ClickOnlyLender {

namespace {

// Live keeps the value in force before the song at this time.
constexpr double initialEventTime = -63072000;

// A track without a TrackGroupId counts as top level, the same as one holding "-1".
bool inGroup(const XMLElement& track)
{
    const std::optional<std::string> group = track.value("TrackGroupId");
    return group && *group != "-1";
}

QString upperName(const XMLElement& track)
{
    return QString::fromStdString(ALSMerger::effectiveName(track).value_or("")).toUpper();
}

// The prefix must be in upper case, since it is compared with the upper-cased name. The first
// match in track order wins; with no match the empty element passes through clipList, and build
// leaves that lane out.
XMLElement topLevelTrack(const XMLElement& tracks, const QString& prefix)
{
    for (const XMLElement& track : tracks.childElements())
        if (!inGroup(track) && upperName(track).startsWith(prefix))
            return track;
    return {};
}

XMLElement clipList(const XMLElement& track)
{
    if (!track)
        return {};
    if (XMLElement list = track.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events"))
        return list;
    return track.element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
}

// Keeps only the initial event and gives it the value.
void resetLane(XMLElement events, const char* eventName, const std::string& value)
{
    if (!events)
        return;
    // The exact comparison of doubles is sound here because the start time is a whole number that
    // a double holds without rounding.
    for (const XMLElement& event : events.children(eventName))
        if (tressom::parseDouble(event.attributeValue("Time").value_or("")) != initialEventTime)
            events.node().remove_child(event.node());
    ALSMerger::setInitialEventValue(events, eventName, value);
}

// The caller supplies an Id that is not yet in use; nothing here checks it.
void appendLocator(XMLElement list, int64_t id, double time, const char* name)
{
    XMLElement locator = list.addChild("Locator");
    locator.setAttribute("Id", std::to_string(id));
    locator.addChild("LomId").setAttribute("Value", "0");
    locator.addChild("Time").setAttribute("Value", tressom::formatNumberKeepingPoint(time));
    locator.addChild("Name").setAttribute("Value", name);
    locator.addChild("Annotation").setAttribute("Value", "");
    locator.addChild("IsSongStart").setAttribute("Value", "false");
}

} // namespace

void build(int64_t numerator, int64_t denominator, int64_t bars, LiveVersion version, const QString& url, double bpm)
{
    build(MultiTracksImporter::tracksTemplateURL(), numerator, denominator, bars, version, url, bpm);
}

void build(const QString& templatePath, int64_t numerator, int64_t denominator, int64_t bars, LiveVersion version,
    const QString& url, double bpm)
{
    ArrangementRenderer::refuseOverwritingSource(templatePath, url);
    ALSDocument document(templatePath);
    const XMLElement root = document.root();
    const XMLElement liveSet = root ? root.firstChild("LiveSet") : XMLElement();
    const XMLElement tracks = liveSet ? liveSet.firstChild("Tracks") : XMLElement();
    const XMLElement outerLocators = liveSet ? liveSet.firstChild("Locators") : XMLElement();
    const XMLElement locators = outerLocators ? outerLocators.firstChild("Locators") : XMLElement();
    // Checked before the first edit, so a template that lacks either list is turned down without
    // any output.
    if (!tracks || !locators)
        throw ALSMerger::MergeError::badDocument();

    for (const XMLElement& track : tracks.childElements())
        if (!inGroup(track) && upperName(track).contains(QStringLiteral("GUIDE")))
            document.detach(track);
    // One grouped track has to survive, because renderClickLoop keeps a grouped track as the
    // loop's placeholder. Group tracks are passed over, so that track still has its group.
    bool keptOne = false;
    for (const XMLElement& track : tracks.childElements()) {
        if (!inGroup(track) || track.is("GroupTrack"))
            continue;
        if (keptOne)
            document.detach(track);
        keptOne = true;
    }

    // Beats are quarter notes: a 6/8 bar is 6 * 4 / 8 = 3 beats, so four bars make a song of 12. A
    // denominator below 1 counts as 1, which avoids dividing by zero.
    const double barLength = double(numerator) * 4 / double(std::max<int64_t>(denominator, 1));
    const double songLength = double(std::max<int64_t>(bars, 1)) * barLength;

    if (XMLElement clips = clipList(topLevelTrack(tracks, QStringLiteral("CLICK")))) {
        // The holder owns the new clip's nodes and ends with this block, so the clip is copied
        // into the set rather than referred to.
        pugi::xml_document holder;
        XMLElement clip = TemplateSongBuilder::clickClipXML(holder, numerator, denominator, 13, {}, 0, songLength);
        clip.setAttribute("Id", "0");
        clips.node().append_copy(clip.node());
    }
    if (XMLElement clips = clipList(topLevelTrack(tracks, QStringLiteral("SECTIONS")))) {
        pugi::xml_document holder;
        TemplateSongBuilder::MidiClipFields fields;
        fields.start = 0;
        fields.end = songLength;
        fields.name = QStringLiteral("LOOP");
        fields.color = 12;
        fields.numerator = numerator;
        fields.denominator = denominator;
        XMLElement clip = TemplateSongBuilder::parseClip(holder, fields);
        clip.setAttribute("Id", "0");
        clips.node().append_copy(clip.node());
    }

    const std::string tempoText = tressom::formatNumberKeepingPoint(bpm);
    // The tempo is stored twice, as the lane's initial event and as the mixer's manual value. Both
    // get the same text so that they cannot disagree.
    const ALSMerger::MasterLanes lanes = ALSMerger::masterTempoAndMeterEvents(root);
    resetLane(lanes.tempo, "FloatEvent", tempoText);
    XMLElement manual = liveSet.element("MainTrack/DeviceChain/Mixer/Tempo/Manual");
    // Newer Live sets call this track MainTrack, older ones MasterTrack.
    if (!manual)
        manual = liveSet.element("MasterTrack/DeviceChain/Mixer/Tempo/Manual");
    if (manual)
        manual.setAttribute("Value", tempoText);
    // The meter lane holds numerator and denominator as one encoded whole number, hence an
    // EnumEvent in place of a FloatEvent.
    resetLane(lanes.meter, "EnumEvent", std::to_string(TimeSignature { numerator, denominator }.liveEncoded()));

    for (const XMLElement& locator : locators.children("Locator"))
        document.detach(locator);
    // Counting up from the highest Id in the set gives both locators numbers that no other element
    // uses.
    int64_t id = ALSMerger::highestId(root);
    appendLocator(locators, ++id, 0, "Click {Click loop}");
    // Marks the end of the last bar, at beat 12 in the example of four 6/8 bars.
    appendLocator(locators, ++id, songLength, "SONG END");

    // Runs after the clips and locators are in, so the repair covers them as well.
    if (version == LiveVersion::live11)
        LiveVersionRules::repair(document, LiveVersion::live11, true);
    ArrangementRenderer::raiseNextPointeeId(root);
    document.save(url);
}

} // namespace ClickOnlyLender
