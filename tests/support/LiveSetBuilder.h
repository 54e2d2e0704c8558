#pragma once
// Builds Live-shaped set XML for tests: tracks of each kind with names, groups, colours,
// routing, sends, clip slots and arrangement clips; returns; the main track's tempo and meter
// lanes; locators, scenes, SendsPre, the groove pool, linked track groups and NextPointeeId.
// Live 11 spellings (MasterTrack, Active, IsSongTempoMaster) or Live 12 ones (MainTrack,
// EnabledByUser, IsSongTempoLeader). Most tests build a few elements inline and assert on them.
#include "document/TrackElements.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ALSDocument;

namespace testsupport {

enum class Spelling { live11, live12 };

// The send level Live writes for a send that is off (the core's own value).
using ALSMerger::kSendOff;

struct WarpMarkerSpec {
    double secTime = 0;
    double beatTime = 0;
};

struct NoteSpec {
    double time = 0;
    double duration = 1;
    int velocity = 100;
};

struct KeyTrackSpec {
    int midiKey = 60;
    std::vector<NoteSpec> notes;
};

struct ClipSpec {
    // The clip's Time attribute and its CurrentStart/CurrentEnd.
    double time = 0;
    double start = 0;
    double end = 4;
    std::string name;
    int color = -1;
    bool warped = true;
    double loopStart = 0;
    double loopEnd = 4;
    bool loopOn = false;
    std::vector<WarpMarkerSpec> warpMarkers;
    double fadeIn = 0;
    double fadeOut = 0;
    // Audio clips: the sample reference (absolute Path; relative form and its type).
    std::string path;
    std::string relativePath;
    std::string relativePathType = "0";
    int64_t originalFileSize = 0;
    int grooveId = -1;
    // MIDI clips.
    std::vector<KeyTrackSpec> keyTracks;

    static ClipSpec at(double time, double length)
    {
        ClipSpec c;
        c.time = c.start = time;
        c.end = time + length;
        c.loopEnd = length;
        return c;
    }
    // A clip from start to end with that name.
    static ClipSpec spanning(double start, double end, std::string name)
    {
        ClipSpec c = at(start, end - start);
        c.name = std::move(name);
        return c;
    }
};

// A MIDI clip whose key 60 plays one note on its first beat.
inline ClipSpec noteClip(double time, double length)
{
    ClipSpec c = ClipSpec::at(time, length);
    c.keyTracks.push_back({ 60, { { 0, 1, 100 } } });
    return c;
}

// One automation envelope of a track or the main track.
struct EnvelopeSpec {
    int64_t pointeeId = 0;
    // (time, value); the kind is FloatEvent unless `enumEvents` or `boolEvents` (0 is "false").
    std::vector<std::pair<double, double>> events;
    bool enumEvents = false;
    bool boolEvents = false;
};

struct TrackSpec {
    std::string kind; // AudioTrack, MidiTrack, GroupTrack, ReturnTrack
    int64_t id = 0;
    std::optional<std::string> name; // nothing: no Name element at all
    std::optional<std::string> userName;
    int64_t groupId = -1;
    bool writeGroupId = true;
    std::optional<int> color;
    std::optional<std::string> outputTarget; // nothing: derived from the kind
    std::optional<std::string> upperDisplay;
    std::optional<std::string> lowerDisplay;
    bool writeOutputRouting = true;
    // Send/Manual values, one TrackSendHolder each.
    std::vector<std::string> sends;
    // Clip slots of the main sequencer (audio/MIDI) and of the freeze sequencer; -1 follows the
    // set's scene count.
    int clipSlots = -1;
    int freezeSlots = -1;
    int groupSlots = -1;
    std::vector<ClipSpec> clips;
    int64_t linkedTrackGroupId = -1;
    std::vector<std::string> devices; // element names of devices in DeviceChain/DeviceChain/Devices
    std::vector<std::string> plugins; // PlugName of plug-in devices after them ("AbleSet Cues")
    std::vector<EnvelopeSpec> envelopes;
    std::vector<std::string> controllerTargets; // "ControllerTargets.N" element names
    // Automation target Ids of the mixer's volume, pan and track activator, and of each device's
    // on switch in order (filled by the builder).
    int64_t volumeTargetId = 0;
    int64_t panTargetId = 0;
    int64_t speakerTargetId = 0;
    std::vector<int64_t> deviceOnTargetIds;

    TrackSpec& inGroup(int64_t group) { groupId = group; return *this; }
    TrackSpec& withColor(int c) { color = c; return *this; }
    TrackSpec& routedTo(std::string target, std::string upper = {}, std::string lower = {})
    {
        outputTarget = std::move(target);
        upperDisplay = std::move(upper);
        lowerDisplay = std::move(lower);
        return *this;
    }
    TrackSpec& withSends(std::vector<std::string> levels) { sends = std::move(levels); return *this; }
    TrackSpec& withSlots(int main, int freeze = -1) { clipSlots = main; freezeSlots = freeze; return *this; }
    TrackSpec& withClip(ClipSpec clip) { clips.push_back(std::move(clip)); return *this; }
    TrackSpec& withUserName(std::string n) { userName = std::move(n); return *this; }
    TrackSpec& withDevice(std::string d) { devices.push_back(std::move(d)); return *this; }
    TrackSpec& withPlugin(std::string plugName) { plugins.push_back(std::move(plugName)); return *this; }
    TrackSpec& linkedTo(int64_t group) { linkedTrackGroupId = group; return *this; }
    TrackSpec& withEnvelope(EnvelopeSpec e) { envelopes.push_back(std::move(e)); return *this; }
    TrackSpec& withControllerTarget(std::string name) { controllerTargets.push_back(std::move(name)); return *this; }
};

struct LocatorSpec {
    double time = 0;
    std::string name;
};

class LiveSetBuilder {
public:
    explicit LiveSetBuilder(Spelling spelling = Spelling::live12);

    // Tracks in document order. References stay valid while the builder lives.
    TrackSpec& audio(const std::string& name, int64_t groupId = -1);
    TrackSpec& midi(const std::string& name, int64_t groupId = -1);
    TrackSpec& group(const std::string& name, int64_t groupId = -1);
    TrackSpec& returnTrack(const std::string& name, const std::string& outputTarget = "AudioOut/Main");
    // A track of any element name (for odd cases).
    TrackSpec& track(const std::string& kind, std::optional<std::string> name, int64_t groupId = -1);

    // Main track lanes: the initial values (at -63072000) and further events.
    LiveSetBuilder& tempo(double bpm);
    LiveSetBuilder& tempoEvent(double time, double bpm);
    LiveSetBuilder& meter(int liveValue);
    LiveSetBuilder& meterEvent(double time, int liveValue);
    LiveSetBuilder& withoutTempoLane();

    LiveSetBuilder& locator(double time, const std::string& name);
    // Scene count of Scenes (0 writes an empty Scenes element); also the default slot count.
    LiveSetBuilder& scenes(int count);
    LiveSetBuilder& withoutScenes();
    LiveSetBuilder& sendsPre(int count);
    LiveSetBuilder& groove(int64_t id, const std::string& name);
    LiveSetBuilder& linkedTrackGroup(int64_t id);
    LiveSetBuilder& nextPointeeId(int64_t value);
    // Leaves out elements to make broken sets.
    LiveSetBuilder& withoutTracks();
    LiveSetBuilder& withoutLiveSet();
    LiveSetBuilder& withoutInnerLocators();

    std::string xml() const;
    // Gzip .als at the path; returns the path.
    QString write(const QString& path) const;
    std::unique_ptr<ALSDocument> document() const;

    Spelling spelling() const { return m_spelling; }

private:
    TrackSpec& add(const std::string& kind, std::optional<std::string> name, int64_t groupId);
    int64_t nextInnerId() const { return m_innerId++; }

    Spelling m_spelling;
    // Mutable: writing fills in the Ids the builder hands out (volumeTargetId, panTargetId).
    mutable std::deque<TrackSpec> m_tracks;
    int64_t m_trackId = 10;
    mutable int64_t m_innerId = 1000;
    double m_tempo = 120;
    int m_meter = 201;
    std::vector<std::pair<double, double>> m_tempoEvents;
    std::vector<std::pair<double, double>> m_meterEvents;
    bool m_tempoLane = true;
    std::vector<LocatorSpec> m_locators;
    int m_scenes = 1;
    bool m_writeScenes = true;
    int m_sendsPre = -1; // -1: one per return track
    std::vector<std::pair<int64_t, std::string>> m_grooves;
    std::vector<int64_t> m_linkedGroups;
    std::optional<int64_t> m_nextPointeeId;
    bool m_writeTracks = true;
    bool m_writeLiveSet = true;
    bool m_writeInnerLocators = true;
};

// A WAV file of silence (16-bit PCM) of the given length; returns the path.
QString writeSilentWav(const QString& path, double seconds, int sampleRate = 44100, int channels = 1);

} // namespace testsupport
