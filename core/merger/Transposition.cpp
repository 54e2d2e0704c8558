/*
 * Moves songs to another key by editing their tracks, clips and key texts in place.
 * transposeBaseSong picks the tracks to move, passes them to transposeTracks and then rewrites the
 * locator names. For each track not kept at pitch, transposeTracks shifts the MIDI notes and
 * either warps and repitches the audio clips or appends a pitch device to the audio track. Warping
 * follows the song's tempo points, so that an unwarped clip, whose loop is held in seconds, gets
 * markers and a loop in beats. Pitches that had to be limited come back as a list that
 * pitchClampWarning turns into text.
 */
#include "merger/Transposition.h"

#include "document/ALSDocument.h"
#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/AUPitch.h"
#include "merger/ClipSlots.h"
#include "merger/MergePasses.h"
#include "merger/PlacementKeys.h"
#include "merger/TrackNames.h"
#include "merger/WarpMarkers.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace ALSMerger {

using tressom::qs;

namespace {

// Pitch class of a root letter; -1 for any other character.
int rootPitchClass(QChar letter)
{
    // Only capitals are listed; transposeKey upper-cases the letter before asking.
    static constexpr std::array<std::pair<char16_t, int>, 7> roots { {
        { u'C', 0 }, { u'D', 2 }, { u'E', 4 }, { u'F', 5 }, { u'G', 7 }, { u'A', 9 }, { u'B', 11 } } };
    for (const auto& [name, pitchClass] : roots)
        if (letter.unicode() == name)
            return pitchClass;
    return -1;
}

// Key names indexed by pitch class from C at 0; transposeKey picks this table when the root was
// written with "#".
const std::array<QLatin1StringView, 12>& sharpNames()
{
    static const std::array<QLatin1StringView, 12> names { QLatin1StringView("C"), QLatin1StringView("C#"),
        QLatin1StringView("D"), QLatin1StringView("D#"), QLatin1StringView("E"), QLatin1StringView("F"),
        QLatin1StringView("F#"), QLatin1StringView("G"), QLatin1StringView("G#"), QLatin1StringView("A"),
        QLatin1StringView("A#"), QLatin1StringView("B") };
    return names;
}

// The same pitch classes spelled with flats. Only the entries at 1, 3, 6, 8 and 10 differ from
// sharpNames, so the two tables must keep the same order.
const std::array<QLatin1StringView, 12>& flatNames()
{
    static const std::array<QLatin1StringView, 12> names { QLatin1StringView("C"), QLatin1StringView("Db"),
        QLatin1StringView("D"), QLatin1StringView("Eb"), QLatin1StringView("E"), QLatin1StringView("F"),
        QLatin1StringView("Gb"), QLatin1StringView("G"), QLatin1StringView("Ab"), QLatin1StringView("A"),
        QLatin1StringView("Bb"), QLatin1StringView("B") };
    return names;
}

// The AUPitch device of one transposition, made on first use from the resource (at most once per
// call of transposeTracks); every audio track gets a copy.
class DeviceTemplate {
public:
    explicit DeviceTemplate(int64_t semitones) : m_semitones(semitones) {}

    XMLElement device()
    {
        // The flag is set before the attempt, so a template that is missing or does not parse is
        // not tried again for each track. The caller then gets an empty element, which
        // appendPitchDevice turns down.
        if (!m_tried) {
            m_tried = true;
            if (const std::optional<std::string>& text = auPitchTemplate())
                m_holder = pitchDeviceDocument(*text, m_semitones);
        }
        return m_holder ? m_holder->root() : XMLElement();
    }

private:
    int64_t m_semitones;
    bool m_tried = false;
    // Owns the nodes behind the element device() returns, so that element must not be used after
    // this object is gone.
    std::unique_ptr<ALSDocument> m_holder;
};

// The tempo warpFromTempoPoints gives the clip's start, which it lays at song beat 0.
double startTempo(const TempoPoints& points)
{
    // The floor of 1 BPM keeps the divisions by the tempo away from zero; a song without tempo
    // points counts as 120.
    return points.empty() ? 120.0 : std::max(1.0, points.front().second);
}

// An unwarped clip that repeats its loop (seconds of the sample) over a span longer than one pass
// at the tempo.
bool loopsAtTempo(const XMLElement& clip, double bpm)
{
    // bpm / 60 is beats per second: at 120 BPM a loop of 4 seconds takes 8 beats, so a clip
    // spanning 16 beats repeats it.
    return spanExceedsLoopPass(clip, bpm / 60);
}

// Replaces the clip's warp markers (a WarpMarkers child appended when missing) by the (beat,
// second) pairs, Ids from 0.
void writeWarpMarkers(const XMLElement& clip, const std::vector<std::pair<double, double>>& markers)
{
    XMLElement warpMarkers = clip.firstChild("WarpMarkers");
    // The element is const here, so the child is added through a copy of the handle, which edits
    // the same node.
    if (!warpMarkers)
        warpMarkers = XMLElement(clip).addChild("WarpMarkers");
    // The old markers go first: left in, they would mix with the new ones and could repeat their
    // Ids, which start at 0 again.
    while (pugi::xml_node child = warpMarkers.node().first_child())
        warpMarkers.node().remove_child(child);
    int64_t id = 0;
    for (const auto& [beat, second] : markers) {
        XMLElement marker = warpMarkers.addChild("WarpMarker");
        marker.setAttribute("Id", std::to_string(id++));
        marker.setAttribute("SecTime", tressom::formatNumberKeepingPoint(second));
        marker.setAttribute("BeatTime", tressom::formatNumberKeepingPoint(beat));
    }
}

// A looping unwarped clip made warped: its sample keeps its own speed at the tempo, its loop and
// start offset turn from seconds into beats at that tempo, and its span stays, so the loop still
// repeats to the clip's end.
void warpLoopAtTempo(const XMLElement& clip, double bpm)
{
    auto beats = [&](double seconds) { return seconds * bpm / 60; };
    const XMLElement loop = clip.firstChild("Loop");
    const double loopEnd = childNumber(loop, "LoopEnd").value_or(0);
    // A loop that ends at the sample's start still needs a second marker: one beat on.
    const double lastSecond = loopEnd > 0 ? loopEnd : 60 / bpm;
    // A tempo or loop end so large that the beat overflows stops the work before anything is
    // written, so the clip stays unwarped and whole.
    if (!std::isfinite(beats(lastSecond)))
        return;
    // Two markers are enough for one steady speed: at 120 BPM a loop end of 4 seconds gives (0, 0)
    // and (8, 4).
    writeWarpMarkers(clip, { { 0.0, 0.0 }, { beats(lastSecond), lastSecond } });
    // Values that are missing, unreadable or too large in beats are left as they stand.
    auto toBeats = [&](const XMLElement& parent, const char* name) {
        if (std::optional<double> seconds = childNumber(parent, name); seconds && std::isfinite(beats(*seconds)))
            setChildValue(parent, name, tressom::formatNumberKeepingPoint(beats(*seconds)));
    };
    for (const char* name : { "LoopStart", "LoopEnd", "StartRelative", "OutMarker", "HiddenLoopStart", "HiddenLoopEnd" })
        toBeats(loop, name);
    if (const XMLElement scroller = clip.firstChild("ScrollerTimePreserver"))
        for (const char* name : { "LeftTime", "RightTime" })
            toBeats(scroller, name);
    setChildValue(clip, "IsWarped", "true");
}

bool keptAtPitch(const XMLElement& track, const QSet<QString>& keptNames)
{
    // The kept names are matched exactly, so the set has to hold names as effectiveName gives
    // them, case included.
    const QString name = qs(effectiveName(track).value_or(std::string()));
    return isNoShiftName(name) || isClickOrGuideName(name) || keptNames.contains(name);
}

} // namespace

std::unique_ptr<ALSDocument> pitchDeviceDocument(std::string_view templateText, int64_t semitones)
{
    std::unique_ptr<ALSDocument> holder;
    // A parse failure ends here as a null result, so a bad template costs the device but does not
    // stop the transposition.
    try {
        holder = ALSDocument::fromXMLText(templateText);
    } catch (const std::exception&) {
        return nullptr;
    }
    const XMLElement device = holder ? holder->root() : XMLElement();
    if (!device)
        return nullptr;
    // The shift is written both to the parameter and to the device's state; setting only one would
    // leave the two disagreeing.
    setAUPitchParameter(device, semitones);
    setAUPitchState(device, semitones);
    return holder;
}

XMLElement appendPitchDevice(const XMLElement& track, const XMLElement& device, const FreshIdSupplier& freshId,
                             int64_t& counter)
{
    const XMLElement devices = track.element("DeviceChain/DeviceChain/Devices");
    if (!device || !devices)
        return {};
    // A copy is needed because the device belongs to the template's own document and serves
    // several tracks.
    const XMLElement copy(devices.node().append_copy(device.node()));
    // The copy carries the template's Ids, which would repeat with every track that gets the
    // device.
    renewDeviceIds(copy, freshId, counter);
    return copy;
}

QString transposeKey(const QString& key, int64_t semitones)
{
    qsizetype at = 0;
    while (at < key.size() && key[at] == u' ')
        ++at;
    if (at == key.size())
        return key;
    // Upper-casing lets "a minor" count as A, and the result is then written with a capital. In
    // "bb" the first letter is the root and the second the flat.
    const int pitchClass = rootPitchClass(key[at].toUpper());
    if (pitchClass < 0)
        return key;
    ++at;
    int accidental = 0;
    if (at < key.size() && key[at] == u'#') {
        accidental = 1;
        ++at;
    } else if (at < key.size() && key[at] == u'b') {
        accidental = -1;
        ++at;
    }
    // Reduced first, so no semitone count overflows the sum.
    int index = int((pitchClass + accidental + semitones % 12) % 12);
    // The remainder keeps the sign of the sum: C moved by -1 gives -1, which becomes 11, B. After
    // this the index lies within 0 to 11, as the name tables need.
    if (index < 0)
        index += 12;
    const auto& names = accidental == 1 ? sharpNames() : flatNames();
    // Whatever follows the root is kept: "A#m" moved by 3 gives 9 + 1 + 3 = 13, index 1, so "C#m".
    return names[size_t(index)] + key.mid(at);
}

QString transposeKeyTags(const QString& text, int64_t semitones)
{
    // The second group starts and ends on a character that is not white space but may hold spaces
    // between, so "A minor" is taken whole. transposeKey changes only its root.
    static const QRegularExpression pattern(QStringLiteral("(Key:\\s*)([^}/\\s](?:[^}/]*[^}/\\s])?)"));
    if (!pattern.isValid())
        return text;
    std::vector<QRegularExpressionMatch> matches;
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(text); it.hasNext();)
        matches.push_back(it.next());
    if (matches.empty())
        return text;
    // Replaced from the last match to the first, since a new key can be longer than the old one
    // and would shift the offsets of the matches behind it. "{Key: C / Key: G}" moved by 1 becomes
    // "{Key: Db / Key: Ab}".
    QString out = text;
    for (auto match = matches.rbegin(); match != matches.rend(); ++match)
        out.replace(match->capturedStart(0), match->capturedLength(0),
                    match->captured(1) + transposeKey(match->captured(2).trimmed(), semitones));
    return out;
}

bool isNoShiftName(const std::optional<QString>& name)
{
    if (!name)
        return false;
    QString letters;
    // Walks whole code points, not UTF-16 halves, so a letter outside the basic plane is tested as
    // one character.
    for (const char32_t c : name->toLower().toUcs4())
        if (QChar::isLetterOrNumber(c))
            letters += QString::fromUcs4(&c, 1);
    return letters.contains(QLatin1String("noshift"));
}

std::optional<double> clipLoopSeconds(const XMLElement& clip)
{
    const XMLElement loop = clip.firstChild("Loop");
    const std::optional<double> end = childNumber(loop, "LoopEnd");
    if (!end)
        return std::nullopt;
    const double length = *end - childNumber(loop, "LoopStart").value_or(0);
    // The negated test also turns down a NaN, which "length <= 0" would let through.
    if (!(length > 0))
        return std::nullopt;
    return length;
}

void warpFromTempoPoints(const XMLElement& clip, const TempoPoints& points)
{
    // A repeating loop is handled first and apart: the steps below move the clip's end to the last
    // marker and would cut the repeats off.
    if (const double bpm = startTempo(points); loopsAtTempo(clip, bpm)) {
        warpLoopAtTempo(clip, bpm);
        return;
    }
    const double start = childNumber(clip, "CurrentStart").value_or(0);
    const double end = childNumber(clip, "CurrentEnd").value_or(start);
    // Without a readable loop length the clip's own span is used, and a negative span counts as
    // none.
    const double seconds = std::max(clipLoopSeconds(clip).value_or(end - start), 0.0);

    // (beat, second) along the tempo points, from the sample's start at beat 0.
    std::vector<std::pair<double, double>> markers { { 0.0, 0.0 } };
    // Each stretch between two points runs at the tempo of its first point. With points (0, 120)
    // and (8, 60) the first stretch lasts 8 * 60 / 120 = 4 seconds, which gives the marker (8, 4).
    double secondsSoFar = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        secondsSoFar += (points[i + 1].first - points[i].first) * 60 / std::max(1.0, points[i].second);
        markers.emplace_back(points[i + 1].first, secondsSoFar);
    }
    // Bound as copies on purpose: the emplace_back below may move the vector's storage and leave
    // references dangling.
    const auto [lastBeat, lastSecond] = markers.back();
    // The last tempo, like every other, counts as at least 1 BPM, so the beats keep rising.
    const double lastTempo = points.empty() ? 120.0 : std::max(1.0, points.back().second);
    // A sample that outlasts the last point runs on at the last tempo. In the example above, 10
    // seconds of sample leave 6 at 60 BPM, so the closing marker is (14, 10).
    if (seconds > lastSecond)
        markers.emplace_back(lastBeat + lastTempo * (seconds - lastSecond) / 60, seconds);
    // A clip without length under one tempo would get a single marker and no length: it is made
    // warped as it stands instead.
    if (markers.size() < 2) {
        setChildValue(clip, "IsWarped", "true");
        return;
    }

    writeWarpMarkers(clip, markers);

    const double finalBeat = markers.back().first;
    setChildValue(clip, "IsWarped", "true");
    // The start stays and the end follows the last marker, so the example clip at beat 0 now ends
    // at beat 14.
    setChildValue(clip, "CurrentEnd", tressom::formatNumberKeepingPoint(start + finalBeat));
    if (XMLElement loop = clip.firstChild("Loop")) {
        setChildValue(loop, "LoopEnd", tressom::formatNumberKeepingPoint(finalBeat));
        setChildValue(loop, "HiddenLoopEnd", tressom::formatNumberKeepingPoint(finalBeat));
    }
}

void warpForPitchShift(const XMLElement& clip, const std::optional<TempoPoints>& points)
{
    // Read once before any edit, because the steps below switch IsWarped on and the later test
    // needs the state the clip came with.
    const bool warped = clip.firstChild("IsWarped").attributeValue("Value") == std::optional<std::string>("true");
    if (!warped) {
        // The mark has to be set before warping, which may turn LoopStart from seconds into beats.
        // A clip that was already warped gets no mark.
        const char* loopStart = clip.element("Loop/LoopStart").attributeOrNull("Value");
        XMLElement(clip).setAttribute(nativeWarpMark, loopStart ? loopStart : "0");
        // Its own markers, or IsWarped switched on as it stands, would leave its loop in seconds.
        const TempoPoints tempo = points.value_or(TempoPoints {});
        if (loopsAtTempo(clip, startTempo(tempo))) {
            warpFromTempoPoints(clip, tempo);
            setChildValue(clip, "WarpMode", "4");
            return;
        }
    }
    // The span in beats and the highest marker beat show whether the clip's own markers cover
    // enough of it to be kept.
    const double length = childNumber(clip, "CurrentEnd").value_or(0) - childNumber(clip, "CurrentStart").value_or(0);
    std::optional<double> top;
    for (const XMLElement& marker : clip.firstChild("WarpMarkers").children("WarpMarker"))
        if (std::optional<double> beat = tressom::parseFiniteDouble(marker.attributeOrNull("BeatTime")))
            top = top ? std::max(*top, *beat) : *beat;

    // For a span of 32 beats a top marker at 16 keeps the existing markers, one at 8 has them
    // replaced. The check for a positive length matters: a clip without length and markers would
    // otherwise pass as covered, since 0 >= 0.
    if (warped || !points || (length > 0 && top.value_or(0) >= length * 0.5)) {
        setChildValue(clip, "IsWarped", "true");
        setChildValue(clip, "WarpMode", "4");
        return;
    }
    warpFromTempoPoints(clip, *points);
    setChildValue(clip, "WarpMode", "4");
}

void shiftMidiNotes(const XMLElement& clip, int64_t semitones)
{
    clip.forEachDescendant("KeyTrack", [&](const XMLElement& keyTrack) {
        XMLElement midiKey = keyTrack.firstChild("MidiKey");
        const char* text = midiKey.attributeOrNull("Value");
        const std::optional<int64_t> key = text ? tressom::parseInt64(std::string_view(text)) : std::nullopt;
        // A key that is missing or no number leaves its KeyTrack as it is.
        if (!key)
            return;
        // Summed wide: no pair of int64 values overflows it.
        const __int128 moved = __int128(*key) + semitones;
        // Keys beyond the range stop at its edge, so 120 and 122 raised by 12 both become 127, and
        // shifting back does not restore them.
        midiKey.setAttribute("Value", std::to_string(moved < 0 ? 0 : moved > 127 ? 127 : int(moved)));
    });
}

// ---- The driver's transposition passes (MergePasses.h) -----------------------------------------

void transposeLocatorKeys(const std::vector<XMLElement>& locators, int64_t semitones)
{
    // Not just a shortcut: even a shift of 0 would respell some keys, "Cb" for one as "B".
    if (semitones == 0)
        return;
    for (const XMLElement& locator : locators) {
        XMLElement name = locator.firstChild("Name");
        if (!name)
            continue;
        const QString value = qs(name.attributeValue("Value").value_or(std::string()));
        if (value.contains(QLatin1String("Key:")))
            name.setAttribute("Value", tressom::ss(transposeKeyTags(value, semitones)));
    }
}

QString pitchClampWarning(const PitchClamp& clamp, const QString& song)
{
    // Adds the plus that number text lacks; zero gets no sign. It takes a 128-bit value because
    // the wanted pitch may lie beyond 64 bits.
    const auto signedText = [](__int128 value) {
        return (value > 0 ? QStringLiteral("+") : QString()) + tressom::decimalText(value);
    };
    return clamp.track + QStringLiteral(" in ") + song + QStringLiteral(": ") + signedText(clamp.wanted)
        + QStringLiteral(" semitones is beyond Live's range; set to ") + signedText(clamp.set);
}

std::vector<PitchClamp> transposeTracks(const std::vector<XMLElement>& tracks, int64_t semitones,
                                        const std::optional<EventList>& tempoEvents, bool auPitch,
                                        const FreshIdSupplier& freshId, int64_t& counter, const QSet<QString>& keptNames)
{
    std::vector<PitchClamp> clamps;
    if (semitones == 0)
        return clamps;
    std::optional<TempoPoints> points;
    // Without tempo events the points stay unset, and warpForPitchShift then keeps the existing
    // markers unless the clip repeats its loop.
    if (tempoEvents)
        points = tempoPoints(*tempoEvents);
    DeviceTemplate deviceTemplate(semitones);

    for (const XMLElement& track : tracks) {
        if (keptAtPitch(track, keptNames))
            continue;
        // Only clips below ArrangerAutomation are moved; a clip held elsewhere in the track keeps
        // its pitch.
        for (const XMLElement& automation : track.descendants("ArrangerAutomation")) {
            if (!auPitch) {
                automation.forEachDescendant("AudioClip", [&](const XMLElement& clip) {
                    // Warping comes before the pitch is set, so that the clip keeps its timing
                    // when it is transposed.
                    warpForPitchShift(clip, points);
                    // The producer's own clip pitch is part of the song: the key change adds to it.
                    const std::optional<double> own
                        = tressom::parseFiniteDouble(clip.firstChild("PitchCoarse").attributeOrNull("Value"));
                    // A pitch that is missing or unreadable counts as 0, others are rounded: 3 in
                    // the clip and a shift of -5 give -2. Saturating and summing wide keeps
                    // extreme values from overflowing.
                    const __int128 wanted = __int128(own ? tressom::saturatingInt64(std::round(*own)) : 0) + semitones;
                    const int set = int(std::clamp<__int128>(wanted, -livePitchRange, livePitchRange));
                    setChildValue(clip, "PitchCoarse", std::to_string(set));
                    // Leaves only the callback for this clip; the remaining clips are still
                    // handled.
                    if (wanted == set)
                        return;
                    const QString name = qs(effectiveName(track).value_or(std::string()));
                    // Clips of one track name that wanted the same pitch share one entry, so the
                    // user is not told the same thing clip after clip.
                    const bool known = std::any_of(clamps.begin(), clamps.end(), [&](const PitchClamp& c) {
                        return c.track == name && c.wanted == wanted;
                    });
                    if (!known)
                        clamps.push_back({ name, wanted, set });
                });
            }
            // Runs in both modes, since the device is only given to audio tracks.
            automation.forEachDescendant("MidiClip", [&](const XMLElement& clip) { shiftMidiNotes(clip, semitones); });
        }
        // An empty freshId means no Ids can be given out, so no device is added.
        if (auPitch && track.is("AudioTrack") && freshId)
            appendPitchDevice(track, deviceTemplate.device(), freshId, counter);
    }
    return clamps;
}

std::vector<PitchClamp> transposeBaseSong(const XMLElement& root, int64_t semitones, const EventList& tempoEvents,
                                          bool auPitch, const FreshIdSupplier& freshId, int64_t& counter,
                                          const QSet<QString>& keptNames)
{
    // Leaves before the locators too, so a song in its own key is not touched at all.
    if (semitones == 0)
        return {};
    const XMLElement liveSet = root.firstChild("LiveSet");
    const std::vector<XMLElement> children = liveSet.firstChild("Tracks").childElements();
    std::vector<XMLElement> tracks;
    // Grouped tracks are the song proper: as soon as there is one, tracks outside the groups keep
    // their pitch.
    for (const XMLElement& child : children)
        if (trackGroupId(child) != "-1")
            tracks.push_back(child);
    // With no grouped track, every audio and MIDI track at the top of the list is taken instead.
    if (tracks.empty())
        for (const XMLElement& child : children)
            if (child.is("AudioTrack") || child.is("MidiTrack"))
                tracks.push_back(child);
    std::vector<PitchClamp> clamps = transposeTracks(tracks, semitones, tempoEvents, auPitch, freshId, counter, keptNames);
    // The locator names follow the same shift, so a "Key:" tag names the key that is now heard.
    transposeLocatorKeys(liveSet.element("Locators/Locators").children("Locator"), semitones);
    return clamps;
}

} // namespace ALSMerger
