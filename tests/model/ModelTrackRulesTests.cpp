// Track rules: the name normal form, never-transposed names, merged names and the build inputs.
#include "ModelTestSupport.h"
#include "merger/SongReaders.h"

using namespace modeltest;

namespace {

// A colour of -1 stands for a row without a source colour. Each row gets a new id, so two rows
// with the same song and name are still different rows.
ZelkModel::SongTrackRow ruleRow(int64_t song, const QString& name, int64_t color = -1, const QString& kind = QStringLiteral("AudioTrack"))
{
    ZelkModel::SongTrackRow row;
    row.id = QUuid::createUuid();
    row.songIndex = song;
    row.trackName = name;
    row.sourceColor = color;
    row.kind = kind;
    return row;
}

class TrackRulesTest : public ModelTest { };

} // namespace

TEST(TrackNameNormalForm, Table)
{
    // Tags are removed whatever their case, then each pair of spaces becomes one, in a single
    // pass, and the ends are trimmed. Three spaces therefore become two, and a second run would
    // make them one, so normalising a name twice can give another key than doing it once. The
    // letters keep their case, and a name that is only a tag becomes empty.
    const struct {
        QString name;
        QString normal;
    } cases[] = {
        { QStringLiteral("  Bass   [NoShift] "), QStringLiteral("Bass") },
        { QStringLiteral("Lead  Vox"), QStringLiteral("Lead Vox") },
        { QStringLiteral("Lead   Vox"), QStringLiteral("Lead  Vox") },
        // The tags go before the spaces are halved.
        { QStringLiteral("Keys [no  shift]"), QStringLiteral("Keys [no shift]") },
        { QStringLiteral("Keys [No Shift]"), QStringLiteral("Keys") },
        { QStringLiteral("\tPad [noshift][NOSHIFT]\t"), QStringLiteral("Pad") },
        { QStringLiteral("bass"), QStringLiteral("bass") },
        { QStringLiteral("[noshift]"), QString() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZelkModel::normalTrackName(c.name), c.normal) << c.name.toStdString();
}

TEST(TrackNameNormalForm, NameSaysNoShift)
{
    // The words have to stand in this order, joined directly or by a space or hyphen. Their case,
    // their place in the name and the brackets do not matter, so this test is wider than the tag
    // that the normal form removes.
    const struct {
        QString name;
        bool says;
    } cases[] = {
        { QStringLiteral("Keys [No Shift]"), true },
        { QStringLiteral("noshift pad"), true },
        { QStringLiteral("No-Shift"), true },
        { QStringLiteral("Shift No"), false },
        { QStringLiteral("Keys"), false },
    };
    for (const auto& c : cases) {
        // Only the name is filled in, so the answer comes from the text and not from the row's
        // stored flag.
        ZelkModel::SongTrackRow row;
        row.trackName = c.name;
        EXPECT_EQ(row.nameSaysNoShift(), c.says) << c.name.toStdString();
    }
}

TEST_F(TrackRulesTest, KeptSeparateNameKeepsItsSpelling)
{
    auto model = makeModel();
    model->setSongTrackRows({ ruleRow(0, QStringLiteral("Pad  [noshift]")) });
    // The name is reduced to "Pad" and the tag is put back after one space, so rows that differ
    // only in spacing end up on the same track.
    EXPECT_EQ(model->mergedTrackName(QStringLiteral("Pad  [noshift]")), QStringLiteral("Pad [noshift]"));
    // The decision is keyed by the normal name, so "Pad" also covers the row spelled with two
    // spaces and a tag. From here on that row's own spelling is used unchanged, extra space
    // included.
    model->setKeepSeparate(QStringLiteral("Pad"), true);
    EXPECT_EQ(model->mergedTrackName(QStringLiteral("Pad  [noshift]")), QStringLiteral("Pad  [noshift]"));
    EXPECT_EQ(model->mergeTargetName(QStringLiteral("Pad  [noshift]")), QStringLiteral("Pad  [noshift]"));
    EXPECT_EQ(defaults->stringListValue(QStringLiteral("keepSeparate")), QStringList { QStringLiteral("Pad") });
    model->setKeepSeparate(QStringLiteral("Pad"), false);
    EXPECT_EQ(defaults->stringListValue(QStringLiteral("keepSeparate")), QStringList());
}

TEST_F(TrackRulesTest, AnOffDecisionOverridesTheName)
{
    auto model = makeModel();
    model->setSongTrackRows({ ruleRow(0, QStringLiteral("Pad noshift")) });
    // The row's own name says so until the user decides otherwise.
    EXPECT_TRUE(model->isNoShift(QStringLiteral("Pad noshift")));
    // Turning it off stores an explicit false. Removing the entry would not be enough, because the
    // words in the name would then decide again.
    model->setNoShift(QStringLiteral("Pad noshift"), false);
    EXPECT_FALSE(model->isNoShift(QStringLiteral("Pad noshift")));
    // The fallback is true, so a missing entry fails the check as well and cannot pass for a
    // stored "off".
    EXPECT_EQ(model->noShiftByName().value(QStringLiteral("Pad noshift"), true), false);
    // If nothing was stored, this gives an empty object, and the comparison below fails without a
    // bad access.
    const QJsonObject stored = QJsonDocument::fromJson(defaults->dataValue(QStringLiteral("noShiftByName")).value_or(QByteArray())).object();
    EXPECT_EQ(stored.value(QStringLiteral("Pad noshift")), QJsonValue(false));
    // No tag is added now. The word "noshift" stays because it has no brackets here and so is part
    // of the name.
    EXPECT_EQ(model->mergedTrackName(QStringLiteral("Pad noshift")), QStringLiteral("Pad noshift"));
}

TEST_F(TrackRulesTest, NoShiftReachesRowsMergedIntoTheName)
{
    auto model = makeModel();
    // "Keys 2" is merged into "Keys", so a rule set on "Keys" has to reach rows of both names and
    // leave "Pad" alone.
    model->setTrackMerge({ { QStringLiteral("Keys 2"), QStringLiteral("Keys") } });
    model->setSongTrackRows({ ruleRow(0, QStringLiteral("Keys 2")), ruleRow(1, QStringLiteral("Keys")), ruleRow(1, QStringLiteral("Pad")) });
    model->setNoShift(QStringLiteral("Keys"), true);
    // Collects the rows that carry the no-shift flag, in row order.
    QStringList shifted;
    for (const auto& row : model->songTrackRows())
        if (row.noShift)
            shifted.append(row.trackName);
    EXPECT_EQ(shifted, (QStringList { QStringLiteral("Keys 2"), QStringLiteral("Keys") }));
    // The tag goes on the name merged into, not on the row's own: "Keys 2" becomes "Keys" and then
    // "Keys [noshift]". The build gets the same result through its renames, so the two have to
    // agree.
    EXPECT_EQ(model->mergedTrackName(QStringLiteral("Keys 2")), QStringLiteral("Keys [noshift]"));
    EXPECT_EQ(model->buildTrackRenames().value(QStringLiteral("Keys 2")), QStringLiteral("Keys [noshift]"));
}

TEST_F(TrackRulesTest, TrackColors)
{
    // With collapse off, a chosen colour wins over a remembered one, and that over the first
    // source colour that is not negative: "Pad" takes 11 over 12 and 3, and "Keys" takes 13 over
    // 4. A name with none of these gets no entry. With collapse on, the stem table beats the
    // source colour, so the 2 on "Drums" is not used.
    const struct {
        const char* what;
        bool collapse;
        ZelkModel::NameNumbers chosen;
        ZelkModel::NameNumbers remembered;
        std::vector<ZelkModel::SongTrackRow> rows;
        ZelkModel::NameNumbers expected;
    } cases[] = {
        { "stem table unused with collapse off", false, {}, {},
            { ruleRow(0, QStringLiteral("Drums")), ruleRow(0, QStringLiteral("Bass"), 7) },
            { { QStringLiteral("Bass"), 7 } } },
        { "first non-negative source colour", false, {}, {},
            { ruleRow(0, QStringLiteral("Pad"), -1), ruleRow(1, QStringLiteral("Pad"), 3), ruleRow(2, QStringLiteral("Pad"), 9) },
            { { QStringLiteral("Pad"), 3 } } },
        { "chosen before remembered before source", false, { { QStringLiteral("Pad"), 11 } },
            { { QStringLiteral("Pad"), 12 }, { QStringLiteral("Keys"), 13 } },
            { ruleRow(0, QStringLiteral("Pad"), 3), ruleRow(0, QStringLiteral("Keys"), 4) },
            { { QStringLiteral("Pad"), 11 }, { QStringLiteral("Keys"), 13 } } },
        { "stem table with collapse on", true, {}, {},
            { ruleRow(0, QStringLiteral("Drums"), 2) },
            { { QStringLiteral("Drums"), *ALSMerger::defaultColorIndex(QStringLiteral("Drums")) } } },
    };
    for (const auto& c : cases) {
        auto model = makeModel();
        // Every input is set for each case, empty ones included, because the cases share the same
        // defaults.
        model->setCollapseToOneGroup(c.collapse);
        model->setTrackColors(c.chosen);
        model->setNameColorDefault(c.remembered);
        model->setSongTrackRows(c.rows);
        EXPECT_EQ(model->buildTrackColors(), c.expected) << c.what;
    }
}

TEST_F(TrackRulesTest, Consolidation)
{
    auto model = makeModel();
    // Only "Bass" as an audio track occurs in two songs. The MIDI "Bass" and "Pad" occur in one
    // song each and leave nothing to join.
    model->setSongTrackRows({ ruleRow(2, QStringLiteral("Bass")), ruleRow(4, QStringLiteral("Bass")), ruleRow(4, QStringLiteral("Bass"), -1, QStringLiteral("MidiTrack")),
        ruleRow(3, QStringLiteral("Pad")) });
    // These rows could be joined, but with collapse off there is no plan at all.
    EXPECT_EQ(model->buildConsolidation(), std::nullopt);
    model->setCollapseToOneGroup(true);
    ALSMerger::ConsolidationPlan plan;
    // The key is the name, a separator character and the track kind, which keeps the audio and
    // MIDI tracks called "Bass" apart. The two audio rows have song indexes 2 and 4, and the
    // expected value is 3.
    plan.hostBySong.insert(QStringLiteral("Bass") + QChar(1) + QStringLiteral("AudioTrack"), 3);
    EXPECT_EQ(model->buildConsolidation(), plan);
    model->setSongTrackRows({ ruleRow(0, QStringLiteral("Bass")), ruleRow(1, QStringLiteral("Pad")) });
    // With no name in more than one song the result is no plan, not an empty one, even though
    // collapse is still on.
    EXPECT_EQ(model->buildConsolidation(), std::nullopt);
}

TEST_F(TrackRulesTest, ControlRenamesAndOrder)
{
    auto model = makeModel();
    // Covers the three forms an entry can take: without a target name, with another name, and with
    // its own name. Only the second gives a rename for the build.
    model->setControlMerge({ { QStringLiteral("Lights"), QString() }, { QStringLiteral("Cues 2"), QStringLiteral("Cues") },
        { QStringLiteral("Same"), QStringLiteral("Same") } });
    model->setControlOrder({ QStringLiteral("Lights"), QStringLiteral("Cues 2"), QStringLiteral("Same") });
    EXPECT_EQ(model->buildTrackRenames(), (ZelkModel::NameTexts { { QStringLiteral("Cues 2"), QStringLiteral("Cues") } }));
    // The order is passed on in the names the tracks will have after the build, so "Cues 2"
    // appears as "Cues". "Lights" keeps its name and its place.
    EXPECT_EQ(model->buildControlOrder(), (QStringList { QStringLiteral("Lights"), QStringLiteral("Cues"), QStringLiteral("Same") }));
}

TEST_F(TrackRulesTest, MovingRulesCarriesColourAndCategoryOnly)
{
    auto model = makeModel();
    // Names that differ only in case are separate keys here. "BaSS" has a colour and a category
    // and "Bass" has neither, while "KEYS" has a category that competes with the one already set
    // for "Keys".
    model->setNameColorDefault(QStringLiteral("BaSS"), 5);
    model->setTrackGroup(QStringLiteral("BaSS"), QStringLiteral("Vocals"));
    model->setNameColorDefault(QStringLiteral("Keys"), 1);
    model->setTrackGroup(QStringLiteral("KEYS"), QStringLiteral("Guitars"));
    model->setTrackGroup(QStringLiteral("Keys"), QStringLiteral("Vocals"));
    model->moveTrackRules(QStringLiteral("BaSS"), QStringLiteral("Bass"));
    // The old spelling loses its entry even when the new one has its own: "Guitars" from "KEYS" is
    // dropped and "Keys" stays with "Vocals".
    model->moveTrackRules(QStringLiteral("KEYS"), QStringLiteral("Keys"));
    EXPECT_EQ(model->nameColorDefault(), (ZelkModel::NameNumbers { { QStringLiteral("Bass"), 5 }, { QStringLiteral("Keys"), 1 } }));
    // An entry under the new spelling stays.
    EXPECT_EQ(model->trackGroupAssign(),
        (ZelkModel::NameTexts { { QStringLiteral("Bass"), QStringLiteral("Vocals") }, { QStringLiteral("Keys"), QStringLiteral("Vocals") } }));
    // A new model reads the defaults again, so equal maps show that both the moved entries and the
    // removed ones were stored.
    auto reread = makeModel();
    EXPECT_EQ(reread->nameColorDefault(), model->nameColorDefault());
    EXPECT_EQ(reread->trackGroupAssign(), model->trackGroupAssign());
}
