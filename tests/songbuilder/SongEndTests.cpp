// The song's locators, the end of its audio, and judging and mending its SONG END locator.
#include "songbuilder/SongEnd.h"

#include "document/BuildError.h"
#include "foundation/Text.h"
#include "support/LiveInvariants.h"
#include "support/LiveSetBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

// Builds a set with one ungrouped bass clip of 64 beats from beat 0, so 64 is the audio end in the
// results below. The locators go in as listed, not sorted by time, which lets a case put a later
// beat first.
std::unique_ptr<ALSDocument> withLocators(const std::vector<std::pair<double, std::string>>& locators)
{
    LiveSetBuilder set;
    set.audio("Bass", -1).withClip(ClipSpec::at(0, 64));
    for (const auto& [time, name] : locators)
        set.locator(time, name);
    return set.document();
}

// "Id:Time:Name" per locator.
std::vector<std::string> locatorsOf(const ALSDocument& doc)
{
    std::vector<std::string> out;
    // The list sits in an inner Locators element inside an outer one of the same name. A missing
    // attribute shows as "?" so that a half-written locator fails the comparison visibly instead
    // of disappearing from it.
    for (const XMLElement& l : doc.liveSet().element("Locators/Locators").children("Locator"))
        out.push_back(l.attributeValue("Id").value_or("?") + ":" + l.element("Time").attributeValue("Value").value_or("?") + ":"
            + l.element("Name").attributeValue("Value").value_or("?"));
    return out;
}

TEST(SongEndTest, CheckSongEnd)
{
    struct Case {
        const char* what;
        std::vector<std::pair<double, std::string>> locators;
        SongEndStatus status;
    };
    // In a missing status the first number is the end of the audio, 64 here, and the second is the
    // beat of a STOP that could be renamed, if there is one. A STOP qualifies only when no locator
    // lies later; on a shared beat, the one listed first decides.
    const std::vector<Case> cases {
        { "Song End in any case", { { 120, "Song End" } }, SongEndStatus::ok(120) },
        { "a leading blank does not count", { { 120, " SONG END" } }, SongEndStatus::missing(64, std::nullopt) },
        { "the latest SONG END, a locator just after it counts as at it",
            { { 100, "SONG END" }, { 120, "SONG END" }, { 120.0000005, "Outro" } }, SongEndStatus::ok(120) },
        { "later locators", { { 100, "SONG END" }, { 120, "SONG END" }, { 121, "Outro" } }, SongEndStatus::notLast(120, { "Outro at 121" }) },
        { "later locators by beat", { { 10, "SONG END" }, { 30.5, "B" }, { 20, "A" } }, SongEndStatus::notLast(10, { "A at 20", "B at 30.5" }) },
        { "a trailing stop", { { 4, "Verse" }, { 132, "  stop  " } }, SongEndStatus::missing(64, 132.0) },
        { "STOP second at the greatest beat", { { 132, "Outro" }, { 132, "STOP" } }, SongEndStatus::missing(64, std::nullopt) },
        { "STOP first at the greatest beat", { { 132, "STOP" }, { 132, "Outro" } }, SongEndStatus::missing(64, 132.0) },
        { "no locators", {}, SongEndStatus::missing(64, std::nullopt) },
    };
    for (const Case& c : cases) {
        auto doc = withLocators(c.locators);
        EXPECT_EQ(checkSongEnd(doc->root()), c.status) << c.what;
    }

    auto unreadable = withLocators({ { 0, "SONG END" } });
    // A time that does not parse to a finite number takes the locator out of the judging, so the
    // set counts as having no SONG END despite the name.
    unreadable->liveSet().element("Locators/Locators/Locator/Time").setAttribute("Value", "nan");
    EXPECT_EQ(checkSongEnd(unreadable->root()).kind, SongEndStatus::Kind::missing);
}

TEST(SongEndTest, EnsureSongEnd)
{
    auto stop = withLocators({ { 4, "Verse" }, { 132, "  stop  " } });
    EXPECT_EQ(ensureSongEnd(stop->root()), QString("STOP at 132 renamed SONG END"));
    EXPECT_EQ(checkSongEnd(stop->root()), SongEndStatus::ok(132));
    // The first call already renamed the STOP, so the second has nothing to do. Repeated calls
    // must not add a second SONG END.
    EXPECT_EQ(ensureSongEnd(stop->root()), std::nullopt);

    auto numbered = withLocators({ { 4, "Verse" }, { 8, "Chorus" } });
    XMLElement inner = numbered->liveSet().element("Locators/Locators");
    const std::vector<XMLElement> existing = inner.children("Locator");
    // The new locator's Id is one above the greatest numeric Id: with 3, 7 and "x9" present it
    // becomes 8. The Id that is not a number is passed over.
    XMLElement(existing[0]).setAttribute("Id", "3");
    XMLElement(existing[1]).setAttribute("Id", "7");
    XMLElement extra = inner.addChild("Locator");
    extra.setAttribute("Id", "x9");
    // Neither Verse nor Chorus is a STOP, so nothing can be renamed and a locator is added at beat
    // 64, where the bass clip ends.
    EXPECT_EQ(ensureSongEnd(numbered->root()), QString("SONG END added at 64, the end of the audio"));
    EXPECT_EQ(locatorsOf(*numbered).back(), "8:64:SONG END");
    EXPECT_EQ(ensureSongEnd(numbered->root()), std::nullopt);

    LiveSetBuilder bare;
    bare.nextPointeeId(100000);
    bare.withoutInnerLocators();
    auto noLocators = bare.document();
    XMLElement liveSet = noLocators->liveSet();
    // With the outer element gone too, both levels have to be created. The set has no tracks, so
    // the end is 0, and the first Id is 0 as well.
    while (XMLElement outer = liveSet.firstChild("Locators"))
        liveSet.node().remove_child(outer.node());
    EXPECT_EQ(ensureSongEnd(noLocators->root()), QString("SONG END added at 0, the end of the audio"));
    EXPECT_EQ(locatorsOf(*noLocators), (std::vector<std::string> { "0:0:SONG END" }));
    EXPECT_EQ(testsupport::liveInvariantFindings(*noLocators), "");

    ALSDocument empty;
    // A document with no set in it is answered with nothing to do, not with an error.
    EXPECT_EQ(ensureSongEnd(empty.root()), std::nullopt);
}

TEST(SongEndTest, AudioEnd)
{
    LiveSetBuilder grouped;
    auto& group = grouped.group("Song");
    // While the song group holds audio clips, they alone count: 64 + 32 = 96. The ungrouped audio
    // to 200 and the grouped MIDI to 300 are later but ignored.
    grouped.audio("Bass", group.id).withClip(ClipSpec::at(0, 64)).withClip(ClipSpec::at(64, 32));
    grouped.audio("Loose", -1).withClip(ClipSpec::at(0, 200));
    grouped.midi("Keys", group.id).withClip(ClipSpec::at(0, 300));
    EXPECT_DOUBLE_EQ(audioEndBeat(grouped.document()->root()), 96);

    LiveSetBuilder ungrouped;
    // Without a song group the loose audio gives the end, still ahead of the longer MIDI clip.
    ungrouped.audio("Loose", -1).withClip(ClipSpec::at(0, 200));
    ungrouped.midi("Keys").withClip(ClipSpec::at(0, 300));
    EXPECT_DOUBLE_EQ(audioEndBeat(ungrouped.document()->root()), 200);

    LiveSetBuilder midiOnly;
    // An audio track without clips gives no end, so the MIDI clip's 300 is used.
    midiOnly.audio("Empty");
    midiOnly.midi("Keys").withClip(ClipSpec::at(0, 300));
    EXPECT_DOUBLE_EQ(audioEndBeat(midiOnly.document()->root()), 300);

    LiveSetBuilder nothing;
    nothing.midi("Keys");
    EXPECT_DOUBLE_EQ(audioEndBeat(nothing.document()->root()), 0);
}

TEST(SongEndTest, WriteLocators)
{
    LiveSetBuilder set;
    set.nextPointeeId(100000);
    set.locator(2, "old");
    LoadedSet builder(set.document());
    // The old locator is replaced and Ids restart at 0 in time order. The title locator takes the
    // place of Intro at 0 and SONG END that of Outro at 96. The blank name and the time that is
    // not a number are dropped, as is the control character in the last name. Names are put in
    // capitals, except text in braces such as {x}.
    writeLocators(builder,
        { { 16, "chorus {x}" }, { 0, "Intro" }, { 8, "Verse 1" }, { 96, "Outro" }, { 12, " \t" }, { std::nan(""), "Lost" },
            { 20, "Band & \"Friends\"\x01" } },
        "Hello", "Band", "Cmaj", 96);
    EXPECT_EQ(locatorsOf(builder.doc()),
        (std::vector<std::string> { "0:0:Hello {Band / Key: Cmaj}", "1:8:> VERSE 1", "2:16:> CHORUS {x}", "3:20:> BAND & \"FRIENDS\"",
            "4:96:SONG END" }));
    EXPECT_EQ(testsupport::liveInvariantFindings(builder.doc()), "");

    LiveSetBuilder empty;
    empty.withoutInnerLocators();
    LoadedSet without(empty.document());
    try {
        // Unlike ensureSongEnd, writeLocators does not create a missing inner list: it throws,
        // naming the container.
        writeLocators(without, {}, "T", "", "", 4);
        ADD_FAILURE() << "no error";
    } catch (const BuildError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Clip container for track \u201CLocators\u201D not found."));
    }
}

} // namespace
