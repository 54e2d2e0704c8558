/*
 * Lays quarter-beat guide clips along a lane's arrangement, and can build a test set that plays
 * the cues one after another. The lane's session clips are the stock: their names say which cues
 * exist, and copies of them are placed. Section cues go first, at the bar before each section;
 * other entries follow where no clip is near, and one without a matching clip can claim a rack pad
 * for its own recording. Both passes share one Run, which carries the keys taken, the times filled
 * and the next Id. At the end the clips are put in time order and renumbered.
 */
#include "lanes/GuideSectionClips.h"

#include "document/BuildError.h"
#include "document/LiveVersionRules.h"
#include "document/SectionKinds.h"
#include "document/TimeSignature.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "foundation/Numbers.h"
#include "lanes/GuideRackPads.h"
#include "lanes/LoadedSet.h"
#include "document/TrackElements.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace TemplateSongBuilder {

namespace {

// Tolerance in beats for positions built from floating-point sums; without it, a beat on a bar
// line could fall on either side of it.
constexpr double kEpsilon = 1e-6;
constexpr double kClipLength = 0.25;

// Length in quarter-note beats: 6/8 gives 6 * 4 / 8 = 3. A zero denominator gives 0, at which
// barStarts stops.
double barLength(int64_t meter)
{
    const TimeSignature signature = TimeSignature::fromLiveEncoded(meter);
    if (signature.denominator == 0)
        return 0;
    return double(signature.numerator) * 4.0 / double(signature.denominator);
}

// The Value of the first child of that name, the child made when missing.
void setChildValue(const XMLElement& element, const char* name, const std::string& value)
{
    XMLElement child = element.firstChild(name);
    if (!child)
        child = XMLElement(element).addChild(name);
    child.setAttribute("Value", value);
}

void setClipCueGroupColor(const XMLElement& clip, const std::vector<SoundLibrary::CueGroup>& groups)
{
    const std::optional<std::string> name = clip.value("Name");
    if (!name)
        return;
    if (const std::optional<int> color = cueGroupColor(QString::fromStdString(*name), groups))
        setChildValue(clip, "Color", std::to_string(*color));
}

// The base name of the family's recording of the cue; nothing without a pack and a family.
std::optional<QString> sectionSampleName(const QString& cue, const std::optional<GuidePack::Pack>& pack, const QString& family)
{
    if (!pack || family.isEmpty())
        return std::nullopt;
    const QString normalized = normalizedCueName(cue);
    const std::optional<QString> sample = pack->sampleURL(normalized, family);
    if (!sample)
        return normalized;
    return QFileInfo(*sample).completeBaseName();
}

// One run of the writer: the running clip Id, the keys taken and the times already holding a clip.
struct Run {
    ALSDocument& doc;
    XMLElement lane;
    XMLElement container;
    std::vector<SoundLibrary::CueGroup> groups;
    int64_t nextId = 1;
    // Keys played by clips placed so far or given to a recording; assignRackPad passes over them.
    std::set<int64_t> usedKeys;
    std::multiset<double> placedTimes;

    bool nearPlacedClip(double beat) const
    {
        // Strictly within: two clips a quarter beat apart both stand.
        const auto from = placedTimes.upper_bound(beat - kClipLength);
        // The times are sorted, so the first one above the lower bound decides: if it lies too
        // late, the rest do as well. With a clip at 4, beat 4.2 finds it and 4.3 does not.
        return from != placedTimes.end() && *from < beat + kClipLength;
    }

    // Both ways of placing a clip end here, which keeps placedTimes complete. The clip needs its
    // final name by now, because its colour is looked up by that name.
    void append(const XMLElement& clip, double start)
    {
        setClipCueGroupColor(clip, groups);
        XMLElement(container).append(clip);
        placedTimes.insert(start);
    }

    // Copies a session clip into the arrangement and cuts it to a quarter beat. A negative start
    // places nothing and uses up no Id; a missing or empty name leaves the copy's own.
    void placeCopy(const XMLElement& clip, bool disabled, const std::optional<QString>& name, double start)
    {
        if (start < 0)
            return;
        XMLElement copy = doc.copyIn(clip);
        copy.setAttribute("Id", std::to_string(nextId++));
        if (name && !name->isEmpty())
            setChildValue(copy, "Name", name->toStdString());
        copy.setAttribute("Time", xmlNumber(start));
        ALSMerger::setExistingValue(copy, "CurrentStart", xmlNumber(start));
        ALSMerger::setExistingValue(copy, "CurrentEnd", xmlNumber(start + kClipLength));
        if (disabled)
            setChildValue(copy, "Disabled", "true");
        // The session clip may have had a longer loop window; 0 to 0.25 agrees with the length set
        // above.
        for (const char* path : { "Loop/LoopStart", "Loop/HiddenLoopStart" })
            ALSMerger::setExistingValue(copy, path, "0");
        for (const char* path : { "Loop/LoopEnd", "Loop/OutMarker", "Loop/HiddenLoopEnd" })
            ALSMerger::setExistingValue(copy, path, xmlNumber(kClipLength));
        if (const std::optional<int64_t> key = firstNoteKey(copy, true))
            usedKeys.insert(*key);
        append(copy, start);
    }

    // The key of the last free pad of the lane's rack that can hold a sample, now speaking the cue.
    std::optional<int64_t> assignRackPad(const QString& cue, const QString& recording)
    {
        const XMLElement branches = lane.firstDescendant("Branches");
        if (!branches)
            return std::nullopt;
        const std::vector<XMLElement> pads = branches.children("DrumBranch");
        // Searches backwards from the last pad. All checks come before the first write, so a pad
        // that is passed over stays unchanged.
        for (auto pad = pads.rbegin(); pad != pads.rend(); ++pad) {
            const XMLElement receiving = pad->firstDescendant("ReceivingNote");
            const char* value = receiving ? receiving.attributeOrNull("Value") : nullptr;
            const std::optional<int64_t> stored = value ? tressom::parseInt64(std::string_view(value)) : std::nullopt;
            if (!stored)
                continue;
            // A stored 92 is key 36, while 0 would give 128, outside the MIDI range.
            const int64_t key = 128 - *stored;
            if (key < 0 || key > 127 || usedKeys.contains(key))
                continue;
            const XMLElement fileRef = pad->firstDescendant("SampleRef").firstChild("FileRef");
            if (!fileRef)
                continue;
            ALSMerger::setExistingValue(*pad, "Name/EffectiveName", cue.toStdString());
            ALSMerger::setExistingValue(*pad, "Name/UserName", cue.toStdString());
            // The pad plays the whole recording: its lengths and rate follow the file, not the
            // sample it held before.
            setPadSample(*pad, recording);
            usedKeys.insert(key);
            return key;
        }
        return std::nullopt;
    }
};

// Arrangement clips sit under one of two paths, and the first that exists is used. An empty result
// makes the writer throw before it changes anything.
XMLElement clipContainer(const XMLElement& lane)
{
    if (const XMLElement sample = lane.element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events"))
        return sample;
    return lane.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
}

// The cue a section name stands for among the lane's clips, through the family's aliases last.
std::optional<QString> sectionCue(const QString& name, const QSet<QString>& allowed, const std::optional<GuidePack::Pack>& pack,
    const QString& family)
{
    // The plain name goes first. An alias is tried only when that fails, and its result must again
    // be among the lane's clips.
    if (std::optional<QString> cue = normalizedSectionName(name, allowed))
        return cue;
    if (!pack || family.isEmpty())
        return std::nullopt;
    const QHash<QString, QString> aliases = pack->inverseAliases(family);
    const auto alias = aliases.constFind(GuidePack::normalizedKey(name));
    if (alias == aliases.constEnd())
        return std::nullopt;
    return normalizedSectionName(*alias, allowed);
}

} // namespace

// Keeps the case of the names. The first clip of a name wins, a Name without a Value counts as
// empty, and a clip without a Name is left out. The map refers to clips still in their slots, so
// users place copies of them.
CueClipMap sessionClipNames(const XMLElement& track)
{
    CueClipMap clips;
    const XMLElement slotList = track.element("DeviceChain/MainSequencer/ClipSlotList");
    slotList.forEachDescendant("MidiClip", [&](const XMLElement& clip) {
        if (const XMLElement name = clip.firstChild("Name"))
            clips.try_emplace(QString::fromUtf8(name.attributeOrNull("Value") ? name.attributeOrNull("Value") : ""), clip);
    });
    return clips;
}

// Walks bar by bar from 0 until a start reaches the limit; the last start may lie beyond it. A
// meter change inside a bar cuts that bar short: with 4/4 from 0, 3/4 from 6 and a limit of 10,
// the starts are 0, 4, 6, 9 and 12.
std::vector<double> barStarts(std::vector<MeterPoint> points, double limit)
{
    // Points on the same beat keep their given order, so the one given last is in force.
    std::stable_sort(points.begin(), points.end(), [](const MeterPoint& a, const MeterPoint& b) { return a.first < b.first; });
    std::vector<double> starts { 0 };
    constexpr size_t kMostStarts = 1000000;
    while (starts.back() < limit - kEpsilon && starts.size() <= kMostStarts) {
        const double current = starts.back();
        // The meter in force: the last point at or before the bar, the first one before any.
        int64_t meter = TimeSignature {}.liveEncoded();
        if (!points.empty()) {
            const auto after = std::upper_bound(points.begin(), points.end(), current + kEpsilon,
                [](double beat, const MeterPoint& point) { return beat < point.first; });
            meter = after == points.begin() ? points.front().second : std::prev(after)->second;
        }
        const double length = barLength(meter);
        // A bar of no length would repeat the same start until the cap.
        if (!(length > kEpsilon))
            break;
        double next = current + length;
        // A change on the bar's own start is not found here, so next lies ahead of current and the
        // walk moves on.
        const auto change = std::upper_bound(points.begin(), points.end(), current + kEpsilon,
            [](double beat, const MeterPoint& point) { return beat < point.first; });
        if (change != points.end() && change->first < current + length - kEpsilon)
            next = change->first;
        starts.push_back(next);
    }
    return starts;
}

namespace {

// Finds the last bar start clearly before the beat, so a beat on a bar line gets the bar before:
// with starts 0, 4 and 8, both 6 and 8 give 4. If there is none, one bar length is taken off and
// the result held at 0. The starts must reach up to the beat, or the answer comes out too early.
double previousBarStartIn(const std::vector<double>& starts, const std::vector<MeterPoint>& points, double beat)
{
    const auto below = std::lower_bound(starts.begin(), starts.end(), beat - kEpsilon);
    if (below != starts.begin())
        return *std::prev(below);
    const int64_t meter = points.empty() ? TimeSignature {}.liveEncoded() : points.front().second;
    return std::max(0.0, beat - barLength(meter));
}

} // namespace

double previousBarStart(const std::vector<MeterPoint>& points, double beat, double endBeat)
{
    return previousBarStartIn(barStarts(points, std::max(endBeat, beat + 1)), points, beat);
}

// Removes the whole trailing run of digits and blanks, so "Verse 2" and "verse 10" share the key
// "VERSE" and with it one group colour.
QString cueGroupKey(const QString& name)
{
    static const QRegularExpression trailing(QStringLiteral("[\\s\\d]+$"));
    QString key = name.trimmed().toUpper();
    key.remove(trailing);
    return key.trimmed();
}

std::optional<int> cueGroupColor(const QString& name, const std::vector<SoundLibrary::CueGroup>& groups)
{
    const QString key = cueGroupKey(name);
    for (const SoundLibrary::CueGroup& group : groups)
        for (const QString& cue : group.cues)
            if (cueGroupKey(cue) == key)
                return group.color;
    return std::nullopt;
}

void LoadedSet::writeGuideSectionClips(const QString& laneName, const std::vector<SectionRecord>& sections,
    const std::vector<MeterPoint>& meters, bool loop, const std::vector<GuideEntry>& entries, double endBeat, bool padClips,
    const QSet<QString>& disabled, const std::optional<GuidePack::Pack>& pack, const QString& family)
{
    writeGuideSectionClips(laneName, sections, meters, loop, entries, endBeat, padClips, disabled, pack, family,
        GuidePack::userLibraryURL());
}

// Sections are placed without a test for nearby clips, while entries are tested, so a section's
// cue stands where both want the same spot. The lane's old arrangement clips are all removed
// first.
void LoadedSet::writeGuideSectionClips(const QString& laneName, const std::vector<SectionRecord>& sections,
    const std::vector<MeterPoint>& meters, bool loop, const std::vector<GuideEntry>& entries, double endBeat, bool padClips,
    const QSet<QString>& disabled, const std::optional<GuidePack::Pack>& pack, const QString& family, const QString& userLibrary)
{
    const XMLElement root = doc().root();
    XMLElement lane = firstTrackWithNamePrefix(root, laneName);
    if (!lane)
        lane = TemplateSongBuilder::trackNamed(root, laneName);
    const XMLElement container = clipContainer(lane);
    if (!container)
        throw BuildError::clipContainerNotFound(laneName);

    const CueClipMap clips = sessionClipNames(lane);
    QSet<QString> allowed;
    for (const auto& [name, clip] : clips)
        allowed.insert(name);
    Run run { doc(), lane, container, SoundLibrary::load(userLibrary).guideCueGroups, 1, {}, {} };
    // Names are compared trimmed and upper-cased, so the disabled set has to hold them that way.
    const auto isDisabled = [&](const QString& name) { return disabled.contains(name.trimmed().toUpper()); };

    std::vector<SectionRecord> kept;
    // A section at beat 0 has no earlier bar to be announced in, so it is dropped, as are nameless
    // ones and those at or past the end.
    for (const SectionRecord& record : sections)
        if (record.beat > kEpsilon && record.beat < endBeat - kEpsilon && !record.name.trimmed().isEmpty())
            kept.push_back(record);
    std::stable_sort(kept.begin(), kept.end(), [](const SectionRecord& a, const SectionRecord& b) { return a.beat < b.beat; });

    for (const XMLElement& child : container.childElements())
        doc().detach(child);

    // Bar starts once per run: every position asked for lies below the end beat + 1.
    const std::vector<double> starts = barStarts(meters, endBeat + 1);
    for (size_t i = 0; i < kept.size(); ++i) {
        // In loop mode each boundary names the section that is ending, so the first boundary has
        // none. With Verse at 16 and Chorus at 32 in 4/4, the normal lane has Verse at 12 and
        // Chorus at 28, the loop lane only Verse at 28.
        if (loop && i == 0)
            continue;
        const QString& name = loop ? kept[i - 1].name : kept[i].name;
        const std::optional<QString> cue = sectionCue(name, allowed, pack, family);
        if (!cue)
            continue;
        const auto clip = clips.find(*cue);
        if (clip == clips.end())
            continue;
        run.placeCopy(clip->second, isDisabled(name), sectionSampleName(*cue, pack, family),
            previousBarStartIn(starts, meters, kept[i].beat));
    }

    // The clip that recordings without one of their own are built on. With no session clips it
    // stays empty, and such a recording gets a pad but no clip.
    XMLElement templateClip;
    if (const auto intro = clips.find(QStringLiteral("INTRO")); intro != clips.end())
        templateClip = intro->second;
    else if (!clips.empty())
        templateClip = clips.begin()->second;

    std::vector<GuideEntry> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(), [](const GuideEntry& a, const GuideEntry& b) { return a.beat < b.beat; });
    QHash<QString, int64_t> padKeys;
    for (const GuideEntry& entry : sorted) {
        if (!(entry.beat >= -kEpsilon && entry.beat < endBeat - kEpsilon) || run.nearPlacedClip(entry.beat))
            continue;
        std::optional<std::pair<QString, XMLElement>> found = cueClipForName(entry.name, clips, allowed);
        if (!found && pack && !family.isEmpty())
            found = cueClipForName(pack->canonicalCueName(entry.name, family), clips, allowed);
        if (found) {
            run.placeCopy(found->second, isDisabled(entry.name), sectionSampleName(found->first, pack, family), entry.beat);
            continue;
        }
        if (!padClips || !entry.sampleURL)
            continue;
        const QString upper = entry.name.toUpper();
        std::optional<int64_t> key;
        // A name that comes up again reuses its pad instead of using up another. A failed search
        // is not remembered and runs again.
        if (const auto cached = padKeys.constFind(upper); cached != padKeys.constEnd())
            key = *cached;
        else
            key = run.assignRackPad(upper, *entry.sampleURL);
        if (!key)
            continue;
        padKeys.insert(upper, *key);
        if (!templateClip || entry.beat < 0)
            continue;
        XMLElement copy = doc().copyIn(templateClip);
        copy.setAttribute("Id", std::to_string(run.nextId++));
        copy.setAttribute("Time", xmlNumber(entry.beat));
        ALSMerger::setExistingValue(copy, "CurrentStart", xmlNumber(entry.beat));
        ALSMerger::setExistingValue(copy, "CurrentEnd", xmlNumber(entry.beat + kClipLength));
        if (XMLElement name = copy.firstChild("Name"))
            name.setAttribute("Value", upper.toStdString());
        copy.forEachDescendant("KeyTrack", [&](const XMLElement& keyTrack) {
            XMLElement midiKey = keyTrack.firstChild("MidiKey");
            if (midiKey && keyTrack.firstDescendant("MidiNoteEvent"))
                midiKey.setAttribute("Value", std::to_string(*key));
        });
        run.usedKeys.insert(*key);
        run.append(copy, entry.beat);
    }

    // The clips were appended section pass first, so they are not yet in time order. Clips placed
    // at 12, 28 and 4 had Ids 1, 2 and 3; here the one at 4 becomes 1, 12 becomes 2 and 28 becomes
    // 3.
    std::vector<XMLElement> placed = container.children("MidiClip");
    std::stable_sort(placed.begin(), placed.end(), timeAttributeOrder);
    for (const XMLElement& child : container.childElements())
        doc().detach(child);
    int64_t id = 1;
    for (XMLElement clip : placed) {
        clip.setAttribute("Id", std::to_string(id++));
        XMLElement(container).append(clip);
    }
}

QString buildGuideTestSet(const QString& templatePath, const QString& outputPath, const CueRecordings& recordings, LiveVersion version)
{
    const QString userLibrary = GuidePack::userLibraryURL();
    return buildGuideTestSet(templatePath, outputPath, recordings, version, userLibrary, QString());
}

// Spaces the lane's cues and then the recordings two beats apart from beat 4. Three cues and two
// recordings stand at 4, 6, 8, 10 and 12, and the set ends at 18. Count-ins are left out, and an
// empty voice means the library's default.
QString buildGuideTestSet(const QString& templatePath, const QString& outputPath, const CueRecordings& recordings,
    LiveVersion version, const QString& userLibrary, const QString& voice)
{
    LoadedSet set(templatePath);
    const CueClipMap clips = sessionClipNames(set.trackNamed(QStringLiteral("+GUIDE")));
    QStringList names;
    for (const auto& [name, clip] : clips)
        if (!name.toUpper().startsWith(QStringLiteral("COUNTIN")))
            names << name;
    // Code-point order, case kept.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toStdU32String() < b.toStdU32String(); });

    std::vector<GuideEntry> entries;
    double beat = 4;
    for (const QString& name : names) {
        // No sample is given, because these names come from the lane's own clips and need no new
        // pad.
        entries.push_back({ name, beat, std::nullopt });
        beat += 2;
    }
    for (const GuidePack::CueSample& recording : recordings) {
        entries.push_back({ recording.name, beat, recording.url });
        beat += 2;
    }
    const double endBeat = beat + 4;
    const int64_t fourFour = TimeSignature {}.liveEncoded();

    set.fillTempoTrack({ { 0, 120 } }, true, endBeat, 120);
    set.fillTimeSigTrack({ { 0, fourFour } }, true, endBeat);
    set.writeGuideSectionClips(QStringLiteral("+GUIDE"), {}, { { 0, fourFour } }, false, entries, endBeat, true, {}, std::nullopt,
        QString(), userLibrary);
    const XMLElement root = set.doc().root();
    setSimplerVolume(root, { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE") }, 0);

    // The template's own samples live in its project folder, which the test set does not have.
    relinkTempoBlankAudio(root, userLibrary);
    relinkMissingGuideSamples(root, voice.isEmpty() ? GuidePack::defaultVoiceFolder(userLibrary) : voice, userLibrary);
    if (version == LiveVersion::live11)
        LiveVersionRules::repair(set.doc(), LiveVersion::live11, true);
    else
        LiveVersions::stamp(set.doc(), version);
    set.fixTemplateSamplePaths(outputPath);
    return outputPath;
}

} // namespace TemplateSongBuilder
