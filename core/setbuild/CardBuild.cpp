#include "setbuild/CardBuild.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "card/CardReaders.h"
#include "document/ALSDocument.h"
#include "document/BarMap.h"
#include "document/ClickLanes.h"
#include "document/GuideLaneKind.h"
#include "document/LaneToolkit.h"
#include "document/MasterTrackReaders.h"
#include "document/SectionClips.h"
#include "document/Tags.h"
#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "lanes/GuideLanes.h"
#include "lanes/LyricClips.h"
#include "lanes/SampleReferences.h"
#include "lanes/TempoLanes.h"
#include "library/MultiTracksDetector.h"
#include "merger/Placement.h"
#include "merger/SongReaders.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <new>

using namespace tressom;

namespace TemplateSongBuilder {

namespace {

const QString kSongEnd = QStringLiteral("SONG END");

// The card the song has now, read as data; a missing or undecodable file counts as none.
std::optional<SongCard> existingCard(const QString& setPath)
{
    return readCard(setPath);
}

QString cutAtNoShift(const QString& name)
{
    const qsizetype at = name.indexOf(QStringLiteral(" [noshift]"));
    return at < 0 ? name : name.left(at);
}

bool isBlank(const QString& text) { return trimSpacesTabs(text).isEmpty(); }

} // namespace

CardBuildServices CardBuildServices::standard()
{
    CardBuildServices s;
    s.isMultiTracksSet = [](const QString& setPath) { return MultiTracksDetector::isMultiTracksSet(setPath); };
    s.controlLanes = [](const XMLElement& root) { return SetlistLanes::controlLanes(root); };
    s.guidePack = [](const QString& folder) { return GuidePack::init(folder); };
    s.guideAudioURL = [](const QString& setPath) { return GuideCueScan::guideAudioURL(setPath); };
    s.detectCues = [](const QString& recording, const std::vector<std::pair<double, double>>& tempoPoints,
                       const std::vector<std::pair<double, QString>>& clips, const std::vector<CueSample>& cues,
                       const GuidePack::Pack* pack, const QString& family, double window, double threshold) {
        return GuideCueScan::detectCues(recording, tempoPoints, clips, cues, pack, family, window, float(threshold));
    };
    return s;
}

SongCard buildCard(const QString& setPath, const CardBuildOptions& options)
{
    return buildCard(setPath, options, CardBuildServices::standard());
}

QStringList CardBuildReport::lines() const
{
    QStringList out;
    for (const QString& aside : keptAside)
        out << QStringLiteral("The song card that could not be read was kept as \u201C%1\u201D.")
                   .arg(displayText(QFileInfo(aside).fileName()));
    if (!written && !error.isEmpty())
        out << QStringLiteral("The song card could not be written: %1").arg(error);
    return out;
}

namespace {

// What the steps of one card's build share: the set's root and what several steps read of it,
// the card before it and the card they fill.
struct CardOfSet {
    CardOfSet(const QString& setPath, const CardBuildOptions& options, const CardBuildServices& services, const XMLElement& root)
        : setPath(setPath), options(options), services(services), root(root)
    {
    }

    const QString& setPath;
    const CardBuildOptions& options;
    const CardBuildServices& services;
    XMLElement root;
    SongCard card;
    std::vector<LocatorEntry> locators;
    // The section locators and the unnamed ones; song titles ("{…}") left out.
    std::vector<LocatorEntry> keptLocators;
    bool sectionsFromClips = false;
    std::vector<std::pair<double, QString>> guideClips;
    std::optional<SongCard> existing;
    std::vector<MeterLabelEvent> meterLabels;
    std::vector<std::pair<double, double>> tempoPoints;
    std::optional<GuidePack::Pack> pack;
};

// The section clips, or else the locators.
void readSections(CardOfSet& build)
{
    const std::vector<std::pair<double, QString>> sectionClips = clipStartsAndNames(build.root, QStringLiteral("SECTIONS +CC"));
    build.locators = readLocators(build.root);
    for (const LocatorEntry& l : build.locators)
        if (l.name.startsWith(QLatin1Char('>')) || !l.name.contains(QLatin1Char('{')))
            build.keptLocators.push_back(l);
    build.sectionsFromClips = !sectionClips.empty();
    if (build.sectionsFromClips) {
        for (const auto& [start, name] : sectionClips)
            build.card.sections.push_back(CueRec { start, name });
        return;
    }
    for (const LocatorEntry& l : build.keptLocators) {
        if (isBlank(l.name) || l.name.toUpper() == kSongEnd)
            continue;
        build.card.sections.push_back(CueRec { l.beat, stripLeadingMarks(l.name) });
    }
}

// Guide clips; blank names are no cues but still count for the family and detection.
void readGuideCues(CardOfSet& build)
{
    build.guideClips = clipStartsAndNames(build.root, QStringLiteral("+GUIDE"));
    for (const auto& [beat, name] : build.guideClips)
        if (!isBlank(name))
            build.card.cues.push_back(CueRec { beat, name });
}

// The guide choices the options make, else those of the card before.
void carryGuideChoices(CardOfSet& build)
{
    const CardBuildOptions& options = build.options;
    const std::optional<SongCard>& existing = build.existing;
    build.card.voice = !options.voice.isEmpty() ? options.voice : existing ? existing->voice : QString();
    build.card.loopGuide = options.loopGuide ? *options.loopGuide : existing ? existing->loopGuide : true;
    build.card.jumpGuide = options.jumpGuide ? *options.jumpGuide : existing ? existing->jumpGuide : true;
}

void readTracksAndReturns(CardOfSet& build)
{
    SongCard& card = build.card;
    const std::vector<ALSMerger::SongTrack> trackRows = ALSMerger::readSongTracks(build.root);
    for (const ALSMerger::SongTrack& row : trackRows)
        card.tracks.push_back(TrackRec(cutAtNoShift(row.name), row.color, row.kind, row.returnIndex, row.name));
    const std::vector<ALSMerger::ReturnInfo> returnRows = ALSMerger::returnInfos(build.root);
    for (size_t i = 0; i < returnRows.size(); ++i) {
        QStringList stems;
        for (const ALSMerger::SongTrack& row : trackRows)
            if (row.returnIndex == int64_t(i))
                stems.append(cutAtNoShift(row.name));
        const ALSMerger::ReturnInfo& r = returnRows[i];
        card.returns.push_back(ReturnRec(r.name, r.outputLabel, stems, r.outputTarget, r.hasDevice));
    }
    card.isMultiTracks = build.services.isMultiTracksSet && build.services.isMultiTracksSet(build.setPath);
    card.returnsUsed = ALSMerger::returnsInUse(build.root);
    if (build.services.controlLanes)
        card.controlLanes = build.services.controlLanes(build.root).value_or(std::vector<SetlistLanes::ControlLane>());
}

// Where the last section ends: the last SONG END, else a last unnamed locator, else where the
// merge ends the song.
std::optional<double> songEndOf(const CardOfSet& build)
{
    for (auto it = build.locators.rbegin(); it != build.locators.rend(); ++it)
        if (it->name.toUpper() == kSongEnd)
            return it->beat;
    if (!build.sectionsFromClips && !build.keptLocators.empty() && isBlank(build.keptLocators.back().name))
        return build.keptLocators.back().beat;
    // Otherwise the last section runs to where the merge ends the song (its last locator, or
    // with fewer than two its last clip), so a one-locator song is not a section of 0 bars.
    if (!build.card.sections.empty()) {
        const double mergeEnd = ALSMerger::readSongTimeline(build.root).end;
        if (mergeEnd > build.card.sections.back().beat)
            return mergeEnd;
    }
    return std::nullopt;
}

// Each section's bars and colour on the set's meter.
void readSectionMap(CardOfSet& build)
{
    build.meterLabels = meterEventLabels(readMeterEvents(build.root));
    std::vector<std::pair<double, QString>> labelPairs;
    labelPairs.reserve(build.meterLabels.size());
    for (const MeterLabelEvent& m : build.meterLabels)
        labelPairs.emplace_back(m.beat, m.label);
    const BarMap barMap = BarMap::fromMeterLabels(labelPairs, 0.03125);
    const std::optional<double> songEnd = songEndOf(build);
    const std::map<double, int64_t> colors = sectionClipColors(build.root);
    const std::vector<CueRec>& sections = build.card.sections;
    for (size_t i = 0; i < sections.size(); ++i) {
        const CueRec& section = sections[i];
        MapSection entry;
        entry.name = section.name;
        entry.beat = section.beat;
        entry.endBeat = i + 1 < sections.size() ? sections[i + 1].beat : songEnd.value_or(section.beat);
        entry.bar = barMap.position(entry.beat).bar;
        const int64_t bars = barMap.position(entry.endBeat).bar - entry.bar;
        entry.barCount = bars > 0 ? bars : 0;
        auto color = colors.find(section.beat);
        entry.color = color != colors.end() ? color->second : -1;
        build.card.songMap.push_back(std::move(entry));
    }
}

// Lyric lanes, map lanes and meter labels.
void readLanes(CardOfSet& build)
{
    for (const LyricLaneClips& lane : lyricClipsOfRoot(build.root)) {
        LaneRec rec;
        rec.name = lane.name;
        for (const auto& clip : lane.clips)
            rec.lines.append(clip.second);
        build.card.lyricLanes.push_back(std::move(rec));
    }
    for (const ArrangementLane& lane : readGuideLanes(build.root)) {
        MapLaneRec rec;
        rec.name = lane.name;
        rec.isCustom = lane.isCustom;
        for (const LaneCue& clip : lane.cues)
            rec.clips.push_back(MapClipRec { clip.beat, clip.name, clip.length });
        build.card.mapLanes.push_back(std::move(rec));
    }
    for (const MeterLabelEvent& m : build.meterLabels)
        build.card.mapMeter.push_back(MeterRec { m.beat, m.label });
}

// The guide family the sections and guide clips name best in the User Library's pack, else the voice.
void chooseGuideFamily(CardOfSet& build)
{
    SongCard& card = build.card;
    if (build.services.guidePack) {
        const QString guideSamples = GuidePack::guideSamplesURL(GuidePack::userLibraryURL());
        build.pack = build.services.guidePack(guideSamples);
    }
    if (!build.pack) {
        card.guideFamily = card.voice;
        return;
    }
    QStringList names;
    for (const CueRec& s : card.sections)
        names.append(s.name);
    for (const auto& clip : build.guideClips)
        names.append(clip.second);
    card.guideFamily = GuideCueScan::bestFamily(names, card.voice, std::nullopt, *build.pack);
}

// Cue confirmations: only with a pack, guide clips and a guide recording.
void confirmCues(CardOfSet& build)
{
    const CardBuildServices& services = build.services;
    if (!build.pack || build.guideClips.empty() || !services.guideAudioURL || !services.detectCues)
        return;
    const std::optional<QString> recording = services.guideAudioURL(build.setPath);
    if (!recording)
        return;
    SongCard& card = build.card;
    const std::vector<CueSample> cues = build.pack->cueList(card.guideFamily);
    const std::vector<float> scores = services.detectCues(*recording, build.tempoPoints, build.guideClips, cues, &*build.pack,
        card.guideFamily, 4.0, 0.8);
    for (size_t i = 0; i < build.guideClips.size() && i < scores.size(); ++i) {
        if (!(scores[i] > 0))
            continue;
        const QString key = SongCard::cueConfirmationKey(build.guideClips[i].first, build.guideClips[i].second);
        float& stored = card.cueConfirmations.try_emplace(key, 0.0f).first->second;
        stored = std::max(stored, scores[i]);
    }
}

// The remaining readers; naming the locators last, as it edits the in-memory document.
void readRemaining(CardOfSet& build)
{
    SongCard& card = build.card;
    const CardBuildOptions& options = build.options;
    const std::optional<SongCard>& existing = build.existing;
    card.guide = rawValue(detectGuideLaneKind(build.root));
    card.click = rawValue(clickLaneKind(build.root));
    card.clickFamily = clickFamilyOfPads(card.clickPads);
    card.updated = options.updated;
    card.source = !options.source.isEmpty() ? options.source : existing ? existing->source : QString();
    card.sourceSig = !options.sourceSig.isEmpty() ? options.sourceSig : existing ? existing->sourceSig : QString();
    const QString setFolder = QFileInfo(QFileInfo(build.setPath).absoluteFilePath()).path();
    card.missingMedia = missingSampleNames(build.root, setFolder).size();
    card.liveMajor = creatorMajorVersion(build.root).value_or(0);
    if (existing)
        card.arrangements = existing->arrangements;
    card.guidePads = guideRackPadNames(build.root);
    card.locatorsNeedNaming = nameLocatorsFromSections(build.root) >= 1;
}

void readTempoAndMeter(CardOfSet& build, const TimeSigAutomation& opening)
{
    SongCard& card = build.card;
    card.alsTimeSig = opening.timeSignature.value_or(QString());
    card.alsTempo = opening.tempo.value_or(0);
    card.alsTempoChanges = opening.tempoChanges;
    for (const auto& [beat, bpm] : build.tempoPoints)
        card.tempoMap.push_back(TempoRec { beat, bpm });
    for (const MeterEvent& m : readMeterEvents(build.root))
        card.meterMap.push_back(MeterPointRec { m.time, m.value });
}

// Tags, tags-in-title and colour: the options', else the card before's.
void carryTagsAndColor(CardOfSet& build)
{
    const CardBuildOptions& options = build.options;
    const std::optional<SongCard>& existing = build.existing;
    const QStringList tags = options.tags ? *options.tags : existing && existing->storedTags ? *existing->storedTags : QStringList();
    build.card.setTags(SessionName::normalizedTags(tags));
    const std::optional<bool> inTitle = options.tagsInTitle ? options.tagsInTitle : existing ? existing->storedTagsInTitle : std::nullopt;
    if (inTitle == std::optional<bool>(false))
        build.card.storedTagsInTitle = false;
    if (existing)
        build.card.storedColor = existing->storedColor;
}

// A card that cannot be encoded or written is still returned: the report says why.
void writeCardOfSet(const SongCard& card, const CardLock& lock, const QString& setPath, CardBuildReport& out)
{
    if (!lock) {
        out.error = lock.errorText();
        return;
    }
    auto bytes = card.encoded();
    if (!bytes) {
        out.error = QStringLiteral("the card holds a number JSON cannot hold");
        return;
    }
    const CardWriteReport written = writeCard(*bytes, setPath);
    out.written = written.written();
    out.error = written.error;
    out.keptAside = written.keptAside;
}

SongCard buildCardOfSet(const QString& setPath, const CardBuildOptions& options, const CardBuildServices& services,
    CardBuildReport& out)
{
    // The set is opened once.
    std::unique_ptr<ALSDocument> doc = loadSetQuietly(setPath);
    if (!doc || !doc->root()) {
        if (auto existing = existingCard(setPath))
            return *existing;
        return SongCard {};
    }
    // The carried-over choices and the write belong together: another writer waits.
    CardLock lock(setPath);
    CardOfSet build(setPath, options, services, doc->root());
    build.card.version = SongCard::currentVersion;

    readSections(build);
    readGuideCues(build);
    build.existing = existingCard(setPath);
    carryGuideChoices(build);
    readTracksAndReturns(build);
    readSectionMap(build);
    // The opening meter and tempo; the click pads.
    const TimeSigAutomation opening = readTimeSigAutomation(build.root);
    build.card.clickPads = clickRackSamples(build.root);
    readLanes(build);
    build.tempoPoints = tempoChangePoints(build.root);
    chooseGuideFamily(build);
    confirmCues(build);
    readRemaining(build);
    readTempoAndMeter(build, opening);
    carryTagsAndColor(build);
    writeCardOfSet(build.card, lock, setPath, out);
    return std::move(build.card);
}

} // namespace

SongCard buildCard(const QString& setPath, const CardBuildOptions& options, const CardBuildServices& services,
    CardBuildReport* report)
{
    CardBuildReport local;
    // The readers hold whole lists of a set that may be huge; running out of memory on the way
    // is the set's load error, never an empty card that would stand in for the song's own.
    try {
        return buildCardOfSet(setPath, options, services, report ? *report : local);
    } catch (const std::bad_alloc&) {
        throw DocumentError(DocumentError::Kind::memory, "not enough memory to open " + setPath.toStdString());
    }
}

} // namespace TemplateSongBuilder
