#pragma once
// The Live mode model: whether a bridge answers and on which port, the last scene read from it,
// the caches of the open set, opening a built set in Live and answering its save prompt, and
// the bridge's installation. While Live opens a built set, the opening owns the status line and
// scene reads wait for its end. Lives on the main thread; every exchange runs on its own thread
// pool and its result is applied back on the main thread. `changed()` follows every assignment
// of a published field, an equal value too; fields that change together (a scene read, a step
// of an opening) tell once, after the last of them.
#include "document/LiveVersion.h"
#include "live/LiveScene.h"
#include "live/OSCClient.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariantMap>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tressom {
class UserDefaults;
}

class ZelkLiveModel : public QObject, public std::enable_shared_from_this<ZelkLiveModel> {
    Q_OBJECT

public:
    using Duration = std::chrono::nanoseconds;

    // Time as the model's waits see it; tests give a virtual one.
    class Clock {
    public:
        virtual ~Clock() = default;
        virtual std::chrono::steady_clock::time_point now() = 0;
        virtual void sleep(Duration duration) = 0;
        // An exchange that got no answer waited its time-out; the system clock has seen it pass,
        // a clock that moves only by sleeps is told here.
        virtual void waited(Duration) { }
        static std::shared_ptr<Clock> system();
    };

    // Opening files in applications.
    class Workspace {
    public:
        virtual ~Workspace() = default;
        // Applications that can open the file, in the system's order.
        virtual QStringList applicationsToOpen(const QString& file) = 0;
        virtual void open(const QString& file, const QString& application) = 0;
        virtual void openWithDefault(const QString& file) = 0;
        static std::shared_ptr<Workspace> system();
    };

    struct Config {
        std::shared_ptr<Clock> clock = Clock::system();
        std::vector<uint16_t> ports = OSCClient::bridgePorts();
        // Where Live applications are looked for, in order.
        QStringList applicationFolders = defaultApplicationFolders();
        std::shared_ptr<Workspace> workspace = Workspace::system();
        tressom::UserDefaults* defaults = nullptr; // the standard store when null
        // The folder the bridge files are copied from (a Qt resource path by default).
        QString bridgeResourceRoot = QStringLiteral(":/");
        // Renames a file for the installation: 0, or the errno of the failure. std::rename when
        // empty; tests fail a chosen rename with it, as they run as root.
        std::function<int(const QString& from, const QString& to)> renameFile;
        // Time-outs in seconds, as the exchanges take them.
        double pingTimeout = BridgeTimeouts::ping;
        double sceneTimeout = BridgeTimeouts::command;
        double sourceTimeout = BridgeTimeouts::songSource;
        double dialogTimeout = BridgeTimeouts::command;
        // Section lanes, guide callouts and the edits of the open set.
        double commandTimeout = BridgeTimeouts::command;
        // Live needs this long to switch a song's transposition method before the scene shows it.
        Duration methodSettle = std::chrono::milliseconds(1200);
        Duration pollInterval = std::chrono::seconds(3);
        Duration savePromptDeadline = std::chrono::seconds(8);
        Duration savePromptRetry = std::chrono::milliseconds(250);
        // After a press, how often and how long a fresh read looks for the prompt to be gone;
        // then how often and how long the user is waited for.
        Duration savePromptConfirmRetry = std::chrono::milliseconds(250);
        Duration savePromptConfirmLimit = std::chrono::seconds(2);
        Duration savePromptWaitRetry = std::chrono::milliseconds(500);
        Duration savePromptWaitLimit = std::chrono::seconds(120);
        Duration afterSavePromptAnswer = std::chrono::seconds(3);
        // Once no prompt holds it, how long Live may take to load the set before the opening is
        // given up, and how often it is looked at meanwhile.
        Duration openingLoadLimit = std::chrono::seconds(60);
        Duration openingLoadRetry = std::chrono::seconds(1);

        static QStringList defaultApplicationFolders();
    };

    struct Accent {
        double red = 0;
        double green = 0;
        double blue = 0;
        double opacity = 1;
        friend bool operator==(const Accent&, const Accent&) = default;
    };

    inline static const QString notConnectedStatus = QStringLiteral("Not connected. Enable TressomBridge in Ableton's Settings.");
    inline static const QString noAnswerStatus
        = QStringLiteral("Live did not answer: if it shows a dialog, answer it there; then press Refresh.");
    inline static const QString savePromptDefaultsKey = QStringLiteral("live.answersSavePrompt");
    inline static const QString titleAliasesDefaultsKey = QStringLiteral("liveTitleAliases");
    inline static const QString bridgeFolderName = QStringLiteral("TressomBridge");
    static const QStringList& bridgeFiles();

    // The one way to make a model: the last release destroys it on the main thread.
    static std::shared_ptr<ZelkLiveModel> create();
    static std::shared_ptr<ZelkLiveModel> create(Config config);
    ~ZelkLiveModel() override;

    // Published state.
    const std::optional<LiveScene>& scene() const { return m_scene; }
    bool connected() const { return m_connected; }
    const QString& status() const { return m_status; }
    // The status asks the musician to act or tells of something that did not happen (a refusal,
    // no answer, a dialog to answer).
    bool statusWarns() const { return !m_warning.isEmpty() && m_status == m_warning; }
    bool busy() const { return m_busy; }
    bool detected() const { return m_detected; }
    const std::map<QString, QString>& origKeys() const { return m_origKeys; }
    const QString& installStatus() const { return m_installStatus; }
    const QSet<QString>& unmatched() const { return m_unmatched; }
    uint16_t port() const { return m_port; }
    const QString& liveVersionText() const { return m_liveVersionText; }
    bool answersSavePrompt() const { return m_answersSavePrompt; }
    const std::map<QString, std::vector<LiveSectionInfo>>& sections() const { return m_sections; }
    // Why a song's lane could not be read, by song identity, until a read of it succeeds.
    const std::map<QString, QString>& laneFailures() const { return m_laneFailures; }

    // A built set being opened in Live: waiting for Live's dialogs, a prompt waiting for the
    // musician, loading, then loaded or failed. While it is under way the status line is its own
    // and scene reads wait for its end.
    struct Opening {
        enum class Phase { none, waiting, prompt, loading, loaded, failed };
        Phase phase = Phase::none;
        // The set's file name ("Gig.als").
        QString file;
        bool underWay() const { return phase == Phase::waiting || phase == Phase::prompt || phase == Phase::loading; }
        friend bool operator==(const Opening&, const Opening&) = default;
    };
    const Opening& opening() const { return m_opening; }

    void setUnmatched(const QSet<QString>& names);
    // A line of the views' own, such as why a section edit waits for a rebuild.
    void setStatus(const QString& status, bool warns = false);
    void setSections(const std::map<QString, std::vector<LiveSectionInfo>>& lanes);
    // Stored in the user defaults as well.
    void setAnswersSavePrompt(bool on);

    // The major Live version of the set being worked on; the poll prefers its bridge.
    int preferredMajor() const { return m_preferredMajor; }
    void setPreferredMajor(int major) { m_preferredMajor = major; }

    // A scene read some other way, published as a reading is, without asking for original keys.
    void publishScene(const LiveScene& scene) { applyScene(scene, {}, false); }
    // Reads the open set; the callback runs only when a scene arrived, after it is stored. While a
    // set is being opened, the read waits for the opening's end: the loaded set is the answer.
    void readScene(std::function<void(const LiveScene&)> callback = {});
    // Starts the ping loop once; later calls do nothing.
    void startPolling();
    // (port, reply) of every bridge port that answered a ping, in port order. Any thread.
    std::vector<std::pair<uint16_t, QString>> pingPorts() const;

    // Title aliases: a title as Live shows it, in normal form, to the library title.
    QMap<QString, QString> titleAliases() const;
    void setTitleAlias(const QString& title, const QString& canonical);
    static QMap<QString, QString> titleAliases(const tressom::UserDefaults& defaults);
    static void setTitleAlias(tressom::UserDefaults& defaults, const QString& title, const QString& canonical);
    // Trimmed, "_" made "/", lower-cased.
    static QString titleNormalForm(const QString& title);

    static Accent accent(LiveVersion version);

    // Opening a built set in the matching Live, and following Live as it opens it: its dialogs
    // told (the save prompt answered with Don't Save when the user asked for it), then the new set
    // read once Live reports it loaded, or the opening's failure told.
    void openInLive(const QString& setPath, bool forLive12);
    void answerSavePrompt(const QString& setPath);
    static int editionRank(const QString& application);
    static QStringList liveApps(const QString& folder, const QString& prefix);
    static bool liveAppOrder(const QString& a, const QString& b);
    static void sortLiveApps(QStringList& applications);

    // The bridge's installation.
    std::optional<QString> bridgeResourceFile(const QString& fileName) const;
    QString installationFolder() const;
    // Empty on success, else why it failed.
    std::optional<QString> copyBridgeFiles() const;
    void installBridge();
    bool bridgeInstalled() const;
    static std::optional<QString> scriptVersion(const std::optional<QString>& file);
    std::optional<QString> installedOpsVersion() const;
    bool bridgeIsCurrent() const;

    // ---- Section lanes and guide callouts
    using Lane = std::vector<LiveSectionInfo>;
    // Reads the song's lane into `sections` and hands it on; a failed read says why in the status
    // line and `laneFailures` and hands the reason to `failed`.
    void readSections(const LiveSongInfo& song, std::function<void(const Lane&)> done = {},
        std::function<void(const QString&)> failed = {});
    // One lane, uncached. Any thread.
    static std::optional<Lane> fetchSections(uint16_t port, double t, double e, double timeout = BridgeTimeouts::command);
    // The lanes of many songs in one read (a bridge of version 11 on). Any thread.
    static OSCClient::Reading<std::vector<Lane>> fetchLanes(
        uint16_t port, const std::vector<OSCClient::Span>& spans, double timeout = BridgeTimeouts::command);
    // The words for a lane that could not be read.
    static QString laneFailureReason(const std::optional<QString>& reply);
    // New names for sections of the cached lane, by position; sent one after the other in
    // start order. `done` gets the lane as Live then has it, or nothing for a song never read.
    void renameSections(const LiveSongInfo& song, const std::map<int64_t, QString>& names,
        std::function<void(const std::optional<Lane>&)> done);
    void sendGuideCallouts(const QStringList& labels, const std::vector<OSCClient::CalloutItem>& items, double bar);

    // ---- Edits of the open set: the local scene changes first, then one command goes out. A
    // refusal or no answer is said in the status line naming the edit; the object is then read
    // alone and shown as Live has it (a refused change is put back when it cannot be read).
    void setSongKey(const LiveSongInfo& song, int64_t semitones, std::optional<double> bpm = std::nullopt);
    // The local part of a key change: the song's and its group track's transposition and locator.
    void retitleForKey(const LiveSongInfo& song, int64_t semitones, const std::optional<QString>& newKey, int64_t previous);
    void setTransposeMethod(const LiveSongInfo& song, bool useAUPitch, std::optional<double> bpm = std::nullopt);
    void renameSong(const LiveSongInfo& song, const QString& newName, const std::optional<QString>& suffix = std::nullopt,
        std::function<void()> onNoLocator = {});
    void setMute(int64_t trackIndex, bool muted);
    void setVolumeLocally(int64_t trackIndex, double volume);
    // Sends the volume the local scene holds; nothing for a track it does not hold.
    void commitVolume(int64_t trackIndex);
    void setTrackDecibels(int64_t trackIndex, double db);
    void renameTrack(int64_t trackIndex, const QString& name);
    void renameReturn(int64_t returnIndex, const QString& name);
    // Turns the send fully on (1.0) or removes it.
    void setSend(int64_t trackIndex, int64_t returnIndex);
    void addReturn();
    void deleteReturn(int64_t returnIndex);
    void undo();
    // Sets `busy` and runs the body off the main thread with a client on the current port; the
    // body applies its own result.
    using LiveCommand = std::function<void(const OSCClient&, std::shared_ptr<ZelkLiveModel>)>;
    void startLiveCommand(LiveCommand body);
    // "Key: <key>" tags of a locator name given the new key, group 2 replaced literally.
    static QString replaceKeyTags(const QString& locator, const QString& newKey);

    const Config& config() const { return m_config; }

signals:
    void changed();

private:
    explicit ZelkLiveModel(Config config);

    tressom::UserDefaults& defaults() const;
    OSCClient client(double timeout) const { return OSCClient(QStringLiteral("127.0.0.1"), m_port, timeout); }
    // Runs work on the exchange pool, holding the model until it ends.
    void runDetached(std::function<void(std::shared_ptr<ZelkLiveModel>)> work);
    // Runs on the main thread, holding the model.
    static void onMain(const std::shared_ptr<ZelkLiveModel>& model, std::function<void(ZelkLiveModel&)> work);

    // A status that warns (see statusWarns).
    void warn(const QString& text);
    void applyScene(std::optional<LiveScene> scene, const std::function<void(const LiveScene&)>& callback, bool readKeys = true,
        bool keepStatus = false);
    void readOriginalKeys(const LiveScene& scene);
    void pollCycle();
    void applyPing(const std::vector<std::pair<uint16_t, QString>>& answers, int preferred);

    // What an edit acts on, for reading it alone after a refusal.
    struct EditTarget {
        enum class Kind { none, track, ret, song };
        Kind kind = Kind::none;
        int64_t index = 0;
        // The song (its region and group name the read).
        LiveSongInfo song;
        // Puts the edit's local change back, for a refusal when the object can't be read alone.
        std::function<void(LiveScene&)> putBack;
    };
    static EditTarget trackTarget(int64_t index, std::function<void(LiveScene&)> putBack = {});
    static EditTarget returnTarget(int64_t index, std::function<void(LiveScene&)> putBack = {});
    static EditTarget songTarget(const LiveSongInfo& song, std::function<void(LiveScene&)> putBack = {});
    // The shared shape of an edit: optional busy, the command off the main thread, then on the
    // main thread busy and the outcome. Accepted: the re-read scene (only one that arrived) and
    // `accepted` with the reply. Refused or unanswered: the status line says so naming `action`,
    // the target is read alone and shown as Live has it; a refused change that cannot be read is
    // put back as `before` had it.
    using EditCommand = std::function<std::optional<QString>(const OSCClient&, ZelkLiveModel&)>;
    void sendEdit(bool setsBusy, bool rereads, const QString& action, const EditTarget& target, EditCommand command,
        std::function<void(ZelkLiveModel&, const QString&)> accepted = {}, std::function<void(ZelkLiveModel&)> refused = {});
    void reconcile(const EditTarget& target, const OSCClient::Reading<LiveTrackInfo>& track,
        const OSCClient::Reading<LiveReturnInfo>& ret, const OSCClient::Reading<LiveSongInfo>& song, bool putBack);
    QString trackLabel(int64_t index) const;
    QString returnLabel(int64_t index) const;
    // Scene reads: the shared body, and the end of an opening.
    void readScene(std::function<void(const LiveScene&)> callback, bool keepStatus);
    struct OpeningWatch;
    void finishOpening(uint64_t generation, Opening::Phase phase, std::optional<LiveScene> scene, const QString& status);
    // The first song of the scene's own list with that identity, and the first track or return
    // with that index; null when absent.
    LiveSongInfo* localSong(LiveScene& scene, const QString& identity) const;
    static LiveTrackInfo* localTrack(LiveScene& scene, int64_t index);
    // Changes a copy of the scene and publishes it; nothing without a scene.
    void editScene(const std::function<void(LiveScene&)>& change);
    void storeLane(const QString& identity, const Lane& lane);

    template <class T>
    void assign(T& field, const T& value)
    {
        field = value;
        tell();
    }
    void tell()
    {
        if (m_together > 0)
            m_toldTogether = true;
        else
            emit changed();
    }
    // Runs the assignments of `step` and tells once after them.
    template <class Step>
    void together(Step&& step)
    {
        ++m_together;
        step();
        if (--m_together == 0 && m_toldTogether) {
            m_toldTogether = false;
            emit changed();
        }
    }

    Config m_config;
    QThreadPool m_pool;

    std::optional<LiveScene> m_scene;
    bool m_connected = false;
    QString m_status = QStringLiteral("Not connected");
    QString m_warning;
    bool m_busy = false;
    bool m_detected = false;
    std::map<QString, QString> m_origKeys;
    QString m_installStatus;
    QSet<QString> m_unmatched;
    uint16_t m_port = 0;
    QString m_liveVersionText;
    int m_preferredMajor = 12;
    bool m_polling = false;
    bool m_answersSavePrompt = true;
    std::map<QString, std::vector<LiveSectionInfo>> m_sections;
    std::map<QString, QString> m_laneFailures;
    Opening m_opening;
    // Which opening is the current one; a newer one silences the older's watch.
    std::atomic<uint64_t> m_openingGeneration { 0 };
    // Reads asked for while a set was being opened: their callbacks, and whether any was asked.
    std::vector<std::function<void(const LiveScene&)>> m_heldReads;
    bool m_readHeld = false;
    int m_together = 0;
    bool m_toldTogether = false;
};
