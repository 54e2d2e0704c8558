// The open set's records: strict decoding, the round trip, the song list made from group
// tracks, and the values derived from each record.
#include "live/FakeBridge.h"
#include "support/CardPrinters.h"
#include "live/LiveScene.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Builds JSON documents, decodes them through LiveScene::fromJSON and checks what comes out,
// including documents that must be refused. The decoding tests start from one stored scene, and
// withMember changes a copy of it, so no case sees another's edit. bytes turns objects back to
// text, which makes the round trip pass through real JSON. The later tests build their own input,
// so that title, version and section name rules can be checked on values chosen for their edge
// cases.
QJsonObject fixtureScene() { return FakeBridge::fixture("sunday").value("scene").toObject(); }

QByteArray bytes(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

TEST(LiveSceneTest, FixtureDecodesAndRoundTrips)
{
    const auto scene = LiveScene::fromJSON(bytes(fixtureScene()));
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->tracks.size(), 4u);
    EXPECT_EQ(scene->returns.size(), 2u);
    ASSERT_TRUE(scene->songs);
    EXPECT_EQ(scene->songs->size(), 2u);
    EXPECT_EQ(scene->version, QString("9"));
    EXPECT_EQ(scene->tracks.at(0).p, 2);
    EXPECT_EQ(scene->tracks.at(0).loc, QString("Holy Water {Key: D}"));
    EXPECT_EQ(scene->tracks.at(0).aup, true);
    EXPECT_EQ(scene->tracks.at(1).db, std::nullopt);
    EXPECT_EQ(scene->songs->at(1).se, 156.0);
    EXPECT_EQ(scene->groupTracks().size(), 1u);
    EXPECT_EQ(scene->groupMembers("Holy Water - D").size(), 2u);
    EXPECT_TRUE(scene->hasUngroupedSongs());

    // Both sides are optionals and scene holds a value here, so a failed second decode shows as a
    // mismatch.
    EXPECT_EQ(LiveScene::fromJSON(bytes(scene->toJSON())), scene);
}

// Takes the object by value, so the caller's copy stays as it was. An undefined value removes the
// member; null is inserted as a literal null. The path must have one key, or three: array, index,
// member.
QJsonObject withMember(QJsonObject o, const QString& path, const QJsonValue& value)
{
    // "tracks/0/p" style paths into the fixture.
    const QStringList keys = path.split('/');
    if (keys.size() == 1) {
        if (value.isUndefined())
            o.remove(keys[0]);
        else
            o.insert(keys[0], value);
        return o;
    }
    QJsonArray list = o.value(keys[0]).toArray();
    const int index = keys[1].toInt();
    QJsonObject inner = list.at(index).toObject();
    if (value.isUndefined())
        inner.remove(keys[2]);
    else
        inner.insert(keys[2], value);
    // list and inner are copies, so the change has to be written back level by level. Without
    // these two steps "tracks/0/p" would return the scene unchanged.
    list.replace(index, inner);
    o.insert(keys[0], list);
    return o;
}

TEST(LiveSceneTest, DecodingIsAllOrNothing)
{
    // Absent and null are separate inputs: this removes the member, while QJsonValue::Null writes
    // it as null.
    const QJsonValue missing = QJsonValue(QJsonValue::Undefined);
    struct Case {
        const char* name;
        QString path;
        QJsonValue value;
        bool decodes;
    };
    // A wrong kind fails the whole scene, even in an optional member such as loc. Optional members
    // may be absent or null, and unknown ones are ignored. Whole numbers are judged by value, so
    // 2.0 passes and 1.5 doesn't; 0 and 1 don't stand for booleans. The songs list may be missing,
    // but a song inside it without gi may not.
    const std::vector<Case> cases {
        { "no returns", "returns", missing, false },
        { "no songs", "songs", missing, true },
        { "no version", "version", missing, true },
        { "no live", "live", missing, true },
        { "no name", "name", missing, true },
        { "no path", "path", missing, true },
        { "null optional", "name", QJsonValue::Null, true },
        { "null required", "tempo", QJsonValue::Null, false },
        { "tempo as text", "tempo", "72", false },
        { "transposition 1.5", "tracks/0/p", 1.5, false },
        { "transposition 2.0", "tracks/0/p", 2.0, true },
        { "song start 16", "songs/0/t", 16, true },
        { "mute as 1", "tracks/1/m", 1, false },
        { "optional of the wrong kind", "tracks/0/loc", 3, false },
        { "send not numbers", "tracks/1/s", QJsonArray { QJsonValue(QJsonArray { "0", 1 }) }, false },
        { "song without group index", "songs/0/gi", missing, false },
        { "unknown member", "colour", "red", true },
        { "return without name", "returns/1/n", missing, false },
        { "locator names refused", "locnames", false, true },
        { "locator names as 0", "locnames", 0, false },
        { "an uncoloured track", "tracks/0/c", -1, true },
        { "a document mark", "doc", "18c3.2", true },
        { "a document mark as a number", "doc", 2, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scene = LiveScene::fromJSON(bytes(withMember(fixtureScene(), c.path, c.value)));
        EXPECT_EQ(scene.has_value(), c.decodes);
    }
    // The table checks success alone; these decodes check that the value arrives too.
    const auto two = LiveScene::fromJSON(bytes(withMember(fixtureScene(), "tracks/0/p", 2.0)));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->tracks.at(0).p, 2);
    const auto sixteen = LiveScene::fromJSON(bytes(withMember(fixtureScene(), "songs/0/t", 16)));
    ASSERT_TRUE(sixteen);
    EXPECT_EQ(sixteen->songs->at(0).t, 16.0);
    const auto bare = LiveScene::fromJSON(bytes(withMember(withMember(fixtureScene(), "version", missing), "live", missing)));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->version, std::nullopt);
    EXPECT_EQ(bare->live, std::nullopt);
    EXPECT_EQ(LiveScene::fromJSON("[]"), std::nullopt);
    EXPECT_EQ(LiveScene::fromJSON("not json"), std::nullopt);
    // Absent from an older bridge: unknown, which tries as before.
    EXPECT_EQ(bare->locnames, std::nullopt);
    EXPECT_TRUE(bare->renamesLocators());
    const auto refused = LiveScene::fromJSON(bytes(withMember(fixtureScene(), "locnames", false)));
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->renamesLocators());
    // A refusal must be written out as false. If toJSON left it out, it would read back as absent,
    // and renamesLocators would turn true again.
    EXPECT_EQ(LiveScene::fromJSON(bytes(refused->toJSON())), refused);
    const auto marked = LiveScene::fromJSON(bytes(withMember(fixtureScene(), "doc", "18c3.2")));
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->doc, "18c3.2");
    EXPECT_EQ(LiveScene::fromJSON(bytes(marked->toJSON())), marked);
}

QJsonObject groupTrack(int i, const QString& name, const std::optional<QString>& loc)
{
    QJsonObject o { { "i", i }, { "n", name }, { "c", 0 }, { "k", "group" }, { "g", "" }, { "m", false }, { "v", 0.85 }, { "s", QJsonArray() } };
    // The member is left out when there is no locator, so absent and empty text stay different
    // inputs.
    if (loc)
        o.insert("loc", *loc);
    return o;
}

TEST(LiveSceneTest, GroupTracksStandInForMissingSongs)
{
    // Text before the tags in a locator gives the title: "Holy Water #slow [blue] {Key: D}" beats
    // the name "Group - E". A locator that is just a tag, or has no braces, leaves the title to
    // the track name, cut at its last " - ", so "A - B - C" gives "A - B".
    const std::vector<std::tuple<QString, std::optional<QString>, QString>> cases {
        { "First Song - Live", std::nullopt, "First Song" },
        { "A - B - C", std::nullopt, "A - B" },
        { "Fallback - D", QString("{Click loop}"), "Fallback" },
        { "Group - E", QString("Holy Water #slow [blue] {Key: D}"), "Holy Water" },
        { "Plain", QString("No braces"), "Plain" },
    };
    QJsonArray tracks;
    // Starting at 3 keeps i apart from the array position, so the gi check below can't pass by
    // using the position.
    int index = 3;
    for (const auto& [name, loc, title] : cases)
        tracks.append(groupTrack(index++, name, loc));
    // Its g names one of the groups, yet it must add no song: the list size below equals the
    // number of cases.
    tracks.append(QJsonObject { { "i", 99 }, { "n", "Audio" }, { "c", 0 }, { "k", "audio" }, { "g", "A - B - C" }, { "m", false }, { "v", 1 }, { "s", QJsonArray() } });
    const QJsonObject sceneJson { { "tempo", 120 }, { "tracks", tracks }, { "returns", QJsonArray() }, { "songs", QJsonArray() } };
    const auto scene = LiveScene::fromJSON(bytes(sceneJson));
    ASSERT_TRUE(scene);
    const auto songs = scene->songList();
    ASSERT_EQ(songs.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(std::get<0>(cases[k]).toStdString());
        EXPECT_EQ(songs[k].n, std::get<2>(cases[k]));
        EXPECT_EQ(songs[k].g, std::get<0>(cases[k]));
        EXPECT_EQ(songs[k].gi, int64_t(3 + k));
        // Songs made from tracks have no times to take, so both ends stay at zero.
        EXPECT_EQ(songs[k].t, 0.0);
        EXPECT_EQ(songs[k].e, 0.0);
        EXPECT_EQ(songs[k].loc, std::get<1>(cases[k]).value_or(QString()));
    }
    EXPECT_FALSE(scene->hasUngroupedSongs());

    const auto empty = LiveScene::fromJSON(R"({"tempo":120,"tracks":[],"returns":[]})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->songList().empty());
}

TEST(LiveSceneTest, DerivedValues)
{
    // The order of these steps matters: the path's file name wins, an empty path counts as none
    // and falls back to the name, and "Untitled" comes last.
    LiveScene scene;
    scene.path = "/Sets/Sunday.als";
    scene.name = "Other";
    EXPECT_EQ(scene.displayName(), "Sunday.als");
    scene.path = "";
    EXPECT_EQ(scene.displayName(), "Other");
    scene.name.reset();
    EXPECT_EQ(scene.displayName(), "Untitled");

    LiveSongInfo song;
    song.n = "Intro";
    song.t = 0;
    // The start is part of the identity, and a whole number keeps one decimal: 0 gives "0.0",
    // 32.25 stays as it is.
    EXPECT_EQ(song.identity(), "Intro@0.0");
    song.t = 32.25;
    EXPECT_EQ(song.identity(), "Intro@32.25");

    // Case doesn't matter, but the words must be inside braces.
    const std::vector<std::pair<QString, bool>> clickLoops { { "{click LOOP 120}", true }, { "Click loop", false }, { "Song {Click loop}", true } };
    for (const auto& [loc, yes] : clickLoops) {
        song.loc = loc;
        EXPECT_EQ(song.isClickLoop(), yes) << loc.toStdString();
    }

    // Here case does matter: "{key: G}" gives no key. The value ends before the slash, the space
    // after the colon may be missing, and a blank value counts as none.
    const std::vector<std::pair<QString, std::optional<QString>>> keys {
        { "First Song {Key: Bb / Click loop}", QString("Bb") },
        { "{key: G}", std::nullopt },
        { "{Key: }", std::nullopt },
        { "X {Key:F#m}", QString("F#m") },
    };
    for (const auto& [loc, key] : keys) {
        song.loc = loc;
        EXPECT_EQ(song.locatorKey(), key) << loc.toStdString();
    }

    LiveTrackInfo track;
    // { 1 } is dropped for lack of a second number, and 1e30 because it doesn't fit an int64_t.
    // The first number is cut toward zero, so 2.9 becomes 2 and -1.5 becomes -1; the extra 7 is
    // ignored.
    track.s = { { 0, 0.5 }, { 1 }, { 2.9, 1, 7 }, { 1e30, 1 }, { -1.5, 0.2 } };
    EXPECT_EQ(track.sendPairs(), (std::vector<std::pair<int64_t, double>> { { 0, 0.5 }, { 2, 1 }, { -1, 0.2 } }));

    // Spaces around the number and a leading plus are accepted. Both complete dotted forms give 10
    // whatever their parts, while "1.", "9a", empty and absent give 0.
    const std::vector<std::pair<std::optional<QString>, int64_t>> versions {
        { QString("9"), 9 }, { QString(" 12 "), 12 }, { QString("2.0"), 10 }, { QString("1.4.2"), 10 }, { QString("1."), 0 },
        { QString("9a"), 0 }, { std::nullopt, 0 }, { QString(""), 0 }, { QString("+8"), 8 },
    };
    for (const auto& [version, number] : versions) {
        scene.version = version;
        EXPECT_EQ(scene.bridgeVersionNumber(), number) << version.value_or("(absent)").toStdString();
    }

    LiveSectionInfo section;
    // The base name stops at the first brace, arrow or loop flag and is trimmed. A bare +LOOP
    // counts as 1, no flag as 0. The brace text runs from the first opening brace to the last
    // closing one, hence "a} {b".
    const std::vector<std::tuple<QString, QString, int64_t, QString>> sections {
        { "Chorus 2 {x} +LOOP:2", "Chorus 2", 2, "x" },
        { "Bridge >>> Outro", "Bridge", 0, "" },
        { "Verse +LOOP", "Verse", 1, "" },
        { "  Tag {a} {b}  ", "Tag", 0, "a} {b" },
    };
    for (const auto& [name, base, loops, brace] : sections) {
        section.n = name;
        EXPECT_EQ(section.baseName(), base) << name.toStdString();
        EXPECT_EQ(section.loopCount(), loops) << name.toStdString();
        EXPECT_EQ(section.braceTag(), brace) << name.toStdString();
    }
    section.sig = "3/4";
    EXPECT_EQ(section.timeSignature(), (TimeSignature { 3, 4 }));
    // Text that isn't a signature gives no value instead of a default.
    section.sig = "waltz";
    EXPECT_EQ(section.timeSignature(), std::nullopt);
}

TEST(LiveSceneTest, SectionLaneDecodes)
{
    const QJsonArray lane = FakeBridge::fixture("sunday").value("lanes").toArray().at(0).toObject().value("sections").toArray();
    const auto sections = LiveSectionInfo::listFromJSON(QJsonDocument(lane).toJson());
    ASSERT_TRUE(sections);
    ASSERT_EQ(sections->size(), 2u);
    EXPECT_EQ(sections->at(0).num, 4);
    EXPECT_EQ(sections->at(0).sig, QString("4/4"));
    EXPECT_EQ(sections->at(1).bpm, std::nullopt);
    // An entry with just n, s and e is incomplete, and one such entry refuses the whole list. An
    // object at the top level is refused as well.
    EXPECT_EQ(LiveSectionInfo::listFromJSON(R"([{"n":"A","s":0,"e":4}])"), std::nullopt);
    EXPECT_EQ(LiveSectionInfo::listFromJSON("{}"), std::nullopt);
}

} // namespace
