/*
 * Checks how track and song names are cleaned, tagged and turned into colours. The plain text
 * helpers are called with literals, while the passes that write run on a parsed snippet or a built
 * set. Element handles fetched before such a pass are read again after it, since they refer to the
 * same document. When a song is coloured, a fixed colour for the name comes first and a rotating
 * palette serves the rest, with ColorMemory carrying the palette position and earlier choices from
 * track to track.
 */
#include "document/ALSDocument.h"
#include "document/MergeTypes.h"
#include "merger/TrackNames.h"
#include "support/LiveSetBuilder.h"

#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

namespace {

std::string nameValue(const XMLElement& track, const char* which)
{
    return track.firstChild("Name").firstChild(which).attributeValue("Value").value_or("<none>");
}

std::string colorOf(const XMLElement& e)
{
    return e.firstChild("Color").attributeValue("Value").value_or("<none>");
}

} // namespace

TEST(TrackNames, NormalForm)
{
    EXPECT_EQ(stripNoShiftTag("Bass  [NoShift]"), "Bass");
    // Three blanks become two, not one: pairs of blanks are merged in a single pass that is not
    // repeated.
    EXPECT_EQ(stripNoShiftTag("Keys   2"), "Keys  2");
    EXPECT_EQ(stripNoShiftTag("Keys [no shift] L"), "Keys L");
    EXPECT_EQ(stripNoShiftTag("\t Pad [NOSHIFT]"), "Pad");
    // A trailing line break is kept, although blanks and tabs at the ends are trimmed.
    EXPECT_EQ(stripNoShiftTag("Pad\n"), "Pad\n");
    auto doc = ALSDocument::fromXMLText(R"(<R><T><Name><EffectiveName Value=" Bass [noshift] "/></Name></T><U/></R>)");
    EXPECT_EQ(trackNameWithoutNoShift(doc->root().firstChild("T")), "Bass");
    EXPECT_EQ(trackNameWithoutNoShift(doc->root().firstChild("U")), "");
}

TEST(TrackNames, ClickGuideAndControlNames)
{
    EXPECT_TRUE(isClickOrGuideName("Guide Vox"));
    EXPECT_TRUE(isClickOrGuideName("CLICK"));
    // Shares its first letters with "Guide" but must not count as one.
    EXPECT_FALSE(isClickOrGuideName("Guitar"));

    auto doc = ALSDocument::fromXMLText(R"(<R>
        <A><Name><EffectiveName Value="song name"/><UserName Value="song name"/></Name></A>
        <B><Name><EffectiveName Value="Song Names"/></Name></B>
        <C><Name><EffectiveName Value="SONG NAME"/></Name></C>
        <D/></R>)");
    XMLElement a = doc->root().firstChild("A");
    // The call both returns the new name and writes it into the track. The match ignores case but
    // needs the whole name, which is why "Song Names" below is returned unchanged.
    EXPECT_EQ(controlTrackName(a), "SONG TITLE");
    EXPECT_EQ(nameValue(a, "EffectiveName"), "SONG TITLE");
    EXPECT_EQ(nameValue(a, "UserName"), "SONG TITLE");
    EXPECT_EQ(controlTrackName(doc->root().firstChild("B")), "Song Names");
    XMLElement c = doc->root().firstChild("C");
    EXPECT_EQ(controlTrackName(c), "SONG TITLE");
    // Only existing name elements are written.
    EXPECT_EQ(nameValue(c, "UserName"), "<none>");
    // A track without a name gives no value at all, not an empty string.
    EXPECT_EQ(controlTrackName(doc->root().firstChild("D")), std::nullopt);
}

TEST(TrackNames, DisplayNameAndTags)
{
    SongSpec spec("/songs/Song A/MultiTracks.als", 0, std::nullopt, std::nullopt, SongTransition());
    // A file called MultiTracks says nothing about the song, so the name of its folder is used
    // instead.
    EXPECT_EQ(songDisplayName(spec), "Song A");
    spec.url = "/songs/x/Song A.als";
    EXPECT_EQ(songDisplayName(spec), "Song A");
    // Only the last extension is dropped; the dot inside the name stays.
    spec.url = "/songs/x/Song.v2.als";
    EXPECT_EQ(songDisplayName(spec), "Song.v2");
    // An empty name counts as not given, so the file name is used again.
    spec.name = "";
    EXPECT_EQ(songDisplayName(spec), "Song.v2");
    spec.name = "Given";
    EXPECT_EQ(songDisplayName(spec), "Given");

    EXPECT_EQ(keyTaggedName(std::nullopt, "Verse"), std::nullopt);
    // An empty key is still a key here and produces a tag, unlike an absent one. replaceInfoTag
    // below treats both alike and removes the tag.
    EXPECT_EQ(keyTaggedName(QString(""), "Verse"), "Verse {Key: }");
    EXPECT_EQ(keyTaggedName(QString("Am"), "Verse"), "Verse {Key: Am}");
    EXPECT_EQ(replaceInfoTag("Verse {INFO}", QString("Am")), "Verse {Key: Am}");
    EXPECT_EQ(replaceInfoTag("Verse {INFO}", std::nullopt), "Verse");
    EXPECT_EQ(replaceInfoTag("Verse {INFO}", QString("")), "Verse");
    // Taking out the tag leaves four blanks, and one merging pass over pairs reduces them to two.
    EXPECT_EQ(replaceInfoTag("A  {INFO}  B", std::nullopt), "A  B");
    // Without a tag the text is returned as it is: no key is appended and the double blank stays.
    EXPECT_EQ(replaceInfoTag("No  tag", QString("C")), "No  tag");
}

TEST(TrackNames, Renames)
{
    LiveSetBuilder b;
    b.audio("Keys");
    b.midi("Bass");
    // Groups are not renamed, even when their name is in the map, so this one must still read
    // "Keys" afterwards.
    b.group("Keys");
    b.audio("Same");
    // A track with no Name element matches nothing and must not be given one.
    b.track("AudioTrack", std::nullopt);
    auto doc = b.document();
    std::vector<XMLElement> tracks = doc->liveSet().firstChild("Tracks").childElements();
    // A track whose Name lacks UserName gets one.
    tracks[1].node().child("Name").remove_child("UserName");
    QMap<QString, QString> renames { { "Keys", "Piano" }, { "Bass", "Synth Bass" }, { "Same", "Same" } };
    applyTrackRenames(tracks, renames);
    EXPECT_EQ(nameValue(tracks[0], "EffectiveName"), "Piano");
    EXPECT_EQ(nameValue(tracks[0], "UserName"), "Piano");
    EXPECT_EQ(nameValue(tracks[1], "UserName"), "Synth Bass");
    EXPECT_EQ(nameValue(tracks[2], "EffectiveName"), "Keys");
    EXPECT_EQ(nameValue(tracks[3], "UserName"), "Same");
    EXPECT_FALSE(tracks[4].firstChild("Name"));
}

// The letter need not fit the position: the first return starts with B and still loses it. "B-"
// stays because nothing would remain, "A- Delay" because a blank follows the hyphen, and the audio
// track because it is not a return.
TEST(TrackNames, StripReturnLetters)
{
    LiveSetBuilder b;
    b.returnTrack("B-Delay");
    b.returnTrack("B-");
    b.returnTrack("M-Delay");
    b.returnTrack("A- Delay");
    b.audio("A-Audio");
    auto doc = b.document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    stripReturnLetters(tracks);
    std::vector<std::string> names;
    for (const XMLElement& t : tracks.childElements())
        names.push_back(nameValue(t, "EffectiveName") + "/" + nameValue(t, "UserName"));
    EXPECT_EQ(names, (std::vector<std::string> { "Delay/Delay", "B-/B-", "M-Delay/M-Delay", "A- Delay/A- Delay", "A-Audio/A-Audio" }));
}

TEST(TrackNames, ColorKeyMakesEachMatchABlank)
{
    // Bracketed parts, standalone numbers and words such as TRACK or Group each turn into a blank,
    // so "Synth(1)Bass" does not run together as "synthbass". "Gtr2" keeps its digit because it is
    // attached to letters. A name made only of such parts ends up empty.
    const std::vector<std::pair<QString, QString>> cases {
        { "Synth(1)Bass", "synth bass" }, { "  Pad (FX)  TRACK 3 ", "pad" }, { "Keys-1-Lead", "keys- -lead" },
        { "Gtr(A)x", "gtr x" }, { "Bass\tGroup", "bass" }, { "Gtr2", "gtr2" }, { "(Click)", "" },
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(colorKey(name), key) << name.toStdString();
}

TEST(TrackNames, FixedStemColours)
{
    // Some entries need the full key: "AG 1" reduces to "ag" and matches, while "Ag Loop" does
    // not. "Synth Bass" and "bass synth" share 66, so word order does not matter there. No value
    // means the name has no fixed colour.
    const std::vector<std::pair<QString, std::optional<QString>>> cases {
        { "Synth(1)Bass", "66" },
        { "Synth Bass 2", "66" }, { "Drum Loop (Room)", "14" }, { "Percussion", "0" }, { "AG 1", "21" },
        { "bass synth", "66" }, { "Clicks", "69" }, { "BGVs", "17" }, { "Acoustic Guitar", std::nullopt },
        { "Ag Loop", std::nullopt }, { "(Stereo)", std::nullopt }, { "Organ Track", "4" }, { "Dr", std::nullopt },
    };
    for (const auto& [name, color] : cases)
        EXPECT_EQ(fixedStemColor(name), color) << name.toStdString();
}

TEST(TrackNames, ColorSongTracksRemembersPaletteColours)
{
    LiveSetBuilder b;
    // The reference is used after many more tracks are added, so the builder must keep it valid
    // while it grows.
    TrackSpec& g = b.group("Band");
    g.withColor(3);
    b.audio("Acoustic Guitar", g.id).withColor(1).withClip(ClipSpec::at(0, 4));
    b.audio("Bass", g.id);
    for (int i = 0; i < 15; ++i)
        b.audio("Stem " + std::string(1, char('a' + i)), g.id);
    b.audio("Acoustic Guitar (live)", g.id);
    auto doc = b.document();
    std::vector<XMLElement> tracks = doc->liveSet().firstChild("Tracks").childElements();
    // Older sets may carry ColorIndex; colouring removes it.
    XMLElement clip = tracks[1].firstDescendant("AudioClip");
    clip.addChild("ColorIndex").setAttribute("Value", "9");
    ColorMemory memory;
    colorSongTracks(tracks, memory);
    EXPECT_EQ(colorOf(tracks[0]), "3");
    // No fixed colour exists for this name, so it takes the first palette entry, 8.
    EXPECT_EQ(colorOf(tracks[1]), "8");
    EXPECT_EQ(colorOf(clip), "8");
    EXPECT_FALSE(clip.firstChild("ColorIndex"));
    // Bass has a fixed colour and takes no palette entry, so the stems go on with 9.
    EXPECT_EQ(colorOf(tracks[2]), "65");
    std::vector<std::string> palette;
    for (int i = 0; i < 15; ++i)
        palette.push_back(colorOf(tracks[size_t(3 + i)]));
    // The palette has 15 entries and one was already taken, so the fifteenth stem wraps round to
    // 8.
    EXPECT_EQ(palette, (std::vector<std::string> { "9", "11", "16", "23", "26", "31", "40", "49", "52", "59", "7", "12", "15", "2", "8" }));
    // The bracketed part drops out of the key, so this track gets the colour remembered for
    // "Acoustic Guitar" instead of the next entry.
    EXPECT_EQ(colorOf(tracks[18]), "8");
    // One entry for the guitar and 15 for the stems; the fixed and the remembered colour do not
    // count.
    EXPECT_EQ(memory.counter, 16);
}

TEST(TrackNames, TrackColoursPass)
{
    LiveSetBuilder b;
    TrackSpec& g = b.group("Keys");
    b.audio("Keys", g.id).withClip(ClipSpec::at(0, 4));
    b.midi("Keys").withClip(ClipSpec::at(0, 4));
    b.audio("Bass").withColor(2);
    auto doc = b.document();
    std::vector<XMLElement> tracks = doc->liveSet().firstChild("Tracks").childElements();
    applyTrackColors(doc->liveSet().firstChild("Tracks"), QMap<QString, int64_t> { { "Keys", 24 } });
    // The group bears the mapped name but is left uncoloured, while both tracks called "Keys" and
    // their clips take 24.
    EXPECT_EQ(colorOf(tracks[0]), "<none>");
    EXPECT_EQ(colorOf(tracks[1]), "24");
    EXPECT_EQ(colorOf(tracks[1].firstDescendant("AudioClip")), "24");
    EXPECT_EQ(colorOf(tracks[2].firstDescendant("MidiClip")), "24");
    EXPECT_EQ(colorOf(tracks[3]), "2");
}

// Song colours and the user's colours colour a track and its clips alike, ColorIndex leftovers
// included, whichever thread found the clips.
TEST(TrackNames, SongColoursMatchTheUsersColouringOfClips)
{
    // Clips 9, 3 and 5 sit inside ColorIndex elements and vanish with them, so a pass must not use
    // handles to them after the removal. Clips 6 and 10 lie deeper, the latter inside another
    // clip, and must still be coloured.
    const char* xml =
        "<Tracks><AudioTrack Id='1'><Name><EffectiveName Value='Bass'/></Name><ColorIndex Value='3'><AudioClip Id='9'/></ColorIndex>"
        "<Events><AudioClip Id='2'><ColorIndex Value='1'><MidiClip Id='3'/></ColorIndex><Color Value='4'/></AudioClip>"
        "<MidiClip Id='4'><ColorIndex Value='1'><AudioClip Id='5'/></ColorIndex></MidiClip><Deep><MidiClip Id='6'/></Deep></Events></AudioTrack>"
        "<MidiTrack Id='7'><Name><EffectiveName Value='Bass'/></Name><MidiClip Id='8'><Inner><AudioClip Id='10'/></Inner></MidiClip></MidiTrack></Tracks>";
    const auto song = ALSDocument::fromXMLText(xml);
    ColorMemory memory;
    colorSongTracks(song->root().childElements(), memory);
    const auto user = ALSDocument::fromXMLText(xml);
    // 65 is the fixed colour of "Bass", so both passes should arrive at the same values.
    applyTrackColors(user->root(), QMap<QString, int64_t> { { "Bass", 65 } });
    // Comparing the whole text also catches differences in element order or in what was removed,
    // not just in colours.
    EXPECT_EQ(song->xmlText(), user->xmlText());
    EXPECT_EQ(colorOf(song->root().firstChild("MidiTrack").firstDescendant("AudioClip")), "65");
    EXPECT_FALSE(song->root().firstDescendant("ColorIndex"));
}
