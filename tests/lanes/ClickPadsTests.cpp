// The CLICK drum racks: pad and sample kinds, the chosen sounds, pitches and mutes written into
// both CLICK tracks of the lane set, and the pads read back.
#include "lanes/ClickPads.h"

#include "document/ALSDocument.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "support/LaneSetFixture.h"
#include "support/ReaderFixtures.h"
#include "support/SavedSetChecks.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace TemplateSongBuilder;

TEST(ClickPadKinds, PadAndSampleNames)
{
    // Matching ignores case, but the number forms are strict: "4" is a quarter pad while "4th" has
    // no kind, although "8th" is an eighth pad.
    const std::pair<const char*, std::optional<QString>> pads[] { { "Accent Hi", "accents" }, { "16ths", "sixteenth" },
        { "Small", "eighth" }, { "8th", "eighth" }, { "Click", "quarter" }, { "4", "quarter" }, { "QUARTER", "quarter" },
        { "4th", std::nullopt }, { "Rim", std::nullopt }, { "", std::nullopt } };
    for (const auto& [name, kind] : pads)
        EXPECT_EQ(clickPadKind(QString::fromUtf8(name)), kind) << name;

    // File names follow other rules than pads. "click 8.wav" and "Click Eighth.wav" are eighths
    // although they contain the quarter word, so the more specific word wins, and a bare "8.wav"
    // gives no kind.
    const std::pair<const char*, std::optional<QString>> samples[] { { "Click.wav", "quarter" }, { "click 8.wav", "eighth" },
        { "Accent.wav", "accents" }, { "Rim.wav", std::nullopt }, { "Sixteenths.aif", "sixteenth" }, { "8.wav", std::nullopt },
        { "Click Eighth.wav", "eighth" } };
    for (const auto& [name, kind] : samples)
        EXPECT_EQ(clickSampleKind(QString::fromUtf8(name)), kind) << name;

    // Accepts the short and the full form in any case; a word that merely starts alike, such as
    // "Sixteen", is refused.
    EXPECT_TRUE(isSixteenthName(QStringLiteral("16ths")));
    EXPECT_TRUE(isSixteenthName(QStringLiteral("SIXTEENTH")));
    EXPECT_FALSE(isSixteenthName(QStringLiteral("Sixteen")));
}

// The pads of both CLICK tracks as "track/pad" -> the Value of the element `at` finds in the pad.
using PadValues = std::map<std::string, std::string>;
// Keys keep the case of the pad name, so ACCENT and accent of one rack stay two entries; two pads
// with the same track and name would share one, the later winning. A missing element or Value
// shows as "-", which differs from a Value that is present but empty.
PadValues padValues(const XMLElement& root, const std::function<XMLElement(const XMLElement&)>& at)
{
    PadValues values;
    // The prefix brings in both "CLICK" and "CLICK 2".
    for (const XMLElement& track : tracksWithNamePrefix(QStringLiteral("CLICK"), root))
        for (const XMLElement& pad : track.descendants("DrumBranch"))
            values[trackName(track).toStdString() + "/" + pad.value("Name/EffectiveName").value_or("")] = at(pad).value("").value_or("-");
    return values;
}

// The child of the pad's sample reference, and the Manual of one of its parameters.
auto sample(const char* child)
{
    // The lambda captures the pointer, not the text, so the argument has to outlive it; the string
    // literals passed here do.
    return [child](const XMLElement& pad) { return pad.firstDescendant("FileRef").firstChild(child); };
}
auto manual(const char* parameter)
{
    // Looks for the parameter at any depth in the pad but takes Manual only as its direct child.
    return [parameter](const XMLElement& pad) { return pad.firstDescendant(parameter).firstChild("Manual"); };
}

// Sets up a click sample folder with one family, Wood, and a user library with one own sound, and
// loads a fresh lane set for each test. Wood has accent, quarter and eighth sounds but no
// sixteenth, so each test also meets a pad kind that cannot be filled.
class ClickPadWriters : public ::testing::Test {
protected:
    void SetUp() override
    {
        clickSamples = dir.filePath("Click Samples");
        // Eight bytes each, against six for the own sound below, so the file size written into a
        // pad shows which kind of file was measured.
        for (const char* file : { "Click Tracks/Wood/Wood Accent.wav", "Click Tracks/Wood/Wood Click.wav", "Click Tracks/Wood/Wood 8th.wav" })
            testsupport::writeBytes(QDir(clickSamples).filePath(QString::fromUtf8(file)), "RIFF1234");
        userLibrary = dir.filePath("User Library");
        testsupport::writeBytes(QDir(userLibrary).filePath("ZelkCore/My Clicks/Rimshot.wav"), "RIFF12");
        // The override outlives the fixture, so TearDown has to clear it; otherwise later tests in
        // the same process would look in a folder that is already deleted.
        GuidePack::setUserLibraryOverride(userLibrary);
    }
    void TearDown() override { GuidePack::setUserLibraryOverride(QString()); }

    QString wood(const char* file) const { return QDir(clickSamples).filePath(QStringLiteral("Click Tracks/Wood/") + QString::fromUtf8(file)); }

    QTemporaryDir dir;
    QString clickSamples;
    QString userLibrary;
    // Initialised with the fixture, before SetUp runs, so every test changes its own copy.
    std::unique_ptr<ALSDocument> set = lanefixture::load();
};

TEST_F(ClickPadWriters, SamplesOfBothClickTracks)
{
    // Keys are pad names in upper case. Values are family names in any case, or "my:" followed by
    // the name of an own sound in the user library.
    const std::map<QString, QString> families { { "ACCENT", "wood" }, { "QUARTER", "Wood" }, { "EIGHTH", "WOOD" },
        { "SIXTEENTH", "Wood" }, { "RIM", "my:RIMSHOT" } };
    // Taken before writing, so the expected map can start from it. A pad that is changed by
    // mistake then fails the comparison, even though no line names it.
    const PadValues before = padValues(set->root(), sample("Path"));
    // Wood has no sixteenth sound: that pad stays as it was and is not counted.
    EXPECT_EQ(setClickPadSamples(set->root(), clickSamples, families), 6);
    // Six pads change: ACCENT, accent, QUARTER in both racks, EIGHTH and RIM.
    PadValues expected = before;
    for (const char* pad : { "CLICK/ACCENT", "CLICK/accent" })
        expected[pad] = wood("Wood Accent.wav").toStdString();
    for (const char* pad : { "CLICK/QUARTER", "CLICK 2/QUARTER" })
        expected[pad] = wood("Wood Click.wav").toStdString();
    expected["CLICK/EIGHTH"] = wood("Wood 8th.wav").toStdString();
    // An own sound needs no pad kind, and its name matches in any case.
    expected["CLICK 2/RIM"] = QDir(userLibrary).filePath("ZelkCore/My Clicks/Rimshot.wav").toStdString();
    EXPECT_EQ(padValues(set->root(), sample("Path")), expected);

    const PadValues types = padValues(set->root(), sample("RelativePathType"));
    // A written pad gets path type 0 and an empty relative path, so it is found by its absolute
    // path; the untouched SIXTEENTH keeps its 6.
    EXPECT_EQ(types.at("CLICK/ACCENT"), "0");
    EXPECT_EQ(types.at("CLICK/SIXTEENTH"), "6");
    EXPECT_EQ(padValues(set->root(), sample("RelativePath")).at("CLICK/QUARTER"), "");
    // The size comes from the new file itself: 6 bytes for the own sound, 8 for a Wood sound.
    EXPECT_EQ(padValues(set->root(), sample("OriginalFileSize")).at("CLICK 2/RIM"), "6");
    EXPECT_EQ(padValues(set->root(), sample("OriginalFileSize")).at("CLICK/QUARTER"), "8");

    // Without a Click Samples folder only the own sound is found.
    auto fresh = lanefixture::load();
    EXPECT_EQ(setClickPadSamples(fresh->root(), std::nullopt, families), 1);
    // An empty family name and a family that is not in the folder both leave their pads alone.
    EXPECT_EQ(setClickPadSamples(fresh->root(), clickSamples, { { "QUARTER", "" }, { "EIGHTH", "Plastic" } }), 0);
}

TEST_F(ClickPadWriters, OneFamilyForEveryPad)
{
    // ACCENT and accent both take it; RIM has no kind and SIXTEENTH no sound in Wood.
    EXPECT_EQ(setClickFamilyForAllPads(set->root(), clickSamples, "Wood"), 5);
    // The 5 above is made up of ACCENT, accent, both QUARTER pads and EIGHTH.
    const PadValues paths = padValues(set->root(), sample("Path"));
    EXPECT_EQ(paths.at("CLICK/accent"), wood("Wood Accent.wav").toStdString());
    EXPECT_EQ(paths.at("CLICK 2/QUARTER"), wood("Wood Click.wav").toStdString());
}

TEST_F(ClickPadWriters, PitchesAndMutes)
{
    const std::string untouched = set->xmlText();
    // For pitches an empty map means no change, and the XML stays the same to the letter. Mutes
    // differ: there an empty map still writes every pad.
    EXPECT_EQ(setClickPadPitches(set->root(), {}), 0);
    EXPECT_EQ(set->xmlText(), untouched);
    // Pad names are put in upper case before the lookup, so the key "quarter" matches nothing and
    // its 9 is never used. The two QUARTER pads and RIM make 3.
    EXPECT_EQ(setClickPadPitches(set->root(), { { "QUARTER", 3 }, { "RIM", -2 }, { "quarter", 9 } }), 3);
    const PadValues pitches = padValues(set->root(), manual("TransposeKey"));
    EXPECT_EQ(pitches, (PadValues { { "CLICK/ACCENT", "0" }, { "CLICK/QUARTER", "3" }, { "CLICK/EIGHTH", "0" },
                           { "CLICK/SIXTEENTH", "0" }, { "CLICK/accent", "0" }, { "CLICK 2/QUARTER", "3" }, { "CLICK 2/RIM", "-2" } }));

    // Every pad is written, whether or not the map names it, hence 7. Muted means Speaker false;
    // the ACCENT entry also silences the pad named accent, and SIXTEENTH and RIM, which are not in
    // the map, are switched on.
    EXPECT_EQ(setClickPadMutes(set->root(), { { "EIGHTH", true }, { "QUARTER", false }, { "ACCENT", true } }), 7);
    EXPECT_EQ(padValues(set->root(), manual("Speaker")),
        (PadValues { { "CLICK/ACCENT", "false" }, { "CLICK/QUARTER", "true" }, { "CLICK/EIGHTH", "false" },
            { "CLICK/SIXTEENTH", "true" }, { "CLICK/accent", "false" }, { "CLICK 2/QUARTER", "true" }, { "CLICK 2/RIM", "true" } }));
    // An empty map switches every speaker on.
    EXPECT_EQ(setClickPadMutes(set->root(), {}), 7);
    for (const auto& [pad, on] : padValues(set->root(), manual("Speaker")))
        EXPECT_EQ(on, "true") << pad;
    EXPECT_EQ(testsupport::savedSetFindings(*set, dir.filePath("Song.als")), "");

    // Without a CLICK track there is nothing to write, even though every pad would otherwise be
    // counted.
    auto noClick = readerfixtures::setWithTracks(readerfixtures::named("MidiTrack", "Drums"));
    EXPECT_EQ(setClickPadMutes(noClick->root(), {}), 0);
}

TEST(ClickPadReaders, NamesAndNoteKeys)
{
    QTemporaryDir dir;
    const QString set = lanefixture::write(dir.path());
    // Pads of both racks in order, with their own spelling; the repeated QUARTER is not merged.
    EXPECT_EQ(readClickRackPads(set), (QStringList { "ACCENT", "QUARTER", "EIGHTH", "SIXTEENTH", "accent", "QUARTER", "RIM" }));
    // The first CLICK track only.
    EXPECT_EQ(clickNoteKeysOfFile(set), (std::set<int64_t> { 36, 37, 38, 39 }));
    EXPECT_EQ(clickNoteKeys(lanefixture::load()->root()), (std::set<int64_t> { 36, 37, 38, 39 }));

    // The first 200 bytes of a valid set start like a compressed file and then break off. Together
    // with a missing file and plain text this covers three ways of failing; each has to give an
    // empty result.
    const QString truncated = testsupport::writeBytes(dir.filePath("cut.als"), testsupport::fileBytes(set).left(200));
    for (const QString& path : { truncated, dir.filePath("missing.als"), testsupport::writeBytes(dir.filePath("x.als"), "text") }) {
        EXPECT_TRUE(readClickRackPads(path).empty());
        EXPECT_TRUE(clickNoteKeysOfFile(path).empty());
    }
}

TEST(ClickPadReaders, DescendantsOfEach)
{
    // Results are joined in the order of the elements passed in, without removing duplicates. B
    // gives 1 and 2, C inside it gives 2 again, and the root gives 1, 2 and 3.
    auto doc = readerfixtures::parse("<A><B><F Id=\"1\" /><C><F Id=\"2\" /></C></B><F Id=\"3\" /></A>");
    const XMLElement b = doc->root().firstChild("B");
    std::vector<std::string> ids;
    for (const XMLElement& f : descendantsOfEach({ b, b.firstChild("C"), doc->root() }, "F"))
        ids.push_back(f.attributeValue("Id").value_or("?"));
    EXPECT_EQ(ids, (std::vector<std::string> { "1", "2", "2", "1", "2", "3" }));
}

} // namespace
