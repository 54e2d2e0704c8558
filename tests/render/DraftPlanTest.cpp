/*
 * Compares the plan a draft hands out with the one ArrangementRenderer::plan computes directly
 * from the same sections, and checks that a failed plan comes back as null. Both tests pass
 * buildSharedPlan into the draft as the function that does the planning.
 */
#include "card/ArrangementDraft.h"

#include "render/SongPlan.h"
#include "support/CardTestSupport.h"
#include "support/MercySong.h"
#include "support/RenderPlanText.h"

#include <gtest/gtest.h>

using ArrangementRenderer::Plan;
using TemplateSongBuilder::ArrangedSection;

namespace {

class DraftPlan : public testsupport::CardTree {};

TEST_F(DraftPlan, TheEditorShowsThePlanTheBuildRenders)
{
    const testsupport::MercyFolder mercy = testsupport::writeMercy(path(QStringLiteral("songs")));
    std::optional<ArrangementDraft> draft = ArrangementDraft::load(mercy.setPath, QStringLiteral("Live"));
    ASSERT_TRUE(draft.has_value());
    draft->moveSections({ 2 }, 1); // Chorus before Verse
    draft->setViaAbleSet(false);

    const std::shared_ptr<const Plan> shown = draft->plan(ArrangementRenderer::buildSharedPlan);
    ASSERT_NE(shown, nullptr);
    const Plan built = ArrangementRenderer::plan(mercy.setPath, QStringLiteral("Live"), draft->sections(), false);
    EXPECT_EQ(*shown, built) << testsupport::planText(*shown) << "\n" << testsupport::planText(built);
    // The chorus, source beats 48 to 80, now lands at 16 and is 32 beats long, so the verse
    // follows at 48 and the rest is back at its own beat 80.
    EXPECT_EQ(testsupport::planText(built).rfind("segs=[(0,16)@0, (48,80)@16, (16,48)@48, (80,inf)@80] ", 0), 0u);
}

TEST_F(DraftPlan, ARenderErrorShowsNoPlan)
{
    ArrangedSection pastTheMap;
    // No map entry has index 7, so planning fails and the draft must answer with null.
    pastTheMap.mapIndex = 7;
    const ArrangementDraft draft(testsupport::mercyMap(), BarMap(), 96, {}, std::vector<ArrangedSection> { pastTheMap },
        QStringLiteral("Live"), false);
    EXPECT_EQ(draft.plan(ArrangementRenderer::buildSharedPlan), nullptr);
}

} // namespace
