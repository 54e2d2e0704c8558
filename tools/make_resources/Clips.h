#pragma once
// MIDI and audio clips in the form Live writes them, for clip slots and arrangement lanes.
#include "XmlBuilder.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace resources {

struct Note {
    int key = 60;
    double time = 0;
    double duration = 0.25;
    int velocity = 100;
};

struct MidiClipSpec {
    int64_t id = 0;
    double time = 0; // the clip's place: beats on the arrangement, 0 in a slot
    double start = 0;
    double end = 4;
    double loopEnd = 4;
    bool loopOn = true;
    std::string name;
    int color = 12;
    int numerator = 4;
    int denominator = 4;
    std::vector<Note> notes;
};

// Appends a MidiClip with its notes grouped into one KeyTrack per key (keys ascending, times
// ascending within a key).
Node midiClip(const Node& parent, const MidiClipSpec& spec, const Form& form);

struct FileRefSpec {
    std::string relativePathType = "0";
    std::string relativePath;
    std::string path;
    int64_t originalFileSize = 0;
};
// Appends a FileRef in the form of sample references.
void fileRef(const Node& parent, const FileRefSpec& spec);
// Appends a SampleRef: the file, its stored length in frames and its rate.
void sampleRef(const Node& parent, const FileRefSpec& file, int64_t defaultDuration, int64_t defaultSampleRate);

struct AudioClipSpec {
    int64_t id = 0;
    double time = 0;
    double start = 0;
    double end = 4;
    double loopEnd = 4;
    bool loopOn = false;
    std::string name;
    int color = 12;
    bool isWarped = true;
    int warpMode = 0;
    std::vector<std::pair<double, double>> warpMarkers; // (seconds, beats)
    FileRefSpec file;
    int64_t defaultDuration = 0;
    int64_t defaultSampleRate = 44100;
    // Whether to write the fields that differ between Live versions: the song-tempo flag
    // (IsSongTempoLeader / IsSongTempoMaster) and Live 12's clip scale.
    bool versionFields = true;
};

// Appends an AudioClip.
Node audioClip(const Node& parent, const AudioClipSpec& spec, const Form& form);

// Appends a clip slot (Id = its position) whose content is filled by `fill` when given.
template <class Fill>
void clipSlot(const Node& list, int64_t position, Fill&& fill)
{
    Node slot = list.addWithId("ClipSlot", position);
    slot.value("LomId", "0");
    Node value = slot.add("ClipSlot").add("Value");
    fill(value);
    slot.value("HasStop", true).value("NeedRefreeze", true);
}
void emptyClipSlot(const Node& list, int64_t position);

} // namespace resources
