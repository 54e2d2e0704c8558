/*
 * Builds one MergeOptions through its long positional constructor and reads each argument back
 * through a named field. The compiler would accept two swapped arguments of the same type, so the
 * test relies on their values. Flags that stand next to each other get opposite values, and the
 * two string lists differ, so exchanging such neighbours fails here.
 */
#include "document/MergeOptions.h"

#include <gtest/gtest.h>

// The constructor takes twenty values, many of them flags: each must land in its own field.
TEST(MergeOptionsValue, ConstructorKeepsFieldOrder)
{
    using ALSMerger::TemplateTarget;
    const OutputRouting routing { AudioOutput::stereo(1), AudioOutput::mono(4), AudioOutput::main() };
    // The key literal is split after \x01 because a hex escape swallows every hex digit behind it:
    // written in one piece, \x01A would become the single character 0x1A and the key would lose
    // its A.
    MergeOptions o(QStringLiteral("Friday"), routing, true, false, ALSMerger::ConsolidationPlan { { { "Bass\x01" "AudioTrack", 2 } } },
        false, { QStringLiteral("1\x01Keys\x01MidiTrack") }, true, { { "Bass", 5 } }, { "Drums", "Bass" },
        { { "Bs", "Bass" } }, { { "Pad", true } }, { "CLICK", "GUIDE" }, QStringLiteral("/t/Template.als"),
        { { "k", TemplateTarget::group("G") } }, { { "/s/a.als", { { "k", TemplateTarget::leaveOut() } } } }, true, false,
        true, false);
    EXPECT_EQ(o.setName, QStringLiteral("Friday"));
    EXPECT_EQ(o.routing, routing);
    EXPECT_TRUE(o.useAUPitch);
    EXPECT_FALSE(o.preserveColors);
    // ASSERT ends the test on an empty optional, as the next line dereferences it.
    ASSERT_TRUE(o.consolidation);
    EXPECT_EQ(o.consolidation->hostBySong.value(QStringLiteral("Bass\x01" "AudioTrack")), 2);
    EXPECT_FALSE(o.matchTrackOrder);
    EXPECT_TRUE(o.promote.contains(QStringLiteral("1\x01Keys\x01MidiTrack")));
    EXPECT_TRUE(o.collapseToOneGroup);
    EXPECT_EQ(o.trackColors.value("Bass"), 5);
    EXPECT_EQ(o.trackOrder, (QStringList { "Drums", "Bass" }));
    EXPECT_EQ(o.trackRenames.value("Bs"), QStringLiteral("Bass"));
    EXPECT_TRUE(o.noShiftTag.value("Pad"));
    EXPECT_EQ(o.controlOrder, (QStringList { "CLICK", "GUIDE" }));
    EXPECT_EQ(o.setTemplate, QStringLiteral("/t/Template.als"));
    EXPECT_EQ(o.templateMap.value("k"), TemplateTarget::group("G"));
    EXPECT_EQ(o.templateSongMaps.value("/s/a.als").value("k"), TemplateTarget::leaveOut());
    EXPECT_TRUE(o.keepLocatorNames);
    EXPECT_FALSE(o.templateSharesTracks);
    EXPECT_TRUE(o.tagsInTitles);
    EXPECT_FALSE(o.laneMatchesTitle);
}
