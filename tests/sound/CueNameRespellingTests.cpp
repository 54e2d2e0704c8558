// Respelling a song's cue names in its set and its card, in a fixed order, writing only what
// changed and only when asked.
#include "card/CardLocation.h"
#include "document/ALSDocument.h"
#include "foundation/Files.h"
#include "sound/CueNameRespelling.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

namespace CueNameSpelling {
// Found by the test printer next to the type.
void PrintTo(const Rename& r, std::ostream* os)
{
    *os << r.context.toStdString() << ": " << r.from.toStdString() << " -> " << r.to.toStdString();
}
} // namespace CueNameSpelling

namespace {

using namespace CueNameSpelling;
using testsupport::ClipSpec;

// Every test works in its own temporary song project. The set and its card share a folder and the
// base name "Song", which is how respellSong, given only the set's path, reaches the card too.
class RespellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fatal on purpose: all later paths are built from this folder.
        ASSERT_TRUE(tmp.isValid());
        TemplateSongBuilder::setCardsFolderOverride(tmp.filePath("Cards"));
        QDir().mkpath(tmp.filePath("Song Project/Ableton Project Info"));
    }
    // The override is static and outlives the fixture, so without this a later test in the same
    // process would still point at a deleted folder. GoogleTest runs TearDown even when SetUp
    // fails.
    void TearDown() override { TemplateSongBuilder::setCardsFolderOverride(std::nullopt); }

    // Locators, a section track, a guide track with a drum pad, and a track that is neither.
    QString writeSet()
    {
        testsupport::LiveSetBuilder builder;
        // "Verse 1" is the control: it differs from its cue only in letter case, and the expected
        // list has no entry for it.
        builder.locator(0, "Pre Chorus").locator(8, "Verse 1").locator(16, "kc up");
        builder.midi("SECTIONS +CC").withClip(ClipSpec::spanning(0, 8, "acapela")).withClip(ClipSpec::spanning(8, 16, "VERSE 1"));
        builder.midi("+GUIDE2").withClip(ClipSpec::spanning(0, 4, "Chorus   2"));
        // Holds the same text as the first locator, yet it must not be reported, because this
        // track's name makes it neither a section nor a guide track.
        builder.midi("Guide").withClip(ClipSpec::spanning(0, 4, "Pre Chorus"));
        std::unique_ptr<ALSDocument> document = builder.document();
        for (const XMLElement& track : document->liveSet().firstChild("Tracks").childElements())
            if (track.value("Name/EffectiveName") == "+GUIDE2") {
                // The pad's two names differ, so this one pad yields two renames, EffectiveName
                // before UserName.
                XMLElement pad = document->parseElement(
                    "<DrumBranch Id=\"1\"><Name><EffectiveName Value=\"pre chorus\" /><UserName Value=\"kc down\" /></Name></DrumBranch>");
                // The loop variable is const, so a copy is made to call append on. The copy still
                // refers to the same node, which is why the pad ends up in the saved set.
                XMLElement(track).firstChild("DeviceChain").append(pad);
            }
        const QString set = tmp.filePath("Song Project/Song.als");
        document->save(set);
        return set;
    }
    QString writeCard(const QByteArray& json) { return testsupport::writeBytes(tmp.filePath("Song Project/Song.zelkcore.json"), json); }

    QTemporaryDir tmp;
};

TEST_F(RespellTest, ASetIsRespelledLocatorsFirstThenEachTracksPadsAndClips)
{
    const QString set = writeSet();
    // Order matters, as the vectors are compared element by element. The +GUIDE2 pad comes before
    // that track's own clip, and the clip's context is "+GUIDE", without the digit. "Chorus   2"
    // also has its run of spaces reduced to one.
    const std::vector<Rename> expected {
        { "locator", "Pre Chorus", "PRE-CHORUS" },
        { "locator", "kc up", "KEY CHANGE UP" },
        { "SECTIONS", "acapela", "ACAPELLA" },
        { "pad", "pre chorus", "PRE-CHORUS" },
        { "pad", "kc down", "KEY CHANGE DOWN" },
        { "+GUIDE", "Chorus   2", "CHORUS 2" },
    };
    const QByteArray bytes = testsupport::fileBytes(set);
    const auto time = tressom::modificationTime(set);
    // Asked not to write, the call still returns the full list. The time is compared as well as
    // the bytes, since saving identical content would pass a check of bytes alone.
    EXPECT_EQ(respellSet(set, false), expected);
    EXPECT_EQ(testsupport::fileBytes(set), bytes);
    EXPECT_EQ(tressom::modificationTime(set), time);

    EXPECT_EQ(respellSet(set, true), expected);
    EXPECT_NE(testsupport::fileBytes(set), bytes);
    const QByteArray respelled = testsupport::fileBytes(set);
    const auto respelledTime = tressom::modificationTime(set);
    // A second pass finds nothing left to respell, so it must not save at all, even when asked to
    // write.
    EXPECT_EQ(respellSet(set, true), std::vector<Rename>());
    EXPECT_EQ(testsupport::fileBytes(set), respelled);
    EXPECT_EQ(tressom::modificationTime(set), respelledTime);
    EXPECT_FALSE(QFileInfo::exists(set + ".bak"));
}

TEST_F(RespellTest, ACardIsRespelledAndEverythingElseKept)
{
    // The misspelled "acapela" next to a 3 in guidePads stays, and so does the renameTo in an
    // arrangements list that also holds the text "odd". Under "other", a cue name is plain data
    // and is kept.
    const QString card = writeCard(R"({"songMap":[{"name":"pre chorus","start":1.5}],"sections":[{"name":"Verse"},{"other":2}],)"
                                   R"("cues":[{"name":"kc up"}],"guidePads":["acapela",3],"clickPads":["pre c","Pre Chorus"],)"
                                   R"("arrangements":[{"name":"Live","sections":[{"renameTo":"pre chorus"},{"name":"x"}]},"odd"],)"
                                   R"("path":"a/b","other":{"keep":"pre chorus"}})");
    const std::vector<Rename> expected {
        { "card songMap", "pre chorus", "PRE-CHORUS" },
        { "card cues", "kc up", "KEY CHANGE UP" },
        { "card clickPads", "Pre Chorus", "PRE-CHORUS" },
    };
    EXPECT_EQ(respellCard(card, false), expected);
    EXPECT_EQ(respellCard(card, true), expected);
    // A written card comes out compact with its keys in alphabetical order, so this text differs
    // from the input in more than the three names.
    EXPECT_EQ(testsupport::fileBytes(card),
        QByteArray(R"({"arrangements":[{"name":"Live","sections":[{"renameTo":"pre chorus"},{"name":"x"}]},"odd"],)"
                   R"("clickPads":["pre c","PRE-CHORUS"],"cues":[{"name":"KEY CHANGE UP"}],"guidePads":["acapela",3],)"
                   R"("other":{"keep":"pre chorus"},"path":"a/b","sections":[{"name":"Verse"},{"other":2}],)"
                   R"("songMap":[{"name":"PRE-CHORUS","start":1.5}]})"));

    // Without a stray text in the list the arrangement is respelled, and a renameTo that is a
    // number is passed over. This writes over the same card file as above.
    const QString arranged = writeCard(R"({"arrangements":[{"sections":[{"renameTo":"acapela"},{"renameTo":7}]}]})");
    EXPECT_EQ(respellCard(arranged, false), (std::vector<Rename> { { "card arrangement", "acapela", "ACAPELLA" } }));

    // A card that does not parse throws and keeps its bytes, while a card that does not exist
    // simply has no renames.
    const QString broken = writeCard("{\"songMap\": [");
    EXPECT_THROW(respellCard(broken, true), CardError);
    EXPECT_EQ(testsupport::fileBytes(broken), QByteArray("{\"songMap\": ["));
    EXPECT_EQ(respellCard(tmp.filePath("missing.json"), true), std::vector<Rename>());
}

TEST_F(RespellTest, ASongTouchesItsCardWhenOnlyTheSetChanged)
{
    const QString set = writeSet();
    const QString card = writeCard(R"({"songMap":[{"name":"CHORUS"}]})");
    // A full day back, so that a touched card is clearly newer however coarsely the file system
    // stores times.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    ASSERT_TRUE(tressom::setModificationTime(card, old));
    const std::vector<Rename> renames = respellSong(set, true);
    // The same six renames as in the set test: the card's only name is already right and adds
    // none.
    EXPECT_EQ(renames.size(), 6u);
    EXPECT_GT(*tressom::modificationTime(card), old);
    EXPECT_EQ(testsupport::fileBytes(card), QByteArray(R"({"songMap":[{"name":"CHORUS"}]})"));

    // An unreadable set throws, and the card is left alone.
    testsupport::writeBytes(set, "not a set");
    // The first call moved the card's time forward, so it is set back before checking that a
    // failed call leaves it alone.
    ASSERT_TRUE(tressom::setModificationTime(card, old));
    EXPECT_THROW(respellSong(set, true), DocumentError);
    EXPECT_EQ(tressom::modificationTime(card), old);
}

} // namespace
