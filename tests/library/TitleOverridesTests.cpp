// Titles typed for one set put onto the built set's title locators, song groups and title lane.
#include "library/TitleOverrides.h"

#include "document/ALSDocument.h"
#include "foundation/Files.h"
#include "support/CardTestSupport.h"
#include "support/LiveInvariants.h"
#include "support/LiveSetBuilder.h"
#include "support/StructureChecks.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The title also serves as the file name and as both text arguments of the Song. An empty
// override, the default, stands for an item with no typed title.
SetItem item(const QString& title, const QString& override = {})
{
    SetItem i(Song(QUrl::fromLocalFile("/songs/" + title + ".als"), title, title), 0, SongTransition {}, QString(), {}, false, std::nullopt);
    i.titleOverride = override;
    return i;
}

SetItem clickLoop()
{
    return SetItem::makeClickLoop(TemplateSongBuilder::ArrangedSection::makeClickLoop(1), QUuid::createUuid());
}

// Gives one entry per element, in the order the document yields them. An element without a name
// adds an empty string instead of being left out, so positions in the list still match the
// elements.
std::vector<std::string> names(const ALSDocument& doc, const char* kind)
{
    std::vector<std::string> out;
    // The kind arrives as a char pointer, so it is wrapped before comparing; a plain == would
    // compare addresses.
    if (std::string_view(kind) == "Locator") {
        for (const XMLElement& l : doc.root().element("LiveSet/Locators/Locators").children("Locator"))
            out.push_back(l.value("Name").value_or(""));
    } else {
        // A group keeps its name one level deeper than a clip does, under Name/EffectiveName.
        for (const XMLElement& e : doc.root().descendants(kind))
            out.push_back(e.value(std::string_view(kind) == "GroupTrack" ? "Name/EffectiveName" : "Name").value_or(""));
    }
    return out;
}

class TitleOverridesTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // The path is the same on each call, so a later case in a loop replaces the set of the one
    // before.
    QString write(const testsupport::LiveSetBuilder& b) { return b.write(tmp.filePath("Set.als")); }
};

TEST_F(TitleOverridesTest, LocatorNames)
{
    struct Case {
        const char* locator;
        QString override;
        const char* expected;
    };
    // The typed title replaces the name and drops #live, while the {…} part stays. [red] survives
    // unless the typed title brings a colour of its own, as [RED] does. Typed braces turn into
    // parentheses, so they can't be taken for the {…} part; a leading >> and the control character
    // U+0001 are dropped.
    const Case cases[] = {
        { "Mercy [red] #live {Band / Key: Amaj}", "Welcome", "Welcome [red] {Band / Key: Amaj}" },
        { "Mercy [red] #live {Band / Key: Amaj}", "Welcome [RED]", "Welcome [RED] {Band / Key: Amaj}" },
        { "Mercy {x}", "Opening {Live}", "Opening (Live) {x}" },
        { "Mercy {x}", ">> Intro", "Intro {x}" },
        { "Mercy {x}", QString::fromUtf8("Wel\u0001come"), "Welcome {x}" },
    };
    for (const Case& c : cases) {
        testsupport::LiveSetBuilder b;
        b.locator(0, c.locator).nextPointeeId(100000);
        const QString path = write(b);
        SetTitles::applyTitleOverrides(path, { item("Mercy", c.override) });
        ALSDocument doc(path);
        EXPECT_EQ(names(doc, "Locator")[0], c.expected) << c.locator;
        EXPECT_EQ(testsupport::fatalStructureFindings(path, LiveVersion::live12), "");
        EXPECT_EQ(testsupport::liveInvariantFindings(doc), "");
    }
}

TEST_F(TitleOverridesTest, SecondItemOfOneSongTakesTheSecondLocatorGroupAndLane)
{
    testsupport::LiveSetBuilder b;
    // Both items carry the same title, so they are told apart by order: the first uses up the
    // locator at 16 and the second takes the one at 64. The first has no override, which is why
    // its #live stays.
    b.locator(16, "Mercy Medley #live {Band}").locator(64, "Mercy Medley {Band}");
    b.group("Mercy - Drums");
    b.group("Mercy Medley - Keys");
    b.group("Mercy Medley - Pads");
    auto& lane = b.midi("SONG TITLE");
    // The second song starts at 64. The clip at 63.998 is 0.002 early and stays with the first
    // song, but 63.9995 is 0.0005 early and counts as the second's. A clip in capitals gets the
    // new title in capitals.
    for (auto [start, name] : std::initializer_list<std::pair<double, const char*>> {
             { 20, "Mercy" }, { 63.998, "Mercy" }, { 63.9995, "MERCY" }, { 70, "Mercy" } }) {
        testsupport::ClipSpec clip = testsupport::ClipSpec::at(start, 0.001);
        clip.name = name;
        lane.withClip(clip);
    }
    const QString path = write(b);
    SetTitles::applyTitleOverrides(path, { item("Mercy Medley"), item("Mercy Medley", "Welcome") });
    ALSDocument doc(path);
    EXPECT_EQ(names(doc, "Locator"), (std::vector<std::string> { "Mercy Medley #live {Band}", "Welcome {Band}" }));
    // The first item claims the Keys group even though it renames nothing, which leaves Pads for
    // the second.
    EXPECT_EQ(names(doc, "GroupTrack"), (std::vector<std::string> { "Mercy - Drums", "Mercy Medley - Keys", "Welcome - Pads" }));
    EXPECT_EQ(names(doc, "MidiClip"), (std::vector<std::string> { "Mercy", "Mercy", "WELCOME", "Welcome" }));
}

TEST_F(TitleOverridesTest, LongestGroupBaseNameWins)
{
    testsupport::LiveSetBuilder b;
    b.group("Mercy - Drums");
    b.group("Mercy Medley - Keys");
    auto doc = b.document();
    // The last argument holds the groups already taken; none are here. Both base names begin the
    // title, so the longer one has to win.
    auto found = SetTitles::findSongGroup("Mercy Medley", doc->root(), {});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value("Name/EffectiveName"), std::string("Mercy Medley - Keys"));
    EXPECT_FALSE(SetTitles::findSongGroup("Other", doc->root(), {}));
    // Tags and attributes are taken out only by the later searches.
    EXPECT_FALSE(SetTitles::findSongGroupWithoutTags("#x [red] Mercy", doc->root(), {}));
    const auto bare = SetTitles::findSongGroupBare("#x [red] Mercy Medley", doc->root(), {});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->value("Name/EffectiveName"), std::string("Mercy Medley - Keys"));
    // A group already used is passed over.
    EXPECT_EQ(SetTitles::findSongGroup("Mercy Medley", doc->root(), { found->node() })->value("Name/EffectiveName"), std::string("Mercy - Drums"));
    // A brace at the very start is dropped without cutting the title. Otherwise the head ends at
    // the first brace and is trimmed.
    EXPECT_EQ(SetTitles::titleHead("{Mercy {x}"), "Mercy {x}");
    EXPECT_EQ(SetTitles::titleHead(" Mercy {x}"), "Mercy");
}

TEST_F(TitleOverridesTest, UnmatchedSongTakesItsLocatorByPosition)
{
    struct Case {
        std::vector<SetItem> items;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { { item("A"), item("B", "Bee"), item("C") }, { "A {}", "Bee {}", "C {}" } },
        // The click loop counts towards the number of items.
        { { item("A"), clickLoop(), item("B", "Bee") }, { "A {}", "Vamp {Click loop}", "Bee {}" } },
        // Counts that differ: no locator by position.
        { { item("A"), item("B", "Bee") }, { "A {}", "Vamp {Click loop}", "Zed {}" } },
    };
    for (const Case& c : cases) {
        testsupport::LiveSetBuilder b;
        // The locators are derived from the expected names. If the middle one should become Bee,
        // the set holds A, Zed, C; otherwise it holds A, Vamp, Zed. Zed matches no item by name,
        // so B can reach it by position alone.
        b.locator(0, "A {}").locator(8, c.expected[1] == "Bee {}" ? "Zed {}" : "Vamp {Click loop}").locator(16, c.expected[1] == "Bee {}" ? "C {}" : "Zed {}");
        const QString path = write(b);
        SetTitles::applyTitleOverrides(path, c.items);
        EXPECT_EQ(names(ALSDocument(path), "Locator"), c.expected);
    }
}

TEST_F(TitleOverridesTest, NoOverrideWritesNothing)
{
    testsupport::LiveSetBuilder b;
    b.locator(0, "Mercy {x}");
    const QString path = write(b);
    // The file time is set back a minute so that a rewrite with identical bytes would still show.
    testsupport::setTimeRelative(path, path, -60);
    const auto before = testsupport::fileTime(path);
    const QByteArray bytes = *tressom::readFile(path);
    // A blank override counts as none. Other does have a typed title, but no locator bears its
    // name, and two items against one locator rule out a match by position.
    SetTitles::applyTitleOverrides(path, { item("Mercy", "  "), item("Other", "Welcome") });
    EXPECT_EQ(*tressom::readFile(path), bytes);
    EXPECT_EQ(testsupport::fileTime(path), before);

    const QString broken = tmp.filePath("Broken.als");
    ASSERT_TRUE(tressom::writeFileAtomically(broken, "not a set"));
    // The override here is a real one, so the file has to be read, and its content fails to parse
    // as a set.
    EXPECT_THROW(SetTitles::applyTitleOverrides(broken, { item("Mercy", "Welcome") }), DocumentError);
}

} // namespace
