#include "QtPrinters.h"
#include "library/MultiTracksStems.h"

#include "FolderTree.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace foldertree;
using MultiTracksImporter::listStems;

namespace {

// A download's set whose audio tracks reference the given files, in order.
std::string setReferencing(const QStringList& files)
{
    std::string tracks;
    for (const QString& file : files)
        tracks += R"(<AudioTrack><DeviceChain><MainSequencer><ClipSlotList><ClipSlot><Value><AudioClip><SampleRef><FileRef>
            <Name Value=")" + file.toStdString() + R"(" /></FileRef></SampleRef></AudioClip></Value></ClipSlot></ClipSlotList>
            </MainSequencer></DeviceChain></AudioTrack>)";
    return R"(<?xml version="1.0" encoding="UTF-8"?><Ableton Creator="Ableton Live 8.4"><LiveSet><Tracks>)" + tracks
        + "<MidiTrack /></Tracks></LiveSet></Ableton>";
}

class StemFolder : public ::testing::Test {
protected:
    QString set(const QStringList& referenced)
    {
        return testsupport::writeGzip(dir.path() + "/Song/Song.als", setReferencing(referenced));
    }
    void stems(const QStringList& names)
    {
        for (const QString& name : names)
            touch(dir.path(), "Song/MultiTracks/" + name);
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(StemFolder, SetOrderThenTheUnreferencedFilesSorted)
{
    stems({ "Bass.wav", "._Bass.wav", "click.wav", "Guide.m4a", "Keys.AIFF", "notes.txt", "Pad.mp3", "Organ.aif" });
    folder(dir.path(), "Song/MultiTracks/Extras");
    // The folder, the resource fork and the text file are no stems; click and guide are left out.
    EXPECT_EQ(listStems(set({ "Keys.AIFF", "Bass.wav" }), "MultiTracks"), (QStringList { "Keys", "Bass", "Organ", "Pad" }));
    // A name the folder lacks is dropped; one the set references twice comes twice.
    EXPECT_EQ(listStems(set({ "Gone.wav", "Pad.mp3", "Pad.mp3" }), "MultiTracks"), (QStringList { "Pad", "Pad", "Bass", "Keys", "Organ" }));
    // An unreadable set references nothing.
    const QString junk = testsupport::writeBytes(dir.path() + "/Song/Junk.als", "not a set");
    EXPECT_EQ(listStems(junk, "MultiTracks"), (QStringList { "Bass", "Keys", "Organ", "Pad" }));
    EXPECT_TRUE(listStems(junk, "Other Stems").isEmpty());
}

TEST_F(StemFolder, PlainCharacterOrderAndControlStems)
{
    stems({ "alto.wav", "Zed.wav", "Bass.wav", "Bass 2 (DI).wav", "Bass Guitar.wav", "Clicks.wav", "Guide Vox.wav",
            "Guitar.wav", "Drums.Final.wav" });
    // Capitals before small letters, a name before its longer continuations only by the
    // character that follows; the last extension alone is dropped.
    EXPECT_EQ(listStems(set({}), "MultiTracks"),
              (QStringList { "Bass 2 (DI)", "Bass Guitar", "Bass", "Drums.Final", "Guitar", "Zed", "alto" }));
}

TEST(MultiTracksStemOrder, Parts)
{
    using namespace MultiTracksImporter;
    EXPECT_EQ(audioFileNames({ "a.WAV", "._b.wav", "c.aiff", "d.flac", "e.m4a", "wav" }, audioExtensions()),
              (QStringList { "a.WAV", "c.aiff", "e.m4a" }));
    EXPECT_EQ(referencedStems({ "b.wav", "x.wav", "a.wav", "b.wav" }, { "a.wav", "b.wav" }), (QStringList { "b.wav", "a.wav", "b.wav" }));
    EXPECT_TRUE(unreferencedStems("c.wav", { "a.wav" }));
    EXPECT_FALSE(unreferencedStems("a.wav", { "a.wav" }));
    EXPECT_EQ(stemOrder({ "c.wav", "a.wav", "b.wav" }, { "b.wav" }), (QStringList { "b.wav", "a.wav", "c.wav" }));
}
