/*
 * Puts the lyrics of click loops onto the lyric lanes of a set. writeClickLoopLyrics walks the
 * placed loops and takes their text from one of three sources: named chart lanes, a chart without
 * lanes, or a song's set read by songLyricLanes. Only named chart lanes can add a track:
 * chartLyricLane returns the lane with the same key or copies the template's model track, which
 * LyricLaneModel reads once and keeps as text. A new lane is emptied and fitted while still apart
 * from the set, then copied in.
 */
#include "render/ClickLoopLyrics.h"

#include "card/NamedArrangements.h"
#include "document/AudioOutput.h"
#include "document/ElementIds.h"
#include "document/LaneToolkit.h"
#include "document/LyricLanes.h"
#include "document/TemplateResources.h"
#include "document/TrackLookup.h"
#include "library/ElementWriters.h"
#include "merger/ClipSlots.h"
#include "merger/OutputRouting.h"
#include "merger/Returns.h"
#include "render/CopiedElements.h"
#include "render/RenderLaneReaders.h"
#include "render/RenderLyricLanes.h"
#include "render/SongPlan.h"

#include <pugixml.hpp>

#include <algorithm>

namespace ArrangementRenderer {

namespace {

const QString kModelTrack = QStringLiteral("Lyrics +LYRICS");

bool insideClipSlot(XMLElement element, const XMLElement& track)
{
    // Starts at the parent and stops at the track, so only slots within this track count.
    for (element = element.parent(); element && element != track; element = element.parent())
        if (element.is("ClipSlot"))
            return true;
    return false;
}

// A new lane holds only what the render lays on it.
void removeClips(const XMLElement& track)
{
    if (const XMLElement events = track.arrangerEvents())
        for (const XMLElement& e : events.childElements())
            events.node().remove_child(e.node());
    // Collected first and removed after: taking nodes out during the walk would pull them from
    // under it.
    std::vector<XMLElement> slotClips;
    track.forEachElement([&](const XMLElement& e) {
        if ((e.is("MidiClip") || e.is("AudioClip")) && insideClipSlot(e, track))
            slotClips.push_back(e);
    });
    for (const XMLElement& clip : slotClips)
        clip.node().parent().remove_child(clip.node());
}

// The set's returns and scenes, its main output, and Ids free in the set: Live refuses a track
// whose sends do not match the returns, and the model's output may name a track of the template.
void fitIntoSet(const XMLElement& track, const XMLElement& root)
{
    const XMLElement liveSet = root.firstChild("LiveSet");
    const int64_t returns = int64_t(liveSet.firstChild("Tracks").children("ReturnTrack").size());
    // Any Ids above the track's own: the fresh Ids below replace them all.
    int64_t counter = ALSMerger::highestId(track);
    ALSMerger::giveOffSendsIfBare(track, returns, counter, bool(liveSet.firstChild("MainTrack")));
    ALSMerger::fitSends(track, returns, counter);
    ALSMerger::setOutputRouting(track, AudioOutput::main());
    MultiTracksImporter::assignFreshIds({ track }, root);
    ALSMerger::fitClipSlots(track, int64_t(liveSet.firstChild("Scenes").childElements().size()), true);
}

} // namespace

LyricLaneModel::LyricLaneModel() = default;

LyricLaneModel::LyricLaneModel(QString templatePath)
    : m_templatePath(std::move(templatePath))
{
}

const std::optional<std::string>& LyricLaneModel::trackXml()
{
    if (m_read)
        return m_trackXml;
    // Set before reading, so a template that gives no track is not opened again for each lane.
    m_read = true;
    const QString path = m_templatePath ? *m_templatePath : MultiTracksImporter::tracksTemplateURL();
    m_trackXml = TemplateSongBuilder::withSetRoot(path, [](const XMLElement& root) -> std::optional<std::string> {
        const XMLElement track = TemplateSongBuilder::firstTrackWithNamePrefix(root, kModelTrack);
        return track ? std::optional<std::string>(xmlTextOf(track)) : std::nullopt;
    });
    return m_trackXml;
}

std::vector<LaneText> songLyricLanes(const QString& setPath,
    const std::vector<TemplateSongBuilder::ArrangedSection>& sections)
{
    // Loop lyrics taken from a chart name no song.
    if (setPath.isEmpty())
        return {};
    return TemplateSongBuilder::withSetRoot(setPath, [&](const XMLElement& root) {
        std::vector<LaneText> texts;
        const std::vector<SectionSpan> spans = sectionSpans(sectionClips(root), songEndBeat(root));
        if (spans.empty())
            return texts;
        std::vector<SectionSpan> order;
        // Click loops and indexes outside the song's sections are left out, repeats stay: with
        // three spans, mapIndex 2, 0, 2 gives the order 2, 0, 2.
        for (const TemplateSongBuilder::ArrangedSection& s : sections)
            if (s.clickLoopBars < 1 && s.mapIndex >= 0 && s.mapIndex < int64_t(spans.size()))
                order.push_back(spans[size_t(s.mapIndex)]);
        // No usable section: the whole song in its own order.
        if (order.empty())
            order = spans;
        const std::vector<XMLElement> lanes = lyricLanes(root);
        const std::vector<std::vector<ClipStartEndName>> clips = lyricClips(root);
        // lanes and clips belong together by index, and the shorter list sets the end. A lane
        // without text gets no entry, so positions in the result can differ from those in the set.
        for (size_t k = 0; k < lanes.size() && k < clips.size(); ++k) {
            QString text = TemplateSongBuilder::encodeLyricLane(lyricsBySection(clips[k], order));
            if (!text.isEmpty())
                texts.push_back({ TemplateSongBuilder::trackName(lanes[k]), std::move(text) });
        }
        return texts;
    });
}

XMLElement chartLyricLane(XMLElement root, const TemplateSongBuilder::LoopLyrics::ChartLane& lane, LyricLaneModel& model)
{
    XMLElement tracks = root.element("LiveSet/Tracks");
    if (!tracks)
        return {};
    // "+lyrics" in any case: a lane this makes for "Chords +lyrics" keeps that name, and a later
    // chart lane of the same key must find it rather than add another.
    const QString key = TemplateSongBuilder::lyricLaneKey(lane.name);
    for (const XMLElement& existing : tracks.childElements()) {
        const QString name = TemplateSongBuilder::trackName(existing);
        if (name.contains(QStringLiteral("+LYRICS"), Qt::CaseInsensitive) && TemplateSongBuilder::lyricLaneKey(name) == key)
            return existing;
    }

    // Without a model track there is no lane, and writeClickLoopLyrics writes nothing for it.
    const std::optional<std::string>& xml = model.trackXml();
    if (!xml)
        return {};
    // A fresh parse for each new lane keeps the edits below out of the kept text. scratch ends
    // with this call, so what is returned is the copy in the set, not the track in here.
    pugi::xml_document scratch;
    if (!scratch.load_buffer(xml->data(), xml->size(), pugi::parse_default, pugi::encoding_utf8)
        || !scratch.document_element())
        return {};
    const XMLElement track(scratch.document_element());
    clearLomIds(track);
    ALSMerger::setChildValue(track, "TrackGroupId", "-1");
    MultiTracksImporter::setTrackName(track, TemplateSongBuilder::trackName(lane));
    removeClips(track);
    fitIntoSet(track, root);

    // Before the first group; without groups before the returns, which end the track list.
    XMLElement before = tracks.firstChild("GroupTrack");
    if (!before)
        before = tracks.firstChild("ReturnTrack");
    return before ? XMLElement(tracks.node().insert_copy_before(track.node(), before.node()))
                  : XMLElement(tracks.node().append_copy(track.node()));
}

XMLElement chartLyricLane(XMLElement root, const TemplateSongBuilder::LoopLyrics::ChartLane& lane)
{
    // This model lasts for one call, so each call that adds a lane reads the template again; a
    // caller with several lanes passes its own model.
    LyricLaneModel model;
    return chartLyricLane(root, lane, model);
}

void writeClickLoopLyrics(XMLElement root, const Plan& plan)
{
    // Listed once before the loop, so a lane that chartLyricLane adds is not among the targets of
    // the two other sources.
    const std::vector<XMLElement> lanes = lyricLanes(root);
    LyricLaneModel model;
    for (const PlacedSection& loop : plan.placed) {
        // A mapIndex of 0 or more is a section of the song, not a click loop.
        if (loop.mapIndex >= 0 || loop.countBar || !loop.loopLyrics)
            continue;
        const TemplateSongBuilder::LoopLyrics& lyrics = *loop.loopLyrics;
        if (lyrics.chart && !lyrics.chartLanes.empty()) {
            for (const TemplateSongBuilder::LoopLyrics::ChartLane& chartLane : lyrics.chartLanes) {
                if (chartLane.name.trimmed().isEmpty())
                    continue;
                // Text first: a chart lane with nothing to show must not add an empty track.
                const QString text = TemplateSongBuilder::lyricLaneText(*lyrics.chart, chartLane.content);
                if (text.isEmpty())
                    continue;
                if (const XMLElement lane = chartLyricLane(root, chartLane, model))
                    placeLaneClip(lane, text, loop.beat, loop.endBeat);
            }
        } else if (lyrics.chart) {
            // A chart without lanes gives one text, laid on every lane of the list.
            const QString text = TemplateSongBuilder::lyricLaneText(*lyrics.chart, lyrics.chartContent);
            if (!text.isEmpty())
                for (const XMLElement& lane : lanes)
                    placeLaneClip(lane, text, loop.beat, loop.endBeat);
        } else {
            const std::vector<LaneText> texts = songLyricLanes(lyrics.song, lyrics.sections);
            for (size_t j = 0; j < texts.size(); ++j) {
                // The lane of the same name wins. Otherwise the text goes to the lane at its own
                // position, and when there are too few lanes it is dropped: texts[2] with two
                // lanes is not written.
                const auto named = std::find_if(lanes.begin(), lanes.end(),
                    [&](const XMLElement& lane) { return TemplateSongBuilder::trackName(lane) == texts[j].laneName; });
                if (named != lanes.end())
                    placeLaneClip(*named, texts[j].text, loop.beat, loop.endBeat);
                else if (j < lanes.size())
                    placeLaneClip(lanes[j], texts[j].text, loop.beat, loop.endBeat);
            }
        }
    }
}

} // namespace ArrangementRenderer
