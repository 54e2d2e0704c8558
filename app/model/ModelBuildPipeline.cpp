// The build task: the output paths, a dated copy of the set it replaces, the set build, the
// finishing passes, the work folder's removal and the notes of the status line. It runs on a
// worker of its own and reaches the model only through hops to the model's thread; the model's
// thread never waits on it.
#include "model/ZelkModel.h"

#include "document/ALSDocument.h"
#include "document/SetTitles.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "foundation/RemoveTree.h"
#include "foundation/UserDefaults.h"
#include "lanes/GuideRackPads.h"
#include "sound/GuideSampleLibrary.h"
#include "transfer/SetTransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUuid>
#include <algorithm>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// The build's own folder in the temporary folder; a link found in its place goes as a link.
void removeWorkFolder(const QString& work) { tressom::removeWorkFolder(tressom::OwnedFolder::workFolder(work)); }

// The progress lines of a build, in the order they come.
namespace ProgressText {
QString merging() { return QStringLiteral("Merging the songs"); }
QString finishing() { return QStringLiteral("Finishing the set"); }
QString extras() { return QStringLiteral("Adding the project's extras"); }
QString packing() { return QStringLiteral("Packing the transfer zip"); }
QString done() { return QStringLiteral("Done"); }
} // namespace ProgressText

// The task's way back to the model. It lives on the model's thread, where each hop runs; a hop
// made after the model is gone finds no model and runs nothing.
class BuildRelay final : public QObject {
public:
    explicit BuildRelay(ZelkModel* model)
        : model(model)
    {
    }
    QPointer<ZelkModel> model;
};
using Relay = std::shared_ptr<BuildRelay>;

// Runs the step with the model on its thread while the task waits; false once the model is gone.
bool hop(const Relay& relay, const std::function<void(ZelkModel&)>& step)
{
    bool reached = false;
    QMetaObject::invokeMethod(
        relay.get(),
        [&] {
            if (relay->model) {
                step(*relay->model);
                reached = true;
            }
        },
        Qt::BlockingQueuedConnection);
    return reached;
}

// The same without waiting for it. The posted call holds the relay by address only: it runs only
// while the relay is there, and dropping the last hold from inside Qt's event queue would post
// the relay's deletion while that queue is locked.
void post(const Relay& relay, std::function<void(ZelkModel&)> step)
{
    BuildRelay* target = relay.get();
    QMetaObject::invokeMethod(
        target,
        [target, step = std::move(step)] {
            if (target->model)
                step(*target->model);
        },
        Qt::QueuedConnection);
}

// What tells one file at a path from another: a save replaces the file (a new inode) or
// rewrites it (a new time or size).
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

std::optional<FileStamp> fileStamp(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileStamp { info.st_dev, info.st_ino, int64_t(info.st_size),
        int64_t(info.st_mtim.tv_sec) * 1000000000 + int64_t(info.st_mtim.tv_nsec) };
}

std::atomic<int> tasksRunning { 0 };

QThreadPool& buildPool()
{
    // Never destroyed: a task still on its way at exit must not hold the process up.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

QString describe(const std::exception& error)
{
    if (const auto* merge = dynamic_cast<const ALSMerger::MergeError*>(&error))
        return merge->description();
    if (const auto* transfer = dynamic_cast<const SetTransfer::Failure*>(&error))
        return transfer->description();
    return QString::fromUtf8(error.what());
}

// The longest file name the folder's file system takes, in bytes.
qsizetype nameLimit(const QString& folder)
{
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? qsizetype(limit) : 255;
}

QString cannotWrite(const QString& path, const std::error_code& reason)
{
    return QStringLiteral("Couldn't write “") + path + QStringLiteral("”: ") + QString::fromStdString(reason.message())
        + QLatin1Char('.');
}

// Makes the folder with its parents; the failure text names it and the system's reason.
std::optional<QString> makeFolder(const QString& folder)
{
    if (const std::optional<QString> reason = tressom::makeFolderWithParents(folder))
        return QStringLiteral("Couldn't create the folder “") + folder + QStringLiteral("”: ") + *reason + QLatin1Char('.');
    return std::nullopt;
}

struct Task {
    BuildSnapshot snapshot;
    Relay relay;
    std::shared_ptr<std::atomic<bool>> stop;
    ZelkModelEnvironment::SetBuilder buildSet;
    tressom::UserDefaults* defaults = nullptr;

    // What the steps find on the way and share.
    std::optional<SetRouting> carried;
    QString project;
    QString setFile;
    std::optional<QString> backup;
    std::optional<FileStamp> setBefore;

    // What the project's extras add to the status line.
    struct Extras {
        QString notes;
        bool stemsMissing = false;
    };

    int64_t count() const { return int64_t(snapshot.items.size()); }
    int64_t total() const
    {
        return count() + 2 + (snapshot.isProject ? 1 : 0) + (snapshot.transferZip ? 1 : 0);
    }
    void progress(int64_t done, const QString& message) const
    {
        const int64_t all = total();
        post(relay, [done, all, message](ZelkModel& model) { emit model.workProgress(done, all, message); });
    }
    // A progress step the task waits for: false when the model is gone and the task should stop.
    bool step(int64_t done, const QString& message) const
    {
        const int64_t all = total();
        return hop(relay, [done, all, message](ZelkModel& model) { emit model.workProgress(done, all, message); });
    }
    void fail(const QString& description) const
    {
        post(relay, [description](ZelkModel& model) { model.failBuild(description); });
    }

    void run();
    std::optional<SetRouting> carriedRouting() const;
    bool chooseSetFile();
    void failUnreplaced(const QString& description) const;
    bool takeOptions(std::optional<MergeOptions>& options) const;
    SetlistBuilder::Progress watch() const;
    std::optional<SetlistBuilder::Report> buildTheSet(const MergeOptions& options, const QString& work) const;
    std::optional<ZelkModel::FinishedSet> finish(const QString& work) const;
    bool addExtras(const SetlistBuilder::Report& report, Extras& extras) const;
    bool packTransfer(Extras& extras) const;
    void complete(const SetlistBuilder::Report& report, const ZelkModel::FinishedSet& finished, const Extras& extras) const;
};

void Task::run()
{
    carried = carriedRouting();
    if (!chooseSetFile())
        return;
    // A build that fails before it replaced the set takes back the backup it made: every failed
    // try would leave one more file. One made earlier in the minute is no build's to take.
    backup = ZelkModel::backupExistingSet(setFile, snapshot.startedAt);
    setBefore = fileStamp(setFile);
    std::optional<MergeOptions> options;
    if (!takeOptions(options))
        return;
    const QString work = ZelkModel::buildWorkFolderURL();
    const std::optional<SetlistBuilder::Report> report = buildTheSet(*options, work);
    if (!report)
        return;
    const std::optional<ZelkModel::FinishedSet> finished = finish(work);
    if (!finished)
        return;
    Extras extras;
    if (snapshot.isProject && !addExtras(*report, extras))
        return;
    complete(*report, *finished, extras);
}

// The routing set by hand in the open set; an unreadable set carries none.
std::optional<SetRouting> Task::carriedRouting() const
{
    if (snapshot.openSetURL) {
        try {
            return SetRouting::load(*snapshot.openSetURL);
        } catch (...) {
        }
    }
    return std::nullopt;
}

// The set's path, in a project folder made for it where the build makes a project; false
// (and the failure told) when the folder cannot be made or the name is too long.
bool Task::chooseSetFile()
{
    const BuildSnapshot& s = snapshot;
    const QString setName = s.baseName + QStringLiteral(".als");
    if (s.isProject) {
        project = QDir(s.outputFolder).filePath(s.baseName + QStringLiteral(" Project"));
        if (const std::optional<QString> failure = makeFolder(project)) {
            fail(*failure);
            return false;
        }
        setFile = QDir(project).filePath(setName);
    } else {
        setFile = QDir(s.outputFolder).filePath(setName);
    }
    if (QFile::encodeName(setName).size() > nameLimit(QFileInfo(setFile).absolutePath())) {
        fail(cannotWrite(setFile, std::make_error_code(std::errc::filename_too_long)));
        return false;
    }
    return true;
}

void Task::failUnreplaced(const QString& description) const
{
    if (backup && fileStamp(setFile) == setBefore)
        QFile::remove(*backup);
    fail(description);
}

// The settings the set build takes as they stand now, in one hop; a build cancelled by now
// stops here.
bool Task::takeOptions(std::optional<MergeOptions>& options) const
{
    const bool laneMatchesTitle = SetTitles::laneMatchesTitle(*defaults);
    if (!hop(relay, [&](ZelkModel& model) {
            if (!stop->load())
                options = model.buildMergeOptions(snapshot, laneMatchesTitle);
        }))
        return false;
    if (!options) {
        failUnreplaced(QString::fromUtf8(SetlistBuilder::Cancelled().what()));
        return false;
    }
    return true;
}

SetlistBuilder::Progress Task::watch() const
{
    return [this, count = count()](int64_t index, int64_t, const QString& title) {
        if (index < count) {
            if (stop->load())
                return false;
            progress(index, title);
            return true;
        }
        // From the merge on the build runs to its end: the cancel and this step both happen on
        // the model's thread, so one of them wins.
        bool goOn = false;
        hop(relay, [&](ZelkModel& model) {
            if (!stop->load()) {
                model.endStoppableWork();
                goOn = true;
            }
        });
        if (goOn)
            progress(count, ProgressText::merging());
        return goOn;
    };
}

std::optional<SetlistBuilder::Report> Task::buildTheSet(const MergeOptions& options, const QString& work) const
{
    const BuildSnapshot& s = snapshot;
    try {
        return buildSet(s.items, setFile, options, work, s.liveVersion, s.returnPlan, watch());
    } catch (const SetlistBuilder::Cancelled& cancelled) {
        removeWorkFolder(work);
        failUnreplaced(QString::fromUtf8(cancelled.what()));
    } catch (const std::exception& error) {
        // The work folder stays for a look at what went wrong.
        failUnreplaced(describe(error));
    } catch (...) {
        failUnreplaced(QStringLiteral("The set could not be built."));
    }
    return std::nullopt;
}

// The finishing passes, then the work folder goes. A set that could not be finished is not one
// to play: no guide or click refill, solo and routing as the merge left them.
std::optional<ZelkModel::FinishedSet> Task::finish(const QString& work) const
{
    const BuildSnapshot& s = snapshot;
    if (!step(count() + 1, ProgressText::finishing())) {
        removeWorkFolder(work);
        return std::nullopt;
    }
    ZelkModel::FinishedSet finished
        = ZelkModel::finishBuiltSet(setFile, s.sound, s.audioDefault, s.guideFamilies, carried, s.plannedTrackNames);
    removeWorkFolder(work);
    if (finished.failure) {
        fail(ZelkModel::unfinishedText(*finished.failure));
        return std::nullopt;
    }
    return finished;
}

bool Task::addExtras(const SetlistBuilder::Report& report, Extras& extras) const
{
    if (!step(count() + 2, ProgressText::extras()))
        return false;
    extras.notes = ZelkModel::addProjectExtras(snapshot, project, setFile, report.leftOut);
    return !snapshot.transferZip || packTransfer(extras);
}

bool Task::packTransfer(Extras& extras) const
{
    const BuildSnapshot& s = snapshot;
    const QString packingStatus = QStringLiteral("Packing “") + s.setName + QStringLiteral("” and its songs…");
    if (!hop(relay, [&](ZelkModel& model) { model.setStatus(packingStatus); }) || !step(count() + 3, ProgressText::packing()))
        return false;
    try {
        const SetTransfer::Packed packed = SetTransfer::pack(project, s.items, *s.transferZip, GuidePack::userLibraryURL());
        extras.notes += ZelkModel::transferNote(packed.bytes, packed.missingNames, packed.leftOut);
        extras.stemsMissing = !packed.missingNames.isEmpty();
    } catch (const std::exception& error) {
        fail(describe(error));
        return false;
    }
    return true;
}

// The songs left out lead the status line, every one of them; the other notes follow.
void Task::complete(const SetlistBuilder::Report& report, const ZelkModel::FinishedSet& finished, const Extras& extras) const
{
    const BuildSnapshot& s = snapshot;
    const QStringList buildNotes = ZelkModel::buildNotes(report.warnings);
    const qsizetype leftOut = ZelkModel::leftOutCount(report.warnings);
    QString leading;
    for (qsizetype i = 0; i < leftOut; ++i)
        leading += QStringLiteral(" · ") + buildNotes[i];
    const QString notes = leading + extras.notes + ZelkModel::clickNote(s.midiClickDefault, finished.lanes)
        + ZelkModel::buildNotesFragment(buildNotes.mid(leftOut));

    progress(total(), ProgressText::done());
    const ZelkModel::BuildResult result { setFile, project, notes, buildNotes, int64_t(leftOut), extras.stemsMissing };
    post(relay, [snapshot = s, result](ZelkModel& model) { model.completeBuild(snapshot, result); });
}

} // namespace

int ZelkModel::buildTasksRunning()
{
    return tasksRunning.load();
}

void ZelkModel::startBuildTask(BuildSnapshot snapshot)
{
    auto task = std::make_shared<Task>();
    task->snapshot = std::move(snapshot);
    // Deleted by a queued call behind the task's last posted ones, never ahead of them: a
    // deferred delete can be taken out of turn (tests' waits send them on their own), and the
    // failure or completion still queued for the relay would be lost with it.
    task->relay = Relay(new BuildRelay(this), [](BuildRelay* relay) {
        QMetaObject::invokeMethod(relay, [relay] { delete relay; }, Qt::QueuedConnection);
    });
    task->stop = beginStoppableWork();
    task->buildSet = m_environment.buildSet;
    if (!task->buildSet) {
        task->buildSet = [](const std::vector<SetItem>& items, const QString& output, const MergeOptions& options,
                             const QString& workFolder, LiveVersion version, const std::optional<ALSMerger::ReturnPlan>& plan,
                             const SetlistBuilder::Progress& progress) {
            SetlistBuilder::Services services = SetlistBuilder::Services::standard();
            services.progress = progress;
            return SetlistBuilder::build(items, output, options, std::nullopt, workFolder, version, {}, plan, services);
        };
    }
    task->defaults = &defaults();
    emit workProgress(0, task->total(), QString());
    ++tasksRunning;
    buildPool().start([task] {
        task->run();
        --tasksRunning;
    });
}

QString ZelkModel::backupPathFor(const QString& setFile, const QDateTime& when)
{
    const QFileInfo info(setFile);
    const QString stamp = when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HHmm"));
    const QString suffix = info.suffix();
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(" (backup ") + stamp + QStringLiteral(")")
        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
}

std::optional<QString> ZelkModel::backupExistingSet(const QString& setFile, const QDateTime& when)
{
    if (!QFileInfo::exists(setFile))
        return std::nullopt;
    // QFile::copy leaves an existing file of that name alone: the minute's first backup stays.
    const QString backup = backupPathFor(setFile, when);
    if (!QFile::copy(setFile, backup))
        return std::nullopt;
    return backup;
}

QString ZelkModel::buildWorkFolderURL()
{
    // Made here, private (0700) and under a name no one could have taken before; it outlives
    // this call, the build task removes it.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("Tressom-Build-XXXXXX")));
    if (folder.isValid()) {
        folder.setAutoRemove(false);
        return folder.path();
    }
    // The set build then fails on it with the system's reason.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("Tressom-Build-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

ZelkModel::FinishedSet ZelkModel::finishBuiltSet(const QString& setFile, const SoundLibrary& sound, bool audioDefault,
    const QStringList& guideFamilies, const std::optional<SetRouting>& carried, const QSet<QString>& plannedTrackNames,
    const TemplateSongBuilder::GuideRefreshSources& sources)
{
    FinishedSet out;
    std::unique_ptr<ALSDocument> document;
    try {
        document = std::make_unique<ALSDocument>(setFile);
    } catch (const std::exception& error) {
        out.failure = QString::fromUtf8(error.what());
        return out;
    }
    const XMLElement root = document->root();
    if (!root) {
        out.failure = QStringLiteral("the set holds no Live set");
        return out;
    }
    // One load and one save for every pass.
    try {
        // The click the set plays: with audio chosen, the MIDI click goes only when an audio
        // click is there to play instead; a set is never left without the click it had.
        SetlistGuideMode::apply(root, audioDefault && SetlistGuideMode::detect(root).audioClick);
        const QString voice = sound.guideVoice.isEmpty() ? GuidePack::defaultVoiceFolder(sources.userLibrary) : sound.guideVoice;
        TemplateSongBuilder::updateGuideRacks(*document, voice, sound.guidePadOrder, sound.clickPadFamilies, sound.clickPitches,
            sound.clickPadMutes, guideFamilies, sources);
        TemplateSongBuilder::setSimplerVolume(root, { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE") }, 0);
        SetlistCleanup::clearSolo(root);
        TemplateSongBuilder::relinkTempoBlankAudio(root, sources.userLibrary);
        out.lanes = SetlistGuideMode::detect(root);
        out.midiClickFound = out.lanes.click;
        if (carried)
            out.routingChanges = SetRouting::apply(root, plannedTrackNames, carried->tracks, carried->returns);
        document->save(setFile);
    } catch (const std::exception& error) {
        out.failure = QString::fromUtf8(error.what());
    }
    return out;
}

QString ZelkModel::clickNote(bool midiClickDefault, const SetlistGuideMode::Lanes& lanes)
{
    // What the finished set plays, said as it is.
    if (midiClickDefault ? lanes.click : lanes.audioClick)
        return {};
    if (midiClickDefault && lanes.audioClick)
        return QStringLiteral(" · ⚠️ no MIDI click found, using audio");
    if (!midiClickDefault && lanes.click)
        return QStringLiteral(" · ⚠️ no audio click found, using MIDI");
    return QStringLiteral(" · ⚠️ no click found in the songs");
}

qsizetype ZelkModel::leftOutCount(const std::vector<SetlistBuilder::Report::Warning>& warnings)
{
    return qsizetype(std::count_if(warnings.begin(), warnings.end(), [](const SetlistBuilder::Report::Warning& w) {
        return w.kind == SetlistBuilder::Report::Warning::Kind::songLeftOut;
    }));
}

QStringList ZelkModel::buildNotes(const std::vector<SetlistBuilder::Report::Warning>& warnings)
{
    using Kind = SetlistBuilder::Report::Warning::Kind;
    const auto trouble = [](const SetlistBuilder::Report::Warning& w, const QString& what) {
        return QStringLiteral("⚠️ ") + w.subject + QStringLiteral(": ") + what + QStringLiteral(" (") + w.reason + QLatin1Char(')');
    };
    // A song left out changes the show: those notes come first.
    QStringList notes;
    for (const SetlistBuilder::Report::Warning& w : warnings)
        if (w.kind == Kind::songLeftOut)
            notes << QStringLiteral("⚠️ ") + w.subject + QStringLiteral(" left out: ") + w.reason;
    for (const SetlistBuilder::Report::Warning& w : warnings) {
        switch (w.kind) {
        case Kind::notApplied:
            notes << trouble(w, QStringLiteral("arrangement not applied"));
            break;
        case Kind::loopLeftOut:
            notes << trouble(w, QStringLiteral("click loop left out"));
            break;
        case Kind::songLeftOut:
            break;
        case Kind::planNote:
            notes << w.subject + QStringLiteral(": ") + w.reason;
            break;
        case Kind::mergeNote:
            notes << w.reason;
            break;
        case Kind::conversionNote:
            notes << QStringLiteral("⚠️ ") + w.subject + QStringLiteral(": ") + w.reason;
            break;
        case Kind::silentClickLoop:
            notes << trouble(w, QStringLiteral("click loop without a click"));
            break;
        }
    }
    return notes;
}

QString ZelkModel::buildNotesFragment(const QStringList& notes)
{
    constexpr qsizetype shown = 3;
    QString fragment;
    for (qsizetype i = 0; i < std::min(notes.size(), shown); ++i)
        fragment += QStringLiteral(" · ") + notes[i];
    if (notes.size() > shown)
        fragment += QStringLiteral(" · and ") + QString::number(notes.size() - shown) + QStringLiteral(" more");
    return fragment;
}

QString ZelkModel::unfinishedText(const QString& reason)
{
    return QStringLiteral("Couldn't finish the set: ") + reason;
}
