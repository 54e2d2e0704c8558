/*
 * Puts a song's title clip on the title lane and shortens arrangement clips that run into the next
 * one on their track. A title clip is a deep copy of the lane's first clip: it gets new Ids from
 * the caller's counter, then its own times, loop and name, and the lane is sorted last. The trim
 * reads on several threads but writes on the calling one, since changed values are allocated from
 * the shared document.
 */
#include "merger/TitleClips.h"

#include "document/ElementIds.h"
#include "document/ElementPieces.h"
#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/MergePasses.h"
#include "merger/PlacementKeys.h"

#include <algorithm>
#include <cmath>

namespace ALSMerger {

using tressom::qs;

namespace {

// Overlaps of this many beats or less are left.
using tressom::kSameBeat;

// Without the length test, size() - 4 would wrap around for a name under four characters and
// substr would throw.
bool isClipName(const char* name)
{
    const std::string_view text(name);
    return text.size() >= 4 && text.substr(text.size() - 4) == "Clip";
}

} // namespace

void reassignIds(const XMLElement& element, const std::function<std::string()>& freshId)
{
    const auto renew = [&](const XMLElement& e) {
        if (e.attributeOrNull("Id"))
            XMLElement(e).setAttribute("Id", freshId());
    };
    if (!element)
        return;
    renew(element);
    element.forEachElement(renew);
}

XMLElement songTitleLane(const XMLElement& tracks)
{
    for (const XMLElement& track : tracks.childElements()) {
        if (!track.is("MidiTrack"))
            continue;
        const std::optional<std::string> name = effectiveName(track);
        if (name && qs(*name).toUpper().contains(QLatin1String("SONG TITLE")))
            return track;
    }
    return {};
}

// ---- The driver's title and overlap passes (MergePasses.h) --------------------------------------

void placeSongTitleClips(const XMLElement& tracks, const QString& title, int64_t& counter, double start, double length)
{
    // A start or length that is no number would reach the clip's times.
    if (!std::isfinite(start) || !std::isfinite(length))
        return;
    const XMLElement events = arrangerEventsOf(songTitleLane(tracks));
    const std::vector<XMLElement> clips = events.children("MidiClip");
    // The first clip is the pattern for the copy, so an empty lane stays empty.
    if (clips.empty())
        return;
    // A clip at exactly this beat ends the pass, so no second title is stacked there. A missing or
    // unreadable Time counts as -1 and matches no start from 0 up.
    for (const XMLElement& clip : clips)
        if (tressom::parseFiniteDouble(clip.attributeOrNull("Time")).value_or(-1) == start)
            return;

    XMLElement copy(events.node().append_copy(clips.front().node()));
    // The copy still carries the pattern clip's Ids, which would then occur twice in the document.
    reassignIds(copy, [&counter] { return nextId(counter); });

    // For start 64 and length 32 the clip runs from 64 to 96 on the timeline, while its loop runs
    // from 0 to 32, counted from the clip's own start.
    const std::string startText = tressom::formatNumberKeepingPoint(start);
    const std::string lengthText = tressom::formatNumberKeepingPoint(length);
    copy.setAttribute("Time", startText);
    setExistingValue(copy, "CurrentStart", startText);
    setExistingValue(copy, "CurrentEnd", tressom::formatNumberKeepingPoint(start + length));
    if (const XMLElement loop = copy.firstChild("Loop")) {
        setExistingValue(loop, "LoopStart", "0");
        setExistingValue(loop, "LoopEnd", lengthText);
        setExistingValue(loop, "OutMarker", lengthText);
        setExistingValue(loop, "HiddenLoopStart", "0");
        setExistingValue(loop, "HiddenLoopEnd", lengthText);
    }
    setExistingValue(copy, "Name", tressom::ss(tressom::xmlSafe(title.toUpper())));

    sortClipsByTime(events);
}

void trimOverlappingClips(const XMLElement& tracks)
{
    struct Span {
        XMLElement clip;
        double start;
        double end;
    };
    // The clips to trim are found on a few threads, track by track, and trimmed here in order.
    const std::vector<std::vector<std::pair<XMLElement, double>>> trims
        = collectPerElement(tracks.childElements(), [](const XMLElement& track) {
              std::vector<std::pair<XMLElement, double>> found;
              // Grouped tracks too: Live plays one clip at a time on any track.
              if (!track.is("MidiTrack") && !track.is("AudioTrack"))
                  return found;
              std::vector<Span> spans;
              for (const XMLElement& clip : arrangerEventsOf(track).childElements()) {
                  if (!isClipName(clip.name()))
                      continue;
                  const std::optional<double> start = childNumber(clip, "CurrentStart");
                  const std::optional<double> end = childNumber(clip, "CurrentEnd");
                  // A clip lacking either time is left out: it is not cut, nor does it cut
                  // another.
                  if (start && end)
                      spans.push_back({ clip, *start, *end });
              }
              // Equal starts keep document order, so of two clips at one beat the one written
              // earlier is cut.
              std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
              // Comparing neighbours is enough: with clips at 0-100, 10-20 and 50-60, the first is
              // cut to 10 and so clears the third too.
              for (size_t i = 0; i + 1 < spans.size(); ++i)
                  if (spans[i].end > spans[i + 1].start + kSameBeat)
                      found.emplace_back(spans[i].clip, spans[i + 1].start);
              return found;
          });
    for (const std::vector<std::pair<XMLElement, double>>& track : trims)
        for (const auto& [clip, end] : track)
            clip.firstChild("CurrentEnd").setAttribute("Value", tressom::formatNumberKeepingPoint(end));
}

} // namespace ALSMerger
