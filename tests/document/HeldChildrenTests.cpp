// Device lists held outside the tree as text: every whole-set pass must read and write them as it
// would the tree, and the set must be written the same, byte for byte.
#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/HeldChildren.h"
#include "document/LiveXmlWriter.h"
#include "merger/TrackRoutings.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

using namespace ALSMerger;

namespace {

// Live's indentation, kept readable here: each two leading spaces of a line become a tab.
std::string heldTabbed(std::string_view text)
{
    std::string out;
    bool lineStart = true;
    for (size_t k = 0; k < text.size(); ++k) {
        if (lineStart && text[k] == ' ' && k + 1 < text.size() && text[k + 1] == ' ') {
            out += '\t';
            ++k;
            continue;
        }
        lineStart = text[k] == '\n' || (lineStart && text[k] == '\t');
        out += text[k];
    }
    return out;
}

// Four tracks whose device lists hold what each pass rewrites: targets repeating Ids of other
// lists and of the tree (207 named by a PointeeId in a list), elements without Ids (alone, in
// groups directly under Devices and deeper, numbered out of text order), sibling repeats at
// several depths, Ids "0", "-3" and "x1", a BranchDeviceId, and side-chains from tracks the set
// holds and does not hold (77, 66). The highest Id, 950, is in a list. The tree between the lists
// has its own repeats and Ids to give, so a list's work must come in its place.
constexpr std::string_view kHeldLiveSet = R"(<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="5" MinorVersion="12.0_12049" SchemaChangeCount="3" Creator="Ableton Live 12.0" Revision="">
  <LiveSet>
    <NextPointeeId Value="400" />
    <OverwriteProtectionNumber Value="3073" />
    <LomId Value="0" />
    <Tracks>
      <GroupTrack Id="20">
        <LomId Value="0" />
        <Name>
          <EffectiveName Value="Band" />
        </Name>
        <TrackGroupId Value="-1" />
        <DeviceChain>
          <AudioOutputRouting>
            <Target Value="AudioOut/Main" />
            <UpperDisplayString Value="Main" />
            <LowerDisplayString Value="" />
          </AudioOutputRouting>
          <Mixer>
            <Volume>
              <AutomationTarget Id="101">
                <LockEnvelope Value="0" />
              </AutomationTarget>
              <ModulationTarget Id="102">
                <LockEnvelope Value="0" />
              </ModulationTarget>
            </Volume>
          </Mixer>
          <DeviceChain>
            <Devices>
              <AudioEffectGroupDevice Id="31">
                <LomId Value="0" />
                <On>
                  <AutomationTarget Id="207">
                    <LockEnvelope Value="0" />
                  </AutomationTarget>
                </On>
                <Branches>
                  <AudioEffectBranch Id="0">
                    <DeviceChain>
                      <AudioToAudioDeviceChain>
                        <Devices>
                          <Compressor2 Id="32">
                            <Threshold>
                              <AutomationTarget Id="101" />
                              <ModulationTarget Id="208" />
                            </Threshold>
                            <Ratio>
                              <AutomationTarget />
                            </Ratio>
                          </Compressor2>
                        </Devices>
                      </AudioToAudioDeviceChain>
                    </DeviceChain>
                    <Pointee />
                    <Pointee />
                  </AudioEffectBranch>
                  <AudioEffectBranch Id="0">
                    <DeviceChain>
                      <AudioToAudioDeviceChain>
                        <Devices>
                          <Compressor2 Id="32">
                            <Threshold>
                              <AutomationTarget Id="208" />
                              <VolumeModulationTarget Id="x1" />
                            </Threshold>
                            <SideChain>
                              <RoutedInput>
                                <Routable>
                                  <Target Value="AudioIn/Track.8/PostFxOut" />
                                  <UpperDisplayString Value="Kick" />
                                  <LowerDisplayString Value="Post FX" />
                                </Routable>
                              </RoutedInput>
                            </SideChain>
                          </Compressor2>
                        </Devices>
                      </AudioToAudioDeviceChain>
                    </DeviceChain>
                  </AudioEffectBranch>
                </Branches>
                <MacroControls.0>
                  <AutomationTarget Id="209" />
                </MacroControls.0>
                <MacroMapping>
                  <PointeeId Value="207" />
                </MacroMapping>
                <BranchDeviceId Value="32" />
              </AudioEffectGroupDevice>
            </Devices>
            <SignalModulations />
          </DeviceChain>
        </DeviceChain>
      </GroupTrack>
      <AudioTrack Id="8">
        <LomId Value="0" />
        <Name>
          <EffectiveName Value="Kick" />
        </Name>
        <AutomationEnvelopes>
          <Envelopes>
            <AutomationEnvelope Id="0">
              <EnvelopeTarget>
                <PointeeId Value="103" />
              </EnvelopeTarget>
            </AutomationEnvelope>
          </Envelopes>
        </AutomationEnvelopes>
        <TrackGroupId Value="20" />
        <DeviceChain>
          <AudioOutputRouting>
            <Target Value="AudioOut/Track.20/TrackIn" />
            <UpperDisplayString Value="Band" />
            <LowerDisplayString Value="" />
          </AudioOutputRouting>
          <Mixer>
            <Volume>
              <AutomationTarget Id="101">
                <LockEnvelope Value="0" />
              </AutomationTarget>
              <ModulationTarget Id="207">
                <LockEnvelope Value="0" />
              </ModulationTarget>
            </Volume>
            <Speaker>
              <AutomationTarget Id="103" />
              <ModulationTarget Id="103" />
            </Speaker>
            <Pan>
              <ModulationTarget />
            </Pan>
          </Mixer>
          <DeviceChain>
            <Devices>
              <Eq8 Id="0">
                <LomId Value="0" />
                <On>
                  <AutomationTarget Id="207" />
                </On>
                <Bands.0>
                  <ParameterA>
                    <Gain>
                      <AutomationTarget Id="210" />
                      <ModulationTarget Id="210" />
                    </Gain>
                  </ParameterA>
                </Bands.0>
              </Eq8>
              <Reverb>
                <On>
                  <AutomationTarget>
                    <LockEnvelope Value="0" />
                  </AutomationTarget>
                </On>
                <ControllerTargets.0 />
              </Reverb>
              <Compressor2 Id="0">
                <Threshold>
                  <AutomationTarget Id="-3" />
                  <ModulationTarget Id="0" />
                </Threshold>
              </Compressor2>
              <Reverb />
            </Devices>
            <SignalModulations />
          </DeviceChain>
        </DeviceChain>
      </AudioTrack>
      <MidiTrack Id="12">
        <LomId Value="0" />
        <Name>
          <EffectiveName Value="Keys" />
        </Name>
        <TrackGroupId Value="20" />
        <DeviceChain>
          <MidiOutputRouting>
            <Target Value="MidiOut/None" />
            <UpperDisplayString Value="No Output" />
            <LowerDisplayString Value="" />
          </MidiOutputRouting>
          <Mixer>
            <Volume>
              <AutomationTarget Id="105" />
              <ModulationTarget Id="102" />
            </Volume>
          </Mixer>
          <DeviceChain>
            <Devices>
              <MxDeviceMidiEffect Id="35">
                <LomId Value="0" />
                <On>
                  <AutomationTarget Id="103" />
                </On>
                <MidiOutput>
                  <Routable>
                    <Target Value="MidiOut/Track.66/TrackIn" />
                    <UpperDisplayString Value="Lead" />
                    <LowerDisplayString Value="Track In" />
                  </Routable>
                </MidiOutput>
                <Events>
                  <FloatEvent Id="37" Time="0" Value="1" />
                  <FloatEvent Id="37" Time="4" Value="0" />
                  <FloatEvent Time="8" Value="1" />
                </Events>
              </MxDeviceMidiEffect>
              <InstrumentGroupDevice Id="36">
                <Branches>
                  <InstrumentBranch Id="1">
                    <DeviceChain>
                      <MidiToAudioDeviceChain Id="0">
                        <Devices>
                          <OriginalSimpler Id="33">
                            <SampleRef>
                              <WarpMarkers>
                                <WarpMarker Id="0" SecTime="0" BeatTime="0" />
                                <WarpMarker Id="0" SecTime="0.5" BeatTime="1" />
                              </WarpMarkers>
                            </SampleRef>
                            <Pitch>
                              <TranspositionModulationTarget Id="105" />
                            </Pitch>
                          </OriginalSimpler>
                        </Devices>
                      </MidiToAudioDeviceChain>
                    </DeviceChain>
                  </InstrumentBranch>
                  <InstrumentBranch Id="1" />
                </Branches>
                <BranchDeviceId Value="33" />
              </InstrumentGroupDevice>
            </Devices>
            <SignalModulations />
          </DeviceChain>
        </DeviceChain>
      </MidiTrack>
      <AudioTrack Id="15">
        <LomId Value="0" />
        <Name>
          <EffectiveName Value="Bass" />
        </Name>
        <TrackGroupId Value="-1" />
        <DeviceChain>
          <AudioOutputRouting>
            <Target Value="AudioOut/Main" />
            <UpperDisplayString Value="Main" />
            <LowerDisplayString Value="" />
          </AudioOutputRouting>
          <Mixer>
            <Volume>
              <AutomationTarget Id="106" />
              <ModulationTarget Id="0" />
            </Volume>
          </Mixer>
          <DeviceChain>
            <Devices>
              <Compressor2 Id="39">
                <LomId Value="0" />
                <Threshold>
                  <AutomationTarget Id="106" />
                  <ModulationTarget Id="0" />
                </Threshold>
                <SideChain>
                  <RoutedInput>
                    <Routable>
                      <Target Value="AudioIn/Track.77/PostFxOut" />
                      <UpperDisplayString Value="Snare" />
                      <LowerDisplayString Value="Post FX" />
                    </Routable>
                  </RoutedInput>
                </SideChain>
              </Compressor2>
              <Gate Id="39">
                <SideChain>
                  <RoutedInput>
                    <Routable>
                      <Target Value="AudioIn/Track.12/PreFxOut" />
                      <UpperDisplayString Value="Keys" />
                      <LowerDisplayString Value="Pre FX" />
                    </Routable>
                  </RoutedInput>
                </SideChain>
                <Pointee Id="950" />
              </Gate>
            </Devices>
            <SignalModulations />
          </DeviceChain>
        </DeviceChain>
      </AudioTrack>
    </Tracks>
    <MainTrack>
      <DeviceChain>
        <Mixer>
          <Tempo>
            <AutomationTarget Id="110" />
            <ModulationTarget Id="208" />
          </Tempo>
        </Mixer>
      </DeviceChain>
    </MainTrack>
    <Scenes>
      <Scene Id="0" />
      <Scene Id="0" />
      <Scene />
    </Scenes>
  </LiveSet>
</Ableton>
)";

// Names a merge keeps in the tree: a track's own routings reset otherwise than a device's, and a
// groove keeps its Id through a renumber.
const std::unordered_set<std::string_view>& heldRefusedNames()
{
    static const std::unordered_set<std::string_view> names { "AudioOutputRouting", "AudioInputRouting", "MidiInputRouting",
                                                              "MidiOutputRouting", "Groove", "AudioClip", "MidiClip" };
    return names;
}

bool heldNamesTrack(const char* target)
{
    return routedTrackId(target).has_value();
}

std::vector<XMLElement> heldDeviceListsOf(const ALSDocument& doc)
{
    std::vector<XMLElement> lists;
    for (const XMLElement& track : doc.root().element("LiveSet/Tracks").childElements())
        lists.push_back(track.element("DeviceChain/DeviceChain/Devices"));
    return lists;
}

// The set with every track's device list held; `taken` counts the lists held.
std::unique_ptr<ALSDocument> heldLoad(const std::string& text, size_t& taken)
{
    auto doc = ALSDocument::fromXMLText(text);
    taken = 0;
    for (const XMLElement& devices : heldDeviceListsOf(*doc))
        if (std::optional<HeldChildren> children = takeChildren(devices, heldRefusedNames(), heldNamesTrack)) {
            doc->heldLists().hold(devices, std::move(*children));
            ++taken;
        }
    return doc;
}

using HeldPasses = std::function<std::vector<int64_t>(const XMLElement& root, const HeldLists* held)>;

struct HeldPassCase {
    const char* name;
    HeldPasses run;
    // Whether the passes rewrite the set (highestId only reads it).
    bool edits = true;
};

std::string heldWritten(const XMLElement& element)
{
    std::string out;
    livexml::writeNode(element.node(), livexml::Layout(), [&](const char* data, size_t size) { out.append(data, size); });
    return out;
}

// What a document writes between its first <Devices> and its last </Devices>.
std::string heldInner(const ALSDocument& doc)
{
    const std::string text = doc.xmlText();
    const size_t open = text.find("<Devices>");
    const size_t close = text.rfind("</Devices>");
    if (open == std::string::npos || close == std::string::npos)
        return "<no list>";
    return text.substr(open + 9, close - open - 9);
}

} // namespace

TEST(HeldChildren, PassesReadHeldListsAsTheTree)
{
    const std::string text = heldTabbed(kHeldLiveSet);
    const HeldPassCase cases[] = {
        { "fill",
          [](const XMLElement& root, const HeldLists* held) {
              int64_t counter = 1000;
              fillMissingIds(root, counter, held);
              return std::vector<int64_t> { counter };
          } },
        { "refresh",
          [](const XMLElement& root, const HeldLists* held) {
              int64_t counter = 1000;
              refreshRepeatedTargetIds(root, counter, held);
              return std::vector<int64_t> { counter };
          } },
        { "renumber", [](const XMLElement& root, const HeldLists* held) { return std::vector<int64_t> { renumberIdsAndTrackRoutings(root, held) }; } },
        { "reset dangling routings",
          [](const XMLElement& root, const HeldLists* held) {
              resetDanglingTrackRoutings(root, true, held);
              return std::vector<int64_t> {};
          } },
        { "dedupe", [](const XMLElement& root, const HeldLists* held) { return std::vector<int64_t> { dedupeSiblingIdsAboveHighest(root, held) }; } },
        { "highest Id", [](const XMLElement& root, const HeldLists* held) { return std::vector<int64_t> { highestId(root, held) }; }, false },
        { "the merge's order",
          [](const XMLElement& root, const HeldLists* held) {
              int64_t counter = 1000;
              std::vector<int64_t> results;
              fillMissingIds(root, counter, held);
              results.push_back(counter);
              refreshRepeatedTargetIds(root, counter, held);
              results.push_back(counter);
              results.push_back(renumberIdsAndTrackRoutings(root, held));
              resetDanglingTrackRoutings(root, true, held);
              results.push_back(dedupeSiblingIdsAboveHighest(root, held));
              return results;
          } },
        // Ids given over the highest the set holds after a renumber, most of them targets': the
        // refresh then reads the targets given Ids in the lists.
        { "dedupe and renumber, then fill over the highest Ids and refresh",
          [](const XMLElement& root, const HeldLists* held) {
              std::vector<int64_t> results { dedupeSiblingIdsAboveHighest(root, held), renumberIdsAndTrackRoutings(root, held) };
              int64_t counter = results.back() - 10;
              fillMissingIds(root, counter, held);
              results.push_back(counter);
              refreshRepeatedTargetIds(root, counter, held);
              results.push_back(counter);
              return results;
          } },
    };

    {
        size_t taken = 0;
        const auto doc = heldLoad(text, taken);
        ASSERT_EQ(taken, 4u);
        // Written in place, the held lists give the text read.
        EXPECT_EQ(doc->xmlText(), text);
        // Some list is numbered out of text order (a group under Devices before the targets of its
        // first device): a fill in text order would differ.
        bool outOfTextOrder = false;
        for (const XMLElement& devices : heldDeviceListsOf(*doc)) {
            const HeldChildren* held = doc->heldLists().of(devices);
            ASSERT_NE(held, nullptr);
            outOfTextOrder = outOfTextOrder || !std::is_sorted(held->missingIds.begin(), held->missingIds.end());
        }
        EXPECT_TRUE(outOfTextOrder);
    }

    for (const HeldPassCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tree = ALSDocument::fromXMLText(text);
        size_t taken = 0;
        const auto held = heldLoad(text, taken);
        ASSERT_EQ(taken, 4u);

        const std::vector<int64_t> expected = c.run(tree->root(), nullptr);
        const std::string expectedText = tree->xmlText();
        if (c.edits)
            EXPECT_NE(expectedText, text) << "the passes change nothing here";

        EXPECT_EQ(c.run(held->root(), held->heldListsOrNull()), expected);
        EXPECT_EQ(held->xmlText(), expectedText) << "held lists written in place";
        held->restoreAllHeld();
        EXPECT_EQ(held->xmlText(), expectedText) << "held lists parsed back into the tree";

        // The lists matter to these passes: passed over, they leave another set or result.
        size_t skippedTaken = 0;
        const auto skipped = heldLoad(text, skippedTaken);
        const std::vector<int64_t> skippedResult = c.run(skipped->root(), nullptr);
        skipped->restoreAllHeld();
        EXPECT_TRUE(skippedResult != expected || skipped->xmlText() != expectedText) << "the fixture gives the passes nothing to do in the lists";
    }
}

TEST(HeldChildren, KeepsInTheTreeWhatItCannotHoldExactly)
{
    struct Refusal {
        const char* name;
        // Devices that cannot be held, and a twin without the fault that can.
        std::string devices;
        std::string twin;
        bool accepted = true;
    };
    const Refusal refusals[] = {
        { "a name kept in the tree", R"(<Eq8 Id="1"><AudioOutputRouting><Target Value="AudioOut/Main" /></AudioOutputRouting></Eq8>)",
          R"(<Eq8 Id="1"><Routing><Target Value="AudioOut/Main" /></Routing></Eq8>)" },
        { "a comment among the devices", "<Eq8 Id=\"1\" />\n\t<!-- kept -->\n\t<Reverb Id=\"2\" />", "<Eq8 Id=\"1\" />\n\t<Reverb Id=\"2\" />" },
        { "a comment in a device", R"(<Eq8 Id="1"><!-- kept --><On /></Eq8>)", R"(<Eq8 Id="1"><On /></Eq8>)" },
        { "text between devices", "<Eq8 Id=\"1\" />stray<Reverb Id=\"2\" />", "<Eq8 Id=\"1\" />\n\t<Reverb Id=\"2\" />" },
        { "an Id written with &amp;", R"(<Eq8 Id="a&amp;b" />)", R"(<Eq8 Id="ab" />)" },
        { "an Id written with &quot;", R"(<Eq8 Id="a&quot;b" />)", R"(<Eq8 Id="ab" />)" },
        { "a reference written with &lt;", R"(<Eq8 Id="1"><PointeeId Value="1&lt;2" /></Eq8>)", R"(<Eq8 Id="1"><PointeeId Value="12" /></Eq8>)" },
        { "a value with a character the writer leaves out", R"(<Eq8 Id="1"><UserName Value="a&#x1;b" /></Eq8>)",
          R"(<Eq8 Id="1"><UserName Value="ab" /></Eq8>)" },
        { "an element with two Ids", R"(<Eq8 Id="1" Id="2" />)", R"(<Eq8 Id="1" Ids="2" />)" },
        { "a display string before its target",
          R"(<Gate Id="1"><Routable><UpperDisplayString Value="Kick" /><Target Value="AudioIn/Track.8/PostFxOut" /><LowerDisplayString Value="Post FX" /></Routable></Gate>)",
          R"(<Gate Id="1"><Routable><Target Value="AudioIn/Track.8/PostFxOut" /><UpperDisplayString Value="Kick" /><LowerDisplayString Value="Post FX" /></Routable></Gate>)" },
        { "a second target naming a track",
          R"(<Gate Id="1"><Routable><Target Value="AudioIn/None" /><Target Value="AudioIn/Track.8/PostFxOut" /><UpperDisplayString Value="Kick" /></Routable></Gate>)",
          R"(<Gate Id="1"><Routable><Target Value="AudioIn/Track.8/PostFxOut" /><Target Value="AudioIn/None" /><UpperDisplayString Value="Kick" /></Routable></Gate>)" },
        { "a display string without a value",
          R"(<Gate Id="1"><Routable><Target Value="AudioIn/Track.8/PostFxOut" /><UpperDisplayString /><LowerDisplayString Value="Post FX" /></Routable></Gate>)",
          R"(<Gate Id="1"><Routable><Target Value="AudioIn/Track.8/PostFxOut" /><UpperDisplayString Value="" /><LowerDisplayString Value="Post FX" /></Routable></Gate>)" },
        { "a target naming a track right in the list", R"(<Target Value="AudioIn/Track.8/PostFxOut" />)", R"(<Target Value="AudioIn/None" />)" },
        { "children the caller turns down", R"(<Eq8 Id="1" />)", R"(<Eq8 Id="1" />)", false },
    };
    const std::unordered_set<std::string_view> refused { "AudioOutputRouting" };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        for (const bool twin : { false, true }) {
            SCOPED_TRACE(twin ? "twin" : "refused");
            const auto doc = ALSDocument::fromXMLText("<Devices>\n\t" + (twin ? r.twin : r.devices) + "\n</Devices>");
            const XMLElement devices = doc->root();
            const std::string before = heldWritten(devices);
            int asked = 0;
            const bool accept = twin || r.accepted;
            const std::optional<HeldChildren> held = takeChildren(devices, refused, heldNamesTrack, [&](const HeldChildren& children) {
                ++asked;
                EXPECT_FALSE(children.text.empty());
                return accept;
            });
            if (!twin) {
                EXPECT_FALSE(held.has_value());
                EXPECT_EQ(heldWritten(devices), before);
                if (!r.accepted)
                    EXPECT_EQ(asked, 1);
                continue;
            }
            ASSERT_TRUE(held.has_value());
            EXPECT_FALSE(devices.node().first_child());
            EXPECT_EQ("<Devices>" + held->written() + "</Devices>", before);
        }
    }
}

TEST(HeldChildren, WritesEachSlotWhereTheTreeWouldHaveIt)
{
    // Ids to give in groups under Devices and under Events, and a target of the first Reverb
    // between them in the text; an Id, a reference and a routing to rewrite; a value the writer
    // escapes, which is no slot.
    const std::string text = heldTabbed(R"(<Devices>
  <Reverb>
    <On>
      <AutomationTarget>
        <LockEnvelope Value="0" />
      </AutomationTarget>
    </On>
  </Reverb>
  <Eq8 Id="7">
    <UserName Value="a &amp; &quot;b&quot;" />
    <Events>
      <FloatEvent Time="0" Value="1" />
      <FloatEvent Time="1" Value="0" />
    </Events>
    <SideChain>
      <Routable>
        <Target Value="AudioIn/Track.8/PostFxOut" />
        <UpperDisplayString Value="Kick" />
        <LowerDisplayString Value="Post FX" />
      </Routable>
    </SideChain>
    <MacroMapping>
      <PointeeId Value="7" />
    </MacroMapping>
  </Eq8>
  <Reverb />
</Devices>)");
    const auto doc = ALSDocument::fromXMLText(text);
    const auto tree = ALSDocument::fromXMLText(text);
    const std::string inner = heldInner(*doc);

    std::optional<HeldChildren> held = takeChildren(doc->root(), {}, heldNamesTrack);
    ASSERT_TRUE(held.has_value());
    EXPECT_FALSE(doc->root().node().first_child());
    EXPECT_EQ(held->text, inner);
    EXPECT_EQ(held->written(), inner);

    // The Ids the fill gives, in its order, 1 to 5.
    ASSERT_EQ(held->missingIds.size(), 5u);
    for (size_t k = 0; k < held->missingIds.size(); ++k) {
        HeldSlot& slot = held->places[held->missingIds[k]];
        slot.value = std::to_string(k + 1);
        slot.present = true;
    }
    int64_t counter = 0;
    fillMissingIds(tree->root(), counter);
    EXPECT_EQ(held->written(), heldInner(*tree));
    const std::string filled = held->written();
    for (const char* given : { "<Reverb Id=\"1\">", "<Reverb Id=\"2\" />", "<AutomationTarget Id=\"3\">", "<FloatEvent Time=\"0\" Value=\"1\" Id=\"4\" />",
                               "<FloatEvent Time=\"1\" Value=\"0\" Id=\"5\" />" })
        EXPECT_NE(filled.find(given), std::string::npos) << given;

    // The Id, the reference and a reset routing, longer and shorter than they were.
    XMLElement eq8 = tree->root().firstChild("Eq8");
    eq8.setAttribute("Id", "1234567");
    eq8.element("MacroMapping/PointeeId").setAttribute("Value", "1234567");
    const XMLElement routable = eq8.element("SideChain/Routable");
    routable.firstChild("Target").setAttribute("Value", "AudioIn/None");
    routable.firstChild("UpperDisplayString").setAttribute("Value", "No Output");
    routable.firstChild("LowerDisplayString").setAttribute("Value", "");
    int routings = 0;
    for (HeldSlot& slot : held->places) {
        if ((slot.kind == HeldSlot::Kind::id && !slot.inserted) || slot.kind == HeldSlot::Kind::reference) {
            EXPECT_EQ(slot.value, "7");
            slot.value = "1234567";
        } else if (slot.kind == HeldSlot::Kind::routing) {
            ++routings;
            slot.value = "AudioIn/None";
            ASSERT_LT(slot.upper, held->places.size());
            ASSERT_LT(slot.lower, held->places.size());
            held->places[slot.upper].value = "No Output";
            held->places[slot.lower].value = "";
        }
    }
    EXPECT_EQ(routings, 1);
    EXPECT_EQ(held->written(), heldInner(*tree));
}
