/*
 * Converts a stems download into a saved song set. convert takes title, key and tempo from the
 * download's folder name, then locators, tempo events and meter from its set, and gathers them
 * with the stem list and stem lengths in one DownloadFacts. buildSet turns the loaded skeleton
 * into the song from those facts, and convert saves it. The order matters: the tempo events must
 * be known before the longest stem can be turned from seconds into beats, and the song end must be
 * known before the set is built.
 */
#include "library/MultiTracksImporter.h"

#include "document/ALSDocument.h"
#include "foundation/Files.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/MultiTracksDetector.h"
#include "library/MultiTracksSetBuilding.h"
#include "library/MultiTracksStems.h"
#include "library/SongFolderLayout.h"
#include "library/StemProbe.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace MultiTracksImporter {

// The base class holds the text for what(), while kind and path are kept so that description() can
// build the same text as a QString.
ImportError::ImportError(Kind kind, const QString& path)
    : std::runtime_error(tressom::ss(describe(kind, path))), m_kind(kind), m_path(path)
{
}

QString ImportError::description() const
{
    return describe(m_kind, m_path);
}

QString ImportError::describe(Kind kind, const QString& path)
{
    // There is no default case, so a compiler can warn when a new Kind has no text here.
    switch (kind) {
    case Kind::noStemsFolder:
        return QStringLiteral("no MultiTracks stems folder at ") + path;
    case Kind::skeletonMissingModelTrack:
        return QStringLiteral("skeleton has no model AudioTrack with a clip");
    case Kind::skeletonMissingGroupTrack:
        return QStringLiteral("skeleton has no GroupTrack");
    }
    return QString();
}

// Events at any depth below the element are taken, in document order and not sorted by time; one
// that lacks a finite Time or Value is left out.
Events readFloatEvents(const XMLElement& element)
{
    Events events;
    element.forEachDescendant("FloatEvent", [&](const XMLElement& e) {
        // Not finite is not a tempo: it would be written back as "nan".
        const std::optional<double> time = tressom::parseFiniteDouble(e.attributeOrNull("Time"));
        const std::optional<double> value = tressom::parseFiniteDouble(e.attributeOrNull("Value"));
        if (time && value)
            events.push_back({ *time, *value });
    });
    return events;
}

std::vector<std::pair<double, std::string>> readEnumEvents(const XMLElement& element)
{
    std::vector<std::pair<double, std::string>> events;
    element.forEachDescendant("EnumEvent", [&](const XMLElement& e) {
        const std::optional<double> time = tressom::parseFiniteDouble(e.attributeOrNull("Time"));
        const char* value = e.attributeOrNull("Value");
        // The value stays text because it is an id that is written into the new set as it was
        // read.
        if (time && value)
            events.emplace_back(*time, value);
    });
    return events;
}

namespace {

// The locators, referenced stems, tempo lane and meter of the download's own set.
void readDownloadSet(const ALSDocument& download, DownloadFacts& facts, QStringList& referenced)
{
    const XMLElement liveSet = download.liveSet();
    // Without a LiveSet the facts keep what the folder name gave, and the fallbacks for tempo and
    // song end apply.
    if (!liveSet)
        return;
    for (const XMLElement& locator : liveSet.element("Locators/Locators").children("Locator")) {
        const std::optional<double> time = tressom::parseFiniteDouble(locator.firstChild("Time").attributeOrNull("Value"));
        if (!time)
            continue;
        facts.locators.push_back({ *time, tressom::qs(locator.firstChild("Name").attributeOrNull("Value")) });
    }
    referenced = setReferencedNames(download.root());

    const XMLElement master = liveSet.firstDescendant("MasterTrack");
    facts.tempoEvents = readFloatEvents(master.firstDescendant("Tempo"));
    // This is the first tempo event in document order; unlike the meter events below, the tempo
    // events are not sorted.
    if (!facts.tempoEvents.empty())
        facts.firstTempo = facts.tempoEvents.front().value;
    std::vector<std::pair<double, std::string>> meter = readEnumEvents(master.firstDescendant("TimeSignature"));
    // The earliest event gives the meter, wherever it stands in the document; the stable sort lets
    // the first one written win when two share a time.
    std::stable_sort(meter.begin(), meter.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (!meter.empty())
        facts.timeSignatureId = meter.front().second;
}

// The song end when the stems give none: 16 beats past the last locator, at least 80.
double songEndFromLocators(const std::vector<DownloadLocator>& locators)
{
    if (locators.empty())
        return 80;
    double last = locators.front().time;
    for (const DownloadLocator& locator : locators)
        last = std::max(last, locator.time);
    // The two branches meet at 64: a last locator at 64 gives 80, one at 65 gives 81 and one at
    // 200 gives 216.
    return last <= 64 ? 80 : last + 16;
}

QString withoutLastExtension(const QString& fileName)
{
    // Only the last dot counts: "Kick.L.wav" becomes "Kick.L", and a name without a dot stays as
    // it is.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? fileName.left(dot) : fileName;
}

void makeFolder(const QString& folder)
{
    // Throws the file system's own error; an existing folder is fine.
    std::filesystem::create_directories(tressom::fsPath(folder));
}

} // namespace

Result convert(const QString& downloadSet, const QString& skeleton, const QString& outputFolder,
               const QString& stemsFolderName, bool copySamples)
{
    // The path is made absolute first, so that even a bare file name yields the real folder, whose
    // name carries title, key and tempo.
    const QString downloadFolder = QDir::cleanPath(QFileInfo(downloadSet).absolutePath());
    const MultiTracksDetector::ParsedFolderName parsed = MultiTracksDetector::parseFolderName(SongLayout::fileName(downloadFolder));
    DownloadFacts facts;
    facts.title = parsed.title;
    facts.key = parsed.key;
    facts.folderBpm = parsed.bpm;

    makeFolder(outputFolder);
    StemPlace place;
    place.samplesFolder = SongLayout::appending(outputFolder, QStringLiteral("Samples/Imported"));
    place.copySamples = copySamples;
    if (copySamples)
        makeFolder(place.samplesFolder);
    place.stemsFolderName = stemsFolderName;
    place.stemsFolder = SongLayout::appending(downloadFolder, stemsFolderName);

    // A listing that cannot be had ends the conversion, but a folder without audio files does not:
    // it leads to a set with no stem tracks.
    const std::optional<QStringList> listing = folderListing(place.stemsFolder);
    if (!listing)
        throw ImportError::noStemsFolder(place.stemsFolder);
    const QStringList audio = audioFileNames(*listing, audioExtensions());

    // The names are copied out inside the block, so the download's document can be released before
    // the skeleton is loaded.
    QStringList referenced;
    {
        const ALSDocument download(downloadSet);
        readDownloadSet(download, facts, referenced);
    }

    // Every audio file is a stem here, click and guide included.
    for (const QString& fileName : stemOrder(audio, referenced))
        facts.stems.push_back({ withoutLastExtension(fileName), fileName });

    // One probe after the other, in stem order.
    double longest = 0;
    // A name that occurs twice among the stems is probed once. A stem that cannot be probed gets
    // no entry and does not count towards the longest length, but it still gets its track.
    for (const Stem& stem : facts.stems) {
        if (facts.probes.contains(stem.fileName))
            continue;
        const std::optional<StemProbe::Info> info = StemProbe::info(SongLayout::appending(place.stemsFolder, stem.fileName));
        if (!info)
            continue;
        facts.probes.insert(stem.fileName, *info);
        longest = std::max(longest, info->duration);
    }
    // With no stem of a known length above 0, or when the length gives no beat, the locators set
    // the song end instead.
    const std::optional<double> stemsEnd = facts.stems.empty() || !(longest > 0) ? std::nullopt : beatOfSeconds(facts, longest);
    facts.songEnd = stemsEnd ? *stemsEnd : songEndFromLocators(facts.locators);

    ALSDocument set(skeleton);
    // The download's first tempo event wins, then the folder name, then 120. With no event and
    // "67.5bpm" in the folder name, the base tempo becomes 68.
    const double tempo = facts.firstTempo.value_or(facts.folderBpm.value_or(120));
    const int64_t baseTempo = tressom::saturatingInt64(std::round(tempo));
    const QStringList warnings = buildSet(set, facts, baseTempo, place);

    Result result;
    result.alsURL = SongLayout::appending(outputFolder, facts.title + QStringLiteral(".als"));
    set.save(result.alsURL);
    result.stemCount = int64_t(facts.stems.size());
    result.title = facts.title;
    result.baseTempo = baseTempo;
    result.timesigId = facts.timeSignatureId;
    result.endBeats = facts.songEnd;
    result.warnings = warnings;
    return result;
}

} // namespace MultiTracksImporter
