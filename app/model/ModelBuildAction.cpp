// The Build command: the checks that refuse a set that could not be right, the output folder,
// the names of what is written, and the snapshot handed to the build task.
#include "model/ZelkModel.h"

#include "setbuild/SetTemplate.h"
#include "foundation/Files.h"
#include "foundation/UserDefaults.h"
#include "library/LibraryConverter.h"
#include "library/MultiTracksDetector.h"
#include "sound/SoundLibrary.h"

#include <QFileInfo>

namespace {

QString liveNumber(bool twelve)
{
    return twelve ? QStringLiteral("12") : QStringLiteral("11");
}

// The leading digits of a reported version ("12.1.5" is 12); nothing when there are none or
// they do not read as a base-10 number.
std::optional<int> majorVersion(const QString& reported)
{
    qsizetype length = 0;
    while (length < reported.size() && reported.at(length).isDigit())
        ++length;
    if (length == 0)
        return std::nullopt;
    // A run of digits too long for an int leaves ok false, and the version then counts as unknown.
    bool ok = false;
    const int number = reported.left(length).toInt(&ok, 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

} // namespace

QString ZelkModel::buildSetName(const QString& setName)
{
    return setName.isEmpty() ? QStringLiteral("Setlist") : setName;
}

QString ZelkModel::buildBaseName(const QString& setName)
{
    // Control characters make names that cannot be written or cannot be read back.
    QString printable;
    for (const QChar c : buildSetName(setName)) {
        if (c.category() != QChar::Other_Control)
            printable.append(c);
    }
    const QString safe = LibraryConverter::fileSafeName(printable);
    // A name made only of control characters is not empty for buildSetName() but is empty here, so
    // the fallback is needed a second time.
    return safe.isEmpty() ? QStringLiteral("Setlist") : safe;
}

// Merges the keys of both per-song maps into one set: "Bass" in one song and "BASS" in another
// leave the single entry "bass". Whoever looks a name up must lower-case it first. Without a plan
// the set is empty.
QSet<QString> ZelkModel::plannedTrackNames(const std::optional<ALSMerger::ReturnPlan>& plan)
{
    QSet<QString> names;
    if (!plan)
        return names;
    for (const auto& song : plan->trackOverrides)
        for (auto it = song.cbegin(); it != song.cend(); ++it)
            names.insert(it.key().toLower());
    for (const auto& song : plan->trackDirect)
        for (auto it = song.cbegin(); it != song.cend(); ++it)
            names.insert(it.key().toLower());
    return names;
}

// Returns the message of the first check that fails, or nothing when the build may go on. It
// changes no state; build() puts the message in the status line.
std::optional<QString> ZelkModel::buildRefusal() const
{
    const bool twelve = m_liveVersion == LiveVersion::live12;
    if (m_liveMode && live().connected()) {
        const std::optional<ZelkModelEnvironment::LiveLink::Scene> scene = live().scene();
        if (scene && scene->live) {
            // Only the side of 12 counts. A reported "12.1.5" with the chooser on Live 11 compares
            // true with false and is refused, while a 10 passes as 11. A version that can't be
            // read does not stop the build.
            if (const std::optional<int> major = majorVersion(*scene->live); major && (*major >= 12) != twelve)
                return QStringLiteral("⚠️ You're connected to Live ") + liveNumber(*major >= 12)
                    + QStringLiteral(" but the chooser is on Live ") + liveNumber(twelve)
                    + QStringLiteral(". Switch the chooser, then build.");
        }
    }
    if (m_setBase == SetBase::own) {
        // Besides the file, the template's info must be there, because the version check below
        // dereferences it.
        if (!m_ownTemplate || !QFileInfo::exists(*m_ownTemplate) || !m_ownTemplateInfo)
            return QStringLiteral("⚠️ Your template isn't where it was. Choose it again in Settings, Layout.");
        if (m_ownTemplateInfo->version != m_liveVersion)
            return QStringLiteral("⚠️ Your template was saved by Live ")
                + liveNumber(m_ownTemplateInfo->version == LiveVersion::live12) + QStringLiteral(" and this set is for Live ")
                + liveNumber(twelve) + QStringLiteral(". Switch the chooser, or choose a template saved by that Live.");
    }
    return std::nullopt;
}

// Not const, unlike buildRefusal(): it may read song files and stores the version labels it
// learns, so a later call finds them already known. A set for Live 12 returns before any file is
// touched.
std::optional<QString> ZelkModel::tooNewRefusal()
{
    if (m_liveVersion != LiveVersion::live11)
        return std::nullopt;
    // Only the root tag: the card's version or a full read would cost the whole set.
    UrlTexts tags = m_versionTags;
    bool learned = false;
    for (const SetItem& item : m_items) {
        // The tags gathered in this loop count as known too, so a song listed three times is read
        // once. Click loops and songs that are not local files are passed over.
        if (item.isClickLoop() || tags.contains(item.song.songKey()) || !item.song.id.isLocalFile())
            continue;
        tags.insert(item.song.songKey(), MultiTracksDetector::liveVersionLabel(tressom::localPath(item.song.id)));
        learned = true;
    }
    // The model gets the new tags in one call, before the titles are asked for, and none at all
    // when nothing was read.
    if (learned)
        setVersionTags(tags);
    const QStringList titles = tooNewItemTitles();
    if (titles.isEmpty())
        return std::nullopt;
    return tooNewItemsText(titles);
}

BuildSnapshot ZelkModel::buildSnapshot(const QString& outputFolder, const std::optional<ALSMerger::ReturnPlan>& returnPlan,
    const std::optional<QString>& transferZip) const
{
    BuildSnapshot s;
    if (m_liveMode && live().connected()) {
        const std::optional<ZelkModelEnvironment::LiveLink::Scene> scene = live().scene();
        // Stays unset outside Live mode, without a connection, or when the open set has no path.
        if (scene && scene->path && !scene->path->isEmpty())
            s.openSetURL = *scene->path;
    }
    // A transfer zip makes the build a project even when the project option is off.
    s.isProject = m_asProject || transferZip.has_value();
    s.outputFolder = outputFolder;
    s.baseName = buildBaseName(m_setName);
    s.items = m_items;
    // Only rows with a kept key get an entry, so an id not found in rowKeys means there is none to
    // keep.
    for (const SetItem& item : m_items)
        if (const std::optional<QString> key = keptRowKey(item))
            s.rowKeys.insert(item.id, *key);
    s.setName = buildSetName(m_setName);
    s.routing = outputRouting();
    s.useAUPitch = m_useAUPitchTranspose;
    s.liveVersion = m_liveVersion;
    s.returnPlan = returnPlan;
    s.sound = soundSettingsSnapshot();
    s.audioDefault = m_clickDefault == Source::audio;
    s.guideFamilies = runningOrderGuideFamilies();
    s.plannedTrackNames = plannedTrackNames(returnPlan);
    s.midiClickDefault = m_clickDefault == Source::midi;
    s.templateFolder = m_templateFolder;
    if (m_setCard)
        s.setCardProject = m_setCard->project;
    s.transferZip = transferZip;
    // Counts each row, click loops included.
    s.songCount = int64_t(m_items.size());
    s.startedAt = m_environment.now();
    return s;
}

// Only the name, the routing and the pitch setting come from the snapshot. The rest is read from
// the model at the time of this call, so a change made since the snapshot was taken shows up here.
MergeOptions ZelkModel::buildMergeOptions(const BuildSnapshot& snapshot, bool laneMatchesTitle) const
{
    // In the order the options are listed, so an assignment a handler makes while they are read
    // is seen by the ones after it.
    const bool preserve = m_preserveColors;
    std::optional<ALSMerger::ConsolidationPlan> consolidation = buildConsolidation();
    const QSet<QString> promoted = m_promote;
    const bool collapse = m_collapseToOneGroup;
    const NameNumbers colors = buildTrackColors();
    // The stored track order is passed on only when everything collapses into one group; otherwise
    // the list is empty.
    const QStringList order = m_collapseToOneGroup ? m_trackOrder : QStringList();
    const NameTexts renames = buildTrackRenames();
    const QStringList controls = buildControlOrder();
    const std::optional<QString> base = baseSetURL();
    // Both template maps go out empty unless the own template has groups.
    const TemplateMap map = ownTemplateHasGroups() ? m_templateMap : TemplateMap();
    const TemplateSongMaps songMaps = ownTemplateHasGroups() ? m_templateSongMaps : TemplateSongMaps();
    // The arguments go by position. `order` and `controls` are both string lists, so exchanging
    // them would still compile.
    return MergeOptions(snapshot.setName, snapshot.routing, snapshot.useAUPitch, preserve, std::move(consolidation), true,
        promoted, collapse, colors, order, renames, {}, controls, base, map, songMaps, effectiveKeepLocatorNames(),
        m_templateSharesTracks, m_tagsInTitles, laneMatchesTitle);
}

// Runs the checks, settles the folder, takes the snapshot and starts the task, in that order. Each
// early return comes before setMerging(true), so a refused or cancelled build leaves the command
// ready for another try.
void ZelkModel::build(const std::optional<ALSMerger::ReturnPlan>& returnPlan, const std::optional<QString>& transferZip)
{
    // A second call during a build is dropped without a message. completeBuild() and failBuild()
    // both clear the merging state again.
    if (m_items.empty() || m_merging)
        return;
    if (const std::optional<QString> refusal = buildRefusal()) {
        setStatus(*refusal);
        return;
    }
    // Comes after buildRefusal() because it may have to read files, which is wasted work when the
    // build is refused anyway.
    if (const std::optional<QString> refusal = tooNewRefusal()) {
        setStatus(*refusal);
        return;
    }
    // Remembered before the folder question, so it stands even when that is cancelled.
    if (returnPlan)
        rememberReturnPlan();

    QString folder;
    // A remembered folder that no longer exists leads to the question again, with the old path
    // handed to the chooser.
    if (m_outputFolder && QFileInfo::exists(*m_outputFolder)) {
        folder = *m_outputFolder;
    } else {
        const std::optional<QString> chosen = chooseFolder(QStringLiteral("Choose where merged sets are saved"), m_outputFolder);
        // Cancelling ends the command quietly, with the status line left as it was.
        if (!chosen)
            return;
        setOutputFolder(*chosen);
        writeSetting(QStringLiteral("outputFolder"));
        folder = *chosen;
    }

    BuildSnapshot snapshot = buildSnapshot(folder, returnPlan, transferZip);
    setMerging(true);
    setStatus(snapshot.isProject ? QStringLiteral("Building “") + snapshot.setName + QStringLiteral(" Project”…")
                                 : QStringLiteral("Zelking ") + QString::number(snapshot.songCount) + QStringLiteral(" songs…"));
    // The snapshot is moved away here, so the status text above has to be made first and nothing
    // may read it afterwards.
    startBuildTask(std::move(snapshot));
}
