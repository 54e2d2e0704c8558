// A walk cut into pieces meets every element once, in the order one walk would.
#include "document/ALSDocument.h"
#include "document/ElementPieces.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Gives the order that the pieced walk is held to. The root is pushed by hand because
// forEachElement starts below it, and a null root yields an empty list. An element is named by its
// n attribute where it has one, otherwise by its tag, so elements with the same tag can still be
// told apart.
std::vector<std::string> oneWalk(const XMLElement& root)
{
    std::vector<std::string> names;
    if (!root)
        return names;
    names.push_back(root.attributeOrNull("n") ? root.attributeOrNull("n") : root.name());
    root.forEachElement([&](const XMLElement& e) { names.push_back(e.attributeOrNull("n") ? e.attributeOrNull("n") : e.name()); });
    return names;
}

// Each piece fills a vector of its own, and the vectors are joined in piece order. Comparing the
// result with oneWalk therefore catches an element missed, met twice or put in the wrong piece.
std::vector<std::string> piecedWalk(const XMLElement& root)
{
    const auto pieces = collectInPieces<std::vector<std::string>>(root, [](std::vector<std::string>& names, const XMLElement& e) {
        names.push_back(e.attributeOrNull("n") ? e.attributeOrNull("n") : e.name());
    });
    std::vector<std::string> names;
    for (const auto& piece : pieces)
        names.insert(names.end(), piece.begin(), piece.end());
    return names;
}

TEST(ElementPieces, MeetElementsInDocumentOrder)
{
    struct Case {
        const char* what;
        const char* xml;
        const char* root; // path below the document element, or "" for it
        // For these short lists, one piece for each track plus two for what lies before and after
        // them: three tracks give 5, while an empty or absent list gives 2. A Tracks element that
        // is not directly in the LiveSet counts as absent.
        size_t pieces;
    };
    const Case cases[] = {
        { "a set with tracks",
          "<Ableton n='a'><LiveSet n='ls'><Before n='b'><X n='b1'/></Before> <Tracks n='t'> <AudioTrack n='t1'><D n='d1'><E n='e1'/></D></AudioTrack>"
          "<!-- c --><MidiTrack n='t2'/><GroupTrack n='t3'><F n='f'/></GroupTrack></Tracks><MainTrack n='m'><G n='g'/></MainTrack></LiveSet>"
          "<After n='z'/></Ableton>",
          "", 5 },
        { "the LiveSet as root", "<Ableton><LiveSet n='ls'><Tracks n='t'><AudioTrack n='t1'/></Tracks><After n='z'/></LiveSet></Ableton>", "LiveSet", 3 },
        { "an empty track list, last of all", "<Ableton n='a'><LiveSet n='ls'><A n='x'/><Tracks n='t'>  </Tracks></LiveSet></Ableton>", "", 2 },
        { "no track list", "<Ableton n='a'><LiveSet n='ls'><A n='x'><B n='y'/></A></LiveSet><C n='c'/></Ableton>", "", 2 },
        { "a track list below the LiveSet only", "<Ableton n='a'><Other><Tracks n='deep'><T n='t'/></Tracks></Other></Ableton>", "", 2 },
        { "a lone element", "<Ableton n='a'/>", "", 2 },
        { "the track list as root", "<Ableton><LiveSet><Tracks n='t'><A n='t1'><B n='b'/></A> <C n='t2'/></Tracks></LiveSet></Ableton>",
          "LiveSet/Tracks", 4 },
    };
    for (const Case& c : cases) {
        const auto document = ALSDocument::fromXMLText(c.xml);
        const XMLElement root = std::string(c.root).empty() ? document->root() : document->root().element(c.root);
        // Checked apart from the order, since a walk left in one single piece would give the right
        // names too.
        EXPECT_EQ(ElementPieces(root).size(), c.pieces) << c.what;
        EXPECT_EQ(piecedWalk(root), oneWalk(root)) << c.what;
    }
    // A null root must not reach the callback as an element.
    EXPECT_TRUE(piecedWalk(XMLElement()).empty());

    // A set of many tracks walks them in runs of several, with text and comments between them.
    std::string many = "<Ableton n='a'><LiveSet n='ls'><Tracks n='t'>";
    for (int i = 0; i < 300; ++i)
        many += "\n<AudioTrack n='t" + std::to_string(i) + "'><D n='d" + std::to_string(i) + "'/></AudioTrack><!-- " + std::to_string(i) + " -->";
    many += "</Tracks><After n='z'/></LiveSet></Ableton>";
    const auto document = ALSDocument::fromXMLText(many);
    const size_t pieces = ElementPieces(document->root()).size();
    // More than two pieces shows that the list is split at all; fewer than 302, which is 300
    // tracks plus two, shows that some tracks share a piece. The exact number is left open.
    EXPECT_GT(pieces, 2u);
    EXPECT_LT(pieces, 302u);
    EXPECT_EQ(piecedWalk(document->root()), oneWalk(document->root()));
}

TEST(ElementPieces, PassOnTheFirstPiecesFailure)
{
    const auto document = ALSDocument::fromXMLText("<Ableton><LiveSet><Tracks><A/><B/></Tracks></LiveSet></Ableton>");
    // B is the second track, so the throw comes from a piece in the middle of the walk and must
    // still reach the caller with its type kept.
    EXPECT_THROW(collectInPieces<int>(document->root(), [](int&, const XMLElement& e) {
        if (e.is("B"))
            throw std::runtime_error("B");
    }),
                 std::runtime_error);
}

TEST(ElementPieces, ResultsPerElementComeInTheElementsOrder)
{
    std::string xml = "<Tracks>";
    for (int i = 0; i < 12; ++i)
        xml += "<T n='" + std::to_string(i) + "'><C/><C/></T>";
    const auto document = ALSDocument::fromXMLText(xml + "</Tracks>");
    // No elements, a few, and the whole list; resize only ever shortens the twelve children.
    for (const size_t count : { size_t(0), size_t(2), size_t(12) }) {
        std::vector<XMLElement> elements = document->root().childElements();
        elements.resize(count);
        const std::vector<std::string> names = collectPerElement(elements, [](const XMLElement& e) {
            // Every T carries n, so the string is never built from a null pointer. The first
            // element gives "0:2", its number and its two C children.
            return std::string(e.attributeOrNull("n")) + ":" + std::to_string(e.children("C").size());
        });
        // Stops the test on a wrong size, because the loop below indexes names up to count.
        ASSERT_EQ(names.size(), count);
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(names[i], std::to_string(i) + ":2");
    }
}

} // namespace
