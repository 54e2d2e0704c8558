/*
 * Turns a skeleton set, held in memory, into the song described by DownloadFacts. buildSet picks
 * out the skeleton's tracks and colours, empties the track list and refills it with title, group,
 * stems and return; the stem tracks are copies of one model track. Because copies repeat the
 * model's Ids, renumberStemTracks must run once the tracks are in place, and its result sets
 * NextPointeeId. Master track, locators and title clip are then filled in, with one rounded song
 * end shared by the last two. Warnings about stems whose path the set cannot hold are gathered on
 * the way and returned.
 */
#include "library/MultiTracksSetBuilding.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/TemplateResources.h"
#include "document/TrackElements.h"
#include "foundation/Files.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/MultiTracksImporter.h"
#include "library/SongFolderLayout.h"
#include "library/StemNames.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <unordered_set>

namespace MultiTracksImporter {

namespace {

// Stem tracks carry these Ids until the renumbering gives them fresh ones.
constexpr int64_t kStemIdBase = 90000;
// The time Live gives a lane's initial event.
constexpr double kInitialEventTime = -63072000;

// The skeleton's tracks the building takes, each the first of its kind.
struct SkeletonTracks {
    XMLElement tracks;
    XMLElement group;
    XMLElement model;
    // Return and title may be missing from the skeleton and are then left out of the set; group
    // and model are required.
    XMLElement returnTrack;
    XMLElement title;
    // Name and colour of the skeleton's audio tracks, used both to colour stems by name and to
    // keep these colours out of the palette.
    std::vector<ColorEntry> colors;
};

// Gives nothing when the track has no Color value or the value is not a whole number.
std::optional<int64_t> colorOf(const XMLElement& track)
{
    const char* value = track.firstChild("Color").attributeOrNull("Value");
    return value ? tressom::parseInt64(std::string_view(value)) : std::nullopt;
}

SkeletonTracks skeletonTracks(const ALSDocument& skeleton)
{
    SkeletonTracks found;
    found.tracks = skeleton.liveSet().firstChild("Tracks");
    // A set without a Tracks element cannot hold a group either, so it is reported as a missing
    // group.
    if (!found.tracks)
        throw ImportError::skeletonMissingGroupTrack();
    for (const XMLElement& track : found.tracks.childElements()) {
        if (track.is("GroupTrack") && !found.group)
            found.group = track;
        else if (track.is("ReturnTrack") && !found.returnTrack)
            found.returnTrack = track;
        else if (track.is("AudioTrack")) {
            // The first audio track becomes the model, but the later ones are still visited,
            // because their names and colours are wanted below.
            if (!found.model)
                found.model = track;
            const char* name = track.firstDescendant("Name").firstChild("EffectiveName").attributeOrNull("Value");
            const std::optional<int64_t> color = colorOf(track);
            if (name && color)
                found.colors.push_back({ tressom::qs(name), *color });
        }
        // This test stands outside the chain above, so a track's element name does not decide
        // here; the first top-level MIDI track is taken as the title track.
        if (!found.title && isTopLevelMidiTrack(track))
            found.title = track;
    }
    if (!found.group)
        throw ImportError::skeletonMissingGroupTrack();
    if (!found.model)
        throw ImportError::skeletonMissingModelTrack();
    return found;
}

// A copy of the model track that holds an audio clip: its own, or the clip template placed in
// its arrangement.
XMLElement modelWithClip(ALSDocument& skeleton, const XMLElement& model)
{
    // Work goes on in a copy, so the skeleton's own track stays as it was when the clip is added.
    XMLElement copy = skeleton.copyIn(model);
    if (copy.firstDescendant("AudioClip"))
        return copy;
    // The template clip needs the arrangement's Events element to go into; a track without one
    // cannot serve as a model.
    XMLElement events = copy.firstDescendant("Sample").element("ArrangerAutomation/Events");
    if (!events)
        throw ImportError::skeletonMissingModelTrack();
    const XMLElement clip = skeleton.parseElement(tressom::ss(clipTemplate()));
    if (!clip)
        throw ImportError::skeletonMissingModelTrack();
    events.append(clip);
    return copy;
}

// Collects the colours that the skeleton's audio tracks, group and return already use and asks for
// the free ones, so that stems without a matching name do not blend in with them. A group or
// return without a readable colour is entered as -1.
std::vector<int64_t> palette(const SkeletonTracks& skeleton)
{
    std::set<int64_t> used;
    for (const ColorEntry& entry : skeleton.colors)
        used.insert(entry.color);
    used.insert(colorOf(skeleton.group).value_or(-1));
    if (skeleton.returnTrack)
        used.insert(colorOf(skeleton.returnTrack).value_or(-1));
    return freeColorIndices(used);
}

int64_t fileSizeOrZero(const QString& path)
{
    std::error_code error;
    // The overload with an error code does not throw for a missing file. The code must be checked,
    // because the size returned on failure is the largest possible number, not 0.
    const uintmax_t size = std::filesystem::file_size(tressom::fsPath(path), error);
    return error ? 0 : int64_t(size);
}

// The clip's relative path and path; copies the stem (and its analysis file) into the samples
// folder when asked to, never over a file already there.
std::pair<QString, QString> sampleLocation(const StemPlace& place, const QString& fileName)
{
    const QString source = SongLayout::appending(place.stemsFolder, fileName);
    // Without copying, the clip points into the download: for "Kick.wav" in a folder "MultiTracks"
    // the relative path is "MultiTracks/Kick.wav".
    if (!place.copySamples)
        return { place.stemsFolderName + QLatin1Char('/') + fileName, source };
    const QString destination = SongLayout::appending(place.samplesFolder, fileName);
    // Only a regular file is copied: reading a FIFO named like a stem would never end.
    std::error_code error;
    if (std::filesystem::is_regular_file(tressom::fsPath(source), error) && !QFileInfo::exists(destination)) {
        // A failed copy is not an error: the clip points at the destination all the same.
        QFile::copy(source, destination);
        // The analysis file is named after the whole file name, as in "Kick.wav.asd". It is
        // considered only along with a stem that was not yet in the samples folder, so a sample
        // already there does not gain an analysis from elsewhere.
        const QString analysis = source + QStringLiteral(".asd");
        const QString analysisCopy = destination + QStringLiteral(".asd");
        if (QFileInfo::exists(analysis) && !QFileInfo::exists(analysisCopy))
            QFile::copy(analysis, analysisCopy);
    }
    return { QStringLiteral("Samples/Imported/") + fileName, destination };
}

// Why a stem whose path a Live set cannot hold does not play: the first part of its path with
// such a character ("�" shown for it), and the name to rename that part to.
QString unplayableStem(const QString& path, const QString& folder)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    // Parts from this index on lie below the folder: "/a/b" splits into three parts, the first one
    // empty, so in "/a/b/Kick.wav" index 3 is the stem.
    const qsizetype folderParts = folder.split(QLatin1Char('/')).size();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        const QString safe = tressom::xmlSafe(part);
        if (safe == part)
            continue;
        QString shown;
        // Characters are tested one at a time, and half of a surrogate pair would fail on its own,
        // so surrogates are shown as they are. A name with U+0001 between "Ki" and "ck" shows the
        // replacement mark there.
        for (const QChar c : part)
            shown += tressom::xmlSafe(QString(c)).isEmpty() && !c.isSurrogate() ? QChar(0xFFFD) : c;
        // A bad part at or below the stem level is the stem's own name; one further up is a
        // folder's name and affects the stems in it together, hence the two texts.
        if (i + 1 == parts.size() || i >= folderParts)
            return QStringLiteral("the stem “") + shown + QStringLiteral("” does not play: a Live set cannot hold its name; rename it “")
                + safe + QStringLiteral("”");
        return QStringLiteral("the stems in “") + shown
            + QStringLiteral("” do not play: a Live set cannot hold that folder's name; rename it “") + safe + QStringLiteral("”");
    }
    return QStringLiteral("the stem “") + path + QStringLiteral("” does not play");
}

XMLElement stemTrack(ALSDocument& skeleton, const XMLElement& model, size_t index, const Stem& stem, const std::string& groupId,
                     int64_t color, const DownloadFacts& facts, const StemPlace& place, QStringList& warnings)
{
    XMLElement track = skeleton.copyIn(model);
    // The Ids run from the base by position, so the third stem gets 90002; renumberStemTracks
    // replaces them later.
    track.setAttribute("Id", std::to_string(kStemIdBase + int64_t(index)));
    // This value ties the stem to the group track, which is why the group's own Id must not change
    // afterwards.
    setExistingValue(track, "TrackGroupId", groupId);
    setTrackName(track, stem.name);
    setExistingValue(track, "Color", std::to_string(color));

    const QString stemPath = SongLayout::appending(place.stemsFolder, stem.fileName);
    // The size is read from the download's file even when the clip will point at the copy.
    const int64_t size = fileSizeOrZero(stemPath);
    const auto [relativePath, path] = sampleLocation(place, stem.fileName);
    // XML 1.0 cannot hold some characters, so the reference is written without them and names
    // a file that is not there: the build says which to rename.
    if (setFileRef(track, relativePath, path, size)) {
        // The path examined is the one the clip refers to, so the advice names the part that
        // matters for this set. A bad folder name gives the same text for several stems, and it is
        // kept once.
        const QString warning = place.copySamples ? unplayableStem(path, place.samplesFolder) : unplayableStem(stemPath, place.stemsFolder);
        if (!warnings.contains(warning))
            warnings.append(warning);
    }

    const auto probe = facts.probes.constFind(stem.fileName);
    // A stem that could not be probed is written with a length of 0 seconds at 44100 Hz.
    const StemProbe::Info info = probe != facts.probes.constEnd() ? *probe : StemProbe::Info { 0, 44100 };
    const double end = beatOfSeconds(facts, info.duration).value_or(facts.songEnd);
    configureAudioClip(track, stem.name, color, end, info.duration, info.sampleRate);
    return track;
}

// Fresh Ids for the elements of the stem tracks, above every Id of the set; the group's and the
// return's Ids are left alone, and so are list Ids, which Live ties to their place (a send
// holder renumbered away from its SendPreBool loses its send). Gives the next free Id.
int64_t renumberStemTracks(const ALSDocument& skeleton, const XMLElement& tracks, const std::string& groupId,
                           const XMLElement& returnTrack)
{
    // The Ids to keep are compared as text, so an element inside a stem track that bears the same
    // Id as the group or return also keeps it.
    std::unordered_set<std::string> kept { groupId };
    if (returnTrack)
        if (const char* id = returnTrack.attributeOrNull("Id"))
            kept.insert(id);
    const XMLElement root = skeleton.root() ? skeleton.root() : skeleton.liveSet();
    // The stem tracks are already in the set, so their temporary Ids count too: if 90002 is the
    // highest Id, the first fresh one is 90003.
    int64_t next = ALSMerger::highestId(root) + 1;
    // The skeleton's own audio tracks have been detached by now, so the audio tracks found here
    // are the stems.
    for (const XMLElement& track : tracks.children("AudioTrack"))
        for (XMLElement e : idElements(track)) {
            const char* id = e.attributeOrNull("Id");
            if (!tressom::parseInt64(std::string_view(id)) || kept.contains(id) || isListIdElement(e.name()))
                continue;
            e.setAttribute("Id", std::to_string(next++));
        }
    return next;
}

// An envelope names the parameter it moves by this Id in its PointeeId, which is how writeMaster
// finds the tempo and meter lanes.
std::optional<std::string> automationTargetId(const XMLElement& parameter)
{
    return parameter.firstChild("AutomationTarget").attributeValue("Id");
}

// The tempo lane's events: the download's, or one initial event at the base tempo, with an
// event at 0 that holds the tempo in force there.
Events tempoLane(const DownloadFacts& facts, int64_t baseTempo)
{
    Events events = facts.tempoEvents;
    if (events.empty())
        events.push_back({ kInitialEventTime, double(baseTempo) });
    // The small tolerance lets a time that differs from 0 by rounding alone count as 0, so that no
    // second event is put beside it.
    const bool hasZero = std::any_of(events.begin(), events.end(), [](const Event& e) { return std::fabs(e.time) <= 1e-9; });
    if (hasZero)
        return events;
    const Events upToZero = eventsAtOrBeforeZero(events);
    // With events of 68 at the initial time and 72 at beat 32, the event added at 0 holds 68. With
    // nothing at or before 0, it holds the base tempo.
    const double atZero = upToZero.empty() ? double(baseTempo) : upToZero.back().value;
    Events lane = eventsBeforeZero(events);
    lane.push_back({ 0, atZero });
    const Events after = eventsAfterZero(events);
    lane.insert(lane.end(), after.begin(), after.end());
    return lane;
}

void writeMaster(ALSDocument& skeleton, const XMLElement& liveSet, const DownloadFacts& facts, int64_t baseTempo)
{
    const XMLElement master = ALSMerger::mainTrackOf(liveSet);
    if (!master)
        return;
    const XMLElement mixer = master.firstDescendant("Mixer");
    const XMLElement tempo = mixer.firstChild("Tempo");
    const XMLElement timeSignature = mixer.firstChild("TimeSignature");
    // Manual takes the rounded base tempo, while the lane below takes the events' own values: a
    // download at 67.5 gets 68 here and 67.5 in the lane.
    setExistingValue(tempo, "Manual", std::to_string(baseTempo));
    if (facts.timeSignatureId)
        setExistingValue(timeSignature, "Manual", *facts.timeSignatureId);
    const std::optional<std::string> tempoTarget = automationTargetId(tempo);
    const std::optional<std::string> timeSignatureTarget = automationTargetId(timeSignature);

    for (const XMLElement& envelope : master.element("AutomationEnvelopes/Envelopes").children("AutomationEnvelope")) {
        const std::optional<std::string> target = envelope.firstChild("EnvelopeTarget").firstChild("PointeeId").attributeValue("Value");
        XMLElement events = envelope.element("Automation/Events");
        if (!events)
            continue;
        if (target == tempoTarget) {
            // The skeleton's tempo events go first, so that the lane holds the song's tempo alone;
            // the new ones are numbered from 0 within the lane.
            for (const XMLElement& old : events.children("FloatEvent"))
                skeleton.detach(old);
            const Events lane = tempoLane(facts, baseTempo);
            for (size_t k = 0; k < lane.size(); ++k) {
                XMLElement event = events.addChild("FloatEvent");
                event.setAttribute("Id", std::to_string(k));
                event.setAttribute("Time", numberText(lane[k].time));
                event.setAttribute("Value", numberText(lane[k].value));
            }
        } else if (target == timeSignatureTarget && facts.timeSignatureId) {
            // This lane is not rebuilt as the tempo lane is: an event already there takes the
            // download's meter id. Without a meter in the download the skeleton's lane stays.
            setExistingValue(events, "EnumEvent", *facts.timeSignatureId);
        }
    }
}

// The locators sit in a Locators element inside another one of the same name; whichever of the two
// is missing is added.
XMLElement locatorsElement(XMLElement liveSet)
{
    if (XMLElement inner = liveSet.element("Locators/Locators"))
        return inner;
    XMLElement outer = liveSet.firstChild("Locators");
    if (!outer)
        outer = liveSet.addChild("Locators");
    return outer.addChild("Locators");
}

// The song end on the bar grid of the song's meter.
double songEndOnBar(const DownloadFacts& facts)
{
    const double bar = beatsPerBar(facts.timeSignatureId);
    // With 4 beats to the bar, an end at 361 goes to 360 and one at 362, halfway, goes up to 364.
    // A bar length of 0 would mean a division by zero, so the end is then left unrounded.
    return bar == 0 ? facts.songEnd : std::round(facts.songEnd / bar) * bar;
}

void writeLocators(ALSDocument& skeleton, const DownloadFacts& facts, const std::string& songEnd)
{
    XMLElement locators = locatorsElement(skeleton.liveSet());
    for (const XMLElement& old : locators.childElements())
        skeleton.detach(old);
    int64_t counter = 0;
    // The start locator carries title and key in one text, such as "Goodness {Key: Ab}"; without a
    // key the braces stay and the space after the colon is followed by nothing.
    addLocator("0", facts.title + QStringLiteral(" {Key: ") + facts.key.value_or(QString()) + QLatin1Char('}'), locators, counter);

    std::vector<DownloadLocator> own;
    // A locator at 0 or earlier is left out, since the title's locator holds the start, and so is
    // one beyond the song end.
    for (const DownloadLocator& locator : facts.locators)
        if (locator.time > 0 && locator.time <= facts.songEnd)
            own.push_back(locator);
    std::stable_sort(own.begin(), own.end(), [](const DownloadLocator& a, const DownloadLocator& b) {
        if (a.time != b.time)
            return a.time < b.time;
        // At equal times the name decides. Both names are normalised first, so that an accented
        // letter sorts the same whether stored as one character or as letter plus accent.
        return tressom::unicodeScalarLess(tressom::nfc(a.name), tressom::nfc(b.name));
    });
    for (const DownloadLocator& locator : own)
        addLocator(locatorTimeText(locator.time), locator.name, locators, counter);
    addLocator(songEnd, QStringLiteral("SONG END"), locators, counter);
}

// Stretches the title track's first MIDI clip over the song, from 0 to the song end. Clip bounds,
// loop and hidden loop get the same two values so that they agree; a track without a MIDI clip is
// left alone.
void writeTitleClip(const XMLElement& titleTrack, const QString& title, const std::string& end)
{
    XMLElement clip = titleTrack.firstDescendant("MidiClip");
    if (!clip)
        return;
    clip.setAttribute("Time", "0");
    setExistingValue(clip, "CurrentStart", "0");
    setExistingValue(clip, "CurrentEnd", end);
    setExistingValue(clip, "Loop/LoopStart", "0");
    setExistingValue(clip, "Loop/LoopEnd", end);
    setExistingValue(clip, "Loop/OutMarker", end);
    setExistingValue(clip, "Loop/HiddenLoopStart", "0");
    setExistingValue(clip, "Loop/HiddenLoopEnd", end);
    setExistingValue(clip, "Name", tressom::ss(tressom::xmlSafe(title.toUpper())));
}

} // namespace

// Serves both the song end and the ends of the stem clips, so the two rest on the same tempo
// events and the same fallback: the folder's tempo, or 120 without one.
std::optional<double> beatOfSeconds(const DownloadFacts& facts, double seconds)
{
    return beatAtSecondsOrTempo(facts.tempoEvents, facts.firstTempo, seconds, facts.folderBpm.value_or(120));
}

QStringList buildSet(ALSDocument& skeleton, const DownloadFacts& facts, int64_t baseTempo, const StemPlace& place)
{
    QStringList warnings;
    SkeletonTracks found = skeletonTracks(skeleton);
    const std::string groupId = found.group.attributeValue("Id").value_or("1");
    // Model and colours must be taken before the track list is emptied; the model is a copy, so it
    // does not depend on the track it came from.
    const XMLElement model = modelWithClip(skeleton, found.model);
    const std::vector<int64_t> colors = palette(found);

    // Tracks that are not put back below drop out of the set; the title, group and return tracks
    // are appended again through the handles in found.
    for (const XMLElement& track : found.tracks.childElements())
        skeleton.detach(track);
    if (found.title) {
        setTrackName(found.title, QStringLiteral("SONG TITLE"));
        found.tracks.append(found.title);
    }
    setTrackName(found.group, facts.title);
    found.tracks.append(found.group);

    // Passed to each palette choice, so that one choice can take account of the earlier ones; it
    // lasts for this one set.
    QHash<QString, int64_t> colorMemory;
    for (size_t i = 0; i < facts.stems.size(); ++i) {
        const Stem& stem = facts.stems[i];
        // A colour matched by name to one of the skeleton's audio tracks comes before a palette
        // colour.
        const std::optional<int64_t> matched = matchedStemColor(stem.name, found.colors);
        const int64_t color = matched ? *matched : paletteColor(stem.name, colorMemory, colors);
        found.tracks.append(stemTrack(skeleton, model, i, stem, groupId, color, facts, place, warnings));
    }
    if (found.returnTrack)
        found.tracks.append(found.returnTrack);

    // This must wait until the last stem is in place, because a track added later would keep the
    // Ids copied from the model.
    const int64_t nextId = renumberStemTracks(skeleton, found.tracks, groupId, found.returnTrack);
    const XMLElement liveSet = skeleton.liveSet();
    writeMaster(skeleton, liveSet, facts, baseTempo);
    const std::string songEnd = numberText(songEndOnBar(facts));
    writeLocators(skeleton, facts, songEnd);
    if (found.title)
        writeTitleClip(found.title, facts.title, songEnd);
    // The next Id Live hands out must lie above those in use; the 1000 leaves a gap, so a next
    // free Id of 90420 is written as 91420.
    setExistingValue(liveSet, "NextPointeeId", std::to_string(nextId + 1000));
    return warnings;
}

} // namespace MultiTracksImporter
