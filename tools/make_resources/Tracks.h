#pragma once
// Tracks in the form Live writes them: audio, MIDI, group and return tracks, the main (master)
// track and the prehear track, with their mixers, sequencers, clip slots and sends.
#include "XmlBuilder.h"

#include <functional>
#include <string>
#include <vector>

namespace resources {

// Send levels: full and Live's lowest (off).
inline constexpr const char* kSendOn = "1";
inline constexpr const char* kSendOff = "0.0003162277571";

struct Output {
    std::string target = "AudioOut/Main";
    std::string upper = "Main";
    std::string lower;
};
inline Output mainOutput() { return {}; }
inline Output groupOutput() { return { "AudioOut/GroupTrack", "Group", "" }; }
inline Output sendsOnlyOutput() { return { "AudioOut/None", "Sends Only", "" }; }

// What the tracks of one set share.
struct SetShape {
    int scenes = 8;
    int returns = 1;
};

struct TrackSpec {
    int64_t id = 0;
    std::string name;
    int color = 0;
    int64_t groupId = -1;
    Output output;
    // One level per return; missing entries are off.
    std::vector<std::string> sends;
    // Fills the Value of the clip slot at a position; slots it leaves alone stay empty.
    std::function<void(const Node& value, int position)> slotClip;
    // Fills the arrangement clip container.
    std::function<void(const Node& events)> arrangement;
    // Fills the track's device list.
    std::function<void(const Node& devices)> devices;
};

Node audioTrack(const Node& tracks, const TrackSpec& spec, const SetShape& shape, const Form& form);
Node midiTrack(const Node& tracks, const TrackSpec& spec, const SetShape& shape, const Form& form);
// A group's Id is spec.id; its member tracks carry it as their group Id.
Node groupTrack(const Node& tracks, const TrackSpec& spec, const SetShape& shape, const Form& form);
Node returnTrack(const Node& tracks, const TrackSpec& spec, const SetShape& shape, const Form& form);

struct MasterSpec {
    std::string tempo = "120";
    std::string meter = "201";
    int color = 3;
    Output output { "AudioOut/External/S0", "Ext. Out", "1/2" };
};
// "MainTrack" (Live 12) or "MasterTrack" (Live 11). Its mixer parameters take the automation
// target Ids every set Live writes uses (Pan 3, Volume 5, Tempo 8 and 9, TimeSignature 10,
// CrossFade 13), and it carries the tempo and meter envelopes with their initial events.
Node mainTrack(const Node& liveSet, const MasterSpec& spec, const Form& form);
Node preHearTrack(const Node& liveSet, const Form& form);

} // namespace resources
