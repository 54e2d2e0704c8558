// A section edit carried into the open set: when locator renames can play the new order (and
// which names they write), the reasons when they can't, the callouts afterwards, and the locator
// artist the inspector shows.
#include "live/LiveSectionEdits.h"

#include <gtest/gtest.h>

namespace {

using TemplateSongBuilder::ArrangedSection;
using namespace LiveSectionEdits;

ArrangedSection at(int64_t mapIndex, int64_t loops = 0)
{
    ArrangedSection s(mapIndex, 0, 0, false, loops, QString(), true, 0.125, 1.0);
    return s;
}

LiveSectionInfo locator(const QString& name, double s, double e) { return LiveSectionInfo { name, s, e, QString(), {}, {}, {}, {} }; }

// Intro, Verse, Chorus, Outro built once each in map order, as Live shows them.
AbleSetArrangement::Layout builtOnce()
{
    return { PhysicalSection { at(0), false }, PhysicalSection { at(1), false }, PhysicalSection { at(2), false }, PhysicalSection { at(3), false } };
}
std::vector<LiveSectionInfo> fourLocators()
{
    return { locator("Intro", 0, 16), locator("Verse", 16, 32), locator("Chorus {x}", 32, 48), locator("Outro", 48, 64) };
}
PlanInput ready(AbleSetArrangement::Sections sections, bool viaAbleSet = true)
{
    return PlanInput { true, fourLocators(), builtOnce(), std::move(sections), 4, viaAbleSet };
}

TEST(LiveSectionPlan, RefusalsInTheirOrderWithTheirStatus)
{
    struct Case {
        const char* what;
        PlanInput input;
        QString status;
    };
    PlanInput addOnOff = ready({ at(0), at(1, 2) });
    addOnOff.ableSetAddOn = false;
    addOnOff.liveSections.reset(); // the add-on comes first
    PlanInput neverRead = ready({ at(0), at(1, 2) });
    neverRead.liveSections.reset();
    neverRead.baseline.reset();
    PlanInput emptyLane = ready({ at(0) });
    emptyLane.liveSections = std::vector<LiveSectionInfo> {};
    PlanInput noBaseline = ready({ at(0) });
    noBaseline.baseline.reset();
    // Only three locators read: the fourth section lies under the next song's overlap.
    PlanInput overlap = ready({ at(0), at(1), at(2), at(3, 2) });
    overlap.liveSections->pop_back();

    const std::vector<Case> cases {
        { "add-on off", addOnOff, "Needs Build & Reapply." },
        { "lane never read", neverRead, "Needs Build & Reapply: Live's sections haven't been read yet." },
        { "lane read empty", emptyLane, "Needs Build & Reapply: Live's sections haven't been read yet." },
        { "no baseline", noBaseline, "Needs Build & Reapply: the sections in Live aren't how this song was last built." },
        { "backwards via AbleSet", ready({ at(2), at(0) }, true), "Needs Build & Reapply: AbleSet commands can't do this yet." },
        { "backwards without AbleSet", ready({ at(2), at(0) }, false), "Needs Build & Reapply." },
        { "a dropped section's seam", ready({ at(0), at(2), at(3) }, true), "Needs Build & Reapply: fades are built into the set." },
        { "loop under the overlap", overlap,
            "Needs Build & Reapply: the last section sits under the next song's overlap in Live, so it can't carry a flag." },
    };
    for (const Case& c : cases) {
        const auto result = renamePlan(c.input);
        ASSERT_TRUE(std::holds_alternative<Refusal>(result)) << c.what;
        EXPECT_EQ(statusText(std::get<Refusal>(result).reason), c.status) << c.what;
    }
}

TEST(LiveSectionPlan, SkipWithoutAbleSetIsRefusedWithoutReason)
{
    // Dropping the last section would skip one the built set plays; without AbleSet that needs a build.
    const auto result = renamePlan(ready({ at(0), at(1), at(2) }, false));
    ASSERT_TRUE(std::holds_alternative<Refusal>(result));
    EXPECT_EQ(std::get<Refusal>(result).reason, QString());
}

TEST(LiveSectionPlan, PlansKeepTagsAndCoverEveryLocator)
{
    const auto looped = renamePlan(ready({ at(0), at(1), at(2, 3), at(3) }));
    ASSERT_TRUE(std::holds_alternative<RenamePlan>(looped));
    EXPECT_EQ(std::get<RenamePlan>(looped),
        (RenamePlan { { 0, "Intro" }, { 1, "Verse" }, { 2, "Chorus +LOOP:3 {x}" }, { 3, "Outro" } }));

    // No sections of its own: the song as its card has it, so every flag comes off.
    PlanInput unchanged = ready({});
    unchanged.liveSections = std::vector<LiveSectionInfo> { locator("Intro +SKIP", 0, 16), locator("Verse +LOOP:2", 16, 32),
        locator("Chorus", 32, 48), locator("Outro", 48, 64) };
    const auto plain = renamePlan(unchanged);
    ASSERT_TRUE(std::holds_alternative<RenamePlan>(plain));
    EXPECT_EQ(std::get<RenamePlan>(plain), (RenamePlan { { 0, "Intro" }, { 1, "Verse" }, { 2, "Chorus" }, { 3, "Outro" } }));
}

TEST(LiveSectionCallouts, PlacedAtTheNextStartElseTheEnd)
{
    const std::vector<LiveSectionInfo> lane { locator("Intro", 0, 16), locator("Verse +SKIP", 16, 32), locator("Chorus >>> Intro", 32, 48) };
    const auto items = calloutItems(lane);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].end, 16); // Intro goes on to Chorus, heard where the Verse starts
    EXPECT_EQ(items[0].to, "Chorus");
    EXPECT_EQ(items[1].end, 48); // the last section: its own end
    EXPECT_EQ(items[1].to, "Intro");
    EXPECT_EQ(labels(lane), (QStringList { "Intro", "Verse", "Chorus" }));
    EXPECT_TRUE(calloutItems({}).empty());
}

TEST(LiveSectionCallouts, BeatsPerBar)
{
    EXPECT_EQ(beatsPerBar(std::nullopt), 4);
    EXPECT_EQ(beatsPerBar(TimeSignature { 6, 8 }), 3);
    EXPECT_EQ(beatsPerBar(TimeSignature { 3, 4 }), 3);
    EXPECT_EQ(beatsPerBar(TimeSignature { 7, 8 }), 3.5);
}

TEST(LiveSongInfo, LocatorArtist)
{
    const std::vector<std::pair<QString, std::optional<QString>>> cases {
        { "Fly Away {The Band / Key: Eb / Tempo: 96}", QString("The Band") },
        { "Fly Away { The Band }", QString("The Band") },
        { "{Key: D / Tempo: 96}", std::nullopt },
        { "{click loop / Tempo: 120}", std::nullopt },
        { "{TIME: 6/8}", std::nullopt },
        { "Fly Away", std::nullopt },
        { "Fly Away } {", std::nullopt },
        { "Fly Away {  }", std::nullopt },
    };
    for (const auto& [loc, artist] : cases) {
        LiveSongInfo song;
        song.loc = loc;
        EXPECT_EQ(song.locatorArtist(), artist) << loc.toStdString();
    }
}

} // namespace
