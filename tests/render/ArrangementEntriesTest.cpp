/*
 * Checks the helpers that edit section names and the arrangement made from a song's map. The
 * second test renders that default arrangement and compares the result with a plan computed
 * directly from the same sections, so the two routes must agree.
 */
#include "render/ArrangementEntries.h"

#include "render/SongPlan.h"
#include "support/MercySong.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ArrangementRenderer;

namespace {

TEST(ArrangementEntries, NameHelpers)
{
    // The flag goes in front of the braces, a count of 1 is written as a bare +LOOP, and 0 leaves
    // the name as it was.
    EXPECT_EQ(loopFlaggedName(QStringLiteral("Chorus {x}"), 2), QStringLiteral("Chorus +LOOP:2 {x}"));
    EXPECT_EQ(loopFlaggedName(QStringLiteral("Chorus"), 1), QStringLiteral("Chorus +LOOP"));
    EXPECT_EQ(loopFlaggedName(QStringLiteral("Chorus"), 0), QStringLiteral("Chorus"));
    EXPECT_EQ(withLoopCount(QStringLiteral("Bridge +SKIP >>> OUTRO {t}"), 3), QStringLiteral("Bridge +LOOP:3 +SKIP >>> OUTRO {t}"));
    // The outer spaces are trimmed, but the two around the removed [<] both stay, hence the double
    // space.
    EXPECT_EQ(stripLyricMarkers(QStringLiteral(" [>] Now [<] the chorus ")), QStringLiteral("Now  the chorus"));
}

TEST(ArrangementEntries, TheDefaultArrangementPlaysTheMapInOrder)
{
    QTemporaryDir dir;
    const testsupport::MercyFolder mercy = testsupport::writeMercy(dir.path());
    const TemplateSongBuilder::NamedArrangement arrangement = defaultArrangement(QStringLiteral("Full"), testsupport::mercyMap());
    // Stops the test here on a wrong count, since the next line indexes the fourth section.
    ASSERT_EQ(arrangement.sections.size(), 4u);
    EXPECT_EQ(arrangement.sections[3].mapIndex, 3);
    EXPECT_TRUE(arrangement.sections[0].crossfade);
    const Plan rendered = renderArrangement(mercy.setPath, dir.filePath("out.als"), arrangement);
    EXPECT_EQ(rendered, plan(mercy.setPath, QStringLiteral("Full"), arrangement.sections, false));
    EXPECT_TRUE(rendered.isIdentity);
}

} // namespace
