/*
 * Builds the XML text of a Live MIDI clip from plain field values, parses it into a document the
 * caller owns, and inspects or refills the clips already in a track. midiClipXML writes the
 * elements in a fixed sequence through small section writers that share one line buffer, and
 * parseClip turns the text into an element that lives inside the caller's document. Envelope text
 * is made separately and goes into the clip unescaped, as do the key tracks. The track functions
 * work directly on the set's tree: three only read it, while fillPaletteSlots removes and replaces
 * session clips in place.
 */
#include "document/MidiClipTemplate.h"

#include "document/BuildError.h"
#include "document/TimedOrder.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

namespace TemplateSongBuilder {

namespace {

// The ampersand is replaced first, since otherwise the ones added by later steps would be escaped
// again. "A<B & C" becomes "A&lt;B &amp; C".
std::string escaped(const QString& name)
{
    QString text = tressom::xmlSafe(name);
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return tressom::ss(text);
}

// Builds the template one element per line, four spaces per level below the clip.
class Lines {
public:
    // The tag may include attributes, as with RemoteableTimeSignature, whereas close takes the
    // bare element name.
    void open(int depth, const std::string& tag) { line(depth, "<" + tag + ">"); }
    void close(int depth, const std::string& name) { line(depth, "</" + name + ">"); }
    void value(int depth, const std::string& name, const std::string& value)
    {
        line(depth, "<" + name + " Value=\"" + value + "\" />");
    }
    void raw(int depth, const std::string& text) { line(depth, text); }
    std::string text() const { return m_text; }

private:
    void line(int depth, const std::string& text)
    {
        // The break goes before each line except the first, so the finished text has no trailing
        // newline.
        if (!m_text.empty())
            m_text += '\n';
        m_text.append(size_t(depth) * 4, ' ');
        m_text += text;
    }
    std::string m_text;
};

int64_t clamped(int64_t value, int64_t low, int64_t high)
{
    return std::clamp(value, low, high);
}

// Limits a curve coordinate to 0 to 1 and writes six decimals. The limit matters for strong
// curves: a curve of 3 gives a second Y of about 1.327, written as 1.000000.
std::string curveText(double value)
{
    const double v = value < 0 ? 0 : std::min(value, 1.0);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6f", v);
    return buffer;
}

// A missing or empty colour gives nothing, which lets trackClipColor move on to its next source.
std::optional<int64_t> colorOf(const XMLElement& element)
{
    const char* text = element.firstChild("Color").attributeOrNull("Value");
    if (!text || !*text)
        return std::nullopt;
    return tressom::parseInt64(std::string_view(text));
}

// The loop starts at 0 within the clip, so the one length serves as loop end, out marker and
// hidden loop end.
void writeLoop(Lines& t, const std::string& length)
{
    t.open(1, "Loop");
    t.value(2, "LoopStart", "0");
    t.value(2, "LoopEnd", length);
    t.value(2, "StartRelative", "0");
    t.value(2, "LoopOn", "true");
    t.value(2, "OutMarker", length);
    t.value(2, "HiddenLoopStart", "0");
    t.value(2, "HiddenLoopEnd", length);
    t.close(1, "Loop");
}

void writeTimeSignature(Lines& t, const MidiClipFields& f)
{
    t.open(1, "TimeSignature");
    t.open(2, "TimeSignatures");
    t.open(3, "RemoteableTimeSignature Id=\"0\"");
    t.value(4, "Numerator", std::to_string(f.numerator));
    t.value(4, "Denominator", std::to_string(f.denominator));
    t.value(4, "Time", "0");
    t.close(3, "RemoteableTimeSignature");
    t.close(2, "TimeSignatures");
    t.close(1, "TimeSignature");
}

void writeEnvelopes(Lines& t, const MidiClipFields& f)
{
    t.open(1, "Envelopes");
    if (f.envelopesXML.empty())
        t.raw(2, "<Envelopes />");
    else {
        t.open(2, "Envelopes");
        // Inserted as it stands, without indentation or escaping. It must be well-formed XML, or
        // parseClip rejects the whole clip.
        t.raw(0, f.envelopesXML);
        t.close(2, "Envelopes");
    }
    t.close(1, "Envelopes");
}

// The view's scroll and selection.
void writeScrollAndSelection(Lines& t, const std::string& end)
{
    t.open(1, "ScrollerTimePreserver");
    t.value(2, "LeftTime", "0");
    t.value(2, "RightTime", end);
    t.close(1, "ScrollerTimePreserver");
    t.open(1, "TimeSelection");
    t.value(2, "AnchorTime", "0");
    t.value(2, "OtherTime", "0");
    t.close(1, "TimeSelection");
}

// No groove, and a follow action that is off.
void writeGrooveAndFollowAction(Lines& t)
{
    t.open(1, "GrooveSettings");
    t.value(2, "GrooveId", "-1");
    t.close(1, "GrooveSettings");
    t.value(1, "Disabled", "false");
    t.value(1, "VelocityAmount", "0");
    t.open(1, "FollowAction");
    t.value(2, "FollowTime", "4");
    t.value(2, "IsLinked", "true");
    t.value(2, "LoopIterations", "1");
    t.value(2, "FollowActionA", "4");
    t.value(2, "FollowActionB", "0");
    t.value(2, "FollowChanceA", "100");
    t.value(2, "FollowChanceB", "0");
    t.value(2, "JumpIndexA", "1");
    t.value(2, "JumpIndexB", "1");
    t.value(2, "FollowActionEnabled", "false");
    t.close(1, "FollowAction");
}

// A sixteenth-note grid, snapping and fixed or neither.
void writeGrid(Lines& t, const std::string& name, bool snapAndFixed)
{
    const char* flag = snapAndFixed ? "true" : "false";
    t.open(1, name);
    t.value(2, "FixedNumerator", "1");
    t.value(2, "FixedDenominator", "16");
    t.value(2, "GridIntervalPixel", "20");
    t.value(2, "Ntoles", "2");
    t.value(2, "SnapToGrid", flag);
    t.value(2, "Fixed", flag);
    t.close(1, name);
}

void writeWarpAndScale(Lines& t)
{
    t.value(1, "FreezeStart", "0");
    t.value(1, "FreezeEnd", "0");
    t.value(1, "IsWarped", "true");
    t.value(1, "TakeId", "1");
    t.value(1, "IsInKey", "false");
    t.open(1, "ScaleInformation");
    t.value(2, "Root", "0");
    t.value(2, "Name", "0");
    t.close(1, "ScaleInformation");
    t.raw(1, "<AutomationEnvelopesListWrapper LomId=\"0\" />");
}

void writeNotes(Lines& t, const MidiClipFields& f)
{
    t.open(1, "Notes");
    // keyTracksXML replaces the whole KeyTracks element, so it has to bring its own outer tag.
    t.raw(2, f.keyTracksXML.empty() ? std::string("<KeyTracks />") : f.keyTracksXML);
    t.open(2, "PerNoteEventStore");
    t.raw(3, "<EventLists />");
    t.close(2, "PerNoteEventStore");
    t.raw(2, "<NoteProbabilityGroups />");
    t.open(2, "ProbabilityGroupIdGenerator");
    t.value(3, "NextId", "1");
    t.close(2, "ProbabilityGroupIdGenerator");
    t.open(2, "NoteIdGenerator");
    t.value(3, "NextId", std::to_string(f.nextNoteId));
    t.close(2, "NoteIdGenerator");
    t.close(1, "Notes");
}

// No bank or program change, and the note editor's folds and spelling.
void writeProgramAndEditor(Lines& t)
{
    t.value(1, "BankSelectCoarse", "-1");
    t.value(1, "BankSelectFine", "-1");
    t.value(1, "ProgramChange", "-1");
    t.value(1, "NoteEditorFoldInZoom", "-1");
    t.value(1, "NoteEditorFoldInScroll", "0");
    t.value(1, "NoteEditorFoldOutZoom", "631");
    t.value(1, "NoteEditorFoldOutScroll", "-271");
    t.value(1, "NoteEditorFoldScaleZoom", "-1");
    t.value(1, "NoteEditorFoldScaleScroll", "0");
    t.value(1, "NoteSpellingPreference", "0");
    t.value(1, "AccidentalSpellingPreference", "3");
    t.value(1, "PreferFlatRootNote", "false");
}

} // namespace

std::string midiClipXML(const MidiClipFields& f)
{
    const std::string start = xmlNumber(f.start);
    const std::string end = xmlNumber(f.end);
    Lines t;
    t.raw(0, "<MidiClip Id=\"0\" Time=\"" + start + "\">");
    t.value(1, "LomId", "0");
    t.value(1, "LomIdView", "0");
    t.value(1, "CurrentStart", start);
    t.value(1, "CurrentEnd", end);
    // Without a loop length the loop spans the clip: start 8 and end 16 give 8. A given length of
    // 4 makes a four-beat loop in the same eight-beat clip.
    writeLoop(t, xmlNumber(f.loopLength.value_or(f.end - f.start)));
    t.value(1, "Name", escaped(f.name));
    t.value(1, "Annotation", "");
    t.value(1, "Color", std::to_string(f.color));
    t.value(1, "LaunchMode", "0");
    t.value(1, "LaunchQuantisation", "0");
    writeTimeSignature(t, f);
    writeEnvelopes(t, f);
    writeScrollAndSelection(t, end);
    t.value(1, "Legato", "false");
    t.value(1, "Ram", "false");
    writeGrooveAndFollowAction(t);
    writeGrid(t, "Grid", true);
    writeWarpAndScale(t);
    writeNotes(t, f);
    writeProgramAndEditor(t);
    writeGrid(t, "ExpressionGrid", false);
    t.raw(0, "</MidiClip>");
    return t.text();
}

// The returned element points into holder, so holder must outlive it, and parsing into the same
// holder again invalidates elements from the earlier call. The default parse flags drop text that
// is only whitespace, so the indentation leaves no nodes behind. Text that does not parse, or has
// no root element, throws badClipXML.
XMLElement parseClip(pugi::xml_document& holder, const std::string& text)
{
    holder.reset();
    const pugi::xml_parse_result result = holder.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    XMLElement clip(holder.document_element());
    if (result.status != pugi::status_ok || !clip)
        throw BuildError::badClipXML();
    return clip;
}

XMLElement parseClip(pugi::xml_document& holder, const MidiClipFields& fields)
{
    XMLElement clip = parseClip(holder, midiClipXML(fields));
    // Parsing turns tabs and line breaks inside attributes into spaces. Setting the name again on
    // the node restores any that xmlSafe lets through, and needs no escaping because pugixml
    // escapes on saving.
    clip.firstChild("Name").setAttribute("Value", tressom::ss(tressom::xmlSafe(fields.name)));
    return clip;
}

// Takes the points by value because it filters and sorts its own copy. The result is one complete
// ClipEnvelope element, even for a lane without points.
std::string clipEnvelopeXML(std::vector<CustomClip::CC::Point> points)
{
    // Points without a finite beat go before the sort, since NaN has no place in an ordering and
    // could not be written as a time.
    std::erase_if(points, [](const CustomClip::CC::Point& p) { return !std::isfinite(p.beat); });
    sortEnvelopeEvents(points);

    // This leading event lies before every written point, as those are raised to at least beat 0.
    // It takes the first sorted point's value, or 0 if there is none, so points must already be
    // sorted here. A first value of 140 is written as 127.
    std::string events = "<FloatEvent Id=\"0\" Time=\"-63072000\" Value=\""
        + std::to_string(points.empty() ? 0 : clamped(points.front().value, 0, 127)) + "\" />";
    for (size_t k = 0; k < points.size(); ++k) {
        const CustomClip::CC::Point& p = points[k];
        // Ids start at 1 because the leading event holds 0.
        events += "\n<FloatEvent Id=\"" + std::to_string(k + 1) + "\" Time=\"" + xmlNumber(p.beat < 0 ? 0 : p.beat)
            + "\" Value=\"" + std::to_string(clamped(p.value, 0, 127)) + "\"";
        const bool last = k + 1 == points.size();
        // A curve shapes the stretch to the next point, so the last point gets none. Curves that
        // are not finite or practically zero are left out too.
        if (!last && std::isfinite(p.curve) && std::fabs(p.curve) > 0.000001) {
            // Both control points start on the straight diagonal at one third and two thirds, and
            // the curve shifts them off it. A curve of 1 gives (0.223333, 0.553333) and (0.556667,
            // 0.886667); a negative curve shifts them the other way.
            const double t = std::clamp(p.curve, -3.0, 3.0);
            events += " CurveControl1X=\"" + curveText(1.0 / 3 - 0.11 * t) + "\"";
            events += " CurveControl1Y=\"" + curveText(1.0 / 3 + 0.22 * t) + "\"";
            events += " CurveControl2X=\"" + curveText(2.0 / 3 - 0.11 * t) + "\"";
            events += " CurveControl2Y=\"" + curveText(2.0 / 3 + 0.22 * t) + "\"";
        }
        events += " />";
    }

    return "<ClipEnvelope Id=\"0\">\n"
           "    <EnvelopeTarget>\n"
           "        <PointeeId Value=\"0\" />\n"
           "    </EnvelopeTarget>\n"
           "    <Automation>\n"
           "        <Events>"
        + events
        + "</Events>\n"
          "        <AutomationTransformViewState>\n"
          "            <IsTransformPending Value=\"false\" />\n"
          "            <TimeAndValueTransforms />\n"
          "        </AutomationTransformViewState>\n"
          "    </Automation>\n"
          "    <LoopSlot>\n"
          "        <Value />\n"
          "    </LoopSlot>\n"
          "    <ScrollerTimePreserver>\n"
          "        <LeftTime Value=\"0\" />\n"
          "        <RightTime Value=\"0\" />\n"
          "    </ScrollerTimePreserver>\n"
          "</ClipEnvelope>";
}

std::string clipEnvelopesXML(const CustomClip::CC& cc)
{
    std::string out;
    // The envelopes are joined in lane order. Each has Id 0 and PointeeId 0, so only its position
    // and points tell it from the others.
    for (const CustomClip::CC::Lane& lane : cc.lanes)
        out += clipEnvelopeXML(lane.points);
    return out;
}

// Tries the audio track's path first, then the MIDI track's. The result is empty when the track
// has neither, so callers must test it.
XMLElement arrangementClipContainer(const XMLElement& track)
{
    if (XMLElement audio = track.element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events"))
        return audio;
    return track.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
}

// Looks for a colour in the first session clip, then the first MIDI clip anywhere in the track,
// then the track itself, and last uses the default. Only the first clip found in each place is
// asked; if it has no readable colour, the search goes on to the next source.
int64_t trackClipColor(const XMLElement& track, int64_t defaultColor)
{
    if (XMLElement slotElements = track.element("DeviceChain/MainSequencer/ClipSlotList"))
        if (XMLElement clip = slotElements.firstDescendant("MidiClip"))
            if (std::optional<int64_t> color = colorOf(clip))
                return *color;
    if (XMLElement clip = track.firstDescendant("MidiClip"))
        if (std::optional<int64_t> color = colorOf(clip))
            return *color;
    return colorOf(track).value_or(defaultColor);
}

bool hasArrangedClipContent(const XMLElement& track)
{
    XMLElement container = arrangementClipContainer(track);
    if (!container)
        return false;
    for (XMLElement clip : container.childElements()) {
        // The container can hold other elements, so only names ending in "Clip" are considered.
        if (!std::string_view(clip.name()).ends_with("Clip"))
            continue;
        const char* name = clip.firstChild("Name").attributeOrNull("Value");
        // A name, a note or an envelope is each enough to count as content. A clip with none of
        // them is passed over, so a track holding only such clips counts as empty.
        if (name && *name)
            return true;
        if (clip.firstDescendant("MidiNoteEvent"))
            return true;
        if (clip.element("Envelopes/Envelopes").firstChild("ClipEnvelope"))
            return true;
    }
    return false;
}

// Works in two passes: the first empties every slot and keeps copies of the clips, the second
// fills slots from the front, one per item. A track without a clip slot list is left alone.
void fillPaletteSlots(const XMLElement& track, const std::vector<PaletteItem>& items)
{
    XMLElement list = track.element("DeviceChain/MainSequencer/ClipSlotList");
    if (!list)
        return;
    std::vector<XMLElement> slotElements = list.children("ClipSlot");

    // The clips leave their slotElements; copies are kept apart so one can fill several slotElements.
    pugi::xml_document kept;
    // These nodes belong to kept, which therefore has to live until the last slot is filled.
    pugi::xml_node model;
    std::map<QString, pugi::xml_node> byName;
    for (XMLElement slot : slotElements) {
        // Each outer ClipSlot wraps an inner one of the same name, whose Value holds the clip.
        XMLElement clip = slot.firstChild("ClipSlot").firstChild("Value").firstChild("MidiClip");
        if (!clip)
            continue;
        // The copy has to come first, because removing the clip destroys its node.
        pugi::xml_node copy = kept.append_copy(clip.node());
        clip.node().parent().remove_child(clip.node());
        if (!model)
            model = copy;
        const QString name = tressom::trimSpacesTabs(tressom::qs(XMLElement(copy).firstChild("Name").attributeOrNull("Value"))).trimmed();
        // Of several clips with the same name, the first one is kept. Unnamed clips can still
        // serve as the model.
        if (!name.isEmpty() && !byName.contains(name))
            byName.emplace(name, copy);
    }
    // The slots are already empty by now, so an empty item list clears the palette. With no clip
    // to copy from, nothing can be filled.
    if (!model || items.empty())
        return;

    // Stops at the shorter list: with 5 items and 3 slots the last 2 items are dropped, and with 2
    // items and 3 slots the third slot stays empty.
    for (size_t i = 0; i < items.size() && i < slotElements.size(); ++i) {
        XMLElement value = slotElements[i].firstChild("ClipSlot").firstChild("Value");
        if (!value)
            continue;
        while (pugi::xml_node child = value.node().first_child())
            value.node().remove_child(child);
        // An item whose name matches a former clip gets that clip's contents; any other item gets
        // the first clip found.
        const auto named = byName.find(items[i].name);
        XMLElement clip(value.node().append_copy(named != byName.end() ? named->second : model));
        XMLElement name = clip.firstChild("Name");
        if (!name)
            name = clip.addChild("Name");
        // Name and colour are written to the slot's own copy, so the kept clip stays unchanged for
        // later items.
        name.setAttribute("Value", tressom::ss(tressom::xmlSafe(items[i].name)));
        XMLElement color = clip.firstChild("Color");
        if (!color)
            color = clip.addChild("Color");
        color.setAttribute("Value", std::to_string(items[i].color));
    }
}

} // namespace TemplateSongBuilder
