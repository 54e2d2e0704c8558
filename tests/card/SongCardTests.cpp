// The song card's lenient decoding, its encoding, derived views, confirmation keys and the
// stems signature.
#include "card/SongCard.h"

#include "support/CardPrinters.h"
#include "support/CardTestSupport.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace TemplateSongBuilder;

namespace {

// Exercises the song card as a cycle: JSON bytes are decoded into a card, read through its views,
// and encoded again to the same card. A wrong value costs its own key and not the card, and
// defaults of the optional fields are kept as unset so that they are not written. Most tests work
// on cards in memory; the stems signature is taken from files in a temporary tree. This helper
// reports a failed decoding but returns a default card, so the calling test runs on.
SongCard decode(const QByteArray& text)
{
    auto card = SongCard::fromJsonBytes(text);
    EXPECT_TRUE(card.has_value()) << text.toStdString();
    return card.value_or(SongCard {});
}

// The keys written even for a default card. "tags", "tagsInTitle" and "color" are left out because
// they are written only when set; a new key that is written unconditionally belongs here and in
// the count of 34 below.
QStringList alwaysWritten()
{
    return { "version", "guide", "click", "voice", "clickFamily", "loopGuide", "jumpGuide", "sections", "cues",
        "clickPads", "updated", "source", "sourceSig", "missingMedia", "liveMajor", "tracks", "returns",
        "lyricLanes", "mapLanes", "mapMeter", "isMultiTracks", "returnsUsed", "controlLanes", "songMap",
        "arrangements", "guidePads", "locatorsNeedNaming", "alsTimeSig", "alsTempo", "alsTempoChanges",
        "guideFamily", "cueConfirmations", "tempoMap", "meterMap" };
}

// Works on its own copy, so that two key lists can be compared without regard to their order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

TEST(SongCard, EmptyObjectGivesDefaultsAndWritesTheThirtyFourKeys)
{
    const SongCard card = decode("{}");
    EXPECT_EQ(card, SongCard {});
    EXPECT_EQ(card.version, 0);
    EXPECT_TRUE(card.loopGuide);
    EXPECT_TRUE(card.jumpGuide);
    EXPECT_FALSE(card.isMultiTracks);
    // These are optionals, so this asks whether a value is stored and not whether it is false.
    // That is why tagsInTitle() can still answer true below.
    EXPECT_FALSE(card.storedTags || card.storedTagsInTitle || card.storedColor);
    EXPECT_EQ(card.guideKind(), GuideLaneKind::none);
    EXPECT_EQ(card.clickKind(), ClickLaneKind::none);
    EXPECT_TRUE(card.tagsInTitle());

    const QJsonObject written = card.toJson();
    EXPECT_EQ(written.size(), 34);
    EXPECT_EQ(sorted(written.keys()), sorted(alwaysWritten()));
    for (const QString& key : written.keys())
        EXPECT_FALSE(written.value(key).isNull()) << key.toStdString();
    // Compact, one line.
    auto bytes = card.encoded();
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(bytes->contains('\n'));
    EXPECT_FALSE(bytes->contains(": "));
}

TEST(SongCard, DecodingIsLenientKeyByKeyAndListsFailWhole)
{
    // The check gets the card and also the JSON written from it, because some rules show only
    // there: a value may be dropped, kept as it was, or left unwritten as the default.
    struct Case {
        const char* json;
        std::function<void(const SongCard&, const QJsonObject& rewritten)> check;
    };
    // A value of the wrong type falls back to the default of its key, while the other keys are
    // still read. Lists and maps of plain values stand or fall as a whole: the score 1e300 does
    // not fit 32 bits, so the valid 0.5 beside it is lost too.
    const std::vector<Case> cases {
        { R"({"loopGuide":null,"jumpGuide":0})", [](const SongCard& c, const QJsonObject&) {
             // Both default to true, and neither null nor the number 0 is taken for false; only a
             // real JSON false switches them off, as in the next case.
             EXPECT_TRUE(c.loopGuide);
             EXPECT_TRUE(c.jumpGuide);
         } },
        { R"({"loopGuide":false})", [](const SongCard& c, const QJsonObject& w) {
             EXPECT_FALSE(c.loopGuide);
             EXPECT_EQ(w.value("loopGuide"), QJsonValue(false));
         } },
        { R"({"version":"18","liveMajor":12.5,"missingMedia":3})", [](const SongCard& c, const QJsonObject&) {
             // Text is not converted to a number and 12.5 is not rounded, so both fields stay 0
             // while missingMedia beside them is read.
             EXPECT_EQ(c.version, 0);
             EXPECT_EQ(c.liveMajor, 0);
             EXPECT_EQ(c.missingMedia, 3);
         } },
        { R"({"tags":[]})", [](const SongCard& c, const QJsonObject& w) {
             // An empty list is held as no list, so tags() gives the same answer for both and the
             // key is not written back.
             EXPECT_FALSE(c.storedTags);
             EXPECT_EQ(c.tags(), QStringList());
             EXPECT_FALSE(w.contains("tags"));
         } },
        { R"({"tags":["live",1]})", [](const SongCard& c, const QJsonObject& w) {
             // One element that is not text discards the whole list; "live" does not survive
             // alone.
             EXPECT_FALSE(c.storedTags);
             EXPECT_FALSE(w.contains("tags"));
         } },
        { R"({"tags":["live","slow"]})", [](const SongCard& c, const QJsonObject& w) {
             EXPECT_EQ(c.tags(), (QStringList { "live", "slow" }));
             EXPECT_EQ(w.value("tags").toArray().size(), 2);
         } },
        { R"({"tagsInTitle":true})", [](const SongCard& c, const QJsonObject& w) {
             // True is what tagsInTitle() answers without a stored value, so it is decoded as
             // unset and disappears from the written JSON.
             EXPECT_FALSE(c.storedTagsInTitle);
             EXPECT_TRUE(c.tagsInTitle());
             EXPECT_FALSE(w.contains("tagsInTitle"));
         } },
        { R"({"tagsInTitle":false,"color":""})", [](const SongCard& c, const QJsonObject& w) {
             EXPECT_FALSE(c.tagsInTitle());
             EXPECT_EQ(w.value("tagsInTitle"), QJsonValue(false));
             // Unlike an empty tag list, an empty colour is a value of its own: it is kept and
             // written, and differs from no colour.
             EXPECT_EQ(c.color(), QString(""));
             EXPECT_EQ(w.value("color"), QJsonValue(QString()));
         } },
        { R"({"color":7})", [](const SongCard& c, const QJsonObject& w) {
             EXPECT_FALSE(c.color());
             EXPECT_FALSE(w.contains("color"));
         } },
        { R"({"cues":[{"beat":4,"name":"VERSE"},{"beat":8}],"sections":[{"beat":0,"name":"Intro"}]})",
            [](const SongCard& c, const QJsonObject&) {
                // The cue at beat 8 has no name, which empties the whole list, the valid cue at
                // beat 4 included. The sections are decoded separately and stay.
                EXPECT_TRUE(c.cues.empty());
                ASSERT_EQ(c.sections.size(), 1u);
                EXPECT_EQ(c.sections[0].name, QStringLiteral("Intro"));
            } },
        { R"({"tracks":[{}],"returns":[{},"x"]})", [](const SongCard& c, const QJsonObject&) {
             // An empty object is a valid track with every field at its default, but the text "x"
             // is no object and takes the {} before it down as well.
             ASSERT_EQ(c.tracks.size(), 1u);
             EXPECT_EQ(c.tracks[0], TrackRec());
             EXPECT_TRUE(c.returns.empty());
         } },
        { R"({"guide":"DrumRack","click":"drumRack"})", [](const SongCard& c, const QJsonObject& w) {
             // Kinds are matched by exact case, so "DrumRack" counts as none. The text itself is
             // kept and written back, so a value that is not recognised survives a rewrite.
             EXPECT_EQ(c.guideKind(), GuideLaneKind::none);
             EXPECT_EQ(c.guide, QStringLiteral("DrumRack"));
             EXPECT_EQ(w.value("guide"), QJsonValue("DrumRack"));
             EXPECT_EQ(c.clickKind(), ClickLaneKind::drumRack);
         } },
        { R"({"somethingNew":1,"version":18})", [](const SongCard& c, const QJsonObject& w) {
             EXPECT_EQ(c.version, 18);
             // Unknown keys are not carried along: decoding a card and writing it again drops
             // them.
             EXPECT_FALSE(w.contains("somethingNew"));
         } },
        { R"({"clickPads":{"KICK":"Kick","SNARE":2},"cueConfirmations":{"16.0|CHORUS":0.9}})",
            [](const SongCard& c, const QJsonObject& w) {
                // The number under SNARE empties the whole map, KICK included.
                EXPECT_TRUE(c.clickPads.empty());
                ASSERT_EQ(c.cueConfirmations.size(), 1u);
                // A 32-bit score is written with its own shortest digits.
                EXPECT_EQ(w.value("cueConfirmations").toObject().value("16.0|CHORUS").toDouble(), 0.9);
            } },
        { R"({"cueConfirmations":{"1.0|A":0.5,"2.0|B":1e300}})", [](const SongCard& c, const QJsonObject&) { EXPECT_TRUE(c.cueConfirmations.empty()); } },
        { R"({"returnsUsed":[true,false],"guidePads":["A",null],"songMap":[{}],"arrangements":[{"name":"Short","sections":3}]})",
            [](const SongCard& c, const QJsonObject&) {
                EXPECT_EQ(c.returnsUsed, (std::vector<bool> { true, false }));
                EXPECT_TRUE(c.guidePads.isEmpty());
                ASSERT_EQ(c.songMap.size(), 1u);
                // The defaults inside an entry are not all zero: a missing bar reads as 1 and a
                // missing colour as -1.
                EXPECT_EQ(c.songMap[0].bar, 1);
                EXPECT_EQ(c.songMap[0].color, -1);
                ASSERT_EQ(c.arrangements.size(), 1u);
                EXPECT_EQ(c.arrangements[0].name, QStringLiteral("Short"));
                // Inside an arrangement the rule works key by key again: the wrong "sections"
                // becomes an empty list, while the entry and its name stay.
                EXPECT_TRUE(c.arrangements[0].sections.empty());
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const SongCard card = decode(c.json);
        // An ASSERT that fails inside a check leaves only that lambda, so the round trip below
        // still runs for the case.
        c.check(card, card.toJson());
        // What was written reads back to the same card.
        EXPECT_EQ(SongCard::fromJson(card.toJson()), card);
    }
    // Leniency starts inside an object: another top-level value, or text that breaks off, gives no
    // card at all instead of a default one.
    EXPECT_FALSE(SongCard::fromJsonBytes("[]"));
    EXPECT_FALSE(SongCard::fromJsonBytes("{\"version\":"));
}

TEST(SongCard, NonFiniteNumbersCannotBeEncoded)
{
    SongCard card;
    // JSON has no notation for NaN or infinity, so encoding has to refuse them wherever they sit:
    // in a plain field, in a list entry or in a map value.
    card.alsTempo = std::nan("");
    EXPECT_FALSE(card.encoded());
    // Each bad value is taken out before the next goes in; otherwise the earlier one would still
    // cause the refusal and the later check would prove nothing.
    card.alsTempo = 120;
    card.tempoMap.push_back({ 0, INFINITY });
    EXPECT_FALSE(card.encoded());
    card.tempoMap.clear();
    card.cueConfirmations[QStringLiteral("1.0|A")] = NAN;
    EXPECT_FALSE(card.encoded());
}

TEST(SongCard, ViewsKeepTheStoredInvariants)
{
    SongCard card;
    card.setTags({ QStringLiteral("a") });
    EXPECT_EQ(card.storedTags, QStringList { QStringLiteral("a") });
    // Setting a default has to clear the stored value, just as decoding does. Storing an empty
    // list or a true here would make this card differ from the same card read back.
    card.setTags({});
    EXPECT_FALSE(card.storedTags);
    card.setTagsInTitle(false);
    // Compared with false on purpose: the optional must hold a value, and that value must be
    // false. After the setter gets true, the optional itself must be empty.
    EXPECT_EQ(card.storedTagsInTitle, false);
    card.setTagsInTitle(true);
    EXPECT_FALSE(card.storedTagsInTitle);
    card.setColor(QStringLiteral("Red"));
    EXPECT_EQ(card.color(), QStringLiteral("Red"));
}

TEST(SongCard, CueConfirmationKeysRoundToHalfBeats)
{
    // The beat is rounded to the nearest half: 15.9 doubled is 31.8, rounds to 32 and gives 16.0.
    // The name is trimmed and put in capitals, so this cue and the one at 16.1 share a key.
    EXPECT_EQ(SongCard::cueConfirmationKey(15.9, QStringLiteral("chorus ")), QStringLiteral("16.0|CHORUS"));
    EXPECT_EQ(SongCard::cueConfirmationKey(16.1, QStringLiteral("\tCHORUS")), QStringLiteral("16.0|CHORUS"));
    // A tie goes away from zero: 16.25 doubled is 32.5, rounds to 33 and gives 16.5; likewise
    // -0.25 gives -0.5.
    EXPECT_EQ(SongCard::cueConfirmationKey(16.25, QStringLiteral("Verse 2")), QStringLiteral("16.5|VERSE 2"));
    EXPECT_EQ(SongCard::cueConfirmationKey(-0.25, QStringLiteral("x")), QStringLiteral("-0.5|X"));
    // The decimal and the bar are written even for a whole beat and an empty name.
    EXPECT_EQ(SongCard::cueConfirmationKey(0, QString()), QStringLiteral("0.0|"));
}

class StemsSignatureTest : public testsupport::CardTree {
};

TEST_F(StemsSignatureTest, SignsAudioOfMultiTracksOrTheFolder)
{
    // Only this file counts, so the extension is matched without regard to case; the text file and
    // the "._" file are left out. Its 4 bytes are the number after the colon.
    touch(QStringLiteral("Song/Drums.WAV"), "1234");
    touch(QStringLiteral("Song/notes.txt"), "x");
    touch(QStringLiteral("Song/._Bass.wav"), "x");
    const QString folder = path(QStringLiteral("Song"));
    // FNV-1a 64 of "Drums.WAV:4".
    uint64_t h = 14695981039346656037ULL;
    for (char c : std::string("Drums.WAV:4")) {
        h ^= uint8_t(c);
        h *= 1099511628211ULL;
    }
    EXPECT_EQ(stemsSignature(folder), QString::number(h, 16));

    // A MultiTracks folder is signed alone; an empty one gives the empty text.
    mkdir(QStringLiteral("Song/MultiTracks"));
    // Drums.WAV still lies in the parent folder, yet there is no falling back to it once
    // MultiTracks exists.
    EXPECT_EQ(stemsSignature(folder), QString());
    // Created in reverse, since the signature must list the files by name: "a.flac:1" comes first,
    // joined to "b.mp3:2" by a semicolon.
    touch(QStringLiteral("Song/MultiTracks/b.mp3"), "12");
    touch(QStringLiteral("Song/MultiTracks/a.flac"), "1");
    // Start from the offset basis again, or the second hash would continue the first.
    h = 14695981039346656037ULL;
    for (char c : std::string("a.flac:1;b.mp3:2")) {
        h ^= uint8_t(c);
        h *= 1099511628211ULL;
    }
    EXPECT_EQ(stemsSignature(folder), QString::number(h, 16));
    EXPECT_EQ(stemsSignature(path(QStringLiteral("Missing"))), QString());
}

} // namespace
