#pragma once
// A song project written for playback tests: a Live set of four sections of four bars (Intro,
// Verse, Bridge, Outro, SONG END after them) or of sections of its own, tone WAVs for its stems
// and click, and its song card with the section map. What it holds is chosen per test: groups or none, a return with a
// send, looped warped and unwarped clips, a clip pitched by the producer, tempo steps and ramps,
// meter changes, an audio or a MIDI click.
#include "document/SectionRecords.h"
#include "support/LiveSetBuilder.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace testsupport {

struct GeneratedSongOptions {
    Spelling spelling = Spelling::live12;
    double tempo = 120;
    // Tempo events after the initial value: (beat, bpm); two at one beat make a step.
    std::vector<std::pair<double, double>> tempoEvents;
    // Meter of each section (Live's value, 201 = 4/4); a change starts at its section.
    int meters[4] = { 201, 201, 201, 201 };
    // The stems sit in a group "Band" routed to Main; without, they are top-level tracks.
    bool groups = true;
    // A return "Verb" that the Bass and the group send to at full level.
    bool returns = false;
    // A "Click" MIDI track of one note a beat; else an audio "Click" track.
    bool midiClick = false;
    // Drums as a 4-beat warped loop over the whole song.
    bool loopedDrums = false;
    // A "Pad" clip unwarped, looping 2 s of its sample over 16 beats.
    bool unwarpedLoop = false;
    // A "Guitar" clip the producer pitched by this many semitones.
    int guitarPitch = 0;
    // With `returns`: a compressor on the Bass whose side-chain listens to the return "Verb".
    bool sideChainFromReturn = false;
    // Instead of "Verb": two effect returns, "Reverb" and "Delay", each holding a device; every
    // track plays dry, the Guitar also sends to "Reverb" at 0.5.
    bool effectReturns = false;
    // A "Ride" audio clip looping one bar and a "Vinyl" MIDI clip of a note a beat, both over the
    // first two sections.
    bool ride = false;
    // Sections as (name, bars); empty gives the four above. Sections past the fourth are in the
    // fourth's meter.
    std::vector<std::pair<QString, int>> sections;
    // What the set's locators mark: each section and SONG END, each section only, or nothing.
    enum class Marks { sectionsAndEnd, sectionsOnly, none };
    Marks marks = Marks::sectionsAndEnd;
    // Locators the set carries before the sections' ones: (beat, name).
    std::vector<std::pair<double, std::string>> extraLocators;
};

struct GeneratedSong {
    QString folder;
    QString set;
    std::vector<TemplateSongBuilder::MapSection> map;
    double end = 0;
};

// Writes the project "<name>" inside `parent`: the set "<name>.als", its card and its samples.
GeneratedSong writeGeneratedSong(const QString& parent, const QString& name, const GeneratedSongOptions& options);

} // namespace testsupport
