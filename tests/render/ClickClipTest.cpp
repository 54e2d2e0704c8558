/*
 * Checks the MIDI clip that clickClipXML builds for a click track from a meter, a colour, a list
 * of names and a start and end beat. The clip holds one bar of notes and loops it over the window,
 * so the tests look at the loop length apart from the clip's position. They also pin how numbers
 * are written and the exact order of the child elements.
 */
#include "render/ClickClip.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using TemplateSongBuilder::clickClipXML;

namespace {

TEST(ClickClip, OneBarLoopOverTheWindow)
{
    // pugixml nodes belong to their document, so the holder is declared before the clip and
    // outlives it.
    pugi::xml_document holder;
    const XMLElement clip = clickClipXML(holder, 4, 4, 13, {}, 64, 72);
    ASSERT_TRUE(clip.is("MidiClip"));
    EXPECT_EQ(clip.attributeValue("Time"), "64");
    EXPECT_EQ(clip.value("CurrentStart"), "64");
    EXPECT_EQ(clip.value("CurrentEnd"), "72");
    EXPECT_EQ(clip.value("ScrollerTimePreserver/RightTime"), "72");
    // The window from 64 to 72 is 8 beats long but the loop is one 4/4 bar, so the bar plays
    // twice.
    for (const char* loop : { "Loop/LoopEnd", "Loop/OutMarker", "Loop/HiddenLoopEnd" })
        EXPECT_EQ(clip.value(loop), "4") << loop;
    EXPECT_EQ(clip.value("Loop/LoopOn"), "true");
    EXPECT_EQ(clip.value("Name"), "4/4 Acc");
    EXPECT_EQ(clip.value("Color"), "13");
    EXPECT_EQ(clip.value("TimeSignature/TimeSignatures/RemoteableTimeSignature/Numerator"), "4");
    // One bar of sixteenths: an accent, three quarters, four eighths, eight sixteenths.
    EXPECT_EQ(clip.descendants("MidiNoteEvent").size(), 16u);
    // One more than the sixteen notes in the clip.
    EXPECT_EQ(clip.value("Notes/NoteIdGenerator/NextId"), "17");
}

TEST(ClickClip, LoopLengthOfEachMeter)
{
    // The length is in quarter-note beats, numerator × 4 / denominator: 7/8 gives 7 × 4 / 8 = 3.5.
    // A denominator of 0 gives the same 16 beats as 4/1 instead of dividing by zero, while the
    // name still reads 4/0.
    const struct {
        int64_t numerator;
        int64_t denominator;
        const char* length;
    } cases[] = { { 6, 8, "3" }, { 7, 8, "3.5" }, { 5, 4, "5" }, { 4, 1, "16" }, { 4, 0, "16" } };
    for (const auto& c : cases) {
        pugi::xml_document holder;
        const XMLElement clip = clickClipXML(holder, c.numerator, c.denominator, 13, {}, 0, 32);
        EXPECT_EQ(clip.value("Loop/LoopEnd"), c.length) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(clip.value("Name"), std::to_string(c.numerator) + "/" + std::to_string(c.denominator) + " Acc");
    }
}

TEST(ClickClip, NumbersInLivesOwnForm)
{
    pugi::xml_document holder;
    // Fractions keep their decimals, while whole beats such as the 16 below are written without a
    // decimal point.
    XMLElement clip = clickClipXML(holder, 4, 4, 13, {}, 0.5, 12.5);
    EXPECT_EQ(clip.value("CurrentStart"), "0.5");
    EXPECT_EQ(clip.value("CurrentEnd"), "12.5");
    // With this name in the list the bar has eight notes instead of sixteen.
    clip = clickClipXML(holder, 4, 4, 13, { QStringLiteral("SIXTEENTH") }, 16, 24);
    EXPECT_EQ(clip.value("CurrentStart"), "16");
    EXPECT_EQ(clip.descendants("MidiNoteEvent").size(), 8u);
}

TEST(ClickClip, ChildrenInSkeletonOrder)
{
    pugi::xml_document holder;
    const XMLElement clip = clickClipXML(holder, 3, 4, 13, {}, 0, 12);
    std::vector<std::string> names;
    for (const XMLElement& child : clip.childElements())
        names.push_back(child.name());
    const std::vector<std::string> expected { "LomId", "LomIdView", "CurrentStart", "CurrentEnd", "Loop", "Name",
        "Annotation", "Color", "LaunchMode", "LaunchQuantisation", "TimeSignature", "Envelopes", "ScrollerTimePreserver",
        "TimeSelection", "Legato", "Ram", "GrooveSettings", "Disabled", "VelocityAmount", "FollowAction", "Grid",
        "FreezeStart", "FreezeEnd", "IsWarped", "TakeId", "IsInKey", "ScaleInformation",
        "AutomationEnvelopesListWrapper", "Notes", "BankSelectCoarse", "BankSelectFine", "ProgramChange",
        "NoteEditorFoldInZoom", "NoteEditorFoldInScroll", "NoteEditorFoldOutZoom", "NoteEditorFoldOutScroll",
        "NoteEditorFoldScaleZoom", "NoteEditorFoldScaleScroll", "NoteSpellingPreference", "AccidentalSpellingPreference",
        "PreferFlatRootNote", "ExpressionGrid" };
    // Comparing whole lists makes a missing, extra or moved child fail alike.
    EXPECT_EQ(names, expected);
    std::vector<std::string> loop;
    for (const XMLElement& child : clip.firstChild("Loop").childElements())
        loop.push_back(child.name());
    EXPECT_EQ(loop, (std::vector<std::string> { "LoopStart", "LoopEnd", "StartRelative", "LoopOn", "OutMarker",
                        "HiddenLoopStart", "HiddenLoopEnd" }));
}

} // namespace
