/*
 * Turns the song regions of a set into named, coloured MIDI clips on the sections track, and
 * carries clip names back onto the locators that stand at the same beats. Writing starts from the
 * regions and locators, makes the track from a copy of a MIDI track when there is none, and asks
 * for the colours only once a clip is about to be built. Naming the locators reads the clips from
 * the same track, so it has to run after the writing and does nothing while the track is empty.
 * All edits go straight into the XML tree that the caller passes in. The one state kept between
 * calls is the last template's colours, guarded by a mutex.
 */
#include "document/SectionClips.h"

#include "document/BuildError.h"
#include "document/CueNameSpelling.h"
#include "document/ElementIds.h"
#include "document/HeldChildren.h"
#include "document/LaneToolkit.h"
#include "document/SectionKinds.h"
#include "document/SetTitles.h"
#include "document/SetlistRegions.h"
#include "document/TemplateResources.h"
#include "document/TimedOrder.h"
#include "document/TrackLookup.h"
#include "foundation/FreeMemory.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <QDateTime>
#include <QFileInfo>
#include <pugixml.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>

namespace TemplateSongBuilder {

namespace {

// Tolerance in beats: times closer than this count as the same beat, since they come from
// separately written decimal texts.
constexpr double kEpsilon = 0.000001;
constexpr int64_t kDefaultColor = 12;
const QString kSectionsTrack = QStringLiteral("SECTIONS +CC");

// A missing Value and a text that is no number both give nothing, so callers skip the element
// rather than place it at beat 0.
std::optional<double> numberValue(const XMLElement& element, const char* child)
{
    const char* text = element.firstChild(child).attributeOrNull("Value");
    if (!text)
        return std::nullopt;
    return tressom::parseDouble(std::string_view(text));
}

// Stays at the largest value instead of wrapping, because signed overflow is undefined in C++: 41
// gives 42, the maximum gives itself.
int64_t plusOne(int64_t v)
{
    return v == std::numeric_limits<int64_t>::max() ? v : v + 1;
}

// The largest whole-integer Id attribute among the elements; nothing when none reads.
std::optional<int64_t> largestId(const std::vector<XMLElement>& elements)
{
    std::optional<int64_t> best;
    for (const XMLElement& e : elements)
        if (const char* id = e.attributeOrNull("Id"))
            if (auto v = tressom::parseInt64(std::string_view(id)); v && (!best || *v > *best))
                best = v;
    return best;
}

// Holds no end: that follows from the next planned clip or the region's end once the plan is
// sorted.
struct PlannedClip {
    double beat = 0;
    QString name;
};

struct StartMark {
    double beat = 0;
    QString name;
};

// The set's section locators by time, names without their ">" marks; titles and song ends are
// left out. The regions list no section at a song's start, yet the one standing there names the
// song's first section.
std::vector<StartMark> sectionLocators(const XMLElement& root)
{
    std::vector<StartMark> marks;
    for (const XMLElement& locator : root.element("LiveSet/Locators/Locators").children("Locator")) {
        const std::optional<double> time = numberValue(locator, "Time");
        if (!time)
            continue;
        const QString name = tressom::qs(locator.firstChild("Name").attributeOrNull("Value"));
        if (SetTitles::isTitleLocatorName(name) || name.toUpper() == QLatin1String("SONG END"))
            continue;
        // A locator made of nothing but marks ends up empty here and is dropped.
        const QString section = stripLeadingMarks(name);
        if (!section.isEmpty())
            marks.push_back({ *time, section });
    }
    sortByBeat(marks);
    return marks;
}

// The first mark within the tolerance on either side wins; with none there, the caller falls back
// to COUNT-IN.
std::optional<QString> sectionAt(const std::vector<StartMark>& marks, double beat)
{
    for (const StartMark& m : marks)
        if (std::fabs(m.beat - beat) <= kEpsilon)
            return m.name;
    return std::nullopt;
}

} // namespace

std::map<QString, int64_t> clipSlotColors(const XMLElement& track)
{
    std::map<QString, int64_t> colors;
    XMLElement slotList = track.element("DeviceChain/MainSequencer/ClipSlotList");
    if (!slotList)
        return colors;
    slotList.forEachDescendant("MidiClip", [&](const XMLElement& clip) {
        const char* name = clip.firstChild("Name").attributeOrNull("Value");
        if (!name)
            return;
        const char* color = clip.firstChild("Color").attributeOrNull("Value");
        if (!color || !*color)
            return;
        std::optional<int64_t> value = tressom::parseInt64(std::string_view(color));
        if (!value)
            return;
        // Keys are upper-cased because the colours are looked up by kind: a slot clip named
        // "Verse" serves the kind VERSE, one named "Verse 1" does not. When two clips share a
        // name, the later one's colour stays.
        colors[tressom::qs(name).toUpper()] = *value;
    });
    return colors;
}

namespace {

// The set with its device lists cut from its text and dropped at once: the template's are most of
// its many megabytes, which as a tree would cost several times their size at the start of a build.
std::unique_ptr<ALSDocument> loadSetWithoutDevices(const QString& path)
{
    const ALSDocument::TextCut dropDevices = [](ALSDocument::Text& text, size_t& size) {
        return cutDeviceLists(text, size, {}, [](const char*) { return false; }).kept;
    };
    try {
        auto doc = std::make_unique<ALSDocument>(path, dropDevices);
        return doc->root() ? std::move(doc) : nullptr;
    } catch (const DocumentError& e) {
        // Running out of memory must reach the caller; any other document error only means that
        // the template gives no colours.
        if (e.kind == DocumentError::Kind::memory)
            throw;
        return nullptr;
    }
}

} // namespace

std::map<QString, int64_t> sectionColorsOfTemplate(const QString& tracksTemplatePath)
{
    // Every build reads the same template, a set of many megabytes: what it gave is kept while
    // the file's size and time stay as they were.
    struct Read {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        std::map<QString, int64_t> colors;
    };
    // Guards `last`, the single result shared by all threads. It is held for the comparison and
    // for the store but not during the slow read, so two threads may both read the template and
    // the later store stays.
    static std::mutex lock;
    static std::optional<Read> last;
    const QFileInfo file(tracksTemplatePath);
    // A missing file gets -1, which the `size >= 0` test below refuses, so its empty result is
    // never reused and the file is looked for again on the next call.
    const qint64 size = file.exists() ? file.size() : -1;
    const QDateTime modified = file.lastModified();
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (last && last->path == tracksTemplatePath && last->size == size && last->modified == modified && size >= 0)
            return last->colors;
    }
    std::map<QString, int64_t> colors;
    if (std::unique_ptr<ALSDocument> doc = loadSetWithoutDevices(tracksTemplatePath)) {
        // A BuildError from the track lookup leaves the map empty, and that empty result is
        // remembered like any other.
        try {
            colors = clipSlotColors(trackNamed(doc->root(), kSectionsTrack));
        } catch (const BuildError&) {
        }
    }
    // The template's tree leaves megabytes of free pages in this thread's heap, where reads on
    // other threads (a build's songs) would not take them: they go back at once.
    tressom::releaseFreeMemory();
    // The size and time stored here were taken before the file was read. If the file changed in
    // between, they no longer fit it and the next call reads again.
    const std::lock_guard<std::mutex> guard(lock);
    last = Read { tracksTemplatePath, size, modified, colors };
    return colors;
}

// `counter` is the next Id to hand out and is left one past the last one given. Starting at 500,
// the Ids 12, 0 and 13 become 500, 0 and 501, and `idMap` gains 12 -> 500 and 13 -> 501.
void renumberCopiedIds(const XMLElement& element, const std::set<std::string>& leaveAlone, int64_t& counter,
    std::map<std::string, std::string>& idMap)
{
    auto renumber = [&](const XMLElement& e) {
        if (leaveAlone.count(e.name()))
            return;
        pugi::xml_attribute id = e.node().attribute("Id");
        if (!id || std::string_view(id.value()) == "0")
            return;
        const std::string fresh = std::to_string(counter);
        counter = plusOne(counter);
        // The old text has to be recorded before set_value overwrites it.
        idMap[id.value()] = fresh;
        id.set_value(fresh.c_str());
    };
    if (!element)
        return;
    renumber(element);
    element.forEachElement(renumber);
}

namespace {

// A track counts as top-level when it has no TrackGroupId value or the value is "-1".
XMLElement firstTopLevelMidiTrack(const XMLElement& tracks)
{
    for (const XMLElement& track : tracks.children("MidiTrack")) {
        const char* group = track.firstChild("TrackGroupId").attributeOrNull("Value");
        if (!group || std::string_view(group) == "-1")
            return track;
    }
    return {};
}

} // namespace

// Makes the same choice as makeSectionsTrack without changing the set, so a caller can learn
// beforehand which track would be copied.
XMLElement sectionsTrackSource(const XMLElement& root)
{
    if (!root.firstChild("LiveSet") || firstTrackWithNamePrefix(root, kSectionsTrack))
        return {};
    return firstTopLevelMidiTrack(root.firstChild("LiveSet").firstChild("Tracks"));
}

// Copies the source track as text, gives the copy its own Ids, redirects its inner references,
// empties it and inserts it. The set itself is untouched until NextPointeeId is raised near the
// end, so the early returns leave it as it was.
XMLElement makeSectionsTrack(const XMLElement& root)
{
    XMLElement liveSet = root.firstChild("LiveSet");
    XMLElement tracks = liveSet.firstChild("Tracks");
    if (!tracks)
        return {};

    const XMLElement source = firstTopLevelMidiTrack(tracks);
    if (!source)
        return {};

    // The copy goes through its XML text, edited apart from the set and then put in place.
    struct StringWriter : pugi::xml_writer {
        std::string out;
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
    } writer;
    source.node().print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    pugi::xml_document scratch;
    // parse_ws_pcdata keeps text nodes that hold only white space, which pugixml drops by default;
    // together with the raw output above, the copy keeps the layout of its source.
    if (scratch.load_buffer(writer.out.data(), writer.out.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8).status != pugi::status_ok)
        return {};
    XMLElement copy(scratch.document_element());
    if (!copy)
        return {};

    // Ids already in the set must not be handed out again, whatever NextPointeeId says.
    XMLElement nextPointee = liveSet.firstChild("NextPointeeId");
    // Used only when NextPointeeId is missing or unreadable, and raised below if the set already
    // holds higher Ids.
    int64_t counter = 30000;
    if (const char* v = nextPointee.attributeOrNull("Value"))
        if (auto n = tressom::parseInt64(std::string_view(v)))
            counter = *n;
    // With NextPointeeId at 31000 and a highest Id of 31500, numbering starts at 31501.
    counter = std::max(counter, plusOne(ALSMerger::highestId(root)));

    std::map<std::string, std::string> idMap;
    // Send holders are numbered by their position, like the slots.
    renumberCopiedIds(copy, { "ClipSlot", "ExpressionLane", "GroupTrackSlot", "TrackSendHolder" }, counter, idMap);
    // References to Ids inside the copy must follow them to their new values, or they would still
    // point into the source track. This needs the filled `idMap`; a value not found there belongs
    // to something outside the copy and is kept.
    copy.forEachDescendant("PointeeId", [&](const XMLElement& e) {
        pugi::xml_attribute value = e.node().attribute("Value");
        if (!value)
            return;
        auto it = idMap.find(value.value());
        if (it != idMap.end())
            value.set_value(it->second.c_str());
    });
    copy.forEachElement([](XMLElement e) {
        if (e.is("LomId") || e.is("LomIdView"))
            e.setAttribute("Value", "0");
    });

    // Replaces the Id that the renumbering gave the track element: tracks are numbered among their
    // siblings, so siblings 8, 14 and 9 give 15, and no readable Id gives 1.
    int64_t trackId = plusOne(largestId(tracks.childElements()).value_or(0));
    copy.setAttribute("Id", std::to_string(trackId));
    MultiTracksImporter::setTrackName(copy, kSectionsTrack);
    // Takes the first child until none is left, as removing a node while stepping through its
    // siblings would lose the place.
    if (XMLElement container = copy.arrangerEvents())
        while (pugi::xml_node child = container.node().first_child())
            container.node().remove_child(child);

    // `counter` is already unused here, so the value written is one beyond it: after a last Id of
    // 31507 the set gets 31509.
    if (nextPointee)
        nextPointee.setAttribute("Value", std::to_string(plusOne(counter)));

    // pugixml makes a deep copy into the set's tree, so the returned element stays valid after
    // `scratch` is gone.
    pugi::xml_node placed = source.parent() == tracks ? tracks.node().insert_copy_after(copy.node(), source.node())
                                                      : tracks.node().append_copy(copy.node());
    return XMLElement(placed);
}

std::vector<std::pair<double, QString>> clipStartsAndNames(const XMLElement& root, const QString& prefix)
{
    std::vector<std::pair<double, QString>> out;
    XMLElement track = firstTrackWithNamePrefix(root, prefix);
    // Without such a track the container is empty and so is the result.
    XMLElement container = track ? track.arrangerEvents() : XMLElement();
    for (const XMLElement& clip : clipChildren(container)) {
        std::optional<double> start = numberValue(clip, "CurrentStart");
        if (!start)
            continue;
        const char* name = clip.firstChild("Name").attributeOrNull("Value");
        if (!name || !*name)
            continue;
        out.push_back({ *start, tressom::qs(name) });
    }
    sortCuesByBeat(out);
    return out;
}

QString sectionName(const QString& clipName)
{
    QString base = clipName;
    QString tag;
    // Everything from the first "{" on is the tag and keeps its case; only the part before it is
    // respelled.
    if (qsizetype brace = clipName.indexOf(QLatin1Char('{')); brace >= 0) {
        tag = tressom::trimSpacesTabs(clipName.mid(brace));
        base = clipName.left(brace);
    }
    base = tressom::trimSpacesTabs(base);
    // Any base whose kind is COUNT-IN becomes exactly that, losing whatever else it says: "Count 2
    // bars {X}" gives "> COUNT-IN {X}".
    const QString name = canonicalSectionKind(base) == QLatin1String("COUNT-IN")
        ? QStringLiteral("COUNT-IN")
        : CueNameSpelling::canonicalSectionName(base.toUpper());
    QString out = QStringLiteral("> ") + name;
    if (!tag.isEmpty())
        out += QLatin1Char(' ') + tag;
    return out;
}

QString stripLeadingMarks(const QString& name)
{
    qsizetype i = 0;
    while (i < name.size() && name.at(i) == QLatin1Char('>'))
        ++i;
    return tressom::trimSpacesTabs(name.mid(i));
}

// Passing a function instead of the colours puts off reading the template until a clip needs it.
int64_t writeSectionClips(const XMLElement& root)
{
    return writeSectionClips(root, [] { return sectionColorsOfTemplate(MultiTracksImporter::tracksTemplateURL()); });
}

int64_t writeSectionClips(const XMLElement& root, const QString& tracksTemplatePath)
{
    return writeSectionClips(root, [&] { return sectionColorsOfTemplate(tracksTemplatePath); });
}

// The template is read only once there is a clip to colour: reading it costs more than the rest
// of the pass, and a set whose songs all bring their section clips needs none.
int64_t writeSectionClips(const XMLElement& root, const std::function<std::map<QString, int64_t>()>& sectionColors)
{
    if (!root.firstChild("LiveSet"))
        return 0;
    XMLElement track = firstTrackWithNamePrefix(root, kSectionsTrack);
    if (!track)
        track = makeSectionsTrack(root);
    if (!track)
        return 0;
    XMLElement container = track.arrangerEvents();
    if (!container)
        return 0;

    // Collected before anything is written, so the clips added for one region cannot make a later
    // region look filled.
    const std::vector<XMLElement> existing = clipChildren(container);
    std::vector<double> existingStarts;
    for (const XMLElement& clip : existing)
        if (std::optional<double> start = numberValue(clip, "CurrentStart"))
            existingStarts.push_back(*start);

    // Unset means not asked for yet, which differs from an empty map: a template that gives no
    // colours is still asked only once per pass.
    std::optional<std::map<QString, int64_t>> colors;
    int64_t nextId = plusOne(largestId(existing).value_or(0));

    int64_t written = 0;
    pugi::xml_document holder;
    const std::vector<StartMark> sections = sectionLocators(root);
    for (const SetlistRegions::Region& region : SetlistRegions::read(root)) {
        bool hasClips = false;
        // Both edges are moved down by the tolerance. For a region from 64 to 128, a clip at
        // 63.9999995 belongs to it, while one at 127.9999995 already belongs to the next region.
        for (double s : existingStarts)
            if (s >= region.startBeat - kEpsilon && s < region.endBeat - kEpsilon) {
                hasClips = true;
                break;
            }
        // A song opening on a section starts with it; only a lead before the first section is a
        // count-in.
        const std::optional<QString> opening = sectionAt(sections, region.startBeat);
        // One clip is enough to leave a whole region alone. A region with neither listed sections
        // nor a section locator on its start gets nothing, not even a count-in.
        if (hasClips || (region.sections.empty() && !opening))
            continue;

        // The plan always opens at the region's start, so no gap is left before the first section.
        std::vector<PlannedClip> plan { { region.startBeat, opening.value_or(QStringLiteral("COUNT-IN")) } };
        // The bounds leave out a section on the start, which the opening clip already covers, and
        // one on the end, which belongs to what follows.
        for (const auto& section : region.sections)
            if (section.beat > region.startBeat + kEpsilon && section.beat < region.endBeat - kEpsilon)
                plan.push_back({ section.beat, section.name });
        sortCuesByBeat(plan);

        for (size_t i = 0; i < plan.size(); ++i) {
            const double start = plan[i].beat;
            // Each clip runs to the next planned start, the last one to the region's end. A region
            // from 0 to 64 with sections at 16 and 32 and no locator on 0 gets COUNT-IN from 0 to
            // 16, then clips from 16 to 32 and from 32 to 64.
            const double end = i + 1 < plan.size() ? plan[i + 1].beat : region.endBeat;
            // Of two sections on the same beat the earlier in the plan has no length and is
            // skipped, so the later one is written. In this form the test also rejects a beat that
            // is not a number.
            if (!(end > start))
                continue;
            // The kind picks the colour while the name keeps its number: "Verse 2" is coloured as
            // VERSE.
            const QString kind = canonicalSectionKind(plan[i].name);
            MidiClipFields fields;
            fields.start = start;
            fields.end = end;
            fields.name = kind == QLatin1String("COUNT-IN") ? QStringLiteral("COUNT-IN")
                                                             : CueNameSpelling::canonicalSectionName(plan[i].name.toUpper());
            if (!colors)
                colors = sectionColors();
            auto color = colors->find(kind);
            fields.color = color != colors->end() ? color->second : kDefaultColor;
            XMLElement clip = parseClip(holder, fields);
            clip.setAttribute("Id", std::to_string(nextId));
            nextId = plusOne(nextId);

            // One walk over the track does two jobs: it shortens clips that reach into the new
            // one, and finds the first clip that starts later, before which the new one goes to
            // keep the track in time order.
            XMLElement before;
            for (const XMLElement& other : container.childElements()) {
                std::optional<double> otherStart = numberValue(other, "CurrentStart");
                if (!otherStart)
                    continue;
                // An earlier clip from 0 to 40 is cut to end at 32 when the new clip starts there,
                // so the two do not overlap.
                if (*otherStart < start - kEpsilon) {
                    std::optional<double> otherEnd = numberValue(other, "CurrentEnd");
                    if (otherEnd && *otherEnd > start + kEpsilon)
                        other.firstChild("CurrentEnd").setAttribute("Value", xmlNumber(start));
                }
                if (!before && *otherStart > start)
                    before = other;
            }
            // What goes into the track is a copy; `clip` itself is not used after this.
            if (before)
                container.node().insert_copy_before(clip.node(), before.node());
            else
                container.node().append_copy(clip.node());
            ++written;
        }
    }
    return written;
}

int64_t nameLocatorsFromSections(const XMLElement& root)
{
    XMLElement locators = root.firstChild("LiveSet").firstChild("Locators").firstChild("Locators");
    if (!locators)
        return 0;
    const auto clips = clipStartsAndNames(root, kSectionsTrack);
    if (clips.empty())
        return 0;
    int64_t changed = 0;
    for (const XMLElement& locator : locators.children("Locator")) {
        std::optional<double> beat = numberValue(locator, "Time");
        if (!beat)
            continue;
        XMLElement nameElement = locator.firstChild("Name");
        if (!nameElement)
            continue;
        const QString name = tressom::qs(nameElement.attributeOrNull("Value"));
        // A name holding "{" without a leading ">" is left alone: "> Verse {X}" may be renamed,
        // "My Song {X}" may not.
        if (!(name.startsWith(QLatin1Char('>')) || !name.contains(QLatin1Char('{'))))
            continue;
        if (name.toUpper() == QLatin1String("SONG END"))
            continue;
        // Points into `clips`, which is constant and outlives the loop.
        const std::pair<double, QString>* match = nullptr;
        for (const auto& clip : clips)
            if (std::fabs(clip.first - *beat) < kEpsilon) {
                match = &clip;
                break;
            }
        if (!match)
            continue;
        const QString fresh = sectionName(match->second);
        // Equal names are neither written nor counted, so a second run over the same set returns
        // 0.
        if (fresh == name)
            continue;
        nameElement.setAttribute("Value", tressom::ss(fresh));
        ++changed;
    }
    return changed;
}

} // namespace TemplateSongBuilder
