// Opening a built set in the matching Live, and answering Live's save prompt for the set it
// replaces.
#include "live/ZelkLiveModel.h"

#include "foundation/Json.h"
#include "foundation/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>

using namespace tressom;

namespace {

// Opens files by starting the platform's own opener as a detached process. Both calls return at
// once without learning how the opening went, so that has to be found out separately through the
// bridge.
class SystemWorkspace final : public ZelkLiveModel::Workspace {
public:
    // No portable way to ask which applications open a file; the default one is used then.
    QStringList applicationsToOpen(const QString&) override { return {}; }

    void open(const QString& file, const QString& application) override
    {
#ifdef Q_OS_MACOS
        // The arguments go as a list with no shell between, so spaces in "Ableton Live 12
        // Suite.app" or in the set's name need no quoting.
        QProcess::startDetached(QStringLiteral("open"), { QStringLiteral("-a"), application, file });
#else
        // xdg-open takes a file but no application, so the choice made in openInLive has no effect
        // outside macOS.
        Q_UNUSED(application);
        openWithDefault(file);
#endif
    }

    void openWithDefault(const QString& file) override
    {
#ifdef Q_OS_MACOS
        QProcess::startDetached(QStringLiteral("open"), { file });
#else
        QProcess::startDetached(QStringLiteral("xdg-open"), { file });
#endif
    }
};

// Empty parts are skipped, so a trailing slash does no harm: "/Applications/Live.app/" gives
// "Live.app". A path with no parts at all, such as "/", comes back unchanged.
QString lastComponent(const QString& path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? path : pieces.last();
}

} // namespace

std::shared_ptr<ZelkLiveModel::Workspace> ZelkLiveModel::Workspace::system()
{
    // Built on the first call and shared from then on. The language makes this first construction
    // happen once even if several threads arrive together.
    static const std::shared_ptr<Workspace> workspace = std::make_shared<SystemWorkspace>();
    return workspace;
}

// Lower ranks come first in liveAppOrder. Only the last path component is looked at, so a parent
// folder with "Suite" in its name does not raise an application's rank.
int ZelkLiveModel::editionRank(const QString& application)
{
    const QString name = lastComponent(application);
    if (name.contains(QLatin1String("Suite")))
        return 0;
    if (name.contains(QLatin1String("Standard")))
        return 1;
    return 2;
}

// Finds entries of one folder such as "Ableton Live 12 Suite.app" for the prefix "Ableton Live
// 12". The match is case-sensitive, and a folder that does not exist simply adds nothing.
QStringList ZelkLiveModel::liveApps(const QString& folder, const QString& prefix)
{
    QStringList apps;
    // Directories must be included because a macOS application is a bundle, which is a directory.
    // Sorting is left out here since openInLive sorts the joined list of all folders.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (entry.suffix() == QLatin1String("app") && name.startsWith(prefix))
            apps.append(entry.filePath());
    }
    return apps;
}

// Compares by edition first and by name only within one edition. It must stay a strict ordering,
// false for equal items, because std::stable_sort relies on that.
bool ZelkLiveModel::liveAppOrder(const QString& a, const QString& b)
{
    const int rankA = editionRank(a);
    const int rankB = editionRank(b);
    if (rankA != rankB)
        return rankA < rankB;
    // Names are normalised first so that an accented letter compares the same whether it is stored
    // as one character or as a letter plus a mark.
    return unicodeScalarLess(nfc(lastComponent(a)), nfc(lastComponent(b)));
}

// The sort is stable, so two copies with the same name keep the order of the configured folders:
// the copy in the earlier folder stays first.
void ZelkLiveModel::sortLiveApps(QStringList& applications)
{
    std::stable_sort(applications.begin(), applications.end(), liveAppOrder);
}

// Picks the application in three steps: the best match in the configured folders, then the first
// match among those the system offers for the file, then the system's default.
void ZelkLiveModel::openInLive(const QString& setPath, bool forLive12)
{
    const QString prefix = forLive12 ? QStringLiteral("Ableton Live 12") : QStringLiteral("Ableton Live 11");
    QStringList candidates;
    for (const QString& folder : m_config.applicationFolders)
        candidates += liveApps(folder, prefix);
    sortLiveApps(candidates);
    std::optional<QString> application;
    if (!candidates.isEmpty()) {
        application = candidates.front();
    } else {
        // Reached only when the folders held no match. The system's own order is kept here,
        // without ranking editions.
        for (const QString& app : m_config.workspace->applicationsToOpen(setPath)) {
            if (lastComponent(app).startsWith(prefix)) {
                application = app;
                break;
            }
        }
    }
    if (application)
        m_config.workspace->open(setPath, *application);
    else
        m_config.workspace->openWithDefault(setPath);
}

namespace {

// A dialog's own words, shortened to fit the status line.
QString dialogWords(const QString& message)
{
    // Line breaks and runs of spaces become single spaces, so a dialog of several lines fits on
    // one.
    const QString words = message.simplified();
    constexpr qsizetype most = 80;
    // The cut keeps 79 characters to leave room for the ellipsis, so the result has at most 80.
    // Trimming avoids a space before the ellipsis.
    return words.size() <= most ? words : words.left(most - 1).trimmed() + QStringLiteral("\u2026");
}

// "2 min" or "45 s".
QString waitedText(ZelkLiveModel::Duration waited)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
    // Only whole minutes are told as minutes: 120 seconds gives "2 min", 90 gives "90 s" and 0
    // gives "0 s".
    if (seconds >= 60 && seconds % 60 == 0)
        return QString::number(seconds / 60) + QStringLiteral(" min");
    return QString::number(seconds) + QStringLiteral(" s");
}

// Compares cleaned text without reading the disk: "/sets/./a.als" equals "/sets/a.als", while a
// link and its target count as different.
bool samePath(const QString& a, const QString& b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

} // namespace

// Follows Live as it opens a built set, off the main thread: first its dialogs (the save prompt
// pressed when allowed, any other told with its words), then the new set until Live reports it.
// Every wait ends in a line the musician sees.
struct ZelkLiveModel::OpeningWatch {
    // Holds the model alive for as long as the watch runs on its own thread.
    std::shared_ptr<ZelkLiveModel> self;
    // The value of the model's opening counter when this watch began. Once the counter moves on,
    // the watch is superseded and nothing it says may reach the model.
    uint64_t generation = 0;
    // Two clients because the dialog read and the scene read have different timeouts.
    OSCClient dialogs;
    OSCClient scenes;
    QString file;
    QString path;
    // The mark of the set open before this opening. Without it no mark can be judged new, and
    // loadPhase falls back to reading scenes.
    std::optional<QString> previousDoc;
    bool readsDialogs = false;
    bool presses = false;
    // Whether the bridge's dialog reports name the open set (a bridge of version 11 on).
    bool dialogDoc = false;

    // One reading of Live's dialog state. Silent means no reply came, unreadable means a reply
    // came that did not parse; the two lead to different ends when time runs out.
    struct Look {
        enum class Kind { silent, unreadable, clear, savePrompt, other };
        Kind kind = Kind::silent;
        QString message;
        std::optional<QString> doc;
    };
    // Failed also covers a superseded watch, which ends without a word. Loading means only that
    // the dialogs are dealt with, not that the new set has been seen.
    enum class Outcome { failed, loading, newSetSeen };

    const Config& config() const { return self->m_config; }
    Clock& clock() const { return *self->m_config.clock; }
    bool superseded() const { return self->m_openingGeneration.load() != generation; }

    // Callable from the watch's thread, as the change itself is made on the main thread. Without a
    // phase only the status text changes and the opening keeps its state.
    void say(const QString& text, std::optional<Opening::Phase> phase = std::nullopt) const
    {
        onMain(self, [text, phase, generation = generation, file = file](ZelkLiveModel& model) {
            // Checked again here because a newer opening may have begun after this was queued; its
            // status must not be overwritten by the older watch.
            if (model.m_openingGeneration.load() != generation)
                return;
            model.together([&] {
                if (phase)
                    model.assign(model.m_opening, Opening { *phase, file });
                // A dialog waiting for the musician is theirs to act on.
                if (phase == Opening::Phase::prompt)
                    model.warn(text);
                else
                    model.assign(model.m_status, text);
            });
        });
    }
    // Ends the opening through finishOpening, which also releases the reads held meanwhile.
    // Callers must stop the watch afterwards.
    void fail(const QString& text) const { self->finishOpening(generation, Opening::Phase::failed, std::nullopt, text); }

    // Asks the bridge once and sorts the reply into a kind. The mark is read from the raw JSON,
    // apart from the parsed dialog, and stays empty if the reply has none.
    Look look()
    {
        Look found;
        const std::optional<QString> reply = dialogs.request(QStringLiteral("/zelk/dialog"), QStringLiteral("{}"));
        if (!reply) {
            // The request has already spent its receive timeout, so the clock is told of that time
            // instead of sleeping again. Loops that meet silence therefore go round without a
            // further pause.
            clock().waited(std::chrono::duration_cast<Duration>(OSCClient::receiveTimeout(dialogs.timeout())));
            return found;
        }
        const std::optional<OSCClient::Dialog> dialog = OSCClient::Dialog::parse(reply);
        if (!dialog) {
            found.kind = Look::Kind::unreadable;
            return found;
        }
        if (const std::optional<QJsonObject> object = tressom::json::parseObject(reply->toUtf8()))
            found.doc = tressom::json::toText(object->value(QLatin1String("doc")));
        // Follows the latest parsed reply; a silent or unreadable one leaves it as it was.
        // loadPhase reads it once, at its start.
        dialogDoc = found.doc.has_value();
        found.message = dialog->message;
        // The count decides first: with fewer than one dialog open the state is clear, whatever
        // the message says.
        found.kind = dialog->open < 1 ? Look::Kind::clear : dialog->isSavePrompt() ? Look::Kind::savePrompt : Look::Kind::other;
        return found;
    }

    // A mark missing on either side counts as not new, so an unknown set is never taken for the
    // one being opened.
    bool isNew(const std::optional<QString>& doc) const { return doc && previousDoc && *doc != *previousDoc; }

    // Whether a scene is the set being opened: by the bridge's mark of the open set, else by its
    // file (unless that was open already), else the first answer once Live could load it.
    bool isNewSet(const LiveScene& scene) const
    {
        // With both marks known they decide alone. This matters when the same file is opened
        // again: the path matches while the old copy is still open, but the mark has not yet
        // changed.
        if (scene.doc && previousDoc)
            return *scene.doc != *previousDoc;
        if (scene.path && !scene.path->isEmpty())
            return samePath(*scene.path, path);
        return true;
    }

    enum class Gone { gone, stillOpen, silent };
    // Only a fresh read showing no dialog counts as gone.
    Gone waitGone(Duration step, Duration limit)
    {
        // The limit is checked only before each round, so the wait can run over by one step and
        // one read. Sleeping comes before looking, which gives a pressed button time to act.
        const auto until = clock().now() + limit;
        Look::Kind last = Look::Kind::unreadable;
        while (clock().now() < until && !superseded()) {
            clock().sleep(step);
            const Look seen = look();
            if (seen.kind == Look::Kind::clear)
                return Gone::gone;
            last = seen.kind;
        }
        // Only the last look counts, so one missed answer along the way does not turn an open
        // dialog into silence. A superseded wait ends here too; whatever the caller then says is
        // dropped by the generation check.
        return last == Look::Kind::silent ? Gone::silent : Gone::stillOpen;
    }

    // Polls until the new set is seen, a save prompt is settled or the deadline passes. A clear
    // look with the old mark proves nothing, since the prompt may still appear, so polling goes
    // on.
    Outcome dialogPhase()
    {
        auto deadline = clock().now() + config().savePromptDeadline;
        Look::Kind last = Look::Kind::unreadable;
        while (clock().now() < deadline) {
            if (superseded())
                return Outcome::failed;
            const Look seen = look();
            last = seen.kind;
            switch (seen.kind) {
            case Look::Kind::silent:
                // The read has waited its own time.
                continue;
            case Look::Kind::clear:
                if (isNew(seen.doc))
                    return Outcome::newSetSeen;
                break;
            case Look::Kind::unreadable:
                break;
            case Look::Kind::savePrompt: {
                if (presses) {
                    // Button 0 is the answer that does not save: the set on disk is the one just built.
                    const std::optional<OSCClient::Press> press = dialogs.pressDialogButton(0);
                    // Both are needed: the bridge's word that it pressed and a later look showing
                    // no dialog. If either is lacking, the musician is asked instead.
                    if (press && press->pressed
                        && waitGone(config().savePromptConfirmRetry, config().savePromptConfirmLimit) == Gone::gone) {
                        say(QStringLiteral("Answered Live's save prompt with Don't Save. Loading %1.").arg(file), Opening::Phase::loading);
                        return Outcome::loading;
                    }
                }
                say(QStringLiteral("Live is asking whether to save the set it is closing: answer it in Live."), Opening::Phase::prompt);
                switch (waitGone(config().savePromptWaitRetry, config().savePromptWaitLimit)) {
                case Gone::gone:
                    say(QStringLiteral("Live's save prompt was answered in Live. Loading %1.").arg(file), Opening::Phase::loading);
                    return Outcome::loading;
                case Gone::silent:
                    fail(noAnswerStatus);
                    return Outcome::failed;
                case Gone::stillOpen:
                    fail(QStringLiteral("Live's save prompt is still open after %1: answer it in Live, then press Refresh.")
                             .arg(waitedText(config().savePromptWaitLimit)));
                    return Outcome::failed;
                }
                return Outcome::failed;
            }
            case Look::Kind::other: {
                // Not recognised (another dialog, or the prompt in another language): never pressed.
                const QString words = dialogWords(seen.message);
                say(QStringLiteral("Live shows a dialog (\u201C%1\u201D): answer it in Live.").arg(words), Opening::Phase::prompt);
                switch (waitGone(config().savePromptWaitRetry, config().savePromptWaitLimit)) {
                case Gone::gone:
                    say(QStringLiteral("Opening %1 in Live\u2026").arg(file), Opening::Phase::waiting);
                    // The save prompt may still follow this dialog, so it gets the full waiting
                    // time again rather than what was left of the first.
                    deadline = clock().now() + config().savePromptDeadline;
                    continue;
                case Gone::silent:
                    fail(noAnswerStatus);
                    return Outcome::failed;
                case Gone::stillOpen:
                    fail(QStringLiteral("Live still shows a dialog (\u201C%1\u201D) after %2: answer it in Live, then press Refresh.")
                             .arg(words, waitedText(config().savePromptWaitLimit)));
                    return Outcome::failed;
                }
                return Outcome::failed;
            }
            }
            clock().sleep(config().savePromptRetry);
        }
        // Judged by the last look alone. Unreadable answers do not end the opening here, because
        // the scene reads in loadPhase can still recognise the set.
        if (last == Look::Kind::silent) {
            fail(noAnswerStatus);
            return Outcome::failed;
        }
        say(QStringLiteral("Loading %1 in Live\u2026").arg(file), Opening::Phase::loading);
        return Outcome::loading;
    }

    // Has two ways to know the set: with marks it polls the dialog read and asks for the scene
    // only once the mark changes; without them it asks for scenes and lets isNewSet judge each.
    void loadPhase(bool newSetSeen)
    {
        // The light dialog read can tell the new set only from a set known before.
        const bool byDialog = dialogDoc && previousDoc;
        // Without marks, a scene read too early could come from the old set, and isNewSet accepts
        // one that carries neither mark nor path. The pause gives Live time to let go of the old
        // set.
        if (!newSetSeen && !byDialog)
            clock().sleep(config().afterSavePromptAnswer);
        const auto until = clock().now() + config().openingLoadLimit;
        bool lastSilent = false;
        std::optional<Look> dialogShown;
        std::optional<LiveScene> lastScene;
        while (clock().now() < until) {
            if (superseded())
                return;
            if (!newSetSeen && byDialog) {
                // The dialog report names the open set: a light read until the set changes.
                const Look seen = look();
                lastSilent = seen.kind == Look::Kind::silent;
                if (lastSilent)
                    continue;
                if (seen.kind == Look::Kind::other || seen.kind == Look::Kind::savePrompt) {
                    // Said when a dialog first appears, not on every poll. The latest look is
                    // still kept, so a failure quotes the dialog that was seen last.
                    if (!dialogShown)
                        say(QStringLiteral("Live shows a dialog (\u201C%1\u201D): answer it in Live.").arg(dialogWords(seen.message)),
                            Opening::Phase::prompt);
                    dialogShown = seen;
                } else if (seen.kind == Look::Kind::clear) {
                    if (dialogShown)
                        say(QStringLiteral("Loading %1 in Live\u2026").arg(file), Opening::Phase::loading);
                    dialogShown.reset();
                    // Only a clear look can end this stage. An unreadable one changes neither the
                    // dialog shown nor this flag, and the loop tries again after the pause.
                    newSetSeen = isNew(seen.doc);
                }
                if (!newSetSeen) {
                    clock().sleep(config().openingLoadRetry);
                    continue;
                }
            }
            std::optional<LiveScene> scene = scenes.scene();
            if (!scene) {
                clock().waited(std::chrono::duration_cast<Duration>(OSCClient::receiveTimeout(scenes.timeout())));
                lastSilent = true;
                continue;
            }
            lastSilent = false;
            if (newSetSeen || isNewSet(*scene)) {
                // The empty status is never shown: finishOpening returns before its warning when
                // the phase is loaded and a scene is given.
                self->finishOpening(generation, Opening::Phase::loaded, std::move(scene), QString());
                return;
            }
            lastScene = std::move(scene);
            clock().sleep(config().openingLoadRetry);
        }
        // The reasons go from the most pressing to the least: silence, then a dialog still open,
        // then the set Live still has, then a plain line when nothing is known to name.
        if (lastSilent)
            fail(noAnswerStatus);
        else if (dialogShown)
            fail(QStringLiteral("Live still shows a dialog (\u201C%1\u201D) after %2: answer it in Live, then press Refresh.")
                     .arg(dialogWords(dialogShown->message), waitedText(config().openingLoadLimit)));
        else if (lastScene && (lastScene->name || lastScene->path))
            fail(QStringLiteral("Live did not open %1: it still has \u201C%2\u201D open.").arg(file, lastScene->displayName()));
        else
            fail(QStringLiteral("Live did not open %1.").arg(file));
    }

    void run()
    {
        Outcome outcome = Outcome::loading;
        // Without dialog reads the mark flag stays false, so loadPhase begins with its pause and
        // works from scenes alone.
        if (readsDialogs)
            outcome = dialogPhase();
        if (outcome == Outcome::failed || superseded())
            return;
        loadPhase(outcome == Outcome::newSetSeen);
    }
};

// Starts a watch for one opening. It takes the previous mark from the scene the model holds now,
// so it has to run before that scene is replaced by the new set's.
void ZelkLiveModel::answerSavePrompt(const QString& setPath)
{
    // Raising the counter supersedes any earlier watch, which stops at its next check.
    const uint64_t generation = ++m_openingGeneration;
    // With no scene the version counts as 0, so dialogs are neither read nor pressed. Version 7
    // gives the same; from 8 on they are read, and pressed only if the setting allows it.
    const int64_t version = m_scene ? m_scene->bridgeVersionNumber() : 0;
    // The values fill the fields in the order they are declared, so reordering the fields of
    // OpeningWatch means reordering these. The last field, dialogDoc, keeps its default.
    OpeningWatch watch {
        shared_from_this(),
        generation,
        OSCClient(QStringLiteral("127.0.0.1"), m_port, m_config.dialogTimeout),
        OSCClient(QStringLiteral("127.0.0.1"), m_port, m_config.sceneTimeout),
        lastComponent(setPath),
        setPath,
        m_scene ? m_scene->doc : std::nullopt,
        // Bridges before version 8 cannot read Live's dialogs.
        version >= 8,
        version >= 8 && m_answersSavePrompt,
    };
    together([&] {
        assign(m_opening, Opening { Opening::Phase::waiting, watch.file });
        if (m_answersSavePrompt && !watch.readsDialogs)
            assign(m_status, QStringLiteral("Update the bridge and Tressom will answer Live's save prompt for you."));
        else
            assign(m_status, QStringLiteral("Opening %1 in Live\u2026").arg(watch.file));
    });
    // The watch is moved into the thread's function, so nothing here may use it afterwards. The
    // lambda is mutable because running changes the watch.
    runDetached([watch = std::move(watch)](std::shared_ptr<ZelkLiveModel>) mutable { watch.run(); });
}

void ZelkLiveModel::finishOpening(uint64_t generation, Opening::Phase phase, std::optional<LiveScene> scene, const QString& status)
{
    // Called on the watch's thread: the end is taken on the main thread.
    onMain(shared_from_this(), [generation, phase, scene = std::move(scene), status](ZelkLiveModel& model) {
        // A superseded end leaves the held reads alone; they wait for the newer opening to finish.
        if (model.m_openingGeneration.load() != generation)
            return;
        // Taken out before any callback runs, so a read held by one of them starts a new list
        // instead of changing the one being walked.
        std::vector<std::function<void(const LiveScene&)>> held = std::move(model.m_heldReads);
        const bool asked = model.m_readHeld;
        // A moved-from vector may hold anything the library leaves in it, so it is emptied
        // explicitly.
        model.m_heldReads.clear();
        model.m_readHeld = false;
        auto callbacks = [held](const LiveScene& read) {
            for (const auto& callback : held)
                callback(read);
        };
        // The opening's end and what it brings are told together.
        if (phase == Opening::Phase::loaded && scene) {
            model.m_opening.phase = phase;
            model.applyScene(scene, callbacks);
            return;
        }
        model.together([&] {
            model.assign(model.m_opening, Opening { phase, model.m_opening.file });
            model.warn(status);
        });
        // The reads asked for meanwhile show what Live has now; the failure's words stay.
        if (asked)
            model.readScene(callbacks, true);
    });
}
