// Lists of several kinds cut from a set's text in one reading: a clip's notes are cut only where
// Live lays out a track's arrangement clips, and each list cut is held as its take from the tree
// would hold it.
#include "document/ALSDocument.h"
#include "document/FoldedLayout.h"
#include "document/HeldChildren.h"
#include "foundation/FreeMemory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// Live's indentation, kept readable here: each two leading spaces of a line become a tab.
std::string tabbed(std::string_view text, bool crlf)
{
    std::string out;
    bool lineStart = true;
    for (size_t k = 0; k < text.size(); ++k) {
        if (lineStart && text[k] == ' ') {
            out += '\t';
            ++k;
            continue;
        }
        lineStart = text[k] == '\n';
        if (lineStart && crlf)
            out += '\r';
        out += text[k];
    }
    return out;
}

// One MIDI track with notes in a session clip and two arrangement clips (one without notes), then
// its device list, then a take lane's clip laid out as deep as an arrangement clip (its outer
// elements on shared lines: only the owner's and the list's lines count); the first arrangement
// clip's key tracks lack an Id.
constexpr std::string_view kNotesSet = R"(<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="5">
  <LiveSet>
    <Tracks>
      <MidiTrack Id="10">
        <DeviceChain>
          <MainSequencer>
            <ClipSlotList><ClipSlot Id="0"><ClipSlot>
                  <Value>
                    <MidiClip Id="0" Time="0">
                      <Notes>
                        <KeyTracks>
                          <KeyTrack Id="1">
                            <Notes><MidiNoteEvent Time="0" Duration="4" Velocity="70" NoteId="1" /></Notes>
                            <MidiKey Value="62" />
                          </KeyTrack>
                        </KeyTracks>
                      </Notes>
                    </MidiClip>
                  </Value>
            </ClipSlot></ClipSlot></ClipSlotList>
            <ClipTimeable>
              <ArrangerAutomation>
                <Events>
                  <MidiClip Id="1" Time="0">
                    <Notes>
                      <KeyTracks>
                        <KeyTrack>
                          <Notes>
                            <MidiNoteEvent Time="0" Duration="1" Velocity="100" NoteId="1" />
                            <MidiNoteEvent Time="1" Duration="1" Velocity="90" NoteId="2" />
                          </Notes>
                          <MidiKey Value="64" />
                        </KeyTrack>
                        <KeyTrack>
                          <Notes />
                          <MidiKey Value="65" />
                        </KeyTrack>
                      </KeyTracks>
                    </Notes>
                  </MidiClip>
                  <MidiClip Id="2" Time="8">
                    <Notes>
                      <KeyTracks />
                    </Notes>
                  </MidiClip>
                </Events>
              </ArrangerAutomation>
            </ClipTimeable>
          </MainSequencer>
          <DeviceChain>
            <Devices>
              <Eq8 Id="3" />
            </Devices>
          </DeviceChain>
        </DeviceChain>
        <TakeLanes><TakeLanes><TakeLane Id="0">
              <ClipAutomation>
                <Events><MidiClip Id="0" Time="0"><Notes>
                      <KeyTracks>
                        <KeyTrack Id="0">
                          <Notes>
                            <MidiNoteEvent Time="2" Duration="0.5" Velocity="80" NoteId="4" />
                          </Notes>
                          <MidiKey Value="60" />
                        </KeyTrack>
                      </KeyTracks>
                </Notes></MidiClip></Events>
              </ClipAutomation>
        </TakeLane></TakeLanes></TakeLanes>
      </MidiTrack>
    </Tracks>
  </LiveSet>
</Ableton>
)";

bool skipsReturn(std::string_view owner)
{
    return owner == "ReturnTrack";
}

bool namesNoTrack(const char*)
{
    return false;
}

const std::vector<CutListKind> kKinds { { "Devices", 6, 3, skipsReturn }, { "KeyTracks", 11, 7, nullptr, "ArrangerAutomation" } };

// A set's text cut as a load cuts it: what the text keeps, and the lists cut.
struct CutText {
    TextBlock block;
    size_t size = 0;
    CutLists cut;
    std::string_view kept() const { return std::string_view(block.get(), size); }
};

CutText cutOf(const std::string& text, const std::vector<CutListKind>& kinds, const std::unordered_set<std::string_view>& refused = {},
    bool (*namesTrack)(const char*) = namesNoTrack)
{
    CutText c { TextBlock(static_cast<char*>(tressom::allocateLargePaged(text.size() + livexml::kReadPast))), text.size(), {} };
    std::memcpy(c.block.get(), text.data(), text.size());
    c.cut = cutListsOfKinds(c.block, c.size, kinds, refused, namesTrack);
    return c;
}

// A slot's fields in one line, for a readable difference.
std::vector<std::string> slotTexts(const HeldChildren& held)
{
    std::vector<std::string> texts;
    HeldDigits digits;
    for (const HeldSlot& s : held.places)
        texts.push_back(std::to_string(s.offset) + "+" + std::to_string(s.length) + " parent " + std::to_string(s.parent) + " kind "
                        + std::to_string(int(s.kind)) + (s.inserted ? " inserted" : "") + (s.present ? " present" : "") + " '"
                        + std::string(held.value(s, digits)) + "'");
    return texts;
}

// The elements' own children, as a comparison reads them: the key tracks of every clip.
std::vector<std::string> keyTracksTexts(const ALSDocument& doc)
{
    std::vector<std::string> texts;
    doc.root().forEachDescendant("KeyTracks", [&](const XMLElement& keys) {
        const pugi::xml_node first = keys.node().first_child();
        texts.push_back(!first ? "empty" : first.type() == pugi::node_pcdata && first.value()[0] == HeldLists::kMark ? "mark" : "held in tree");
    });
    return texts;
}

} // namespace

TEST(CutLists, ArrangementNotesCutBesideDeviceListsAsTheTreeTakesThem)
{
    for (const bool crlf : { false, true }) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        const std::string text = tabbed(kNotesSet, crlf);
        const CutText cutText = cutOf(text, kKinds);
        const CutLists& cut = cutText.cut;
        // The arrangement clip's notes, then the device list; the session clip's, the empty list
        // and the take lane's stay.
        ASSERT_EQ(cut.kinds, (std::vector<uint8_t> { 1, 0 }));
        const auto cutTree = ALSDocument::fromXMLText(std::string(cutText.kept()));
        EXPECT_EQ(keyTracksTexts(*cutTree), (std::vector<std::string> { "held in tree", "mark", "empty", "held in tree" }));

        const auto tree = ALSDocument::fromXMLText(text);
        std::vector<XMLElement> arrangement;
        tree->root().forEachDescendant("KeyTracks", [&](const XMLElement& keys) { arrangement.push_back(keys); });
        const std::unordered_set<std::string_view> refused;
        std::optional<HeldChildren> taken = takeChildren(arrangement.at(1), refused, namesNoTrack);
        ASSERT_TRUE(taken);
        EXPECT_EQ(cut.lists[0].text(), taken->text());
        EXPECT_EQ(slotTexts(cut.lists[0]), slotTexts(*taken));
        EXPECT_EQ(cut.lists[0].missingIds, taken->missingIds);
        EXPECT_EQ(livexml::unfoldedLayout(cut.lists[1].text()), "\n\t\t\t\t\t\t\t<Eq8 Id=\"3\" />\n\t\t\t\t\t\t");
    }
}

// A device's routing whose Target is the slot that outgrows the cut's first room: the room's
// growth moves the elements, and the routing still gets its display strings as the tree's take
// gives them.
TEST(CutLists, ARoutingWhoseTargetGrowsTheRoomKeepsItsDisplayStrings)
{
    const std::string text = tabbed(R"(<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="5">
  <LiveSet>
    <Tracks>
      <AudioTrack Id="10">
        <DeviceChain>
          <DeviceChain>
            <Devices>
              <AudioEffectGroupDevice Id="5">
                <Routing>
                  <Target Value="AudioIn/Track.2/TrackOut" />
                  <UpperDisplayString Value="2-Audio" />
                  <LowerDisplayString Value="Post FX" />
                </Routing>
              </AudioEffectGroupDevice>
            </Devices>
          </DeviceChain>
        </DeviceChain>
      </AudioTrack>
    </Tracks>
  </LiveSet>
</Ableton>
)",
        false);
    const auto namesAnyTrack = [](const char*) { return true; };
    const CutText cutText = cutOf(text, kKinds, {}, namesAnyTrack);
    ASSERT_EQ(cutText.cut.lists.size(), 1u);
    const HeldChildren& cut = cutText.cut.lists[0];

    const auto tree = ALSDocument::fromXMLText(text);
    std::vector<XMLElement> devices;
    tree->root().forEachDescendant("Devices", [&](const XMLElement& list) { devices.push_back(list); });
    ASSERT_EQ(devices.size(), 1u);
    const std::optional<HeldChildren> taken = takeChildren(devices[0], {}, namesAnyTrack);
    ASSERT_TRUE(taken);
    EXPECT_EQ(slotTexts(cut), slotTexts(*taken));
    ASSERT_EQ(cut.displays.size(), 1u);
    ASSERT_EQ(taken->displays.size(), 1u);
    EXPECT_EQ(cut.displays[0].first, taken->displays[0].first);
    EXPECT_EQ(cut.displays[0].second.upper, taken->displays[0].second.upper);
    EXPECT_EQ(cut.displays[0].second.lower, taken->displays[0].second.lower);
    EXPECT_NE(cut.displays[0].second.upper, UINT32_MAX);
}

TEST(CutLists, ATextHoldingTheMarkIsLeftWhole)
{
    std::string text = tabbed(kNotesSet, false);
    text.insert(text.find("<Tracks>"), 1, HeldLists::kMark);
    const CutText cutText = cutOf(text, kKinds);
    const CutLists& cut = cutText.cut;
    EXPECT_TRUE(cut.lists.empty());
    EXPECT_EQ(cutText.kept(), text);
}

namespace {

// One audio track a case's device list lies in, its lines as Live lays them out.
std::string trackWith(std::string_view devicesLine, std::string_view body, bool closed = true)
{
    return "\n\t\t\t<AudioTrack Id=\"1\">\n\t\t\t\t<DeviceChain>\n\t\t\t\t\t<DeviceChain>" + std::string(devicesLine) + std::string(body)
        + (closed ? "</Devices>\n\t\t\t\t\t</DeviceChain>\n\t\t\t\t</DeviceChain>\n\t\t\t</AudioTrack>" : "");
}

std::string setWith(const std::string& tracks, bool closed = true)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton>\n\t<LiveSet>\n\t\t<Tracks>" + tracks
        + (closed ? "\n\t\t</Tracks>\n\t</LiveSet>\n</Ableton>\n" : "");
}

} // namespace

// A list ends at the first end tag of its name on a line of its own depth, wherever its reading
// meets it: not at an end tag of a longer name or of another depth. A list that cannot be held
// (an element left open at that end, a refused name, a text cut short) stays in the text, and the
// lists after it are still cut; a list opening at another depth is not one.
TEST(CutLists, EachListEndsAtItsOwnEndTag)
{
    const std::string six = "\n\t\t\t\t\t\t";
    const std::string seven = "\n\t\t\t\t\t\t\t";
    const std::string list = six + "<Devices>";
    const std::string eq = seven + "<Eq8 Id=\"5\" />" + six;
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> held;
    };
    const Case cases[] = {
        { "an end tag of a longer name on the list's depth", setWith(trackWith(list, seven + "<DevicesX>" + six + "</DevicesX>" + six)),
          { seven + "<DevicesX>" + six + "</DevicesX>" + six } },
        { "an inner list's end tag one tab deeper", setWith(trackWith(list, seven + "<Devices>" + seven + "</Devices>" + six)),
          { seven + "<Devices>" + seven + "</Devices>" + six } },
        { "an inner element left open at the list's end",
          setWith(trackWith(list, seven + "<Devices>" + six + "</Devices>" + six) + trackWith(list, eq)), { eq } },
        { "a refused element", setWith(trackWith(list, seven + "<Mixer />" + six) + trackWith(list, eq)), { eq } },
        { "CR LF line ends", setWith(trackWith(list, "\r" + seven + "<Eq8 Id=\"5\" />\r" + six)), { eq } },
        { "a list one tab short", setWith(trackWith("\n\t\t\t\t\t<Devices>", eq) + trackWith(list, eq)), { eq } },
        { "a text cut short inside a list", setWith(trackWith(list, eq) + trackWith(list, seven + "<Eq8 Id=\"6\" />", false), false),
          { eq } },
    };
    const std::unordered_set<std::string_view> refused { "Mixer" };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CutText cutText = cutOf(c.text, kKinds, refused);
        const CutLists& cut = cutText.cut;
        std::vector<std::string> held;
        for (const HeldChildren& h : cut.lists)
            held.emplace_back(livexml::unfoldedLayout(h.text()));
        EXPECT_EQ(held, c.held);
    }
}

// The memory a cut reads its lists in goes with the cut: kept on the reading thread, it would lie
// idle through the rest of a build, its save included, and between builds.
TEST(CutLists, ACutKeepsNoMemoryOnceItsListsAreGone)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer has an allocator of its own";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizer has an allocator of its own";
#endif
#endif
    const std::string six = "\n\t\t\t\t\t\t";
    const std::string seven = "\n\t\t\t\t\t\t\t";
    const auto cutListOf = [&](size_t devices) {
        std::string body;
        for (size_t k = 0; k < devices; ++k)
            body += seven + "<Eq8 Id=\"" + std::to_string(k) + "\" />";
        const std::string text = setWith(trackWith(six + "<Devices>", body + six));
        ASSERT_EQ(cutOf(text, kKinds).cut.lists.size(), 1u);
    };
    // What a first cut sets up once for all goes first.
    cutListOf(1);
    const size_t before = mallinfo2().uordblks;
    cutListOf(50000);
    const size_t after = mallinfo2().uordblks;
    EXPECT_LT(after, before + (size_t(64) << 10)) << "a cut of 50,000 elements kept " << (after - before) / 1024 << " KiB";
}

namespace {

// A track's own automation: an envelope with an initial event, then events at a fraction of a
// beat and on a beat, and another element of the Automation that is not an event.
constexpr std::string_view kAutomationSet = R"(<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="5">
  <LiveSet>
    <Tracks>
      <AudioTrack Id="10">
        <AutomationEnvelopes>
          <Envelopes>
            <AutomationEnvelope Id="0">
              <EnvelopeTarget>
                <PointeeId Value="20" />
              </EnvelopeTarget>
              <Automation>
                <Events>
                  <FloatEvent Id="1" Time="-63072000" Value="1" />
                  <FloatEvent Id="2" Time="2.5" Value="0.5" />
                  <BoolEvent Id="3" Time="8" Value="true" />
                </Events>
                <AutomationTransformViewState>
                  <IsTransformPending Time="4" Value="false" />
                </AutomationTransformViewState>
              </Automation>
            </AutomationEnvelope>
          </Envelopes>
        </AutomationEnvelopes>
      </AudioTrack>
    </Tracks>
  </LiveSet>
</Ableton>
)";

} // namespace

// A track's own automation is cut with the Time of each event it moves as a slot, and is
// otherwise held as its take from the tree holds it. Events the move would not reach (those of a
// second Automation or Events of an envelope) keep the list in the tree.
TEST(CutLists, TrackAutomationHoldsTheTimesOfItsEvents)
{
    const std::vector<CutListKind> kinds { { "Envelopes", 5, 4, nullptr, "AutomationEnvelopes", true } };
    const std::string events = "\n                </Events>";
    const std::string automation = "\n              </Automation>";
    struct Case {
        const char* what;
        std::string text;
        bool cut;
    };
    std::string secondEvents(kAutomationSet), secondAutomation(kAutomationSet);
    secondEvents.insert(secondEvents.find(events) + events.size(), "\n                <Events />");
    secondAutomation.insert(secondAutomation.find(automation) + automation.size(), "\n              <Automation />");
    const Case cases[] = {
        { "events of one Automation", std::string(kAutomationSet), true },
        { "a second Events", secondEvents, false },
        { "a second Automation", secondAutomation, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = tabbed(c.text, false);
        const CutText cutText = cutOf(text, kinds);
        const CutLists& cut = cutText.cut;
        if (!c.cut) {
            EXPECT_TRUE(cut.lists.empty());
            EXPECT_EQ(cutText.kept(), text);
            continue;
        }
        ASSERT_EQ(cut.lists.size(), 1u);
        const HeldChildren& held = cut.lists[0];
        std::vector<std::string> times;
        HeldChildren others = held;
        std::erase_if(others.places, [&](const HeldSlot& s) {
            HeldDigits digits;
            if (s.kind == HeldSlot::Kind::time)
                times.emplace_back(held.value(s, digits));
            return s.kind == HeldSlot::Kind::time;
        });
        EXPECT_EQ(times, (std::vector<std::string> { "-63072000", "2.5", "8" }));

        const auto tree = ALSDocument::fromXMLText(text);
        std::optional<HeldChildren> taken = takeChildren(tree->root().element("LiveSet/Tracks/AudioTrack/AutomationEnvelopes/Envelopes"), {}, namesNoTrack);
        ASSERT_TRUE(taken);
        EXPECT_EQ(held.text(), taken->text());
        EXPECT_EQ(slotTexts(others), slotTexts(*taken));
    }
}
