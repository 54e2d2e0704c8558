/*
 * Turns a Live set into a model of what it plays: tempo and meter timelines, tracks with the
 * outputs they reach and the beats where they are silent, and clips as timed segments.
 * PlaybackModel::fromFile loads the set and passes it to fromDocument, where a ModelReader fills
 * the model in a fixed order, since clip seconds need the tempo and routes need the complete track
 * list. The arithmetic lives in the stateless functions of `rules`, shared by the reader and by
 * later queries such as momentAt, expandLoops and playedNotes. Tracks, segments and files refer to
 * each other by index into the model's vectors, with a negative index for none. An unreadable
 * event or clip is noted and left out, and reading goes on.
 */
#include "support/PlaybackModel.h"

#include "document/ALSDocument.h"
#include "document/ProjectRoot.h"
#include "document/SampleResolver.h"
#include "foundation/Numbers.h"
#include "library/StemProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <set>

namespace playback {

namespace {

// Beats closer than this are one moment.
constexpr double kBeatEpsilon = 1e-9;
// A looped clip expanded for printing never yields more passes than this.
constexpr size_t kMaxPasses = 100000;

// A missing value and an empty one both come back as "", so a caller that must tell them apart
// asks firstChild first, as the sends do with EnabledByUser.
std::string valueText(const XMLElement& e, std::string_view path)
{
    return e.value(path).value_or("");
}

std::string attributeText(const XMLElement& e, const char* name)
{
    const char* text = e.attributeOrNull(name);
    // Building a std::string from a null pointer is undefined, so an absent attribute becomes ""
    // here.
    return text ? text : "";
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// For reading only, not for comparing: finite values keep six significant digits, so 1234567
// prints as 1.23457e+06. Infinite values come from open-ended spans, and a track silent throughout
// prints as start–end.
std::string numberText(double value)
{
    if (std::isinf(value))
        return value > 0 ? "end" : "start";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

std::string fixed(double value, int decimals)
{
    char buffer[64];
    // snprintf cuts a text too long for the buffer instead of running past it; fixed(2.5, 3) gives
    // 2.500.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Sorted, merged spans.
std::vector<Span> normalised(std::vector<Span> spans)
{
    // The negated comparison drops empty and reversed spans and also those with a NaN bound, which
    // would break the ordering the sort needs.
    spans.erase(std::remove_if(spans.begin(), spans.end(), [](const Span& s) { return !(s.to > s.from); }), spans.end());
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    std::vector<Span> merged;
    for (const Span& s : spans) {
        // Touching spans join as well: 0–4 and 4–8 become 0–8. Track::audibleDuring depends on
        // this, as it takes a stretch for hidden only when a single span covers it. The larger end
        // is kept because a later span can lie inside the one before, as 2–3 in 0–8.
        if (!merged.empty() && s.from <= merged.back().to)
            merged.back().to = std::max(merged.back().to, s.to);
        else
            merged.push_back(s);
    }
    return merged;
}

// Neither list has to be normalised beforehand, because the joined list is sorted and merged: 0–4
// with 2–6 gives 0–6.
std::vector<Span> unite(std::vector<Span> a, const std::vector<Span>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return normalised(std::move(a));
}

// Both lists normalised.
std::vector<Span> intersect(const std::vector<Span>& a, const std::vector<Span>& b)
{
    // Walks both lists together. For {0–4, 6–10} and {2–8} it yields 2–4, moves on in the first
    // list, yields 6–8 and stops when the second list runs out. The result is again sorted and
    // without overlaps.
    std::vector<Span> out;
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const double from = std::max(a[i].from, b[j].from);
        const double to = std::min(a[i].to, b[j].to);
        if (to > from)
            out.push_back({ from, to });
        // The span that ends first cannot meet anything later in the other list, so it alone is
        // passed; the longer one may still overlap the next span.
        if (a[i].to < b[j].to)
            ++i;
        else
            ++j;
    }
    return out;
}

bool covers(const std::vector<Span>& spans, double beat)
{
    // In a sorted list without overlaps, only the last span starting at or before the beat can
    // hold it. The end is exclusive: 0–4 covers 0 but not 4, so play resumes exactly where a
    // silence ends.
    auto it = std::upper_bound(spans.begin(), spans.end(), beat, [](double b, const Span& s) { return b < s.from; });
    return it != spans.begin() && beat < std::prev(it)->to;
}

// One automation lane's events as (beat, value) in set order, stable by beat; unreadable events
// are noted and left out.
struct LaneEvent {
    // laneEvents fills this through rules::eventBeat, so it is not below 0.
    double beat = 0;
    // A boolean lane stores 1 for true and 0 for false.
    double value = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Rules

namespace rules {

std::optional<double> number(const char* text)
{
    return tressom::parseFiniteDouble(text);
}

// An event before the timeline counts as sitting at beat 0, so a lane's initial value written at,
// say, -1000 holds from the first beat. Several events can end up on beat 0 this way; the stable
// sorts that follow keep their order.
double eventBeat(double time)
{
    return time < 0 ? 0 : time;
}

// The value packs both halves of a meter as 99 times the power of two of the denominator, plus the
// numerator less one. 201 gives power 2 and remainder 3, hence 4/4; 0 gives 1/1. Accepted values
// run from 0 to 692, that is 99/64.
std::optional<Meter> meterFromValue(int64_t value)
{
    if (value < 0)
        return std::nullopt;
    const int64_t power = value / 99;
    // Checked before the shift below, so a huge value cannot shift an int out of its range.
    if (power > 6)
        return std::nullopt;
    return Meter { int(value % 99) + 1, 1 << power };
}

// Tempo runs in a straight line over beats between two points: from 120 at beat 0 to 140 at beat
// 8, beat 4 has 130. Outside the two points the nearer end's tempo holds.
double rampTempo(const TempoPoint& a, const TempoPoint& b, double beat)
{
    // Two points on one beat are a step, where the later tempo applies at once; going on would
    // divide by zero.
    if (!(b.beat > a.beat))
        return b.bpm;
    const double t = std::clamp((beat - a.beat) / (b.beat - a.beat), 0.0, 1.0);
    return a.bpm + (b.bpm - a.bpm) * t;
}

// Seconds taken by a stretch whose tempo moves linearly with the beat, which is the integral of
// 60/bpm. From 60 to 120 BPM over 4 beats it gives 60·4/60·ln 2 = 2.77 s, between the 4 s and 2 s
// of the two even tempos. Both tempos must be positive, which TempoTimeline ensures by dropping
// other points.
double rampSeconds(double from, double to, double beats)
{
    // A tempo step has no length and so takes no time, whatever its two tempos are.
    if (beats == 0)
        return 0;
    // 60·L/(b−a)·ln(b/a); the even form when the two are (nearly) equal.
    if (std::abs(to - from) <= 1e-12 * std::max(from, to))
        return 60.0 * beats / from;
    return 60.0 * beats / (to - from) * std::log(to / from);
}

// A clip counts only when its grandparent is an ArrangerAutomation element, the clip's parent
// being the list of events; a clip held elsewhere in a track is not part of the arrangement. With
// no Disabled value it counts as enabled.
bool clipPlays(const XMLElement& clip)
{
    const XMLElement events = clip.parent();
    const XMLElement automation = events ? events.parent() : XMLElement();
    if (!automation || !automation.is("ArrangerAutomation"))
        return false;
    return valueText(clip, "Disabled") != "true";
}

// A loop switched on but with no length, or with its end before its start, counts as off.
// loopedClipPosition takes a remainder by the loop length and passes() steps by it, so neither may
// meet a length of zero.
bool loopIsOn(bool loopOn, double loopStart, double loopEnd)
{
    return loopOn && loopEnd > loopStart;
}

// Where in the clip play stands after `elapsed` clip units: beats for MIDI and warped clips,
// sample seconds for unwarped ones. With loop 4–8 and start offset 2, elapsed 1 gives 7, and
// elapsed 3 gives offset 5, wrapped to 1, hence 5.
double loopedClipPosition(const ClipLoop& loop, double elapsed)
{
    const double offset = loop.startOffset + elapsed;
    // A negative offset means play begins ahead of the loop. It runs in to the loop start once
    // without wrapping: with loop 4–8 and offset -1, play starts at 3.
    if (!loop.on || offset < 0)
        return loop.start + offset;
    const double length = loop.end - loop.start;
    return loop.start + std::fmod(offset, length);
}

namespace {
// The pair of markers whose line holds at a clip beat: the outer pairs beyond the ends.
size_t markerPair(const std::vector<WarpMarker>& markers, double clipBeat)
{
    // Needs at least two markers sorted by beat; with fewer, the size less two at the end would
    // wrap around.
    auto it = std::upper_bound(markers.begin(), markers.end(), clipBeat,
                               [](double b, const WarpMarker& m) { return b < m.beat; });
    size_t at = size_t(it - markers.begin());
    at = at == 0 ? 0 : at - 1;
    // With markers at beats 0, 4 and 8, beat 5 falls in pair 1 (4 to 8). Beat 9 would point at the
    // last marker, which starts no pair, so it is held to pair 1 and that line goes on past the
    // end.
    return std::min(at, markers.size() - 2);
}
// The sample's own tempo when markers do not give one.
constexpr double kSecondsPerBeatAlone = 0.5;
} // namespace

// Maps a clip beat to a second of the sample along the line through two markers. Markers at 0
// s/beat 0 and 2 s/beat 4 make half a second a beat, and beat 6, past the last marker, gives 3 s.
double warpedSampleSeconds(const std::vector<WarpMarker>& markers, double clipBeat)
{
    if (markers.empty())
        return clipBeat * kSecondsPerBeatAlone;
    // A single marker pins one moment, and the sample runs from it at half a second a beat: a
    // marker at 1 s on beat 2 puts beat 4 at 2 s.
    if (markers.size() == 1)
        return markers[0].seconds + (clipBeat - markers[0].beat) * kSecondsPerBeatAlone;
    const size_t i = markerPair(markers, clipBeat);
    const WarpMarker& a = markers[i];
    return a.seconds + (clipBeat - a.beat) * warpedSecondsPerBeat(markers, clipBeat);
}

// The slope of the warp line at a clip beat. momentAt multiplies it by beats per second to get the
// playing speed: 0.5 s a beat at 120 BPM is speed 1.
double warpedSecondsPerBeat(const std::vector<WarpMarker>& markers, double clipBeat)
{
    if (markers.size() < 2)
        return kSecondsPerBeatAlone;
    const size_t i = markerPair(markers, clipBeat);
    const WarpMarker& a = markers[i];
    const WarpMarker& b = markers[i + 1];
    // Two markers on the same beat have no slope. The 0 makes clipPitch leave out its speed part,
    // where a logarithm of zero would otherwise come in.
    if (!(b.beat > a.beat))
        return 0;
    return (b.seconds - a.seconds) / (b.beat - a.beat);
}

// Speed doubles with each 12 semitones, and the fine part counts in hundredths of a semitone: +12
// gives 2, -12 gives 0.5, and 11 with fine 100 gives 2 again.
double unwarpedSpeed(double pitchCoarse, double pitchFine)
{
    return std::exp2((pitchCoarse + pitchFine / 100.0) / 12.0);
}

bool isRePitch(int warpMode)
{
    return warpMode == 3;
}

// Semitones the listener hears the sample shifted by. In Re-Pitch the clip's own transposition is
// ignored and the shift follows the speed: speed 2 gives +12. Otherwise coarse 2 with fine -50
// gives 1.5. The track's pitch devices are added in both cases.
double clipPitch(const Segment& segment, double devicePitch, double rePitchSpeed)
{
    if (segment.warped && isRePitch(segment.warpMode))
        return (rePitchSpeed > 0 ? 12.0 * std::log2(rePitchSpeed) : 0.0) + devicePitch;
    return segment.pitchCoarse + segment.pitchFine / 100.0 + devicePitch;
}

// Tells whether a position lies outside the sample, on either side. The small tolerance lets a
// position that rounding put just below 0 still sound.
bool pastFileEnd(double sampleSeconds, std::optional<double> fileSeconds)
{
    if (sampleSeconds < -1e-9)
        return true;
    // With no known file length only the start is checked. The end is exclusive: a 10 s file is
    // past its end at exactly 10.
    return fileSeconds && sampleSeconds >= *fileSeconds;
}

namespace {
// Joins a path by its text alone, without looking at the disk: from /music/set the steps "..",
// "Samples", "a.wav" lead to /music/Samples/a.wav. Splitting drops the leading slash, so it is put
// back at the end.
QString walk(const QString& base, const QStringList& parts)
{
    QStringList out = QDir::cleanPath(base).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // A step up from the root stays at the root instead of removing from an empty list.
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(part);
    }
    return QLatin1Char('/') + out.join(QLatin1Char('/'));
}
} // namespace

// For a single lookup, with a resolver made for this call. ModelReader keeps one resolver for the
// whole set and calls the overload below.
std::string sampleFilePath(const XMLElement& fileRef, const QString& setPath)
{
    SampleResolver resolver(setPath);
    return sampleFilePath(fileRef, setPath, resolver);
}

std::string sampleFilePath(const XMLElement& fileRef, const QString& setPath, SampleResolver& resolver)
{
    const QString setFolder = QFileInfo(setPath).absolutePath();
    const std::string type = valueText(fileRef, "RelativePathType");
    const XMLElement relative = fileRef.firstChild("RelativePath");
    const XMLElement name = fileRef.firstChild("Name");
    // A Name element marks the older layout; without one the reference goes to the resolver
    // further down. Both ways end in a plain path string, which is the key under which fileFor
    // groups clips.
    if (name) {
        // The older layout: folder steps under RelativePath, an empty Dir one folder up, the
        // file's Name beside them; the search hint holds where it was when the set was saved.
        QStringList parts;
        for (const XMLElement& element : relative.children("RelativePathElement")) {
            const std::string dir = attributeText(element, "Dir");
            parts.append(dir.empty() ? QStringLiteral("..") : QString::fromStdString(dir));
        }
        const QString fileName = QString::fromStdString(valueText(fileRef, "Name"));
        parts.append(fileName);
        // Type 3 counts its steps from the project's root folder, any other type from the folder
        // of the set.
        const QString base = type == "3" ? ALSMerger::projectRoot(setPath) : setFolder;
        const QString location = walk(base, parts);
        const std::vector<XMLElement> hint = fileRef.element("SearchHint/PathHint").children("RelativePathElement");
        // A file present beside the set or project wins over the hint. With no hint the location
        // is returned even if nothing is there, so a missing file still has a path to be named and
        // compared by.
        if (QFileInfo::exists(location) || hint.empty())
            return location.toStdString();
        QStringList absolute;
        for (const XMLElement& element : hint)
            absolute.append(QString::fromStdString(attributeText(element, "Dir")));
        absolute.append(fileName);
        // The hint's steps are absolute, so they are walked from the root; whether a file exists
        // there is not checked.
        return walk(QStringLiteral("/"), absolute).toStdString();
    }
    // The core's resolver decides which file plays; a reference it cannot resolve names the
    // file it misses: its Path, or where its relative path leads when it has none.
    const SampleResolver::Reference reference = SampleResolver::Reference::of(fileRef);
    if (const std::optional<SampleResolver::Found> found = resolver.resolve(reference))
        return found->path.toStdString();
    // A Path that is there names the missing file, and the relative location is only asked for
    // without one. With neither, the result is empty, and fileFor does not probe an empty path.
    if (reference.path.isEmpty()) {
        if (const std::optional<QString> location = resolver.relativeLocation(reference))
            return location->toStdString();
    }
    return reference.path.toStdString();
}

// Shift of an AUPitch plug-in, or nothing for any other device, for one switched off, and for one
// whose Pitch value is missing or unreadable. A device without an On value counts as on. The first
// parameter named Pitch decides.
std::optional<double> auPitchSemitones(const XMLElement& device)
{
    if (valueText(device, "PluginDesc/AuPluginInfo/Name") != "AUPitch")
        return std::nullopt;
    if (valueText(device, "On/Manual") == "false")
        return std::nullopt;
    const XMLElement parameters = device.firstChild("ParameterList");
    for (const XMLElement& parameter : parameters.children("PluginFloatParameter")) {
        if (valueText(parameter, "ParameterName") != "Pitch")
            continue;
        const std::optional<double> manual = number(parameter.element("ParameterValue/Manual").attributeOrNull("Value"));
        if (!manual)
            return std::nullopt;
        // The stored value is centred on 0.5 with 48 semitones to the unit: 0.5 is no shift, 0.75
        // is +12 and 0 is -24.
        return (*manual - 0.5) * 48.0;
    }
    return std::nullopt;
}

// Sorts a routing target into the kinds the route walk tells apart, by its text alone. The track
// Id is handed out only for a target of the track kind and has still to be looked up by the
// caller.
OutputKind outputKind(std::string_view target, std::string* trackId)
{
    // Cleared on each call so the caller cannot go on with an Id left from an earlier target.
    if (trackId)
        trackId->clear();
    if (target == "AudioOut/Main" || target == "AudioOut/Master")
        return OutputKind::main;
    if (target == "AudioOut/GroupTrack")
        return OutputKind::group;
    if (target.starts_with("AudioOut/External/"))
        return OutputKind::external;
    if (target.starts_with("AudioOut/Track.")) {
        if (trackId) {
            // 15 is the length of "AudioOut/Track.", so "AudioOut/Track.12/TrackIn" leaves "12".
            // Without a further slash the whole rest is the Id.
            const std::string_view rest = target.substr(15);
            *trackId = std::string(rest.substr(0, rest.find('/')));
        }
        return OutputKind::track;
    }
    // No output and an unknown target both end here; readTracks separates them by the target's
    // text and marks the unknown one unread.
    return OutputKind::none;
}

// Names a hardware output as the user counts it, from 1, while the target counts from 0. A channel
// "S1" is the second stereo pair, "3/4"; any other letter is a single channel, so "M2" gives "3".
std::string externalLabel(std::string_view target)
{
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole target is taken as
    // the channel.
    const std::string_view channel = target.substr(target.rfind('/') + 1);
    if (channel.size() < 2)
        return "Ext. Out " + std::string(channel);
    const std::optional<int64_t> index = tressom::parseInt64(channel.substr(1));
    // A channel that is not a letter with a number keeps its raw text in the label, so two
    // different ones stay distinct.
    if (!index || *index < 0)
        return "Ext. Out " + std::string(channel);
    if (channel[0] == 'S')
        return "Ext. Out " + std::to_string(*index * 2 + 1) + "/" + std::to_string(*index * 2 + 2);
    return "Ext. Out " + std::to_string(*index + 1);
}

bool sendIsOn(bool enabled, double level)
{
    // Strictly above the off level: a send resting exactly on it carries nothing. volumeIsOn draws
    // the same border for faders.
    return enabled && level > kOffLevel;
}

bool volumeIsOn(double level)
{
    return level > kOffLevel;
}

// A return is dry when no device in its chain is switched on, so an empty chain is dry and so is
// one where all devices are bypassed. A device without an On value counts as active. Only the
// devices directly in the chain are asked.
bool returnIsDry(const XMLElement& returnTrack)
{
    for (const XMLElement& device : returnTrack.element("DeviceChain/DeviceChain/Devices").childElements())
        if (valueText(device, "On/Manual") != "false")
            return false;
    return true;
}

// Live letters returns by their position, so one return can be A in a song and C in a larger set.
// Without the letter both have the same name in pathKind. "A-" alone and "A- x" stay as they are.
std::string returnName(const std::string& name)
{
    // "A-Reverb": a capital A to L, a hyphen and something after it.
    if (name.size() > 2 && name[0] >= 'A' && name[0] <= 'L' && name[1] == '-' && name[2] != ' ')
        return name.substr(2);
    return name;
}

// Joins the element names of the active devices in chain order, for instance "Reverb+Delay". It
// skips bypassed devices by the same test as returnIsDry, so switching one off changes both
// answers together.
std::string returnEffect(const XMLElement& returnTrack)
{
    std::string effect;
    for (const XMLElement& device : returnTrack.element("DeviceChain/DeviceChain/Devices").childElements())
        if (valueText(device, "On/Manual") != "false")
            effect += (effect.empty() ? "" : "+") + std::string(device.name());
    return effect;
}

// Reduces a track's routes to what can be compared between sets: whether some route misses every
// effect, and which effects the others pass. A track playing to Main and sending to "A-Reverb"
// with a Reverb on it is dry and has the one effect (Reverb, Reverb). Each `via` entry must be an
// index into `tracks`.
PathKind pathKind(const std::vector<Destination>& routes, const std::vector<Track>& tracks)
{
    PathKind kind;
    // A set, so the result does not depend on the order of routes or on how many of them pass the
    // same return.
    std::set<std::pair<std::string, std::string>> effects;
    for (const Destination& route : routes) {
        // A route to an unknown output is flagged and counts neither as dry nor as wet.
        if (route.unread) {
            kind.unread = true;
            continue;
        }
        bool wet = false;
        for (int v : route.via) {
            const Track& passed = tracks[size_t(v)];
            if (passed.kind == "ReturnTrack" && !passed.dryReturn) {
                wet = true;
                effects.insert({ passed.effect, returnName(passed.name) });
            }
        }
        kind.dry = kind.dry || !wet;
    }
    kind.effects.assign(effects.begin(), effects.end());
    return kind;
}

// "AudioIn/Track.7/PreFxOut" gives "7", the 7 skipped characters being "/Track.". A side-chain fed
// by something other than a track gives an empty string, and readTracks passes over it.
std::string sideChainTrackId(std::string_view target)
{
    const size_t at = target.find("/Track.");
    if (at == std::string_view::npos)
        return {};
    const std::string_view rest = target.substr(at + 7);
    return std::string(rest.substr(0, rest.find('/')));
}

} // namespace rules

// ---------------------------------------------------------------------------------------------
// Tempo and meter

TempoTimeline::TempoTimeline() : TempoTimeline(std::vector<TempoPoint> { { 0, 120 } }) {}

// Leaves the points sorted, never empty and with positive tempos, and m_seconds parallel to them
// with the second of each point. The queries depend on all of this: they take the first point
// unasked and divide by its tempo.
TempoTimeline::TempoTimeline(std::vector<TempoPoint> points)
{
    // A point that cannot be a tempo is left out; one repeating the one before it changes nothing.
    std::erase_if(points, [](const TempoPoint& p) { return !std::isfinite(p.beat) || !std::isfinite(p.bpm) || !(p.bpm > 0); });
    // A sudden tempo change is two points on one beat, the first ending the stretch before and the
    // second starting the next. A stable sort keeps them that way round.
    std::stable_sort(points.begin(), points.end(), [](const TempoPoint& a, const TempoPoint& b) { return a.beat < b.beat; });
    for (const TempoPoint& p : points)
        if (m_points.empty() || m_points.back().beat != p.beat || m_points.back().bpm != p.bpm)
            m_points.push_back(p);
    if (m_points.empty())
        m_points.push_back({ 0, 120 });
    m_seconds.resize(m_points.size());
    m_seconds[0] = 0;
    for (size_t i = 1; i < m_points.size(); ++i) {
        const TempoPoint& a = m_points[i - 1];
        const TempoPoint& b = m_points[i];
        // Each point's second is the one before plus the time the ramp between them takes; a step
        // adds nothing.
        m_seconds[i] = m_seconds[i - 1] + rules::rampSeconds(a.bpm, b.bpm, b.beat - a.beat);
    }
    // Seconds count from beat 0.
    const double zero = secondsAt(0);
    // The first point was provisionally put at second 0. If it lies at beat 4 with 120 BPM,
    // secondsAt(0) gave -2, and taking that off moves the point to second 2. The offset is held in
    // a variable because secondsAt itself reads the values being changed.
    for (double& s : m_seconds)
        s -= zero;
}

// The tempo in force at a beat. Before the first point its tempo holds, after the last point the
// last one. At a step the new tempo already applies: with 120 up to beat 8 and then 90, bpmAt(8)
// is 90.
double TempoTimeline::bpmAt(double beat) const
{
    auto it = std::upper_bound(m_points.begin(), m_points.end(), beat, [](double b, const TempoPoint& p) { return b < p.beat; });
    if (it == m_points.begin())
        return m_points.front().bpm;
    const TempoPoint& a = *std::prev(it);
    if (it == m_points.end())
        return a.bpm;
    return rules::rampTempo(a, *it, beat);
}

// Seconds from beat 0 to a beat, negative for beats before it. With 60 BPM at beat 0 rising to 120
// at beat 4, beat 2 has 90 BPM and gives 60·2/30·ln 1.5 = 1.62 s.
double TempoTimeline::secondsAt(double beat) const
{
    auto it = std::upper_bound(m_points.begin(), m_points.end(), beat, [](double b, const TempoPoint& p) { return b < p.beat; });
    // Ahead of the first point, time runs backwards evenly at that point's tempo.
    if (it == m_points.begin())
        return m_seconds.front() - (m_points.front().beat - beat) * 60.0 / m_points.front().bpm;
    const size_t i = size_t(it - m_points.begin()) - 1;
    const TempoPoint& a = m_points[i];
    // Only part of the ramp has been played, so it is measured to the tempo reached at this beat,
    // not to the tempo of the next point.
    const double bpm = it == m_points.end() ? a.bpm : rules::rampTempo(a, *it, beat);
    return m_seconds[i] + rules::rampSeconds(a.bpm, bpm, beat - a.beat);
}

// The inverse of secondsAt; beatAfterUnits needs it to place the loop jumps of unwarped clips on
// the beat line.
double TempoTimeline::beatAt(double seconds) const
{
    auto it = std::upper_bound(m_seconds.begin(), m_seconds.end(), seconds);
    if (it == m_seconds.begin())
        return m_points.front().beat - (m_seconds.front() - seconds) * m_points.front().bpm / 60.0;
    size_t i = size_t(it - m_seconds.begin()) - 1;
    // Of points at one moment (steps), the last.
    while (i + 1 < m_points.size() && m_seconds[i + 1] <= seconds && m_points[i + 1].beat <= m_points[i].beat)
        ++i;
    const TempoPoint& a = m_points[i];
    const double t = seconds - m_seconds[i];
    // After the last point, or where the next one is a step on the same beat, there is no slope
    // and the beats run evenly.
    if (i + 1 == m_points.size() || !(m_points[i + 1].beat > a.beat))
        return a.beat + t * a.bpm / 60.0;
    const TempoPoint& b = m_points[i + 1];
    // Tempo gained per beat. A nearly flat ramp is treated as even below, because the closed form
    // divides by this value.
    const double k = (b.bpm - a.bpm) / (b.beat - a.beat);
    if (std::abs(k) < 1e-12)
        return a.beat + t * a.bpm / 60.0;
    // Solves rampSeconds for the beat. From 60 to 120 BPM over 4 beats the slope is 15, and 1.62 s
    // gives 60·(1.5 − 1)/15 = 2 beats. expm1 keeps its digits for small slopes, where subtracting
    // 1 from exp would lose them.
    return a.beat + a.bpm * std::expm1(t * k / 60.0) / k;
}

namespace {
// Length of a bar in quarter-note beats, the unit of the timeline: 4/4 has 4, 6/8 has 3.
double barLength(const Meter& m)
{
    return double(m.numerator) * 4.0 / double(m.denominator);
}
} // namespace

MeterTimeline::MeterTimeline() : MeterTimeline(std::vector<MeterPoint> { { 0, {} } }) {}

// Leaves the points sorted, never empty and the first at or before beat 0, with m_bars holding the
// bar number at each point. Bar 1 starts at beat 0.
MeterTimeline::MeterTimeline(std::vector<MeterPoint> points)
{
    // barLength divides by the denominator and the bar counts divide by the bar length, so neither
    // part of a meter may be below 1.
    std::erase_if(points, [](const MeterPoint& p) { return !std::isfinite(p.beat) || p.meter.numerator < 1 || p.meter.denominator < 1; });
    std::stable_sort(points.begin(), points.end(), [](const MeterPoint& a, const MeterPoint& b) { return a.beat < b.beat; });
    // At one beat the last change holds; a meter that does not change starts no bar.
    for (const MeterPoint& p : points) {
        if (!m_points.empty() && std::abs(m_points.back().beat - p.beat) <= kBeatEpsilon)
            m_points.back().meter = p.meter;
        else if (m_points.empty() || !(m_points.back().meter == p.meter))
            m_points.push_back(p);
    }
    if (m_points.empty())
        m_points.push_back({ 0, {} });
    // Beats before the first change are counted in its meter, so bar numbers can start from beat
    // 0.
    if (m_points.front().beat > 0)
        m_points.insert(m_points.begin(), { 0, m_points.front().meter });
    m_bars.resize(m_points.size());
    // The first point is at beat 0 or earlier by now. At 0 it is bar 1; at beat -4 in 4/4 it is
    // bar 0.
    m_bars[0] = 1 + int64_t(std::floor(m_points[0].beat / barLength(m_points[0].meter)));
    for (size_t i = 1; i < m_points.size(); ++i) {
        const double beats = m_points[i].beat - m_points[i - 1].beat;
        // A change inside a bar cuts that bar short and starts a new one: 10 beats of 4/4 are 2.5
        // bars, rounded up to 3, so a first stretch from bar 1 is followed by bar 4. The small
        // subtraction keeps a rounding error just over a whole count from adding a bar.
        m_bars[i] = m_bars[i - 1] + int64_t(std::ceil(beats / barLength(m_points[i - 1].meter) - 1e-9));
    }
}

Meter MeterTimeline::meterAt(double beat) const
{
    auto it = std::upper_bound(m_points.begin(), m_points.end(), beat, [](double b, const MeterPoint& p) { return b < p.beat; });
    return it == m_points.begin() ? m_points.front().meter : std::prev(it)->meter;
}

// Counts whole bars from the last meter change. With 4/4 at beat 0 and 3/4 at beat 8, the change
// is at bar 3, and beat 12 lies one bar and one beat on, in bar 4 with offset 1. Beats before the
// first point count back from it.
BarPosition MeterTimeline::barAt(double beat) const
{
    auto it = std::upper_bound(m_points.begin(), m_points.end(), beat, [](double b, const MeterPoint& p) { return b < p.beat; });
    const size_t i = it == m_points.begin() ? 0 : size_t(it - m_points.begin()) - 1;
    const double length = barLength(m_points[i].meter);
    // A beat that rounding put just before a bar line counts as on it. The offset would then come
    // out slightly negative, which the max below turns into 0.
    const double bars = std::floor((beat - m_points[i].beat) / length + 1e-9);
    return { m_bars[i] + int64_t(bars), std::max(0.0, beat - m_points[i].beat - bars * length) };
}

// The beat a bar starts on, the reverse of barAt: with 4/4 at beat 0 and 3/4 at beat 8, bar 4
// starts at 8 + 1·3 = 11.
double MeterTimeline::barStart(int64_t bar) const
{
    auto it = std::upper_bound(m_bars.begin(), m_bars.end(), bar);
    const size_t i = it == m_bars.begin() ? 0 : size_t(it - m_bars.begin()) - 1;
    return m_points[i].beat + double(bar - m_bars[i]) * barLength(m_points[i].meter);
}

// ---------------------------------------------------------------------------------------------
// Tracks

bool Track::audibleAt(double beat) const
{
    // `silence` holds the beats where every followed route is closed, so any other beat is heard
    // on at least one output. A track with no route is silent throughout.
    return !covers(silence, beat);
}

// True as soon as part of the stretch is heard: with silence 4–8, the stretch 4–6 is hidden but
// 6–10 is not. An empty or reversed stretch is never audible.
bool Track::audibleDuring(double from, double to) const
{
    if (!(to > from))
        return false;
    // The silence is merged: one piece covering the whole stretch is the only way to hide it.
    const std::vector<Span> hidden = intersect(silence, { { from, to } });
    return !(hidden.size() == 1 && hidden[0].from <= from && hidden[0].to >= to);
}

// ---------------------------------------------------------------------------------------------
// Reading

class ModelReader {
public:
    // Keeps a reference to the model and appends to it, so the model must outlive the reader and
    // each reader is meant for one read() on a fresh model.
    ModelReader(PlaybackModel& model, const QString& setPath, const PlaybackModel::Options& options)
        : m(model), m_setPath(setPath), m_resolver(setPath), m_options(options)
    {
    }

    // The order of the steps matters. readRoutes follows outputs, sends and silences that
    // readTracks must have settled for all tracks; readSegments turns beats into seconds with the
    // tempo; indexFiles stores segment indices, so it comes after the last segment is added.
    void read(const ALSDocument& document)
    {
        const XMLElement liveSet = document.liveSet();
        if (!liveSet) {
            m.m_notes.push_back("the set holds no LiveSet");
            return;
        }
        // The main track goes under one of two element names. With neither, an empty element is
        // passed on and the default timelines stay.
        XMLElement main = liveSet.firstChild("MainTrack");
        if (!main)
            main = liveSet.firstChild("MasterTrack");
        readTempoAndMeter(main);
        readTracks(liveSet, main);
        readRoutes();
        readSegments();
        indexFiles();
    }

private:
    void note(std::string text) { m.m_notes.push_back(std::move(text)); }

    // Envelopes of a track by the pointee Id they automate.
    static std::vector<std::pair<std::string, XMLElement>> envelopes(const XMLElement& track)
    {
        std::vector<std::pair<std::string, XMLElement>> out;
        for (const XMLElement& envelope : track.element("AutomationEnvelopes/Envelopes").children("AutomationEnvelope"))
            out.emplace_back(valueText(envelope, "EnvelopeTarget/PointeeId"), envelope.element("Automation/Events"));
        return out;
    }

    // Finds the events automating a parameter by matching its AutomationTarget Id with the
    // envelope's pointee. An empty result means the parameter is not automated, and callers then
    // turn to its Manual value.
    static XMLElement envelopeOf(const std::vector<std::pair<std::string, XMLElement>>& list, const XMLElement& parameter)
    {
        const std::string id = attributeText(parameter.firstChild("AutomationTarget"), "Id");
        // Without this check a parameter with no Id would match an envelope with no pointee, both
        // being "".
        if (id.empty())
            return {};
        for (const auto& [pointee, events] : list)
            if (pointee == id)
                return events;
        return {};
    }

    // Events of a lane; `what` names it in notes. Booleans read "true"/"false".
    std::vector<LaneEvent> laneEvents(const XMLElement& events, const std::string& what)
    {
        std::vector<LaneEvent> out;
        for (const XMLElement& event : events.childElements()) {
            const char* timeText = event.attributeOrNull("Time");
            const char* valueAttr = event.attributeOrNull("Value");
            std::optional<double> time = rules::number(timeText);
            std::optional<double> value;
            // A boolean other than "true" or "false" is unreadable rather than off, so a damaged
            // event cannot silence a track.
            if (event.is("BoolEvent"))
                value = valueAttr && std::string_view(valueAttr) == "true" ? 1.0
                      : valueAttr && std::string_view(valueAttr) == "false" ? std::optional<double>(0.0) : std::nullopt;
            else
                value = rules::number(valueAttr);
            if (!time || !value) {
                note(what + ": event at Time " + quoted(timeText ? timeText : "") + " Value " + quoted(valueAttr ? valueAttr : "")
                     + " is unreadable; it is left out");
                continue;
            }
            out.push_back({ rules::eventBeat(*time), *value });
        }
        // Sorted after the times were moved to 0 or later, and stable, so of several events on one
        // beat the last in the set is the one that holds from there.
        std::stable_sort(out.begin(), out.end(), [](const LaneEvent& a, const LaneEvent& b) { return a.beat < b.beat; });
        return out;
    }

    // Fills both timelines from the main track's automation, and from the Manual value when a lane
    // has no usable event. Live plays the envelope where there is one, so Manual must not win over
    // it.
    void readTempoAndMeter(const XMLElement& main)
    {
        if (!main) {
            note("the set has no main track: 120 BPM and 4/4 throughout");
            return;
        }
        const auto lanes = envelopes(main);
        const XMLElement tempo = main.element("DeviceChain/Mixer/Tempo");
        const XMLElement meter = main.element("DeviceChain/Mixer/TimeSignature");

        std::vector<TempoPoint> tempoPoints;
        if (const XMLElement events = envelopeOf(lanes, tempo)) {
            for (const LaneEvent& e : laneEvents(events, "main track tempo")) {
                // The time formulas divide by the tempo and take its logarithm, so a tempo of zero
                // or less has no place on the timeline. It is reported here, as TempoTimeline
                // would drop it without a word.
                if (e.value <= 0) {
                    note("main track tempo: event at beat " + numberText(e.beat) + " has tempo " + numberText(e.value) + "; it is left out");
                    continue;
                }
                tempoPoints.push_back({ e.beat, e.value });
            }
        }
        // Also reached when an envelope exists but none of its events could be used. A missing or
        // non-positive Manual value ends at 120.
        if (tempoPoints.empty()) {
            const std::optional<double> manual = rules::number(tempo.firstChild("Manual").attributeOrNull("Value"));
            tempoPoints.push_back({ 0, manual && *manual > 0 ? *manual : 120.0 });
        }
        m.m_tempo = TempoTimeline(std::move(tempoPoints));

        std::vector<MeterPoint> meterPoints;
        // Reads one packed meter value, from an event or from Manual, and adds a point only if it
        // decodes. The values are whole-number codes, so they are parsed as integers and not
        // through laneEvents.
        const auto meterValue = [&](const std::string& text, double beat) {
            const std::optional<int64_t> value = tressom::parseInt64(text);
            const std::optional<Meter> read = value ? rules::meterFromValue(*value) : std::nullopt;
            if (!read) {
                note("main track meter: value " + quoted(text) + " at beat " + numberText(beat) + " is unreadable; it is left out");
                return;
            }
            meterPoints.push_back({ beat, *read });
        };
        if (const XMLElement events = envelopeOf(lanes, meter)) {
            for (const XMLElement& event : events.childElements()) {
                const std::optional<double> time = rules::number(event.attributeOrNull("Time"));
                if (!time) {
                    note("main track meter: event at Time " + quoted(attributeText(event, "Time")) + " is unreadable; it is left out");
                    continue;
                }
                meterValue(attributeText(event, "Value"), rules::eventBeat(*time));
            }
        }
        if (meterPoints.empty()) {
            const std::string manual = valueText(meter, "Manual");
            if (!manual.empty())
                meterValue(manual, 0);
        }
        // With no usable point the timeline falls back on its own default meter. Sorting and
        // dropping repeats is also done there.
        m.m_meter = MeterTimeline(std::move(meterPoints));
    }

    // What the set states about a track, kept at the same index as the model's track, so later
    // steps can return to the element.
    struct TrackSource {
        XMLElement element;
        // An Id of another track, still as text; "-1" means the track is in no group.
        std::string groupId;
        std::string outputTrackId;
        std::vector<std::pair<std::string, std::string>> sideChainIds; // (device, track Id)
    };

    // Works in two passes. The first creates every track and learns its Id; the second resolves
    // groups, outputs, sends and side-chains. A single pass could not do it, because a track may
    // point at one further down the list.
    void readTracks(const XMLElement& liveSet, const XMLElement& main)
    {
        std::vector<XMLElement> elements = liveSet.firstChild("Tracks").childElements();
        // The main track joins the list last, so the indices of the others follow the set's order.
        if (main)
            elements.push_back(main);
        // One flag per return, by position: true where the sends to that return leave before the
        // fader.
        std::vector<bool> sendsPre;
        for (const XMLElement& pre : liveSet.firstChild("SendsPre").children("SendPreBool"))
            sendsPre.push_back(attributeText(pre, "Value") == "true");

        std::unordered_map<std::string, int> byId;
        std::vector<int> returns;
        m.m_tracks.reserve(elements.size());
        m_sources.reserve(elements.size());
        for (const XMLElement& element : elements) {
            Track& track = m.m_tracks.emplace_back();
            track.index = int(m.m_tracks.size()) - 1;
            const bool isMain = element == main;
            track.kind = isMain ? "Main" : element.name();
            track.id = attributeText(element, "Id");
            track.name = valueText(element, "Name/EffectiveName");
            if (track.name.empty())
                track.name = valueText(element, "Name/UserName");
            if (isMain) {
                m.m_mainTrack = track.index;
                if (track.name.empty())
                    track.name = "Main";
            } else if (!track.id.empty()) {
                // The main track is not entered here. If an Id occurs twice, emplace keeps the
                // first track.
                byId.emplace(track.id, track.index);
            }
            if (track.kind == "ReturnTrack") {
                // Sends do not name their return: the n-th send of a track goes to the n-th entry
                // of this list, so the order of the set must be kept.
                returns.push_back(track.index);
                track.dryReturn = rules::returnIsDry(element);
                if (!track.dryReturn)
                    track.effect = rules::returnEffect(element);
            }
            TrackSource& source = m_sources.emplace_back();
            source.element = element;
            source.groupId = valueText(element, "TrackGroupId");
        }

        for (Track& track : m.m_tracks) {
            TrackSource& source = m_sources[size_t(track.index)];
            const XMLElement element = source.element;
            const XMLElement mixer = element.element("DeviceChain/Mixer");
            const auto lanes = envelopes(element);

            if (auto it = byId.find(source.groupId); it != byId.end() && source.groupId != "-1")
                track.group = it->second;

            track.output.target = valueText(element, "DeviceChain/AudioOutputRouting/Target");
            std::string targetId;
            track.output.kind = rules::outputKind(track.output.target, &targetId);
            switch (track.output.kind) {
            case OutputKind::main:
                track.output.label = "Main";
                break;
            case OutputKind::external:
                track.output.label = rules::externalLabel(track.output.target);
                break;
            case OutputKind::group:
                track.output.track = track.group;
                track.output.label = track.group >= 0 ? "Group" : "Group (none)";
                break;
            case OutputKind::track:
                if (auto it = byId.find(targetId); it != byId.end())
                    track.output.track = it->second;
                track.output.label = "Track";
                // A target naming a track the set does not hold leads nowhere the model can
                // follow.
                track.output.unread = track.output.track < 0;
                break;
            case OutputKind::none:
                track.output.label = track.kind == "GroupTrack" ? "Sends Only" : "None";
                // An empty target and "AudioOut/None" mean the track really has no output; any
                // other text of this kind is a target the model does not know.
                track.output.unread = !track.output.target.empty() && track.output.target != "AudioOut/None";
                break;
            }
            if (track.output.unread && track.index != m.m_mainTrack) {
                track.output.label = track.output.target;
                note(where(track) + ": output \"" + track.output.target + "\" is not one the model knows; it is taken as heard");
            }
            // The main track plays to its output; what reaches it reaches "Main".
            if (track.index == m.m_mainTrack && track.output.kind == OutputKind::none && track.output.target.empty()) {
                // Without this the main track would look like a track with no output, although it
                // is where the others end up.
                track.output.kind = OutputKind::main;
                track.output.label = "Main";
            }

            size_t sendIndex = 0;
            for (const XMLElement& holder : mixer.firstChild("Sends").children("TrackSendHolder")) {
                Send send;
                // A send beyond the last return gets -1, which routesFrom does not follow.
                send.returnTrack = sendIndex < returns.size() ? returns[sendIndex] : -1;
                send.preFader = sendIndex < sendsPre.size() && sendsPre[sendIndex];
                ++sendIndex;
                // Sets store the switch under EnabledByUser or under Active. The second is read
                // only when the first element is absent, and with neither the send counts as
                // enabled.
                std::string enabled = valueText(holder, "EnabledByUser");
                if (!holder.firstChild("EnabledByUser"))
                    enabled = valueText(holder, "Active");
                send.enabled = enabled != "false";
                const XMLElement level = holder.firstChild("Send");
                const std::optional<double> manual = rules::number(level.firstChild("Manual").attributeOrNull("Value"));
                send.level = manual.value_or(0);
                send.on = rules::sendIsOn(send.enabled, send.level);
                // A send automated above the off level is on while it is.
                if (!send.on && send.enabled) {
                    // Only a send that is off by its Manual level needs its envelope read. One
                    // event above the off level turns it on for the whole set, as sends carry no
                    // spans of their own.
                    if (const XMLElement events = envelopeOf(lanes, level)) {
                        for (const LaneEvent& e : laneEvents(events, where(track) + " send"))
                            send.on = send.on || rules::sendIsOn(true, e.value);
                    }
                }
                track.sends.push_back(send);
            }

            // One entry per track in index order, so both lists can be read by track index. They
            // stay apart because a pre-fader send is cut by the activator but not by the volume.
            m_speakerSilence.push_back(speakerSilence(track, mixer, lanes));
            m_volumeSilence.push_back(volumeSilence(track, mixer, lanes));
            track.ownSilence = unite(m_speakerSilence.back(), m_volumeSilence.back());

            const XMLElement devices = element.element("DeviceChain/DeviceChain/Devices");
            // Shifts of several pitch devices in one chain add up: +12 and -5 leave the track 7
            // semitones up.
            for (const XMLElement& device : devices.childElements())
                if (const std::optional<double> semitones = rules::auPitchSemitones(device))
                    track.devicePitch += *semitones;
            // Searches all levels below the chain, so side-chains of devices inside racks are
            // found too. One without a track as its input is left out.
            element.element("DeviceChain/DeviceChain").forEachDescendant("SideChain", [&](const XMLElement& sideChain) {
                if (valueText(sideChain, "OnOff/Manual") == "false")
                    return;
                const std::string target = valueText(sideChain, "RoutedInput/Routable/Target");
                const std::string id = rules::sideChainTrackId(target);
                if (id.empty())
                    return;
                SideChain chain;
                chain.device = sideChain.parent() ? sideChain.parent().name() : "";
                chain.target = target;
                // If the track is not in the set, the target text kept above still lets printed()
                // say what the device listens to.
                if (auto it = byId.find(id); it != byId.end())
                    chain.track = it->second;
                track.sideChains.push_back(chain);
            });
        }
    }

    static std::string where(const Track& track) { return "track " + track.name; }

    // Beats where its Speaker (the track activator) is off, its envelope included.
    std::vector<Span> speakerSilence(const Track& track, const XMLElement& mixer, const std::vector<std::pair<std::string, XMLElement>>& lanes)
    {
        // Activator events are steps: each value holds until the next event. True at 0, false at
        // 16 and true at 32 give silence 16–32.
        std::vector<Span> silent;
        const XMLElement speaker = mixer.firstChild("Speaker");
        if (speaker) {
            if (const XMLElement events = envelopeOf(lanes, speaker)) {
                const std::vector<LaneEvent> list = laneEvents(events, where(track) + " Speaker");
                for (size_t i = 0; i < list.size(); ++i) {
                    if (list[i].value != 0)
                        continue;
                    // The first event's value also holds for everything before it, so an off state
                    // there reaches back without limit.
                    const double from = i == 0 ? -kInfinity : list[i].beat;
                    const double to = i + 1 < list.size() ? list[i + 1].beat : kInfinity;
                    silent.push_back({ from, to });
                }
            } else if (valueText(speaker, "Manual") == "false") {
                // Manual counts only when no envelope drives the activator.
                silent.push_back({ -kInfinity, kInfinity });
            }
        }
        return normalised(std::move(silent));
    }

    // Beats where its Volume is at the off level, its envelope included (ramps cross it).
    std::vector<Span> volumeSilence(const Track& track, const XMLElement& mixer, const std::vector<std::pair<std::string, XMLElement>>& lanes)
    {
        // Volume moves in straight lines between events, so a silence can begin or end between two
        // of them. The first event's level holds before it and the last one's after it.
        std::vector<Span> silent;
        const XMLElement volume = mixer.firstChild("Volume");
        if (volume) {
            if (const XMLElement events = envelopeOf(lanes, volume)) {
                const std::vector<LaneEvent> list = laneEvents(events, where(track) + " Volume");
                if (!list.empty() && !rules::volumeIsOn(list.front().value))
                    silent.push_back({ -kInfinity, list.front().beat });
                for (size_t i = 0; i + 1 < list.size(); ++i) {
                    const LaneEvent& a = list[i];
                    const LaneEvent& b = list[i + 1];
                    const bool aOn = rules::volumeIsOn(a.value);
                    const bool bOn = rules::volumeIsOn(b.value);
                    // A step takes no time and leaves no span; a stretch loud at both ends never
                    // gets down to the off level, since it is a straight line.
                    if (!(b.beat > a.beat) || (aOn && bOn))
                        continue;
                    if (!aOn && !bOn) {
                        silent.push_back({ a.beat, b.beat });
                        continue;
                    }
                    // A ramp crosses the off level.
                    const double cross = a.beat + (kOffLevel - a.value) / (b.value - a.value) * (b.beat - a.beat);
                    silent.push_back(aOn ? Span { cross, b.beat } : Span { a.beat, cross });
                }
                if (!list.empty() && !rules::volumeIsOn(list.back().value))
                    silent.push_back({ list.back().beat, kInfinity });
            } else if (const std::optional<double> level = rules::number(volume.firstChild("Manual").attributeOrNull("Value"));
                       level && !rules::volumeIsOn(*level)) {
                silent.push_back({ -kInfinity, kInfinity });
            }
        }
        return normalised(std::move(silent));
    }

    // Every route from a track to an output, through groups, tracks and sends; `blocked` gathers
    // the silence of the tracks passed before this one.
    struct Route {
        // Where the route ends and which tracks it passed.
        Destination destination;
        // The beats at which this route is closed by the starting track or any track it passes.
        std::vector<Span> blocked;
    };

    // Past this many routes from one track the rest are not followed (returns sending to returns).
    static constexpr size_t kMaxRoutes = 4096;

    // Follows every way on from one track, depth first, and adds a route each time an output is
    // reached. `via` and `onPath` are shared by the whole walk and put back after each step, so
    // each destination takes its own copy of `via`. `bySend` stays true for all that follows once
    // a send was taken. The caller marks the starting track in `onPath`.
    void routesFrom(int index, std::vector<int>& via, std::vector<char>& onPath, bool bySend, const std::vector<Span>& blocked,
                    std::vector<Route>& out)
    {
        const Track& track = m.m_tracks[size_t(index)];
        const std::vector<Span>& speaker = m_speakerSilence[size_t(index)];
        // What leaves by the track's output is cut by everything that closed the route earlier, by
        // the activator and by the volume.
        const std::vector<Span> throughFader = unite(unite(blocked, speaker), m_volumeSilence[size_t(index)]);
        const auto onward = [&](int next, bool send, const std::vector<Span>& exitBlocked) {
            // A negative index has nothing to follow. A track already on this path is refused,
            // since returns that send to each other would otherwise be walked forever; the same
            // track may still be reached by another path.
            if (next < 0 || onPath[size_t(next)] || out.size() >= kMaxRoutes)
                return;
            onPath[size_t(next)] = 1;
            via.push_back(next);
            routesFrom(next, via, onPath, bySend || send, exitBlocked, out);
            via.pop_back();
            onPath[size_t(next)] = 0;
        };
        switch (track.output.kind) {
        case OutputKind::main:
        case OutputKind::external:
            // A track playing to Main is also cut whenever the main track itself is silent, while
            // one on an external output goes past the main track. The main track is not listed in
            // `via`.
            if (index != m.m_mainTrack && track.output.kind == OutputKind::main && m.m_mainTrack >= 0) {
                out.push_back({ { "Main", OutputKind::main, via, bySend }, unite(throughFader, m.m_tracks[size_t(m.m_mainTrack)].ownSilence) });
            } else {
                out.push_back({ { track.output.kind == OutputKind::main ? "Main" : track.output.label, track.output.kind, via, bySend },
                                throughFader });
            }
            break;
        case OutputKind::group:
        case OutputKind::track:
        case OutputKind::none:
            // An unknown output is taken as a place where the track is heard, so the track does
            // not wrongly count as silent.
            if (track.output.unread)
                out.push_back({ { track.output.target, track.output.kind, via, bySend, true }, throughFader });
            else
                onward(track.output.track, false, throughFader);
            break;
        }
        // A send before the fader is not silenced by it; the track activator silences every send.
        const std::vector<Span> beforeFader = unite(blocked, speaker);
        // Sends are followed whatever the output is, so a track without an output can still be
        // heard through a return.
        for (const Send& send : track.sends)
            if (send.on)
                onward(send.returnTrack, true, send.preFader ? beforeFader : throughFader);
    }

    void readRoutes()
    {
        const size_t count = m.m_tracks.size();
        std::vector<char> onPath(count, 0);
        std::vector<int> via;
        for (Track& track : m.m_tracks) {
            if (track.index == m.m_mainTrack) {
                // The main track is an end point: it has this one destination, and only its own
                // activator and volume can silence it.
                track.destinations.push_back({ track.output.kind == OutputKind::external ? track.output.label : "Main",
                                               track.output.kind, {}, false });
                track.silence = track.ownSilence;
                continue;
            }
            std::vector<Route> routes;
            onPath[size_t(track.index)] = 1;
            routesFrom(track.index, via, onPath, false, {}, routes);
            onPath[size_t(track.index)] = 0;
            if (routes.size() >= kMaxRoutes)
                note(where(track) + ": more than " + std::to_string(kMaxRoutes) + " routes; the rest are not followed");
            // Heard where some route is open.
            std::vector<Span> allBlocked { { -kInfinity, kInfinity } };
            for (Route& route : routes) {
                // A track is silent only while all of its routes are closed. A direct route closed
                // over 0–16 and a send closed over 8–32 leave it silent over 8–16. Starting from
                // the whole timeline makes a track with no route silent everywhere.
                allBlocked = intersect(allBlocked, route.blocked);
                track.destinations.push_back(std::move(route.destination));
            }
            track.silence = std::move(allBlocked);
        }
    }

    std::string clipWhere(const Track& track, const XMLElement& clip)
    {
        return where(track) + ", clip " + quoted(valueText(clip, "Name"));
    }

    // A number of the clip at `path`; when it does not read, a note and nothing.
    std::optional<double> clipNumber(const Track& track, const XMLElement& clip, std::string_view path, bool& bad)
    {
        // `bad` is shared by all numbers of one clip: the first that does not read writes the note
        // and sets it, and later ones stay quiet, so a clip is reported once. It is never cleared
        // here, and readClip tests it before using the values.
        const XMLElement e = clip.element(path);
        const char* text = e.attributeOrNull("Value");
        const std::optional<double> value = rules::number(text);
        if (!value && !bad) {
            bad = true;
            note(clipWhere(track, clip) + ": " + std::string(path) + " " + quoted(text ? text : "") + " is unreadable; the clip is skipped");
        }
        return value;
    }

    void readSegments()
    {
        for (Track& track : m.m_tracks) {
            // Only audio and MIDI tracks are read for clips; groups, returns and the main track
            // keep an empty segment list.
            if (track.kind != "AudioTrack" && track.kind != "MidiTrack")
                continue;
            const XMLElement events = m_sources[size_t(track.index)].element.arrangerEvents();
            const size_t first = m.m_segments.size();
            for (const XMLElement& clip : events.childElements()) {
                if (!clip.is("AudioClip") && !clip.is("MidiClip"))
                    continue;
                if (!rules::clipPlays(clip))
                    continue;
                readClip(track, clip);
            }
            // Sorts just this track's part, before any index into it is given out. Tracks and
            // files later hold such indices, so the segments must not be reordered afterwards.
            std::stable_sort(m.m_segments.begin() + std::ptrdiff_t(first), m.m_segments.end(),
                             [](const Segment& a, const Segment& b) { return a.startBeat < b.startBeat; });
            for (size_t i = first; i < m.m_segments.size(); ++i)
                track.segments.push_back(int(i));
        }
    }

    // Adds one segment, or nothing if part of the clip cannot be read, since a half-read clip
    // would claim to play something it does not. Each such case leaves a note.
    void readClip(const Track& track, const XMLElement& clip)
    {
        bool bad = false;
        Segment s;
        s.track = track.index;
        s.clipName = valueText(clip, "Name");
        s.midi = clip.is("MidiClip");
        std::optional<double> start;
        // CurrentStart is preferred and the Time attribute only stands in when that element is
        // absent. With neither, clipNumber is called for the missing element so that the clip is
        // noted and skipped.
        if (clip.firstChild("CurrentStart"))
            start = clipNumber(track, clip, "CurrentStart", bad);
        else if (const std::optional<double> time = rules::number(clip.attributeOrNull("Time")))
            start = time;
        else
            start = clipNumber(track, clip, "CurrentStart", bad);
        const std::optional<double> end = clipNumber(track, clip, "CurrentEnd", bad);
        // A clip without a Loop element starts at position 0 and does not loop.
        std::optional<double> loopStart = 0;
        std::optional<double> loopEnd = 0;
        std::optional<double> startRelative = 0;
        bool loopOn = false;
        if (const XMLElement loop = clip.firstChild("Loop")) {
            loopStart = clipNumber(track, clip, "Loop/LoopStart", bad);
            // A missing LoopEnd makes a loop of no length, which loopIsOn turns off.
            loopEnd = loop.firstChild("LoopEnd") ? clipNumber(track, clip, "Loop/LoopEnd", bad) : loopStart;
            if (loop.firstChild("StartRelative"))
                startRelative = clipNumber(track, clip, "Loop/StartRelative", bad);
            loopOn = valueText(loop, "LoopOn") == "true";
        }
        // Must come before the values are used, because an unreadable number is an empty optional.
        if (bad)
            return;
        s.startBeat = *start;
        s.endBeat = *end;
        // Later code takes each segment to have a length, so one shorter than the beat tolerance,
        // or running backwards, is not kept.
        if (!(s.endBeat > s.startBeat + kBeatEpsilon)) {
            note(clipWhere(track, clip) + ": ends at beat " + numberText(s.endBeat) + ", not after its start " + numberText(s.startBeat)
                 + "; the clip is skipped");
            return;
        }
        s.loop = { rules::loopIsOn(loopOn, *loopStart, *loopEnd), *loopStart, *loopEnd, *startRelative };

        if (s.midi) {
            for (const XMLElement& keyTrack : clip.element("Notes/KeyTracks").children("KeyTrack")) {
                const std::optional<int64_t> key = tressom::parseInt64(valueText(keyTrack, "MidiKey"));
                if (!key) {
                    note(clipWhere(track, clip) + ": MidiKey " + quoted(valueText(keyTrack, "MidiKey")) + " is unreadable; the clip is skipped");
                    return;
                }
                for (const XMLElement& event : keyTrack.firstChild("Notes").children("MidiNoteEvent")) {
                    // A disabled note does not sound. A note without the attribute counts as
                    // enabled.
                    if (attributeText(event, "IsEnabled") == "false")
                        continue;
                    const std::optional<double> time = rules::number(event.attributeOrNull("Time"));
                    const std::optional<double> duration = rules::number(event.attributeOrNull("Duration"));
                    if (!time || !duration) {
                        note(clipWhere(track, clip) + ": a note at Time " + quoted(attributeText(event, "Time")) + " Duration "
                             + quoted(attributeText(event, "Duration")) + " is unreadable; the clip is skipped");
                        return;
                    }
                    const std::optional<double> velocity = rules::number(event.attributeOrNull("Velocity"));
                    // An unreadable velocity becomes 100 and does not cost the clip, unlike time,
                    // duration and key, without which the note has no place.
                    s.notes.push_back({ *time, *duration, int(*key), velocity ? int(std::lround(*velocity)) : 100 });
                }
            }
            // The set groups notes by key, so they arrive key by key. playedNotes does a binary
            // search by time and needs them in time order.
            std::stable_sort(s.notes.begin(), s.notes.end(), [](const MidiNote& a, const MidiNote& b) { return a.time < b.time; });
        } else {
            // A clip counts as warped unless the set says it is not. That settles its units: beats
            // when warped, sample seconds when not.
            s.warped = valueText(clip, "IsWarped") != "false";
            s.warpMode = int(tressom::parseInt64(valueText(clip, "WarpMode")).value_or(0));
            // An absent pitch means no transposition, while one that is there but unreadable sets
            // `bad` and drops the clip below.
            if (clip.firstChild("PitchCoarse"))
                s.pitchCoarse = clipNumber(track, clip, "PitchCoarse", bad).value_or(0);
            if (clip.firstChild("PitchFine"))
                s.pitchFine = clipNumber(track, clip, "PitchFine", bad).value_or(0);
            if (s.warped) {
                for (const XMLElement& marker : clip.firstChild("WarpMarkers").children("WarpMarker")) {
                    const std::optional<double> seconds = rules::number(marker.attributeOrNull("SecTime"));
                    const std::optional<double> beat = rules::number(marker.attributeOrNull("BeatTime"));
                    if (!seconds || !beat) {
                        note(clipWhere(track, clip) + ": warp marker SecTime " + quoted(attributeText(marker, "SecTime")) + " BeatTime "
                             + quoted(attributeText(marker, "BeatTime")) + " is unreadable; the clip is skipped");
                        return;
                    }
                    s.markers.push_back({ *seconds, *beat });
                }
                // The search in markerPair needs the markers in beat order.
                std::stable_sort(s.markers.begin(), s.markers.end(), [](const WarpMarker& a, const WarpMarker& b) { return a.beat < b.beat; });
            }
            if (bad)
                return;
            // Reached only when nothing else was unreadable, so a skipped clip leaves no entry in
            // the file list.
            s.file = fileFor(rules::sampleFilePath(clip.element("SampleRef/FileRef"), m_setPath, m_resolver));
        }
        // Depends on the tempo having been read already. The seconds are stored because unwarped
        // clips run by time, not by beats.
        s.startSeconds = m.m_tempo.secondsAt(s.startBeat);
        s.endSeconds = m.m_tempo.secondsAt(s.endBeat);
        m.m_segments.push_back(std::move(s));
    }

    // Gives each distinct path one entry and returns its index. The size before the insertion is
    // the index a new file will get; for a known path emplace changes nothing and the earlier
    // index is returned.
    int fileFor(const std::string& path)
    {
        auto [it, added] = m.m_fileIndex.emplace(path, int(m.m_files.size()));
        if (added) {
            SampleFile& file = m.m_files.emplace_back();
            file.path = path;
            // Probing happens once per file, however many clips use it. Without a length,
            // pastFileEnd cannot tell where the sample ends.
            if (m_options.probeFiles && !path.empty())
                file.seconds = StemProbe::duration(QString::fromStdString(path));
        }
        return it->second;
    }

    // Lists for each file the segments that play it, over all tracks, in order of their start.
    // MIDI segments have no file and are passed over.
    void indexFiles()
    {
        // Segments are in track order, each track's by start: gather, then sort each file's once.
        for (size_t i = 0; i < m.m_segments.size(); ++i)
            if (m.m_segments[i].file >= 0)
                m.m_files[size_t(m.m_segments[i].file)].segments.push_back(int(i));
        for (SampleFile& file : m.m_files)
            std::stable_sort(file.segments.begin(), file.segments.end(),
                             [this](int a, int b) { return m.m_segments[size_t(a)].startBeat < m.m_segments[size_t(b)].startBeat; });
    }

    PlaybackModel& m;
    QString m_setPath;
    // One resolver serves all clips of the set.
    SampleResolver m_resolver;
    PlaybackModel::Options m_options;
    // Parallel to the model's tracks, by index.
    std::vector<TrackSource> m_sources;
    // Per track: where its activator is off, where its fader is down.
    std::vector<std::vector<Span>> m_speakerSilence;
    std::vector<std::vector<Span>> m_volumeSilence;
};

// The path serves to find the samples, which are referred to relative to the set; the document
// itself is already loaded.
PlaybackModel PlaybackModel::fromDocument(const ALSDocument& document, const QString& setPath, const Options& options)
{
    PlaybackModel model;
    ModelReader(model, setPath, options).read(document);
    return model;
}

// Returns nothing instead of throwing when the set cannot be opened, and then puts the path and
// the reason in `error`, which may be null.
std::optional<PlaybackModel> PlaybackModel::fromFile(const QString& setPath, std::string* error, const Options& options)
{
    const std::string file = setPath.toStdString();
    const auto fail = [&](const std::string& reason) -> std::optional<PlaybackModel> {
        if (error)
            *error = file + ": " + reason;
        return std::nullopt;
    };
    if (!QFileInfo(setPath).isFile())
        return fail(QFileInfo::exists(setPath) ? "not a file" : "no such file");
    std::unique_ptr<ALSDocument> document;
    // bad_alloc is itself a std::exception, so its handler has to stand before the general one to
    // give its own message.
    try {
        document = ALSDocument::load(setPath);
    } catch (const DocumentError& e) {
        return fail(e.what());
    } catch (const std::bad_alloc&) {
        return fail("not enough memory to open it");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    // A file can load well and still be something else, so the root and the LiveSet are checked
    // before any reading.
    if (!document->root().is("Ableton") || !document->liveSet())
        return fail("not a Live set (no Ableton/LiveSet element)");
    return fromDocument(*document, setPath, options);
}

PathKind PlaybackModel::pathKind(const Track& track) const
{
    return rules::pathKind(track.destinations, m_tracks);
}

// Compares the text exactly, so the path must have the form sampleFilePath returns; -1 means no
// segment plays it.
int PlaybackModel::fileIndex(const std::string& path) const
{
    auto it = m_fileIndex.find(path);
    return it == m_fileIndex.end() ? -1 : it->second;
}

namespace {
// Clip units from the span's start to a beat of it.
double elapsedUnits(const PlaybackModel& model, const Segment& segment, double beat)
{
    // MIDI and warped clips follow the beat, so tempo does not matter to them. An unwarped sample
    // runs in real time at its transposed speed: 4 beats at 120 BPM are 2 s, and at +12 semitones
    // they use 4 s of the sample.
    if (segment.midi || segment.warped)
        return beat - segment.startBeat;
    return (model.tempo().secondsAt(beat) - segment.startSeconds) * rules::unwarpedSpeed(segment.pitchCoarse, segment.pitchFine);
}

// The beat at which `units` clip units of the span have passed.
double beatAfterUnits(const PlaybackModel& model, const Segment& segment, double units)
{
    // The exact reverse of elapsedUnits: 4 units of an unwarped clip at speed 2 are 2 s, which at
    // 120 BPM are 4 beats.
    if (segment.midi || segment.warped)
        return segment.startBeat + units;
    return model.tempo().beatAt(segment.startSeconds + units / rules::unwarpedSpeed(segment.pitchCoarse, segment.pitchFine));
}

// One stretch of play without a jump: clip units [position, position + length) from elapsed.
struct Pass {
    // Clip units since the segment's start, not since the loop's.
    double elapsed = 0;
    // Where in the clip this stretch begins.
    double position = 0;
    double length = 0;
};

// Cuts a segment where its loop jumps. Loop 0–4 with start offset 1 over 10 beats gives three
// passes: position 1 for 3 beats, position 0 for 4, and position 0 for the remaining 3. Without a
// loop there is one pass over the full length.
std::vector<Pass> passes(const PlaybackModel& model, const Segment& segment)
{
    const double total = elapsedUnits(model, segment, segment.endBeat);
    std::vector<Pass> out;
    if (!segment.loop.on) {
        out.push_back({ 0, rules::loopedClipPosition(segment.loop, 0), total });
        return out;
    }
    const double loopLength = segment.loop.end - segment.loop.start;
    double elapsed = 0;
    while (elapsed < total - 1e-12 && out.size() < kMaxPasses) {
        const double position = rules::loopedClipPosition(segment.loop, elapsed);
        // Ahead of the loop the pass ends at the loop start, otherwise at the loop end.
        const double untilJump = segment.loop.startOffset + elapsed < 0 ? segment.loop.start - position : segment.loop.end - position;
        // Rounding can leave the position right at the loop end, with practically nothing until
        // the jump. A whole loop length is taken then, so the walk always moves on. The last pass
        // is cut to what is left of the segment.
        double length = std::min(untilJump > 1e-12 ? untilJump : loopLength, total - elapsed);
        out.push_back({ elapsed, position, length });
        elapsed += length;
    }
    return out;
}
} // namespace

std::optional<double> PlaybackModel::clipPosition(const Segment& segment, double beat) const
{
    // The end is exclusive, so where one clip ends as the next begins, the beat belongs to the
    // next alone.
    if (beat < segment.startBeat || beat >= segment.endBeat)
        return std::nullopt;
    return rules::loopedClipPosition(segment.loop, elapsedUnits(*this, segment, beat));
}

std::optional<Moment> PlaybackModel::momentAt(const Segment& segment, double beat) const
{
    if (segment.midi)
        return std::nullopt;
    const std::optional<double> position = clipPosition(segment, beat);
    if (!position)
        return std::nullopt;
    Moment moment;
    double speed = 1;
    if (segment.warped) {
        moment.sampleSeconds = rules::warpedSampleSeconds(segment.markers, *position);
        // Sample seconds per beat times beats per second is the playing speed. At 0.5 s a beat,
        // 120 BPM gives 1 and 90 BPM gives 0.75, which in Re-Pitch is about 5 semitones down.
        speed = rules::warpedSecondsPerBeat(segment.markers, *position) * m_tempo.bpmAt(beat) / 60.0;
    } else {
        moment.sampleSeconds = *position;
        speed = rules::unwarpedSpeed(segment.pitchCoarse, segment.pitchFine);
    }
    const double devicePitch = segment.track >= 0 ? m_tracks[size_t(segment.track)].devicePitch : 0;
    moment.pitch = rules::clipPitch(segment, devicePitch, speed);
    const std::optional<double> fileSeconds = segment.file >= 0 ? m_files[size_t(segment.file)].seconds : std::nullopt;
    // Play past the end of a file is silent though the clip goes on. With an unknown length, the
    // moment counts as sounding unless it lies before the sample's start.
    moment.sounding = !rules::pastFileEnd(moment.sampleSeconds, fileSeconds);
    return moment;
}

std::vector<Segment> PlaybackModel::expandLoops(const Segment& segment) const
{
    // An unlooped segment comes back as it is, its notes included.
    if (!segment.loop.on)
        return { segment };
    std::vector<Segment> out;
    for (const Pass& pass : passes(*this, segment)) {
        Segment piece = segment;
        // Unwarped clips loop in sample seconds, so jumps are turned back into beats through the
        // tempo, and the seconds are then taken anew from those beats.
        piece.startBeat = beatAfterUnits(*this, segment, pass.elapsed);
        piece.endBeat = beatAfterUnits(*this, segment, pass.elapsed + pass.length);
        piece.startSeconds = m_tempo.secondsAt(piece.startBeat);
        piece.endSeconds = m_tempo.secondsAt(piece.endBeat);
        // Each piece starts at its own position with no loop and no offset, so clipPosition gives
        // the same answer for it as for the looped segment.
        piece.loop = { false, pass.position, pass.position + pass.length, 0 };
        // The notes still belong to the whole loop and would be wrong for a single pass;
        // playedNotes on the looped segment gives them at their beats.
        piece.notes.clear();
        out.push_back(std::move(piece));
    }
    return out;
}

// The notes as heard on the timeline. With the clip starting at beat 16, loop 0–4, start offset 1
// and a length of 10, a note at 2 sounds at 17, 21 and 25, once in each pass.
std::vector<PlayedNote> PlaybackModel::playedNotes(const Segment& segment) const
{
    std::vector<PlayedNote> out;
    if (!segment.midi)
        return out;
    for (const Pass& pass : passes(*this, segment)) {
        const double from = pass.position;
        const double to = pass.position + pass.length;
        // The tolerance keeps a note that rounding put just before the pass, and the same amount
        // at the end leaves a note on the loop end to the next pass. A note starting earlier than
        // the pass is not picked up in the middle.
        auto it = std::lower_bound(segment.notes.begin(), segment.notes.end(), from - 1e-9,
                                   [](const MidiNote& n, double t) { return n.time < t; });
        for (; it != segment.notes.end() && it->time < to - 1e-9; ++it) {
            const double beat = segment.startBeat + pass.elapsed + (it->time - from);
            // A note does not ring across a loop jump or the clip's end: one at 3 with duration 2
            // in a loop ending at 4 lasts 1 beat.
            const double duration = std::min(it->duration, to - it->time);
            out.push_back({ beat, duration, it->key, it->velocity });
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Printing

std::string meterText(const Meter& meter)
{
    return std::to_string(meter.numerator) + "/" + std::to_string(meter.denominator);
}

namespace {
std::string spansText(const std::vector<Span>& spans)
{
    std::string text;
    for (const Span& s : spans)
        text += (text.empty() ? "" : ", ") + numberText(s.from) + "–" + numberText(s.to);
    return text;
}

std::string signedText(double value)
{
    // A negative number brings its own sign, so only zero and above get a plus; zero prints as
    // +0.00.
    return (value >= 0 ? "+" : "") + fixed(value, 2);
}
} // namespace

// Writes the whole model as text for people to read: tempo and meter, then each track with its
// routes, sends, side-chains, silences and clips, and the reader's notes last. Numbers are
// rounded, so equal text does not prove equal play.
std::string printed(const PlaybackModel& model)
{
    std::string out;
    out += "Tempo:";
    for (const TempoPoint& p : model.tempo().points())
        out += " beat " + numberText(p.beat) + " (bar " + std::to_string(model.barNumber(p.beat)) + ") " + numberText(p.bpm) + " BPM;";
    out += "\nMeter:";
    for (const MeterPoint& p : model.meter().points())
        out += " beat " + numberText(p.beat) + " (bar " + std::to_string(model.barNumber(p.beat)) + ") " + meterText(p.meter) + ";";
    out += "\n";
    const auto& tracks = model.tracks();
    // A negative index, such as a send without a return, prints as a question mark instead of
    // reaching outside the list.
    const auto trackName = [&](int index) { return index >= 0 ? quoted(tracks[size_t(index)].name) : std::string("?"); };
    for (const Track& track : tracks) {
        out += "\n" + track.kind + " " + quoted(track.name) + ": output " + track.output.label;
        if (track.output.track >= 0)
            out += " " + trackName(track.output.track);
        if (track.kind == "ReturnTrack")
            out += track.dryReturn ? "; dry" : "; effect";
        if (track.devicePitch != 0)
            out += "; AUPitch " + signedText(track.devicePitch);
        out += "\n";
        if (track.destinations.empty())
            out += "  reaches no output\n";
        for (const Destination& d : track.destinations) {
            out += "  to " + d.output;
            if (d.bySend)
                out += " by send";
            for (int v : d.via)
                out += " via " + trackName(v);
            out += "\n";
        }
        for (const Send& send : track.sends)
            if (send.on)
                out += "  send to " + trackName(send.returnTrack) + " at " + numberText(send.level) + (send.preFader ? " (pre)" : "") + "\n";
        for (const SideChain& chain : track.sideChains)
            out += "  side-chain of " + chain.device + " listens to " + (chain.track >= 0 ? trackName(chain.track) : quoted(chain.target)) + "\n";
        if (!track.silence.empty())
            out += "  silent at beats " + spansText(track.silence) + "\n";
        for (int index : track.segments) {
            const Segment& s = model.segments()[size_t(index)];
            out += "  beats " + numberText(s.startBeat) + "–" + numberText(s.endBeat) + " (" + fixed(s.startSeconds, 3) + "–"
                 + fixed(s.endSeconds, 3) + " s, bar " + std::to_string(model.barNumber(s.startBeat)) + ") " + quoted(s.clipName);
            if (s.loop.on)
                out += " loop " + numberText(s.loop.start) + "–" + numberText(s.loop.end) + " from " + numberText(s.loop.startOffset);
            else
                out += " from " + numberText(s.loop.start + s.loop.startOffset);
            if (s.midi) {
                // Counts notes after looping, so a single stored note heard in three passes counts
                // as 3.
                out += " MIDI, " + std::to_string(model.playedNotes(s).size()) + " notes played";
            } else {
                // Audio segments always have a file, since readClip gives them one even when the
                // path is empty; MIDI segments do not and must stay in the other branch.
                const SampleFile& file = model.files()[size_t(s.file)];
                out += " " + quoted(file.path) + (file.seconds ? " (" + fixed(*file.seconds, 3) + " s)" : "");
                out += s.warped ? " warped, " + std::to_string(s.markers.size()) + " markers, mode " + std::to_string(s.warpMode) : " unwarped";
                // Shows the state at the clip's first beat only; under a moving tempo the pitch of
                // a Re-Pitch clip changes later on.
                if (const std::optional<Moment> moment = model.momentAt(s, s.startBeat))
                    out += ", pitch " + signedText(moment->pitch) + ", sample at " + fixed(moment->sampleSeconds, 3) + " s";
            }
            out += "\n";
        }
    }
    if (!model.notes().empty()) {
        out += "\nNotes:\n";
        for (const std::string& n : model.notes())
            out += "  " + n + "\n";
    }
    return out;
}

} // namespace playback
