/*
 * Takes a small downloaded set through the importer and then the merger, for every Live version,
 * with and without stem audio. The importer's output is checked first, and its path then becomes
 * the first song of a two-song merge onto the template for that version. The built document and
 * the output's rule violations are checked last.
 */
#include "document/ALSDocument.h"
#include "document/LiveVersion.h"
#include "document/LiveVersionRules.h"
#include "document/TemplateResources.h"
#include "library/MultiTracksImporter.h"
#include "merger/MergeDriver.h"
#include "support/LiveSetBuilder.h"
#include "support/MergeRun.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

// A converted download merges onto the shipped set template like any song. One whose stems
// folder holds no audio converts to a set with an empty group, which Live would refuse; in the
// built set that group is gone.
TEST(MultiTracksMerge, ConvertedDownloadsMergeOntoTheSetTemplate)
{
    for (const LiveVersion version : LiveVersions::allCases)
    for (const bool withStems : { false, true }) {
        SCOPED_TRACE(LiveVersions::label(version).toStdString() + (withStems ? " with stems" : " without stems"));
        const std::optional<QString> shipped = ZelkCore::resource(version == LiveVersion::live11 ? "SetTemplate11.als" : "SetTemplate.als");
        // GTEST_SKIP returns from the whole test, so one missing template also ends the
        // combinations still to come.
        if (!shipped)
            GTEST_SKIP() << "the core resources are not laid out";
        MergeRun run(true);
        const QString download = run.folder() + "/Quiet - C - 100bpm";
        const QString set = writeGzip(download + "/Quiet.als",
            R"(<?xml version="1.0" encoding="UTF-8"?><Ableton MajorVersion="4" Creator="Ableton Live 8.2.2"><LiveSet><Tracks />)"
            R"(<Locators><Locators><Locator Id="0"><Time Value="32" /><Name Value="Verse" /></Locator></Locators></Locators>)"
            R"(</LiveSet></Ableton>)");
        // Written in both passes, so the stems folder exists even without audio. The text file
        // must not be counted as a stem.
        writeBytes(download + "/MultiTracks/notes.txt", "no stems here");
        if (withStems) {
            writeWav(download + "/MultiTracks/Bass.wav", 2.0, 44100);
            writeWav(download + "/MultiTracks/Keys.wav", 1.0, 44100);
        }

        const MultiTracksImporter::Result converted = MultiTracksImporter::convert(
            set, MultiTracksImporter::skeletonURL(version), run.folder() + "/work/Quiet", "MultiTracks", false);
        EXPECT_EQ(converted.stemCount, withStems ? 2 : 0);
        // The longest stem decides the end: 2 s at the 100 bpm in the folder name is 2 * 100 / 60
        // = 3.333 beats, rounded to three places. Without stems the end lies beyond the locator at
        // 32.
        EXPECT_EQ(converted.endBeats, withStems ? 3.333 : 80);
        const auto quiet = ALSDocument::load(converted.alsURL);
        // The group is expected in both passes. Without stems this proves that the merge input
        // really holds the empty group whose removal is tested below.
        EXPECT_TRUE(trackNamed(*quiet, "Quiet", "GroupTrack"));
        EXPECT_EQ(quiet->liveSet().firstChild("Tracks").children("AudioTrack").size(), withStems ? 2u : 0u);

        const Spelling spelling = version == LiveVersion::live11 ? Spelling::live11 : Spelling::live12;
        LiveSetBuilder other(spelling);
        other.tempo(120).meter(201);
        // In the pass without stems this clip is the only audio the two songs bring. Its track
        // shares the name Bass with a stem, so the lookup by name below has to find the one inside
        // Quiet's group.
        other.audio("Bass").withClip(ClipSpec::at(0, 16));
        MergeRequest r;
        r.liveVersion = version;
        r.routing = OutputRouting::standard();
        r.templatePath = *shipped;
        r.songs.push_back(SongSpec(converted.alsURL, 0, QStringLiteral("Quiet"), QStringLiteral("C"), SongTransition::gap(1)));
        r.songs.push_back(SongSpec(run.write(other, "Other"), 0, QStringLiteral("Other"), std::nullopt, SongTransition::gap(1)));
        // The run checks the version rules (an empty group among them) on the output.
        const std::unique_ptr<ALSDocument> built = run.merge(r);
        const XMLElement group = trackNamed(*built, "Quiet", "GroupTrack");
        EXPECT_EQ(bool(group), withStems);
        if (withStems) {
            const std::string id = group.attributeValue("Id").value_or("?");
            EXPECT_EQ(trackNamed(*built, "Bass", "AudioTrack").value("TrackGroupId"), id);
            EXPECT_EQ(trackNamed(*built, "Keys", "AudioTrack").value("TrackGroupId"), id);
        }
        // Other violations do not fail this loop; it looks for emptyGroup alone and prints the
        // detail.
        for (const LiveVersionRules::Violation& v : LiveVersionRules::check(run.output(), version))
            EXPECT_NE(v.rule, QStringLiteral("emptyGroup")) << v.detail.toStdString();
    }
}
