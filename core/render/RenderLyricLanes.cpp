/*
 * Sorts lyric clips into sections and lays the text of several sections on a lane as one clip.
 * writeRestOfLyrics decides whether the last played section qualifies, turns the SECTIONS clips
 * into spans, keeps those still unsung and passes them with each lane's clips to lyricsBySection;
 * placeLaneClip then lays the encoded text. Spans and lyric clips are in source beats while the
 * new clip is laid at output beats, so the two must not be mixed.
 */
#include "render/RenderLyricLanes.h"

#include "document/BuildError.h"
#include "document/SectionClips.h"
#include "document/TrackLookup.h"
#include "foundation/Text.h"
#include "merger/ClipSlots.h"
#include "render/ArrangementEntries.h"
#include "render/CopiedElements.h"
#include "render/RenderLaneReaders.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace ArrangementRenderer {

namespace {

// A clip that reaches past a boundary: whether the section before the boundary keeps it.
bool earlierSideKeeps(const ClipStartEndName& clip, double boundary)
{
    if (const std::optional<QString> mark = pickupMark(clip.name))
        return *mark == QStringLiteral("<");
    // With the boundary at 32, a clip from 30 to 36 has 2 beats before and 4 after, so it goes to
    // the later section; one from 28 to 36 is a tie and stays with the earlier.
    return clip.end - boundary <= boundary - clip.start;
}

// A clip that starts in the span is judged at the span's end, one that starts before it at the
// span's start. Both cases ask earlierSideKeeps about the shared boundary, so neighbouring spans
// give opposite answers and a clip across one boundary lands in one section.
bool belongsTo(const ClipStartEndName& clip, const SectionSpan& span)
{
    if (clip.start >= span.start - sameBeat)
        return clip.end <= span.end + sameBeat || earlierSideKeeps(clip, span.end);
    return clip.end > span.start + sameBeat && !earlierSideKeeps(clip, span.start);
}

// A source beat to the thousandth, halves away from zero.
int64_t thousandths(double beat)
{
    return int64_t(std::llround(beat * 1000));
}

// Loop positions count from the clip's own start, so the loop runs from 0 to the length wherever
// the clip lies. Children the clip lacks are not added.
void setLoopValues(const XMLElement& clip, double length)
{
    const XMLElement loop = clip.firstChild("Loop");
    if (!loop)
        return;
    const std::string lengthText = TemplateSongBuilder::xmlNumber(length);
    for (const char* name : { "LoopStart", "StartRelative", "HiddenLoopStart" })
        if (XMLElement child = loop.firstChild(name))
            child.setAttribute("Value", "0");
    for (const char* name : { "LoopEnd", "OutMarker", "HiddenLoopEnd" })
        if (XMLElement child = loop.firstChild(name))
            child.setAttribute("Value", lengthText);
}

// The XML text the new lane clip is made from.
std::optional<std::string> laneClipTemplate(const XMLElement& track, const std::optional<std::string>& firstClip)
{
    if (firstClip)
        return firstClip;
    if (const XMLElement midi = track.firstDescendant("MidiClip"))
        return xmlTextOf(midi);
    pugi::xml_document holder;
    if (const std::optional<XMLElement> blank = blankMidiClip(holder))
        return xmlTextOf(*blank);
    return std::nullopt;
}

} // namespace

std::vector<SectionSpan> sectionSpans(const std::vector<std::pair<double, QString>>& sectionClips, double defaultEnd)
{
    std::vector<std::pair<double, QString>> clips;
    for (const auto& clip : sectionClips)
        if (clip.second.toUpper() != QStringLiteral("SONG END"))
            clips.push_back(clip);
    // Clips with equal starts keep their lane order, and the earlier one gets a span of no length.
    // Starts 0, 32 and 64 with a default end of 96 give 0 to 32, 32 to 64 and 64 to 96.
    std::stable_sort(clips.begin(), clips.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SectionSpan> spans;
    spans.reserve(clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
        spans.push_back({ clips[i].second, clips[i].first, i + 1 < clips.size() ? clips[i + 1].first : defaultEnd });
    return spans;
}

std::vector<TemplateSongBuilder::LyricBlock> lyricsBySection(const std::vector<ClipStartEndName>& clips,
    const std::vector<SectionSpan>& spans)
{
    std::vector<TemplateSongBuilder::LyricBlock> blocks;
    blocks.reserve(spans.size());
    for (const SectionSpan& span : spans) {
        TemplateSongBuilder::LyricBlock& block = blocks.emplace_back();
        block.heading = span.name;
        for (const ClipStartEndName& clip : clips) {
            // Clips come by start: none after this one starts inside the span.
            if (clip.start >= span.end - sameBeat)
                break;
            if (!belongsTo(clip, span))
                continue;
            const QString line = stripLyricMarkers(clip.name);
            if (!line.isEmpty())
                block.lines << line;
        }
    }
    return blocks;
}

std::optional<XMLElement> blankMidiClip(pugi::xml_document& holder)
{
    TemplateSongBuilder::MidiClipFields fields;
    fields.start = 0;
    fields.end = 4;
    fields.loopLength = 4;
    fields.color = 0;
    try {
        return TemplateSongBuilder::parseClip(holder, fields);
    } catch (const TemplateSongBuilder::BuildError&) {
        return std::nullopt;
    }
}

void placeLaneClip(XMLElement track, const QString& text, double start, double end)
{
    const XMLElement events = track.arrangerEvents();
    if (!events)
        return;
    // The lane's first clip is the model. If it is about to be removed its text is taken
    // beforehand; if it stays, only the element is remembered and read after the loop. Clips
    // without a readable span are neither touched nor used here.
    std::optional<std::string> firstClip;
    XMLElement firstKept;
    for (const XMLElement& clip : clipChildren(events.childElements())) {
        const std::optional<std::pair<double, double>> span = clipSpan(clip);
        if (!span)
            continue;
        const bool first = !firstClip && !firstKept;
        // For a span from 64 to 96, clips at 64 and 80 are removed, one at 96 stays, and one from
        // 60 to 70 is cut to end at 64.
        if (span->first >= start - sameBeat && span->first < end - sameBeat) {
            if (first)
                firstClip = xmlTextOf(clip);
            events.node().remove_child(clip.node());
            continue;
        }
        if (span->first < start - sameBeat && span->second > start + sameBeat)
            ALSMerger::setChildValue(clip, "CurrentEnd", TemplateSongBuilder::xmlNumber(start));
        if (first)
            firstKept = clip;
    }
    if (firstKept)
        firstClip = xmlTextOf(firstKept);
    const std::optional<std::string> model = laneClipTemplate(track, firstClip);
    if (!model)
        return;

    // Taken before the copy is appended, since the copy still carries its model's id. A lane with
    // no ids starts at 0.
    std::optional<int64_t> highest;
    for (const XMLElement& e : events.childElements())
        if (const std::optional<int64_t> id = elementId(e); id && (!highest || *id > *highest))
            highest = id;
    const std::optional<XMLElement> added = appendParsed(events, *model);
    if (!added)
        return;
    XMLElement clip = *added;
    clip.setAttribute("Id", std::to_string(highest ? *highest + 1 : 0));
    clearLomIds(clip);
    const std::string startText = TemplateSongBuilder::xmlNumber(start);
    clip.setAttribute("Time", startText);
    ALSMerger::setChildValue(clip, "CurrentStart", startText);
    ALSMerger::setChildValue(clip, "CurrentEnd", TemplateSongBuilder::xmlNumber(end));
    // Lyrics come from charts and other songs: text XML cannot hold would make the set unreadable.
    ALSMerger::setChildValue(clip, "Name", tressom::ss(tressom::xmlSafe(text)));
    setLoopValues(clip, end - start);
    sortClipsByStart(events);
}

void writeRestOfLyrics(XMLElement root, const Plan& plan, const std::vector<std::vector<ClipStartEndName>>& lyricClips,
    const std::vector<std::pair<double, QString>>& sectionClips)
{
    const auto last
        = std::find_if(plan.placed.rbegin(), plan.placed.rend(), [](const PlacedSection& p) { return !p.flags.skip; });
    if (last == plan.placed.rend())
        return;
    const PlacedSection& looped = *last;
    const bool mapSection = looped.mapIndex >= 0;
    const bool clickLoop = !mapSection && !looped.countBar;
    // A map section must be set to loop; a click loop needs no loop count, and a count-in never
    // qualifies.
    if (!looped.restOfLyrics || !((mapSection && looped.loopCount > 0) || clickLoop))
        return;

    std::set<int64_t> played;
    const PlacedSection* lastKept = nullptr;
    for (const PlacedSection& p : plan.placed)
        if (!p.flags.skip && p.mapIndex >= 0) {
            played.insert(thousandths(p.srcBeat));
            lastKept = &p;
        }
    if (!lastKept)
        return;

    const std::vector<SectionSpan> spans = sectionSpans(sectionClips, plan.sourceEnd);
    std::vector<SectionSpan> selected;
    // Given source sections at 0, 32, 64 and 96 and an arrangement that plays 0, 64 and then loops
    // 32, 64 is out as played and 96 remains; the looped section itself is put in front below.
    for (const SectionSpan& span : spans)
        if (span.start > lastKept->srcBeat + sameBeat && !played.count(thousandths(span.start)))
            selected.push_back(span);
    if (selected.empty())
        return;
    if (mapSection) {
        const auto own = std::find_if(spans.begin(), spans.end(),
            [&](const SectionSpan& s) { return std::abs(s.start - looped.srcBeat) <= sameBeat; });
        if (own != spans.end())
            selected.insert(selected.begin(), *own);
    }

    const std::vector<XMLElement> lanes = lyricLanes(root);
    // Lanes and clip lists are paired by index; when their counts differ the pairing means
    // nothing, so no lane is written.
    if (lanes.size() != lyricClips.size())
        return;
    for (size_t k = 0; k < lanes.size(); ++k) {
        const std::vector<TemplateSongBuilder::LyricBlock> blocks = lyricsBySection(lyricClips[k], selected);
        // A lane with no line left to sing keeps its clips as they are.
        if (std::any_of(blocks.begin(), blocks.end(), [](const auto& b) { return !b.lines.isEmpty(); }))
            placeLaneClip(lanes[k], TemplateSongBuilder::encodeLyricLane(blocks), looped.beat, looped.endBeat);
    }
}

} // namespace ArrangementRenderer
