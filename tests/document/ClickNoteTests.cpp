// The notes of a click bar and their KeyTracks text.
#include "document/ClickNotes.h"

#include <gtest/gtest.h>
#include <map>

namespace {

using namespace TemplateSongBuilder;

// pitch -> times
std::map<int64_t, std::vector<double>> byPitch(const std::vector<ClickNote>& notes)
{
    // Times keep the order of the notes within a pitch, so a bar whose notes came out of order
    // would also fail the comparison with the expected lists.
    std::map<int64_t, std::vector<double>> out;
    for (const ClickNote& n : notes)
        out[n.pitch].push_back(n.time);
    return out;
}

TEST(ClickNotesTest, Bars)
{
    struct Case {
        int64_t numerator, denominator;
        std::map<int64_t, std::vector<double>> expected;
    };
    // Times are in quarter notes, so a 7/8 bar is 7 * 4 / 8 = 3.5 long and its last sixteenth
    // falls at 3.25. A time carries one note only: in 6/8 the second beat at 1.5 is pitch 37 and
    // is missing from the eighths of pitch 38. A 3/8 bar has a single beat, hence no 37, and a
    // numerator of 0 gives no notes.
    const std::vector<Case> cases {
        { 4, 4, { { 36, { 0 } }, { 37, { 1, 2, 3 } }, { 38, { 0.5, 1.5, 2.5, 3.5 } }, { 39, { 0.25, 0.75, 1.25, 1.75, 2.25, 2.75, 3.25, 3.75 } } } },
        { 6, 8, { { 36, { 0 } }, { 37, { 1.5 } }, { 38, { 0.5, 1, 2, 2.5 } }, { 39, { 0.25, 0.75, 1.25, 1.75, 2.25, 2.75 } } } },
        { 7, 8, { { 36, { 0 } }, { 37, { 1, 2, 3 } }, { 38, { 0.5, 1.5, 2.5 } }, { 39, { 0.25, 0.75, 1.25, 1.75, 2.25, 2.75, 3.25 } } } },
        { 3, 8, { { 36, { 0 } }, { 38, { 0.5, 1 } }, { 39, { 0.25, 0.75, 1.25 } } } },
        { 0, 4, {} },
    };
    for (const auto& c : cases) {
        const std::vector<ClickNote> notes = clickNotesForBar(c.numerator, c.denominator);
        EXPECT_EQ(byPitch(notes), c.expected) << c.numerator << "/" << c.denominator;
        // Grouping by pitch hides the order between pitches, so the time order of the whole list
        // is checked separately.
        EXPECT_TRUE(std::is_sorted(notes.begin(), notes.end(), [](auto& a, auto& b) { return a.time < b.time; }));
    }
    // Four sixteenth positions to a beat give 16 * 4 = 64 notes.
    EXPECT_EQ(clickNotesForBar(4, 1).size(), 64u); // a denominator of 1 (or 0) gives 16 beats
    EXPECT_EQ(clickNotesForBar(4, 0).size(), 64u);
    // The names in the third argument are the note kinds left out, so only the downbeat and the
    // other three beats remain.
    EXPECT_EQ(clickNotesForBar(4, 4, { "EIGHTH", "SIXTEENTH" }),
        (std::vector<ClickNote> { { 36, 0 }, { 37, 1 }, { 37, 2 }, { 37, 3 } }));
}

// Note ids run on from one key track to the next: 1 + 3 + 4 + 8 = 16 notes use ids 1 to 16, and
// nextNoteId is the first free one, 17. Key tracks are numbered separately, from 1.
TEST(ClickNotesTest, KeyTracksOfAFourFourBar)
{
    const KeyTracks tracks = keyTracksXML(clickNotesForBar(4, 4));
    EXPECT_EQ(tracks.nextNoteId, 17);
    // The time is passed as text so that its spelling is checked as well: whole beats are written
    // "0" or "1", without a decimal point.
    auto note = [](const char* time, int id) {
        return std::string("<MidiNoteEvent Time=\"") + time + "\" Duration=\"0.25\" Velocity=\"100\" OffVelocity=\"64\" NoteId=\"" + std::to_string(id) + "\" />";
    };
    std::string expected = "<KeyTracks>";
    expected += "<KeyTrack Id=\"1\"><Notes>" + note("0", 1) + "</Notes><MidiKey Value=\"36\" /></KeyTrack>";
    expected += "<KeyTrack Id=\"2\"><Notes>" + note("1", 2) + note("2", 3) + note("3", 4) + "</Notes><MidiKey Value=\"37\" /></KeyTrack>";
    expected += "<KeyTrack Id=\"3\"><Notes>" + note("0.5", 5) + note("1.5", 6) + note("2.5", 7) + note("3.5", 8)
        + "</Notes><MidiKey Value=\"38\" /></KeyTrack>";
    expected += "<KeyTrack Id=\"4\"><Notes>" + note("0.25", 9) + note("0.75", 10) + note("1.25", 11) + note("1.75", 12) + note("2.25", 13)
        + note("2.75", 14) + note("3.25", 15) + note("3.75", 16) + "</Notes><MidiKey Value=\"39\" /></KeyTrack>";
    expected += "</KeyTracks>";
    EXPECT_EQ(tracks.xml, expected);
}

// Key tracks come in pitch order, not in order of first appearance, and notes are sorted by time
// before they get ids: pitch 38 arrives as 2, 0.5 and leaves as 0.5 with id 3, then 2 with id 4.
// The two equal notes of pitch 36 are both kept, with ids 1 and 2.
TEST(ClickNotesTest, KeyTracksGroupUnorderedNotes)
{
    const KeyTracks tracks = keyTracksXML({ { 38, 2 }, { 36, 1 }, { 38, 0.5 }, { 36, 1 } });
    EXPECT_EQ(tracks.xml,
        "<KeyTracks><KeyTrack Id=\"1\"><Notes>"
        "<MidiNoteEvent Time=\"1\" Duration=\"0.25\" Velocity=\"100\" OffVelocity=\"64\" NoteId=\"1\" />"
        "<MidiNoteEvent Time=\"1\" Duration=\"0.25\" Velocity=\"100\" OffVelocity=\"64\" NoteId=\"2\" />"
        "</Notes><MidiKey Value=\"36\" /></KeyTrack><KeyTrack Id=\"2\"><Notes>"
        "<MidiNoteEvent Time=\"0.5\" Duration=\"0.25\" Velocity=\"100\" OffVelocity=\"64\" NoteId=\"3\" />"
        "<MidiNoteEvent Time=\"2\" Duration=\"0.25\" Velocity=\"100\" OffVelocity=\"64\" NoteId=\"4\" />"
        "</Notes><MidiKey Value=\"38\" /></KeyTrack></KeyTracks>");
    EXPECT_EQ(tracks.nextNoteId, 5);
    // No notes still give a KeyTracks element with separate opening and closing tags, and the
    // first free id is then 1.
    EXPECT_EQ(keyTracksXML({}).xml, "<KeyTracks></KeyTracks>");
    EXPECT_EQ(keyTracksXML({}).nextNoteId, 1);
}

} // namespace
