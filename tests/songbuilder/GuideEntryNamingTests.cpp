// Guide-lane entries named after their samples, and the recording each entry plays.
#include "songbuilder/GuideEntryNaming.h"

#include "sound/SampleTree.h"

#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;

// Checks how a guide-lane entry gets its name and its recording. SetUp builds a pack of three
// samples in the family "Voice", and the tests pass either that pack or an empty optional. The
// first test sends each cue through the naming functions and compares their results. The second
// offers a recordings map, a pack or neither, and expects the same choice whether the entry is
// returned or appended to a list.
class GuideEntryNamingTest : public soundtest::SampleTree {
protected:
    void SetUp() override
    {
        SampleTree::SetUp();
        guides({ "Voice/Verse 1.wav", "Voice/Chorus.wav", "Voice/One.wav" });
        pack = GuidePack::init(guideSamples());
        ASSERT_TRUE(pack);
    }
    std::optional<GuidePack::Pack> pack;
};

TEST_F(GuideEntryNamingTest, NamesFollowTheSampleFile)
{
    const std::optional<GuidePack::Pack> none;
    struct Case {
        const char* what;
        QString cue;
        bool withPack;
        QString family;
        QString byName;
        QString shifted;
    };
    // The upper-case name drops the first brace with what follows it and the space before it, so
    // "Pre Chorus {x2} " gives PRE CHORUS. The shifted name keeps the cue's text unless the family
    // holds a matching sample, and then takes the sample's spelling: "verse 1" becomes "Verse 1".
    const std::vector<Case> cases {
        { "no pack", "Pre Chorus {x2} ", false, "Voice", "PRE CHORUS", "Pre Chorus {x2} " },
        { "the file's name", "verse 1", true, "Voice", "VERSE 1", "Verse 1" },
        { "an empty family renames nothing", "verse 1", true, "", "VERSE 1", "verse 1" },
        { "a family of spaces is a family", "verse 1", true, " ", "VERSE 1", "verse 1" },
        { "no sample keeps the cue", "Bridge {loop}", true, "Voice", "BRIDGE", "Bridge {loop}" },
        { "a leading brace leaves nothing", "{x4} Outro", false, "", "", "{x4} Outro" },
        { "line breaks stay", "Tag\n", false, "", "TAG\n", "Tag\n" },
    };
    for (const Case& c : cases) {
        const auto& p = c.withPack ? pack : none;
        EXPECT_EQ(nameGuideEntryBySample({ 3, c.cue }, p, c.family), c.byName) << c.what;
        const Cue moved = shiftGuideEntry({ 3, c.cue }, p, c.family, 8);
        EXPECT_EQ(moved.name, c.shifted) << c.what;
        // The shift is added to the entry's start: 3 + 8 = 11.
        EXPECT_DOUBLE_EQ(moved.beat, 11) << c.what;
        EXPECT_EQ(sampleNameForCue(c.cue, p, c.family), c.shifted) << c.what;
    }
    EXPECT_DOUBLE_EQ(shiftGuideEntry({ 0, "Intro" }, none, "", 0).beat, 0);
}

TEST_F(GuideEntryNamingTest, RecordingBeatsSectionKindBeatsPackSample)
{
    const QString own = QStringLiteral("/rec/own chorus.wav");
    const QString kind = QStringLiteral("/rec/kind chorus.wav");
    // The expected path comes from the pack itself, because it lies in the fixture's own folder.
    const std::optional<QString> packChorus = pack->sampleURL("Chorus", "Voice");
    ASSERT_TRUE(packChorus);
    const std::optional<GuidePack::Pack> none;
    struct Case {
        const char* what;
        QString cue;
        Recordings recordings;
        bool samplePack;
        std::optional<QString> sample;
    };
    const std::vector<Case> cases {
        { "the cue's own name", "Chorus 2", { { "CHORUS 2", own }, { "CHORUS", kind } }, true, own },
        { "the section kind", "Chorus 2", { { "CHORUS", kind } }, true, kind },
        { "the pack's sample", "Chorus", {}, true, packChorus },
        { "nothing", "Chorus", {}, false, std::nullopt },
        { "no kind looks up the empty key", "Zzz", { { "", own } }, false, own },
    };
    for (const Case& c : cases) {
        const auto& sp = c.samplePack ? pack : none;
        // Naming and recording take separate packs. Here the naming pack is empty, so the name
        // stays the cue's text while sp alone decides whether a pack sample can be found.
        const GuideEntry e = shiftGuideEntryWithRecording({ 4, c.cue }, none, "", 8, c.recordings, sp, "Voice");
        EXPECT_EQ(e.sampleURL, c.sample) << c.what;
        EXPECT_DOUBLE_EQ(e.beat, 12) << c.what;
        // One entry is already in the list, so the new one must land at index 1.
        std::vector<GuideEntry> list { { "X", 0, std::nullopt } };
        appendGuideEntry(c.cue, list, 5, none, "", c.recordings, sp, "Voice");
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1], (GuideEntry { c.cue, 5, c.sample })) << c.what;
    }
    // The lookup uses the cue's own name, even when the entry is named after another file.
    const GuideEntry renamed = shiftGuideEntryWithRecording({ 0, "verse 1" }, pack, "Voice", 0, { { "VERSE 1", own } }, none, "");
    EXPECT_EQ(renamed.name, "Verse 1");
    EXPECT_EQ(renamed.sampleURL, own);
}

} // namespace
