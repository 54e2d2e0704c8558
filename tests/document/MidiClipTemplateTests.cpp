// The clip template of the control-lane writers, clip envelopes, and the track operations the
// writers share.
#include "document/MidiClipTemplate.h"

#include "document/ALSDocument.h"
#include "document/BuildError.h"
#include "document/GuideLaneKind.h"
#include "foundation/Text.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

using namespace TemplateSongBuilder;
using Point = CustomClip::CC::Point;

// An absent attribute reads as <missing>, so a comparison fails with a telling value.
std::string valueAt(const XMLElement& element, const char* path)
{
    return element.element(path).attributeValue("Value").value_or("<missing>");
}

TEST(MidiClipTemplateTest, FilledValuesLandWhereLiveReadsThem)
{
    MidiClipFields fields;
    fields.start = 8;
    fields.end = 12.5;
    // The length is passed in on its own, here 12.5 - 8 = 4.5, and must reach LoopEnd, OutMarker
    // and HiddenLoopEnd alike.
    fields.loopLength = 4.5;
    fields.name = QStringLiteral("Tom & \"Jerry\" <live>");
    fields.color = 21;
    fields.numerator = 6;
    fields.denominator = 8;
    // This field is inserted as markup and must be well-formed XML, whereas the name is plain text
    // that gets escaped.
    fields.keyTracksXML = "<KeyTracks><KeyTrack Id=\"1\" /></KeyTracks>";
    fields.nextNoteId = 3;

    const std::string text = midiClipXML(fields);
    EXPECT_NE(text.find("Tom &amp; &quot;Jerry&quot; &lt;live&gt;"), std::string::npos) << text;

    // The holder is declared before the clip and outlives it, because pugixml nodes belong to
    // their document.
    pugi::xml_document holder;
    const XMLElement clip = parseClip(holder, fields);
    EXPECT_EQ(clip.attributeValue("Time"), "8");
    EXPECT_EQ(valueAt(clip, "CurrentStart"), "8");
    EXPECT_EQ(valueAt(clip, "CurrentEnd"), "12.5");
    EXPECT_EQ(valueAt(clip, "ScrollerTimePreserver/RightTime"), "12.5");
    EXPECT_EQ(valueAt(clip, "Loop/LoopEnd"), "4.5");
    EXPECT_EQ(valueAt(clip, "Loop/OutMarker"), "4.5");
    EXPECT_EQ(valueAt(clip, "Loop/HiddenLoopEnd"), "4.5");
    EXPECT_EQ(valueAt(clip, "Color"), "21");
    EXPECT_EQ(valueAt(clip, "TimeSignature/TimeSignatures/RemoteableTimeSignature/Numerator"), "6");
    EXPECT_EQ(valueAt(clip, "TimeSignature/TimeSignatures/RemoteableTimeSignature/Denominator"), "8");
    EXPECT_EQ(valueAt(clip, "Notes/NoteIdGenerator/NextId"), "3");
    EXPECT_TRUE(clip.element("Notes/KeyTracks/KeyTrack"));
    // Parsing undoes the escaping, so the name comes back exactly as it was set.
    EXPECT_EQ(tressom::qs(clip.element("Name").attributeOrNull("Value")), fields.name);
}

// Names are taken as raw text: the ampersand of an existing entity becomes &amp; too, so a clip
// that is really called &lt; keeps that name after parsing. Callers must not escape a name
// beforehand.
TEST(MidiClipTemplateTest, AnAlreadyEscapedNameIsEscapedAgain)
{
    MidiClipFields fields;
    fields.name = QStringLiteral("&lt;");
    EXPECT_NE(midiClipXML(fields).find("Value=\"&amp;lt;\""), std::string::npos);
}

TEST(MidiClipTemplateTest, NamesWithControlCharactersStillMakeAClip)
{
    // The plain template text would not parse; the builder ends with badClipXML then.
    for (const QString& name : { QStringLiteral("Intro\x01"), QStringLiteral("Bad\x1b name"), QStringLiteral("Two\tparts\nhere") }) {
        MidiClipFields fields;
        fields.name = name;
        pugi::xml_document holder;
        const XMLElement clip = parseClip(holder, fields);
        // The expected name is xmlSafe(name) rather than the name itself, since XML 1.0 cannot
        // hold characters such as \x01 or \x1b.
        EXPECT_EQ(tressom::qs(clip.element("Name").attributeOrNull("Value")), tressom::xmlSafe(name)) << name.toStdString();
    }
}

TEST(MidiClipTemplateTest, UnparsableTextThrowsBadClipXML)
{
    pugi::xml_document holder;
    // Empty text, an element that is never closed, and text without an element all have to end in
    // the same error kind.
    for (const std::string text : { "", "<MidiClip>", "just text" }) {
        try {
            parseClip(holder, text);
            ADD_FAILURE() << "no error for " << text;
        } catch (const BuildError& e) {
            EXPECT_EQ(e.kind(), BuildError::Kind::badClipXML);
        }
    }
}

struct EnvelopeCase {
    const char* what;
    std::vector<Point> points;
    // Id Time Value [c1x c1y c2x c2y] of each event.
    std::vector<std::string> events;
};

// Joins the attribute values of each FloatEvent in document order, so the expected strings also
// fix the order in which the attributes are written. Text that does not parse is reported as a
// failure.
std::vector<std::string> eventsOf(const std::string& envelope)
{
    pugi::xml_document doc;
    EXPECT_EQ(doc.load_string(envelope.c_str()).status, pugi::status_ok) << envelope;
    std::vector<std::string> out;
    for (pugi::xml_node e : doc.document_element().child("Automation").child("Events").children("FloatEvent")) {
        std::string line;
        for (pugi::xml_attribute a : e.attributes())
            line += (line.empty() ? "" : " ") + std::string(a.value());
        out.push_back(line);
    }
    return out;
}

// Each envelope opens with event 0 at time -63072000, which repeats the value of the earliest
// point, or 0 if there are no points. The real points follow in order of beat with rising ids. In
// the second case the points at beats 2 and 0 are swapped, and their values 200 and -5 are held to
// 127 and 0. Dropped points use up no id, so beat 2.25 gets id 2 in the last case.
TEST(MidiClipTemplateTest, EnvelopeEvents)
{
    // The curve numbers follow from the curve value k: x is 1/3 - 0.11k and 2/3 - 0.11k, y is 1/3
    // + 0.22k and 2/3 + 0.22k, each held to 0..1. For k = 0.5 that gives 0.278333, 0.443333,
    // 0.611667 and 0.776667. For k = 3 the last one would be 1.326667 and is written as 1. A curve
    // shapes the way to the next point, so the last point has none.
    const std::vector<EnvelopeCase> cases {
        { "no points", {}, { "0 -63072000 0" } },
        { "sorted and limited, no curve on a straight or last point", { { 2, 200, 0.5 }, { 0, -5, 0 } },
            { "0 -63072000 0", "1 0 0", "2 2 127" } },
        { "curve 3", { { 0, 10, 3 }, { 4, 20, 0 } },
            { "0 -63072000 10", "1 0 10 0.003333 0.993333 0.336667 1.000000", "2 4 20" } },
        { "curve -5 counts as -3", { { 0, 10, -5 }, { 4, 20, 0 } },
            { "0 -63072000 10", "1 0 10 0.663333 0.000000 0.996667 0.006667", "2 4 20" } },
        { "curve 0.5", { { 0, 10, 0.5 }, { 1.5, 20, 0 } },
            { "0 -63072000 10", "1 0 10 0.278333 0.443333 0.611667 0.776667", "2 1.5 20" } },
        { "a negative beat is written 0, a beat that is no number is dropped",
            { { -1, 5, 0 }, { std::nan(""), 7, 0 }, { std::numeric_limits<double>::infinity(), 9, 0 }, { 2.25, 6, 0 } },
            { "0 -63072000 5", "1 0 5", "2 2.25 6" } },
    };
    for (const EnvelopeCase& c : cases)
        EXPECT_EQ(eventsOf(clipEnvelopeXML(c.points)), c.events) << c.what;
}

TEST(MidiClipTemplateTest, EnvelopesOfEveryLaneGoIntoTheClip)
{
    CustomClip::CC cc;
    cc.lanes = { { 7, { { 0, 1, 0 } } }, { 11, { { 1, 2, 0 } } } };
    MidiClipFields fields;
    fields.envelopesXML = clipEnvelopesXML(cc);
    pugi::xml_document holder;
    const XMLElement clip = parseClip(holder, fields);
    EXPECT_EQ(clip.element("Envelopes/Envelopes").children("ClipEnvelope").size(), 2u);
    // The target id is 0 although the lane has number 7: the lane number is not written as the
    // target.
    EXPECT_EQ(clip.element("Envelopes/Envelopes").firstChild("ClipEnvelope").element("EnvelopeTarget/PointeeId").attributeValue("Value"), "0");
}

// Puts the given markup into a minimal Live set with a single track. The caller must keep the
// returned document in a variable while it uses elements of it.
std::unique_ptr<ALSDocument> trackDocument(const std::string& inner)
{
    return ALSDocument::fromXMLText("<Ableton><LiveSet><Tracks><MidiTrack Id=\"1\">" + inner + "</MidiTrack></Tracks></LiveSet></Ableton>");
}

XMLElement firstTrack(const ALSDocument& doc)
{
    // front() needs at least one track, which trackDocument provides.
    return doc.liveSet().firstChild("Tracks").childElements().front();
}

const char* kArrangement = "<DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events>%s</Events></ArrangerAutomation>"
                           "</ClipTimeable></MainSequencer></DeviceChain>";

std::string arrangement(const std::string& clips)
{
    std::string text = kArrangement;
    // The %s is a plain marker for this replacement, not a printf format, so clips may contain
    // percent signs.
    return text.replace(text.find("%s"), 2, clips);
}

// One clip with a name, a note or an envelope is enough, and it need not be the first. Bare clips
// count as no content, and a name on an element that is no clip is ignored.
TEST(MidiClipTemplateTest, ArrangedClipContent)
{
    struct Case {
        const char* what;
        std::string track;
        bool content;
    };
    const std::vector<Case> cases {
        { "no container", "<Name />", false },
        { "unnamed clips without notes or envelopes",
            arrangement("<MidiClip><Name Value=\"\" /><Notes><KeyTracks /></Notes></MidiClip><AudioClip><Name Value=\"\" /></AudioClip>"), false },
        { "a named clip", arrangement("<MidiClip><Name Value=\"\" /></MidiClip><MidiClip><Name Value=\"Hi\" /></MidiClip>"), true },
        { "a note", arrangement("<MidiClip><Notes><KeyTracks><KeyTrack><Notes><MidiNoteEvent /></Notes></KeyTrack></KeyTracks></Notes></MidiClip>"), true },
        { "an envelope", arrangement("<MidiClip><Envelopes><Envelopes><ClipEnvelope /></Envelopes></Envelopes></MidiClip>"), true },
        { "only elements that are no clips", arrangement("<Other><Name Value=\"x\" /></Other>"), false },
    };
    for (const Case& c : cases) {
        auto doc = trackDocument(c.track);
        EXPECT_EQ(hasArrangedClipContent(firstTrack(*doc)), c.content) << c.what;
    }
}

// The Sample container wins although it comes second in the document, so the choice does not
// depend on element order.
TEST(MidiClipTemplateTest, ContainerOfAnAudioTrackWithBothIsTheSampleOne)
{
    auto doc = trackDocument("<DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events Id=\"midi\" /></ArrangerAutomation></ClipTimeable>"
                             "<Sample><ArrangerAutomation><Events Id=\"audio\" /></ArrangerAutomation></Sample></MainSequencer></DeviceChain>");
    EXPECT_EQ(arrangementClipContainer(firstTrack(*doc)).attributeValue("Id"), "audio");
}

// In the first row the result is the arrangement clip's 9, not the track's 3 or the 5 in the slot
// list. In the second, the first arrangement clip has a colour that is no number, and the result
// is the track's 3 rather than the 9 of the clip after it. The 42 passed by the test comes back
// only when the track's own colour is absent or unreadable too.
TEST(MidiClipTemplateTest, TrackClipColor)
{
    struct Case {
        const char* what;
        std::string track;
        int64_t color;
    };
    const std::vector<Case> cases {
        { "session clip first", "<Color Value=\"3\" />" + arrangement("<MidiClip><Color Value=\"9\" /></MidiClip>")
              + "<DeviceChain><MainSequencer><ClipSlotList><ClipSlot><ClipSlot><Value><MidiClip><Color Value=\"5\" /></MidiClip></Value></ClipSlot></ClipSlot></ClipSlotList></MainSequencer></DeviceChain>",
            9 },
        { "any MIDI clip", "<Color Value=\"3\" />" + arrangement("<MidiClip><Color Value=\"x\" /></MidiClip><MidiClip><Color Value=\"9\" /></MidiClip>"), 3 },
        { "the track's own colour", "<Color Value=\"21\" />", 21 },
        { "nothing readable", "<Color Value=\"blue\" />", 42 },
        { "no colour at all", "<Name />", 42 },
    };
    for (const Case& c : cases) {
        auto doc = trackDocument(c.track);
        EXPECT_EQ(trackClipColor(firstTrack(*doc), 42), c.color) << c.what;
    }
}

// Eight slotTexts; a model clip "Model" in slot 5 and a clip "VERSE" in slot 7.
std::string paletteTrack(bool withClips)
{
    std::string slotTexts;
    for (int i = 1; i <= 8; ++i) {
        std::string clip;
        if (withClips && i == 5)
            clip = "<MidiClip Id=\"5\"><Name Value=\"Model\" /><Color Value=\"1\" /><Marker Value=\"model\" /></MidiClip>";
        // The blanks around VERSE show that an item finds its clip by the trimmed name. Marker is
        // an element the filling has no reason to touch, so it tells later which clip a copy was
        // made from.
        if (withClips && i == 7)
            clip = "<MidiClip Id=\"7\"><Name Value=\" VERSE \" /><Color Value=\"2\" /><Marker Value=\"verse\" /></MidiClip>";
        slotTexts += "<ClipSlot Id=\"" + std::to_string(i - 1) + "\"><LomId Value=\"0\" /><ClipSlot><Value>" + clip + "</Value></ClipSlot></ClipSlot>";
    }
    return "<DeviceChain><MainSequencer><ClipSlotList>" + slotTexts + "</ClipSlotList></MainSequencer></DeviceChain>";
}

// "name/colour/marker" per slot, "-" for an empty one.
std::vector<std::string> slotView(const XMLElement& track)
{
    std::vector<std::string> out;
    for (const XMLElement& slot : track.element("DeviceChain/MainSequencer/ClipSlotList").children("ClipSlot")) {
        const XMLElement clip = slot.element("ClipSlot/Value/MidiClip");
        // A slot without a MIDI clip gives an element that tests false.
        out.push_back(clip ? valueAt(clip, "Name") + "/" + valueAt(clip, "Color") + "/" + valueAt(clip, "Marker") : "-");
    }
    return out;
}

TEST(MidiClipTemplateTest, PaletteSlots)
{
    const std::vector<PaletteItem> three { { "INTRO", 10 }, { "VERSE", 11 }, { "A & B", 12 } };
    // Two more items than the track has slots.
    std::vector<PaletteItem> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back({ QStringLiteral("C%1").arg(i), i });

    struct Case {
        const char* what;
        bool withClips;
        std::vector<PaletteItem> items;
        std::vector<std::string> slotTexts;
    };
    // INTRO has no clip of its own name, so it is a copy of the clip in slot 5 with name and
    // colour replaced; VERSE comes from slot 7 and loses its blanks. Slots past the last item are
    // emptied, and items past the eighth are left out without adding slots. With no clip to copy
    // from, the slots stay empty. With ten items slot 5 is itself rewritten, yet the slots after
    // it still show the model marker, so the source has to survive its own slot being filled.
    const std::vector<Case> cases {
        { "three items from the model and the same-named clip", true, three,
            { "INTRO/10/model", "VERSE/11/verse", "A & B/12/model", "-", "-", "-", "-", "-" } },
        { "ten items on eight slotTexts", true, ten,
            { "C0/0/model", "C1/1/model", "C2/2/model", "C3/3/model", "C4/4/model", "C5/5/model", "C6/6/model", "C7/7/model" } },
        { "no items empties the slotTexts", true, {}, { "-", "-", "-", "-", "-", "-", "-", "-" } },
        { "no MIDI clip in the slotTexts", false, three, { "-", "-", "-", "-", "-", "-", "-", "-" } },
    };
    for (const Case& c : cases) {
        auto doc = trackDocument(paletteTrack(c.withClips));
        fillPaletteSlots(firstTrack(*doc), c.items);
        // The track is looked up again, so the view shows what was really changed in the document.
        EXPECT_EQ(slotView(firstTrack(*doc)), c.slotTexts) << c.what;
    }
}

TEST(GuideLaneTagTest, TagAtTheStartFollowedByABlankOrNothing)
{
    // The tag is recognised in any letter case but returned in capitals, and whatever follows the
    // blank is ignored. +GUIDES fails because a letter follows the tag, and a single leading blank
    // is enough to refuse a name.
    const std::vector<std::pair<QString, std::optional<QString>>> cases {
        { "+guide", "+GUIDE" },
        { "+GUIDE +OSC [/cues/say] [single] [playing]", "+GUIDE" },
        { "+JUMPGUIDE", "+JUMPGUIDE" },
        { "+LoopGuide Voice", "+LOOPGUIDE" },
        { "+GUIDES", std::nullopt },
        { "Lead +GUIDE", std::nullopt },
        { " +GUIDE", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [name, tag] : cases)
        EXPECT_EQ(guideLaneTag(name), tag) << name.toStdString();
}

} // namespace
