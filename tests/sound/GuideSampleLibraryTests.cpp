// The guide sample library: the index of a "Guide Samples" tree, its lookups and the listing of
// family folders.
#include "sound/GuideSampleLibrary.h"

#include "foundation/Files.h"
#include "sound/SampleTree.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>

namespace {

using namespace GuidePack;

// Checks the index that GuidePack::init builds from a folder tree, and the free functions that
// list family folders straight from disk. Each test first lays out files with guides() or touch(),
// then builds the pack and asks it for samples by cue and family, by file name or by voice. The
// order matters: a test that changes an alias file builds a new pack before asking again. The
// fixture adds nothing to its base, so each test's files are its whole input.
class GuideSampleLibraryTest : public soundtest::SampleTree { };

TEST_F(GuideSampleLibraryTest, ImportedRecordingWinsInEitherOrderAndBothAreListed)
{
    // The walk is sorted by path: in "Fam" the shipped file comes first, in "Zed" the shipped
    // file lying beside "_Imported" comes after it.
    guides({ "Fam/MAIN/English Female - Chorus.wav", "Fam/_Imported/Chorus.wav", "Zed/_Imported/Chorus.aif",
        "Zed/chorus.wav" });
    const auto pack = GuidePack::init(guideSamples());
    ASSERT_TRUE(pack);
    // The imported file wins although the walk meets it second here and first in "Zed", so the
    // choice cannot rest on "last one wins" or "first one wins". Cue and family are both matched
    // without regard to case.
    EXPECT_EQ(pack->sampleURL("chorus", "Fam"), guide("Fam/_Imported/Chorus.wav"));
    EXPECT_EQ(pack->sampleURL("CHORUS", "zed"), guide("Zed/_Imported/Chorus.aif"));
    const std::vector<CueSample> list = pack->cueList("Fam");
    ASSERT_EQ(list.size(), 2u);
    // The voice before " - " is not part of the cue name, so both entries read "Chorus".
    EXPECT_EQ(list[0].name, "Chorus");
    EXPECT_EQ(list[1].name, "Chorus");
    EXPECT_TRUE(pack->cueList("Nope").empty());
}

TEST_F(GuideSampleLibraryTest, WhatCountsAsASampleAndWhereItBelongs)
{
    // Each name tests one rule: a leading "._", an extension that is not indexed, one in capitals,
    // a family two folders deep, a hidden folder, and files with no family above them.
    guides({ "Fam/._Chorus.wav", "Fam/Verse.mp3", "Fam/Chorus.WAV", "Pack/Sub/MAIN/x.wav", "Pack/_AltRefs/y.aiff",
        "A/MAIN/A - B - C.wav", ".hidden/MAIN/h.wav", "MAIN/loose.wav", "root.wav" });
    const auto pack = GuidePack::init(guideSamples());
    ASSERT_TRUE(pack);
    // "MAIN" is not part of a family's name, while "_AltRefs" is a family folder like any other.
    EXPECT_EQ(pack->familyNames(), (QStringList { "A", "Fam", "Pack/_AltRefs", "Pack/Sub" }));
    EXPECT_EQ(pack->cueList("Fam"), (std::vector<CueSample> { { "Chorus", guide("Fam/Chorus.WAV") } }));
    EXPECT_EQ(pack->sampleURL("X", "PACK/SUB"), guide("Pack/Sub/MAIN/x.wav"));
    // The voice ends at the first " - ", so "A - B - C" is voice "A" with the cue "B - C".
    EXPECT_EQ(pack->voices(), QStringList { "A" });
    EXPECT_EQ(pack->cueList("a").at(0).name, "B - C");
    // Loose files belong to no family but are found by name.
    EXPECT_EQ(pack->fileURL("loose"), guide("MAIN/loose.wav"));
    EXPECT_EQ(pack->fileURL("ROOT"), guide("root.wav"));
    // Files in a hidden folder are not indexed at all, so even the lookup by name misses them.
    EXPECT_FALSE(pack->fileURL("h"));
}

TEST_F(GuideSampleLibraryTest, LinkLoopsAndNamesThatAreNotUtf8AreSkipped)
{
    guides({ "Fam/MAIN/Chorus.wav" });
    // A link back up the tree would make an endless walk if links were followed.
    ASSERT_EQ(::symlink("..", tressom::encodeFileName(guide("Fam/MAIN/loop")).constData()), 0);
    // This link points at a real family; if it were followed, the same recordings would appear
    // again as the family "Linked".
    ASSERT_EQ(::symlink(tressom::encodeFileName(guide("Fam")).constData(), tressom::encodeFileName(guide("Linked")).constData()), 0);
    // The byte 0xff cannot occur in UTF-8. The name is put together as bytes and the file made
    // with open(), because a QString could not carry that byte through unchanged.
    const QByteArray bad = tressom::encodeFileName(guide("Fam/MAIN/")) + "Verse \xff.wav";
    const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const auto pack = GuidePack::init(guideSamples());
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->familyNames(), QStringList { "Fam" });
    EXPECT_EQ(pack->cueList("Fam"), (std::vector<CueSample> { { "Chorus", guide("Fam/MAIN/Chorus.wav") } }));
    // The folder listing walks the disk by itself, so it has to skip links too.
    EXPECT_EQ(familyFolders(userLibrary()), QStringList { "Fam" });
}

TEST_F(GuideSampleLibraryTest, RootOnlyGivesNoFamiliesAndNoAudioGivesNoPack)
{
    EXPECT_FALSE(GuidePack::init(guideSamples())); // missing folder
    // An alias file and a text file do not make a pack; at least one audio file is needed.
    guides({ "Fam/readme.txt", "Fam/aliases.json" });
    EXPECT_FALSE(GuidePack::init(guideSamples()));
    guides({ "Solo.wav" });
    const auto pack = GuidePack::init(guideSamples());
    ASSERT_TRUE(pack);
    // A single file in the root is enough for a pack, but it belongs to no family and can only be
    // found by file name.
    EXPECT_TRUE(pack->familyNames().isEmpty());
    EXPECT_EQ(pack->fileURL("Solo"), guide("Solo.wav"));
}

TEST_F(GuideSampleLibraryTest, LanguageAndAliasSteps)
{
    guides({ "Stock/Spanish/MAIN/CORO 2.wav", "Stock/Spanish/MAIN/Verso.wav", "Mine/MAIN/Take A.wav", "Mine/MAIN/Chorus.wav" });
    // The alias for CHORUS names a recording that does not exist: the name steps still find it.
    touch(guideSamples(), "Mine/aliases.json", R"({"CHORUS":"Missing","VERSE":"take-a"})");
    const auto pack = GuidePack::init(guideSamples());
    ASSERT_TRUE(pack);
    // An English cue finds the Spanish recording, and its number has to match as well: "Chorus 2"
    // leads to "CORO 2".
    EXPECT_EQ(pack->sampleURL("Chorus 2", "Stock/Spanish"), guide("Stock/Spanish/MAIN/CORO 2.wav"));
    EXPECT_EQ(pack->sampleURL("verse", "stock/spanish"), guide("Stock/Spanish/MAIN/Verso.wav"));
    EXPECT_EQ(pack->sampleURL("Chorus", "Mine"), guide("Mine/MAIN/Chorus.wav"));
    // The alias "take-a" finds "Take A.wav" because case and hyphens do not count.
    EXPECT_EQ(pack->sampleURL("Verse", "Mine"), guide("Mine/MAIN/Take A.wav"));
    EXPECT_FALSE(pack->sampleURL("Bridge", "Mine"));

    // A file that is not an object of texts means no aliases.
    touch(guideSamples(), "Mine/aliases.json", R"({"VERSE":3})");
    // The number in place of a text voids the alias, and no file is called "Verse", so nothing is
    // found. The pack is built anew to read the changed file.
    EXPECT_FALSE(GuidePack::init(guideSamples())->sampleURL("Verse", "Mine"));
}

TEST_F(GuideSampleLibraryTest, NormalizedKeys)
{
    // Hyphen, underscore, slash and tab all count as spaces, runs of them become one, and the ends
    // are trimmed. Accents are dropped whether the letter is one character or a letter with a
    // combining mark. Text made only of separators gives an empty key.
    const std::vector<std::pair<QString, QString>> cases {
        { "Pre-Chorus_2", "pre chorus 2" },
        { " pre/chorus  2 ", "pre chorus 2" },
        { "PRE CHORUS 2", "pre chorus 2" },
        { QString::fromUtf8("Última"), "ultima" },
        { QString::fromUtf8("U\u0301ltima\tVez"), "ultima vez" },
        { "--", "" },
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(normalizedKey(text), key) << text.toStdString();
}

TEST_F(GuideSampleLibraryTest, FamilyFoldersStopAtThreeLevelsAndNeverEnterAFamily)
{
    guides({ "Stock/English/MAIN/a.wav", "Stock/English/Inner/MAIN/b.wav", "Alpha/x.wav", "V/P/Fam/MAIN/c.wav",
        "V/P/Q/Deep/MAIN/d.wav", "Stock/Spanish/e.aif", "Loose/notes.txt" });
    // "Stock/English" comes first and the rest follow in sorted order. "Inner" is missing because
    // it lies inside a family, "Deep" because it is a fourth level, and "Loose" because it holds
    // no audio.
    EXPECT_EQ(familyFolders(userLibrary()), (QStringList { "Stock/English", "Alpha", "Stock/Spanish", "V/P/Fam" }));
    EXPECT_EQ(defaultVoiceFolder(userLibrary()), "Stock/English");
    // Audio directly in the folder is enough; "MAIN" is not required.
    EXPECT_TRUE(isFamilyFolder(guide("Alpha")));
    EXPECT_FALSE(isFamilyFolder(guide("Loose")));
}

TEST_F(GuideSampleLibraryTest, DefaultVoiceFolder)
{
    struct Case {
        std::vector<const char*> families;
        QString expected;
    };
    // English under "Stock" wins, in any case and with its spelling on disk kept. Next comes
    // another English family, even when a different one sorts before it. Failing that, whatever
    // family exists is taken, and with none the result is empty.
    const std::vector<Case> cases {
        { { "MultiTracks/English", "Stock/english" }, "Stock/english" },
        { { "Loop Community/Gospel", "MultiTracks/English" }, "MultiTracks/English" },
        { { "Loop Community/Gospel" }, "Loop Community/Gospel" },
        { {}, "" },
    };
    for (const Case& c : cases) {
        // Clears the families of the previous row, which could otherwise win in this one.
        QDir(guideSamples()).removeRecursively();
        for (const char* f : c.families)
            touch(guideSamples(), QString::fromLatin1(f) + "/MAIN/x.wav");
        EXPECT_EQ(defaultVoiceFolder(userLibrary()), c.expected);
    }
}

TEST_F(GuideSampleLibraryTest, VoiceCandidates)
{
    guides({ "F/English Male - Chorus.wav", "F/English Female - Chorus.wav", "F/Spanish Male - Coro.wav",
        "F/Spanish Female - Coro.wav", "F/Jam - Chorus.wav" });
    const auto pack = GuidePack::init(guideSamples());
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->voices(), (QStringList { "English Female", "English Male", "Jam", "Spanish Female", "Spanish Male" }));
    // An empty voice gives all voices. "spanish male" comes back in the files' spelling, followed
    // by the other Spanish voice. A voice without a known language is followed by the English
    // ones, and an unknown name such as "Nobody" still stands first.
    const std::vector<std::pair<QString, QStringList>> cases {
        { "", pack->voices() },
        { "spanish male", { "Spanish Male", "Spanish Female" } },
        { "Jam", { "Jam", "English Female", "English Male" } },
        { "Nobody", { "Nobody", "English Female", "English Male", "Jam" } },
    };
    for (const auto& [voice, expected] : cases)
        EXPECT_EQ(pack->voiceCandidates(voice), expected) << voice.toStdString();
}

TEST_F(GuideSampleLibraryTest, VoiceSampleURL)
{
    guides({ "F/English Male - Chorus.wav", "F/English Female - Verse.wav", "F/Spanish Male - CORO.wav", "F/Bridge.wav",
        "F/Jam - Intro.wav" });
    const auto pack = GuidePack::init(guideSamples());
    ASSERT_TRUE(pack);
    // The voice in the file name is swapped for the wanted one, so "Any - Chorus" with "English
    // Male" finds that voice's chorus. If it has none, another voice of the same language serves,
    // then a file without a voice. For a Spanish voice the cue is translated, giving "CORO". "Jam
    // - Intro" falls back to the voice it names itself.
    const std::vector<std::tuple<QString, QString, std::optional<QString>>> cases {
        { "Chorus", "", std::nullopt },
        { "Bridge", "English Male", guide("F/Bridge.wav") },
        { "Any - Chorus", "English Male", guide("F/English Male - Chorus.wav") },
        { "Any - Verse", "English Male", guide("F/English Female - Verse.wav") },
        { "Any - Chorus", "Spanish Male", guide("F/Spanish Male - CORO.wav") },
        { "Any - Bridge", "Spanish Male", guide("F/Bridge.wav") },
        { "Jam - Intro", "Nobody", guide("F/Jam - Intro.wav") },
        { "X - Outro", "English Male", std::nullopt },
    };
    for (const auto& [file, voice, expected] : cases)
        EXPECT_EQ(pack->voiceSampleURL(file, voice), expected) << file.toStdString() << " / " << voice.toStdString();
}

TEST_F(GuideSampleLibraryTest, FallbackPackFolder)
{
    // HOME is the test sandbox; nested folders are found before the next place.
    const QDir home(QDir::homePath());
    home.mkpath("Downloads/Pack 2024/Click and Guide Samples");
    home.mkpath("Desktop/Click and Guide Samples");
    // The nested folder in Downloads beats the direct one on the Desktop, so one place is searched
    // in depth before the next.
    EXPECT_EQ(fallbackPackFolder(), home.filePath("Downloads/Pack 2024/Click and Guide Samples"));
    home.mkpath("Downloads/Click and Guide Samples");
    // Within one place, a direct folder beats a nested one.
    EXPECT_EQ(fallbackPackFolder(), home.filePath("Downloads/Click and Guide Samples"));
    // Both places are emptied so that the last check has nothing to find, and no folder stays
    // behind in the shared home.
    QDir(home.filePath("Downloads")).removeRecursively();
    QDir(home.filePath("Desktop")).removeRecursively();
    EXPECT_FALSE(fallbackPackFolder());
}

} // namespace
