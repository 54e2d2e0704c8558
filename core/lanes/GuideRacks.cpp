/*
 * Gives guide and click lanes the tracks template's devices, then loads them: pads and clips
 * first, then samples, volumes and click settings. The voice's recordings are sorted by cue group,
 * position and variant, and each is paired with a lane clip and the pad that clip's note plays.
 * When no rack could be filled, the pads are only reordered and pointed at the voice. All steps
 * edit one document in place, and copied devices get Ids above the highest in the set so that they
 * do not collide.
 */
#include "lanes/GuideRacks.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/GuideLaneKind.h"
#include "document/LaneToolkit.h"
#include "document/SectionClips.h"
#include "document/TemplateResources.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "lanes/ClickPads.h"
#include "lanes/GuideRackCues.h"
#include "lanes/GuideRackPads.h"
#include "document/SectionNames.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace TemplateSongBuilder {

namespace {

const QRegularExpression& trailingNumber()
{
    static const QRegularExpression expression(QStringLiteral("\\s+\\d+$"));
    return expression;
}

// Pads of a rack lane: DrumBranch children of its first Branches element with a readable note.
std::vector<std::pair<XMLElement, int64_t>> lanePads(const XMLElement& lane)
{
    std::vector<std::pair<XMLElement, int64_t>> pads;
    const XMLElement branches = lane.firstDescendant("Branches");
    if (!branches)
        return pads;
    for (const XMLElement& branch : branches.children("DrumBranch")) {
        const XMLElement receiving = branch.firstDescendant("ReceivingNote");
        const char* value = receiving ? receiving.attributeOrNull("Value") : nullptr;
        // ReceivingNote counts down from 128: a stored 92 is MIDI key 36, the number a clip's
        // MidiKey holds. Branches without a readable number are left out, so an index into this
        // list need not be the branch's index in the rack.
        if (const std::optional<int64_t> stored = value ? tressom::parseInt64(std::string_view(value)) : std::nullopt)
            pads.emplace_back(branch, 128 - *stored);
    }
    return pads;
}

// Pairs cues with the lane's clips in slot order until the clips run out; later cues take pads
// that are still free and get no clip. With three usable clips and five cues, three cues follow
// their clips' notes and two go to the first unused pads. Cues beyond the last free pad are
// dropped.
void fillLane(ALSDocument& doc, const XMLElement& lane, const std::vector<RackCue>& cues, const std::optional<QString>& blank)
{
    const auto pads = lanePads(lane);
    const XMLElement slotList = lane.element("DeviceChain/MainSequencer/ClipSlotList");
    if (!slotList)
        return;
    const std::vector<XMLElement> clipSlots = clipSlotElements(slotList.childElements());
    std::vector<std::pair<XMLElement, int64_t>> usable;
    for (const XMLElement& slot : clipSlots) {
        const XMLElement clip = clipSlotHolder(slot).firstChild("MidiClip");
        if (!clip)
            continue;
        // Without dashes and spaces, "Count-In" and "COUNT IN 2" are both recognised as count-ins,
        // which take no cue.
        QString name = QString::fromStdString(clip.value("Name").value_or("")).toUpper();
        name.remove(QLatin1Char('-'));
        name.remove(QLatin1Char(' '));
        if (name.startsWith(QStringLiteral("COUNTIN")))
            continue;
        if (const std::optional<int64_t> key = firstNoteKey(clip, false))
            usable.emplace_back(clip, *key);
    }

    std::vector<bool> used(pads.size(), false);
    std::vector<XMLElement> placed;
    const auto givePad = [&](size_t i, const RackCue& cue) {
        used[i] = true;
        writePadName(pads[i].first, cue.name);
        setPadSample(pads[i].first, cue.url);
    };
    for (const RackCue& cue : cues) {
        if (placed.size() < usable.size()) {
            const auto& [clip, key] = usable[placed.size()];
            // If two clips share a key, the first gets the pad; the second finds none but still
            // takes its cue's name and colour.
            for (size_t i = 0; i < pads.size(); ++i)
                if (!used[i] && pads[i].second == key) {
                    givePad(i, cue);
                    break;
                }
            setClipName(clip, cue.name);
            setClipColor(clip, cue.color);
            placed.push_back(clip);
            continue;
        }
        const auto free = std::find(used.begin(), used.end(), false);
        if (free != used.end())
            givePad(static_cast<size_t>(free - used.begin()), cue);
    }
    // Leftover pads would go on sounding the cue they held before. Their sample changes only if a
    // blank recording was found.
    for (size_t i = 0; i < pads.size(); ++i)
        if (!used[i]) {
            writePadName(pads[i].first, QStringLiteral(" "));
            if (blank)
                setPadSample(pads[i].first, *blank);
        }

    // All clips leave their slots before any goes back, because a target slot may still hold a
    // clip that is placed later. Clips that took no cue are not put back.
    for (const XMLElement& slot : clipSlots)
        if (const XMLElement clip = clipSlotHolder(slot).firstChild("MidiClip"))
            doc.detach(clip);
    size_t cursor = 0;
    // Fills the slots from the top, passing over those without a holder. Emptying the holder first
    // leaves the clip as its sole child.
    for (const XMLElement& clip : placed) {
        while (cursor < clipSlots.size() && !clipSlotHolder(clipSlots[cursor]))
            ++cursor;
        if (cursor >= clipSlots.size())
            break;
        XMLElement holder = clipSlotHolder(clipSlots[cursor]);
        for (const XMLElement& child : holder.childElements())
            doc.detach(child);
        holder.append(clip);
        ++cursor;
    }
    for (size_t i = cursor; i < clipSlots.size(); ++i)
        if (const XMLElement holder = clipSlotHolder(clipSlots[i]))
            for (const XMLElement& child : holder.childElements())
                doc.detach(child);
}

// CLICK pads the user chose no family for play the default "Classic" family (when it has a
// sound of their kind; the pad is left alone otherwise). Pads are looked up upper-cased.
std::map<QString, QString> clickFamiliesWithDefault(const XMLElement& root, std::map<QString, QString> families)
{
    for (const XMLElement& track : tracksWithNamePrefix(QStringLiteral("CLICK"), root))
        track.forEachDescendant("DrumBranch", [&](const XMLElement& pad) {
            const QString name = QString::fromStdString(pad.value("Name/EffectiveName").value_or("")).toUpper();
            if (!name.isEmpty())
                families.try_emplace(name, QStringLiteral("Classic"));
        });
    return families;
}

} // namespace

// Any element's Id in the lane counts as a live target. New devices bring new Ids, so this has to
// run after the old ones are detached: their envelopes then match nothing, while envelopes aimed
// elsewhere in the lane stay. An envelope without a PointeeId is kept.
void dropDanglingEnvelopes(const XMLElement& lane)
{
    std::unordered_set<std::string> ids;
    lane.forEachElement([&](const XMLElement& e) {
        if (const char* id = e.attributeOrNull("Id"))
            ids.insert(id);
    });
    std::vector<XMLElement> dangling;
    lane.forEachDescendant("AutomationEnvelope", [&](const XMLElement& envelope) {
        const std::optional<std::string> target = envelope.value("EnvelopeTarget/PointeeId");
        if (target && !ids.contains(*target))
            dangling.push_back(envelope);
    });
    for (const XMLElement& envelope : dangling)
        envelope.node().parent().remove_child(envelope.node());
}

GuideRefreshSources GuideRefreshSources::standard()
{
    return { GuidePack::userLibraryURL(), MultiTracksImporter::tracksTemplateURL() };
}

int64_t updateGuideRacks(ALSDocument& doc, const QString& voice, const QStringList& padOrder,
    const std::map<QString, QString>& clickPadFamilies, const std::map<QString, int>& clickPitches,
    const std::map<QString, bool>& clickPadMutes, const QStringList& families)
{
    return updateGuideRacks(doc, voice, padOrder, clickPadFamilies, clickPitches, clickPadMutes, families, GuideRefreshSources::standard());
}

// The order of steps matters. Devices are replaced first, since that would wipe out pad settings
// made earlier. Relinking comes after the samples are chosen, so it deals only with what is still
// missing, and the pointee counter is written last.
int64_t updateGuideRacks(ALSDocument& doc, const QString& voice, const QStringList& padOrder,
    const std::map<QString, QString>& clickPadFamilies, const std::map<QString, int>& clickPitches,
    const std::map<QString, bool>& clickPadMutes, const QStringList& families, const GuideRefreshSources& sources)
{
    std::unique_ptr<ALSDocument> templateDoc = loadSetQuietly(sources.tracksTemplate);
    if (!templateDoc)
        return 0;
    const XMLElement root = doc.root();
    const XMLElement templateRoot = templateDoc->root();

    int64_t count = 0;
    // One walk of the set; after that the highest Id only grows by what each copy brings.
    std::optional<int64_t> highest;
    for (const QString& marker : { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE"), QStringLiteral("CLICK") }) {
        const std::vector<XMLElement> templateLanes = tracksWithNamePrefix(marker, templateRoot);
        const XMLElement templateDevices = templateLanes.empty() ? XMLElement() : templateLanes.front().element("DeviceChain/DeviceChain/Devices");
        if (!templateDevices)
            continue;
        const int64_t templateHighest = ALSMerger::highestId(templateDevices);
        for (const XMLElement& lane : tracksWithNamePrefix(marker, root)) {
            if (hasAbleSetCuesPlugin(lane))
                continue;
            XMLElement devices = lane.element("DeviceChain/DeviceChain/Devices");
            if (!devices)
                continue;
            if (!highest)
                highest = ALSMerger::highestId(root);
            // With a highest Id of 500 in the set and 80 in the template's devices, base is 501
            // and the copies reach 581, so the next lane starts from 582. Without the running
            // maximum, a second lane would repeat the first one's Ids.
            const int64_t base = *highest + 1;
            std::vector<XMLElement> copies;
            for (const XMLElement& device : templateDevices.childElements()) {
                XMLElement copy = doc.copyIn(device);
                ALSMerger::offsetNonZeroIds(copy, base);
                copy.forEachDescendant("LomId", [](XMLElement lomId) { lomId.setAttribute("Value", "0"); });
                copies.push_back(copy);
            }
            for (const XMLElement& old : devices.childElements())
                doc.detach(old);
            for (const XMLElement& copy : copies)
                devices.append(copy);
            highest = std::max(*highest, base + templateHighest);
            dropDanglingEnvelopes(lane);
            ++count;
        }
    }
    // The copies are the set's own now: the template's tree goes before the racks are filled.
    templateDoc.reset();
    if (count == 0)
        return 0;

    const std::optional<GuidePack::Pack> pack = GuidePack::Pack::init(GuidePack::guideSamplesURL(sources.userLibrary));
    int64_t racks = 0;
    if (pack) {
        if (!families.isEmpty())
            translateGuideCueNames(root, families, voice, *pack);
        const SoundLibrary library = SoundLibrary::load(sources.userLibrary);
        racks = fillGuideDrumRacks(doc, *pack, voice, library.guideCueGroups, sources.userLibrary);
    }
    // Reached when no pack was read, the voice has no cues, or no lane has a pad with a readable
    // note. Passing false leaves the clips' notes as they are while the pads change their cues.
    if (!pack || racks == 0) {
        reorderGuideRackPads(root, padOrder, false);
        if (pack)
            setSampleRef(root, *pack, voice);
    }
    relinkMissingGuideSamples(root, voice, sources.userLibrary);
    setSimplerVolume(root, { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE") }, 0);

    // The click settings left with the old devices, so samples, pitches, volume and mutes are all
    // written again.
    setClickPadSamples(root, GuidePack::clickSamplesURL(sources.userLibrary), clickFamiliesWithDefault(root, clickPadFamilies));
    setClickPadPitches(root, clickPitches);
    setSimplerVolume(root, { QStringLiteral("CLICK") }, 0);
    setClickPadMutes(root, clickPadMutes);

    // Live takes new pointee Ids from this counter, so it must lie above every Id the copies
    // brought in.
    if (XMLElement next = root.firstDescendant("NextPointeeId"))
        next.setAttribute("Value", std::to_string(ALSMerger::highestId(root) + 1));
    return count;
}

// Ranks each recording by its place in the cue groups, then lays the same sorted list into each
// guide lane. Lanes without readable pads are not counted, and a result of 0 sends
// updateGuideRacks to its fallback.
int64_t fillGuideDrumRacks(ALSDocument& doc, const GuidePack::Pack& pack, const QString& voice,
    const std::vector<SoundLibrary::CueGroup>& cueGroups, const QString& userLibrary)
{
    const std::vector<GuidePack::CueSample> list = pack.cueList(voice);
    if (list.empty())
        return 0;

    struct Place {
        int64_t group;
        int64_t position;
        int color;
    };
    QHash<QString, Place> order;
    for (size_t gi = 0; gi < cueGroups.size(); ++gi)
        for (qsizetype ci = 0; ci < cueGroups[gi].cues.size(); ++ci) {
            const QString key = padKey(cueGroups[gi].cues[ci]);
            // The first mention wins: a cue listed in two groups keeps the earlier place and
            // colour.
            if (!order.contains(key))
                order.insert(key, { static_cast<int64_t>(gi), static_cast<int64_t>(ci), cueGroups[gi].color });
        }
    std::vector<RackCue> cues;
    for (const GuidePack::CueSample& sample : list) {
        QString stem = sample.name;
        stem.remove(trailingNumber());
        // These defaults sort a cue that no group lists behind all the others: with two groups, g
        // is 2, one past the last index. Variant and name then decide among such cues.
        RackCue cue { sample.name, sample.url, static_cast<int64_t>(cueGroups.size()), std::numeric_limits<int64_t>::max(),
            variantNumber(sample.name), 13 };
        // The lookup leaves out the number, so "Verse" and "Verse 2" share a group and position
        // and differ only in variant, 0 and 2.
        if (const auto found = order.constFind(padKey(stem)); found != order.constEnd()) {
            cue.g = found->group;
            cue.c = found->position;
            cue.color = found->color;
        }
        cues.push_back(cue);
    }
    sortGuideCues(cues);

    const std::optional<QString> blank = GuidePack::blankTempoAudioFile(userLibrary);
    const XMLElement root = doc.root();
    int64_t racks = 0;
    for (const QString& marker : { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE"), QStringLiteral("+JUMPGUIDE") })
        for (const XMLElement& lane : tracksWithNamePrefix(marker, root)) {
            if (lanePads(lane).empty())
                continue;
            fillLane(doc, lane, cues, blank);
            ++racks;
        }
    if (racks > 0)
        layOutGuideRackCues(doc, userLibrary);
    return racks;
}

int64_t variantNumber(const QString& name)
{
    const QRegularExpressionMatch match = trailingNumber().match(name);
    if (!match.hasMatch())
        return 0;
    return tressom::parseInt64(match.captured(0).trimmed()).value_or(0);
}

// Each field is compared only when those before it are equal. Variants compare as numbers, so
// "Verse 2" comes before "Verse 10"; full ties keep their input order.
void sortGuideCues(std::vector<RackCue>& cues)
{
    std::stable_sort(cues.begin(), cues.end(), [](const RackCue& a, const RackCue& b) {
        if (a.g != b.g)
            return a.g < b.g;
        if (a.c != b.c)
            return a.c < b.c;
        if (a.v != b.v)
            return a.v < b.v;
        return tressom::localizedStandardLess(a.name, b.name);
    });
}

void setClipName(const XMLElement& element, const QString& name)
{
    XMLElement child = element.firstChild("Name");
    if (!child)
        child = XMLElement(element).addChild("Name");
    child.setAttribute("Value", name.toStdString());
}

void setClipColor(const XMLElement& element, int color)
{
    XMLElement child = element.firstChild("Color");
    if (!child)
        child = XMLElement(element).addChild("Color");
    child.setAttribute("Value", std::to_string(color));
}

XMLElement clipSlotHolder(const XMLElement& slot)
{
    return slot.element("ClipSlot/Value");
}

// Covers clips in the Events lists of the section and guide lanes, and locators whose name starts
// with ">". The voice's own family is taken out of the list, case ignored, and with no other
// family left nothing is touched.
int64_t translateGuideCueNames(const XMLElement& root, const QStringList& families, const QString& voice,
    const GuidePack::Pack& pack)
{
    const XMLElement liveSet = root.firstChild("LiveSet");
    if (!liveSet)
        return 0;
    QStringList others;
    for (const QString& family : families)
        if (family.compare(voice, Qt::CaseInsensitive) != 0)
            others << family;
    if (others.isEmpty())
        return 0;

    int64_t count = 0;
    static const QStringList lanePrefixes { QStringLiteral("SECTIONS +CC"), QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE"),
        QStringLiteral("+JUMPGUIDE") };
    if (const XMLElement tracks = liveSet.firstChild("Tracks"))
        for (const XMLElement& lane : tracks.childElements()) {
            const QString laneName = trackName(lane);
            if (!std::any_of(lanePrefixes.begin(), lanePrefixes.end(), [&](const QString& p) { return laneName.startsWith(p); }))
                continue;
            for (const XMLElement& events : lane.descendants("Events"))
                for (const XMLElement& clip : events.childElements()) {
                    if (!std::string_view(clip.name()).ends_with("Clip"))
                        continue;
                    XMLElement nameElement = clip.firstChild("Name");
                    const char* value = nameElement ? nameElement.attributeOrNull("Value") : nullptr;
                    if (!value)
                        continue;
                    const QString name = QString::fromUtf8(value);
                    const QString translated = cueNameInVoice(name, others, pack, voice);
                    if (translated != name) {
                        nameElement.setAttribute("Value", translated.toStdString());
                        ++count;
                    }
                }
        }
    for (const XMLElement& locator : liveSet.element("Locators/Locators").children("Locator")) {
        XMLElement nameElement = locator.firstChild("Name");
        const char* value = nameElement ? nameElement.attributeOrNull("Value") : nullptr;
        if (!value || value[0] != '>')
            continue;
        // The comparison uses the trimmed text after the marker, so spacing alone does not cause a
        // rewrite.
        const QString rest = QString::fromUtf8(value + 1).trimmed();
        const QString translated = cueNameInVoice(rest, others, pack, voice);
        if (translated != rest) {
            nameElement.setAttribute("Value", sectionName(translated).toStdString());
            ++count;
        }
    }
    return count;
}

// Maps another family's wording to the canonical cue, then takes the spelling from the voice's own
// file name. The first family whose alias changes the name wins, so the order of families matters.
// If the voice has no recording, the canonical name is returned; a blank name comes back as given.
QString cueNameInVoice(const QString& name, const QStringList& otherFamilies, const GuidePack::Pack& pack, const QString& voice)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return name;
    const QString key = GuidePack::normalizedKey(trimmed);
    QString result = trimmed;
    for (const QString& family : otherFamilies) {
        const QString canonical = pack.inverseAliases(family).value(key, trimmed);
        if (canonical != trimmed) {
            result = canonical;
            break;
        }
    }
    if (const std::optional<QString> url = pack.sampleURL(result, voice)) {
        const QString last = url->section(QLatin1Char('/'), -1);
        const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
        // Cuts at the last dot, so "Verse 2.wav" gives "Verse 2". A name that begins with its only
        // dot stays whole.
        return dot > 0 ? last.left(dot) : last;
    }
    return result;
}

} // namespace TemplateSongBuilder
