/*
 * Turns chart text into timed clips and writes them into copies of a template lane. fillLyricLanes
 * saves one old lane as the model, removes the old lanes and then, for each named text track,
 * parses the body, lets placeLyricLines compute the clips and fillLyricLane write them.
 * placeLyricLines works in passes: chart lines and stops become entries with a beat, the sorted
 * entries become clips that last until the next entry, and clips that still overlap are shortened.
 * Fresh Ids come last, when the finished lanes stand in the set.
 */
#include "songbuilder/LyricLanes.h"

#include "document/MidiClipTemplate.h"
#include "document/TemplateResources.h"
#include "document/TimedOrder.h"
#include "document/TrackLookup.h"
#include "foundation/Text.h"
#include "library/ElementWriters.h"
#include "songbuilder/ControlClips.h"
#include "songbuilder/ReturnsAndSends.h"
#include "foundation/Numbers.h"

#include <algorithm>
#include <string>
#include <cmath>

namespace TemplateSongBuilder {

namespace {

using tressom::kSameBeat;
constexpr double kMinimumLyricClipLength = 0.25;

// Ignores case and accepts equal names or one name that continues the other after a space. "Verse"
// and "Verse 1" match either way round, while "Verse 1" matches neither "Verse 2" nor "Verse 10".
bool cueMatchesSection(const QString& cueName, const QString& sectionName)
{
    const QString cue = cueName.toLower();
    const QString section = sectionName.toLower();
    return cue == section || section.startsWith(cue + QLatin1Char(' ')) || cue.startsWith(section + QLatin1Char(' '));
}

} // namespace

TextTrack TextTrack::shifted(double beats) const
{
    // Lines without a beat of their own stay unset. placeLyricLines derives those from the cues,
    // so cues and song end must move by the same beats for both kinds of line to stay in step.
    TextTrack copy = *this;
    for (std::optional<double>& beat : copy.lineBeats)
        if (beat)
            *beat += beats;
    for (double& stop : copy.stops)
        stop += beats;
    return copy;
}

std::vector<LyricClip> placeLyricLines(const std::vector<LyricsChart::Section>& chart, const std::vector<Cue>& cues,
    bool stripChords, const std::vector<std::optional<double>>& lineBeats, const std::vector<double>& stops, double songEnd)
{
    std::vector<Cue> usable;
    // A cue dropped here neither starts a section nor ends the one before it, because section ends
    // are read from this filtered list.
    for (const Cue& cue : cues)
        if (cue.beat > kSameBeat && cue.beat < songEnd - kSameBeat && !tressom::trimSpacesTabs(cue.name).isEmpty()
            && cue.name.toLower() != QLatin1String("count off"))
            usable.push_back(cue);
    sortCuesByBeat(usable);

    std::vector<LyricEntry> entries;
    size_t lineIndex = 0;
    size_t cursor = 0;
    for (const LyricsChart::Section& section : chart) {
        const size_t count = section.lines.size();
        size_t matched = usable.size();
        // The search starts behind the last matched cue, so a chart with two "Chorus" sections
        // takes the first and then the second "Chorus" cue. A section without a match leaves the
        // cursor where it is, so the following sections can still use the cues it passed over.
        for (size_t c = cursor; c < usable.size(); ++c)
            if (cueMatchesSection(usable[c].name, section.name)) {
                matched = c;
                break;
            }
        if (matched == usable.size()) {
            // The lines of a skipped section still count, since lineBeats is indexed over the
            // whole chart.
            lineIndex += count;
            continue;
        }
        const double start = usable[matched].beat;
        // The section ends at the next usable cue, even if no chart section matches that cue.
        const double end = matched + 1 < usable.size() ? usable[matched + 1].beat : songEnd;
        const double span = std::max(end - start, 0.0);
        for (size_t k = 0; k < count; ++k) {
            const LyricsChart::Line& line = section.lines[k];
            const size_t running = lineIndex + k;
            // Lines are spread evenly and rounded to whole beats: three lines from 16 to 32 land
            // on 16, 21 and 27.
            double beat = std::round(start + double(k) * span / double(count));
            bool explicitBeat = false;
            if (running < lineBeats.size() && lineBeats[running] && std::isfinite(*lineBeats[running])) {
                beat = *lineBeats[running];
                explicitBeat = true;
            }
            const QString& shown = stripChords ? line.plain : line.numbered;
            // A line that is blank in the chart becomes an entry without text, which ends the line
            // before it and makes no clip.
            if (line.numbered.isEmpty()) {
                entries.push_back({ beat, std::nullopt, false, end });
                continue;
            }
            // A line that is empty only once its chords are stripped adds no entry, so the line
            // before it keeps showing.
            if (shown.isEmpty())
                continue;
            // A pickup belongs to a section that has not begun yet: its given beat lies before the
            // section start, or the text already carries the mark.
            const bool pickup = explicitBeat ? beat < start - kSameBeat || shown.contains(QLatin1String("[>]"))
                                             : shown.contains(QLatin1String("[>]"));
            entries.push_back({ beat, shown, pickup, end });
        }
        lineIndex += count;
        cursor = matched + 1;
    }
    // A stop is an entry without text too, so after sorting it limits whichever line precedes it.
    for (double stop : stops)
        if (std::isfinite(stop))
            entries.push_back({ stop, std::nullopt, false, stop });
    sortLyricEntries(entries);

    std::vector<LyricClip> clips;
    for (size_t i = 0; i < entries.size(); ++i) {
        const LyricEntry& entry = entries[i];
        if (!entry.text)
            continue;
        const double next = i + 1 < entries.size() ? entries[i + 1].beat : songEnd;
        const double limit = std::min(songEnd, next);
        // Of entries on practically the same beat only the last in sort order can become a clip;
        // lines at or past the song end are dropped here as well.
        if (!(limit > entry.beat + kSameBeat))
            continue;
        QString text = *entry.text;
        if (entry.pickup) {
            // "[<]" marks a line that shows longer after its section than within it. With a line
            // at 28 and a section end of 32, a next entry at 40 gives 8 beats after against 4
            // before, so it is marked; a next entry at 34 gives 2 against 4, so it is not.
            if (!text.contains(QLatin1String("[>]")))
                text.prepend(QStringLiteral("[>]"));
        } else if (!text.contains(QLatin1String("[<]")) && entry.sectionEnd < limit - kSameBeat
            && limit - entry.sectionEnd > entry.sectionEnd - entry.beat) {
            text.prepend(QStringLiteral("[<]"));
        }
        // The minimum may reach past a stop but not past the song end. A line at 8 with a stop at
        // 8.1 gets 0.25 beats; if another clip starts at 8.2, the pass below cuts it to 0.2.
        clips.push_back({ entry.beat, std::min(songEnd - entry.beat, std::max(limit - entry.beat, kMinimumLyricClipLength)), text });
    }
    // The minimum length gives way to the next clip, so no two clips of the lane overlap.
    for (size_t i = 0; i + 1 < clips.size(); ++i) {
        const double next = clips[i + 1].beat;
        if (next > clips[i].beat + kSameBeat && clips[i].beat + clips[i].len > next)
            clips[i].len = next - clips[i].beat;
    }
    return clips;
}

void fillLyricLane(const XMLElement& lane, const QString& name, std::vector<LyricClip> clips)
{
    // The colour is taken from the lane before its clips are removed, and all new clips share it.
    const int64_t color = trackClipColor(lane, 0);
    const XMLElement container = requireClipContainer(lane, name);
    removeAllChildren(container);
    // Sorted before numbering, so the Ids rise with the beat.
    sortLyricClips(clips);
    int64_t id = 1;
    for (const LyricClip& clip : clips) {
        MidiClipFields fields;
        fields.start = clip.beat;
        fields.end = clip.beat + clip.len;
        fields.loopLength = clip.len;
        fields.name = clip.name;
        fields.color = color;
        appendControlClip(container, fields, id++);
    }
}

void fillLyricLanes(LoadedSet& builder, const std::vector<TextTrack>& textTracks, const std::vector<Cue>& cues, double songEnd)
{
    ALSDocument& doc = builder.doc();
    XMLElement tracks = doc.liveSet().firstChild("Tracks");
    if (!tracks)
        return;
    const XMLElement root = doc.root();
    XMLElement prototype = firstTrackWithNamePrefix(root, QStringLiteral("Lyrics +LYRICS"));
    if (!prototype)
        prototype = firstTrackWithNamePrefix(root, QStringLiteral("Numbers +LYRICS"));
    // The model must be copied before the removal below, which deletes the prototype from the set.
    // Without text tracks the old lanes still go and nothing replaces them.
    const XMLElement model = prototype ? doc.copyIn(prototype) : XMLElement();
    removeTracksWithNamePrefixes(builder, { QStringLiteral("Lyrics +LYRICS"), QStringLiteral("Numbers +LYRICS") });
    if (!model || textTracks.empty())
        return;
    const XMLElement group = tracks.firstChild("GroupTrack");
    if (!group)
        return;

    std::vector<XMLElement> added;
    for (const TextTrack& textTrack : textTracks) {
        if (tressom::trimSpacesTabs(textTrack.name).isEmpty())
            continue;
        XMLElement lane = doc.copyIn(model);
        lane.forEachDescendant("LomId", [](XMLElement lomId) { lomId.setAttribute("Value", "0"); });
        MultiTracksImporter::setTrackName(lane, textTrack.name);
        fillLyricLane(lane, textTrack.name,
            placeLyricLines(LyricsChart::parse(textTrack.body), cues, textTrack.stripChords, textTrack.lineBeats,
                textTrack.stops, songEnd));
        // Inserting each lane right before the same group keeps the lanes in the order of the text
        // tracks.
        tracks.insertBefore(lane, group);
        added.push_back(lane);
    }
    // assignFreshIds renumbers the clips along with everything else in the lanes, so their Ids are
    // noted first and written back by position afterwards.
    std::vector<std::vector<std::string>> clipIds;
    for (const XMLElement& lane : added) {
        clipIds.emplace_back();
        for (const XMLElement& clip : arrangementClipContainer(lane).childElements())
            clipIds.back().push_back(clip.attributeValue("Id").value_or("0"));
    }
    MultiTracksImporter::assignFreshIds(added, root ? root : tracks);
    // Fresh Ids are for the lanes' own elements; the clips keep their numbers from 1.
    for (size_t i = 0; i < added.size(); ++i) {
        std::vector<XMLElement> clips = arrangementClipContainer(added[i]).childElements();
        for (size_t k = 0; k < clips.size() && k < clipIds[i].size(); ++k)
            clips[k].setAttribute("Id", clipIds[i][k]);
    }
}

} // namespace TemplateSongBuilder
