#pragma once
// The cues and click pads that ship with the application, in one table: the stock guide voice's
// cues in the default pad order with their spoken text, group and drum-rack note, the count-in
// clips, the click pads of the "Classic" family, and the section palette colours. The tracks
// template is made from it; the stock guide pack speaks and names its samples after it (one file
// per cue and per count-in), and the cue fingerprints are computed from those samples.
#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace StockCueTable {

// The cue groups of the default sound library, in their order; a cue's group gives its clip
// colour in the template palette.
enum class Group { structure, performance, instruments, count };

struct Cue {
    std::string_view name; // upper case, as the pad, the palette clip and the sample are named
    std::string_view spoken; // what the stock voice says ("pre chorus one", "backing vocals in")
    int note = 0; // the drum-rack pad's MIDI note
    Group group = Group::structure;
};

// Every stock guide cue in the default pad order; notes run from firstGuideNote upward, so the
// order by note is this order.
inline constexpr int firstGuideNote = 36;
const std::vector<Cue>& guideCues();
// The note of the cue with exactly this name, or nothing.
std::optional<int> guideNote(std::string_view name);
// The Live colour index the template palette gives a group's cue clips.
int groupColor(Group group);

// Clips of the guide palette that count in a bar by playing the count words; they have no pad.
struct CountIn {
    std::string_view name; // "COUNTIN 4/4"
    std::string_view spoken; // the count words of one bar: "one, two, three, four"
    int numerator = 4;
    int denominator = 4;
};
const std::array<CountIn, 2>& countIns();

// The stock guide voice and where its samples lie in the User Library.
inline constexpr std::string_view guideFamily = "Stock/English";
// The base name of a cue's stock sample: the cue name with "/" written "-" ("COUNTIN 4-4"), a
// form that is both a file name and the same lookup key as the cue.
QString sampleBaseName(std::string_view cue);
// "ZelkCore/Guide Samples/Stock/English/MAIN/<base name>.wav", relative to the User Library.
QString guideSampleRelativePath(std::string_view cue);

// The click drum rack's pads, in rack order: pad name = note kind name of the click notes.
struct ClickPad {
    std::string_view name; // "ACCENT"
    int note = 36;
    std::string_view kind; // pad kind of the click families: "accents", "quarter", ...
    std::string_view sample; // file name in the family folder
};
const std::array<ClickPad, 4>& clickPads();
inline constexpr std::string_view clickFamily = "Classic";
// "ZelkCore/Click Samples/Classic/<sample>", relative to the User Library.
QString clickSampleRelativePath(const ClickPad& pad);

// The section kinds the template's section palette names, each with its clip colour.
struct SectionColor {
    std::string_view kind;
    int color = 12;
};
const std::array<SectionColor, 17>& sectionPalette();

} // namespace StockCueTable
