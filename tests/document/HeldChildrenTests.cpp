// Device lists held outside the tree as text: every whole-set pass must read and write them as it
// would the tree, and the set must be written the same, byte for byte.
#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/FoldedLayout.h"
#include "document/HeldChildren.h"
#include "document/LiveXmlWriter.h"
#include "merger/TrackRoutings.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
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
    // An odd leading space stays. Three spaces before a tag become a tab and one space, because
    // the last space has no second one to pair with and ends the line's start. Spaces further
    // along a line, as in "Ableton Live 12.0", are copied as they are.
    std::string out;
    bool lineStart = true;
    for (size_t k = 0; k < text.size(); ++k) {
        if (lineStart && text[k] == ' ' && k + 1 < text.size() && text[k + 1] == ' ') {
            out += '\t';
            // Steps over the second space of the pair, and the loop steps over the first. Going on
            // from here leaves lineStart true, so the next pair of the same indentation is folded
            // too: four spaces give two tabs, six give three.
            ++k;
            continue;
        }
        // An LF opens a new line's start, a tab already in the text keeps it open, and another
        // character closes it until the next LF.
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
    // The views point at string literals, which live as long as the program, so the set can be
    // static and handed out by reference. The same names go to takeChildren and to cutDeviceLists,
    // since the two can agree on what to hold only if they refuse the same elements.
    static const std::unordered_set<std::string_view> names { "AudioOutputRouting", "AudioInputRouting", "MidiInputRouting",
                                                              "MidiOutputRouting", "Groove", "AudioClip", "MidiClip" };
    return names;
}

// Fits routedTrackId to the yes-or-no callback that takeChildren and cutDeviceLists ask. In these
// fixtures "AudioIn/Track.8/PostFxOut" is a target that names a track, and "AudioIn/None" is one
// that does not.
bool heldNamesTrack(const char* target)
{
    return routedTrackId(target).has_value();
}

// The Devices element of each track, in the order of the tracks. Device lists nested in the
// branches of a group device are not given on their own, as they are part of the outer list and go
// with its text. Each track of a fixture needs the path DeviceChain/DeviceChain/Devices.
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
    // Set to zero here, so a caller may pass the same variable again without the counts adding up.
    taken = 0;
    // The Devices elements are gathered before the first take, so emptying one list cannot disturb
    // the walk over the tracks. A list that takeChildren refuses gives no value: it stays in the
    // tree and is not counted, which is why the tests check `taken` before they rely on the lists
    // being held.
    for (const XMLElement& devices : heldDeviceListsOf(*doc))
        if (std::optional<HeldChildren> children = takeChildren(devices, heldRefusedNames(), heldNamesTrack)) {
            // The emptied Devices element stays in the tree as the list's place and is the key
            // under which the held text is kept, so of() can find the list again from the element.
            doc->heldLists().hold(devices, std::move(*children));
            ++taken;
        }
    return doc;
}

using HeldPasses = std::function<std::vector<int64_t>(const XMLElement& root, const HeldLists* held)>;

// One pass, or a run of passes, that can be made on a plain tree with a null `held` and on a set
// with its lists held. `run` gives back the counters and highest Ids the passes reached, so that a
// pass giving the right text but counting on from another number still fails. A pass without such
// a result gives an empty vector.
struct HeldPassCase {
    const char* name;
    HeldPasses run;
    // Whether the passes rewrite the set (highestId only reads it).
    bool edits = true;
};

// The text of one element with its tags, in the default layout. The writer hands its output to the
// callback with a pointer and a size, and the pieces are joined here in the order they come.
std::string heldWritten(const XMLElement& element)
{
    std::string out;
    livexml::writeNode(element.node(), livexml::Layout(), [&](const char* data, size_t size) { out.append(data, size); });
    return out;
}

// What a document writes between its first <Devices> and its last </Devices>.
std::string heldInner(const ALSDocument& doc)
{
    // For a document whose root is a device list, this is the whole content of that list, nested
    // lists included, because the first opening tag is paired with the last closing one. The 9
    // added below is the length of "<Devices>", so the text starts just behind the tag.
    const std::string text = doc.xmlText();
    const size_t open = text.find("<Devices>");
    const size_t close = text.rfind("</Devices>");
    if (open == std::string::npos || close == std::string::npos)
        return "<no list>";
    return text.substr(open + 9, close - open - 9);
}

} // namespace

// The plain tree is the measure: each case runs on it first, and its results and written text are
// what the same case must give with the lists held. A new whole-set pass that reads held lists
// belongs in the table below, alone and, where it is part of a sequence, in its place there.
TEST(HeldChildren, PassesReadHeldListsAsTheTree)
{
    const std::string text = heldTabbed(kHeldLiveSet);
    const HeldPassCase cases[] = {
        { "fill",
          [](const XMLElement& root, const HeldLists* held) {
              // 1000 lies above 950, the highest Id in the fixture, so a number the counter gives
              // cannot be one the set already has. The counter is passed by reference and its end
              // value returned, which shows how many Ids were given.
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
        { "refresh and renumber in one walk",
          [](const XMLElement& root, const HeldLists* held) {
              // The one walk both moves the counter and returns a highest Id. Both are compared,
              // since either could go wrong while the other stays right.
              int64_t counter = 1000;
              const int64_t highest = refreshTargetsAndRenumberIds(root, counter, held);
              return std::vector<int64_t> { counter, highest };
          } },
        { "reset dangling routings",
          [](const XMLElement& root, const HeldLists* held) {
              // This pass has no number to return, so the written text alone decides. The lists
              // name tracks 77 and 66, which the set does not hold, beside 8 and 12, which it
              // does, so a pass that resets too much fails as well as one that resets too little.
              resetDanglingTrackRoutings(root, true, held);
              return std::vector<int64_t> {};
          } },
        { "dedupe", [](const XMLElement& root, const HeldLists* held) { return std::vector<int64_t> { dedupeSiblingIdsAboveHighest(root, held) }; } },
        { "highest Id", [](const XMLElement& root, const HeldLists* held) { return std::vector<int64_t> { highestId(root, held) }; }, false },
        { "the merge's order",
          [](const XMLElement& root, const HeldLists* held) {
              // One counter runs through the fill and the refresh, so the refresh goes on from the
              // last Id the fill gave and does not give it twice. The number reached is noted
              // after the steps that have one, so a difference shows at the step where it arose
              // and not just in the final text.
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
              // The dedupe runs before the renumber: expressions in a braced list are evaluated
              // from left to right, which arguments in parentheses would not promise. The
              // renumber's result is therefore the last in the vector.
              std::vector<int64_t> results { dedupeSiblingIdsAboveHighest(root, held), renumberIdsAndTrackRoutings(root, held) };
              // The counter starts ten below what the renumber returned, so the fill gives numbers
              // close to those the set already holds. The fill counts up before it gives an Id: a
              // result of 60 would make the counter 50 and the first Id given 51.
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
        // An assertion that ends the test, because a list refused by takeChildren would stay in
        // the tree and the checks after it would compare the tree with itself.
        ASSERT_EQ(taken, 4u);
        // Written in place, the held lists give the text read.
        EXPECT_EQ(doc->xmlText(), text);
        // Some list is numbered out of text order (a group under Devices before the targets of its
        // first device): a fill in text order would differ.
        bool outOfTextOrder = false;
        for (const XMLElement& devices : heldDeviceListsOf(*doc)) {
            // The lookup goes by the Devices element and gives null for a list that is not held,
            // so the pointer is checked before its slots are read.
            const HeldChildren* held = doc->heldLists().of(devices);
            ASSERT_NE(held, nullptr);
            // missingIds lists positions in `places`, in the order in which the fill numbers them,
            // while `places` itself follows the text. A sorted vector would mean the two orders
            // agree. With a device, a target inside it and then a second device, all without Ids,
            // the fill takes both devices before the target, so the positions come as 0, 2, 1.
            outOfTextOrder = outOfTextOrder || !std::is_sorted(held->missingIds.begin(), held->missingIds.end());
        }
        EXPECT_TRUE(outOfTextOrder);
    }

    for (const HeldPassCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both documents are parsed anew for each case, since most passes rewrite the set and a
        // case must not start from what the one before it left.
        const auto tree = ALSDocument::fromXMLText(text);
        size_t taken = 0;
        const auto held = heldLoad(text, taken);
        ASSERT_EQ(taken, 4u);

        // With the whole set in the tree there are no held lists to pass, so null is given. The
        // text is written out at once, before the held document is touched.
        const std::vector<int64_t> expected = c.run(tree->root(), nullptr);
        const std::string expectedText = tree->xmlText();
        // Guards the fixture: if the passes changed nothing, equal texts below would prove
        // nothing. The highest Id case is exempt, as it just reads.
        if (c.edits)
            EXPECT_NE(expectedText, text) << "the passes change nothing here";

        // The result is compared first, then the text twice: written with the lists still held,
        // and again once they are parsed back. The two can fail apart, for example when a slot's
        // new value is written properly in place but its text does not parse back to the same
        // elements.
        EXPECT_EQ(c.run(held->root(), held->heldListsOrNull()), expected);
        EXPECT_EQ(held->xmlText(), expectedText) << "held lists written in place";
        held->restoreAllHeld();
        EXPECT_EQ(held->xmlText(), expectedText) << "held lists parsed back into the tree";

        // The lists matter to these passes: passed over, they leave another set or result.
        size_t skippedTaken = 0;
        // A third document with its lists held, on which the passes run without being told of
        // them. Its lists then come back as they were read, so if the numbers and the text still
        // equalled the expected ones, the case would not depend on the lists at all.
        const auto skipped = heldLoad(text, skippedTaken);
        const std::vector<int64_t> skippedResult = c.run(skipped->root(), nullptr);
        skipped->restoreAllHeld();
        EXPECT_TRUE(skippedResult != expected || skipped->xmlText() != expectedText) << "the fixture gives the passes nothing to do in the lists";
    }
}

// Each row pairs devices that must be refused with a twin that differs in the fault and must be
// taken. The twin shows that the refusal is due to the fault named and not to something else in
// the row's text.
TEST(HeldChildren, KeepsInTheTreeWhatItCannotHoldExactly)
{
    struct Refusal {
        const char* name;
        // Devices that cannot be held, and a twin without the fault that can.
        std::string devices;
        std::string twin;
        // What the caller's callback answers for the refused devices. It is false just for the row
        // where nothing is wrong with the devices and the caller itself says no.
        bool accepted = true;
        // An edit after the load, for what no parse reads (the load leaves out what the writer would).
        std::function<void(const XMLElement&)> edit {};
    };
    // Two rows have the same text for devices and twin. In one of them an edit after the parse
    // brings in the fault, in the other the caller's answer is the fault. A new row needs a twin
    // that is as close to its devices as the fault allows, or it no longer shows what the refusal
    // hangs on.
    const Refusal refusals[] = {
        { "a name kept in the tree", R"(<Eq8 Id="1"><AudioOutputRouting><Target Value="AudioOut/Main" /></AudioOutputRouting></Eq8>)",
          R"(<Eq8 Id="1"><Routing><Target Value="AudioOut/Main" /></Routing></Eq8>)" },
        { "a comment among the devices", "<Eq8 Id=\"1\" />\n\t<!-- kept -->\n\t<Reverb Id=\"2\" />", "<Eq8 Id=\"1\" />\n\t<Reverb Id=\"2\" />" },
        { "a comment in a device", R"(<Eq8 Id="1"><!-- kept --><On /></Eq8>)", R"(<Eq8 Id="1"><On /></Eq8>)" },
        { "text between devices", "<Eq8 Id=\"1\" />stray<Reverb Id=\"2\" />", "<Eq8 Id=\"1\" />\n\t<Reverb Id=\"2\" />" },
        { "an Id written with &amp;", R"(<Eq8 Id="a&amp;b" />)", R"(<Eq8 Id="ab" />)" },
        { "an Id written with &quot;", R"(<Eq8 Id="a&quot;b" />)", R"(<Eq8 Id="ab" />)" },
        { "a reference written with &lt;", R"(<Eq8 Id="1"><PointeeId Value="1&lt;2" /></Eq8>)", R"(<Eq8 Id="1"><PointeeId Value="12" /></Eq8>)" },
        { "a value with a character the writer leaves out", R"(<Eq8 Id="1"><UserName Value="ab" /></Eq8>)",
          R"(<Eq8 Id="1"><UserName Value="ab" /></Eq8>)", true,
          [](const XMLElement& devices) { devices.firstDescendant("UserName").setAttribute("Value", "a\x01" "b"); } },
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
    // One refused name is enough here. The first row's twin has the same content under an element
    // named Routing, which is not in the set, and is therefore held.
    const std::unordered_set<std::string_view> refused { "AudioOutputRouting" };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        for (const bool twin : { false, true }) {
            SCOPED_TRACE(twin ? "twin" : "refused");
            // The Devices element is the root of its own small document, so it can be passed to
            // takeChildren directly, without a track around it.
            const auto doc = ALSDocument::fromXMLText("<Devices>\n\t" + (twin ? r.twin : r.devices) + "\n</Devices>");
            const XMLElement devices = doc->root();
            // The edit is made on the refused devices alone. It puts the character 1 into a value
            // through the tree, as the load would have left it out of the text. Its string is
            // written in two pieces because a hex escape reads on through following hex digits,
            // and the b would be taken as one.
            if (!twin && r.edit)
                r.edit(devices);
            // Written after the edit and before the take, so it is the state a refusal must leave
            // untouched and a take must be able to write again.
            const std::string before = heldWritten(devices);
            int asked = 0;
            const bool accept = twin || r.accepted;
            // The callback is handed the children as they would be held and has the last word. Its
            // answer is true for each twin, and `asked` counts the calls, so that the row turned
            // down by the caller can show it was really asked and not refused earlier.
            const std::optional<HeldChildren> held = takeChildren(devices, refused, heldNamesTrack, [&](const HeldChildren& children) {
                ++asked;
                EXPECT_FALSE(children.text().empty());
                return accept;
            });
            // A refusal must leave no trace: no value comes back, and the element writes the same
            // text as before the call. A take that removed some devices before it met the fault
            // would fail here.
            if (!twin) {
                EXPECT_FALSE(held.has_value());
                EXPECT_EQ(heldWritten(devices), before);
                if (!r.accepted)
                    EXPECT_EQ(asked, 1);
                continue;
            }
            ASSERT_TRUE(held.has_value());
            // Once taken, the devices are in the held text and no longer in the tree, so Devices
            // has no child left. The held text between the two tags must then equal what the tree
            // wrote before.
            EXPECT_FALSE(devices.node().first_child());
            EXPECT_EQ("<Devices>" + held->written() + "</Devices>", before);
        }
    }
}

// Two copies of one list are changed side by side, one through its slots and the other through the
// tree, and after each round of changes both must write the same text.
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

    // No names are refused here, so whether the list can be held depends on its content alone.
    std::optional<HeldChildren> held = takeChildren(doc->root(), {}, heldNamesTrack);
    ASSERT_TRUE(held.has_value());
    EXPECT_FALSE(doc->root().node().first_child());
    // text() keeps the layout folded, so it has to be unfolded before it can be compared.
    // written() gives the same text because nothing has been changed and the places for Ids still
    // to be given are not marked present, so they add nothing.
    EXPECT_EQ(livexml::unfoldedLayout(held->text()), inner);
    EXPECT_EQ(held->written(), inner);

    // The Ids the fill gives, in its order, 1 to 5.
    ASSERT_EQ(held->missingIds.size(), 5u);
    for (size_t k = 0; k < held->missingIds.size(); ++k) {
        // missingIds holds positions in `places`, so the slot is reached through both. Going
        // through `places` alone would number the Ids in the order of the text.
        HeldSlot& slot = held->places[held->missingIds[k]];
        HeldChildren::setNumber(slot, int64_t(k + 1));
        // Setting a number is not enough: an Id that was not in the text is written once its slot
        // is marked present.
        slot.present = true;
    }
    // A counter of 0 makes the fill's first Id 1, the number the loop above gave the first slot,
    // so the two copies can be compared byte for byte.
    int64_t counter = 0;
    fillMissingIds(tree->root(), counter);
    EXPECT_EQ(held->written(), heldInner(*tree));
    const std::string filled = held->written();
    // The order, spelled out: both Reverb devices get 1 and 2 before the target inside the first
    // one gets 3, and the events follow with 4 and 5. On a FloatEvent the Id comes behind the
    // attributes it already has.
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
    // Counted by position and not by reference, because displaysOf asks for the routing's position
    // in `places`.
    for (uint32_t k = 0; k < held->places.size(); ++k) {
        HeldSlot& slot = held->places[k];
        // Picks the Id that was in the text and the reference to it, both "7". The Ids given above
        // are inserted slots and are left out, or they would be overwritten with the long number
        // too.
        if ((slot.kind == HeldSlot::Kind::id && !slot.inserted) || slot.kind == HeldSlot::Kind::reference) {
            // Room for the digits of a slot that holds a number. It has to live as long as the
            // view that value() returns is in use. The check after it makes sure that "7" is
            // indeed held as a number and not as text.
            HeldDigits digits;
            EXPECT_EQ(held->value(slot, digits), "7");
            EXPECT_EQ(slot.held, HeldSlot::Held::number);
            held->setValue(slot, "1234567");
        } else if (slot.kind == HeldSlot::Kind::routing) {
            ++routings;
            held->setValue(slot, "AudioIn/None");
            // The display strings belonging to a routing are found by their positions. A routing
            // without one has a position no slot can have, so both are checked against the size
            // before they are used as an index.
            const HeldDisplays shown = held->displaysOf(k);
            ASSERT_LT(shown.upper, held->places.size());
            ASSERT_LT(shown.lower, held->places.size());
            held->setValue(held->places[shown.upper], "No Output");
            held->setValue(held->places[shown.lower], "");
        }
    }
    // The display strings have slots too, but of another kind, so this one side-chain counts as
    // one routing. The count also makes sure the branch above has run at all.
    EXPECT_EQ(routings, 1);
    EXPECT_EQ(held->written(), heldInner(*tree));
}

namespace {

// Lists of other kinds than the set's: a device group without Ids before a device whose Ids to
// give lie deeper, Ids and references of -3, values the writer escapes, file references written
// whole and empty, a side-chain with a second display string, and elements with layout alone.
// Between them, lists both ways keep in the tree (a comment, a track-naming target right in the
// list, a second target naming a track) and a list of layout alone.
constexpr std::string_view kCutVariantSet = R"(<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="5" MinorVersion="12.0_12049" Creator="Ableton Live 12.0">
  <LiveSet>
    <Tracks>
      <AudioTrack Id="3">
        <DeviceChain>
          <DeviceChain>
            <Devices>
              <Reverb>
                <On>
                  <AutomationTarget Id="-3">
                    <LockEnvelope Value="0" />
                  </AutomationTarget>
                  <ModulationTarget />
                </On>
                <UserName Value="Tom &amp; &quot;Jerry&quot;&#x09;&gt; 'x' Café&#x0A;" />
              </Reverb>
              <PluginDevice Id="6">
                <ProcessorState>
                  4E8C080000000000010000006873696E0100
                  00FF &amp; &lt;x&gt; "Café" 'x'
                </ProcessorState>
                <ControllerState />
              </PluginDevice>
              <OriginalSimpler Id="5">
                <Player>
                  <MultiSampleMap>
                    <SampleSlots>
                      <SampleSlot Id="0">
                        <SampleRef>
                          <FileRef>
                            <RelativePath Value="Samples/Kick.wav" />
                            <Path Value="/Users/a/Kick.wav" />
                          </FileRef>
                        </SampleRef>
                      </SampleSlot>
                      <SampleSlot>
                        <SampleRef>
                          <FileRef />
                        </SampleRef>
                      </SampleSlot>
                      <SampleSlot />
                    </SampleSlots>
                  </MultiSampleMap>
                </Player>
                <Events>
                  <FloatEvent Time="0" Value="1" />
                  <EnumEvent Time="0" Value="1" />
                  <FloatEvent Id="4" Time="1" Value="0" />
                  <EnumEvent Time="2" Value="2" />
                  <MidiNoteEvent Time="0" />
                  <MidiNoteEvent Time="1" />
                </Events>
                <ControllerTargets.0 />
                <SideChain>
                  <Routable>
                    <Target Value="AudioIn/Track.9/PostFxOut" />
                    <UpperDisplayString Value="Snare 'B'" />
                    <LowerDisplayString Value="Post FX" />
                    <UpperDisplayString Value="Second" />
                  </Routable>
                </SideChain>
                <MacroMapping>
                  <PointeeId Value="-3" />
                  <TrackGroupId Value="9" />
                </MacroMapping>
                <Pointee Id="12" />
                <Notes>
                </Notes>
              </OriginalSimpler>
              <Reverb />
            </Devices>
          </DeviceChain>
        </DeviceChain>
      </AudioTrack>
      <MidiTrack Id="9">
        <DeviceChain>
          <DeviceChain>
            <Devices>
              <Eq8 Id="1" />
              <!-- kept in the tree -->
            </Devices>
          </DeviceChain>
        </DeviceChain>
      </MidiTrack>
      <AudioTrack Id="10">
        <DeviceChain>
          <DeviceChain>
            <Devices>
            </Devices>
          </DeviceChain>
        </DeviceChain>
      </AudioTrack>
      <AudioTrack Id="11">
        <DeviceChain>
          <DeviceChain>
            <Devices>
              <Target Value="AudioIn/Track.3/PostFxOut" />
            </Devices>
          </DeviceChain>
        </DeviceChain>
      </AudioTrack>
      <ReturnTrack Id="12">
        <DeviceChain>
          <DeviceChain>
            <Devices>
              <Gate>
                <SideChain>
                  <Routable>
                    <Target Value="AudioIn/None" />
                    <UpperDisplayString Value="No Input" />
                    <LowerDisplayString Value="" />
                  </Routable>
                </SideChain>
                <Pointee />
              </Gate>
              <Gate Id="2">
                <Routable>
                  <Target Value="AudioIn/None" />
                  <Target Value="AudioIn/Track.3/PostFxOut" />
                </Routable>
              </Gate>
            </Devices>
          </DeviceChain>
        </DeviceChain>
      </ReturnTrack>
      <ReturnTrack Id="13">
        <DeviceChain>
          <DeviceChain>
            <Devices>
              <Gate>
                <SideChain>
                  <Routable>
                    <Target Value="AudioIn/None" />
                    <UpperDisplayString Value="No Input" />
                    <LowerDisplayString Value="" />
                  </Routable>
                </SideChain>
                <Pointee />
              </Gate>
              <Gate />
            </Devices>
          </DeviceChain>
        </DeviceChain>
      </ReturnTrack>
    </Tracks>
  </LiveSet>
</Ableton>
)";

// The text with every LF as CR LF, as a set saved with Windows line ends has it.
std::string cutCrlf(std::string_view text)
{
    // Meant for text with LF alone. A CR already standing before an LF would be doubled, as each
    // LF gets one whatever comes before it.
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The text without its CRs, for comparing raw text with held text, which has LF alone. It drops a
// lone CR as well as one before an LF, so it suits just those texts in which a CR comes as part of
// a line end.
std::string cutWithoutCr(std::string_view text)
{
    std::string out(text);
    std::erase(out, '\r');
    return out;
}

// A set's text as cutDeviceLists leaves it, and what it gave.
struct CutOutcome {
    // The text after the cut, with a mark for each list taken. It is copied out of the block, so
    // it outlives it.
    std::string text;
    CutLists cut;
};

// A set's text in a block as a load reads it, with room after it.
TextBlock cutBlock(std::string_view text)
{
    // The block is larger than the text by kReadPast, the room a reader may run into behind the
    // end. A block of just the text's size would let such a read leave the allocation. The text's
    // length has to be carried beside the block, since no end is written into it.
    TextBlock block(static_cast<char*>(tressom::allocateLargePaged(text.size() + livexml::kReadPast)));
    std::memcpy(block.get(), text.data(), text.size());
    return block;
}

CutOutcome cutRun(std::string_view text)
{
    TextBlock block = cutBlock(text);
    // Goes in as the length of the text and comes back as the length after the cut, which works in
    // the block itself. The outcome's text is therefore empty at first and is filled once the cut
    // is done.
    size_t size = text.size();
    CutOutcome out { {}, cutDeviceLists(block, size, heldRefusedNames(), heldNamesTrack) };
    EXPECT_LE(size, text.size());
    // The check above does not stop the test, so the smaller of the two sizes is used: should the
    // cut report more than it was given, the copy still stays within the text.
    out.text.assign(block.get(), std::min(size, text.size()));
    return out;
}

// A slot in one line, so that two lists' slots compare field by field with a readable difference.
std::string cutSlotText(const HeldChildren& held, uint32_t k)
{
    // Covers place, parent, kind, flags, display strings and value, so a list cut from the text
    // and one taken from the tree must agree in all of these. A slot at 40 that is 2 long starts
    // with "at 40+2". A field added to HeldSlot is not compared until it is added here.
    const HeldSlot& s = held.places[k];
    const HeldDisplays shown = held.displaysOf(k);
    HeldDigits digits;
    // UINT32_MAX is the position that stands for no display string, and is shown as "none" to keep
    // a failure readable.
    auto index = [](uint32_t k) { return k == UINT32_MAX ? std::string("none") : std::to_string(k); };
    return "at " + std::to_string(s.offset) + "+" + std::to_string(s.length) + " parent " + std::to_string(s.parent) + " kind "
        + std::to_string(int(s.kind)) + (s.inserted ? " inserted" : "") + (s.present ? " present" : "") + (s.target ? " target" : "")
        + (s.pointee ? " pointee" : "") + " upper " + index(shown.upper) + " lower " + index(shown.lower) + " value '" + std::string(held.value(s, digits)) + "'";
}

// In the order of `places`, so comparing two of these vectors also compares how many slots there
// are and how they are ordered.
std::vector<std::string> cutSlotTexts(const HeldChildren& held)
{
    std::vector<std::string> texts;
    for (uint32_t k = 0; k < held.places.size(); ++k)
        texts.push_back(cutSlotText(held, k));
    return texts;
}

// The written text of each FileRef below the element, in document order.
std::vector<std::string> cutFileRefTexts(const XMLElement& element)
{
    std::vector<std::string> texts;
    const pugi::xml_node top = element.node();
    // Walks the tree without recursion, a parent before its children. It starts at the first
    // child, so the element itself is not looked at, and an element without children gives an
    // empty vector.
    for (pugi::xml_node node = top.first_child(); node;) {
        if (std::string_view(node.name()) == "FileRef")
            texts.push_back(heldWritten(XMLElement(node)));
        // Goes down before it goes on to the next sibling, also below a FileRef, so one nested in
        // another would be listed as well, after the outer one.
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs to the nearest ancestor that has a next sibling, but not past the element the
        // walk began at. Without that bound, the walk would go on into whatever follows the
        // element in the document. Reaching it yields a null node, which ends the loop.
        while (node != top && !node.next_sibling())
            node = node.parent();
        node = node == top ? pugi::xml_node() : node.next_sibling();
    }
    return texts;
}

// Which track device lists hold only a cut's mark; each such mark is made readable text.
std::vector<bool> cutMarkedLists(const ALSDocument& doc)
{
    std::vector<bool> marked;
    for (const XMLElement& devices : heldDeviceListsOf(doc)) {
        // A list counts as marked when its one child is text made of exactly the mark byte.
        // Devices, a comment or further children beside the mark make it unmarked, and so does an
        // empty list, whose first child is null.
        pugi::xml_node first = devices.node().first_child();
        const bool mark = first && first.type() == pugi::node_pcdata && !first.next_sibling()
            && std::string_view(first.value()) == std::string_view(&HeldLists::kMark, 1);
        // The readable text is the same the test puts into the tree where a list was taken, so the
        // two documents can be compared as written. This changes the document, so the call has to
        // come before its text is compared.
        if (mark)
            first.set_value("[held]");
        marked.push_back(mark);
    }
    return marked;
}

} // namespace

// Two ways must lead to the same held lists: cutting them from the raw text before the parse, and
// taking them from the parsed tree. The second is the measure for the first, in the lists' text
// and slots, in what is left of the set and in the pieces reported as kept.
TEST(HeldChildren, CutFromTheTextAsTakenFromTheTree)
{
    struct CutCase {
        const char* name;
        std::string text;
        bool crlf;
        // How many lists both ways must hold. Of the six lists in the second set, those of tracks
        // 9, 11 and 12 are refused, which leaves the ones of 3, 10 and 13, with 10 holding layout
        // alone. Line ends make no difference to the number.
        size_t lists;
    };
    const std::string set = heldTabbed(kHeldLiveSet);
    const std::string variant = heldTabbed(kCutVariantSet);
    const CutCase cases[] = {
        { "the set", set, false, 4 },
        { "the set with CR LF line ends", cutCrlf(set), true, 4 },
        { "lists of other kinds", variant, false, 3 },
        { "lists of other kinds with CR LF line ends", cutCrlf(variant), true, 3 },
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CutOutcome out = cutRun(c.text);
        const CutLists& cut = out.cut;

        const auto tree = ALSDocument::fromXMLText(c.text);
        std::vector<HeldChildren> taken;
        std::vector<bool> takenAt;
        std::vector<std::vector<std::string>> fileRefs;
        for (const XMLElement& devices : heldDeviceListsOf(*tree)) {
            // Collected before the take, which empties the element. A refused list leaves its
            // references unused, as there is no held list to compare them with.
            std::vector<std::string> refs = cutFileRefTexts(devices);
            std::optional<HeldChildren> held = takeChildren(devices, heldRefusedNames(), heldNamesTrack);
            // takenAt has an entry for each track, refused lists included, while `taken` has the
            // held lists alone. Position 1 in `taken` can thus be the third track, and the two
            // must not be indexed alike.
            takenAt.push_back(held.has_value());
            if (!held)
                continue;
            taken.push_back(std::move(*held));
            fileRefs.push_back(std::move(refs));
            // Puts text where the list was, so that this tree matches the one parsed from the cut
            // text once its marks have been made readable.
            devices.node().append_child(pugi::node_pcdata).set_value("[held]");
        }
        ASSERT_EQ(taken.size(), c.lists) << "the fixture holds other lists";
        // Has to hold before the loop below, which reads both vectors by the same position.
        ASSERT_EQ(cut.lists.size(), taken.size());
        bool anyFileRef = false;
        for (size_t k = 0; k < taken.size(); ++k) {
            SCOPED_TRACE("list " + std::to_string(k));
            const HeldChildren& held = cut.lists[k];
            // The folded texts are compared as they are, and not unfolded first, because the
            // slots' offsets count in the folded text: equal offsets mean the same place just when
            // the texts are equal.
            EXPECT_EQ(held.text(), taken[k].text());
            EXPECT_EQ(held.missingIds, taken[k].missingIds);
            EXPECT_EQ(cutSlotTexts(held), cutSlotTexts(taken[k]));
            // Each file reference's place holds that reference as the writer writes it.
            std::vector<std::string> refs;
            for (const auto& [begin, end] : held.fileRefs) {
                ASSERT_LE(begin, end);
                ASSERT_LE(end, held.text().size());
                // The places are a begin and an end in the folded text. The piece between them is
                // unfolded before the comparison, as the references collected from the tree were
                // written with their full layout.
                refs.emplace_back(livexml::unfoldedLayout(held.text().substr(begin, end - begin)));
            }
            EXPECT_EQ(refs, fileRefs[k]);
            anyFileRef = anyFileRef || !refs.empty();
        }
        // Keeps the comparison above from passing on empty vectors alone: a set with a FileRef in
        // its text must have given at least one, and a set without must have given none.
        EXPECT_EQ(anyFileRef, c.text.find("<FileRef") != std::string::npos);

        // The cut text parses to the tree with a mark for each list taken.
        const auto cutTree = ALSDocument::fromXMLText(out.text);
        // This comes before the comparison of the written texts on purpose, because it also turns
        // each mark into the readable text that the other tree has.
        EXPECT_EQ(cutMarkedLists(*cutTree), takenAt);
        EXPECT_EQ(cutTree->xmlText(), tree->xmlText());

        // Each mark given back its list's text, with the line ends read, gives the text read.
        std::string back;
        // The next list to be put back. Marks and lists are matched by order alone, the first mark
        // with the first list, so a list out of order would show as a wrong text here.
        size_t next = 0;
        for (const char ch : out.text) {
            if (ch != HeldLists::kMark) {
                back += ch;
            } else if (next < cut.lists.size()) {
                const std::string list = livexml::unfoldedLayout(cut.lists[next++].text());
                // Held text has LF alone, so for a set with CR LF the CRs have to be put back
                // before the result can equal the text that was read.
                back += c.crlf ? cutCrlf(list) : list;
            } else {
                ADD_FAILURE() << "more marks than lists";
            }
        }
        // Catches a list without a mark. More marks than lists are reported in the loop.
        EXPECT_EQ(next, cut.lists.size());
        EXPECT_EQ(back, c.text);

        // The pieces kept are the text around the lists' contents, in order.
        ASSERT_EQ(cut.kept.size(), cut.lists.size() + 1);
        EXPECT_EQ(cut.kept.front().first, 0u);
        EXPECT_EQ(cut.kept.back().second, c.text.size());
        std::string compacted;
        std::string whole;
        for (size_t k = 0; k < cut.kept.size(); ++k) {
            const auto [begin, end] = cut.kept[k];
            ASSERT_LE(begin, end);
            // Two texts are built from the same pieces. `compacted` gets a mark between them and
            // must equal the cut text, and `whole` gets the raw content and must equal the text
            // read.
            compacted += c.text.substr(begin, end - begin);
            whole += c.text.substr(begin, end - begin);
            // No list follows the last piece, so there is no gap to read behind it, and looking at
            // the next piece would run past the end of the vector.
            if (k + 1 == cut.kept.size())
                break;
            ASSERT_LE(end, cut.kept[k + 1].first);
            const std::string raw = c.text.substr(end, cut.kept[k + 1].first - end);
            EXPECT_EQ(cutWithoutCr(raw), livexml::unfoldedLayout(cut.lists[k].text()));
            // Pins down the borders of a gap: both Devices tags belong to the pieces kept, and the
            // gap is exactly what stands between them. A border off by one byte fails here, even
            // where the texts put together would still be equal.
            EXPECT_TRUE(std::string_view(c.text).substr(0, end).ends_with("<Devices>"));
            EXPECT_TRUE(std::string_view(c.text).substr(cut.kept[k + 1].first).starts_with("</Devices>"));
            compacted += HeldLists::kMark;
            whole += raw;
        }
        EXPECT_EQ(compacted, out.text);
        EXPECT_EQ(whole, c.text);
    }
}

namespace {

// A list that is left in the text because of its comment. As the other track's list, it makes the
// count of lists cut depend on the row under test alone, and shows that a list left does not keep
// the other from being cut.
constexpr std::string_view kCutCommentList = "\n\t\t\t\t\t\t\t<Eq8 Id=\"7\" />\n\t\t\t\t\t\t\t<!-- kept -->\n\t\t\t\t\t\t";

// Two tracks whose device lists hold the contents given, between their tags.
std::string cutTwoTracks(std::string_view first, std::string_view second)
{
    // Nothing is put between the Devices tags and the content, so the content has to bring its own
    // line breaks and tabs, including those before the end tag. The depths are those of the larger
    // fixtures, with Devices at six tabs.
    auto track = [](const char* id, std::string_view content) {
        return "\t\t\t<AudioTrack Id=\"" + std::string(id) + "\">\n\t\t\t\t<DeviceChain>\n\t\t\t\t\t<DeviceChain>\n\t\t\t\t\t\t<Devices>"
            + std::string(content) + "</Devices>\n\t\t\t\t\t</DeviceChain>\n\t\t\t\t</DeviceChain>\n\t\t\t</AudioTrack>\n";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton>\n\t<LiveSet>\n\t\t<Tracks>\n" + track("1", first) + track("2", second)
        + "\t\t</Tracks>\n\t</LiveSet>\n</Ableton>\n";
}

// Devices as a list's content, laid out as Live lays out a track's.
std::string cutInList(std::string_view devices)
{
    // Seven tabs before the devices and six before the end tag, which puts it at the depth of its
    // start tag. The depth matters: the last row of the table below has an end tag one tab short,
    // and its list is not cut.
    return "\n\t\t\t\t\t\t\t" + std::string(devices) + "\n\t\t\t\t\t\t";
}

} // namespace

// The cut goes by the raw text, so it may take a list just when the held text, unfolded, is that
// raw text again. Each row shows one way of writing that would not come back the same, beside a
// twin that does.
TEST(HeldChildren, CutLeavesInItsTextWhatItsWriterWouldWriteOtherwise)
{
    struct Left {
        const char* name;
        // A list's content the cut must leave, and its twin without the fault, which it cuts.
        std::string content;
        std::string twin;
        // Whether the parse reads the content to what the writer writes otherwise (or cannot read it).
        bool writtenOtherwise = true;
    };
    // Strings are split after some hex escapes because an escape takes in all the hex digits that
    // follow, and 0B would become part of it. Twins with CR LF are cut although held text has no
    // CR, so they are compared with their CRs removed.
    const Left rows[] = {
        { "an empty element with an end tag", cutInList("<Eq8 Id=\"1\"></Eq8>"), cutInList("<Eq8 Id=\"1\" />") },
        { "an empty element without its space", cutInList("<Eq8 Id=\"1\"/>"), cutInList("<Eq8 Id=\"1\" />") },
        { "an empty element without attributes or space", cutInList("<Eq8/>"), cutInList("<Eq8 />") },
        { "a value between apostrophes", cutInList("<Eq8 Id=\"1\" Name='v' />"), cutInList("<Eq8 Id=\"1\" Name=\"v\" />") },
        { "two spaces before an attribute", cutInList("<Eq8  Id=\"1\" />"), cutInList("<Eq8 Id=\"1\" />") },
        { "a space before a start tag's end", cutInList("<Eq8 Id=\"1\" >\n\t\t\t\t\t\t\t</Eq8>"), cutInList("<Eq8 Id=\"1\">\n\t\t\t\t\t\t\t</Eq8>") },
        { "a space in an end tag", cutInList("<Eq8 Id=\"1\">\n\t\t\t\t\t\t\t</Eq8 >"), cutInList("<Eq8 Id=\"1\">\n\t\t\t\t\t\t\t</Eq8>") },
        { "a comment", cutInList("<Eq8 Id=\"1\" />\n\t\t\t\t\t\t\t<!-- -->"), cutInList("<Eq8 Id=\"1\" />") },
        { "a CDATA section", cutInList("<Eq8 Id=\"1\"><![CDATA[x]]></Eq8>"), cutInList("<Eq8 Id=\"1\"><On /></Eq8>") },
        { "a processing instruction", cutInList("<?live x?>\n\t\t\t\t\t\t\t<Eq8 Id=\"1\" />"), cutInList("<Eq8 Id=\"1\" />") },
        { "a CR alone in layout", cutInList("<Eq8 Id=\"1\" />\r\t\t\t\t\t\t\t<Reverb Id=\"2\" />"),
          cutInList("<Eq8 Id=\"1\" />\r\n\t\t\t\t\t\t\t<Reverb Id=\"2\" />") },
        { "text between devices", cutInList("<Eq8 Id=\"1\" />\n\t\t\t\t\t\t\tx<Reverb Id=\"2\" />"),
          cutInList("<Eq8 Id=\"1\" />\n\t\t\t\t\t\t\t<Reverb Id=\"2\" />") },
        { "&quot; in a device's text", cutInList("<Eq8 Id=\"1\"><Buffer>0A&quot;0B</Buffer></Eq8>"),
          cutInList("<Eq8 Id=\"1\"><Buffer>0A\"0B</Buffer></Eq8>") },
        { "a raw > in a device's text", cutInList("<Eq8 Id=\"1\"><Buffer>0A>0B</Buffer></Eq8>"),
          cutInList("<Eq8 Id=\"1\"><Buffer>0A&gt;0B</Buffer></Eq8>") },
        { "a reference of a tab in a device's text", cutInList("<Eq8 Id=\"1\"><Buffer>0A&#x09;0B</Buffer></Eq8>"),
          cutInList("<Eq8 Id=\"1\"><Buffer>0A\t0B</Buffer></Eq8>") },
        { "a CR alone in a device's text", cutInList("<Eq8 Id=\"1\"><Buffer>0A\r0B</Buffer></Eq8>"),
          cutInList("<Eq8 Id=\"1\"><Buffer>0A\r\n0B</Buffer></Eq8>") },
        { "a control character in a device's text", cutInList("<Eq8 Id=\"1\"><Buffer>0A\x02" "0B</Buffer></Eq8>"),
          cutInList("<Eq8 Id=\"1\"><Buffer>0A0B</Buffer></Eq8>") },
        { "the byte held text folds its layout into, in a device's text", cutInList("<Eq8 Id=\"1\"><Buffer>0A\n\x0B\x85" "0B</Buffer></Eq8>"),
          cutInList("<Eq8 Id=\"1\"><Buffer>0A\n\xc2\x85" "0B</Buffer></Eq8>") },
        { "a byte that is no UTF-8 in a device's text", cutInList("<Eq8 Id=\"1\"><Buffer>0A\xff" "0B</Buffer></Eq8>"),
          cutInList("<Eq8 Id=\"1\"><Buffer>0A\xc3\xa9" "0B</Buffer></Eq8>") },
        { "a raw tab in a value", cutInList("<Eq8 Id=\"1\" Name=\"a\tb\" />"), cutInList("<Eq8 Id=\"1\" Name=\"a&#x09;b\" />") },
        { "a raw > in a value", cutInList("<Eq8 Id=\"1\" Name=\"a>b\" />"), cutInList("<Eq8 Id=\"1\" Name=\"a&gt;b\" />") },
        { "&apos; in a value", cutInList("<Eq8 Id=\"1\" Name=\"a&apos;b\" />"), cutInList("<Eq8 Id=\"1\" Name=\"a'b\" />") },
        { "a decimal reference in a value", cutInList("<Eq8 Id=\"1\" Name=\"a&#10;b\" />"), cutInList("<Eq8 Id=\"1\" Name=\"a&#x0A;b\" />") },
        { "an unknown entity in a value", cutInList("<Eq8 Id=\"1\" Name=\"a&b;c\" />"), cutInList("<Eq8 Id=\"1\" Name=\"a&amp;b;c\" />") },
        { "an Id holding &amp;", cutInList("<Eq8 Id=\"1&amp;2\" />"), cutInList("<Eq8 Id=\"12\" />") },
        { "a refused element", cutInList("<Eq8 Id=\"1\"><AudioOutputRouting /></Eq8>"), cutInList("<Eq8 Id=\"1\"><AudioRouting /></Eq8>") },
        { "an element left open", cutInList("<Eq8 Id=\"1\">\n\t\t\t\t\t\t\t\t<On>\n\t\t\t\t\t\t\t</Eq8>"),
          cutInList("<Eq8 Id=\"1\">\n\t\t\t\t\t\t\t\t<On />\n\t\t\t\t\t\t\t</Eq8>") },
        { "an end tag of no element", cutInList("<Eq8 Id=\"1\" />\n\t\t\t\t\t\t\t</On>"), cutInList("<Eq8 Id=\"1\" />") },
        { "an end tag of another element", cutInList("<Eq8 Id=\"1\">\n\t\t\t\t\t\t\t</Reverb>"), cutInList("<Eq8 Id=\"1\">\n\t\t\t\t\t\t\t</Eq8>") },
        { "an end tag whose name begins as its element's", cutInList("<Eq8 Id=\"1\">\n\t\t\t\t\t\t\t</Eq80>"),
          cutInList("<Eq8 Id=\"1\">\n\t\t\t\t\t\t\t</Eq8>") },
        // The list ends one tab short, before the next list's end at its own depth.
        { "a list closed at another depth", "\n\t\t\t\t\t\t\t<Eq8 Id=\"1\" />\n\t\t\t\t\t", cutInList("<Eq8 Id=\"1\" />"), false },
    };
    for (const Left& row : rows) {
        SCOPED_TRACE(row.name);
        {
            SCOPED_TRACE("left");
            const std::string text = cutTwoTracks(row.content, kCutCommentList);
            const CutOutcome out = cutRun(text);
            // With neither list cut, the block must be unchanged byte for byte, without any mark.
            // The pieces kept are then empty, and not one piece that covers the whole text.
            EXPECT_EQ(out.text, text);
            EXPECT_TRUE(out.cut.lists.empty());
            EXPECT_TRUE(out.cut.kept.empty());
            // The refusal is the writer's: the list read from the tree is written otherwise.
            if (row.writtenOtherwise) {
                // Stays null when the content cannot be parsed, as with an element left open. Such
                // a row is done at this point, since there is no tree whose text could be
                // compared.
                std::unique_ptr<ALSDocument> doc;
                try {
                    doc = ALSDocument::fromXMLText(text);
                } catch (const DocumentError&) {
                }
                if (doc) {
                    const std::optional<HeldChildren> held = takeChildren(heldDeviceListsOf(*doc).front(), heldRefusedNames(), heldNamesTrack);
                    // Either the tree's way refuses the list too, or it holds a text that differs
                    // from the content. If neither is so, the cut was refused without need, or the
                    // row's content has no fault.
                    EXPECT_TRUE(!held || livexml::unfoldedLayout(held->text()) != row.content) << "the writer writes the list as it is";
                }
            }
        }
        {
            SCOPED_TRACE("twin");
            const std::string text = cutTwoTracks(row.twin, kCutCommentList);
            const CutOutcome out = cutRun(text);
            // The content starts 9 characters on, behind "<Devices>", in the first track, the one
            // that holds the row's content.
            const size_t start = text.find("<Devices>") + 9;
            const size_t end = start + row.twin.size();
            ASSERT_EQ(out.cut.lists.size(), 1u);
            EXPECT_EQ(livexml::unfoldedLayout(out.cut.lists[0].text()), cutWithoutCr(row.twin));
            EXPECT_EQ(out.cut.lists[0].written(), cutWithoutCr(row.twin));
            EXPECT_EQ(out.text, text.substr(0, start) + HeldLists::kMark + text.substr(end));
            // One list cut gives two pieces. With a content of 40 characters that starts at 130,
            // these are 0 to 130 and 170 to the end, and the Devices tags lie in them.
            EXPECT_EQ(out.cut.kept, (std::vector<std::pair<size_t, size_t>> { { 0, start }, { end, text.size() } }));
            const auto doc = ALSDocument::fromXMLText(text);
            const std::optional<HeldChildren> held = takeChildren(heldDeviceListsOf(*doc).front(), heldRefusedNames(), heldNamesTrack);
            ASSERT_TRUE(held.has_value());
            // The folded text must be the same from the tree as from the raw text, so that later
            // passes find a list alike whichever way it came to be held.
            EXPECT_EQ(held->text(), out.cut.lists[0].text());
        }
    }

    // Of two lists, the first left and the second cut: the pieces kept are those around the second.
    const std::string second = cutInList("<Reverb Id=\"3\">\n\t\t\t\t\t\t\t\t<On />\n\t\t\t\t\t\t\t</Reverb>");
    const std::string text = cutTwoTracks(kCutCommentList, second);
    const CutOutcome out = cutRun(text);
    // Searched from the end, as the list that is cut is now the second track's and the first one's
    // tags come earlier in the text.
    const size_t start = text.rfind("<Devices>") + 9;
    const size_t end = start + second.size();
    ASSERT_EQ(out.cut.lists.size(), 1u);
    EXPECT_EQ(livexml::unfoldedLayout(out.cut.lists[0].text()), second);
    EXPECT_EQ(out.text, text.substr(0, start) + HeldLists::kMark + text.substr(end));
    EXPECT_EQ(out.cut.kept, (std::vector<std::pair<size_t, size_t>> { { 0, start }, { end, text.size() } }));
}

// A track the caller names keeps its list in the text, whichever tracks come before and after it.
TEST(HeldChildren, CutLeavesTheListsOfTracksItIsToldToSkip)
{
    const std::string list = cutInList("<Eq8 Id=\"1\" />");
    // The tracks differ in their element name alone and all have the same list, so what decides
    // whether a list is cut can be nothing but the name.
    const auto track = [&](const char* kind) {
        return "\t\t\t<" + std::string(kind) + " Id=\"1\">\n\t\t\t\t<DeviceChain>\n\t\t\t\t\t<DeviceChain>\n\t\t\t\t\t\t<Devices>" + list
            + "</Devices>\n\t\t\t\t\t</DeviceChain>\n\t\t\t\t</DeviceChain>\n\t\t\t</" + kind + ">\n";
    };
    // A track to skip stands between two that are cut, and two more stand in a row before the last
    // one that is cut. A skip that ended too late would lose the MidiTrack or the GroupTrack, and
    // one that ended too early would cut a ReturnTrack's list.
    const std::vector<std::string> kinds { "AudioTrack", "ReturnTrack", "MidiTrack", "ReturnTrack", "ReturnTrack", "GroupTrack" };
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton>\n\t<LiveSet>\n\t\t<Tracks>\n";
    for (const std::string& kind : kinds)
        text += track(kind.c_str());
    text += "\t\t</Tracks>\n\t</LiveSet>\n</Ableton>\n";
    TextBlock block = cutBlock(text);
    size_t size = text.size();
    // The last argument is asked with a track's element name, and true leaves that track's list in
    // the text. Of the six tracks three are ReturnTracks, so three lists are cut.
    const CutLists lists = cutDeviceLists(block, size, heldRefusedNames(), heldNamesTrack,
                                          [](std::string_view name) { return name == "ReturnTrack"; });
    const std::string cut(block.get(), size);
    EXPECT_EQ(lists.lists.size(), 3u);
    // What is left is the text with the other tracks' lists each given way to a mark.
    std::string expected;
    for (const std::string& kind : kinds) {
        std::string one = track(kind.c_str());
        if (kind != "ReturnTrack")
            one.replace(one.find(list), list.size(), std::string(1, HeldLists::kMark));
        expected += one;
    }
    EXPECT_EQ(cut, text.substr(0, text.find("\t\t\t<AudioTrack")) + expected + "\t\t</Tracks>\n\t</LiveSet>\n</Ableton>\n");
}

namespace {

// The two texts a failed load gives: the whole message and the reason in it. Both are compared, so
// that a cut load cannot be told from a whole one by either.
struct CutLoadFailure {
    std::string what;
    std::string reason;
};

// Runs the load and gives back how it failed. A load that succeeds gives "<loaded>", which does
// not equal the reason expected, so a damage that goes unnoticed fails the test. An exception of
// another type is not caught and fails it too.
CutLoadFailure cutLoadFailure(const std::function<std::unique_ptr<ALSDocument>()>& load)
{
    try {
        load();
    } catch (const DocumentError& error) {
        return { error.what(), error.reason().toStdString() };
    }
    return { "<loaded>", "<loaded>" };
}

} // namespace

// The same damaged file is loaded whole and with its lists cut first. The parse of the cut text
// stops at a place in a shorter text, yet the line it names has to be the line in the whole one,
// counting the lines of the lists that were taken out.
TEST(HeldChildren, DamagedSetCutBeforeItsParseNamesTheFaultItsParseWouldName)
{
    const std::string set = heldTabbed(kHeldLiveSet);
    auto damaged = [&](std::string_view from, std::string_view to) {
        // A fresh copy for each damage, in which the first match is replaced. If the text to
        // replace is not there, the failure is noted and the copy comes back undamaged.
        std::string text = set;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    struct Damage {
        const char* name;
        std::string text;
        // What the line the fault is on holds, last in the text.
        std::string on;
        // The lists the cut takes.
        size_t lists = 4;
    };
    // In the row with the open quote, the value runs on through the Devices tag to the next quote,
    // the one before 31 in the first device's Id. The fault is thus on that device's line, inside
    // a list that the cut has taken. In the row where the text ends early, the 11 takes in the end
    // tag's ten characters and its LF.
    const Damage damages[] = {
        { "an end tag that matches nothing, after the lists", damaged("<Scene />", "<Scene></Scena>"), "</Scena>" },
        { "an attribute without a value, between lists", damaged(R"(Value="Keys" />)", R"(Value="Keys" Shown />)"), R"(Value="Keys" Shown)" },
        { "a value without quotes, before the lists", damaged(R"(<LomId Value="0" />)", R"(<LomId Value=0 />)"), "<LomId Value=0" },
        // The parse stops at the LF ending the line of a list's end tag, then at the first byte of
        // the line after it: a place mapped a byte off names another line.
        { "a tag begun right after a list", damaged("\n\t\t\t\t\t\t</Devices>\n", "\n\t\t\t\t\t\t</Devices><\n"), "\t\t\t\t\t\t</Devices><" },
        { "an attribute begun the line after a list", damaged("\t\t\t\t\t\t<SignalModulations />", "\t\t\t\t\t\t<SignalModulations\n= />"), "= />" },
        { "a fault inside a list between lists cut", damaged("<ControllerTargets.0 />", "<ControllerTargets.0 /></Oops>"), "</Oops>", 3 },
        { "the text ending after a list", set.substr(0, set.rfind("</Devices>\n") + 11), "\t\t\t\t\t\t</Devices>" },
        // Left open, the value would run on into the list read whole.
        { "a quote left open before a list", damaged("\t\t\t\t\t<DeviceChain>\n\t\t\t\t\t\t<Devices>", "\t\t\t\t\t<DeviceChain Name=\"x>\n\t\t\t\t\t\t<Devices>"),
          "\t\t\t\t\t\t\t<AudioEffectGroupDevice" },
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        const QString path = testsupport::writeGzip(dir.filePath("damaged.als"), d.text);
        size_t lists = 0;
        // What the load calls on the text before it parses. The block and its size are changed
        // through the references, and the pieces kept are returned, as they tell where a place in
        // the cut text was in the whole one. The held lists themselves are dropped here, since no
        // document comes of the load.
        const ALSDocument::TextCut cut = [&](ALSDocument::Text& text, size_t& size) {
            CutLists cutLists = cutDeviceLists(text, size, heldRefusedNames(), heldNamesTrack);
            lists = cutLists.lists.size();
            return cutLists.kept;
        };
        const CutLoadFailure whole = cutLoadFailure([&] { return ALSDocument::loadLiveSet(path); });
        const CutLoadFailure cutFirst = cutLoadFailure([&] { return ALSDocument::loadLiveSet(path, cut); });
        // Shows that the cut took place and took the lists the row counts on. If it had taken
        // none, both loads would parse the same text and agree without proving anything.
        EXPECT_EQ(lists, d.lists);
        // Searched from the end, as some of these texts occur more than once and the fault is on
        // the last of them.
        const size_t at = d.text.rfind(d.on);
        ASSERT_NE(at, std::string::npos);
        const auto line = std::count(d.text.begin(), d.text.begin() + ptrdiff_t(at), '\n') + 1;
        // The whole load is checked against a line worked out from the text, so the two loads
        // cannot pass by naming the same wrong line.
        EXPECT_EQ(whole.reason, "its XML is damaged (line " + std::to_string(line) + ")");
        EXPECT_EQ(cutFirst.reason, whole.reason);
        EXPECT_EQ(cutFirst.what, whole.what);
    }
}

// Bytes XML cannot hold beside the lists a load cuts are read as the save writes them, as in a
// whole load, and the marks the lists left stay.
TEST(HeldChildren, StrayBytesBesideCutListsAreReadAsTheSaveWritesThem)
{
    const std::string set = heldTabbed(kHeldLiveSet);
    std::string stray = set;
    // The first change puts the byte 0xff and a reference to character 2 into a name, the second
    // the byte 0x1f into the middle of a number. Both lie outside the device lists, so they are in
    // the text that is parsed after the cut.
    for (const auto& [from, to] : { std::pair<std::string, std::string> { R"(Value="Band")", "Value=\"Ba\xffnd&#2;\"" },
                                    { R"(<NextPointeeId Value="400" />)", "<NextPointeeId Value=\"4\x1f" "00\" />" } }) {
        const size_t at = stray.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        stray.replace(at, from.size(), to);
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = testsupport::writeGzip(dir.filePath("stray.als"), stray);
    size_t lists = 0;
    // Counts the lists and gives the load the pieces kept. The lists are not put into the document
    // here, so the marks stay in the tree and can be counted below.
    const ALSDocument::TextCut cut = [&](ALSDocument::Text& text, size_t& size) {
        CutLists cutLists = cutDeviceLists(text, size, heldRefusedNames(), heldNamesTrack);
        lists = cutLists.lists.size();
        return cutLists.kept;
    };
    const std::unique_ptr<ALSDocument> cutFirst = ALSDocument::loadLiveSet(path, cut);
    EXPECT_EQ(lists, 4u);
    // Without the stray bytes the values read as they stand in the undamaged set: "Band" is whole
    // again and the number is 400, not 4. The load without a cut must write the undamaged set byte
    // for byte.
    EXPECT_EQ(cutFirst->root().firstDescendant("EffectiveName").attributeValue("Value"), "Band");
    EXPECT_EQ(cutFirst->liveSet().value("NextPointeeId"), "400");
    EXPECT_EQ(ALSDocument::loadLiveSet(path)->xmlText(), set);
    // Each list left its mark, for the held list to be found again in its place.
    size_t marks = 0;
    // Nested device lists went out with the text of the lists around them, so the Devices elements
    // still in the tree are the tracks' own. The mark is compared as a view of length 1, because
    // it is a single byte and not a string with an end.
    for (const XMLElement& devices : cutFirst->root().descendants("Devices"))
        marks += std::string_view(devices.node().child_value()) == std::string_view(&HeldLists::kMark, 1);
    EXPECT_EQ(marks, lists);
}
