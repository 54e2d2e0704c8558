#pragma once
// Devices in the form Live writes them: drum racks of Simpler pads, the AbleSet cues plug-in and
// the AUPitch plug-in.
#include "Clips.h"
#include "XmlBuilder.h"

#include <string>
#include <vector>

namespace resources {

struct Pad {
    std::string name; // the pad's name (upper case: the cue or the click note kind)
    int note = 36; // the MIDI note that plays it
    int color = 13;
    FileRefSpec sample;
    int64_t frames = 44100; // the sample's length in frames, at 44100 Hz
};

// A drum rack whose pads each hold one Simpler playing one sample, in the given order.
void drumRack(const Node& devices, int64_t id, const std::vector<Pad>& pads, const Form& form);

// The AbleSet cues plug-in (VST3) as a MIDI lane's instrument.
void ableSetCuesPlugin(const Node& devices, int64_t id, const Form& form);

// The AUPitch Audio Unit with its Pitch parameter at no shift and its state block holding the
// pitch in cents at bytes 24-27.
void auPitchDevice(const Node& parent, int64_t id, const Form& form);
// The property list text of the AUPitch state, whose data block holds the given cents.
std::string auPitchStateText(float cents);

} // namespace resources
