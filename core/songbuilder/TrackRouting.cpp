/*
 * Helpers that route, colour, order and recognise tracks by reading and writing the set's XML
 * directly. For colours, trackColorsByName reads the existing lanes, colorPicker works out which
 * indices they leave free, and defaultTrackColor draws on both. The picker carries a counter from
 * call to call, so the order in which tracks ask decides which free colour each gets. Missing
 * elements are passed over without an error.
 */
#include "songbuilder/TrackRouting.h"

#include "document/LaneToolkit.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

namespace TemplateSongBuilder {

namespace {

constexpr int64_t kDefaultColor = 69;

void writeValue(XMLElement element, const QString& value)
{
    if (element)
        element.setAttribute("Value", tressom::ss(tressom::xmlSafe(value)));
}

} // namespace

// The target and both display strings come from the same AudioOutput, so they stay in step. A
// track without an AudioOutputRouting element is left as it is.
void setOutputRouting(const XMLElement& track, const AudioOutput& output)
{
    XMLElement routing = track.element("DeviceChain/AudioOutputRouting");
    if (!routing)
        return;
    writeValue(routing.firstChild("Target"), output.target());
    writeValue(routing.firstChild("UpperDisplayString"), output.upper());
    writeValue(routing.firstChild("LowerDisplayString"), output.lower());
}

// No colour gives 69, and a listed one is clamped, so -3 becomes 0. The clips are recoloured with
// the track. When `muted` is false the speaker keeps its present state; it is not switched on.
void applySpeakerAndColor(const XMLElement& track, bool muted, std::optional<int64_t> color)
{
    const std::string text = std::to_string(color ? std::clamp<int64_t>(*color, 0, 69) : kDefaultColor);
    if (XMLElement own = track.firstChild("Color"))
        own.setAttribute("Value", text);
    track.forEachDescendant("AudioClip", [&](const XMLElement& clip) {
        if (XMLElement clipColor = clip.firstChild("Color"))
            clipColor.setAttribute("Value", text);
    });
    if (muted)
        if (XMLElement speaker = track.element("DeviceChain/Mixer/Speaker/Manual"))
            speaker.setAttribute("Value", "false");
}

void reorderTracks(const std::vector<std::pair<bool, XMLElement>>& tracks, const XMLElement& parentElement, const XMLElement& anchor)
{
    XMLElement parent = parentElement;
    if (tracks.empty())
        return;
    const std::optional<size_t> anchorAt = parent.indexOfChild(anchor);
    if (!anchorAt)
        return;
    // With the anchor at 4 and guide G, click A and click B given in that order, A goes to 5, B to
    // 6 and G to 7: flagged tracks first, each set in its given order.
    size_t position = *anchorAt + 1;
    for (bool flagged : { true, false })
        for (const auto& [flag, track] : tracks)
            if (flag == flagged)
                parent.insertAt(track, position++);
}

std::vector<MultiTracksImporter::ColorEntry> trackColorsByName(const std::vector<XMLElement>& tracks)
{
    std::vector<MultiTracksImporter::ColorEntry> out;
    for (XMLElement track : tracks) {
        const char* name = track.element("Name/EffectiveName").attributeOrNull("Value");
        const char* color = track.firstChild("Color").attributeOrNull("Value");
        // A lane left out here also does not mark its colour as used in colorPicker.
        if (!name || !color || !*color)
            continue;
        if (std::optional<int64_t> value = tressom::parseInt64(std::string_view(color)))
            out.push_back({ tressom::qs(name), *value });
    }
    return out;
}

ColorPicker colorPicker(const std::vector<MultiTracksImporter::ColorEntry>& lanes)
{
    std::set<int64_t> used;
    for (const MultiTracksImporter::ColorEntry& lane : lanes)
        used.insert(lane.color);
    return { lanes, MultiTracksImporter::freeColorIndices(used), 0 };
}

// The fixed table wins over a matching lane's colour, and both win over a free one. Only the last
// case advances the counter, so known names use up no free colour.
int64_t defaultTrackColor(const QString& name, ColorPicker& picker)
{
    const auto& table = stemColorTable();
    if (auto known = table.constFind(MultiTracksImporter::normalizedStemName(name)); known != table.constEnd())
        return *known;
    if (std::optional<int64_t> lane = MultiTracksImporter::matchingLaneColor(name, picker.lanes))
        return *lane;
    // The counter wraps round: with 3, 7 and 9 free, a counter of 4 gives index 1, colour 7. With
    // none free the result is 0.
    const int64_t free = picker.freeColors.empty() ? 0
                                                   : picker.freeColors[size_t(picker.counter % int64_t(picker.freeColors.size()))];
    ++picker.counter;
    return free;
}

double beatsAtSeconds(const MultiTracksImporter::Events& tempoEvents, const LibraryConverter::Meta& song, double seconds)
{
    if (seconds > 0)
        if (std::optional<double> beat = MultiTracksImporter::beatAtSeconds(tempoEvents, seconds))
            return *beat;
    // Reached for a length of zero or less, or when the events yield no beat: one constant tempo
    // is assumed, the first event's or else the song's.
    const double bpm = tempoEvents.empty() ? song.bpm : tempoEvents.front().value;
    // Rounded to thousandths: 10 seconds at 128 bpm give 21.333 beats. Adding 0.0 below turns a
    // negative zero into plain zero.
    const double beats = std::round(seconds * bpm / 60 * 1000) / 1000;
    // A song without a readable tempo gives no length rather than a number Live cannot read.
    return std::isfinite(beats) ? beats + 0.0 : 0;
}

std::pair<bool, bool> clickGuideFlags(const QString& fileName)
{
    // The extension is cut off before the search. The words match anywhere in the rest, in either
    // case, so "Guided Keys.wav" counts as a guide and one name can set both flags.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = (dot >= 0 ? fileName.left(dot) : fileName).toLower();
    return { base.contains(QLatin1String("click")), base.contains(QLatin1String("guide")) };
}

bool containsControlTrack(bool click, const std::vector<XMLElement>& tracks)
{
    const QLatin1String word = click ? QLatin1String("click") : QLatin1String("guide");
    return std::any_of(tracks.begin(), tracks.end(), [&](const XMLElement& track) { return trackName(track).toLower().contains(word); });
}

bool isAudioTrackInGroup(const XMLElement& element, const QString& groupId)
{
    if (!element.is("AudioTrack"))
        return false;
    // Ids are compared as text, and a track without a TrackGroupId value belongs to no group.
    const char* value = element.firstChild("TrackGroupId").attributeOrNull("Value");
    return value && tressom::qs(value) == groupId;
}

} // namespace TemplateSongBuilder
