// The builder's set loading, its records, and the small lookups the builds share.
#include "songbuilder/BuilderRecords.h"
#include "songbuilder/BuilderUtilities.h"

#include "card/CardReaders.h"
#include "document/BuildError.h"
#include "document/TrackLookup.h"
#include "document/LaneToolkit.h"
#include "document/TimedOrder.h"
#include "document/SectionRecords.h"
#include "lanes/LoadedSet.h"
#include "support/LiveSetBuilder.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

using namespace TemplateSongBuilder;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

// One document is stored as plain XML, zlib and gzip, and all three must give the same track
// lookup and the same section colours. sectionClipColors takes the path itself, so it is checked
// next to LoadedSet as a second way into the file.
TEST(BuilderLoadTest, PlainXmlZlibAndGzipLoad)
{
    QTemporaryDir dir;
    LiveSetBuilder set;
    // The clip starts at beat 4 and gets colour 5, which is why the colour map below is expected
    // to hold 5 under the key 4.
    ClipSpec intro = ClipSpec::spanning(4, 8, "Intro");
    intro.color = 5;
    set.midi("SECTIONS +CC").withClip(intro);
    const std::string xml = set.xml();

    // Sets saved uncompressed are found in real song folders and read as Live reads them.
    const QString plain = testsupport::writeBytes(dir.filePath("plain.als"), QByteArray::fromStdString(xml));
    const QString zlib = testsupport::writeBytes(dir.filePath("zlib.als"), testsupport::zlibCompress(xml));
    const QString gzip = set.write(dir.filePath("gzip.als"));
    for (const QString& path : { plain, zlib, gzip }) {
        LoadedSet builder(path);
        EXPECT_EQ(trackName(builder.trackNamed("SECTIONS +CC")), "SECTIONS +CC");
        EXPECT_EQ(sectionClipColors(path), (std::map<double, int64_t> { { 4, 5 } }));
    }

    // A lookup that finds no track must throw, and the message has to name the wanted track in
    // curly quotes, character for character.
    try {
        LoadedSet(gzip).trackNamed("CLICK");
        ADD_FAILURE() << "no error";
    } catch (const BuildError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Template track \u201CCLICK\u201D not found."));
    }

    // Colours are optional information: a set without a SECTIONS track and a path with no file
    // both give an empty map, not an exception.
    LiveSetBuilder bare;
    bare.audio("Bass");
    EXPECT_TRUE(sectionClipColors(bare.write(dir.filePath("bare.als"))).empty());
    EXPECT_TRUE(sectionClipColors(dir.filePath("missing.als")).empty());
}

TEST(BuilderRecordsTest, StemKeepRawValues)
{
    // Raw values match by exact spelling, so "Muted" and the empty string give no value. Only the
    // valid ones are taken on through the text and JSON round trips.
    const std::vector<std::pair<QString, std::optional<StemKeep>>> cases {
        { "leaveOut", StemKeep::leaveOut },
        { "muted", StemKeep::muted },
        { "playing", StemKeep::playing },
        { "Muted", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [raw, keep] : cases) {
        EXPECT_EQ(stemKeepFromRawValue(raw), keep) << raw.toStdString();
        if (keep) {
            EXPECT_EQ(rawValue(*keep), raw);
            EXPECT_EQ(stemKeepFromJson(toJson(*keep)), keep);
        }
    }
    // A JSON number is not read as a position in the enum; only the text form counts.
    EXPECT_EQ(stemKeepFromJson(QJsonValue(1)), std::nullopt);
}

TEST(BuilderRecordsTest, ControlTrackDefaults)
{
    const ControlTracks tracks;
    // Each entry pairs a switch's name with whether its default is as expected, so that a failure
    // names the switch. The negated ones, such as loopGuide and lyrics, must be off in a fresh
    // ControlTracks, the others on.
    const std::vector<std::pair<const char*, bool>> switches {
        { "songTitle", tracks.songTitle }, { "tempo", tracks.tempo }, { "timeSig", tracks.timeSig }, { "click", tracks.click },
        { "sections", tracks.sections }, { "guide", tracks.guide }, { "loopGuide", !tracks.loopGuide },
        { "ableSetCues", !tracks.ableSetCues }, { "jumpGuide", tracks.jumpGuide }, { "osc", tracks.osc },
        { "lyrics", !tracks.lyrics }, { "numbers", !tracks.numbers },
    };
    for (const auto& [name, asExpected] : switches)
        EXPECT_TRUE(asExpected) << name;
}

TEST(BuilderRecordsTest, AudioOutputs)
{
    // The target counts mono channels from zero while the lower text counts them from one:
    // mono(12) gives M11 but shows "12".
    struct Case {
        AudioOutput output;
        const char* target;
        const char* upper;
        const char* lower;
    };
    // A channel below 1 counts as channel 1.
    const std::vector<Case> cases {
        { AudioOutput::mono(12), "AudioOut/External/M11", "Ext. Out", "12" },
        { AudioOutput::mono(1), "AudioOut/External/M0", "Ext. Out", "1" },
        { AudioOutput::mono(0), "AudioOut/External/M0", "Ext. Out", "1" },
        { AudioOutput::mono(-3), "AudioOut/External/M0", "Ext. Out", "1" },
        { AudioOutput::main(), "AudioOut/Main", "Main", "" },
        { AudioOutput::group(), "AudioOut/GroupTrack", "Group", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.output.target(), c.target);
        EXPECT_EQ(c.output.upper(), c.upper);
        EXPECT_EQ(c.output.lower(), c.lower);
    }
    // Equality goes by content, so a factory result equals an output put together from the same
    // three texts.
    EXPECT_EQ(AudioOutput::mono(3), AudioOutput("AudioOut/External/M2", "Ext. Out", "3"));
    EXPECT_NE(AudioOutput::main(), AudioOutput::group());
}

TEST(BuilderUtilitiesTest, NamesAndSplits)
{
    // Everything from the opening brace on is dropped, then the rest is trimmed and put in
    // capitals. "{x} Chorus" leaves an empty name, which stays in the list so that names and
    // sections keep matching positions.
    EXPECT_EQ(baseNames({ { 0, " Verse 1 {x}" }, { 4, "{x} Chorus" }, { 8, "bridge\t" } }), QStringList({ "VERSE 1", "", "BRIDGE" }));

    // The limit counts cuts, not pieces: with 1, "a:b:c" is cut once and keeps "b:c" whole. The
    // flag decides whether empty pieces, as between two colons or after a final slash, are
    // dropped.
    const std::vector<std::tuple<QString, std::optional<int>, bool, QStringList>> splits {
        { "4/4:120", std::nullopt, true, { "4", "4", "120" } },
        { "a::b/", std::nullopt, true, { "a", "b" } },
        { "a::b/", std::nullopt, false, { "a", "", "b", "" } },
        { "a:b:c", 1, false, { "a", "b:c" } },
        { "", std::nullopt, true, {} },
    };
    for (const auto& [text, limit, omit, pieces] : splits)
        EXPECT_EQ(splitOnColonOrSlash(text, limit, omit), pieces) << text.toStdString();

    const QSet<QString> guideExtensions { "wav", "aif", "aiff", "m4a", "mp3" };
    // The word may stand anywhere in the file name, and neither it nor the extension depends on
    // case. The "._" file is passed over despite its matching name and extension, and Guide.txt
    // fails on its extension.
    EXPECT_EQ(guideAudioFile({ "/s/._Guide.wav", "/s/Guide.txt", "/s/Bass.wav", "/s/My GUIDE.WAV", "/s/guide2.wav" }, guideExtensions),
        QString("/s/My GUIDE.WAV"));
    EXPECT_EQ(guideAudioFile({ "/s/Bass.wav" }, guideExtensions), std::nullopt);

    EXPECT_EQ(audioFileExtensions().size(), 8);

    // Two entries share beat 8 and must come out as given, "b" before "a", so the order at one
    // beat does not follow the text.
    std::vector<LyricEntry> entries { { 8, "b", false, 16 }, { 4, std::nullopt, false, 4 }, { 8, "a", true, 16 } };
    sortLyricEntries(entries);
    EXPECT_EQ(entries.front().beat, 4);
    EXPECT_EQ(entries[1].text, QString("b"));
    std::vector<LyricClip> clips { { 2, 1, "y" }, { 1, 1, "x" } };
    sortLyricClips(clips);
    EXPECT_EQ(clips.front().name, "x");
    EXPECT_EQ(guideEntryNames(guideEntriesOfCues({ { 1, "A" }, { 2, "B" } })), QStringList({ "A", "B" }));
    // A cue's name and beat change places on the way into a guide entry, whose third field stays
    // unset.
    EXPECT_EQ(guideEntriesOfCues({ { 2, "B" } }).front(), (GuideEntry { "B", 2, std::nullopt }));

    // A fresh section is no click loop and has no count-in. Once loop bars and the count-in are
    // set, the effective length is held between 1 and 2 bars: -1 becomes 1 and 9 becomes 2.
    ArrangedSection section;
    EXPECT_FALSE(section.isClickLoop());
    EXPECT_EQ(section.effectiveCountInBars(), 0);
    section.clickLoopBars = 4;
    section.clickLoopCountIn = true;
    EXPECT_TRUE(section.isClickLoop());
    for (const auto& [bars, effective] : std::vector<std::pair<int64_t, int64_t>> { { -1, 1 }, { 1, 1 }, { 2, 2 }, { 9, 2 } }) {
        section.clickLoopCountInBars = bars;
        EXPECT_EQ(section.effectiveCountInBars(), effective) << bars;
    }
}

TEST(BuilderUtilitiesTest, SongStemsTakeTheSetsOwnListFirst)
{
    // Both WAV files lie in the folder of both sets, so the results differ only through what each
    // set refers to.
    QTemporaryDir dir;
    const QString bass = testsupport::writeWav(dir.filePath("Song/Bass.wav"), 0.5);
    testsupport::writeWav(dir.filePath("Song/Keys.wav"), 0.5);

    LiveSetBuilder withStems;
    ClipSpec clip = ClipSpec::at(0, 4);
    // This path makes the set refer to Bass.wav. Keys.wav must then be missing from the result
    // although it lies beside the set.
    clip.path = bass.toStdString();
    withStems.audio("Bass").withClip(clip);
    EXPECT_EQ(songStems(withStems.write(dir.filePath("Song/Song.als"))), QStringList({ bass }));

    LiveSetBuilder without;
    without.midi("SECTIONS +CC");
    // With no audio clip to go by, the stems come from the folder. The checks use the count and
    // membership, so they do not depend on the order in which files are found.
    const QStringList found = songStems(without.write(dir.filePath("Song/Other.als")));
    EXPECT_EQ(found.size(), 2);
    EXPECT_TRUE(found.contains(bass));
}

} // namespace
