// Click clips play straight: the grooves of every CLICK track are cleared.
#include "lanes/ClickGrooves.h"

#include "document/ALSDocument.h"
#include "support/LiveSetBuilder.h"
#include "support/TrackLookups.h"

#include <gtest/gtest.h>

namespace {

using namespace ALSMerger;
using namespace testsupport;

// Compares the exact name, case included, because the test below holds both a "Click" and a
// "CLICK" track. Only direct children of Tracks are searched; without a match the result is an
// empty element.
XMLElement trackIn(const ALSDocument& doc, const std::string& name)
{
    for (const XMLElement& t : doc.liveSet().firstChild("Tracks").childElements())
        if (t.value("Name/EffectiveName") == name)
            return t;
    return {};
}

TEST(ClearClickGrooves, CountsWhatChanged)
{
    ClipSpec grooved = ClipSpec::at(0, 4);
    grooved.grooveId = 3;
    ClipSpec plain = ClipSpec::at(4, 4);
    LiveSetBuilder one;
    // One of the two clips has a groove, so the result 1 counts changes, not clips visited. The
    // second call finds nothing left to change.
    one.midi("Click").withClip(grooved).withClip(plain);
    std::unique_ptr<ALSDocument> single = one.document();
    EXPECT_EQ(clearClickGrooves(single->root()), 1);
    EXPECT_EQ(clearClickGrooves(single->root()), 0);

    // Grouped click tracks too; names that do not begin with "CLICK" are left alone.
    LiveSetBuilder b;
    b.midi("Click").withClip(grooved).withClip(plain);
    b.audio("CLICK", b.group("Band").id).withClip(grooved);
    b.audio("Metronome Click").withClip(grooved);
    b.audio("Drums").withClip(grooved);
    std::unique_ptr<ALSDocument> doc = b.document();
    // The grooved clip of "Click" and that of the grouped "CLICK" make 2; the plain clip adds
    // nothing.
    EXPECT_EQ(clearClickGrooves(doc->root()), 2);
    EXPECT_EQ(clearClickGrooves(doc->root()), 0);
    for (const XMLElement& clip : firstLaneClips(trackIn(*doc, "Click")))
        EXPECT_EQ(clip.value("GrooveSettings/GrooveId"), "-1");
    EXPECT_EQ(firstLaneClips(trackIn(*doc, "CLICK")).front().value("GrooveSettings/GrooveId"), "-1");
    EXPECT_EQ(firstLaneClips(trackIn(*doc, "Metronome Click")).front().value("GrooveSettings/GrooveId"), "3");
    EXPECT_EQ(firstLaneClips(trackIn(*doc, "Drums")).front().value("GrooveSettings/GrooveId"), "3");
    // A GrooveId without a Value gets one.
    firstLaneClips(trackIn(*doc, "Click")).front().element("GrooveSettings/GrooveId").removeAttribute("Value");
    // The attribute was removed through a fresh lookup, yet the document sees it: elements refer
    // to the document's nodes. Only that clip needs writing, so the count is 1.
    EXPECT_EQ(clearClickGrooves(doc->root()), 1);
    // A set without Tracks is no error and gives 0.
    EXPECT_EQ(clearClickGrooves(ALSDocument::fromXMLText("<Ableton><LiveSet/></Ableton>")->root()), 0);
}

} // namespace
