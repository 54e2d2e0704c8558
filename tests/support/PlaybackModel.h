#pragma once
// What a loaded Live set plays, read straight from its XML: tempo and meter over time, every
// arrangement clip as one segment (sample file, span in beats and seconds, loop, sample position
// and pitch at any moment, MIDI notes), and per track whether it is heard and where its sound
// goes. An oracle for the builds: it shares no code with the merger, the renderer or TempoMap;
// which file a sample reference plays is the core's SampleResolver, the rule every part shares.
// Each rule of how Live reads a field sits in one function of `playback::rules`.
// Uses the core library only (no test framework), so tools link it. Nothing here throws.
#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class SampleResolver;

class ALSDocument;
class XMLElement;

namespace playback {

// The level Live writes for a volume or send turned all the way down.
inline constexpr double kOffLevel = 0.0003162277571;

// The open end of a span that runs on for ever.
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A half-open stretch of arrangement beats [from, to).
struct Span {
    double from = 0;
    double to = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

struct TempoPoint {
    double beat = 0;
    double bpm = 120;
};

struct Meter {
    int numerator = 4;
    int denominator = 4;
    friend bool operator==(const Meter&, const Meter&) = default;
};

// "7/8".
std::string meterText(const Meter& meter);

struct MeterPoint {
    double beat = 0;
    Meter meter;
};

// Where a beat falls in the bars: bar 1 starts at beat 0.
struct BarPosition {
    int64_t bar = 1;
    double beatInBar = 0;
};

// Tempo over arrangement beats. Points in set order (stable by beat): two points at one beat
// make a step, points at different beats a ramp linear in beats; the first value holds before
// the first point and the last after the last.
class TempoTimeline {
public:
    TempoTimeline();
    explicit TempoTimeline(std::vector<TempoPoint> points);

    // At a step, the value after it.
    double bpmAt(double beat) const;
    // Seconds from beat 0 (negative before it), integrated exactly over ramps.
    double secondsAt(double beat) const;
    double secondsBetween(double from, double to) const { return secondsAt(to) - secondsAt(from); }
    // The inverse of secondsAt.
    double beatAt(double seconds) const;
    const std::vector<TempoPoint>& points() const { return m_points; }

private:
    std::vector<TempoPoint> m_points;
    // Seconds at each point's beat.
    std::vector<double> m_seconds;
};

// Meter over arrangement beats: steps only. A change starts a new bar where it stands.
class MeterTimeline {
public:
    MeterTimeline();
    explicit MeterTimeline(std::vector<MeterPoint> points);

    Meter meterAt(double beat) const;
    BarPosition barAt(double beat) const;
    // The beat where a bar (1-based) starts.
    double barStart(int64_t bar) const;
    const std::vector<MeterPoint>& points() const { return m_points; }

private:
    std::vector<MeterPoint> m_points;
    // Bar number at each point's beat (the bar that starts there).
    std::vector<int64_t> m_bars;
};

enum class OutputKind {
    main,     // the main output
    external, // an output of the audio interface ("Ext. Out" and a channel pair)
    group,    // into its group track
    track,    // into another track
    none,     // nowhere ("Sends Only" on a group, "No Output")
};

struct Output {
    OutputKind kind = OutputKind::none;
    // The routing target as the set writes it ("AudioOut/External/S1").
    std::string target;
    // "Main", "Ext. Out 3/4", "Group", "Track", "Sends Only" (a group), "None".
    std::string label;
    // The track it goes into (group or track kind); -1 otherwise.
    int track = -1;
    // A target the model does not know ("AudioOut/Foo", a track Id that is not there).
    bool unread = false;
};

struct Send {
    int returnTrack = -1; // index into PlaybackModel::tracks
    double level = 0;     // Send/Manual
    bool enabled = true;  // EnabledByUser (Live 12), Active (Live 11)
    bool preFader = false;
    bool on = false;      // sendIsOn
};

// A route that ends at an output of the set.
struct Destination {
    // The final output: "Main" or "Ext. Out 3/4".
    std::string output;
    OutputKind kind = OutputKind::main;
    // Tracks the sound passes after its own, in order (groups, tracks it is routed into, returns).
    std::vector<int> via;
    bool bySend = false;
    // Ends at an output the model cannot read (PlaybackModel::notes names it): taken as heard.
    bool unread = false;
};

struct SideChain {
    std::string device;  // the device's element name ("Compressor2")
    std::string target;  // its input routing target
    int track = -1;      // the track it listens to; -1 when it names none
};

struct Track {
    int index = -1;
    // Element name: AudioTrack, MidiTrack, GroupTrack, ReturnTrack; "Main" for the main track.
    std::string kind;
    std::string id;
    std::string name;
    int group = -1; // its group track's index
    Output output;
    std::vector<Send> sends;
    std::vector<SideChain> sideChains;
    // AUPitch devices switched on, in semitones.
    double devicePitch = 0;
    // Its own switch and fader (Speaker, Volume, with their envelopes): beats where it is silent.
    std::vector<Span> ownSilence;
    // Beats where nothing of it reaches an output: every route blocked by a track activator off
    // or a fader down on the way (a send before the fader passes its own fader), or no route at
    // all (a Sends Only group without a send that is on).
    std::vector<Span> silence;
    // Routes to outputs; empty when it reaches nothing.
    std::vector<Destination> destinations;
    // Its segments by start beat (indexes into PlaybackModel::segments).
    std::vector<int> segments;
    // A return track that passes its sound on as it came (rules::returnIsDry); else its effect
    // (rules::returnEffect).
    bool dryReturn = false;
    std::string effect;

    bool reachesOutput() const { return !destinations.empty(); }
    bool audibleAt(double beat) const;
    // Heard somewhere in [from, to).
    bool audibleDuring(double from, double to) const;
};

struct WarpMarker {
    double seconds = 0;
    double beat = 0;
};

// A clip's loop in its own units: beats of the clip when warped, seconds of the sample when not.
struct ClipLoop {
    bool on = false; // looping (loopIsOn)
    double start = 0;
    double end = 0;
    // Where play begins, from `start` (StartRelative); negative runs in before the loop.
    double startOffset = 0;
};

struct MidiNote {
    double time = 0; // clip units (beats), as the clip holds it
    double duration = 0;
    int key = 60;
    int velocity = 100;
};

// A note as heard: arrangement beats.
struct PlayedNote {
    double beat = 0;
    double duration = 0;
    int key = 60;
    int velocity = 100;
};

// One arrangement clip as it plays.
struct Segment {
    int track = -1;
    std::string clipName;
    bool midi = false;
    double startBeat = 0;
    double endBeat = 0;
    double startSeconds = 0;
    double endSeconds = 0;
    ClipLoop loop;
    // Audio.
    int file = -1; // index into PlaybackModel::files
    bool warped = true;
    int warpMode = 0;
    std::vector<WarpMarker> markers; // warped clips, sorted by beat
    double pitchCoarse = 0;
    double pitchFine = 0; // cents
    // MIDI: enabled notes in clip units, sorted by time.
    std::vector<MidiNote> notes;
};

struct SampleFile {
    // The file as the set references it, resolved against the set's folder.
    std::string path;
    // Seconds, when the file is there to measure.
    std::optional<double> seconds;
    // Its segments by start beat.
    std::vector<int> segments;
};

// The sound of a segment at one beat.
struct Moment {
    // Seconds into the sample file (audio).
    double sampleSeconds = 0;
    // Semitones (clip transpose and detune, track pitch devices; in Re-Pitch the speed's).
    double pitch = 0;
    // False past the file's end.
    bool sounding = true;
};

// How a track's sound reaches the outputs (rules::pathKind): straight, that is through groups,
// tracks and dry returns only, and through which effect returns (their names, sorted).
struct PathKind {
    bool dry = false;
    // Each effect return passed: (its effect, its name), sorted. Two returns holding the same
    // devices are the same effect, whatever their names.
    std::vector<std::pair<std::string, std::string>> effects;
    // Some route ends at an output the model cannot read: the kind is not known whole.
    bool unread = false;
};

class PlaybackModel {
public:
    struct Options {
        // Measure sample files (StemProbe) for their ends.
        bool probeFiles = true;
    };

    // The model of a loaded set; setPath (the .als) resolves relative sample references.
    static PlaybackModel fromDocument(const ALSDocument& document, const QString& setPath, const Options& options);
    static PlaybackModel fromDocument(const ALSDocument& document, const QString& setPath)
    {
        return fromDocument(document, setPath, Options());
    }
    // Loads the set first: nothing when it cannot be read, with "<file>: <reason>" in *error.
    static std::optional<PlaybackModel> fromFile(const QString& setPath, std::string* error, const Options& options);
    static std::optional<PlaybackModel> fromFile(const QString& setPath, std::string* error)
    {
        return fromFile(setPath, error, Options());
    }

    const TempoTimeline& tempo() const { return m_tempo; }
    const MeterTimeline& meter() const { return m_meter; }
    // Every track in document order (returns included), the main track last.
    const std::vector<Track>& tracks() const { return m_tracks; }
    // Every arrangement clip that plays, by track then start beat.
    const std::vector<Segment>& segments() const { return m_segments; }
    const std::vector<SampleFile>& files() const { return m_files; }
    // The sample file at that resolved path; -1 when no segment plays it.
    int fileIndex(const std::string& path) const;
    // What was read and could not be used ("track Bass, clip Riff: LoopEnd "nan" is unreadable;
    // the clip is skipped").
    const std::vector<std::string>& notes() const { return m_notes; }
    int mainTrack() const { return m_mainTrack; }
    // Bar of a beat, for findings ("bar 5").
    int64_t barNumber(double beat) const { return m_meter.barAt(beat).bar; }
    // The kinds of path the track's routes take (rules::pathKind).
    PathKind pathKind(const Track& track) const;

    // Where the clip is in its own units (beats warped, sample seconds unwarped) at a beat of its
    // span; nothing outside [startBeat, endBeat).
    std::optional<double> clipPosition(const Segment& segment, double beat) const;
    // The audio heard at a beat of the span; nothing outside it and for MIDI.
    std::optional<Moment> momentAt(const Segment& segment, double beat) const;
    // A looped segment as one segment per pass (each with its loop off); others as they are.
    // For printing and tests: the equivalence compares loops whole.
    std::vector<Segment> expandLoops(const Segment& segment) const;
    // The notes of a MIDI segment as heard, over every pass of its loop, cut at the span's end.
    std::vector<PlayedNote> playedNotes(const Segment& segment) const;

private:
    TempoTimeline m_tempo;
    MeterTimeline m_meter;
    std::vector<Track> m_tracks;
    std::vector<Segment> m_segments;
    std::vector<SampleFile> m_files;
    std::unordered_map<std::string, int> m_fileIndex;
    std::vector<std::string> m_notes;
    int m_mainTrack = -1;

    friend class ModelReader;
};

// Tempo, meter, each track's route and one line per segment; the notes at the end.
std::string printed(const PlaybackModel& model);

// How Live reads each field: one function per rule.
namespace rules {

// A number of the set: finite, from the whole text; "nan", "inf", "1e999" give nothing.
std::optional<double> number(const char* text);
// Automation event times: the initial event (-63072000) and anything before beat 0 count at 0.
double eventBeat(double time);
// Live's meter value: (numerator - 1) + 99 × log2(denominator).
std::optional<Meter> meterFromValue(int64_t value);
// Tempo between two points at different beats: linear in beats.
double rampTempo(const TempoPoint& a, const TempoPoint& b, double beat);
// Seconds across `beats` of a ramp from bpm `from` to bpm `to` (exact integral of 60/bpm).
double rampSeconds(double from, double to, double beats);
// A clip plays when it sits in an arrangement lane (not a clip slot or take lane) and is not
// deactivated (Disabled).
bool clipPlays(const XMLElement& clip);
// LoopOn "true" with LoopEnd above LoopStart; otherwise the clip does not loop.
bool loopIsOn(bool loopOn, double loopStart, double loopEnd);
// Clip units `elapsed` after the span's start: from start + startOffset, wrapping back to the
// loop's start at its end when it loops (a negative offset runs in before wrapping).
double loopedClipPosition(const ClipLoop& loop, double elapsed);
// Sample seconds at a clip beat by warp markers (sorted by beat): linear between markers,
// extrapolating the outer pairs past the ends; one marker at the sample's own 120 BPM.
double warpedSampleSeconds(const std::vector<WarpMarker>& markers, double clipBeat);
// Sample seconds per clip beat at a clip beat (the slope warpedSampleSeconds follows).
double warpedSecondsPerBeat(const std::vector<WarpMarker>& markers, double clipBeat);
// An unwarped clip runs through its sample at this many sample seconds per real second: Live
// resamples it by its transpose (PitchCoarse 12 is twice as fast).
double unwarpedSpeed(double pitchCoarse, double pitchFine);
// WarpMode 3 is Re-Pitch: the sample's pitch follows its speed and the transpose is off.
bool isRePitch(int warpMode);
// Semitones heard: transpose + detune/100 + the track's pitch devices; in Re-Pitch
// 12·log2(speed) + the devices.
double clipPitch(const Segment& segment, double devicePitch, double rePitchSpeed);
// Past the file's end, when its length is known, a clip is silent.
bool pastFileEnd(double sampleSeconds, std::optional<double> fileSeconds);
// The sample file of a FileRef: the file the core's SampleResolver finds (relative path, Path,
// then the project folder by name and size), else the Path, or where the relative path leads
// when there is none; the older layout (RelativePath elements, an empty Dir one folder up, and
// Name) against the set's folder when the file is there, else where its search hint (PathHint)
// says.
std::string sampleFilePath(const XMLElement& fileRef, const QString& setPath);
// The same with the set's resolver, which looks up the project folder once for all references.
std::string sampleFilePath(const XMLElement& fileRef, const QString& setPath, SampleResolver& resolver);
// An AUPitch plug-in (its AuPluginInfo Name) switched on: its Pitch parameter in semitones,
// (Manual - 0.5) × 48; nothing for another device.
std::optional<double> auPitchSemitones(const XMLElement& device);
// The kind of an output routing target; the track Id it names in *trackId.
OutputKind outputKind(std::string_view target, std::string* trackId);
// "Ext. Out 3/4" for "AudioOut/External/S1", "Ext. Out 3" for ".../M2".
std::string externalLabel(std::string_view target);
// A send carries sound when it is enabled and above the off level.
bool sendIsOn(bool enabled, double level);
// A fader carries sound above the off level.
bool volumeIsOn(double level);
// A return track with no device switched on in its chain passes its sound on dry, as a group
// does (a template's stems bus, the shipped template's "TRACKS"); one with a device switched on
// is an effect return, heard as wet. Told apart by the devices alone, never by the name.
bool returnIsDry(const XMLElement& returnTrack);
// A return's name as paths name it: Live's letter prefix ("A-Reverb") left out.
std::string returnName(const std::string& name);
// What an effect return does to the sound: its devices switched on, by kind, in order
// ("Eq8+Reverb"). Returns holding the same devices are one effect, whatever their names.
std::string returnEffect(const XMLElement& returnTrack);
// The kind of one route: dry when it passes no effect return (groups, tracks and dry returns
// pass the sound on as it came), else through each effect return it passes. A track's kind is
// the union over its routes: dry when some route is.
PathKind pathKind(const std::vector<Destination>& routes, const std::vector<Track>& tracks);
// The track a side-chain input listens to: the Id in "AudioIn/Track.<Id>/...".
std::string sideChainTrackId(std::string_view target);

} // namespace rules

} // namespace playback
