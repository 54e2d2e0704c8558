/*
 * Flattens a track's arrangement clips into plain structs that tests compare field by field. The
 * reader walks the clip container in document order and takes its numbers through one helper, so a
 * value that is missing or does not parse arrives as -1 and fails a comparison against real data.
 */
#pragma once
// The arrangement clips of a track as the control-lane tests compare them.
#include "document/MidiClipTemplate.h"
#include "document/TrackLookup.h"
#include "document/XMLElement.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace songbuildtests {

struct ClipView {
    double start = 0;
    double end = 0;
    double loop = 0;
    QString name;
    int64_t color = -1;
    QString id;
    // (pitch, time) in key-track order.
    std::vector<std::pair<int64_t, double>> notes;
};

// A stored -1 cannot be told apart from a missing value.
inline double numberAt(const XMLElement& element, const char* path)
{
    return tressom::parseFiniteDouble(element.element(path).attributeOrNull("Value")).value_or(-1);
}

inline std::vector<ClipView> clipsOf(const XMLElement& track)
{
    std::vector<ClipView> views;
    for (const auto& clip : TemplateSongBuilder::arrangementClipContainer(track).childElements()) {
        ClipView view;
        view.start = numberAt(clip, "CurrentStart");
        view.end = numberAt(clip, "CurrentEnd");
        view.loop = numberAt(clip, "Loop/LoopEnd");
        view.name = tressom::qs(clip.firstChild("Name").attributeOrNull("Value"));
        // Read as a double and cut to an integer; a clip without a readable colour ends at -1, the
        // same as the field's default.
        view.color = int64_t(numberAt(clip, "Color"));
        view.id = tressom::qs(clip.attributeOrNull("Id"));
        for (const auto& keyTrack : clip.element("Notes/KeyTracks").children("KeyTrack")) {
            // Notes come out grouped by key track, so times may run backwards from one pitch to
            // the next.
            const int64_t pitch = int64_t(numberAt(keyTrack, "MidiKey"));
            for (const auto& note : keyTrack.element("Notes").children("MidiNoteEvent"))
                view.notes.push_back({ pitch, tressom::parseFiniteDouble(note.attributeOrNull("Time")).value_or(-1) });
        }
        views.push_back(view);
    }
    return views;
}

} // namespace songbuildtests
