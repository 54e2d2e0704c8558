/*
 * Rebuilds guide lanes that contain a drum rack so that pad names, pad notes, session clips and
 * arrangement clips agree. For one lane, names are normalized first, count-in clips are split into
 * spoken numbers, and the pads' cues are put in library order. That order then fixes the session
 * slots, the pad notes and the clip keys and colours. One set of id counters serves all lanes, so
 * copied clips get distinct ids. A final pass re-keys arrangement clips by name once the pads have
 * their final notes.
 */
#include "lanes/GuideRackCues.h"

#include "document/ALSDocument.h"
#include "document/LaneToolkit.h"
#include "document/NamePieces.h"
#include "document/SectionKinds.h"
#include "document/SectionNames.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "foundation/Numbers.h"
#include "lanes/GuideRackPads.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>

namespace TemplateSongBuilder {

namespace {

const QStringList& guideMarkers()
{
    static const QStringList markers { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE"), QStringLiteral("+JUMPGUIDE") };
    return markers;
}

// Indexed by count minus one, so "TWO" is entry 1; the twelve words are also the limit of an
// expanded count-in.
const char* const countWords[] { "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE", "TEN", "ELEVEN", "TWELVE" };

QString nameOf(const XMLElement& element)
{
    return QString::fromStdString(element.value("Name").value_or(""));
}

std::optional<int64_t> intAttribute(const XMLElement& element, const char* name)
{
    // The element is tested first, so callers may pass the empty result of a failed lookup.
    const char* text = element ? element.attributeOrNull(name) : nullptr;
    return text ? tressom::parseInt64(std::string_view(text)) : std::nullopt;
}

// The Value of the pad's first ReceivingNote, when it is a whole number.
std::optional<int64_t> receivingNote(const XMLElement& pad)
{
    return intAttribute(pad.firstDescendant("ReceivingNote"), "Value");
}

bool endsWithClip(const XMLElement& element)
{
    return std::string_view(element.name()).ends_with("Clip");
}

QHash<QString, int64_t> padNoteMap(const std::vector<XMLElement>& pads)
{
    // Maps a pad's name key to the MIDI note that plays it. The file stores 128 minus the note, so
    // a ReceivingNote of 92 gives 36. With two pads of one key the first wins, and pads with no
    // readable note or an empty key are left out.
    QHash<QString, int64_t> map;
    for (const XMLElement& pad : pads) {
        const std::optional<int64_t> value = receivingNote(pad);
        if (!value)
            continue;
        const QString key = padKey(QString::fromStdString(pad.value("Name/EffectiveName").value_or("")));
        if (!key.isEmpty() && !map.contains(key))
            map.insert(key, 128 - *value);
    }
    return map;
}

// Shortest decimal text, whole numbers with one decimal place.
std::string beatText(double value)
{
    std::string text = xmlNumber(value);
    // Adds the decimal place to whole numbers only: 16 becomes "16.0", 16.25 stays, and a number
    // in exponent form is not touched.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

// The three id counters of one layout, from the whole set.
struct IdCounters {
    int64_t note = 0;
    int64_t clip = 0;
    int64_t keyTrack = 0;

    // Finds the highest id of each kind in the whole set and starts 1000 above it. With a highest
    // clip id of 42 the counter stands at 1042 and the first copy gets 1043. A missing or
    // unreadable id counts as 0.
    explicit IdCounters(const XMLElement& root)
    {
        root.forEachElement([&](const XMLElement& element) {
            const std::string_view name = element.name();
            if (name == "MidiNoteEvent")
                note = std::max(note, intAttribute(element, "NoteId").value_or(0));
            else if (name == "MidiClip")
                clip = std::max(clip, intAttribute(element, "Id").value_or(0));
            else if (name == "KeyTrack")
                keyTrack = std::max(keyTrack, intAttribute(element, "Id").value_or(0));
        });
        note += 1000;
        clip += 1000;
        keyTrack += 1000;
    }
    // Advances before returning, so the counter holds the last id given out. The same counters
    // must be passed along for all lanes, or ids would repeat.
    static std::string next(int64_t& counter) { return std::to_string(++counter); }
};

// Fresh clip, key-track and note ids for a copied clip; notes keep their times unless `retime`.
void renumberCopy(const XMLElement& clip, IdCounters& ids)
{
    XMLElement(clip).setAttribute("Id", IdCounters::next(ids.clip));
    for (XMLElement keyTrack : clip.descendants("KeyTrack")) {
        keyTrack.setAttribute("Id", IdCounters::next(ids.keyTrack));
        for (XMLElement note : keyTrack.descendants("MidiNoteEvent"))
            note.setAttribute("NoteId", IdCounters::next(ids.note));
    }
}

bool isCountWord(const QString& upper)
{
    // Whole-word comparison against upper-case words; the caller has to upper-case the name.
    return std::any_of(std::begin(countWords), std::end(countWords), [&](const char* word) { return upper == QLatin1String(word); });
}

// One count-in clip per meter becomes TWO … up to the numerator, a beat step apart.
void expandCountIns(ALSDocument& doc, const XMLElement& container, const QHash<QString, int64_t>& padNotes, IdCounters& ids)
{
    // The model supplies the structure of the new clips. A clip already named after a count word
    // is preferred; otherwise the first clip with a note serves. Without either, the count-ins
    // stay as they are.
    const std::vector<XMLElement> clips = clipChildren(container);
    XMLElement model;
    for (const XMLElement& clip : clips)
        if (isCountWord(nameOf(clip).toUpper())) {
            model = clip;
            break;
        }
    if (!model)
        for (const XMLElement& clip : clips) {
            bool notes = false;
            // The visitor answers false at the first key track with a note, while `notes` is true.
            clip.forEachDescendant("KeyTrack", [&](const XMLElement& keyTrack) { return !(notes = bool(keyTrack.firstDescendant("MidiNoteEvent"))); });
            if (notes) {
                model = clip;
                break;
            }
        }
    std::vector<XMLElement> countIns;
    for (const XMLElement& child : container.childElements())
        if (nameOf(child).toUpper().startsWith(QStringLiteral("COUNTIN")))
            countIns.push_back(child);

    // Takes the meter from anywhere in the name, with or without blanks around the slash: "COUNTIN
    // 6/8" gives 6 and 8.
    static const QRegularExpression meter(QStringLiteral("(\\d+)\\s*/\\s*(\\d+)"));
    bool replaced = false;
    XMLElement target = container;
    for (const XMLElement& countIn : countIns) {
        const QRegularExpressionMatch match = meter.match(nameOf(countIn));
        if (!match.hasMatch() || !model)
            continue;
        const QStringList runs = numberRuns(match.captured(0));
        if (runs.size() != 2)
            continue;
        const std::optional<int64_t> numerator = tressom::parseInt64(runs[0]);
        const std::optional<int64_t> denominator = tressom::parseInt64(runs[1]);
        // A meter over 0, or numbers that do not fit, give no beat step: the clip stays.
        if (!numerator || !denominator || *denominator <= 0)
            continue;
        // Beats are quarter notes, so an eighth-note meter steps by 0.5 and a quarter-note meter
        // by 1.
        const double step = 4.0 / static_cast<double>(*denominator);
        const double start = tressom::parseDouble(countIn.attributeValue("Time").value_or("0")).value_or(0);
        // Small meters still get one word: 1/4 and 2/4 both give just TWO.
        const int64_t last = *numerator < 3 ? 2 : *numerator;
        bool appended = false;
        // Counting begins at TWO, placed at the count-in's own time, and ends at TWELVE at the
        // latest, so 15/8 yields no word for 13 to 15.
        for (int64_t k = 2; k <= std::min<int64_t>(last, 12); ++k) {
            const QString word = QLatin1String(countWords[k - 1]);
            const auto note = padNotes.constFind(padKey(word));
            // A word without a pad is left out but keeps its place in time, since the time below
            // comes from k and not from the clips made so far.
            if (note == padNotes.constEnd())
                continue;
            // For a 4/4 count-in at beat 16: TWO at 16, THREE at 17 and FOUR at 18, with a step of
            // 1.
            const double t = start + static_cast<double>(k - 2) * step;
            XMLElement copy = doc.copyIn(model);
            // The copy starts with the model's ids, times and key, so these are replaced
            // throughout. Ids left as they were would repeat within the set.
            copy.setAttribute("Id", IdCounters::next(ids.clip));
            copy.setAttribute("Time", beatText(t));
            writeValue(copy.firstChild("CurrentStart"), beatText(t));
            writeValue(copy.firstChild("CurrentEnd"), beatText(t + 0.25));
            writeValue(copy.childOrNew("Name"), word.toStdString());
            writeValue(copy.element("Loop/LoopOn"), "false");
            for (XMLElement keyTrack : copy.descendants("KeyTrack")) {
                keyTrack.setAttribute("Id", IdCounters::next(ids.keyTrack));
                const std::vector<XMLElement> notes = keyTrack.descendants("MidiNoteEvent");
                if (notes.empty())
                    continue;
                // Key tracks holding notes move to the pad's current note. If the pads are
                // renumbered later, setClipKeysAndColors and the final re-keying move the clip
                // with them.
                writeValue(keyTrack.firstChild("MidiKey"), std::to_string(*note));
                for (XMLElement event : notes) {
                    event.setAttribute("Time", "0");
                    event.setAttribute("Duration", "0.25");
                    event.setAttribute("NoteId", IdCounters::next(ids.note));
                }
            }
            // The model may be a deactivated clip, and its copies have to play.
            writeValue(copy.childOrNew("Disabled"), "false");
            target.append(copy);
            appended = true;
        }
        // The count-in goes away only when at least one word took its place, so a rack without
        // number pads loses nothing.
        if (appended) {
            doc.detach(countIn);
            replaced = true;
        }
    }
    // Without a replacement the clips keep their present order in the file.
    if (!replaced)
        return;
    // New clips were appended at the end, so the clips are taken out and put back by time.
    // Detached elements stay usable, which this step and the session slots both rely on.
    std::vector<XMLElement> sorted = clipChildren(container);
    sortSectionRecords(sorted, timeAttributeOrder);
    for (const XMLElement& clip : sorted)
        doc.detach(clip);
    for (const XMLElement& clip : sorted)
        target.append(clip);
}

XMLElement slotHolder(const XMLElement& slot)
{
    // The holder is the Value inside the slot's inner ClipSlot, where the clip sits; an empty
    // result means the slot cannot take one.
    return slot.element("ClipSlot/Value");
}

void clearHolder(ALSDocument& doc, const XMLElement& holder)
{
    for (const XMLElement& child : holder.childElements())
        doc.detach(child);
}

QString effectivePadName(const XMLElement& pad)
{
    return QString::fromStdString(pad.value("Name/EffectiveName").value_or(""));
}

// Pad and clip names in the cue spelling; session clips stop looping. Count-in clips keep their
// names for expandCountIns.
void normalizeLaneNames(const XMLElement& lane, const std::vector<XMLElement>& pads, const XMLElement& slotList)
{
    for (const XMLElement& pad : pads) {
        const QString name = effectivePadName(pad);
        // A single blank is the name setPadNotes gives a pad without a cue, so it is not treated
        // as a cue name.
        if (name.isEmpty() || name == u" ")
            continue;
        const QString normal = normalizedCueName(name);
        if (normal != name)
            writePadName(pad, normal);
    }
    if (slotList)
        for (const XMLElement& clip : slotList.descendants("MidiClip")) {
            const XMLElement loopOn = clip.element("Loop/LoopOn");
            // A LoopOn without a Value is written as well, because it does not equal "false"
            // either.
            if (loopOn && loopOn.attributeValue("Value") != std::optional<std::string>("false"))
                writeValue(loopOn, "false");
        }
    // Covers session and arrangement clips alike, as both lie below the lane; pads and clips must
    // end up in the same spelling for the key lookups that follow.
    for (const XMLElement& clip : lane.descendants("MidiClip")) {
        const QString name = nameOf(clip);
        if (name.isEmpty() || name.toUpper().startsWith(QStringLiteral("COUNTIN")))
            continue;
        const QString normal = normalizedCueName(name);
        if (normal != name)
            writeValue(clip.firstChild("Name"), normal.toStdString());
    }
}

// The cue entries of the User Library the rack's pads name, once each, in the library's order.
std::vector<CueEntry> padCueEntries(const std::vector<XMLElement>& pads, const QString& userLibrary)
{
    // Keys detect pads naming the same cue, while the names themselves go on to byBaseName, which
    // needs them to group numbered variants.
    QSet<QString> padKeys;
    QStringList padNames;
    for (const XMLElement& pad : pads) {
        const QString name = effectivePadName(pad);
        const QString key = padKey(name);
        if (key.isEmpty() || name == u" " || padKeys.contains(key))
            continue;
        padKeys.insert(key);
        padNames << name;
    }
    if (padKeys.isEmpty())
        return {};
    // byBaseName also returns library cues that no pad names. The wanted set filters those out,
    // and takeWantedName works on this copy of the keys.
    QSet<QString> wanted = padKeys;
    std::vector<CueEntry> entries;
    for (const CueEntry& entry : byBaseName(SoundLibrary::load(userLibrary).guideCueGroups, padNames))
        if (takeWantedName(entry.name, wanted))
            entries.push_back(entry);
    return entries;
}

// The slots' clips taken out, and by pad key.
struct SlotClips {
    std::vector<XMLElement> collected;
    QHash<QString, std::vector<XMLElement>> byKey;
};

SlotClips takeSlotClips(ALSDocument& doc, const std::vector<XMLElement>& clipSlots)
{
    SlotClips clips;
    // All clips are taken out before any slot is filled, so filling one slot cannot overwrite a
    // clip that a later entry needs. Clips sharing a key are kept together in slot order.
    for (const XMLElement& slot : clipSlots)
        if (const XMLElement clip = slotHolder(slot).firstChild("MidiClip")) {
            doc.detach(clip);
            clips.collected.push_back(clip);
            clips.byKey[padKey(nameOf(clip))].push_back(clip);
        }
    return clips;
}

// Session clips: one per cue entry in slot order, the entry's own clip else a copy of the first;
// surplus clips leave the lane.
void fillSessionSlots(ALSDocument& doc, const XMLElement& slotList, const std::vector<CueEntry>& entries, IdCounters& ids)
{
    // With slots holding CHORUS, INTRO and VERSE and the entries VERSE and CHORUS, the first slot
    // gets the VERSE clip, the second the CHORUS clip, and INTRO is not put back.
    const std::vector<XMLElement> clipSlots = clipSlotElements(slotList.childElements());
    SlotClips taken = takeSlotClips(doc, clipSlots);
    const XMLElement model = taken.collected.empty() ? XMLElement() : taken.collected.front();
    size_t cursor = 0;
    for (const CueEntry& entry : entries) {
        // Slots without a holder are stepped over; when the slots run out, the remaining entries
        // get no session clip.
        while (cursor < clipSlots.size() && !slotHolder(clipSlots[cursor]))
            ++cursor;
        if (cursor >= clipSlots.size())
            break;
        XMLElement holder = slotHolder(clipSlots[cursor]);
        clearHolder(doc, holder);
        XMLElement clip;
        std::vector<XMLElement>& group = taken.byKey[padKey(entry.name)];
        if (!group.empty()) {
            // With several clips of one key, the last one collected is used first.
            clip = group.back();
            group.pop_back();
        } else if (model) {
            clip = doc.copyIn(model);
            // A copy carries the ids of its model, so it needs new ones; a clip moved between
            // slots keeps its own.
            renumberCopy(clip, ids);
        } else
            break;
        writeValue(clip.childOrNew("Name"), entry.name.toStdString());
        writeValue(clip.childOrNew("Color"), std::to_string(entry.color));
        writeValue(clip.element("Loop/LoopOn"), "false");
        holder.append(clip);
        ++cursor;
    }
    // Empties the slots after the last entry, so nothing stays there from the earlier layout.
    for (size_t i = cursor; i < clipSlots.size(); ++i)
        if (const XMLElement holder = slotHolder(clipSlots[i]))
            clearHolder(doc, holder);
}

// Each entry's note (its place, up to 127) and colour, by pad key.
struct EntryNotes {
    QHash<QString, int64_t> notes;
    QHash<QString, int> colors;
    std::set<int64_t> assigned;
};

EntryNotes entryNotes(const std::vector<CueEntry>& entries)
{
    EntryNotes map;
    // An entry's place is its MIDI note, so entries beyond the first 128 get neither note nor
    // colour.
    for (size_t i = 0; i < entries.size() && i < 128; ++i) {
        const QString key = padKey(entries[i].name);
        map.notes.insert(key, static_cast<int64_t>(i));
        map.colors.insert(key, entries[i].color);
        map.assigned.insert(static_cast<int64_t>(i));
    }
    return map;
}

// Pad notes: the entries on 0, 1, 2 …; only MIDI notes are numbered, surplus pads take the
// free-note rule. A blank pad loses its name.
void setPadNotes(const std::vector<XMLElement>& pads, const EntryNotes& map)
{
    // Notes no entry uses, in rising order: with three entries on 0 to 2, the first free note is
    // 3.
    const std::vector<int64_t> free = freeNumbers(0, 127, map.assigned);
    size_t freeIndex = 0;
    QSet<QString> taken;
    for (const XMLElement& pad : pads) {
        XMLElement receiving = pad.firstDescendant("ReceivingNote");
        if (!receiving)
            continue;
        const QString key = padKey(effectivePadName(pad));
        int64_t note = 127;
        // The first pad of a cue gets the entry's note. A second pad with that name, or one
        // without an entry, takes the next free note so that it does not sound along with the
        // first; once none are free, 127 is used.
        if (map.notes.contains(key) && !taken.contains(key)) {
            note = map.notes.value(key);
            taken.insert(key);
        } else if (freeIndex < free.size())
            note = free[freeIndex++];
        else
            ++freeIndex;
        // Stored as 128 minus the note, the reverse of padNoteMap: note 0 is written as 128 and
        // note 127 as 1.
        receiving.setAttribute("Value", std::to_string(128 - note));
        // Renamed after its key was used for numbering; from then on the blank name keeps the pad
        // out of the cue lists.
        if (branchSamplePath(pad).value_or(QString()).contains(QStringLiteral("Blank Audio File (Tempo)")))
            writePadName(pad, QStringLiteral(" "));
    }
}

// Each clip of an entry plays its pad's note, in the entry's colour.
void setClipKeysAndColors(const XMLElement& lane, const EntryNotes& map)
{
    for (XMLElement clip : lane.descendants("MidiClip")) {
        const QString key = padKey(nameOf(clip));
        const auto note = map.notes.constFind(key);
        if (note == map.notes.constEnd())
            continue;
        const std::vector<XMLElement> withNotes = elementsWithMidiNotes(clip.descendants("KeyTrack"));
        // With several key tracks holding notes there is no single key to replace, so those keys
        // stay and just the colour changes.
        if (withNotes.size() == 1)
            writeValue(withNotes.front().firstChild("MidiKey"), std::to_string(*note));
        writeValue(clip.childOrNew("Color"), std::to_string(map.colors.value(key)));
    }
}

void layOutLane(ALSDocument& doc, const XMLElement& lane, const QString& userLibrary, IdCounters& ids)
{
    // The order matters: names are normalized before anything is looked up by key. Count-ins use
    // the notes the pads have at that point, which also fits a lane that returns early and is
    // never renumbered. Pad notes are changed before the clips are pointed at them.
    const std::vector<XMLElement> pads = lane.descendants("DrumBranch");
    resetSimplerPlayback(lane);
    const XMLElement slotList = lane.element("DeviceChain/MainSequencer/ClipSlotList");
    normalizeLaneNames(lane, pads, slotList);
    const QHash<QString, int64_t> padNotes = padNoteMap(pads);
    const XMLElement container = lane.arrangerEvents();
    if (!container)
        return;
    expandCountIns(doc, container, padNotes, ids);
    const std::vector<CueEntry> entries = padCueEntries(pads, userLibrary);
    // Without entries or a slot list the pads keep their notes; names, playback mode and count-ins
    // have been handled by then.
    if (entries.empty() || !slotList)
        return;
    fillSessionSlots(doc, slotList, entries, ids);
    const EntryNotes map = entryNotes(entries);
    setPadNotes(pads, map);
    setClipKeysAndColors(lane, map);
}

} // namespace

void layOutGuideRackCues(ALSDocument& doc)
{
    layOutGuideRackCues(doc, GuidePack::userLibraryURL());
}

void layOutGuideRackCues(ALSDocument& doc, const QString& userLibrary)
{
    const XMLElement root = doc.root();
    // Built once, before any lane is changed, and shared by the lanes so that ids given in one are
    // not given again in the next.
    IdCounters ids(root);
    for (const QString& marker : guideMarkers())
        for (const XMLElement& lane : tracksWithNamePrefix(marker, root))
            if (lane.firstDescendant("DrumBranch"))
                layOutLane(doc, lane, userLibrary, ids);
    // Runs after the lanes are finished, because it reads the final pad notes. It also reaches
    // clips whose name matches a pad only through its section word, which setClipKeysAndColors
    // does not try.
    rekeyGuideRackClips(root, guideMarkers());
}

int64_t rekeyGuideRackClips(const XMLElement& root, const QStringList& markers)
{
    int64_t count = 0;
    for (const QString& marker : markers)
        for (const XMLElement& track : tracksWithNamePrefix(marker, root)) {
            const QHash<QString, int64_t> padNotes = padNoteMap(track.descendants("DrumBranch"));
            const XMLElement container = track.arrangerEvents();
            if (padNotes.isEmpty() || !container)
                continue;
            for (const XMLElement& clip : clipChildren(container)) {
                const std::vector<XMLElement> keyTracks = clip.descendants("KeyTrack");
                // Clips with several key tracks are left alone, since it would be unclear which
                // key stands for the cue.
                if (keyTracks.size() != 1)
                    continue;
                XMLElement midiKey = keyTracks.front().firstChild("MidiKey");
                const std::optional<int64_t> current = intAttribute(midiKey, "Value");
                if (!current)
                    continue;
                const std::optional<int64_t> note = padNoteForCue(nameOf(clip), padNotes);
                // Writes and counts only real changes, so a second run on the same set returns 0.
                if (note && *note != *current) {
                    midiKey.setAttribute("Value", std::to_string(*note));
                    ++count;
                }
            }
        }
    return count;
}

std::optional<int64_t> padNoteForCue(const QString& name, const QHash<QString, int64_t>& padNotes)
{
    // An exact name match comes first, so a pad made for this very name wins over the general pad
    // of its section word.
    if (const auto found = padNotes.constFind(padKey(name)); found != padNotes.constEnd())
        return *found;
    if (const std::optional<QString> word = sectionCueWord(name.toUpper()))
        if (const auto found = padNotes.constFind(padKey(*word)); found != padNotes.constEnd())
            return *found;
    return std::nullopt;
}

std::vector<CueEntry> byBaseName(const std::vector<SoundLibrary::CueGroup>& groups, const QStringList& names)
{
    // Groups the given names by their base without the trailing number, so that a library cue can
    // bring its numbered variants along.
    QHash<QString, QStringList> byBase;
    for (const QString& name : names)
        byBase[splitTrailingNumber(name).base].append(name);
    QSet<QString> seenBases;
    // Remembers names already placed: a cue occurring in two groups keeps its first place and the
    // colour of the first group.
    QSet<QString> emitted;
    std::vector<CueEntry> result;
    const auto appendSorted = [&](QStringList candidates, int color) {
        candidates.removeDuplicates();
        std::stable_sort(candidates.begin(), candidates.end(), numberedNameOrder);
        for (const QString& candidate : candidates)
            if (!emitted.contains(candidate)) {
                emitted.insert(candidate);
                result.push_back({ candidate, color });
            }
    };
    for (const SoundLibrary::CueGroup& group : groups)
        for (const QString& cue : group.cues) {
            const QString u = cue.trimmed().toUpper();
            if (u.isEmpty())
                continue;
            const QString base = splitTrailingNumber(u).base;
            seenBases.insert(base);
            // For the library cue "Verse" and the names "VERSE 1" and "VERSE 2", all three are
            // listed together in the group's colour. The cue itself is included even when it is
            // not among the names, so callers wanting only their own names must filter.
            appendSorted(QStringList { u } + byBase.value(base), group.color);
        }
    // Names whose base the library does not know come last, sorted among themselves, with the
    // fixed colour 13.
    QStringList rest;
    for (const QString& name : names)
        if (!seenBases.contains(splitTrailingNumber(name).base))
            rest << name;
    appendSorted(rest, 13);
    return result;
}

void resetSimplerPlayback(const XMLElement& element)
{
    const auto reset = [](const XMLElement& e) {
        // Only an element with IsSimpler as a direct child is touched, so a PlaybackMode elsewhere
        // keeps its value.
        if (!e.firstChild("IsSimpler"))
            return;
        XMLElement mode = e.firstChild("PlaybackMode");
        if (mode && mode.attributeValue("Value") != std::optional<std::string>("0"))
            mode.setAttribute("Value", "0");
    };
    // The element is handled on its own first and its descendants after that, so a caller may pass
    // the device itself or a whole lane.
    reset(element);
    element.forEachElement(reset);
}

std::optional<QString> branchSamplePath(const XMLElement& branch)
{
    // Looks at the first SampleRef of the pad only; a pad without one, or without a path in it,
    // gives nothing.
    const XMLElement sampleRef = branch.firstDescendant("SampleRef");
    if (!sampleRef)
        return std::nullopt;
    const std::optional<std::string> path = sampleRef.value("FileRef/Path");
    return path ? std::optional<QString>(QString::fromStdString(*path)) : std::nullopt;
}

std::vector<int64_t> freeNumbers(int64_t lower, int64_t upper, const std::set<int64_t>& taken)
{
    std::vector<int64_t> free;
    // Both ends are included, so 0 to 127 covers the full MIDI range; a lower bound above the
    // upper one gives an empty list.
    for (int64_t n = lower; n <= upper; ++n)
        if (!taken.contains(n))
            free.push_back(n);
    return free;
}

std::vector<XMLElement> clipElements(const std::vector<XMLElement>& elements)
{
    std::vector<XMLElement> out;
    std::copy_if(elements.begin(), elements.end(), std::back_inserter(out), endsWithClip);
    return out;
}

std::vector<XMLElement> clipSlotElements(const std::vector<XMLElement>& elements)
{
    std::vector<XMLElement> out;
    std::copy_if(elements.begin(), elements.end(), std::back_inserter(out), [](const XMLElement& e) { return e.is("ClipSlot"); });
    return out;
}

std::vector<XMLElement> elementsWithMidiNotes(const std::vector<XMLElement>& elements)
{
    std::vector<XMLElement> out;
    // Notes count at any depth, and the order of the input is kept.
    std::copy_if(elements.begin(), elements.end(), std::back_inserter(out),
                 [](const XMLElement& e) { return bool(e.firstDescendant("MidiNoteEvent")); });
    return out;
}

} // namespace TemplateSongBuilder
