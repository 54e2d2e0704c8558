// Return names, row edits and the return plan built from the three row lists.
#include "ModelTestSupport.h"

using namespace modeltest;
using Direct = ALSMerger::ReturnPlan::Direct;

namespace {

// Gets a new id on each call, so two returns with the same name are still told apart.
ZelkModel::FinalReturn finalReturn(const QString& name)
{
    return { QUuid::createUuid(), name, AudioOutput::main().routingTarget(), QStringLiteral("Main"), false };
}

// Keeps the id of the final return and not the return itself, so a row can point to one that is
// missing from the list given to the plan.
ZelkModel::SongReturnRow returnRow(int64_t song, int64_t local, const ZelkModel::FinalReturn& feeds)
{
    ZelkModel::SongReturnRow row;
    row.id = QUuid::createUuid();
    row.songIndex = song;
    row.localIndex = local;
    row.name = feeds.name;
    row.finalID = feeds.id;
    return row;
}

// Starts with the current return equal to the default one, so the row counts as unchanged until a
// test edits it.
ZelkModel::SongTrackRow trackRow(int64_t song, const QString& name, int64_t defaultLocal = 0)
{
    ZelkModel::SongTrackRow row;
    row.id = QUuid::createUuid();
    row.songIndex = song;
    row.trackName = name;
    row.defaultReturnLocal = defaultLocal;
    row.returnLocal = defaultLocal;
    return row;
}

} // namespace

TEST(ReturnNames, StripReturnLetter)
{
    // A prefix is a leading letter followed by a separator, and the separator is handed back as
    // written. Without one the whole name stays and the separator falls back to "-": "1-Reverb"
    // starts with a digit, and "A" has nothing after the letter. "C - " is all prefix, so the rest
    // is empty.
    const struct {
        QString name;
        QString separator;
        QString rest;
    } cases[] = {
        { QStringLiteral("A-Reverb"), QStringLiteral("-"), QStringLiteral("Reverb") },
        { QStringLiteral("B: Delay"), QStringLiteral(": "), QStringLiteral("Delay") },
        { QStringLiteral("Reverb"), QStringLiteral("-"), QStringLiteral("Reverb") },
        { QStringLiteral("A Reverb Hall"), QStringLiteral(" "), QStringLiteral("Reverb Hall") },
        { QStringLiteral("1-Reverb"), QStringLiteral("-"), QStringLiteral("1-Reverb") },
        { QStringLiteral("A"), QStringLiteral("-"), QStringLiteral("A") },
        { QStringLiteral("C - "), QStringLiteral(" - "), QString() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZelkModel::stripReturnLetter(c.name), (ZelkModel::StrippedReturnName { c.separator, c.rest })) << c.name.toStdString();
}

TEST(ReturnNames, KeysAndLabels)
{
    EXPECT_EQ(ZelkModel::returnNameKey(QStringLiteral("Re verb")), ZelkModel::returnNameKey(QStringLiteral("REVERB")));
    // Case and white space, inside the name and around it, do not count.
    EXPECT_EQ(ZelkModel::returnNameKey(QStringLiteral(" Long\tHall ")), QStringLiteral("longhall"));
    // Positions 0 to 25 give the letters; after that comes R with the position counted from 1, so
    // 26 becomes R27.
    const std::pair<int64_t, QString> labels[] = { { 0, QStringLiteral("A") }, { 25, QStringLiteral("Z") }, { 26, QStringLiteral("R27") } };
    for (const auto& [position, label] : labels)
        EXPECT_EQ(ZelkModel::returnLabel(position), label);
}

TEST(ReturnNames, NextFreeOutputSkipsTakenPairs)
{
    QSet<QString> taken { AudioOutput::stereo(0).routingTarget(), AudioOutput::stereo(2).routingTarget() };
    int64_t counter = 0;
    EXPECT_EQ(ZelkModel::nextFreeOutput(taken, counter).target, AudioOutput::stereo(1).routingTarget());
    // Pair 0 is taken and pair 1 is handed out, which leaves the counter behind it at 2. The next
    // call goes on from there, finds pair 2 taken and gives pair 3.
    EXPECT_EQ(counter, 2);
    const ZelkModel::FreeOutput next = ZelkModel::nextFreeOutput(taken, counter);
    EXPECT_EQ(next.target, AudioOutput::stereo(3).routingTarget());
    EXPECT_EQ(next.label, AudioOutput::stereo(3).label());
}

TEST(ReturnRowEdits, RedirectClearsDirectButNotTheOtherWay)
{
    ZelkModel::SongTrackRow row = trackRow(0, QStringLiteral("Pad"));
    EXPECT_TRUE(row.isDefaultRouting());
    row.direct = Direct::songGroup;
    // Clearing a redirect that was not set leaves the direct choice alone.
    row.setRedirectFinalID(std::nullopt);
    EXPECT_EQ(row.direct, Direct::songGroup);
    row.setRedirectFinalID(QUuid::createUuid());
    EXPECT_EQ(row.direct, std::nullopt);
    // The direct choice was dropped when the redirect was set and does not come back, so the row
    // is at its default again.
    row.setRedirectFinalID(std::nullopt);
    EXPECT_TRUE(row.isDefaultRouting());
    row.returnLocal = 1;
    EXPECT_FALSE(row.isDefaultRouting());
}

TEST(ReturnPlan, FinalColoursCycle)
{
    const struct {
        int count;
        std::vector<int64_t> colors;
    } cases[] = {
        { 4, { 14, 1, 17, 19 } },
        { 14, { 14, 1, 17, 19, 20, 22, 24, 26, 16, 6, 11, 2, 14, 1 } },
    };
    for (const auto& c : cases) {
        std::vector<ZelkModel::FinalReturn> finals;
        for (int i = 0; i < c.count; ++i)
            finals.push_back(finalReturn(QStringLiteral("R%1").arg(i)));
        const ALSMerger::ReturnPlan plan = ZelkModel::buildReturnPlan(finals, {}, {});
        std::vector<int64_t> colors;
        for (const auto& f : plan.finals)
            colors.push_back(f.color);
        EXPECT_EQ(colors, c.colors);
        EXPECT_EQ(plan.finals.front().name, QStringLiteral("R0"));
        // Without rows the plan holds the final returns and nothing else.
        EXPECT_TRUE(plan.map.isEmpty() && plan.trackOverrides.isEmpty() && plan.noShiftTracks.isEmpty() && plan.trackDirect.isEmpty());
    }
}

TEST(ReturnPlan, RowsIntoThePlan)
{
    // Song 0 has returns 0 -> Reverb and 1 -> Delay; song 2 has return 0 -> Delay.
    const ZelkModel::FinalReturn reverb = finalReturn(QStringLiteral("Reverb"));
    const ZelkModel::FinalReturn delay = finalReturn(QStringLiteral("Delay"));
    // Left out of finals below, so what points to it has no target.
    const ZelkModel::FinalReturn removed = finalReturn(QStringLiteral("Gone"));
    // The plan names a final return by its position here: Reverb is 0 and Delay is 1.
    const std::vector<ZelkModel::FinalReturn> finals { reverb, delay };
    const std::vector<ZelkModel::SongReturnRow> returns { returnRow(0, 0, reverb), returnRow(0, 1, delay), returnRow(0, 2, removed),
        returnRow(2, 0, delay) };

    using Edit = std::function<void(ZelkModel::SongTrackRow&)>;
    const struct {
        const char* what;
        // The edits assign the redirect directly instead of calling setRedirectFinalID(), which
        // would clear direct. That way a row can hold both, and the plan has to choose.
        Edit edit;
        // Track name to position in finals. With returnLocal 1 Pad follows its song's second
        // return, which feeds Delay, so the entry is 1. A redirect to Reverb gives 0 whatever
        // returnLocal says.
        QMap<QString, int64_t> overrides;
        // Stays empty as soon as a redirect is set, even one to a removed final.
        QMap<QString, Direct> direct;
    } cases[] = {
        { "default routing", [](auto&) {}, {}, {} },
        { "follows its song's other return", [](auto& r) { r.returnLocal = 1; }, { { QStringLiteral("Pad"), 1 } }, {} },
        { "changed back", [](auto& r) { r.returnLocal = 1; r.returnLocal = 0; }, {}, {} },
        { "follows a return without a final", [](auto& r) { r.returnLocal = 2; }, {}, {} },
        { "redirect wins over the changed return", [&](auto& r) { r.returnLocal = 1; r.redirectFinalID = reverb.id; },
            { { QStringLiteral("Pad"), 0 } }, {} },
        { "redirect wins over direct", [&](auto& r) { r.direct = Direct::nothing; r.redirectFinalID = delay.id; },
            { { QStringLiteral("Pad"), 1 } }, {} },
        { "redirect to a removed final", [&](auto& r) { r.redirectFinalID = removed.id; r.direct = Direct::nothing; }, {}, {} },
        { "song group without a redirect", [](auto& r) { r.direct = Direct::songGroup; }, {}, { { QStringLiteral("Pad"), Direct::songGroup } } },
    };
    for (const auto& c : cases) {
        ZelkModel::SongTrackRow pad = trackRow(0, QStringLiteral("Pad"));
        c.edit(pad);
        // Bass keeps its default routing in song 2, so that song must not appear among the
        // overrides or direct choices.
        const ALSMerger::ReturnPlan plan = ZelkModel::buildReturnPlan(finals, returns, { pad, trackRow(2, QStringLiteral("Bass")) });
        // The song return on a removed final is left out; song 1 has no rows and no keys.
        EXPECT_EQ(plan.map, (QMap<int64_t, QMap<int64_t, int64_t>> { { 0, { { 0, 0 }, { 1, 1 } } }, { 2, { { 0, 1 } } } })) << c.what;
        EXPECT_EQ(plan.trackOverrides.value(0), c.overrides) << c.what;
        // value() gives an empty map for a missing song too, so the key is checked as well: a song
        // without changes has none.
        EXPECT_EQ(plan.trackOverrides.contains(0), !c.overrides.isEmpty()) << c.what;
        EXPECT_EQ(plan.trackDirect.value(0), c.direct) << c.what;
        EXPECT_EQ(plan.trackDirect.contains(0), !c.direct.isEmpty()) << c.what;
        EXPECT_FALSE(plan.trackOverrides.contains(2) || plan.trackDirect.contains(2)) << c.what;
    }
}

TEST(ReturnPlan, NoShiftTracksKeepRepeats)
{
    ZelkModel::SongTrackRow a = trackRow(1, QStringLiteral("Pad"));
    a.noShift = true;
    // Same name and same flag, standing for a second track called Pad in one song.
    ZelkModel::SongTrackRow b = a;
    ZelkModel::SongTrackRow c = trackRow(1, QStringLiteral("Bass"));
    const ALSMerger::ReturnPlan plan = ZelkModel::buildReturnPlan({}, {}, { a, c, b });
    // Tracks are listed by name, one entry per flagged row, so two tracks with one name give two
    // entries. Bass is not flagged and is left out.
    EXPECT_EQ(plan.noShiftTracks, (QMap<int64_t, QStringList> { { 1, { QStringLiteral("Pad"), QStringLiteral("Pad") } } }));
}
