// Section clips on the "SECTIONS +CC" track, the section track made when a set has none, and
// section locators named after the clips.
#include "document/SectionClips.h"

#include "document/BuildError.h"
#include "document/ElementIds.h"
#include "document/TrackLookup.h"
#include "foundation/Text.h"
#include "support/ReaderFixtures.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <set>

namespace {

using namespace TemplateSongBuilder;

struct ClipView {
    std::string start, end, name, color, id;
    friend bool operator==(const ClipView&, const ClipView&) = default;
};

std::ostream& operator<<(std::ostream& os, const ClipView& c)
{
    return os << "{" << c.start << "-" << c.end << " " << c.name << " colour " << c.color << " id " << c.id << "}";
}

std::vector<ClipView> sectionClips(const XMLElement& root)
{
    std::vector<ClipView> out;
    XMLElement track = firstTrackWithNamePrefix(root, "SECTIONS +CC");
    for (const XMLElement& clip : clipChildren(track.arrangerEvents()))
        out.push_back({ clip.value("CurrentStart").value_or("?"), clip.value("CurrentEnd").value_or("?"), clip.value("Name").value_or("?"),
            clip.value("Color").value_or("?"), clip.attributeValue("Id").value_or("?") });
    return out;
}

std::vector<std::string> locatorNames(const XMLElement& root)
{
    std::vector<std::string> names;
    for (const XMLElement& l : root.element("LiveSet/Locators/Locators").children("Locator"))
        names.push_back(l.value("Name").value_or("?"));
    return names;
}

std::set<std::string> idsBelow(const XMLElement& e)
{
    std::set<std::string> ids;
    e.forEachElement([&](const XMLElement& x) {
        if (auto id = x.attributeValue("Id"); id && *id != "0" && !x.is("ClipSlot"))
            ids.insert(*id);
    });
    return ids;
}

class SectionClipsTest : public ::testing::Test {
protected:
    readerfixtures::StandInBundle bundle;
};

TEST_F(SectionClipsTest, WritesCountInAndSectionsForEachSong)
{
    auto doc = readerfixtures::load("two-songs");
    const XMLElement root = doc->root();
    EXPECT_EQ(writeSectionClips(root), 7);
    const std::vector<ClipView> expected {
        { "0", "8", "COUNT-IN", "13", "1" },
        { "8", "24", "VERSE 1", "17", "2" },
        { "24", "40", "PRE-CHORUS 2", "9", "3" },
        { "40", "64", "CHORUS & <FRIENDS> \"LIVE\"", "26", "4" },
        { "72", "80", "COUNT-IN", "13", "5" },
        { "80", "88", "COUNT-IN", "13", "6" }, // "Count 2" is a count-in
        { "88", "120", "BRIDGE", "20", "7" }, // the template writes "+20"
    };
    const std::vector<ClipView> clips = sectionClips(root);
    EXPECT_EQ(clips, expected);

    // The saved text reads back the same names (quotes, ampersands and angle brackets).
    auto again = ALSDocument::fromXMLText(doc->xmlText());
    EXPECT_EQ(sectionClips(again->root()), clips);

    // Every region has its clips now: a second run writes nothing.
    EXPECT_EQ(writeSectionClips(root), 0);
    EXPECT_EQ(sectionClips(root).size(), expected.size());
}

// Builds read the template's colours again only once its file changed: a colour changed at the
// same size but a new time, and a file removed, both show. The template is written uncompressed,
// as a set may be.
TEST_F(SectionClipsTest, TemplateColoursFollowTheTemplateFile)
{
    const QString path = bundle.tracksTemplate();
    const auto write = [&](const std::string& text, const QDateTime& time) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text.data(), qint64(text.size())), qint64(text.size()));
        // Written out first: bytes still buffered would reach the file after its time was set,
        // and give it the time of the close.
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    std::string text = readerfixtures::xml(QStringLiteral("tracks-template"));
    const QDateTime time = QDateTime::currentDateTimeUtc().addSecs(-3600);
    write(text, time);
    std::map<QString, int64_t> colors = sectionColorsOfTemplate(path);
    EXPECT_EQ(colors[QStringLiteral("COUNT-IN")], 13);
    EXPECT_EQ(sectionColorsOfTemplate(path), colors);

    const size_t at = text.find("<Color Value=\"13\" />");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 20, "<Color Value=\"31\" />");
    write(text, time.addSecs(60));
    colors[QStringLiteral("COUNT-IN")] = 31;
    EXPECT_EQ(sectionColorsOfTemplate(path), colors);

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(sectionColorsOfTemplate(path).empty());
}

TEST_F(SectionClipsTest, ClipFollowsTheTemplateShape)
{
    auto doc = readerfixtures::load("two-songs");
    writeSectionClips(doc->root());
    XMLElement clip = clipChildren(firstTrackWithNamePrefix(doc->root(), "SECTIONS +CC").arrangerEvents())[1];
    EXPECT_TRUE(clip.is("MidiClip"));
    EXPECT_EQ(clip.attributeValue("Time"), "8");
    EXPECT_EQ(clip.value("Loop/LoopEnd"), "16");
    EXPECT_EQ(clip.value("Loop/OutMarker"), "16");
    EXPECT_EQ(clip.value("Loop/HiddenLoopEnd"), "16");
    EXPECT_EQ(clip.value("ScrollerTimePreserver/RightTime"), "24");
    EXPECT_EQ(clip.value("TimeSignature/TimeSignatures/RemoteableTimeSignature/Numerator"), "4");
    EXPECT_EQ(clip.value("TimeSignature/TimeSignatures/RemoteableTimeSignature/Denominator"), "4");
    EXPECT_EQ(clip.value("Notes/NoteIdGenerator/NextId"), "1");
    EXPECT_TRUE(clip.element("Notes/KeyTracks"));
    EXPECT_FALSE(clip.element("Notes/KeyTracks").firstChild("KeyTrack"));
    EXPECT_EQ(clip.element("AutomationEnvelopesListWrapper").attributeValue("LomId"), "0");
    std::vector<std::string> order;
    for (const XMLElement& c : clip.childElements())
        order.push_back(c.name());
    const std::vector<std::string> expected { "LomId", "LomIdView", "CurrentStart", "CurrentEnd", "Loop", "Name", "Annotation", "Color",
        "LaunchMode", "LaunchQuantisation", "TimeSignature", "Envelopes", "ScrollerTimePreserver", "TimeSelection", "Legato", "Ram",
        "GrooveSettings", "Disabled", "VelocityAmount", "FollowAction", "Grid", "FreezeStart", "FreezeEnd", "IsWarped", "TakeId",
        "IsInKey", "ScaleInformation", "AutomationEnvelopesListWrapper", "Notes", "BankSelectCoarse", "BankSelectFine",
        "ProgramChange", "NoteEditorFoldInZoom", "NoteEditorFoldInScroll", "NoteEditorFoldOutZoom", "NoteEditorFoldOutScroll",
        "NoteEditorFoldScaleZoom", "NoteEditorFoldScaleScroll", "NoteSpellingPreference", "AccidentalSpellingPreference",
        "PreferFlatRootNote", "ExpressionGrid" };
    EXPECT_EQ(order, expected);
}

TEST_F(SectionClipsTest, ControlCharactersNeverReachTheSavedText)
{
    auto doc = readerfixtures::load("two-songs");
    XMLElement verse = doc->root().element("LiveSet/Locators/Locators").children("Locator")[1];
    verse.firstChild("Name").setAttribute("Value", "Verse\x01 1");
    writeSectionClips(doc->root());
    auto again = ALSDocument::fromXMLText(doc->xmlText());
    EXPECT_EQ(sectionClips(again->root())[1].name, "VERSE 1");
}

TEST_F(SectionClipsTest, OverlappingClipsAreShortened)
{
    auto doc = readerfixtures::load("two-songs");
    const XMLElement root = doc->root();
    writeSectionClips(root);
    // Take the second song's clips away and stretch the first song's last clip into it.
    XMLElement container = firstTrackWithNamePrefix(root, "SECTIONS +CC").arrangerEvents();
    std::vector<XMLElement> clips = clipChildren(container);
    for (size_t i = 4; i < clips.size(); ++i)
        container.node().remove_child(clips[i].node());
    clips[3].firstChild("CurrentEnd").setAttribute("Value", "80");

    EXPECT_EQ(writeSectionClips(root), 3);
    std::vector<ClipView> now = sectionClips(root);
    ASSERT_EQ(now.size(), 7u);
    EXPECT_EQ(now[3].end, "72"); // cut where the new count-in starts
    EXPECT_EQ(now[4].start, "72");
    EXPECT_EQ(now[4].end, "80"); // the count-in itself ends exactly where the next begins
    EXPECT_EQ(now[4].id, "5"); // next Id after the largest existing one
    // The first song needed no clips; the second still takes the template's colours.
    EXPECT_EQ(now[4].color, "13");
    EXPECT_EQ(now[6].color, "20");
}

TEST_F(SectionClipsTest, ExistingSectionClipsMeanTheSongIsDone)
{
    auto doc = readerfixtures::load("song-set");
    EXPECT_EQ(writeSectionClips(doc->root()), 0);
    EXPECT_EQ(sectionClips(doc->root()).size(), 3u);
}

TEST_F(SectionClipsTest, RegionEdgeCases)
{
    auto run = [&](const std::string& locators) {
        auto doc = readerfixtures::parse(R"(<Ableton><LiveSet><Tracks><MidiTrack Id="1"><Name><EffectiveName Value="SECTIONS +CC" /></Name>
            <TrackGroupId Value="-1" /><DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events />
            </ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack></Tracks><Locators><Locators>)"
            + locators + "</Locators></Locators></LiveSet></Ableton>");
        writeSectionClips(doc->root());
        std::vector<std::string> out;
        for (const ClipView& c : sectionClips(doc->root()))
            out.push_back(c.start + "-" + c.end + " " + c.name);
        return out;
    };
    auto locator = [](const char* time, const char* name) {
        return std::string("<Locator><Time Value=\"") + time + "\" /><Name Value=\"" + name + "\" /></Locator>";
    };
    // The section on the song's start opens it (the title is none); one on its end is none.
    EXPECT_EQ(run(locator("0", "A {x}") + locator("0", "Intro") + locator("32", "Outro") + locator("32", "SONG END")),
        (std::vector<std::string> { "0-32 INTRO" }));
    EXPECT_EQ(run(locator("0", "A {x}") + locator("0", "&gt; Intro") + locator("16", "Verse") + locator("48", "SONG END")),
        (std::vector<std::string> { "0-16 INTRO", "16-48 VERSE" }));
    // Without a title the first locator starts the song and names its first section too.
    EXPECT_EQ(run(locator("0", "Intro") + locator("16", "Verse") + locator("48", "SONG END")),
        (std::vector<std::string> { "0-16 INTRO", "16-48 VERSE" }));
    // Song ends and titles standing at the start name nothing: a song linked right after another.
    EXPECT_EQ(run(locator("0", "A {x}") + locator("8", "Verse") + locator("32", "SONG END") + locator("32", "B {y}")
                  + locator("32", "Chorus") + locator("40", "Verse") + locator("64", "SONG END")),
        (std::vector<std::string> { "0-8 COUNT-IN", "8-32 VERSE", "32-40 CHORUS", "40-64 VERSE" }));
    // A first section two bars in: a count-in over those bars, the last clip ends at the song end.
    EXPECT_EQ(run(locator("0", "A {x}") + locator("8", "Intro") + locator("16", "Verse") + locator("40", "SONG END")),
        (std::vector<std::string> { "0-8 COUNT-IN", "8-16 INTRO", "16-40 VERSE" }));
    // No sections at all: no clips.
    EXPECT_TRUE(run(locator("0", "A {x}") + locator("32", "SONG END")).empty());
    // Two sections at one beat: the first gives no clip.
    EXPECT_EQ(run(locator("0", "A {x}") + locator("8", "Verse") + locator("8", "Chorus") + locator("32", "SONG END")),
        (std::vector<std::string> { "0-8 COUNT-IN", "8-32 CHORUS" }));
    // A kind the template has no colour for gets 12; tags stay on the clip name.
    auto doc = readerfixtures::parse(R"(<Ableton><LiveSet><Tracks><MidiTrack Id="1"><Name><EffectiveName Value="SECTIONS +CC" /></Name>
        <DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events /></ArrangerAutomation></ClipTimeable></MainSequencer>
        </DeviceChain></MidiTrack></Tracks><Locators><Locators>)"
        + locator("0", "A {x}") + locator("8", "&gt; Solo {+LOOP:2}") + locator("16", "SONG END") + "</Locators></Locators></LiveSet></Ableton>");
    writeSectionClips(doc->root());
    EXPECT_EQ(sectionClips(doc->root())[1], (ClipView { "8", "16", "SOLO {+LOOP:2}", "12", "2" }));
}

TEST_F(SectionClipsTest, UnreadableTemplateMeansColourTwelve)
{
    auto doc = readerfixtures::load("two-songs");
    writeSectionClips(doc->root(), bundle.path() + QStringLiteral("/missing.als"));
    for (const ClipView& c : sectionClips(doc->root()))
        EXPECT_EQ(c.color, "12");
}

TEST(SectionsTrackTest, CopiedAfterTheFirstTopLevelMidiTrack)
{
    auto doc = readerfixtures::load("two-songs");
    const XMLElement root = doc->root();
    const std::set<std::string> before = idsBelow(root);
    const int64_t highest = ALSMerger::highestId(root);

    XMLElement track = makeSectionsTrack(root);
    ASSERT_TRUE(track);
    std::vector<QString> names;
    for (const XMLElement& t : root.element("LiveSet/Tracks").childElements())
        names.push_back(trackName(t));
    EXPECT_EQ(names, (std::vector<QString> { "Band", "Pads", "Keys", "SECTIONS +CC", "Drums" }));
    EXPECT_EQ(track.value("Name/UserName"), "SECTIONS +CC");
    EXPECT_EQ(track.value("Name/Annotation"), "two\nlines"); // the copy keeps texts exactly
    EXPECT_EQ(track.attributeValue("Id"), "10"); // one more than the largest track Id
    EXPECT_FALSE(trackHasArrangementClips(track));
    EXPECT_TRUE(track.arrangerEvents());

    // Fresh Ids that collide with nothing, even though NextPointeeId was stale.
    std::set<std::string> fresh = idsBelow(track);
    fresh.erase("10");
    for (const std::string& id : fresh) {
        EXPECT_EQ(before.count(id), 0u) << id;
        EXPECT_GT(std::stoll(id), highest) << id;
    }
    // The copy's envelope follows its own renumbered target; Lom Ids are reset.
    const std::string target = track.element("DeviceChain/Mixer/Volume/AutomationTarget").attributeValue("Id").value();
    EXPECT_EQ(track.element("AutomationEnvelopes/Envelopes/AutomationEnvelope/EnvelopeTarget/PointeeId").attributeValue("Value"), target);
    EXPECT_EQ(track.value("LomId"), "0");
    EXPECT_EQ(track.value("LomIdView"), "0");
    // Clip slots keep their Ids.
    EXPECT_EQ(track.element("DeviceChain/MainSequencer/ClipSlotList").children("ClipSlot")[1].attributeValue("Id"), "1");
    // NextPointeeId now lies past every Id given out.
    const int64_t next = std::stoll(root.element("LiveSet/NextPointeeId").attributeValue("Value").value());
    EXPECT_GT(next, ALSMerger::highestId(root));
}

TEST(SectionsTrackTest, NoTopLevelMidiTrackNoTrack)
{
    auto doc = readerfixtures::parse(R"(<Ableton><LiveSet><Tracks>
        <MidiTrack Id="1"><Name><EffectiveName Value="Inside" /></Name><TrackGroupId Value="4" /></MidiTrack>
        <AudioTrack Id="2"><Name><EffectiveName Value="Audio" /></Name></AudioTrack>
        </Tracks><Locators><Locators><Locator><Time Value="0" /><Name Value="A {x}" /></Locator>
        <Locator><Time Value="8" /><Name Value="Verse" /></Locator><Locator><Time Value="16" /><Name Value="SONG END" /></Locator>
        </Locators></Locators></LiveSet></Ableton>)");
    EXPECT_FALSE(makeSectionsTrack(doc->root()));
    readerfixtures::StandInBundle bundle;
    EXPECT_EQ(writeSectionClips(doc->root()), 0);
    EXPECT_EQ(doc->root().element("LiveSet/Tracks").childElements().size(), 2u);
}

TEST_F(SectionClipsTest, MissingTrackIsMadeThenFilled)
{
    auto doc = readerfixtures::load("two-songs");
    EXPECT_EQ(writeSectionClips(doc->root()), 7);
    EXPECT_EQ(tracksWithNamePrefix("SECTIONS +CC", doc->root()).size(), 1u);
}

TEST(SectionClipsReadTest, TemplateColours)
{
    auto doc = readerfixtures::load("tracks-template");
    const std::vector<XMLElement> tracks = doc->root().element("LiveSet/Tracks").childElements();
    const std::map<QString, int64_t> colors = clipSlotColors(tracks[1]);
    EXPECT_EQ(colors, (std::map<QString, int64_t> { { "COUNT-IN", 13 }, { "INTRO", 3 }, { "VERSE", 17 }, { "PRE-CHORUS", 9 },
                          { "CHORUS", 26 }, { "BRIDGE", 20 } }));
    EXPECT_TRUE(clipSlotColors(doc->root()).empty());
}

TEST(SectionClipsReadTest, ClipStartsAndNames)
{
    auto doc = readerfixtures::load("song-set");
    EXPECT_EQ(clipStartsAndNames(doc->root(), "SECTIONS +CC"),
        (std::vector<std::pair<double, QString>> { { 0, "Intro" }, { 16, "Verse 1 {x}" }, { 48, "Chorus" } }));
    // Clips without a name are skipped; equal starts keep track order.
    EXPECT_EQ(clipStartsAndNames(doc->root(), "+GUIDE"),
        (std::vector<std::pair<double, QString>> { { 15.9, "VERSE" }, { 16.1, "chorus " }, { 32, "   " } }));
    EXPECT_TRUE(clipStartsAndNames(doc->root(), "NOPE").empty());
}

TEST(SectionNameTest, Names)
{
    const std::vector<std::pair<QString, QString>> cases {
        { "Chorus {+LOOP:2}", "> CHORUS {+LOOP:2}" },
        { "count-in", "> COUNT-IN" },
        { "  Verse 1  ", "> VERSE 1" },
        { "pre chorus 2", "> PRE-CHORUS 2" },
        { "Outro   {a}  ", "> OUTRO {a}" },
    };
    for (const auto& [clip, expected] : cases)
        EXPECT_EQ(sectionName(clip), expected) << clip.toStdString();
    EXPECT_EQ(stripLeadingMarks(">> Verse 1 "), "Verse 1");
    EXPECT_EQ(stripLeadingMarks("> > Verse"), "> Verse");
}

TEST_F(SectionClipsTest, LocatorsTakeTheClipNames)
{
    auto doc = readerfixtures::load("two-songs");
    const XMLElement root = doc->root();
    writeSectionClips(root);
    EXPECT_EQ(nameLocatorsFromSections(root), 5);
    EXPECT_EQ(locatorNames(root),
        (std::vector<std::string> { "Song A {Artist / Key: E}", "> VERSE 1", "> PRE-CHORUS 2", "> CHORUS & <FRIENDS> \"LIVE\"",
            "SONG END", "Song B {Other}", "> COUNT-IN", "> BRIDGE", "song end" }));
    EXPECT_EQ(nameLocatorsFromSections(root), 0);
}

TEST(SectionLocatorsTest, WithoutSectionClipsNothingChanges)
{
    auto doc = readerfixtures::load("two-songs");
    EXPECT_EQ(nameLocatorsFromSections(doc->root()), 0);
    auto song = readerfixtures::load("song-set");
    // "> Verse" at 16 takes the clip "Verse 1 {x}"; " Error " at 48 takes "Chorus".
    EXPECT_EQ(nameLocatorsFromSections(song->root()), 2);
    EXPECT_EQ(locatorNames(song->root()), (std::vector<std::string> { "> CHORUS", "My Song {120}", "SONG END", "> VERSE 1 {x}" }));
}

TEST(BuildErrorTest, Texts)
{
    EXPECT_EQ(BuildError::trackNotFound("CLICK").description(), QStringLiteral("Template track \u201CCLICK\u201D not found."));
    EXPECT_EQ(BuildError::trackNotFound("").description(), QStringLiteral("Template track \u201C\u201D not found."));
    EXPECT_EQ(BuildError::clipContainerNotFound("TEMPO palette clip").description(),
        QStringLiteral("Clip container for track \u201CTEMPO palette clip\u201D not found."));
    EXPECT_EQ(BuildError::badClipXML().description(), "Failed to build clip XML.");
    EXPECT_STREQ(BuildError::badClipXML().what(), "Failed to build clip XML.");
}

TEST(MidiClipTest, UnparsableKeyTracksThrowBadClipXML)
{
    MidiClipFields fields;
    fields.keyTracksXML = "<KeyTracks>";
    pugi::xml_document holder;
    try {
        parseClip(holder, fields);
        FAIL() << "no error";
    } catch (const BuildError& e) {
        EXPECT_EQ(e.kind(), BuildError::Kind::badClipXML);
    }
}

} // namespace
