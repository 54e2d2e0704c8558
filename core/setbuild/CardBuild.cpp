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

SongCard buildCardOfSet(const QString& setPath, const CardBuildOptions& options, const CardBuildServices& services,
    CardBuildReport& out)
{
    // 1. Open the set once.
    std::unique_ptr<ALSDocument> doc = loadSetQuietly(setPath);
    if (!doc || !doc->root()) {
        if (auto existing = existingCard(setPath))
            return *existing;
        return SongCard {};
    }
    // The carried-over choices and the write belong together: another writer waits.
    CardLock lock(setPath);
    const XMLElement root = doc->root();
    const QString setFolder = QFileInfo(QFileInfo(setPath).absoluteFilePath()).path();

    SongCard card;
    card.version = SongCard::currentVersion;

    // 2-3. Sections: the section clips, or else the locators.
    const std::vector<std::pair<double, QString>> sectionClips = clipStartsAndNames(root, QStringLiteral("SECTIONS +CC"));
    const std::vector<LocatorEntry> locators = readLocators(root);
    std::vector<LocatorEntry> keptLocators;
    for (const LocatorEntry& l : locators)
        if (l.name.startsWith(QLatin1Char('>')) || !l.name.contains(QLatin1Char('{')))
            keptLocators.push_back(l);
    const bool sectionsFromClips = !sectionClips.empty();
    if (sectionsFromClips) {
        for (const auto& [start, name] : sectionClips)
            card.sections.push_back(CueRec { start, name });
    } else {
        for (const LocatorEntry& l : keptLocators) {
            if (isBlank(l.name) || l.name.toUpper() == kSongEnd)
                continue;
            card.sections.push_back(CueRec { l.beat, stripLeadingMarks(l.name) });
        }
    }

    // 4. Guide clips; blank names are no cues but still count for the family and detection.
    const std::vector<std::pair<double, QString>> guideClips = clipStartsAndNames(root, QStringLiteral("+GUIDE"));
    for (const auto& [beat, name] : guideClips)
        if (!isBlank(name))
            card.cues.push_back(CueRec { beat, name });

    // 5. The existing card and the choices it carries.
    const std::optional<SongCard> existing = existingCard(setPath);
    card.voice = !options.voice.isEmpty() ? options.voice : existing ? existing->voice : QString();
    card.loopGuide = options.loopGuide ? *options.loopGuide : existing ? existing->loopGuide : true;
    card.jumpGuide = options.jumpGuide ? *options.jumpGuide : existing ? existing->jumpGuide : true;

    // 6. Tracks and returns.
    const std::vector<ALSMerger::SongTrack> trackRows = ALSMerger::readSongTracks(root);
    for (const ALSMerger::SongTrack& row : trackRows)
        card.tracks.push_back(TrackRec(cutAtNoShift(row.name), row.color, row.kind, row.returnIndex, row.name));
    const std::vector<ALSMerger::ReturnInfo> returnRows = ALSMerger::returnInfos(root);
    for (size_t i = 0; i < returnRows.size(); ++i) {
        QStringList stems;
        for (const ALSMerger::SongTrack& row : trackRows)
            if (row.returnIndex == int64_t(i))
                stems.append(cutAtNoShift(row.name));
        const ALSMerger::ReturnInfo& r = returnRows[i];
        card.returns.push_back(ReturnRec(r.name, r.outputLabel, stems, r.outputTarget, r.hasDevice));
    }
    card.isMultiTracks = services.isMultiTracksSet && services.isMultiTracksSet(setPath);
    card.returnsUsed = ALSMerger::returnsInUse(root);
    if (services.controlLanes)
        card.controlLanes = services.controlLanes(root).value_or(std::vector<SetlistLanes::ControlLane>());

    // 7. The section map.
    const std::vector<MeterEvent> meterEvents = readMeterEvents(root);
    const std::vector<MeterLabelEvent> meterLabels = meterEventLabels(meterEvents);
    std::vector<std::pair<double, QString>> labelPairs;
    labelPairs.reserve(meterLabels.size());
    for (const MeterLabelEvent& m : meterLabels)
        labelPairs.emplace_back(m.beat, m.label);
    const BarMap barMap = BarMap::fromMeterLabels(labelPairs, 0.03125);
    std::optional<double> songEnd;
    for (auto it = locators.rbegin(); it != locators.rend(); ++it) {
        if (it->name.toUpper() == kSongEnd) {
            songEnd = it->beat;
            break;
        }
    }
    if (!songEnd && !sectionsFromClips && !keptLocators.empty() && isBlank(keptLocators.back().name))
        songEnd = keptLocators.back().beat;
    // Otherwise the last section runs to where the merge ends the song (its last locator, or
    // with fewer than two its last clip), so a one-locator song is not a section of 0 bars.
    if (!songEnd && !card.sections.empty()) {
        const double mergeEnd = ALSMerger::readSongTimeline(root).end;
        if (mergeEnd > card.sections.back().beat)
            songEnd = mergeEnd;
    }
    const std::map<double, int64_t> colors = sectionClipColors(root);
    for (size_t i = 0; i < card.sections.size(); ++i) {
        const CueRec& section = card.sections[i];
        MapSection entry;
        entry.name = section.name;
        entry.beat = section.beat;
        entry.endBeat = i + 1 < card.sections.size() ? card.sections[i + 1].beat : songEnd.value_or(section.beat);
        entry.bar = barMap.position(entry.beat).bar;
        const int64_t bars = barMap.position(entry.endBeat).bar - entry.bar;
        entry.barCount = bars > 0 ? bars : 0;
        auto color = colors.find(section.beat);
        entry.color = color != colors.end() ? color->second : -1;
        card.songMap.push_back(std::move(entry));
    }

    // 8. Opening meter and tempo; the click pads.
    const TimeSigAutomation opening = readTimeSigAutomation(root);
    card.clickPads = clickRackSamples(root);

    // 9. Lyric lanes, map lanes and meter labels.
    for (const LyricLaneClips& lane : lyricClipsOfRoot(root)) {
        LaneRec rec;
        rec.name = lane.name;
        for (const auto& clip : lane.clips)
            rec.lines.append(clip.second);
        card.lyricLanes.push_back(std::move(rec));
    }
    for (const ArrangementLane& lane : readGuideLanes(root)) {
        MapLaneRec rec;
        rec.name = lane.name;
        rec.isCustom = lane.isCustom;
        for (const LaneCue& clip : lane.cues)
            rec.clips.push_back(MapClipRec { clip.beat, clip.name, clip.length });
        card.mapLanes.push_back(std::move(rec));
    }
    for (const MeterLabelEvent& m : meterLabels)
        card.mapMeter.push_back(MeterRec { m.beat, m.label });

    // 10. The guide family.
    const std::vector<std::pair<double, double>> tempoPoints = tempoChangePoints(root);
    std::optional<GuidePack::Pack> pack;
    if (services.guidePack) {
        const QString guideSamples = GuidePack::guideSamplesURL(GuidePack::userLibraryURL());
        pack = services.guidePack(guideSamples);
    }
    if (!pack) {
        card.guideFamily = card.voice;
    } else {
        QStringList names;
        for (const CueRec& s : card.sections)
            names.append(s.name);
        for (const auto& clip : guideClips)
            names.append(clip.second);
        card.guideFamily = GuideCueScan::bestFamily(names, card.voice, std::nullopt, *pack);
    }

    // 11. Cue confirmations: only with a pack, guide clips and a guide recording.
    if (pack && !guideClips.empty() && services.guideAudioURL && services.detectCues) {
        if (std::optional<QString> recording = services.guideAudioURL(setPath)) {
            const std::vector<CueSample> cues = pack->cueList(card.guideFamily);
            const std::vector<float> scores =
                services.detectCues(*recording, tempoPoints, guideClips, cues, &*pack, card.guideFamily, 4.0, 0.8);
            for (size_t i = 0; i < guideClips.size() && i < scores.size(); ++i) {
                if (!(scores[i] > 0))
                    continue;
                const QString key = SongCard::cueConfirmationKey(guideClips[i].first, guideClips[i].second);
                float& stored = card.cueConfirmations.try_emplace(key, 0.0f).first->second;
                stored = std::max(stored, scores[i]);
            }
        }
    }

    // 12. The remaining readers; naming the locators last, as it edits the in-memory document.
    card.guide = rawValue(detectGuideLaneKind(root));
    card.click = rawValue(clickLaneKind(root));
    card.clickFamily = clickFamilyOfPads(card.clickPads);
    card.updated = options.updated;
    card.source = !options.source.isEmpty() ? options.source : existing ? existing->source : QString();
    card.sourceSig = !options.sourceSig.isEmpty() ? options.sourceSig : existing ? existing->sourceSig : QString();
    card.missingMedia = missingSampleNames(root, setFolder).size();
    card.liveMajor = creatorMajorVersion(root).value_or(0);
    if (existing)
        card.arrangements = existing->arrangements;
    card.guidePads = guideRackPadNames(root);
    card.locatorsNeedNaming = nameLocatorsFromSections(root) >= 1;

    // 13. Tempo and meter.
    card.alsTimeSig = opening.timeSignature.value_or(QString());
    card.alsTempo = opening.tempo.value_or(0);
    card.alsTempoChanges = opening.tempoChanges;
    for (const auto& [beat, bpm] : tempoPoints)
        card.tempoMap.push_back(TempoRec { beat, bpm });
    for (const MeterEvent& m : readMeterEvents(root))
        card.meterMap.push_back(MeterPointRec { m.time, m.value });

    // 14. Tags, tags-in-title and colour.
    const QStringList tags = options.tags ? *options.tags : existing && existing->storedTags ? *existing->storedTags : QStringList();
    card.setTags(SessionName::normalizedTags(tags));
    const std::optional<bool> inTitle = options.tagsInTitle ? options.tagsInTitle : existing ? existing->storedTagsInTitle : std::nullopt;
    if (inTitle == std::optional<bool>(false))
        card.storedTagsInTitle = false;
    if (existing)
        card.storedColor = existing->storedColor;

    // 15. Write; a card that cannot be encoded or written is still returned.
    if (!lock) {
        out.error = lock.errorText();
        return card;
    }
    auto bytes = card.encoded();
    if (!bytes) {
        out.error = QStringLiteral("the card holds a number JSON cannot hold");
        return card;
    }
    const CardWriteReport written = writeCard(*bytes, setPath);
    out.written = written.written();
    out.error = written.error;
    out.keptAside = written.keptAside;
    return card;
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
