/*
 * Turns the section, guide and lyric lanes of an open set into plain values that outlast the
 * rewrite of the tree, and builds a section map for a set given by path. guideCallouts and
 * lyricPickups also change the tree: they cut the clips they return out of the lane, so a reader
 * that needs those clips has to run before them. Both search the section starts in beat order and
 * treat beats within sameBeat as equal. mapFromSectionsLane loads its own document and falls back
 * from section clips to locators, then to one section for the whole song.
 */
#include "render/RenderLaneReaders.h"

#include "document/LaneToolkit.h"
#include "document/MasterTrackReaders.h"
#include "document/SectionClips.h"
#include "document/SectionKinds.h"
#include "document/TrackElements.h"
#include "document/TrackLookup.h"
#include "foundation/Text.h"
#include "merger/Placement.h"
#include "render/CopiedElements.h"
#include "render/SongPlan.h"

#include <QFileInfo>

#include <algorithm>
#include <sstream>

namespace ArrangementRenderer {

using ALSMerger::childNumber;

namespace {

const QString kSectionsPrefix = QStringLiteral("SECTIONS +CC");
const QString kGuidePrefix = QStringLiteral("+GUIDE");

// Takes the first track with the prefix. A missing lane comes back as an empty element, on which
// sectionClips and the template readers call childElements() unchecked, counting on no children.
XMLElement laneEvents(const XMLElement& root, const QString& prefix)
{
    const XMLElement track = TemplateSongBuilder::firstTrackWithNamePrefix(root, prefix);
    return track ? track.arrangerEvents() : XMLElement();
}

// The callout and pickup searches are binary, so they need starts in rising order, which the lane
// itself is not relied on to give. Sections at the same beat keep their lane order.
std::vector<std::pair<double, QString>> sectionsByStart(const XMLElement& root)
{
    std::vector<std::pair<double, QString>> sections = sectionClips(root);
    std::stable_sort(sections.begin(), sections.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return sections;
}

// The clip's handle is dead afterwards, so callers copy its XML text first. They loop over the
// list from clipChildren rather than the live children, which keeps the removal from upsetting the
// loop.
void removeFromLane(const XMLElement& clip)
{
    clip.node().parent().remove_child(clip.node());
}

struct SectionStart {
    double beat = 0;
    QString key;
    // Length of the bar before the section; a callout must start within it.
    double barBefore = emptyLength;
};

} // namespace

const QSet<QString>& countWords()
{
    // Function-local statics are initialised once, thread-safely.
    static const QSet<QString> words { QStringLiteral("ONE"), QStringLiteral("TWO"), QStringLiteral("THREE"),
        QStringLiteral("FOUR"), QStringLiteral("FIVE"), QStringLiteral("SIX"), QStringLiteral("SEVEN"),
        QStringLiteral("EIGHT") };
    return words;
}

// Case, hyphens and spaces do not matter, but the name has to begin with the words: "Count - In 4"
// becomes "COUNTIN4" and matches, "4 COUNT IN" does not.
bool isCountInName(const QString& name)
{
    QString compact = name.toUpper();
    compact.remove(QLatin1Char('-'));
    compact.remove(QLatin1Char(' '));
    return compact.startsWith(QStringLiteral("COUNTIN"));
}

// Clips come in lane order, unsorted. One without a readable start or with a missing or empty name
// is left out, so the result can be shorter than the lane.
std::vector<std::pair<double, QString>> sectionClips(const XMLElement& root)
{
    std::vector<std::pair<double, QString>> clips;
    const XMLElement events = laneEvents(root, kSectionsPrefix);
    for (const XMLElement& e : events.childElements()) {
        const std::optional<double> start = childNumber(e, "CurrentStart");
        const char* name = e.firstChild("Name").attributeOrNull("Value");
        if (start && name && *name)
            clips.emplace_back(*start, tressom::qs(name));
    }
    return clips;
}

// Reduces a clip name to the form in which cues and sections are compared. ">>Chorus 2 +LOOP {x}"
// loses its leading marks, then everything from the brace, then everything from "+LOOP", and
// "CHORUS 2" goes on to normalizedCueName. A name made only of marks or tags leaves nothing to
// compare.
QString sectionCueKey(const QString& name)
{
    qsizetype from = 0;
    while (from < name.size() && name.at(from) == QLatin1Char('>'))
        ++from;
    QString key = name.mid(from);
    if (const qsizetype brace = key.indexOf(QLatin1Char('{')); brace >= 0)
        key.truncate(brace);
    if (const qsizetype loop = key.indexOf(QStringLiteral("+LOOP")); loop >= 0)
        key.truncate(loop);
    return TemplateSongBuilder::normalizedCueName(tressom::trimSpacesTabs(key).toUpper());
}

// Finds the guide clips that start within the bar before a section and moves them from the lane
// into a map keyed by that section's source beat. Clips that fit no section, count-ins and
// sections' own cues stay on the lane.
std::map<double, std::vector<Callout>> guideCallouts(const XMLElement& root, const Plan& plan)
{
    std::map<double, std::vector<Callout>> callouts;
    const XMLElement events = laneEvents(root, kGuidePrefix);
    if (!events)
        return callouts;

    std::vector<SectionStart> sections;
    double longestBar = emptyLength;
    for (const auto& [beat, name] : sectionsByStart(root)) {
        const int64_t bar = plan.barMap.position(beat).bar;
        // If the section's bar starts at beat 16 and the one before at 12, this gives 4. In bar 1
        // both lookups name the same bar, so the length is 0 and is raised to emptyLength below.
        const double before = plan.barMap.beatAtBar(bar) - plan.barMap.beatAtBar(std::max<int64_t>(bar - 1, 1));
        SectionStart s { beat, sectionCueKey(name), std::max(before, emptyLength) };
        longestBar = std::max(longestBar, s.barBefore);
        sections.push_back(std::move(s));
    }
    const auto byBeat = [](const SectionStart& s, double beat) { return s.beat < beat; };

    for (const XMLElement& clip : clipChildren(events.childElements())) {
        const std::optional<ClipStartEndName> read = clipStartEndName(clip);
        if (!read)
            continue;
        const QString key = sectionCueKey(read->name);
        if (key.isEmpty() || isCountInName(read->name))
            continue;
        // A clip at a section's start is that section's own cue.
        const auto near = std::lower_bound(sections.begin(), sections.end(), read->start - sameBeat, byBeat);
        if (near != sections.end() && std::abs(near->beat - read->start) <= sameBeat)
            continue;
        const SectionStart* announced = nullptr;
        // Bars can differ in length, so the nearest section is not always the one announced. With
        // sections at 16 (bar before of 2) and 17 (bar before of 4), a clip at 13.5 is too early
        // for the first, which needs 14, but fits the second, which needs 13. The longest bar only
        // tells when no later section can reach back far enough.
        for (auto it = near; it != sections.end() && it->beat - longestBar - sameBeat <= read->start; ++it)
            if (read->start >= it->beat - it->barBefore - sameBeat) {
                announced = &*it;
                break;
            }
        if (!announced)
            continue;
        // Start and length are stored relative to the section: a clip from 14 to 15 before a
        // section at 16 has a lead of 2 and a length of 1.
        callouts[announced->beat].push_back(Callout { xmlTextOf(clip), announced->beat - read->start,
            read->end - read->start, read->name, key == announced->key, countWords().contains(key) });
        removeFromLane(clip);
    }
    // The longest lead first means the earliest callout first; equal leads keep their lane order.
    for (auto& [beat, list] : callouts)
        std::stable_sort(list.begin(), list.end(), [](const Callout& a, const Callout& b) { return a.lead > b.lead; });
    return callouts;
}

std::optional<std::string> sectionClipTemplate(const XMLElement& root)
{
    const std::vector<XMLElement> clips = clipChildren(laneEvents(root, kSectionsPrefix).childElements());
    if (clips.empty())
        return std::nullopt;
    // The text is a copy, so it stays usable after the clip itself is changed or removed.
    return xmlTextOf(clips.front());
}

std::optional<std::string> guideClipTemplate(const XMLElement& root)
{
    const std::vector<XMLElement> clips = clipChildren(laneEvents(root, kGuidePrefix).childElements());
    if (clips.empty())
        return std::nullopt;
    // A clip with exactly one KeyTrack is preferred; one with none or several serves only when the
    // lane has no such clip.
    for (const XMLElement& clip : clips)
        if (clip.descendants("KeyTrack").size() == 1)
            return xmlTextOf(clip);
    return xmlTextOf(clips.front());
}

// The tag may stand anywhere in the track name. Document order matters: placeLyricPickups calls
// this again after the rewrite and pairs lanes with pickup maps by index.
std::vector<XMLElement> lyricLanes(const XMLElement& root)
{
    std::vector<XMLElement> lanes;
    for (const XMLElement& track : root.firstChild("LiveSet").firstChild("Tracks").childElements())
        if (TemplateSongBuilder::trackName(track).contains(QStringLiteral("+LYRICS")))
            lanes.push_back(track);
    return lanes;
}

std::vector<std::vector<ClipStartEndName>> lyricClips(const XMLElement& root)
{
    std::vector<std::vector<ClipStartEndName>> lanes;
    for (const XMLElement& lane : lyricLanes(root)) {
        std::vector<ClipStartEndName> clips;
        for (const XMLElement& e : lane.arrangerEvents().childElements())
            if (std::optional<ClipStartEndName> clip = clipStartEndName(e))
                clips.push_back(std::move(*clip));
        std::stable_sort(clips.begin(), clips.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
        // A lane without readable clips still adds an empty list, so the indices match those of
        // lyricLanes.
        lanes.push_back(std::move(clips));
    }
    return lanes;
}

// When a name carries both marks the earlier one counts, so "[<] oh [>]" gives "<". Without a mark
// the caller decides by length.
std::optional<QString> pickupMark(const QString& clipName)
{
    const qsizetype into = clipName.indexOf(QStringLiteral("[>]"));
    const qsizetype outOf = clipName.indexOf(QStringLiteral("[<]"));
    if (into < 0 && outOf < 0)
        return std::nullopt;
    if (outOf < 0 || (into >= 0 && into < outOf))
        return QStringLiteral(">");
    return QStringLiteral("<");
}

std::vector<std::map<double, LyricPickup>> lyricPickups(const XMLElement& root)
{
    std::vector<double> starts;
    for (const auto& section : sectionsByStart(root))
        starts.push_back(section.first);

    std::vector<std::map<double, LyricPickup>> lanes;
    for (const XMLElement& lane : lyricLanes(root)) {
        // Added before any clip is looked at, so a lane without pickups keeps its place;
        // placeLyricPickups places nothing when the counts differ.
        std::map<double, LyricPickup>& pickups = lanes.emplace_back();
        for (const XMLElement& clip : clipChildren(lane.arrangerEvents().childElements())) {
            const std::optional<ClipStartEndName> read = clipStartEndName(clip);
            if (!read)
                continue;
            // Finds the first section starting after the clip does. A clip that starts on a
            // section belongs to it and is not its pickup, and one that ends by the next start
            // leads into nothing.
            const auto first = std::upper_bound(starts.begin(), starts.end(), read->start + sameBeat);
            if (first == starts.end() || !(*first < read->end - sameBeat))
                continue;
            const double s = *first;
            // Only the first pickup in lane order is taken for a section; further ones stay on the
            // lane.
            if (pickups.count(s))
                continue;
            const std::optional<QString> mark = pickupMark(read->name);
            // An unmarked clip is a pickup when more of it lies after the section start than
            // before. For a start at 16, a clip from 15 to 18 has 2 beats after and 1 before and
            // is taken; one from 14 to 18 is split evenly and stays.
            const bool pickup = mark ? *mark == QStringLiteral(">") : read->end - s > s - read->start;
            if (!pickup)
                continue;
            pickups.emplace(s, LyricPickup { xmlTextOf(clip), s - read->start, read->end - read->start });
            removeFromLane(clip);
        }
    }
    return lanes;
}

namespace {

TemplateSongBuilder::MapSection mapEntry(const QString& name, double beat, double endBeat, const BarMap& barMap)
{
    TemplateSongBuilder::MapSection m;
    m.name = name;
    m.beat = beat;
    m.endBeat = endBeat;
    m.bar = barMap.position(beat).bar;
    // Counts bar numbers from start to end: a section from bar 5 to the start of bar 9 has 4. An
    // end before the start gives 0 rather than a negative count.
    m.barCount = std::max<int64_t>(barMap.position(endBeat).bar - m.bar, 0);
    m.color = -1;
    return m;
}

// Tells whether a map is usable: one whose sections all end at or before the song's start is
// treated like an empty one.
bool reachesPastStart(const std::vector<TemplateSongBuilder::MapSection>& map)
{
    return std::any_of(map.begin(), map.end(), [](const TemplateSongBuilder::MapSection& m) { return m.endBeat > emptyLength; });
}

bool isBlank(const QString& text) { return tressom::trimSpacesTabs(text).isEmpty(); }

// Searches from the back, so the last of several SONG END locators counts.
std::optional<double> songEndLocator(const std::vector<TemplateSongBuilder::LocatorEntry>& locators)
{
    for (auto it = locators.rbegin(); it != locators.rend(); ++it)
        if (it->name.toUpper() == QStringLiteral("SONG END"))
            return it->beat;
    return std::nullopt;
}

// The sections a song card takes from the locators when the set has no section clips: locators
// tagged in braces without a leading ">" are titles, blank ones and SONG END are no sections.
// The last ends at SONG END, else at a blank last locator, else where the merge ends the song
// when that lies after its start.
std::vector<TemplateSongBuilder::MapSection> locatorMap(
    const std::vector<TemplateSongBuilder::LocatorEntry>& locators, const BarMap& barMap, double timelineEnd)
{
    std::vector<TemplateSongBuilder::LocatorEntry> kept;
    for (const TemplateSongBuilder::LocatorEntry& l : locators)
        if (l.name.startsWith(QLatin1Char('>')) || !l.name.contains(QLatin1Char('{')))
            kept.push_back(l);
    std::vector<std::pair<double, QString>> sections;
    for (const TemplateSongBuilder::LocatorEntry& l : kept)
        if (!isBlank(l.name) && l.name.toUpper() != QStringLiteral("SONG END"))
            sections.emplace_back(l.beat, TemplateSongBuilder::stripLeadingMarks(l.name));
    std::optional<double> end = songEndLocator(locators);
    // Only a blank locator in last place ends the song. One between two sections is ignored, and
    // the earlier section runs on to the next one's start.
    if (!end && !kept.empty() && isBlank(kept.back().name))
        end = kept.back().beat;
    if (!end && !sections.empty() && timelineEnd > sections.back().first)
        end = timelineEnd;
    std::vector<TemplateSongBuilder::MapSection> map;
    for (size_t i = 0; i < sections.size(); ++i) {
        const double beat = sections[i].first;
        // With sections at 0 and 32, no end locator and a timeline end of 64, the last runs from
        // 32 to 64. With a timeline end of 20 no end is found, so it closes at its own start with
        // no bars.
        const double endBeat = i + 1 < sections.size() ? sections[i + 1].first : end.value_or(beat);
        map.push_back(mapEntry(sections[i].second, beat, endBeat, barMap));
    }
    return map;
}

} // namespace

SectionsLaneMap mapFromSectionsLane(const QString& setPath)
{
    SectionsLaneMap result;
    std::unique_ptr<ALSDocument> doc = TemplateSongBuilder::loadSetQuietly(setPath);
    // The result still has its default values here, so callers tell a failed load from a set
    // without sections by the readable flag.
    if (!doc || !doc->root())
        return result;
    result.readable = true;
    const XMLElement root = doc->root();
    result.barMap = BarMap::fromRoot(root, BarMap::defaultTolerance);
    result.endBeat = songEndBeat(root);

    const std::vector<std::pair<double, QString>> clips = TemplateSongBuilder::clipStartsAndNames(root, kSectionsPrefix);
    // A clip's own end is not used: each section runs to the next clip's start, the last one to
    // the song's end.
    for (size_t i = 0; i < clips.size(); ++i)
        result.map.push_back(mapEntry(clips[i].second, clips[i].first,
            i + 1 < clips.size() ? clips[i + 1].first : result.endBeat, result.barMap));
    if (reachesPastStart(result.map))
        return result;

    // A song without a SECTIONS lane (a converted download, a song marked by locators only, or
    // one not marked at all) still lends its last bar.
    const std::vector<TemplateSongBuilder::LocatorEntry> locators = TemplateSongBuilder::readLocators(root);
    const double timelineEnd = ALSMerger::readSongTimeline(root).end;
    result.map = locatorMap(locators, result.barMap, timelineEnd);
    if (reachesPastStart(result.map))
        return result;

    const std::optional<double> songEnd = songEndLocator(locators);
    // A SONG END at the very start would give an empty song, so the timeline's end replaces it.
    const double end = songEnd && *songEnd > emptyLength ? *songEnd : timelineEnd;
    result.map.clear();
    // If that end is not past the start either, the map stays empty while readable remains true.
    if (end > emptyLength)
        result.map.push_back(mapEntry(QFileInfo(setPath).completeBaseName(), 0, end, result.barMap));
    return result;
}

} // namespace ArrangementRenderer
