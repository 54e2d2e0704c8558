// Guide profiles of songs, the conflicts they raise against a set's guide family, and the shape
// of a set's guide lanes.
#include "sound/GuideLaneReport.h"
#include "sound/SetGuideConflicts.h"
#include "sound/SongGuideProfile.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "document/ALSDocument.h"
#include "sound/GuideSampleLibrary.h"
#include "support/CardTestSupport.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

using SetlistLanes::ControlLane;
using TemplateSongBuilder::GuideLaneKind;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

namespace {

class GuideProfileTest : public testsupport::CardTree {
protected:
    QString guideSamples() const { return userLibrary() + QStringLiteral("/ZelkCore/Guide Samples"); }
    // Spells the folder of guideSamples() relative to the test tree. The two must name the same
    // place, or the samples would land where the code under test does not look.
    QString sample(const QString& relative) { return touch(QStringLiteral("User Library/ZelkCore/Guide Samples/") + relative); }

    // A set with a "+GUIDE" drum rack, in a Live project so its card lies beside it.
    QString guideSet(const QString& name)
    {
        touch(name + QStringLiteral("/Ableton Project Info/Project8_1.cfg"));
        LiveSetBuilder b;
        b.midi("+GUIDE").withDevice("DrumGroupDevice");
        return b.write(path(name + QLatin1Char('/') + name + QStringLiteral(".als")));
    }
    // The card must be encodable, since the result is dereferenced unchecked. A failed ASSERT
    // leaves only this helper, so the calling test goes on without its card.
    void writeSongCard(const QString& set, const TemplateSongBuilder::SongCard& card)
    {
        ASSERT_TRUE(TemplateSongBuilder::writeCard(*card.encoded(), set));
    }
};

TEST_F(GuideProfileTest, TheCardWhenItIsGoodEnough)
{
    struct Case {
        const char* label;
        const char* guide;
        std::vector<ControlLane> lanes;
        bool trusted;
    };
    // The last three values say whether the lane is at top level, hosts a rack and hosts the cues
    // plug-in. The latter two may be unset, meaning the card does not know.
    const ControlLane rackLane { "+GUIDE", "MidiTrack", true, true, false };
    const ControlLane unknownRack { "+GUIDE", "MidiTrack", true, std::nullopt, true };
    const ControlLane grouped { "+LOOPGUIDE", "MidiTrack", false, std::nullopt, std::nullopt };
    // A card is used when it names a guide kind or has top-level lanes, and no such lane leaves
    // its rack unknown. The "tape" card's only lane is grouped and drops out, so it ends up like
    // the "none" card without lanes. In the last case the grouped lane's unset values do no harm,
    // because it is dropped as well.
    const std::vector<Case> cases {
        { "drum rack without lanes", "drumRack", {}, true },
        { "none without lanes", "none", {}, false },
        { "an unknown kind counts as none", "tape", { grouped }, false },
        { "a lane without hostsRack", "ableSetCues", { unknownRack }, false },
        { "lanes known", "none", { rackLane, grouped }, true },
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Every case gets its own project folder, so a card written for an earlier case cannot be
        // picked up.
        const QString set = guideSet(QStringLiteral("Song%1").arg(i));
        TemplateSongBuilder::SongCard card;
        card.version = 18;
        card.guide = QString::fromUtf8(c.guide);
        // The set itself holds no family and no cues, so this voice and the cues below show
        // whether the profile came from the card or from the set.
        card.voice = QStringLiteral("English Female");
        card.controlLanes = c.lanes;
        // VERSE is said twice but must be listed once, at its first place.
        card.cues = { { 0, "VERSE" }, { 4, "CHORUS" }, { 8, "VERSE" } };
        writeSongCard(set, card);
        const SongGuideProfile profile = SongGuideProfile::load(set);
        if (c.trusted) {
            EXPECT_EQ(profile.family, "English Female") << c.label;
            EXPECT_EQ(profile.cueNames, (QStringList { "VERSE", "CHORUS" })) << c.label;
            // Grouped lanes are no guide lanes.
            EXPECT_EQ(profile.lanes, c.lanes.empty() ? std::vector<ControlLane>() : std::vector<ControlLane> { rackLane }) << c.label;
        } else {
            // From the set: its drum rack, no family, no cues.
            EXPECT_EQ(profile, (SongGuideProfile { GuideLaneKind::drumRack, "", {}, { rackLane } })) << c.label;
        }
    }

    // The family field wins over the voice when it is not empty.
    const QString set = guideSet(QStringLiteral("Family"));
    TemplateSongBuilder::SongCard card;
    // A drum rack card without lanes is good enough, as in the first case above, so the family
    // really is read from the card.
    card.guide = QStringLiteral("drumRack");
    card.voice = QStringLiteral("English Female");
    card.guideFamily = QStringLiteral("Stock/English");
    writeSongCard(set, card);
    EXPECT_EQ(SongGuideProfile::load(set).family, "Stock/English");
}

TEST_F(GuideProfileTest, ReadErrorsFallBack)
{
    const QString set = guideSet(QStringLiteral("Bad"));
    // The damage comes in two steps. With only the card broken, the set still gives its drum rack.
    // Once the set is overwritten too, nothing is left to read: the profile is a default one and
    // the report is absent.
    testsupport::writeBytes(TemplateSongBuilder::preferredCardURL(set), "{ broken");
    EXPECT_EQ(SongGuideProfile::load(set).kind, GuideLaneKind::drumRack);
    testsupport::writeBytes(set, "not a set");
    EXPECT_EQ(SongGuideProfile::load(set), SongGuideProfile());
    EXPECT_FALSE(GuideLaneReport::load(set));
}

TEST_F(GuideProfileTest, ReadFromTheSet)
{
    // Both families hold a Verse.wav, so the file name alone cannot tell them apart; the folder in
    // the clip's path must decide.
    sample(QStringLiteral("Stock/English/MAIN/Verse.wav"));
    sample(QStringLiteral("Mine/MAIN/Verse.wav"));
    LiveSetBuilder b;
    b.midi("Bass");
    ClipSpec verse = ClipSpec::spanning(0, 4, "VERSE");
    // This path lies in the samples folder but under no family, so the search has to go on to the
    // next clip.
    verse.path = (guideSamples() + QStringLiteral("/Elsewhere/Verse.wav")).toStdString();
    ClipSpec chorus = ClipSpec::spanning(4, 8, "CHORUS");
    // The clip is called CHORUS but plays the Verse file. The cue names below come from the clips,
    // not from their recordings.
    chorus.path = (guideSamples() + QStringLiteral("/Stock/English/MAIN/Verse.wav")).toStdString();
    b.audio("+GUIDE").withClip(verse).withClip(chorus);
    // CHORUS is also on the first lane, and the two lanes together must list it only once.
    b.midi("+LOOPGUIDE").withDevice("DrumGroupDevice").withClip(ClipSpec::spanning(0, 4, "CHORUS")).withClip(ClipSpec::spanning(4, 8, "BRIDGE"));
    const SongGuideProfile profile = SongGuideProfile::read(b.document()->root());
    // The audio +GUIDE lane decides the kind, although +LOOPGUIDE hosts a drum rack. The Bass
    // track is no guide lane and shows up nowhere.
    EXPECT_EQ(profile.kind, GuideLaneKind::audio);
    EXPECT_EQ(profile.family, "Stock/English");
    EXPECT_EQ(profile.cueNames, (QStringList { "VERSE", "CHORUS", "BRIDGE" }));
    EXPECT_EQ(profile.lanes, (std::vector<ControlLane> { { "+GUIDE", "AudioTrack", true, false, false }, { "+LOOPGUIDE", "MidiTrack", true, true, false } }));

    // Longest family first: a nested family beats its parent.
    EXPECT_EQ(SongGuideProfile::familyOfSamplePaths({ "/lib/GS/Stock/English/MAIN/a.wav" }, "/lib/GS/", { "Stock", "Stock/English" }), "Stock/English");
    // The sample root works with or without its closing slash. "Stockholm" begins with "Stock" but
    // is another folder, so whole path parts must be compared, and the second path lies outside
    // the root.
    EXPECT_EQ(SongGuideProfile::familyOfSamplePaths({ "/lib/GS/Stockholm/a.wav", "/other/Stock/a.wav" }, "/lib/GS", { "Stock" }), "");
}

TEST(GuideConflicts, MixedLanes)
{
    // The family is empty, so no family conflict can join in. The mixed conflict comes from the
    // lanes alone: one hosts only the plug-in, the other only a rack.
    SongGuideProfile profile { GuideLaneKind::ableSetCues, "", {},
        { { "+GUIDE +OSC [/cues/say]", "MidiTrack", true, false, true }, { "+LOOPGUIDE", "MidiTrack", true, true, false } } };
    const std::vector<GuideConflict> conflicts = SetGuideConflicts::check(profile, "English", nullptr);
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].id(), "mixed");
    EXPECT_EQ(conflicts[0].severity, GuideConflict::Severity::warning);
    EXPECT_EQ(conflicts[0].title, "Guide lanes need repair");
    // The lane's "+OSC [...]" part is dropped from the text, which names it just "+GUIDE".
    EXPECT_EQ(conflicts[0].detail,
        "This song's guide lanes host both a drum rack (+LOOPGUIDE) and the AbleSet Cues plugin (+GUIDE). A song built for "
        "AbleSet Cues has the plugin on every guide lane; a drum-rack song has a rack on every one. In a set both would speak "
        "its cues. Repair it with `fixguides` (ZelkCore), or rebuild it in Quarvel.");
    // The raw value is the same text that id() returns, and it is matched with its exact case.
    EXPECT_EQ(GuideConflict::kindFromRawValue("mixed"), GuideConflict::Kind::mixed);
    EXPECT_FALSE(GuideConflict::kindFromRawValue("Mixed"));
}

TEST_F(GuideProfileTest, FamilyConflicts)
{
    sample(QStringLiteral("Mine/MAIN/Take A.wav"));
    // In this family the cue VERSE is spoken by the recording "take-a", which matches the file
    // "Take A" despite case and hyphen. The check on canonicalCueName makes sure the alias works
    // before the conflicts rely on it.
    touch(QStringLiteral("User Library/ZelkCore/Guide Samples/Mine/aliases.json"), R"({"VERSE":"take-a"})");
    sample(QStringLiteral("Other/MAIN/Chorus.wav"));
    const auto pack = GuidePack::init(guideSamples());
    ASSERT_TRUE(pack);
    ASSERT_EQ(pack->canonicalCueName("Take A", "Mine"), "VERSE");

    // "Take A" and "VERSE" are one cue in Mine, through the alias. Other has only a chorus, so the
    // silent cues come down to BRIDGE and VERSE.
    SongGuideProfile profile { GuideLaneKind::drumRack, "Mine", { "Take A", "VERSE", "CHORUS", "BRIDGE" }, {} };
    struct Case {
        const char* label;
        QStringList cues;
        bool withPack;
        GuideConflict::Severity severity;
        QStringList silent;
        QString detail;
    };
    const QString opening = QStringLiteral("Built with Mine; the set speaks Other. ");
    // The total of 4 counts the profile's names as they stand, while the 2 silent ones are counted
    // after "Take A" has merged into VERSE, and are sorted. Without a pack nothing is known to be
    // silent, yet the conflict is still a warning; it drops to info only when every cue has a
    // recording.
    const std::vector<Case> cases {
        { "pack absent", profile.cueNames, false, GuideConflict::Severity::warning, {},
            opening + "The guide pack could not be read, so which cues have a recording in Other is unknown." },
        { "silent cues", profile.cueNames, true, GuideConflict::Severity::warning, { "BRIDGE", "VERSE" },
            opening + "2 of 4 cues have no recording in Other and will not play: BRIDGE, VERSE. The song on disk is not changed." },
        { "none silent", { "Chorus" }, true, GuideConflict::Severity::info, {},
            opening + "Every cue this song says has a recording in Other, so the set will say all of them in Other. The song on disk is not changed." },
    };
    for (const Case& c : cases) {
        SongGuideProfile p = profile;
        p.cueNames = c.cues;
        // The set's family is trimmed before it is compared and quoted, so the texts say "Other"
        // without the white space.
        const std::vector<GuideConflict> conflicts = SetGuideConflicts::check(p, QStringLiteral(" Other\t"), c.withPack ? &*pack : nullptr);
        ASSERT_EQ(conflicts.size(), 1u) << c.label;
        // The whole conflict is compared, so a change to its title, text or list of silent cues
        // needs a matching change here.
        EXPECT_EQ(conflicts[0], (GuideConflict { GuideConflict::Kind::family, c.severity, "Guide in Mine, set speaks Other", c.detail, c.silent }))
            << c.label;
    }

    // No family conflict: same family but for case, no set family, no song family, audio guides.
    EXPECT_TRUE(SetGuideConflicts::check(profile, "MINE", &*pack).empty());
    EXPECT_TRUE(SetGuideConflicts::check(profile, " \t", &*pack).empty());
    SongGuideProfile audio = profile;
    audio.kind = GuideLaneKind::audio;
    EXPECT_TRUE(SetGuideConflicts::check(audio, "Other", &*pack).empty());
    SongGuideProfile unnamed = profile;
    unnamed.family.clear();
    EXPECT_TRUE(SetGuideConflicts::check(unnamed, "Other", &*pack).empty());

    // Both kinds: the mixed conflict first.
    SongGuideProfile both = profile;
    both.kind = GuideLaneKind::ableSetCues;
    // A single lane hosting both a rack and the plug-in is enough for the mixed conflict. The
    // family conflict needs no pack either.
    both.lanes = { { "+GUIDE", "MidiTrack", true, true, true } };
    const std::vector<GuideConflict> two = SetGuideConflicts::check(both, "Other", nullptr);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].id(), "mixed");
    EXPECT_EQ(two[1].id(), "family");
}

TEST(GuideLaneReportTest, Shapes)
{
    using Lane = GuideLaneReport::Lane;
    // The opening shared by two expected violations. Each case adds the lanes with the plug-in and
    // then those with a rack, and a lane hosting both is named twice.
    const QString both = QStringLiteral("an AbleSet Cues song's guide lanes all host the plugin and none a rack; a drum-rack "
                                        "song's all host a rack and none the plugin. Plugin on ");
    struct Case {
        const char* label;
        std::function<void(LiveSetBuilder&)> build;
        GuideLaneReport expected;
    };
    // A Lane gives the plug-in first and the rack second, the reverse of the last two values of a
    // ControlLane. Swapping them would turn a drum rack song into an AbleSet Cues one.
    const std::vector<Case> cases {
        { "drum rack", [](LiveSetBuilder& b) { b.midi("+GUIDE").withDevice("DrumGroupDevice"); b.midi("+LOOPGUIDE 2").withDevice("DrumGroupDevice"); },
            { { { "+GUIDE", false, true }, { "+LOOPGUIDE 2", false, true } }, "drum rack", {} } },
        { "AbleSet Cues", [](LiveSetBuilder& b) { b.midi("+GUIDE").withPlugin("AbleSet Cues"); },
            { { { "+GUIDE", true, false } }, "AbleSet Cues", {} } },
        { "mixed, both violations",
            [](LiveSetBuilder& b) {
                b.midi("+GUIDE").withPlugin("AbleSet Cues");
                b.midi("+LOOPGUIDE").withDevice("DrumGroupDevice");
                // A lane with neither instrument adds a violation of its own, next to the one for
                // the mix.
                b.midi("+JUMPGUIDE");
            },
            { { { "+GUIDE", true, false }, { "+LOOPGUIDE", false, true }, { "+JUMPGUIDE", false, false } }, "mixed",
                { both + "+GUIDE; rack on +LOOPGUIDE", "no guide instrument on +JUMPGUIDE" } } },
        { "one lane with both", [](LiveSetBuilder& b) { b.midi("+GUIDE").withPlugin("AbleSet Cues").withDevice("DrumGroupDevice"); },
            { { { "+GUIDE", true, true } }, "mixed", { both + "+GUIDE; rack on +GUIDE" } } },
        { "audio", [](LiveSetBuilder& b) { b.audio("Lead Guide"); }, { {}, "audio", {} } },
        { "grouped guide lane counts for nothing",
            [](LiveSetBuilder& b) {
                // The group's id must equal the 60 given to the lane below, which is what puts the
                // lane inside it. The same lane at top level would make this a drum rack song.
                b.group("G").id = 60;
                b.midi("+GUIDE", 60).withDevice("DrumGroupDevice");
            },
            { {}, "none", {} } },
    };
    for (const Case& c : cases) {
        // A fresh builder for each case keeps the tracks of one out of the next.
        LiveSetBuilder b;
        c.build(b);
        EXPECT_EQ(GuideLaneReport::build(b.document()->root()), c.expected) << c.label;
    }
    // A set without a track list still gets a report, with no lanes and the shape "none". Only a
    // file that cannot be read gives no report at all.
    LiveSetBuilder noTracks;
    noTracks.withoutTracks();
    EXPECT_EQ(GuideLaneReport::build(noTracks.document()->root()), (GuideLaneReport { {}, "none", {} }));
}

} // namespace
