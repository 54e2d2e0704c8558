// Output routing, Speaker and colour, placement after an anchor, the colour picker and a stem's
// length in beats.
#include "songbuilder/TrackRouting.h"

#include "document/ALSDocument.h"
#include "document/TemplateResources.h"
#include "document/TrackLookup.h"
#include "support/LiveSetBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

// The marker for an absent value keeps it apart from an empty one, which is a valid result for a
// display string.
std::string valueAt(const XMLElement& element, const char* path)
{
    return element.element(path).attributeValue("Value").value_or("<missing>");
}

// Looks the track up again by position on each call; at() throws when the index is out of range
// instead of returning an empty element.
XMLElement trackAt(const ALSDocument& doc, size_t index)
{
    return doc.liveSet().firstChild("Tracks").childElements().at(index);
}

TEST(TrackRoutingTest, OutputRouting)
{
    LiveSetBuilder set;
    // Starts with an external target and both display strings filled, so a call that changed only
    // the target would leave "1/2" behind.
    set.audio("Bass").routedTo("AudioOut/External/S0", "Ext. Out", "1/2");
    set.audio("Plain").writeOutputRouting = false;
    auto doc = set.document();

    setOutputRouting(trackAt(*doc, 0), AudioOutput::main());
    EXPECT_EQ(valueAt(trackAt(*doc, 0), "DeviceChain/AudioOutputRouting/Target"), "AudioOut/Main");
    EXPECT_EQ(valueAt(trackAt(*doc, 0), "DeviceChain/AudioOutputRouting/UpperDisplayString"), "Main");
    EXPECT_EQ(valueAt(trackAt(*doc, 0), "DeviceChain/AudioOutputRouting/LowerDisplayString"), "");

    // A track without a routing element is left without one: the call changes existing routing and
    // does not create it.
    setOutputRouting(trackAt(*doc, 1), AudioOutput::mono(3));
    EXPECT_FALSE(trackAt(*doc, 1).element("DeviceChain/AudioOutputRouting"));
}

TEST(TrackRoutingTest, SpeakerAndColour)
{
    struct Case {
        const char* what;
        bool startMuted;
        bool mute;
        std::optional<int64_t> color;
        std::string written;
        std::string speaker;
    };
    // Colours run from 0 to 69 and are brought into that range: 100 becomes 69 and -5 becomes 0,
    // while no colour at all also gives 69. The mute flag only turns the Speaker off; false does
    // not turn it back on.
    const std::vector<Case> cases {
        { "above the palette", false, false, 100, "69", "true" },
        { "below the palette", false, true, -5, "0", "false" },
        { "no colour", false, false, std::nullopt, "69", "true" },
        { "not muting leaves a muted track muted", true, false, 12, "12", "false" },
    };
    for (const Case& c : cases) {
        LiveSetBuilder set;
        // Track and clips start with three different colours, so each one has to be overwritten to
        // pass.
        ClipSpec a = ClipSpec::at(0, 4), b = ClipSpec::at(4, 4);
        a.color = 3;
        b.color = 4;
        set.audio("Bass").withColor(7).withClip(a).withClip(b);
        auto doc = set.document();
        XMLElement track = trackAt(*doc, 0);
        if (c.startMuted)
            track.element("DeviceChain/Mixer/Speaker/Manual").setAttribute("Value", "false");
        applySpeakerAndColor(track, c.mute, c.color);
        EXPECT_EQ(valueAt(track, "Color"), c.written) << c.what;
        for (const XMLElement& clip : track.descendants("AudioClip"))
            EXPECT_EQ(valueAt(clip, "Color"), c.written) << c.what;
        EXPECT_EQ(valueAt(track, "DeviceChain/Mixer/Speaker/Manual"), c.speaker) << c.what;
    }
}

TEST(TrackRoutingTest, ReorderPutsFlaggedTracksFirstAfterTheAnchor)
{
    LiveSetBuilder set;
    set.midi("Before");
    set.group("Anchor");
    set.midi("After");
    auto doc = set.document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    // The copies belong to the document but are not yet among its tracks; reorderTracks puts them
    // there.
    XMLElement guide = doc->copyIn(trackAt(*doc, 0));
    XMLElement click = doc->copyIn(trackAt(*doc, 0));
    MultiTracksImporter::setTrackName(guide, "Guide");
    MultiTracksImporter::setTrackName(click, "Click");
    // The guide is passed first, but the click carries the flag and lands directly after the
    // anchor.
    reorderTracks({ { false, guide }, { true, click } }, tracks, trackAt(*doc, 1));

    QStringList names;
    for (const XMLElement& track : tracks.childElements())
        names << trackName(track);
    EXPECT_EQ(names, QStringList({ "Before", "Anchor", "Click", "Guide", "After" }));

    // An anchor that is not a child changes nothing.
    XMLElement stray = doc->copyIn(trackAt(*doc, 0));
    reorderTracks({ { true, doc->copyIn(trackAt(*doc, 0)) } }, tracks, stray);
    // Still the three original tracks and the two placed above: the new copy is not added at the
    // end for want of an anchor.
    EXPECT_EQ(tracks.childElements().size(), 5u);
}

TEST(TrackRoutingTest, ColourPicker)
{
    // Lanes use 0 and 2: the free colours start 1, 3, 4.
    ColorPicker picker = colorPicker({ { "Lead Vox", 0 }, { "Pad", 2 } });
    // The palette has 70 colours, and the two used by lanes are taken out: 70 - 2 = 68.
    EXPECT_EQ(picker.freeColors.size(), 68u);
    EXPECT_EQ(defaultTrackColor("Bass", picker), 65); // the stem-name table
    EXPECT_EQ(defaultTrackColor("Vox Lead 2", picker), 0); // every word of the lane "Lead Vox"
    EXPECT_EQ(defaultTrackColor("Zorblax", picker), 1);
    EXPECT_EQ(defaultTrackColor("Quux", picker), 3);
    // Only the two picks from the free list move the counter. Colours from the table or from a
    // lane leave it alone, so they use up no free colour.
    EXPECT_EQ(picker.counter, 2);

    ColorPicker full = colorPicker({});
    // With two free colours the third pick starts over at the first, so more stems than colours is
    // no error.
    full.freeColors = { 8, 9 };
    EXPECT_EQ(defaultTrackColor("Aaa1", full), 8);
    EXPECT_EQ(defaultTrackColor("Bbb1", full), 9);
    EXPECT_EQ(defaultTrackColor("Ccc1", full), 8);

    ColorPicker none = colorPicker({});
    // An empty list has nothing to go round in, so the answer is 0.
    none.freeColors.clear();
    EXPECT_EQ(defaultTrackColor("Ddd", none), 0);

    LiveSetBuilder set;
    set.audio("Keys").withColor(5);
    set.audio("Bad").withColor(9);
    set.audio("Nameless").name = std::nullopt;
    auto doc = set.document();
    // A colour that is not a number drops the track from the list, and so does a missing name,
    // which leaves Keys alone.
    trackAt(*doc, 1).firstChild("Color").setAttribute("Value", "blue");
    const auto entries = trackColorsByName(doc->liveSet().firstChild("Tracks").childElements());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Keys");
    EXPECT_EQ(entries[0].color, 5);
}

TEST(TrackRoutingTest, NameTestsAndBeats)
{
    // Case is ignored and the last extension is cut off before the test: "guide.click" is only a
    // guide, because its "click" counts as the extension.
    const std::vector<std::tuple<QString, bool, bool>> flags {
        { "Click Guide.wav", true, true },
        { "guide.click", false, true },
        { "CLICK.WAV", true, false },
        { "Bass.wav", false, false },
    };
    for (const auto& [name, click, guide] : flags)
        EXPECT_EQ(clickGuideFlags(name), std::make_pair(click, guide)) << name.toStdString();

    LibraryConverter::Meta song;
    song.bpm = 120;
    // 10 seconds at 120 bpm are 10 × 120 / 60 = 20 beats.
    EXPECT_DOUBLE_EQ(beatsAtSeconds({}, song, 10), 20);
    EXPECT_DOUBLE_EQ(beatsAtSeconds({}, song, 0), 0);
    // A tempo point goes before the song's own bpm: at 60 the same 10 seconds are 10 beats, not
    // 20.
    EXPECT_DOUBLE_EQ(beatsAtSeconds({ { 0, 60 } }, song, 10), 10);
    song.bpm = std::nan("");
    // A tempo that is not a number gives 0, so it does not spread into clip lengths.
    EXPECT_DOUBLE_EQ(beatsAtSeconds({}, song, 10), 0);

    LiveSetBuilder set;
    set.audio("Bass", 10);
    set.midi("Keys", 10);
    set.audio("Loose", -1);
    set.audio("No Value", 10);
    auto doc = set.document();
    // Removes the value but keeps the element, so the test needs both an audio track and a
    // readable group Id that matches.
    trackAt(*doc, 3).firstChild("TrackGroupId").removeAttribute("Value");
    EXPECT_TRUE(isAudioTrackInGroup(trackAt(*doc, 0), "10"));
    EXPECT_FALSE(isAudioTrackInGroup(trackAt(*doc, 1), "10"));
    EXPECT_FALSE(isAudioTrackInGroup(trackAt(*doc, 2), "10"));
    EXPECT_FALSE(isAudioTrackInGroup(trackAt(*doc, 3), "10"));

    std::vector<XMLElement> tracks = doc->liveSet().firstChild("Tracks").childElements();
    EXPECT_FALSE(containsControlTrack(true, tracks));
    // Renames the loose track through its handle. The word is found inside a longer name and in
    // capitals, and it counts for the click only, not for the guide.
    MultiTracksImporter::setTrackName(tracks[2], "My CLICK [noshift]");
    EXPECT_TRUE(containsControlTrack(true, tracks));
    EXPECT_FALSE(containsControlTrack(false, tracks));
    EXPECT_FALSE(containsControlTrack(true, {}));
}

} // namespace
