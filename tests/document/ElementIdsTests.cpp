#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "foundation/Numbers.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <unordered_set>

using namespace ALSMerger;

namespace {

std::unique_ptr<ALSDocument> parse(std::string_view xml)
{
    return ALSDocument::fromXMLText(xml);
}

std::string id(const XMLElement& e)
{
    return e.attributeValue("Id").value_or("<none>");
}

std::string value(const XMLElement& e)
{
    return e.attributeValue("Value").value_or("<none>");
}

} // namespace

TEST(ElementIds, HighestIdIgnoresUnreadableNegativeAndReferenceValues)
{
    auto doc = parse(R"(<R><A Id="x"/><B Id=" 9"/><C Id="-4"/><PointeeId Value="900"/><D Id="+12"><E Id="3"/></D></R>)");
    EXPECT_EQ(highestId(doc->root()), 12);
    EXPECT_EQ(highestIdOrReference(doc->root()), 900);
    // The same walk serves another read: it meets every element once, the root first.
    std::string names;
    EXPECT_EQ(highestIdOrReference(doc->root(), [&](const XMLElement& e) { names += e.name(); }), 900);
    EXPECT_EQ(names, "RABCPointeeIdDE");
    EXPECT_EQ(highestId(parse(R"(<R><A Id="-1"/><B/></R>)")->root()), 0);
    // A GrooveId is no reference element.
    EXPECT_EQ(highestIdOrReference(parse(R"(<R Id="2"><GrooveId Value="50"/></R>)")->root()), 2);
}

TEST(ElementIds, OffsetSignRules)
{
    const char* xml = R"(<R Id="0"><A Id="-3"/><TrackGroupId Value="0"/><LinkedTrackGroupId Value="-1"/><PointeeId Value="7"/><B Id="abc"/><GrooveId Value="4"/></R>)";
    auto doc = parse(xml);
    XMLElement r = doc->root();
    offsetIds(r, 1000);
    EXPECT_EQ(id(r), "1000");
    EXPECT_EQ(id(r.firstChild("A")), "997");
    EXPECT_EQ(value(r.firstChild("TrackGroupId")), "1000");
    EXPECT_EQ(value(r.firstChild("LinkedTrackGroupId")), "-1");
    EXPECT_EQ(value(r.firstChild("PointeeId")), "1007");
    EXPECT_EQ(id(r.firstChild("B")), "abc");
    EXPECT_EQ(value(r.firstChild("GrooveId")), "4");

    auto doc2 = parse(xml);
    XMLElement r2 = doc2->root();
    offsetNonZeroIds(r2, 1000);
    EXPECT_EQ(id(r2), "0");
    EXPECT_EQ(id(r2.firstChild("A")), "997");
    EXPECT_EQ(value(r2.firstChild("TrackGroupId")), "0");
    EXPECT_EQ(value(r2.firstChild("PointeeId")), "1007");
}

// A reference is told by its element's name alone: each name of the list, and no other.
TEST(ElementIds, ReferencesAreToldByTheirNamesExactly)
{
    // An element's own name is read as text ending in a zero, any other as a view: both alike.
    auto told = [](std::string_view name) {
        const bool byView = isReferenceElementName(name);
        EXPECT_EQ(isReferenceElementName(std::string(name).c_str()), byView) << name;
        return byView;
    };
    for (std::string_view name : referenceElementNames()) {
        SCOPED_TRACE(std::string(name));
        EXPECT_TRUE(told(name));
        EXPECT_FALSE(told(name.substr(1)));
        EXPECT_FALSE(told(name.substr(0, name.size() - 1)));
        EXPECT_FALSE(told(std::string(name) + "s"));
        std::string changed(name);
        changed.back() = 'x';
        EXPECT_FALSE(told(changed));
    }
    for (const char* other : { "", "Id", "GrooveId", "PointeeIe", "TrackGroupIs", "ControllerTargets.0", "ReWireDeviceMidiTargetIds" })
        EXPECT_FALSE(isReferenceElementName(other)) << other;
}

TEST(ElementIds, NextIdCountsUpFirst)
{
    int64_t counter = idCounterStart;
    EXPECT_EQ(nextId(counter), "1500000001");
    EXPECT_EQ(nextId(counter), "1500000002");
    EXPECT_EQ(counter, 1500000002);
}

TEST(ElementIds, SongOffsetsAndRangeGuards)
{
    EXPECT_EQ(roundedSongOffset(57), 1000000);
    EXPECT_EQ(roundedSongOffset(1000000), 2000000);
    EXPECT_EQ(songGroupIdBase(2), 1002000000);
    EXPECT_EQ(finalReturnIdBase(1), 1701000000);
    EXPECT_NO_THROW(checkSongIdRange(98000000, 999999));
    // A song whose Ids reach the rebuilt-send range would collide with them.
    EXPECT_THROW(checkSongIdRange(99000000, 1000000), IdRangeError);
    EXPECT_THROW(checkSongIdRange(1000000, 200000000), IdRangeError);
    EXPECT_THROW(checkSongIdRange(INT64_MAX - 1, 10), IdRangeError);
    // Each final return shifts the return template by another 1,000,000.
    EXPECT_NO_THROW(checkFinalReturnIdRange(999999));
    EXPECT_THROW(checkFinalReturnIdRange(1000000), IdRangeError);
    EXPECT_NO_THROW(songGroupIdBase(499));
    EXPECT_THROW(songGroupIdBase(500), IdRangeError);
}

TEST(ElementIds, FillMissingIds)
{
    auto doc = parse(R"(<R>
        <MidiClip/>
        <Other/>
        <Pair Id="5"/><Pair/>
        <MidiNoteEvent/><MidiNoteEvent/>
        <ControllerTargets.3/>
        <AudioClip Id=""/>
        <Lone/>
    </R>)");
    XMLElement r = doc->root();
    int64_t counter = idCounterStart;
    fillMissingIds(r, counter);
    // Same-named siblings are served before the walk descends into the children.
    EXPECT_EQ(id(r.firstChild("MidiClip")), "1500000002");
    EXPECT_EQ(id(r.firstChild("Other")), "<none>");
    std::vector<XMLElement> pairs = r.children("Pair");
    EXPECT_EQ(id(pairs[0]), "5");
    EXPECT_EQ(id(pairs[1]), "1500000001");
    for (const XMLElement& note : r.children("MidiNoteEvent"))
        EXPECT_EQ(id(note), "<none>");
    EXPECT_EQ(id(r.firstChild("ControllerTargets.3")), "1500000003");
    EXPECT_EQ(id(r.firstChild("AudioClip")), "");
    EXPECT_EQ(id(r.firstChild("Lone")), "<none>");
    EXPECT_EQ(counter, 1500000003);
}

TEST(ElementIds, RenumberKeepsOrderAndReferences)
{
    auto doc = parse(R"(<R>
        <A Id="40"/><B Id="7"/><C Id="1500000001"/>
        <PointeeId Value="40"/><PointeeId Value="999"/>
        <Z Id="0"/><TrackGroupId Value="-1"/><Q Id="junk"/>
    </R>)");
    XMLElement r = doc->root();
    renumberIds(r);
    EXPECT_EQ(id(r.firstChild("A")), "2");
    EXPECT_EQ(id(r.firstChild("B")), "1");
    EXPECT_EQ(id(r.firstChild("C")), "4");
    std::vector<XMLElement> pointees = r.children("PointeeId");
    EXPECT_EQ(value(pointees[0]), "2");
    // A dangling reference keeps its own place in the order.
    EXPECT_EQ(value(pointees[1]), "3");
    EXPECT_EQ(id(r.firstChild("Z")), "0");
    EXPECT_EQ(value(r.firstChild("TrackGroupId")), "-1");
    EXPECT_EQ(id(r.firstChild("Q")), "junk");
}

TEST(ElementIds, RenumberExample)
{
    auto doc = parse(R"(<R><A Id="40"/><B Id="7"/><C Id="1500000001"/><PointeeId Value="40"/></R>)");
    XMLElement r = doc->root();
    renumberIds(r);
    EXPECT_EQ(id(r.firstChild("A")), "2");
    EXPECT_EQ(id(r.firstChild("B")), "1");
    EXPECT_EQ(id(r.firstChild("C")), "3");
    EXPECT_EQ(value(r.firstChild("PointeeId")), "2");
}

TEST(ElementIds, RenumberLeavesGroovePoolIdsForTheirGrooveIds)
{
    // Clips name grooves through GrooveId, which renumbering never touches.
    auto doc = parse(R"(<R><T Id="3"/><GroovePool><Grooves><Groove Id="1"/><Groove Id="2"/></Grooves></GroovePool>
        <MidiClip Id="9"><GrooveSettings><GrooveId Value="2"/></GrooveSettings></MidiClip></R>)");
    XMLElement r = doc->root();
    renumberIds(r);
    std::vector<XMLElement> grooves = r.element("GroovePool/Grooves").children("Groove");
    EXPECT_EQ(id(grooves[0]), "1");
    EXPECT_EQ(id(grooves[1]), "2");
    EXPECT_EQ(value(r.firstDescendant("GrooveId")), "2");
    EXPECT_EQ(id(r.firstChild("T")), "1");
    EXPECT_EQ(id(r.firstChild("MidiClip")), "2");
}

TEST(ElementIds, DedupeSiblingIds)
{
    auto doc = parse(R"(<R><P><S Id="4"/><S Id="4"/><S Id="4"/><S Id="7"/><S Id="07"/></P><Q><S Id="4"><S Id="4"/></S></Q></R>)");
    XMLElement r = doc->root();
    int64_t counter = 100;
    dedupeSiblingIds(r, counter);
    std::vector<XMLElement> s = r.firstChild("P").children("S");
    EXPECT_EQ(id(s[0]), "4");
    EXPECT_EQ(id(s[1]), "100");
    EXPECT_EQ(id(s[2]), "101");
    EXPECT_EQ(id(s[3]), "7");
    EXPECT_EQ(id(s[4]), "07");
    EXPECT_EQ(counter, 102);
    // Cousins and a child of the same Id keep theirs.
    EXPECT_EQ(id(r.firstChild("Q").firstChild("S")), "4");
    EXPECT_EQ(id(r.firstChild("Q").firstChild("S").firstChild("S")), "4");
}

// The one-walk form gives what the highest Id and the sibling pass give one after the other.
TEST(ElementIds, DedupeAboveHighestMatchesTheTwoWalks)
{
    const char* const cases[] = {
        R"(<R><P><S Id="4"/><S Id="4"/><S Id="4"/><S Id="7"/><S Id="07"/></P><Q><S Id="4"><S Id="4"/></S></Q></R>)",
        R"(<R Id="50"><S Id="2"/><S Id="2"><T Id="x"/><T Id="x"/><T Id="9"/></S><S Id="-3"/><S Id="-3"/></R>)",
        R"(<R><S/><S/></R>)",
        R"(<R><S Id="12"/><S Id="12"><S Id="12"/><S Id="12"/></S></R>)",
        // Past the sixteen Ids a parent's repeats are compared directly.
        R"(<R><S Id="1"/><S Id="2"/><S Id="3"/><S Id="1"/><S Id="5"/><S Id="6"/><S Id="7"/><S Id="8"/><S Id="9"/><S Id="10"/>)"
        R"(<S Id="11"/><S Id="12"/><S Id="13"/><S Id="14"/><S Id="15"/><S Id="16"/><S Id="17"/><S Id="2"/><S Id="17"/><S/><S Id="18"/>)"
        R"(<S Id="3"/><S Id="18"/></R>)",
    };
    for (const char* xml : cases) {
        SCOPED_TRACE(xml);
        auto twoWalks = parse(xml);
        int64_t counter = highestId(twoWalks->root()) + 1;
        dedupeSiblingIds(twoWalks->root(), counter);
        auto oneWalk = parse(xml);
        EXPECT_EQ(dedupeSiblingIdsAboveHighest(oneWalk->root()), counter);
        EXPECT_EQ(oneWalk->xmlText(), twoWalks->xmlText());
    }
}

TEST(ElementIds, RefreshRepeatedTargetIds)
{
    {
        auto doc = parse(R"(<R><AutomationTarget Id="12"/><AutomationTarget Id="12"/><PointeeId Value="12"/></R>)");
        int64_t counter = idCounterStart;
        refreshRepeatedTargetIds(doc->root(), counter);
        for (const XMLElement& t : doc->root().children("AutomationTarget"))
            EXPECT_EQ(id(t), "12");
    }
    {
        // A Pointee's Id is one Live keeps unique with the targets' too, whatever its text.
        auto doc = parse(R"(<R><VolumeModulationTarget Id="12"/><AutomationTarget Id="12"/><AutomationTarget Id="13"/>)"
                         R"(<Pointee Id="13"/><Pointee Id="1&amp;01"/><Pointee Id="1&amp;01"/></R>)");
        int64_t counter = idCounterStart;
        refreshRepeatedTargetIds(doc->root(), counter);
        EXPECT_EQ(id(doc->root().firstChild("VolumeModulationTarget")), "12");
        EXPECT_EQ(id(doc->root().firstChild("AutomationTarget")), "1500000001");
        EXPECT_EQ(id(doc->root().children("AutomationTarget")[1]), "13");
        std::vector<std::string> pointees;
        for (const XMLElement& p : doc->root().children("Pointee"))
            pointees.push_back(id(p));
        EXPECT_EQ(pointees, (std::vector<std::string> { "1500000002", "1&01", "1500000003" }));
    }
    {
        // Ids are texts: other digits for the same integer are another Id, and Ids that are no
        // integer, below 0 or far above a set's repeat as well.
        auto doc = parse(R"(<R><AutomationTarget Id="012"/><AutomationTarget Id="12"/><AutomationTarget Id="+12"/>)"
                         R"(<AutomationTarget Id="12"/><AutomationTarget Id="x"/><AutomationTarget Id="x"/><AutomationTarget Id="y"/>)"
                         R"(<AutomationTarget Id="y"/><AutomationTarget Id="-5"/><AutomationTarget Id="-5"/>)"
                         R"(<AutomationTarget Id="9000000000"/><AutomationTarget Id="9000000000"/><AutomationTarget Id="-0"/>)"
                         R"(<AutomationTarget Id="0"/><AutomationTarget Id="0"/><PointeeId Value="x"/></R>)");
        int64_t counter = 100;
        refreshRepeatedTargetIds(doc->root(), counter);
        std::vector<std::string> ids;
        for (const XMLElement& t : doc->root().children("AutomationTarget"))
            ids.push_back(id(t));
        EXPECT_EQ(ids, (std::vector<std::string> { "012", "12", "+12", "101", "x", "x", "y", "102", "-5", "103", "9000000000", "104", "-0", "0", "105" }));
        EXPECT_EQ(counter, 105);
    }
    {
        // Many targets over fewer Ids, as few as a small set has and as many as several threads
        // settle: the first holder of each keeps it, later ones get fresh Ids in document order
        // unless a pointee names the Id.
        for (const int ids : { 100, 3000 }) {
            std::string xml = "<R>";
            for (int i = 0; i < 3 * ids; ++i)
                xml += "<AutomationTarget Id=\"" + std::to_string(i % ids) + "\"/>";
            for (int i = 0; i < ids; i += 7)
                xml += "<PointeeId Value=\"" + std::to_string(i) + "\"/>";
            auto doc = parse(xml + "</R>");
            int64_t counter = 10000;
            refreshRepeatedTargetIds(doc->root(), counter);
            const std::vector<XMLElement> targets = doc->root().children("AutomationTarget");
            int64_t fresh = 10000;
            for (int i = 0; i < 3 * ids; ++i) {
                const bool kept = i < ids || (i % ids) % 7 == 0;
                ASSERT_EQ(id(targets[size_t(i)]), kept ? std::to_string(i % ids) : std::to_string(++fresh)) << ids << " " << i;
            }
            EXPECT_EQ(counter, fresh);
        }
    }
}

TEST(ElementIds, IndexElementsById)
{
    auto doc = parse(R"(<R><A Id="1"/><B Id="1"/><C Id="x"/></R>)");
    std::unordered_map<std::string, XMLElement> index;
    indexElementsById(doc->root(), index);
    EXPECT_TRUE(index.at("1").is("B"));
    EXPECT_TRUE(index.at("x").is("C"));
}

TEST(ElementIds, OrderTracksByGroup)
{
    auto doc = parse(R"(<Tracks>
        <ReturnTrack Id="1"><N Value="Return A"/></ReturnTrack>
        <AudioTrack Id="2"><TrackGroupId Value="7"/><N Value="Audio 1"/></AudioTrack>
        <GroupTrack Id="7"><TrackGroupId Value="-1"/><N Value="Group 7"/></GroupTrack>
        <AudioTrack Id="3"><TrackGroupId Value="-1"/><N Value="Audio 2"/></AudioTrack>
        <MidiTrack Id="4"><TrackGroupId Value="9"/><N Value="Midi 3"/></MidiTrack>
    </Tracks>)");
    XMLElement tracks = doc->root();
    orderTracksByGroup(tracks);
    std::vector<std::string> names;
    for (const XMLElement& e : tracks.childElements())
        names.push_back(value(e.firstChild("N")));
    EXPECT_EQ(names, (std::vector<std::string> { "Audio 2", "Group 7", "Audio 1", "Midi 3", "Return A" }));
}

// A whole set is read in pieces (before its tracks, each track, after them); renaming the track
// list makes the same tree one piece, so both must come out alike.
TEST(ElementIds, PiecesOfASetGiveWhatOneWalkGives)
{
    const char* const cases[] = {
        // Tracks without Ids that repeat their name, one with a child pair, and a LiveSet whose
        // repeated children lie before and after the track list.
        R"(<Ableton><LiveSet><Locator/><Pair/><Tracks><AudioTrack><Pair/><Pair Id="3"/><AutomationTarget/></AudioTrack>)"
        R"(<AudioTrack Id="9"><Lone/></AudioTrack><MidiTrack/><AudioTrack/></Tracks><Locator/><Pair/>)"
        R"(<MainTrack><ControllerTargets.0/><AutomationTarget Id="4"/><AutomationTarget Id="4"/></MainTrack></LiveSet></Ableton>)",
        // Repeated Ids among tracks, among the LiveSet's children across the track list, and inside tracks.
        R"(<Ableton Id="2"><LiveSet><X Id="8"/><Tracks><AudioTrack Id="8"><S Id="1"/><S Id="1"/><AutomationTarget Id="30"/></AudioTrack>)"
        R"(<AudioTrack Id="8"><AutomationTarget Id="30"/><PointeeId Value="31"/></AudioTrack><GroupTrack Id="20"/></Tracks><X Id="8"/>)"
        R"(<MainTrack Id="7"><AutomationTarget Id="31"/><AutomationTarget Id="31"/><VolumeModulationTarget Id="30"/></MainTrack></LiveSet></Ableton>)",
        R"(<Ableton><LiveSet><Tracks/><Locator/><Locator/></LiveSet></Ableton>)",
    };
    auto onePiece = [](std::string xml) {
        for (size_t at = xml.find("Tracks"); at != std::string::npos; at = xml.find("Tracks", at + 1))
            xml[at + 5] = 'z';
        return xml;
    };
    for (const char* xml : cases) {
        SCOPED_TRACE(xml);
        auto pieces = parse(xml);
        auto whole = parse(onePiece(xml));
        int64_t piecesCounter = 100;
        int64_t wholeCounter = 100;
        fillMissingIds(pieces->root(), piecesCounter);
        fillMissingIds(whole->root(), wholeCounter);
        EXPECT_EQ(piecesCounter, wholeCounter);
        refreshRepeatedTargetIds(pieces->root(), piecesCounter);
        refreshRepeatedTargetIds(whole->root(), wholeCounter);
        EXPECT_EQ(piecesCounter, wholeCounter);
        EXPECT_EQ(dedupeSiblingIdsAboveHighest(pieces->root()), dedupeSiblingIdsAboveHighest(whole->root()));
        EXPECT_EQ(onePiece(pieces->xmlText()), whole->xmlText());
    }
    // The first case worked by hand: the LiveSet's and the track list's repeated children are
    // numbered before the walk goes down, in document order.
    auto doc = parse(cases[0]);
    int64_t counter = 100;
    fillMissingIds(doc->root(), counter);
    const XMLElement liveSet = doc->root().firstChild("LiveSet");
    const std::vector<XMLElement> tracks = liveSet.firstChild("Tracks").childElements();
    const std::vector<std::pair<XMLElement, const char*>> expected {
        { liveSet.children("Locator")[0], "101" }, { liveSet.children("Locator")[1], "102" },
        { liveSet.children("Pair")[0], "103" }, { liveSet.children("Pair")[1], "104" },
        { tracks[0], "105" }, { tracks[3], "106" }, { tracks[2], "109" },
        { tracks[0].firstChild("Pair"), "107" }, { tracks[0].firstChild("AutomationTarget"), "108" },
        { liveSet.firstChild("MainTrack").firstChild("ControllerTargets.0"), "110" },
    };
    for (const auto& [element, value] : expected)
        EXPECT_EQ(id(element), value) << element.name();
    EXPECT_EQ(counter, 110);
}

// Long child lists: notes are never numbered, other repeated names without Ids are.
TEST(ElementIds, FillMissingIdsInLongLists)
{
    std::string notes, pairs;
    for (int i = 0; i < 20; ++i)
        notes += "<MidiNoteEvent/>";
    for (int i = 0; i < 18; ++i)
        pairs += i % 2 ? "<Pair/>" : "<Pair Id=\"" + std::to_string(i) + "\"/>";
    auto doc = parse("<R><Notes>" + notes + "</Notes><Pairs>" + pairs + "<Lone/></Pairs></R>");
    int64_t counter = 0;
    fillMissingIds(doc->root(), counter);
    for (const XMLElement& note : doc->root().firstChild("Notes").childElements())
        EXPECT_EQ(id(note), "<none>");
    const std::vector<XMLElement> numbered = doc->root().firstChild("Pairs").children("Pair");
    for (size_t i = 0; i < numbered.size(); ++i)
        EXPECT_EQ(id(numbered[i]), i % 2 ? std::to_string(i / 2 + 1) : std::to_string(i)) << i;
    EXPECT_EQ(id(doc->root().firstChild("Pairs").firstChild("Lone")), "<none>");
    EXPECT_EQ(counter, 9);

    // A device's long list of distinct names gets nothing; a name repeated in such a list does.
    std::string device;
    for (int i = 0; i < 20; ++i)
        device += "<P" + std::to_string(i) + "/>";
    auto devices = parse("<R><D>" + device + "</D><E>" + device + "<P3/></E></R>");
    counter = 0;
    fillMissingIds(devices->root(), counter);
    for (const XMLElement& child : devices->root().firstChild("D").childElements())
        EXPECT_EQ(id(child), "<none>") << child.name();
    const std::vector<XMLElement> repeated = devices->root().firstChild("E").children("P3");
    ASSERT_EQ(repeated.size(), 2u);
    EXPECT_EQ(id(repeated[0]), "1");
    EXPECT_EQ(id(repeated[1]), "2");
    EXPECT_EQ(id(devices->root().firstChild("E").firstChild("P4")), "<none>");
    EXPECT_EQ(counter, 2);
}

namespace {

// The fill as its rules read, one element at a time and plainly recursive: an element without an
// Id is given one for its name, then its Id-less children that repeat a name not excluded, name
// group by name group in the order the names first appear; then each child in turn.
void plainFill(const XMLElement& e, int64_t& counter, std::unordered_set<pugi::xml_node_struct*>& given, bool ownName = true)
{
    if (ownName && !e.attributeOrNull("Id") && fillWantsId(e.name()) && !given.count(e.node().internal_object()))
        e.node().append_attribute("Id").set_value(std::to_string(++counter).c_str());
    std::vector<std::string> names;
    std::map<std::string, std::vector<XMLElement>> groups;
    for (const XMLElement& c : e.childElements()) {
        if (!groups.count(c.name()))
            names.push_back(c.name());
        groups[c.name()].push_back(c);
    }
    for (const std::string& name : names)
        if (groups[name].size() > 1 && !fillExcludes(name))
            for (const XMLElement& c : groups[name])
                if (!c.attributeOrNull("Id")) {
                    c.node().append_attribute("Id").set_value(std::to_string(++counter).c_str());
                    given.insert(c.node().internal_object());
                }
    for (const XMLElement& c : e.childElements())
        plainFill(c, counter, given);
}

// A small tree drawn from a seed: names that repeat among siblings, Ids left out, repeated and
// unreadable, notes never numbered, and a reference or two.
void drawTree(std::mt19937& draw, std::string& out, int depth)
{
    static const char* const names[] = { "AudioClip", "Pair", "MidiNoteEvent", "AutomationTarget", "S", "Lone", "FloatEvent", "PointeeId" };
    static const char* const ids[] = { "", "", "1", "2", "2", "7", "x", "-3", "40" };
    // Now and then more children than a parent compares one by one.
    const int children = depth == 0 ? 0 : draw() % 8 == 0 ? 17 + int(draw() % 4) : int(draw() % 6);
    for (int k = 0; k < children; ++k) {
        const char* name = names[draw() % std::size(names)];
        const char* id = ids[draw() % std::size(ids)];
        out += std::string("<") + name + (*id ? std::string(" Id=\"") + id + "\"" : "");
        if (std::string_view(name) == "PointeeId")
            out += " Value=\"" + std::to_string(draw() % 50) + "\"";
        out += ">";
        drawTree(draw, out, depth - 1);
        out += std::string("</") + name + ">";
    }
}

// Small trees, by hand and drawn.
std::vector<std::string> smallTrees()
{
    std::vector<std::string> trees {
        // Repeated names whose members lie in deep subtrees left before the parent closes.
        R"(<S><Pair><Pair/><Pair Id="2"><AudioClip/><AudioClip/></Pair></Pair><Pair/><AudioClip/></S>)",
        // A child numbered with its siblings and wanting an Id for its name too.
        R"(<S><AudioClip/><AudioClip/><Lone><MidiNoteEvent/><MidiNoteEvent/><AutomationTarget/></Lone></S>)",
        // Repeated sibling Ids at several depths, a repeat's own children repeating too.
        R"(<S Id="5"><S Id="5"/><S Id="5"><S Id="1"/><S Id="1"/></S><S Id="x"/><S Id="x"/></S>)",
        // References are no Ids: a PointeeId naming a repeated Id keeps its value.
        R"(<S><AutomationTarget Id="3"/><AutomationTarget Id="3"/><PointeeId Value="3"/></S>)",
    };
    std::mt19937 draw(20261216);
    for (int k = 0; k < 200; ++k) {
        std::string tree = "<S>";
        drawTree(draw, tree, 4);
        trees.push_back(tree + "</S>");
    }
    return trees;
}

} // namespace

// The fill and the sibling dedupe meet each element once, with a parent's children compared as
// the walk leaves it: on small trees, alone and as a set read in pieces, they give what the plain
// recursive walks give.
TEST(ElementIds, OneVisitWalksGiveWhatThePlainWalksGive)
{
    const std::vector<std::string> trees = smallTrees();
    // Flat under one root, and as tracks of a set: the set is read in pieces, a run of tracks
    // each, with the LiveSet's own children before and after the track list.
    auto forms = [](const std::string& tree) {
        std::string tracks;
        for (int t = 0; t < 40; ++t)
            tracks += t % 3 ? tree : "<AudioTrack>" + tree + "</AudioTrack>";
        return std::vector<std::string> {
            "<R>" + tree + tree + "</R>",
            "<Ableton><LiveSet>" + tree + "<Tracks>" + tracks + "</Tracks>" + tree + "<Pair/></LiveSet></Ableton>",
        };
    };
    for (const std::string& tree : trees)
        for (const std::string& xml : forms(tree)) {
            SCOPED_TRACE(xml);
            auto walked = parse(xml);
            auto plain = parse(xml);
            int64_t walkedCounter = 100;
            int64_t plainCounter = 100;
            fillMissingIds(walked->root(), walkedCounter);
            std::unordered_set<pugi::xml_node_struct*> given;
            plainFill(plain->root(), plainCounter, given);
            ASSERT_EQ(walkedCounter, plainCounter);
            ASSERT_EQ(walked->xmlText(), plain->xmlText());

            int64_t counter = highestId(plain->root()) + 1;
            dedupeSiblingIds(plain->root(), counter);
            ASSERT_EQ(dedupeSiblingIdsAboveHighest(walked->root()), counter);
            ASSERT_EQ(walked->xmlText(), plain->xmlText());
        }
}

// The order in which held children are given Ids is the fill's below their holder, the holder's
// own Id left out: the plain fill's Ids, above any the trees hold, say where each element comes.
TEST(ElementIds, HeldFillOrderIsTheFillsOrderBelowTheHolder)
{
    const std::vector<std::string> trees = smallTrees();
    auto preorder = [](const XMLElement& root) {
        std::vector<XMLElement> all { root };
        root.forEachElement([&](const XMLElement& e) { all.push_back(e); });
        return all;
    };
    for (const std::string& tree : trees) {
        SCOPED_TRACE(tree);
        auto doc = parse(tree);
        const std::vector<XMLElement> order = missingIdOrder(doc->root());
        auto plain = parse(tree);
        const int64_t first = 1'000'000;
        int64_t counter = first;
        std::unordered_set<pugi::xml_node_struct*> given;
        plainFill(plain->root(), counter, given, false);
        ASSERT_EQ(int64_t(order.size()), counter - first);
        const std::vector<XMLElement> walked = preorder(doc->root());
        const std::vector<XMLElement> numbered = preorder(plain->root());
        std::vector<size_t> expected(order.size());
        for (size_t i = 0; i < numbered.size(); ++i)
            if (const std::optional<int64_t> n = tressom::parseInt64(numbered[i].attributeValue("Id").value_or("")); n && *n > first)
                expected[size_t(*n - first - 1)] = i;
        for (size_t k = 0; k < order.size(); ++k)
            EXPECT_EQ(order[k], walked[expected[k]]) << k;
    }
}
