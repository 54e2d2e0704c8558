// Shortcuts over set files and roots, and the count-in name test.
#include "card/SetReading.h"

#include "document/ALSDocument.h"

#include "support/CardPrinters.h"
#include "support/CardTestSupport.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"

using namespace TemplateSongBuilder;

namespace {

// Sets are composed with LiveSetBuilder, then read twice: from a written file by the OfSetFile
// functions and from the builder's document by the functions that take its root. Both ways must
// give the same lists.
class SetReadingTest : public testsupport::CardTree {
};

TEST_F(SetReadingTest, FileShortcutsReadOrGiveNothing)
{
    testsupport::LiveSetBuilder builder;
    // The stored meter values come out as labels: 201 reads as "4/4" from beat 0, 200 as "3/4"
    // from beat 32.
    builder.meter(201).meterEvent(32, 200);
    // Added out of order and padded with blanks: the result must be ordered by beat and trimmed.
    builder.locator(16, " Verse ").locator(0, "Intro");
    testsupport::ClipSpec clip = testsupport::ClipSpec::at(4, 8);
    clip.name = "Intro";
    builder.midi("SECTIONS +CC").withClip(clip);
    const QString set = builder.write(path(QStringLiteral("Song.als")));

    EXPECT_EQ(locatorsOfSetFile(set), (std::vector<std::pair<double, QString>> { { 0, "Intro" }, { 16, "Verse" } }));
    EXPECT_EQ(sectionClipsOfSetFile(set), (std::vector<std::pair<double, QString>> { { 4, "Intro" } }));
    EXPECT_EQ(meterLabelsOfSetFile(set), (std::vector<std::pair<double, QString>> { { 0, "4/4" }, { 32, "3/4" } }));
    auto doc = builder.document();
    EXPECT_EQ(sectionClips(doc->root()), sectionClipsOfSetFile(set));
    EXPECT_EQ(meterLabels(doc->root()), meterLabelsOfSetFile(set));

    // An unreadable set gives empty lists, just as a set without locators does below, so callers
    // cannot tell the two apart by the result.
    const QString broken = touch(QStringLiteral("Broken.als"), "plain text");
    EXPECT_TRUE(locatorsOfSetFile(broken).empty());
    EXPECT_TRUE(sectionClipsOfSetFile(broken).empty());
    EXPECT_TRUE(meterLabelsOfSetFile(broken).empty());

    testsupport::LiveSetBuilder plain;
    EXPECT_TRUE(locatorsOfSetFile(plain.write(path(QStringLiteral("Plain.als")))).empty());
}

TEST_F(SetReadingTest, NamingLocatorsAnswersWhetherOneChanged)
{
    testsupport::LiveSetBuilder builder;
    testsupport::ClipSpec clip = testsupport::ClipSpec::at(16, 16);
    clip.name = "Chorus";
    builder.midi("SECTIONS +CC").withClip(clip);
    builder.locator(16, "> Something");
    auto doc = builder.document();
    EXPECT_TRUE(namedAnyLocatorFromSections(doc->root()));
    // The first call changed this same root, so the locator already bears the clip's name and
    // nothing is left to rename.
    EXPECT_FALSE(namedAnyLocatorFromSections(doc->root()));
}

TEST(SetReading, CountInNames)
{
    for (const char* yes : { "COUNTIN", "Count-In", "count in 4/4", "c-o-u-n-t in" })
        EXPECT_TRUE(isCountInName(QString::fromUtf8(yes))) << yes;
    // The name must begin with the count-in words; hyphens and spaces between letters are skipped,
    // a tab is not.
    for (const char* no : { "", "Intro count in", "Count\tIn", "Count" })
        EXPECT_FALSE(isCountInName(QString::fromUtf8(no))) << no;
}

} // namespace
