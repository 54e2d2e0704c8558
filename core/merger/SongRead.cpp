// The read of one song set for its pass: its device lists held as text, its block written as text.
#include "document/ElementIds.h"
#include "document/FoldedLayout.h"
#include "document/HeldChildren.h"
#include "document/SetTitles.h"
#include "document/TrackElements.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/ClipSlots.h"
#include "merger/MergeState.h"
#include "merger/OutputRouting.h"
#include "merger/Placement.h"
#include "merger/PlacementKeys.h"
#include "merger/SampleRefs.h"
#include "merger/TemplatePlacement.h"
#include "merger/TrackRoutings.h"

#include "document/TemplateResources.h"

#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_set>

namespace ALSMerger::driver {

namespace {

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

std::string xmlOf(const XMLElement& element)
{
    StringWriter writer;
    element.node().print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(writer.out);
}

} // namespace

namespace {

// The names the passes after a song's read look for at any depth of a track, other than what
// held slots carry: a device list holding one stays in the tree.
const std::unordered_set<std::string_view>& namesKeptInTree(bool live12)
{
    static const std::unordered_set<std::string_view> live12Names {
        "AudioClip", "MidiClip", "ArrangerAutomation", "ClipSlotList", "AudioTrack", "Mixer", "AudioOutputRouting",
        "AudioInputRouting", "MidiInputRouting", "MidiOutputRouting", "IsSongTempoLeader", "IsSongTempoMaster",
        "LinkedTrackGroupId", "LinkedTrackGroups", "LinkedTrackGroup", "Groove", "GrooveId", "ScaleInformation",
    };
    static const std::unordered_set<std::string_view> live11Names = [] {
        std::unordered_set<std::string_view> names = live12Names;
        names.insert({ "IsContentSelectedInDocument", "MidiEditorLaneModel" });
        return names;
    }();
    return live12 ? live12Names : live11Names;
}

// The Ids of the automation and modulation targets of a track's sends: a send rebuilt later
// carries the envelopes naming them, wherever they sit in the track.
std::unordered_set<std::string> sendTargetIds(const XMLElement& track)
{
    std::unordered_set<std::string> ids;
    for (const XMLElement& holder : track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder"))
        holder.firstChild("Send").forEachElement([&](const XMLElement& e) {
            if (const char* id = e.attributeOrNull("Id"))
                ids.insert(id);
        });
    return ids;
}

bool namesTrack(const char* target)
{
    return routedTrackId(target).has_value();
}

std::atomic<bool> textShortcuts { true };

// A return's list lies outside every song's block: the read would put it back at once.
bool isReturnTrack(std::string_view name)
{
    return name == "ReturnTrack";
}

// The lists cut from a song's text: its tracks' device lists, and the notes and envelopes of its
// clips, in the arrangement, on take lanes and in clip slots (one level deeper), the automation
// targets of its MIDI tracks' controllers, and its tracks' own automation.
enum ListKind : uint8_t {
    kDeviceList,
    kClipNotes,
    kClipEnvelopes,
    kTakeNotes,
    kTakeEnvelopes,
    kSlotNotes,
    kSlotEnvelopes,
    kControllers,
    kTrackEnvelopes,
    kListKinds
};
const std::vector<CutListKind>& songListKinds()
{
    static const std::vector<CutListKind> kinds { { "Devices", 6, 3, isReturnTrack, {} },
                                                  { "KeyTracks", 11, 7, nullptr, "ArrangerAutomation" },
                                                  { "Envelopes", 11, 7, nullptr, "ArrangerAutomation" },
                                                  { "KeyTracks", 11, 7, nullptr, "ClipAutomation" },
                                                  { "Envelopes", 11, 7, nullptr, "ClipAutomation" },
                                                  { "KeyTracks", 12, 6, nullptr, "ClipSlotList" },
                                                  { "Envelopes", 12, 6, nullptr, "ClipSlotList" },
                                                  { "MidiControllers", 6, 3, nullptr, {} },
                                                  { "Envelopes", 5, 4, nullptr, "AutomationEnvelopes", true } };
    return kinds;
}

// What a cut from the set's text must leave in the tree: what any pass looks for in a track,
// whichever release the set is built for.
const std::unordered_set<std::string_view>& namesCutFromText()
{
    static const std::unordered_set<std::string_view> names = [] {
        std::unordered_set<std::string_view> all = namesKeptInTree(false);
        return all;
    }();
    return names;
}

// Puts each file reference's new text in place of its old in a held list's text (`changes`: the
// reference's index in fileRefs and its text, in order), moving the slots and references after
// it; false, and the list untouched, when a slot lies inside one.
bool spliceFileRefs(HeldChildren& held, const std::vector<std::pair<size_t, std::string>>& changes)
{
    const std::string_view old = held.text();
    std::string text;
    text.reserve(old.size());
    const std::vector<HeldSlot>& places = held.places;
    std::vector<uint32_t> offsets(places.size());
    std::vector<std::pair<uint32_t, uint32_t>> fileRefs(held.fileRefs.size());
    // What lies past the last change so far moves by as much as the text grew.
    size_t copied = 0;
    const auto moved = [&](size_t at) { return uint32_t(at + text.size() - copied); };
    size_t slot = 0;
    size_t change = 0;
    for (size_t r = 0; r < fileRefs.size(); ++r) {
        const auto [begin, end] = held.fileRefs[r];
        for (; slot < places.size() && places[slot].offset < begin; ++slot)
            offsets[slot] = moved(places[slot].offset);
        if (change == changes.size() || changes[change].first != r) {
            fileRefs[r] = { moved(begin), moved(end) };
            continue;
        }
        if (slot < places.size() && places[slot].offset < end)
            return false;
        text.append(old.substr(copied, begin - copied));
        const size_t at = text.size();
        text.append(changes[change++].second);
        copied = end;
        fileRefs[r] = { uint32_t(at), uint32_t(text.size()) };
    }
    for (; slot < places.size(); ++slot)
        offsets[slot] = moved(places[slot].offset);
    text.append(old.substr(copied));
    if (text.size() >= std::numeric_limits<uint32_t>::max())
        return false;
    for (size_t k = 0; k < places.size(); ++k)
        held.places[k].offset = offsets[k];
    held.fileRefs = std::move(fileRefs);
    held.ownText = std::move(text);
    held.sharedText = {};
    held.source.reset();
    return true;
}

// Rewrites the file references of the lists cut from a set's text as rewriteFileRefs would in
// the tree, in their held text; gives the lists that could not be rewritten so, for the caller
// to put back into the tree. The references are read apart, all in one scratch tree.
std::vector<char> rewriteHeldFileRefs(std::vector<std::pair<XMLElement, HeldChildren>>& lists, const QString& url)
{
    std::vector<char> intoTree(lists.size(), 0);
    std::string text = "<r>";
    for (const auto& [devices, held] : lists)
        for (const auto& [begin, end] : held.fileRefs)
            livexml::unfoldLayout(held.text().substr(begin, end - begin), text);
    if (text.size() == 3)
        return intoTree;
    text += "</r>";
    pugi::xml_document scratch;
    if (!scratch.load_buffer(text.data(), text.size(), ALSDocument::kParseFlags, pugi::encoding_utf8)) {
        std::fill(intoTree.begin(), intoTree.end(), 1);
        return intoTree;
    }
    std::vector<XMLElement> fileRefs;
    for (pugi::xml_node n = scratch.document_element().first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element)
            fileRefs.emplace_back(n);
    rewriteFileRefs(fileRefs, url);
    size_t next = 0;
    for (size_t k = 0; k < lists.size(); ++k) {
        HeldChildren& held = lists[k].second;
        std::vector<std::pair<size_t, std::string>> changes;
        bool known = true;
        for (size_t r = 0; r < held.fileRefs.size(); ++r) {
            const auto [begin, end] = held.fileRefs[r];
            std::string after;
            if (next < fileRefs.size())
                livexml::writeNode(fileRefs[next].node(), livexml::Layout(), [&](const char* data, size_t size) { after.append(data, size); });
            else
                known = false;
            ++next;
            if (livexml::unfoldedLayout(held.text().substr(begin, end - begin)) != after)
                changes.emplace_back(r, std::move(after));
        }
        if (!changes.empty() && (!known || !spliceFileRefs(held, changes)))
            intoTree[k] = 1;
    }
    return intoTree;
}

} // namespace

void setTextShortcuts(bool used)
{
    textShortcuts = used;
}

namespace {

// Text nodes that follow one another become one, written the same.
void joinAdjacentText(const XMLElement& element)
{
    // A held list's mark stays the one text of its element.
    const auto layout = [](const pugi::xml_node& n) { return n.type() == pugi::node_pcdata && n.value()[0] != HeldLists::kMark; };
    std::vector<pugi::xml_node> stack { element.node() };
    std::string joined;
    while (!stack.empty()) {
        pugi::xml_node node = stack.back();
        stack.pop_back();
        for (pugi::xml_node child = node.first_child(); child;) {
            if (child.type() == pugi::node_element) {
                stack.push_back(child);
                child = child.next_sibling();
                continue;
            }
            pugi::xml_node next = child.next_sibling();
            if (!layout(child) || !next || !layout(next)) {
                child = next;
                continue;
            }
            joined = child.value();
            for (; next && layout(next); next = child.next_sibling()) {
                joined += next.value();
                node.remove_child(next);
            }
            child.set_value(joined.c_str());
            child = next;
        }
    }
}

// Click, guide and other control tracks: passes of the merge look into their notes.
bool notesLookedInto(const XMLElement& track)
{
    const QString name = TemplateSongBuilder::trackName(track);
    return isClickOrGuideName(name) || isControlTrackName(name);
}

// Each clip of the track, in order, with the kinds its notes and envelopes are cut from the text
// as: its arrangement clips, then those of its clip slots (the freeze sequencer's after the main
// one's), then those of its take lanes.
template <class Visit>
void forEachClipOf(const XMLElement& track, Visit&& visit)
{
    const auto clipsOf = [&](const XMLElement& holder, ListKind notes, ListKind envelopes) {
        for (const XMLElement& clip : holder.childElements())
            if (clip.is("AudioClip") || clip.is("MidiClip"))
                visit(clip, notes, envelopes);
    };
    clipsOf(arrangerEventsOf(track), kClipNotes, kClipEnvelopes);
    for (const char* sequencer : { "DeviceChain/MainSequencer/ClipSlotList", "DeviceChain/FreezeSequencer/ClipSlotList" })
        for (const XMLElement& slot : track.element(sequencer).children("ClipSlot"))
            clipsOf(slot.element("ClipSlot/Value"), kSlotNotes, kSlotEnvelopes);
    for (const XMLElement& lane : track.element("TakeLanes/TakeLanes").children("TakeLane"))
        clipsOf(lane.element("ClipAutomation/Events"), kTakeNotes, kTakeEnvelopes);
}

// The notes of each MIDI clip of the track, in order, with the clip's place among the track's
// clips and the kind they are cut from the text as.
template <class Visit>
void forEachClipNotesOfKind(const XMLElement& track, Visit&& visit)
{
    size_t place = 0;
    forEachClipOf(track, [&](const XMLElement& clip, ListKind kind, ListKind) {
        if (clip.is("MidiClip"))
            if (const XMLElement notes = clip.element("Notes/KeyTracks"))
                visit(place, notes, kind);
        ++place;
    });
}

template <class Visit>
void forEachClipNotes(const XMLElement& track, Visit&& visit)
{
    forEachClipNotesOfKind(track, [&](size_t place, const XMLElement& notes, ListKind) { visit(place, notes); });
}

// The elements of the track that hold its automation, in order, each with its place and the kind
// it is cut from the text as: 0 the track's envelopes, c + 1 the c-th clip's envelopes, then the
// targets of its MIDI controllers, which envelopes name.
template <class Visit>
void forEachEnvelopeListOfKind(const XMLElement& track, Visit&& visit)
{
    if (const XMLElement automation = track.element("AutomationEnvelopes/Envelopes"))
        visit(size_t(0), automation, kTrackEnvelopes);
    size_t place = 0;
    forEachClipOf(track, [&](const XMLElement& clip, ListKind, ListKind kind) {
        ++place;
        if (const XMLElement envelopes = clip.element("Envelopes/Envelopes"))
            visit(place, envelopes, kind);
    });
    if (const XMLElement controllers = track.element("DeviceChain/MainSequencer/MidiControllers"))
        visit(place + 1, controllers, kControllers);
}

template <class Visit>
void forEachEnvelopeList(const XMLElement& track, Visit&& visit)
{
    forEachEnvelopeListOfKind(track, [&](size_t place, const XMLElement& envelopes, ListKind) { visit(place, envelopes); });
}

// Holds each piece the read took on the element of the block found again at its place; the
// block is the read's, parsed from its text or copied, so every element is found again.
template <class ForEachHolder>
void holdPiecesAgain(ALSDocument& document, const std::vector<XMLElement>& block, std::vector<ReadSong::HeldPiece>& pieces,
                     ForEachHolder&& forEachHolder)
{
    auto next = pieces.begin();
    while (next != pieces.end() && next->track < block.size()) {
        const size_t track = next->track;
        forEachHolder(block[track], [&](size_t place, const XMLElement& holder) {
            if (next != pieces.end() && next->track == track && next->place == place)
                document.heldLists().hold(holder, std::move((next++)->held));
        });
        if (next != pieces.end() && next->track == track)
            throw std::logic_error("a song's held text found no element to go back to");
    }
    if (next != pieces.end())
        throw std::logic_error("a song's held text found no track to go back to");
    pieces.clear();
}

// Whether any slot of the held children is a pointee naming one of `targets`.
bool namesAnyOf(const HeldChildren& held, const std::unordered_set<std::string>& targets)
{
    return !targets.empty() && std::any_of(held.places.begin(), held.places.end(), [&](const HeldSlot& slot) {
        HeldDigits digits;
        return slot.pointee && targets.count(std::string(held.value(slot, digits)));
    });
}

// A list cut from the set's text that the read left on its holder, shifted as the block was
// (its automation's events moved to `start`, when given), its mark taken out; nothing for a
// holder the read left none on.
std::optional<HeldChildren> takeCutList(ALSDocument& document, const XMLElement& holder, int64_t idOffset, std::optional<double> start)
{
    HeldChildren* held = document.heldLists().of(holder);
    if (!held)
        return std::nullopt;
    holder.node().remove_child(holder.node().first_child());
    offsetHeldIds(*held, idOffset);
    offsetHeldRoutings(*held, idOffset);
    if (start)
        shiftHeldAutomationTimes(*held, *start);
    return std::move(*held);
}

// How the lists a walk of a block track visits are held (see holdTrackLists).
struct TrackListsHolding {
    // Whether the track's lists are held; else those cut go back into the tree.
    std::function<bool(const XMLElement& track)> heldOn;
    // Whether a list is held; else it stays in the tree.
    std::function<bool(const HeldChildren&)> accept;
    std::vector<ReadSong::HeldPiece>& into;
};

// Holds the lists `forEachList` visits on each block track, shifted, those cut from the set's
// text and those still in the tree, in the walk's order.
template <class ForEachList>
void holdTrackLists(ReadSong& song, const SongPlace& place, bool live12, const TrackListsHolding& holding, ForEachList&& forEachList)
{
    ALSDocument& document = *song.document;
    const std::vector<XMLElement>& block = song.tracks->groupBlock;
    for (size_t k = 0; k < block.size(); ++k) {
        const bool held = holding.heldOn(block[k]);
        forEachList(block[k], [&](size_t at, const XMLElement& list) {
            std::optional<HeldChildren> taken = takeCutList(document, list, place.idOffset, place.start);
            if (taken && (!held || (holding.accept && !holding.accept(*taken)))) {
                taken->parseInto(list);
                return;
            }
            if (held && !taken && list.node().first_child())
                taken = takeChildren(list, namesKeptInTree(live12), namesTrack, holding.accept);
            if (taken)
                holding.into.push_back({ k, at, std::move(*taken) });
        });
    }
}

// Holds the notes of the block's MIDI clips, and the envelopes of its tracks and of their clips
// with their MIDI controllers' targets, bar those of control tracks and envelopes that name a
// send's target of the block: the send passes repoint or drop them in the tree. Without `notes`,
// none is held.
void holdClipLists(ReadSong& song, const SongPlace& place, bool live12, bool notes, const std::vector<std::unordered_set<std::string>>& sends)
{
    if (!notes && song.document->heldLists().empty())
        return;
    const TrackListsHolding notesHolding { [&](const XMLElement& track) { return notes && track.is("MidiTrack") && !notesLookedInto(track); },
                                           {}, song.heldNotes };
    holdTrackLists(song, place, live12, notesHolding, [](const XMLElement& track, const auto& visit) { forEachClipNotes(track, visit); });
    std::unordered_set<std::string> sendTargets;
    for (const std::unordered_set<std::string>& ids : sends)
        sendTargets.insert(ids.begin(), ids.end());
    const TrackListsHolding envelopesHolding { [&](const XMLElement& track) { return notes && !notesLookedInto(track); },
                                               [&](const HeldChildren& held) { return !namesAnyOf(held, sendTargets); }, song.heldEnvelopes };
    holdTrackLists(song, place, live12, envelopesHolding, [](const XMLElement& track, const auto& visit) { forEachEnvelopeList(track, visit); });
}

} // namespace

void holdBlockNotes(ALSDocument& document, const std::vector<XMLElement>& block, std::vector<ReadSong::HeldPiece>& notes)
{
    holdPiecesAgain(document, block, notes, [](const XMLElement& track, const auto& visit) { forEachClipNotes(track, visit); });
}

void holdBlockEnvelopes(ALSDocument& document, const std::vector<XMLElement>& block, std::vector<ReadSong::HeldPiece>& envelopes)
{
    holdPiecesAgain(document, block, envelopes, [](const XMLElement& track, const auto& visit) { forEachEnvelopeList(track, visit); });
}

void restoreRenamedClickNotes(ALSDocument& document, const std::vector<XMLElement>& block)
{
    // What is held in the tree is not walked for marks it cannot hold.
    const auto restore = [&](size_t, const XMLElement& holder) {
        if (document.heldLists().of(holder))
            document.restoreHeld(holder);
    };
    for (const XMLElement& track : block)
        if (notesLookedInto(track)) {
            if (track.is("MidiTrack"))
                forEachClipNotes(track, restore);
            forEachEnvelopeList(track, restore);
        }
}

void holdDeviceLists(ReadSong& song, const SongPlace& place, bool live12, bool notes)
{
    if (!song.tracks || !song.holdLists)
        return;
    const std::vector<XMLElement>& block = song.tracks->groupBlock;
    std::vector<std::unordered_set<std::string>> sends(block.size());
    for (size_t k = 0; k < block.size(); ++k)
        sends[k] = sendTargetIds(block[k]);
    const auto namesNoSend = [&](size_t k, const HeldChildren& held) { return !namesAnyOf(held, sends[k]); };
    // Lists cut from the set's text move with the block; one a send names goes back in.
    std::vector<char> holds(block.size(), 0);
    for (auto it = song.heldDevices.begin(); it != song.heldDevices.end();) {
        offsetHeldIds(it->second, place.idOffset);
        offsetHeldRoutings(it->second, place.idOffset);
        if (namesNoSend(it->first, it->second)) {
            holds[it->first] = 1;
            ++it;
            continue;
        }
        it->second.parseInto(block[it->first].element(kDeviceListPath));
        it = song.heldDevices.erase(it);
    }
    for (size_t k = 0; k < block.size(); ++k) {
        if (holds[k])
            continue;
        if (std::optional<HeldChildren> held = takeChildren(block[k].element(kDeviceListPath), namesKeptInTree(live12), namesTrack,
                                                            [&](const HeldChildren& h) { return namesNoSend(k, h); }))
            song.heldDevices.emplace_back(k, std::move(*held));
    }
    holdClipLists(song, place, live12, notes, sends);
}

namespace {

// The device lists cut from a song's text, each with the element it was cut from.
using DeviceListsFound = std::vector<std::pair<XMLElement, HeldChildren>>;
// A clip's notes or envelopes, or a track's MIDI controllers, cut from a song's text, with the
// element they were cut from and its track.
struct ClipListFound {
    XMLElement track;
    XMLElement holder;
    HeldChildren held;
};
struct ListsFound {
    DeviceListsFound devices;
    std::vector<ClipListFound> clipLists;
};

// Loads the song's set; when the read holds lists, its device lists are cut from its text first
// and given back. Tells the set's return targets as readSong says.
CutLists loadSongSet(ReadSong& song, const QString& url, std::optional<ALSDocument::InflatedSet> inflated,
                     const std::function<void(std::optional<std::vector<QString>>)>& tellTargets, const std::function<void()>& beforeParse)
{
    CutLists cut;
    bool told = false;
    const std::function<void(std::optional<std::vector<QString>>)> tell = [&](std::optional<std::vector<QString>> targets) {
        if (tellTargets && !told)
            tellTargets(std::move(targets));
        told = true;
    };
    const auto cutLists = [&](ALSDocument::Text& text, size_t& size) {
        // The survey may be waiting: the whole text's return targets are told before the cut and
        // the parse.
        if (tellTargets)
            tell(returnTargetsOfText(std::string_view(text.get(), size)));
        cut = cutListsOfKinds(text, size, songListKinds(), namesCutFromText(), namesTrack);
        if (beforeParse)
            beforeParse();
        return cut.kept;
    };
    const ALSDocument::TextCut textCut = song.holdLists ? ALSDocument::TextCut(cutLists) : ALSDocument::TextCut();
    // A set loaded or failed without its text cut tells none, before the read may wait for the
    // set-up.
    struct Teller {
        const std::function<void(std::optional<std::vector<QString>>)>& tell;
        ~Teller() { tell(std::nullopt); }
    } teller { tell };
    song.document = inflated ? ALSDocument::loadLiveSet(url, textCut, std::move(*inflated)) : ALSDocument::loadLiveSet(url, textCut);
    return cut;
}

// Whether the element holds a mark the cut left, alone.
bool holdsCutMark(const XMLElement& holder)
{
    const pugi::xml_node mark = holder.node().first_child();
    return mark && mark.type() == pugi::node_pcdata && mark.value()[0] == HeldLists::kMark && !mark.value()[1];
}

// Takes the next list of the kind out of the cut, for the holder whose mark is taken out; false
// when the cut holds no more of that kind.
bool takeNextOfKind(CutLists& cut, uint8_t kind, size_t& next, const XMLElement& holder, HeldChildren& into)
{
    while (next < cut.lists.size() && cut.kinds[next] != kind)
        ++next;
    if (next == cut.lists.size())
        return false;
    holder.node().remove_child(holder.node().first_child());
    into = std::move(cut.lists[next++]);
    return true;
}

// Each list cut from the text found again, its mark taken out: a device list in its track, a
// clip's notes and envelopes in the track's clips, its MIDI controllers in its main sequencer,
// each kind in the text's order.
// None, and the set read again whole, when a list was cut from elsewhere.
ListsFound findCutListsAgain(ReadSong& song, CutLists& cut, const QString& url)
{
    ListsFound lists;
    if (cut.lists.empty())
        return lists;
    // Each kind's next list.
    size_t next[kListKinds] = {};
    size_t found = 0;
    bool extra = false;
    const auto take = [&](uint8_t kind, const XMLElement& holder, HeldChildren& into) {
        extra = extra || !takeNextOfKind(cut, kind, next[kind], holder, into);
        ++found;
    };
    for (const XMLElement& track : song.document->root().element("LiveSet/Tracks").childElements()) {
        if (const XMLElement devices = track.element(kDeviceListPath); holdsCutMark(devices))
            take(kDeviceList, devices, lists.devices.emplace_back(devices, HeldChildren()).second);
        const auto takeOf = [&](size_t, const XMLElement& holder, ListKind kind) {
            if (kind < kListKinds && holdsCutMark(holder))
                take(kind, holder, lists.clipLists.emplace_back(ClipListFound { track, holder, HeldChildren() }).held);
        };
        forEachClipNotesOfKind(track, takeOf);
        forEachEnvelopeListOfKind(track, takeOf);
        if (extra)
            break;
    }
    if (extra || found != cut.lists.size()) {
        qWarning("Merge: %s is read whole: its device lists, notes, envelopes or MIDI controllers could not be held as the text they were read from.",
                 qUtf8Printable(url));
        lists = ListsFound();
        song.document = ALSDocument::loadLiveSet(url);
    }
    cut = CutLists();
    return lists;
}

// A list whose file references cannot be rewritten in its text goes back into the tree, where
// the read rewrites them.
void rewriteListsFileRefs(DeviceListsFound& lists, const QString& url)
{
    std::vector<char> intoTree = rewriteHeldFileRefs(lists, url);
    for (size_t k = lists.size(); k-- > 0;)
        if (intoTree[k]) {
            lists[k].second.parseInto(lists[k].first);
            lists.erase(lists.begin() + ptrdiff_t(k));
        }
}

// A clip's list holding a file reference goes back into the tree, where the read rewrites it.
void keepClipFileRefsInTree(std::vector<ClipListFound>& lists)
{
    std::erase_if(lists, [](ClipListFound& list) {
        if (list.held.fileRefs.empty())
            return false;
        list.held.parseInto(list.holder);
        return true;
    });
}

// What the pass reads of the song alone: its grooves' text, taken before its file references
// are rewritten; its timeline; its highest Id or reference, held lists included.
void readSongOnItsOwn(ReadSong& song, const ListsFound& lists, const QString& url)
{
    const XMLElement songRoot = song.document->root();
    for (const XMLElement& groove : songRoot.element("LiveSet/GroovePool/Grooves").children("Groove"))
        if (const char* id = groove.attributeOrNull("Id"))
            song.grooves.emplace_back(id, xmlOf(groove));
    // One walk finds the file references and the highest Id or reference: resolving a reference
    // changes no Id, and only a rebuilt older one has the Ids read again.
    std::vector<XMLElement> fileRefs;
    song.span = highestIdOrReference(songRoot, [&](const XMLElement& e) {
        if (xml_detail::nameIs(e.name(), "FileRef"))
            fileRefs.push_back(e);
    });
    if (rewriteFileRefs(fileRefs, url))
        song.span = highestIdOrReference(songRoot);
    song.timeline = readSongTimeline(songRoot);
    for (const auto& [devices, held] : lists.devices)
        song.span = std::max(song.span, highestHeldIdOrReference(held));
    for (const ClipListFound& list : lists.clipLists)
        song.span = std::max(song.span, highestHeldIdOrReference(list.held));
}

// The block's and the loose lanes' lists stay held; the other tracks' go back into the tree.
void sortListsToTracks(ReadSong& song, DeviceListsFound& lists)
{
    const std::vector<XMLElement>& block = song.tracks->groupBlock;
    const std::vector<XMLElement>& loose = song.tracks->loose;
    for (auto& list : lists) {
        const XMLElement devices = list.first;
        const auto holds = [&](const XMLElement& t) { return t.element(kDeviceListPath) == devices; };
        if (const auto track = std::find_if(block.begin(), block.end(), holds); track != block.end())
            song.heldDevices.emplace_back(size_t(track - block.begin()), std::move(list.second));
        else if (const auto lane = std::find_if(loose.begin(), loose.end(), holds); lane != loose.end())
            song.looseDevices.emplace_back(size_t(lane - loose.begin()), std::move(list.second));
        else
            list.second.parseInto(devices);
    }
    lists.clear();
}

// The block's clip lists wait on their holders, held by the song's document, for the block's
// shift (see holdClipLists); the other tracks' go back into the tree.
void sortClipListsToTracks(ReadSong& song, std::vector<ClipListFound>& lists)
{
    std::unordered_set<const pugi::xml_node_struct*> inBlock;
    for (const XMLElement& track : song.tracks->groupBlock)
        inBlock.insert(track.node().internal_object());
    for (ClipListFound& found : lists) {
        if (inBlock.count(found.track.node().internal_object()))
            song.document->heldLists().hold(found.holder, std::move(found.held));
        else
            found.held.parseInto(found.holder);
    }
    lists.clear();
}

// Puts the clip lists waiting on the block's holders back into the tree, unshifted.
void restoreCutClipLists(ReadSong& song)
{
    if (song.document->heldLists().empty())
        return;
    const auto restore = [&](size_t, const XMLElement& holder) {
        if (std::optional<HeldChildren> held = takeCutList(*song.document, holder, 0, std::nullopt))
            held->parseInto(holder);
    };
    for (const XMLElement& track : song.tracks->groupBlock) {
        forEachClipNotes(track, restore);
        forEachEnvelopeList(track, restore);
    }
}

// The block written as text for the building thread to parse.
void writeBlockText(ReadSong& song)
{
    // A list trimmed by its fitting leaves runs of layout text, which a parse reads as one.
    for (const XMLElement& element : song.tracks->groupBlock)
        joinAdjacentText(element);
    // Grown once: the block is most of what the tree holds.
    std::string room = song.textRoom ? song.textRoom->take() : std::string();
    room.reserve(song.document->parsedTextSize());
    song.blockText = ALSDocument::exactText(song.tracks->groupBlock, std::move(room), song.document->parsedText());
}

// Splits the song's tracks into loose lanes and its block, holding their lists; `beforeText`
// edits them before the block's text is written.
void splitSongTracksHolding(ReadSong& song, ListsFound& lists, const std::function<void(ReadSong&)>& beforeText)
{
    song.tracks = splitSongTracks(song.document->root());
    sortListsToTracks(song, lists.devices);
    sortClipListsToTracks(song, lists.clipLists);
    if (beforeText)
        beforeText(song);
    // Unshifted, they are shifted with the block by its pass.
    if (!song.shifted) {
        for (auto& [k, held] : song.heldDevices)
            held.parseInto(song.tracks->groupBlock[k].element(kDeviceListPath));
        song.heldDevices.clear();
        restoreCutClipLists(song);
    }
    if (textShortcuts)
        writeBlockText(song);
}

} // namespace

ReadSong readSong(const QString& url, const std::function<void(ReadSong&)>& beforeText, bool holdLists, std::shared_ptr<TextRoom> room,
                  std::optional<ALSDocument::InflatedSet> inflated,
                  const std::function<void(std::optional<std::vector<QString>>)>& tellTargets, const std::function<void()>& loaded,
                  const std::function<void()>& beforeParse)
{
    ReadSong song;
    song.textRoom = std::move(room);
    song.holdLists = holdLists && textShortcuts && beforeText;
    // The songs' device lists, most of their text, are taken out before the parse when they can
    // be held as text: the tree is then built without them.
    CutLists cut = loadSongSet(song, url, std::move(inflated), tellTargets, beforeParse);
    // A set without a track list has nothing to lay in: no Live set a song can come from.
    if (!song.document->root().firstChild("LiveSet").firstChild("Tracks"))
        throw DocumentError("The file \"" + url.toStdString() + "\"", ReadReason::of(ReadReason::Kind::notLiveSet));
    ListsFound lists = findCutListsAgain(song, cut, url);
    if (loaded)
        loaded();
    rewriteListsFileRefs(lists.devices, url);
    keepClipFileRefsInTree(lists.clipLists);
    readSongOnItsOwn(song, lists, url);
    if (const XMLElement tracks = song.document->root().firstChild("LiveSet").firstChild("Tracks"); tracks && !hasAmbiguousTrackIds(tracks))
        splitSongTracksHolding(song, lists, beforeText);
    for (auto& [devices, held] : lists.devices)
        held.parseInto(devices);
    for (ClipListFound& list : lists.clipLists)
        list.held.parseInto(list.holder);
    return song;
}

} // namespace ALSMerger::driver
