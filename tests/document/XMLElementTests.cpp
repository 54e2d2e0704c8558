// The element operations, detaching and copying between documents, and the version stamp.
#include "document/ALSDocument.h"
#include "document/LiveVersion.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Pretty-printed like a Live set, so whitespace text sits between the elements.
constexpr std::string_view kTree = R"(<Root>
	<DeviceChain>
		<MainSequencer>
			<ClipTimeable><ArrangerAutomation><Events Which="clip"/></ArrangerAutomation></ClipTimeable>
			<Sample><ArrangerAutomation><Events Which="sample"/></ArrangerAutomation></Sample>
		</MainSequencer>
		<Mixer Which="first"><Other/></Mixer>
		<Mixer Which="second"><Sends/></Mixer>
	</DeviceChain>
	<Track Id="1">text<!-- note --><Track Id="2"><Track Id="3"/></Track><X/><Track Id="4"/></Track>
	<Deep><Hidden><Target/></Hidden></Deep>
	<ClipOnly><DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events Which="clip"/></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></ClipOnly>
	<Attrs a="1" b="2" c="3"/>
</Root>)";

// Gives an element a short label that tells same-named ones apart: the name, then "#" and the Id,
// then Which in parentheses, as in "Track#2" or "Mixer(first)".
std::string describe(const XMLElement& e)
{
    // A null element has to be answered before its name is read. The word "none" keeps it distinct
    // from an empty list, which is described as an empty string.
    if (!e)
        return "none";
    std::string out = e.name();
    if (auto id = e.attributeValue("Id"))
        out += "#" + *id;
    if (auto which = e.attributeValue("Which"))
        out += "(" + *which + ")";
    return out;
}

// Joins the labels with commas in list order, so a comparison checks the order of a result as well
// as its contents.
std::string describe(const std::vector<XMLElement>& list)
{
    std::string out;
    for (const XMLElement& e : list)
        out += (out.empty() ? "" : ",") + describe(e);
    return out;
}

// Lists attributes as "a=1 b=2" in the order the node stores them. It reads the pugixml node
// directly, so a test can tell an attribute changed in place from one removed and appended again.
std::string attributes(const XMLElement& e)
{
    std::string out;
    // pugixml returns a null attribute after the last one, which ends the loop. An element without
    // attributes gives an empty string.
    for (pugi::xml_attribute a = e.node().first_attribute(); a; a = a.next_attribute())
        out += std::string(out.empty() ? "" : " ") + a.name() + "=" + a.value();
    return out;
}

// The cases share one document and run from top to bottom. Some of them edit it and later ones
// expect those edits, so their order matters.
TEST(XMLElementOperations, Table)
{
    auto doc = ALSDocument::fromXMLText(kTree);
    // A second parse of the same text gives nodes that look equal but are not the same ones, which
    // the indexOfChild case needs.
    auto other = ALSDocument::fromXMLText(kTree);
    XMLElement root = doc->root();
    // This is child 3 of the root, counting from 0: whitespace, DeviceChain, whitespace, Track.
    // The parse has to keep whitespace-only text for that index to hold.
    const XMLElement track1 = root.firstChild("Track");

    // The actual value is a function, so that it is computed when the loop reaches the case and
    // not while the table is built. Otherwise a failure could not be tied so plainly to the state
    // left by the cases before it.
    struct Case {
        const char* what;
        std::function<std::string()> actual;
        std::string expected;
    };
    // The lambdas capture the locals above by reference, so the table must not outlive this test
    // body.
    const std::vector<Case> cases {
        { "descendants, pre-order", [&] { return describe(root.descendants("Track")); }, "Track#1,Track#2,Track#3,Track#4" },
        { "descendants exclude the receiver", [&] { return describe(track1.descendants("Track")); }, "Track#2,Track#3,Track#4" },
        { "names that share a prefix differ", [&] { return describe(root.descendants("Trac")) + "|" + describe(root.descendants("Tracks")); }, "|" },
        { "firstDescendant", [&] { return describe(track1.firstDescendant("Track")) + "," + describe(track1.firstDescendant("Deep")); }, "Track#2,none" },
        { "a walk stops when the visitor says so", [&] {
              std::vector<XMLElement> seen;
              root.forEachElement([&](const XMLElement& e) {
                  // The element is recorded before the visitor answers, so the Mixer that ends the
                  // walk is the last entry in the list. The second Mixer is not reached.
                  seen.push_back(e);
                  return !e.is("Mixer");
              });
              return describe(seen); }, "DeviceChain,MainSequencer,ClipTimeable,ArrangerAutomation,Events(clip),Sample,ArrangerAutomation,Events(sample),Mixer(first)" },
        { "a visitor may change what lies below the element it visits", [&] {
              // This case removes a node, so it works on a document of its own and leaves the
              // shared tree whole for the cases after it.
              auto copy = ALSDocument::fromXMLText(kTree);
              std::vector<XMLElement> seen;
              copy->root().forEachDescendant("Track", [&](const XMLElement& e) {
                  seen.push_back(e);
                  // Removing Track 3 while Track 2 is visited means the walk has to look for
                  // children after the visitor returns. A next node picked beforehand would be the
                  // one just destroyed. Track 4, outside the removed part, must still be reached.
                  if (e.attributeValue("Id") == "2")
                      e.node().remove_child("Track");
              });
              return describe(seen); }, "Track#1,Track#2,Track#4" },
        { "element of empty path is the receiver", [&] { return describe(track1.element("")); }, "Track#1" },
        { "element of slashes only is the receiver", [&] { return describe(track1.element("///")); }, "Track#1" },
        { "doubled slash counts once", [&] { return describe(root.element("/DeviceChain//Mixer/")); }, "Mixer(first)" },
        { "missing middle step", [&] { return describe(root.element("Deep/Target")); }, "none" },
        { "first Mixer only", [&] { return describe(root.element("DeviceChain/Mixer/Sends")); }, "none" },
        { "children by name", [&] { return describe(root.element("DeviceChain").children("Mixer")); }, "Mixer(first),Mixer(second)" },
        { "is, firstChild and children tell names sharing a prefix apart", [&] {
              const XMLElement chain = root.element("DeviceChain");
              // Each bool prints as 0 or 1, so "001" means that only the full name matched. The
              // two empty lists at the end leave nothing after their bars.
              return std::to_string(track1.is("Trac")) + std::to_string(track1.is("Tracks")) + std::to_string(track1.is("Track")) + "|"
                  + describe(root.firstChild("Trac")) + "," + describe(root.firstChild("Tracks")) + "|" + describe(chain.children("Mixe"))
                  + "|" + describe(chain.children("Mixers")); }, "001|none,none||" },
        { "an empty name finds no text node", [&] { return describe(track1.firstChild("")) + "|" + describe(track1.children("")); }, "none|" },
        { "childElements skip text and comments", [&] { return describe(track1.childElements()); }, "Track#2,X,Track#4" },
        { "attributeValue missing", [&] { return track1.attributeValue("Nope").value_or("none"); }, "none" },
        { "setAttribute in place", [&] {
              // The element is a handle on the node in the shared document, so the new value of b
              // is still there in the next case and in the last one.
              XMLElement a = root.firstChild("Attrs");
              a.setAttribute("b", "x");
              return attributes(a); }, "a=1 b=x c=3" },
        { "setAttribute appends last", [&] {
              // The value x for b comes from the case before. A new attribute goes behind the
              // existing ones and leaves their order alone.
              XMLElement a = root.firstChild("Attrs");
              a.setAttribute("d", "4");
              return attributes(a); }, "a=1 b=x c=3 d=4" },
        { "indexOfChild counts whitespace", [&] { return std::to_string(root.indexOfChild(track1).value_or(99)); }, "3" },
        { "indexOfChild of an equal non-child", [&] {
              // The lookup goes by node identity. This Track has the same name, content and
              // position as the root's own, but it belongs to the other document, so it has no
              // index here.
              auto i = root.indexOfChild(other->root().firstChild("Track"));
              return i ? std::to_string(*i) : "none"; }, "none" },
        { "indexOfChild of a grandchild", [&] {
              // Track 2 lies below the root but is not its direct child, so it has no index there
              // either.
              auto i = root.indexOfChild(track1.firstChild("Track"));
              return i ? std::to_string(*i) : "none"; }, "none" },
        { "arrangerEvents prefers Sample", [&] { return describe(root.arrangerEvents()); }, "Events(sample)" },
        { "arrangerEvents falls back to ClipTimeable", [&] { return describe(root.firstChild("ClipOnly").arrangerEvents()); }, "Events(clip)" },
        { "arrangerEvents without either", [&] { return describe(track1.arrangerEvents()); }, "none" },
        { "addChild goes after trailing whitespace, unindented", [&] {
              // The whitespace behind Attrs is the root's last child, so New lands after that line
              // break and directly before the closing tag. Saving adds no indentation of its own.
              // The expected text also carries the b and d values set by the earlier cases.
              root.addChild("New");
              const std::string xml = doc->xmlText();
              return xml.substr(xml.find("<Attrs")); }, "<Attrs a=\"1\" b=\"x\" c=\"3\" d=\"4\" />\n<New /></Root>\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual(), c.expected) << c.what;
}

// Follows one element out of the tree and back in, then a copy from another document, and last a
// document without a root. The handles stay usable throughout, since detaching takes a node out of
// the saved tree without destroying it.
TEST(XMLElementOperations, DetachAndCopyIn)
{
    // No whitespace between the elements, so the saved text can be compared in full.
    auto doc = ALSDocument::fromXMLText("<Set><Tracks><A Id=\"1\"><Inner/></A><B/></Tracks></Set>");
    XMLElement tracks = doc->root().firstChild("Tracks");
    XMLElement a = tracks.firstChild("A");

    doc->detach(a);
    // The source has no XML declaration, yet the saved text opens with one.
    EXPECT_EQ(doc->xmlText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Set><Tracks><B /></Tracks></Set>\n");
    EXPECT_TRUE(doc->isDetached(a));
    EXPECT_FALSE(a.parent()); // the holder is not a parent a caller can see
    // Attributes and children stay with the detached element and can be read through the same
    // handle.
    EXPECT_EQ(a.attributeValue("Id"), "1");
    EXPECT_TRUE(a.firstChild("Inner"));
    doc->detach(a); // harmless
    // Detached elements are kept inside the document, so the root lookup must go on finding the
    // Set element and not their holder.
    EXPECT_STREQ(doc->root().name(), "Set");

    // Appending moves the node itself, so the old handle now finds its parent again. It goes to
    // the end, behind B, not back to its former place.
    tracks.append(a);
    EXPECT_FALSE(doc->isDetached(a));
    EXPECT_EQ(a.parent(), tracks);
    EXPECT_EQ(describe(tracks.childElements()), "B,A#1");

    // A copy from another document is independent of its source.
    auto source = ALSDocument::fromXMLText("<Other><C Id=\"7\"><D/></C></Other>");
    // The copy belongs to this document but starts out detached. It is not part of the saved text
    // until it is inserted somewhere.
    XMLElement copy = doc->copyIn(source->root().firstChild("C"));
    EXPECT_TRUE(doc->isDetached(copy));
    EXPECT_EQ(doc->xmlText().find("<C"), std::string::npos);
    tracks.insertBefore(copy, tracks.firstChild("B"));
    // Changed after the insertion, to show that the handle refers to the inserted node: the 8
    // appears in the text below, while the source keeps its 7.
    copy.setAttribute("Id", "8");
    EXPECT_EQ(doc->xmlText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Set><Tracks><C Id=\"8\"><D /></C><B /><A Id=\"1\"><Inner /></A></Tracks></Set>\n");
    EXPECT_EQ(source->root().firstChild("C").attributeValue("Id"), "7");

    // Nodes do not move between documents directly.
    EXPECT_FALSE(tracks.append(source->root().firstChild("C")));

    // A document without a root never takes its holder for one, nor saves it.
    ALSDocument empty;
    // An element can be created before there is a root. It stays detached, so the document goes on
    // reporting no root.
    XMLElement made = empty.createElement("Made");
    EXPECT_TRUE(made);
    EXPECT_FALSE(empty.root());
    EXPECT_EQ(empty.xmlText().find("Made"), std::string::npos);
    // Malformed text gives a null element rather than a partial one, so callers can test the
    // result directly.
    EXPECT_FALSE(empty.parseElement("<broken"));
    EXPECT_EQ(describe(empty.parseElement("<P Id=\"3\"><Q/></P>")), "P#3");
}

// Stamping writes five attributes on the root: MajorVersion, MinorVersion, SchemaChangeCount,
// Creator and Revision. Those present keep their position, missing ones are appended in that
// order, and others are left alone.
TEST(LiveVersionStamp, OverwritesInPlaceOrAppendsInOrder)
{
    // Before and After enclose the stamped attributes. If stamping removed and appended them
    // again, After would no longer come last.
    auto live12 = ALSDocument::fromXMLText(
        R"(<Ableton Before="b" MajorVersion="5" MinorVersion="12.0_12402" SchemaChangeCount="2" Creator="Ableton Live 12.0.25" Revision="a687113d716f39a6a38af4d25e05391da53174c6" After="a"><LiveSet/></Ableton>)");
    LiveVersions::stamp(*live12, LiveVersion::live11);
    EXPECT_EQ(attributes(live12->root()),
        "Before=b MajorVersion=5 MinorVersion=11.0_11300 SchemaChangeCount=3 Creator=Ableton Live 11.3.22 "
        "Revision=86c4913d7978d564614e61d7105424edb3d2ee4b After=a");
    // A second stamp with the same version must leave the text identical, so repeated saves
    // neither duplicate nor reorder attributes.
    const std::string once = live12->xmlText();
    LiveVersions::stamp(*live12, LiveVersion::live11);
    EXPECT_EQ(live12->xmlText(), once);

    // None of the five is present here, so they follow X in the fixed order.
    auto bare = ALSDocument::fromXMLText("<Ableton X=\"1\"/>");
    LiveVersions::stamp(*bare, LiveVersion::live12);
    EXPECT_EQ(attributes(bare->root()),
        "X=1 MajorVersion=5 MinorVersion=12.0_12402 SchemaChangeCount=2 Creator=Ableton Live 12.4.2 "
        "Revision=a687113d716f39a6a38af4d25e05391da53174c6");

    // Without a root there is nothing to stamp, and the call must not create one.
    ALSDocument rootless;
    LiveVersions::stamp(rootless, LiveVersion::live12);
    EXPECT_FALSE(rootless.root());

    EXPECT_EQ(LiveVersions::rawValue(LiveVersion::live11), "live11");
    EXPECT_EQ(LiveVersions::fromRawValue("live12"), LiveVersion::live12);
    // The raw value has to match exactly: surrounding blanks, other spellings, other case and an
    // empty string give no version instead of a default.
    for (const char* bad : { " live12", "Live 12", "LIVE11", "" })
        EXPECT_EQ(LiveVersions::fromRawValue(bad), std::nullopt) << bad;
}

} // namespace
