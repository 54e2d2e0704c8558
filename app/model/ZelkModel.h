#pragma once
// The application's one state object: the song library, the running order, the remembered
// running orders, the folders and every setting. Every view shows it and changes it through it.
//
// All state lives on the model's thread. A published property has a getter, a setter and a
// `<name>Changed()` signal: the setter stores, emits, then runs the property's change handler,
// and assignments made by a handler run their own handlers before it returns. Long work runs on
// the model's thread pool; its results come back through watchers the model owns, and a newer
// request of the same kind drops the older result.
#include "document/AudioOutput.h"
#include "document/LaneKinds.h"
#include "document/LiveVersion.h"
#include "document/MergeTypes.h"
#include "document/ReadReason.h"
#include "library/LibraryProbes.h"
#include "setbuild/SetTemplate.h"
#include "document/SetItem.h"
#include "live/LiveMirror.h"
#include "document/Song.h"
#include "document/SongKey.h"
#include "model/BuildSnapshot.h"
#include "document/Draft.h"
#include "model/ModelEnvironment.h"
#include "card/AbleSetLayout.h"
#include "document/SetRouting.h"
#include "document/SetlistCleanup.h"
#include "lanes/GuideRacks.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/SoundLibraryWatcher.h"
#include "transfer/SetCard.h"

#include <QFutureWatcher>
#include <QJsonObject>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tressom {
class UserDefaults;
}
class QTimer;

// Getter and setter of a published property; its signal is declared in the signals block.
#define ZELK_PUBLISHED(Type, name, Setter) \
public:                                    \
    const Type& name() const { return m_##name; } \
    void Setter(const Type& value);        \
                                           \
private:                                   \
    Type m_##name

class ZelkModel : public QObject {
    Q_OBJECT

public:
    using Environment = ZelkModelEnvironment::Environment;
    using GuideLaneKind = TemplateSongBuilder::GuideLaneKind;
    // Per song, keyed by its key (asking with a location hashes that location).
    using UrlTexts = QHash<SongKey, QString>;
    using UrlKinds = QHash<SongKey, GuideLaneKind>;
    using UrlFlags = QHash<SongKey, bool>;
    using NameTexts = QMap<QString, QString>;
    using NameFlags = QMap<QString, bool>;
    using NameNumbers = QMap<QString, int64_t>;
    // Placement key -> target.
    using TemplateMap = QMap<QString, ALSMerger::TemplateTarget>;
    // Song set path -> its own template map.
    using TemplateSongMaps = QMap<QString, TemplateMap>;
    using TemplateInfo = SetTemplate::Info;
    using OptionalPreview = std::optional<ALSMerger::TemplatePreview>;

    // What a built set starts from.
    enum class SetBase { song1, bundled, own };
    // The default source of click and guide.
    enum class Source { audio, midi };

    struct Rgb {
        double red = 0;
        double green = 0;
        double blue = 0;
        friend bool operator==(const Rgb&, const Rgb&) = default;
    };
    // A library row's Live-version tag.
    struct VersionTag {
        QString text;
        Rgb color;
        friend bool operator==(const VersionTag&, const VersionTag&) = default;
    };
    struct OffsetSong {
        Song song;
        int offset = 0;
    };
    struct KeyMatches {
        std::vector<Song> exact;
        std::vector<OffsetSong> lower;
        std::vector<OffsetSong> higher;
    };
    // A file's size and modification time when it was looked at; a file that was not there has
    // neither. A file whose stamp changed since is judged again.
    using FileStamp = LibraryProbes::Stamp;
    // Why a song's set can't be read, and its file as it was then.
    struct ReadFailure {
        ReadReason reason;
        FileStamp stamp;
        friend bool operator==(const ReadFailure&, const ReadFailure&) = default;
    };
    using ReadFailures = QHash<SongKey, ReadFailure>;
    // What one library row shows.
    struct LibraryRow {
        Song song;
        std::optional<VersionTag> version;
        LiveVersion liveVersion = LiveVersion::live12;
        std::optional<GuideLaneKind> guideKind;
        bool tooNew = false;
        // Adds the song; does nothing once the model is gone.
        std::function<void()> onAdd;
        // The song's folder below the songs folder ("Imported/Opener"), given only while another
        // library song has the same title.
        std::optional<QString> folder;
        // Why the song's set can't be read ("the file is empty"); it can't be added then.
        std::optional<QString> unreadable;
    };
    // What every running-order row is given.
    struct RowContext {
        LiveVersion liveVersion = LiveVersion::live12;
        SongTransition defaultTransition;
        bool crossfadeForced = false;
    };

    // One track of a song that has returns, and where it goes.
    struct SongTrackRow {
        QUuid id;
        int64_t songIndex = 0;
        QString trackName;
        // The route the track takes unless the musician picks another: the return its send is
        // on when that one is dry, else the song's first dry return, else (`defaultDirect`) its
        // song group; never an effect return for a track that plays dry.
        int64_t defaultReturnLocal = 0;
        std::optional<ALSMerger::ReturnPlan::Direct> defaultDirect;
        int64_t returnLocal = 0;
        std::optional<QUuid> redirectFinalID;
        std::optional<ALSMerger::ReturnPlan::Direct> direct;
        bool noShift = false;
        // Live colour index in its song; negative for none.
        int64_t sourceColor = -1;
        QString kind;
        // The track's own name says it is never transposed ("Keys [No Shift]", "No-Shift").
        bool nameSaysNoShift() const;
        // A redirect clears the direct choice; clearing the redirect leaves it.
        void setRedirectFinalID(const std::optional<QUuid>& id);
        bool isDefaultRouting() const;
        friend bool operator==(const SongTrackRow&, const SongTrackRow&) = default;
    };
    // One return track of the built set.
    struct FinalReturn {
        QUuid id;
        QString name;
        // A Live output routing target.
        QString output;
        QString outputLabel;
        bool hasDevice = false;
        friend bool operator==(const FinalReturn&, const FinalReturn&) = default;
    };
    // One return track of one song and the final return it feeds.
    struct SongReturnRow {
        QUuid id;
        int64_t songIndex = 0;
        QString songTitle;
        int64_t localIndex = 0;
        QString name;
        QString output;
        QString outputLabel;
        bool hasDevice = false;
        QUuid finalID;
        friend bool operator==(const SongReturnRow&, const SongReturnRow&) = default;
    };
    // The routing of one running order's returns, remembered under its return signature.
    struct SavedReturnPlan {
        struct F {
            QString name;
            QString output;
            QString outputLabel;
            bool hasDevice = false;
            friend bool operator==(const F&, const F&) = default;
        };
        struct R {
            int64_t songIndex = 0;
            int64_t localIndex = 0;
            int64_t finalIndex = 0;
            friend bool operator==(const R&, const R&) = default;
        };
        struct T {
            int64_t songIndex = 0;
            QString trackName;
            std::optional<int64_t> returnLocal;
            std::optional<int64_t> finalIndex;
            std::optional<bool> noShift;
            std::optional<ALSMerger::ReturnPlan::Direct> direct;
            friend bool operator==(const T&, const T&) = default;
        };
        std::vector<F> finals;
        std::vector<R> rows;
        std::optional<std::vector<T>> tracks;
        friend bool operator==(const SavedReturnPlan&, const SavedReturnPlan&) = default;

        // No member for an optional field that is not set.
        QJsonObject toJson() const;
        // Throws tressom::json::DecodingError; integers must be whole.
        static SavedReturnPlan fromJson(const QJsonValue& value, const QStringList& codingPath = {});
    };
    // A place you play: a named return layout applied to the return rows in one step.
    struct ReturnDefault {
        struct F {
            QString name;
            QString output;
            QString outputLabel;
            friend bool operator==(const F&, const F&) = default;
        };
        QUuid id;
        QString name;
        std::vector<F> finals;
        // Track-name key -> final position.
        QMap<QString, int64_t> byTrack;
        std::optional<int64_t> fallback;
        std::optional<ALSMerger::ReturnPlan::Direct> rest;
        // Category -> final position.
        std::optional<QMap<QString, int64_t>> byGroup;
        friend bool operator==(const ReturnDefault&, const ReturnDefault&) = default;

        // A place never loses its last final; positions after the removed one move down.
        void removeFinal(int64_t index);
        std::optional<int64_t> groupFinalIndex(const QString& category) const;
        QJsonObject toJson() const;
        static ReturnDefault fromJson(const QJsonValue& value, const QStringList& codingPath = {});
    };
    // A return track read from one song, while the rows are made.
    struct LogicalReturn {
        int64_t local = 0;
        QString name;
        QString output;
        QString label;
        bool hasDevice = false;
        friend bool operator==(const LogicalReturn&, const LogicalReturn&) = default;
    };
    // One song item (click loops skipped) and what its card or set gave.
    struct ReturnSong {
        QString title;
        ZelkModelEnvironment::SongReturnsRead read;
    };
    struct ReturnRows {
        std::vector<FinalReturn> finals;
        std::vector<SongReturnRow> returns;
    };
    struct StrippedReturnName {
        QString separator;
        QString rest;
        friend bool operator==(const StrippedReturnName&, const StrippedReturnName&) = default;
    };
    struct FreeOutput {
        QString target;
        QString label;
    };

    // ---- Return names and the plan for the build
    // "A-Reverb" -> ("-", "Reverb"); a name without a return letter is kept whole.
    static StrippedReturnName stripReturnLetter(const QString& name);
    // Lower case without white space: the key under which song returns become one final.
    static QString returnNameKey(const QString& name);
    // "A" to "Z", then "R27" and on.
    static QString returnLabel(int64_t position);
    // The first stereo pair from the counter up that is not taken; takes it.
    static FreeOutput nextFreeOutput(QSet<QString>& taken, int64_t& counter);
    // The Live colour indices the final returns take in turn.
    static const std::vector<int64_t>& returnColors();
    static ALSMerger::ReturnPlan buildReturnPlan(const std::vector<FinalReturn>& finals, const std::vector<SongReturnRow>& returns,
                                                 const std::vector<SongTrackRow>& tracks);

    // The built-in track categories, in their order.
    static const QStringList& builtInCategories();
    // The category a name has when neither the user nor the table gives one; it sorts last.
    static QString ungrouped();
    // Each built-in category with its stem-key words, in table order.
    static const std::vector<std::pair<QString, QStringList>>& builtInFamilies();
    static const QMap<QString, QStringList>& builtInFamilyTable();
    // The 36 built-in stem names in the built-in track order.
    QStringList builtInTrackOrder() const;

    static QString rawValue(SetBase base);
    static std::optional<SetBase> setBaseFromRawValue(const QString& raw);

    // ---- The shared model
    // The one model of the application: the one the application registered (with its panels
    // and workspace) while it lives, else one made on first use without them. Tests make their own.
    static ZelkModel& shared();
    static void setShared(ZelkModel* model);

    explicit ZelkModel(Environment environment = {}, QObject* parent = nullptr);
    ~ZelkModel() override;

    ZelkModelEnvironment::LiveLink& live() const { return *m_environment.live; }
    tressom::UserDefaults& defaults() const;
    const ZelkModelEnvironment::Delays& delays() const { return m_environment.delays; }

    // ---- Live mode parking
    ZELK_PUBLISHED(bool, liveMode, setLiveMode) = false;
    ZELK_PUBLISHED(QSet<QUuid>, liveRebuildItems, setLiveRebuildItems);

    // ---- Live mode on the open set
public:
    // Item id -> the sections of that song as Live has them.
    using LiveBaselines = QHash<QUuid, std::vector<PhysicalSection>>;
    // Song URL text -> the parked item, or the remembered set's entry, for that song.
    using ParkedBySong = std::map<QString, SetItem>;
    using RememberedBySong = std::map<QString, Draft::Entry>;
    // Index into the open set's song list -> the library song matched to it.
    using MatchedSongs = std::map<int64_t, Song>;
    using ClickLoopPool = std::vector<TemplateSongBuilder::ArrangedSection>;
    ZELK_PUBLISHED(LiveBaselines, liveBaselines, setLiveBaselines);

signals:
    void liveBaselinesChanged();

public:
    // The Live mode model behind the Live link; null when no Live is bound.
    ZelkLiveModel* liveModel() const;
    // Parks the running order, turns Live mode on and reads the open set to adopt it.
    void enterLiveMode();
    // The running order becomes the open set's songs matched to the library, with what the set
    // card or a recent set remembers of them; a sync then reads their sections from Live.
    void adoptOpenSet(const LiveScene& scene);
    // The scene callback that adopts only while this model still exists.
    std::function<void(const LiveScene&)> adoptOpenSetWeakly();
    // Gives the parked running order back.
    void leaveLiveMode();
    std::optional<LiveMirror::Hint> liveHint(const Song& song, const ParkedBySong& parked, const RememberedBySong& remembered) const;
    // Fetches the lanes one after the other, then mirrors them into the running order, unless
    // Live mode was left, the open set's songs changed or the set was adopted again meanwhile
    // (adoption: the number of the adoption that started it).
    void syncOpenSet(std::vector<LiveSongInfo> list, std::shared_ptr<const MatchedSongs> matched, std::shared_ptr<ClickLoopPool> pool,
        ParkedBySong parked, RememberedBySong remembered, bool keepsTrailingLoops, uint64_t adoption);
    // The first pooled loop of that label (any case), taken out of the pool.
    static std::optional<TemplateSongBuilder::ArrangedSection> takeClickLoop(const QString& name, ClickLoopPool& pool);
    // A song name from Live as the library is searched by: trimmed, tags gone, "_" as "/", lower case.
    static QString liveMatchingKey(const QString& name);
    // The open set's name without extension and backup mark; empty for an untitled set.
    static QString openSetBaseName(const LiveScene& scene);
    const std::vector<SetItem>& parkedItems() const { return m_parkedItems; }
    const QString& parkedSetName() const { return m_parkedSetName; }

private:
    struct LiveSync;
    struct Adoption;
    void fetchNextLane(std::shared_ptr<LiveSync> run);
    void applyLiveSync(const std::shared_ptr<LiveSync>& run);

    // ---- Library
    ZELK_PUBLISHED(std::vector<Song>, songs, setSongs);
    ZELK_PUBLISHED(UrlTexts, versionTags, setVersionTags);
    ZELK_PUBLISHED(UrlKinds, guideKinds, setGuideKinds);
    ZELK_PUBLISHED(UrlFlags, mtFlags, setMtFlags);
    // Songs whose set's start shows it can't be read (empty, of no known format, not a Live
    // set), from the per-song pass.
    ZELK_PUBLISHED(ReadFailures, headerFailures, setHeaderFailures);
    // Songs whose set failed a whole read anywhere in the app: a probe, the return rows, the
    // section editor, a build. An entry goes when its file changes.
    ZELK_PUBLISHED(ReadFailures, readFailures, setReadFailures);

    // ---- Running order and status
    ZELK_PUBLISHED(std::vector<SetItem>, items, setItems);
    ZELK_PUBLISHED(bool, addingSong, setAddingSong) = false;
    ZELK_PUBLISHED(QString, setName, setSetName);
    ZELK_PUBLISHED(QString, status, setStatus);
    // Every note of the build whose outcome the status line shows, one a line, for its tooltip;
    // emptied when the status line changes.
    ZELK_PUBLISHED(QStringList, statusNotes, setStatusNotes);
    ZELK_PUBLISHED(bool, merging, setMerging) = false;
    // The build or import under way can still be stopped.
    ZELK_PUBLISHED(bool, cancellable, setCancellable) = false;
    ZELK_PUBLISHED(bool, preparingReturns, setPreparingReturns) = false;

    // ---- Folders (absolute paths)
    ZELK_PUBLISHED(std::optional<QString>, songsFolder, setSongsFolder);
    // Why the songs folder gives no songs (gone, not a folder, unreadable), in one sentence that
    // names it; nothing while it can be read.
    ZELK_PUBLISHED(std::optional<QString>, songsFolderProblem, setSongsFolderProblem);
    ZELK_PUBLISHED(std::optional<QString>, outputFolder, setOutputFolder);
    ZELK_PUBLISHED(std::optional<QString>, templateFolder, setTemplateFolder);

    // ---- Recent sets and build state
    ZELK_PUBLISHED(std::vector<Draft>, recents, setRecents);
    ZELK_PUBLISHED(bool, hasCreatedSet, setHasCreatedSet) = false;

    // ---- Build settings
    ZELK_PUBLISHED(bool, asProject, setAsProject) = true;
    ZELK_PUBLISHED(LiveVersion, liveVersion, setLiveVersion) = LiveVersion::live12;
    ZELK_PUBLISHED(bool, useAUPitchTranspose, setUseAUPitchTranspose) = false;
    ZELK_PUBLISHED(bool, preserveColors, setPreserveColors) = false;

    // ---- Template
    ZELK_PUBLISHED(SetBase, setBase, setSetBase) = SetBase::bundled;
    ZELK_PUBLISHED(bool, keepLocatorNames, setKeepLocatorNames) = true;
    ZELK_PUBLISHED(bool, tagsInTitles, setTagsInTitles) = true;
    // The own template set; every change swaps in the template maps stored for it.
    ZELK_PUBLISHED(std::optional<QString>, ownTemplate, setOwnTemplate);
    ZELK_PUBLISHED(std::optional<TemplateInfo>, ownTemplateInfo, setOwnTemplateInfo);
    // Stored under the own template, when there is one.
    ZELK_PUBLISHED(TemplateMap, templateMap, setTemplateMap);
    ZELK_PUBLISHED(TemplateSongMaps, templateSongMaps, setTemplateSongMaps);
    ZELK_PUBLISHED(OptionalPreview, templatePreview, setTemplatePreview);
    ZELK_PUBLISHED(bool, previewingTemplate, setPreviewingTemplate) = false;
    ZELK_PUBLISHED(QString, templateNotice, setTemplateNotice);
    // Changing it restarts the template preview.
    ZELK_PUBLISHED(bool, templateSharesTracks, setTemplateSharesTracks) = true;

    // ---- Track rules
    ZELK_PUBLISHED(NameTexts, trackMerge, setTrackMerge);
    ZELK_PUBLISHED(NameTexts, controlMerge, setControlMerge);
    ZELK_PUBLISHED(QStringList, controlOrder, setControlOrder);
    ZELK_PUBLISHED(QSet<QString>, keepSeparate, setKeepSeparate);
    ZELK_PUBLISHED(NameFlags, noShiftByName, setNoShiftByName);
    ZELK_PUBLISHED(QSet<QString>, promote, setPromote);
    ZELK_PUBLISHED(NameNumbers, trackColors, setTrackColors);
    ZELK_PUBLISHED(NameNumbers, nameColorDefault, setNameColorDefault);
    ZELK_PUBLISHED(QStringList, trackOrder, setTrackOrder);
    ZELK_PUBLISHED(QStringList, familyOrderPref, setFamilyOrderPref) = builtInCategories();
    ZELK_PUBLISHED(NameTexts, trackGroupAssign, setTrackGroupAssign);
    ZELK_PUBLISHED(QStringList, memberOrderPref, setMemberOrderPref);
    ZELK_PUBLISHED(bool, collapseToOneGroup, setCollapseToOneGroup) = false;
    ZELK_PUBLISHED(std::vector<FinalReturn>, finalReturns, setFinalReturns);
    ZELK_PUBLISHED(std::vector<SongReturnRow>, songReturnRows, setSongReturnRows);
    ZELK_PUBLISHED(std::vector<SongTrackRow>, songTrackRows, setSongTrackRows);
    // Every change is stored at once.
    ZELK_PUBLISHED(std::vector<ReturnDefault>, returnDefaults, setReturnDefaults);
    ZELK_PUBLISHED(std::optional<QUuid>, activeReturnDefaultID, setActiveReturnDefaultID);

    // ---- Outputs
    ZELK_PUBLISHED(AudioOutput, stemsOutput, setStemsOutput) = AudioOutput::main();
    ZELK_PUBLISHED(AudioOutput, clickOutput, setClickOutput) = AudioOutput::mono(2);
    ZELK_PUBLISHED(AudioOutput, guideOutput, setGuideOutput) = AudioOutput::mono(3);
    ZELK_PUBLISHED(int64_t, outputCount, setOutputCount) = 16;
    ZELK_PUBLISHED(Source, clickDefault, setClickDefault) = Source::midi;

    // ---- Library filter (not kept between runs)
    ZELK_PUBLISHED(QString, search, setSearch);
    ZELK_PUBLISHED(bool, keyFilterOn, setKeyFilterOn) = false;
    ZELK_PUBLISHED(int64_t, targetPC, setTargetPC) = 0;
    ZELK_PUBLISHED(int64_t, keyTol, setKeyTol) = 2;
    ZELK_PUBLISHED(bool, bpmFilterOn, setBpmFilterOn) = false;
    ZELK_PUBLISHED(QSet<QString>, tagFilter, setTagFilter);
    ZELK_PUBLISHED(double, targetBPM, setTargetBPM) = 72.0;
    ZELK_PUBLISHED(double, bpmTol, setBpmTol) = 5.0;

    // ---- Checks
    ZELK_PUBLISHED(bool, controlIssue, setControlIssue) = false;

public:
    // The default gap; the settings sheet changes it through setDefaultGapBars.
    int64_t defaultGapBars() const { return m_defaultGapBars; }
    // Below 1 counts as 0. Transitions after the first that are gaps of the old default take the
    // new one; `items` is written once, only when one changed. The same value changes nothing.
    void setDefaultGapBars(int64_t bars);

    OutputRouting outputRouting() const;
    // Locator names are kept only on the user's own template.
    bool effectiveKeepLocatorNames() const;

    // ---- Library folder, scan and filters
    // The folder the user picked, or nothing on cancel.
    std::optional<QString> chooseFolder(const QString& message, const std::optional<QString>& at = std::nullopt);
    // The folder a template panel opens at.
    QString templatePanelFolder() const;
    void chooseSongsFolder();
    // Scans the chosen folder again; nothing without one.
    void rescanSongsFolder();
    // Stops a scan under way; it changes nothing.
    void cancelSongsScan();
    // A scan of the songs folder is under way.
    bool scanning() const;
    // The library songs whose rows the window shows now: the pass over the library reads their
    // guide kinds next, after the running order's.
    void setSongsOnScreen(std::vector<SongKey> songs);
    // Background work that has not finished yet, cancelled work included.
    int workUnderWay() const { return m_workUnderWay; }
    static QString scanSummary(int64_t count);
    // Why a songs folder can't be scanned, naming it ("The songs folder “/x/Songs” is gone:
    // choose it again."); nothing when it can be.
    static std::optional<QString> songsFolderTrouble(const QString& folder);
    // The lower-cased text a search looks in.
    static QString searchText(const Song& song);
    // Where the song's folder lies below the songs folder ("Imported/Opener"); the songs folder's
    // name for a set lying in it, the whole path for one elsewhere.
    QString songFolderText(const Song& song) const;
    std::vector<Song> filteredSongs() const;
    KeyMatches keyMatches() const;
    int64_t visibleSongCount() const;
    bool filtersActive() const;
    QStringList allTags() const;
    bool mtFlag(const SongKey& song) const { return m_mtFlags.value(song, false); }
    std::optional<VersionTag> versionTagColor(const Song& song) const;
    bool isTooNew(const Song& song) const;
    // The tooltip of a song the chosen Live can't take, on its library row and running row.
    static QString tooNewHelp();
    // Why the song's set can't be read, as far as the model knows: a failed whole read, else the
    // per-song pass's look at the set's start; nothing for a song that reads.
    std::optional<ReadReason> unreadableReason(const SongKey& song) const;
    // The tooltip of an unreadable song's mark: "Can't be read: the file is empty."
    static QString unreadableHelp(const QString& reason);
    // The refusal to add it: "⚠️ Song <title> can't be read: the file is empty."
    static QString unreadableRefusal(const Song& song, const QString& reason);
    LibraryRow libraryRow(const Song& song);
    // While songsChanged tells of songs added at the library's end (a large library arriving in
    // batches), the index of the first of them: every song before is as it was, its row too.
    // Nothing at any other time.
    std::optional<size_t> songsAddedFrom() const { return m_songsAddedFrom; }
    // While songsChanged tells of the same songs in the same order with the values of some
    // changed (their cards read), their indexes (none when all are as they were): every other
    // song's row is as it was.
    const std::optional<std::vector<size_t>>& songsChangedAt() const { return m_songsChangedAt; }
    // The songs from that index on that pass the search and filters, in the library's order.
    std::vector<Song> filteredSongs(size_t from) const;
    // While the library pass publishes a batch of answers, the songs they are of: the changes
    // signalled meanwhile touch only these songs' rows. Null at any other time.
    const std::vector<SongKey>* songsBeingAnswered() const { return m_songsBeingAnswered; }
    // Names as a sentence lists them: "A", "A and B", "A, B and C".
    static QString namesInProse(const QStringList& names);
    // The running-order songs the chosen Live can't take, by title, each once, in order.
    QStringList tooNewItemTitles() const;
    // What names them: "⚠️ A and C are Live 12 songs. A Live 11 set can't take them: …".
    static QString tooNewItemsText(const QStringList& titles);

    // ---- Running order
    // The URL text of a song: the drag payload of a library row, the recents "url" and the
    // probe keys all use it.
    static QString urlText(const QUrl& url);
    // "tressom-item:" and the item's upper-case UUID.
    static QString itemPayload(const QUuid& id);
    void addSong(const Song& song);
    void addSongs(const std::vector<Song>& songs);
    std::vector<Song> songsToAdd(const std::vector<Song>& songs) const;
    void insertSong(const Song& song, int64_t position);
    bool insertDroppedSong(const QString& text);
    bool insertDroppedSongURL(const QString& text, int64_t position);
    bool dropItemPayload(const QString& text, int64_t targetIndex);
    void removeItem(const QUuid& id);
    std::vector<SetItem> songItems() const;
    RowContext rowContext() const;
    // The two probes of an added song, each run once per song and kind; results come in batches.
    void queueSongProbe(const QUrl& song);
    void probeGuideProfile(const QUrl& song);

    // ---- Stoppable work (a build until its merge starts, a transfer import)
    // Asks the work under way to stop at its next safe point; nothing when none can stop.
    void cancelWork();
    // A fresh stop flag for work that is starting; `cancellable` turns true.
    std::shared_ptr<std::atomic<bool>> beginStoppableWork();
    // The work can no longer stop, or has ended; `cancellable` turns false.
    void endStoppableWork();

    // ---- Set cards of built sets
    // The held card's song whose title ("_" read as "/") or title override, lower-cased,
    // equals the name; nothing without a card.
    std::optional<Song> cardSongNamed(const QString& name) const;
    // With a card held and no usable output folder, points it (in memory) at the card's project's folder.
    void pointOutputAtCardProject();
    // Reads the card of the folder holding an open set, off the model's thread; keeps it only
    // while `setCardPath` still names that set.
    void reloadSetCard(const QString& projectFolder, const QString& setPath);
    const QString& setCardPath() const { return m_setCardPath; }
    // With Live mode on and a scene held by Live, adopts the open set again (now with the card).
    void adoptHeldScene();
    void setSetCardPath(const QString& path) { m_setCardPath = path; }

    // ---- Recent sets
    // "RecentSets.json" in the model's data folder (which is made when missing).
    QString recentsFileURL() const;
    void rememberRecent();
    std::optional<SetItem> itemFromDraftEntry(const Draft::Entry& entry) const;
    std::optional<Song> songForDraftURL(const QString& text) const;
    // The key set on a song row, as `MusicalKey` text, when it differs from the key of the
    // song the library (or the reopened card) holds; what recents and set cards keep.
    std::optional<QString> keptRowKey(const SetItem& item) const;
    static QString missingSummary(const SetCard::Resolved& resolved);
    // The set card of the set being worked on (reopened, or open in Live).
    const std::optional<SetCard::Resolved>& setCard() const { return m_setCard; }
    void setSetCard(std::optional<SetCard::Resolved> card) { m_setCard = std::move(card); }
    bool suppressRemember() const { return m_suppressRemember; }
    void setSuppressRemember(bool on) { m_suppressRemember = on; }

    // ---- Track rules
    // The form every rule key is in: the no-shift tags gone, double spaces halved once, trimmed.
    static QString normalTrackName(const QString& name);
    // The name the pages show a track under.
    QString mergeTargetName(const QString& name) const;
    // The name a song track carries into the build.
    QString mergedTrackName(const QString& name) const;
    void setNoShift(const QString& name, bool on);
    bool isNoShift(const QString& name) const;
    void setNameColorDefault(const QString& name, int64_t color);
    void clearNameColorDefault(const QString& name);
    void setKeepSeparate(const QString& name, bool on);
    // Carries the remembered colour and category of one spelling over to another.
    void moveTrackRules(const QString& oldName, const QString& newName);
    NameTexts buildTrackRenames() const;
    QStringList buildControlOrder() const;
    NameNumbers buildTrackColors() const;
    std::optional<ALSMerger::ConsolidationPlan> buildConsolidation() const;

    // ---- Never-transposed names
    // Forgets every never-transposed decision: the table emptied and its stored key removed;
    // the prepared track rows keep their marks.
    void clearNoShiftNames();

    // ---- Track categories and order
    QString category(const QString& name) const;
    static std::optional<QString> builtInCategory(const QString& name);
    void setTrackGroup(const QString& name, const std::optional<QString>& category);
    void addCategory(const QString& name);
    int64_t familyRank(const QString& name) const;
    int64_t memberRank(const QString& name) const;
    int64_t builtInRank(const QString& name) const;
    // Names sorted by the track-order comparison; ranks are worked out once per name.
    QStringList sortedByTrackOrder(QStringList names) const;
    // Adds new names of the song tracks to the track order.
    void rememberTrackNames(const QStringList& names);
    // The drags of a track and of a category. `names` are the names the view shows; both work on
    // them together with every name of the track order, so a name not shown is never forgotten.
    void moveTrackToCategory(const QString& name, const QString& category, const std::optional<QString>& before,
                             const QStringList& names);
    void moveCategory(const QString& category, const QString& before, const QStringList& names);
    // The track order followed by the shown names it lacks (in their normal form).
    QStringList trackNamesWithShown(const QStringList& shown) const;

    // ---- Template choice and maps
    bool usesOwnTemplate() const;
    // The set a build starts from: none for the first song's set.
    std::optional<QString> baseSetURL() const;
    void chooseSetTemplate();
    void chooseTemplate();
    void clearTemplateFolder();
    void chooseOutputFolder();
    QString templateHeaderText() const;
    // What "Merge same audio tracks" reads now.
    bool mergesSameTracks() const;
    // The status line of a chosen template: the header text, and the switch's new state when
    // the choice flipped it.
    void reportTemplateChoice(bool mergedBefore);
    void setMergeSameTracks(bool on);
    // `song` counts song items from 1; none or out of range changes the shared map.
    void setTemplateTarget(const QString& key, const std::optional<ALSMerger::TemplateTarget>& target, std::optional<int64_t> song);
    TemplateMap loadTemplateMap(const QString& templatePath) const;
    TemplateSongMaps loadTemplateSongMaps(const QString& templatePath) const;
    void storeTemplateMap(const TemplateMap& map, const QString& templatePath);
    void storeTemplateSongMaps(const TemplateSongMaps& maps, const QString& templatePath);
    // Takes back the targets a preview refused and explains it in `templateNotice`.
    void revertRefusedPlacements(const std::vector<ALSMerger::Placement>& placements);

    // ---- Return rows
    // Reads the songs' returns and tracks when the running order's return signature changed,
    // and rebuilds the rows, restoring the routing saved for that signature. Ignored while one
    // runs or with an empty running order.
    void prepareReturns();
    // The real readers: the current card, else one parse of the set.
    static ZelkModelEnvironment::SongReturnsRead readSongReturnsFromDisk(const QString& setPath);
    static std::vector<LogicalReturn> logicalReturns(const ZelkModelEnvironment::SongReturnsRead& read);
    static ReturnRows makeReturnRows(const std::vector<ReturnSong>& songs);
    static std::vector<SongTrackRow> makeTrackRows(const std::vector<std::vector<ALSMerger::SongTrack>>& tracks,
                                                   const std::vector<SongReturnRow>& returns);
    static ReturnRows restorePlanReturns(const std::vector<SavedReturnPlan::F>& finals, const std::vector<SavedReturnPlan::R>& entries,
                                         std::vector<SongReturnRow> rows);
    static std::vector<SongTrackRow> restorePlanTracks(const std::optional<std::vector<SavedReturnPlan::T>>& entries,
                                                       std::vector<SongTrackRow> rows, const std::vector<FinalReturn>& finals);
    // Adds suggested merges of the track rows' names; entries already there stay.
    void seedTrackMerge();
    // The signature of the songs as they were read.
    static QString returnSignature(const std::vector<std::pair<QString, ZelkModelEnvironment::SongReturnsRead>>& songs);

    // ---- Saved return plans
    // Per song item (click loops skipped): the set's file name, "|" and its returns' output
    // targets joined with ","; songs joined with ";". Reads cards and sets only.
    static QString returnSignature(const std::vector<SetItem>& items);
    static QString songReturnSignature(const SetItem& item);
    // The signature the return rows were made for.
    const QString& currentReturnSignature() const { return m_currentReturnSignature; }
    void setCurrentReturnSignature(const QString& signature) { m_currentReturnSignature = signature; }
    // Stores the rows under the current signature.
    void rememberReturnPlan();
    std::optional<SavedReturnPlan> savedReturnPlan(const QString& signature) const;

    // ---- Places you play
    // The track-name key of a place: tags in brackets gone, then the return-name key.
    static QString placeTrackKey(const QString& trackName);
    std::optional<ReturnDefault> activeReturnDefault() const;
    QUuid addReturnDefault(const QString& name);
    void deleteReturnDefault(const QUuid& id);
    void removePlaceReturn(const QUuid& placeID, int64_t index);
    void applyReturnDefault(const ReturnDefault& place);

    // Steps of the start-up, and the refreshes that follow every change of the library.
    void loadAbleSetTransfer();
    void readReturnDefaults();
    void applyStoredOwnTemplate();
    void loadSoundSettings();
    void startSoundWatcher();
    void refreshTemplatePreview();
    bool ownTemplateHasGroups() const;
    void normalizeTrackOrder();
    bool trackOrderPrecedes(const QString& a, const QString& b) const;
    void refreshCardTags();
    void refreshVersionTags();
    void refreshSongFlags();

    // ---- Build action
    // Builds the running order into a set, or a project when `asProject` is on or a transfer zip
    // is asked for; refuses with one status line when the set could not be right. Returns at
    // once: the build runs as a task that reports progress, can be cancelled until its merge
    // starts, and ends in the status line.
    void build(const std::optional<ALSMerger::ReturnPlan>& returnPlan = std::nullopt,
        const std::optional<QString>& transferZip = std::nullopt);
    // Why a build would be refused now (Live version, own template); nothing when it may go on.
    std::optional<QString> buildRefusal() const;
    // After those checks: a Live 11 set refuses the Live 12 songs of the running order. A song
    // whose version is not known yet has its set's root tag read now.
    std::optional<QString> tooNewRefusal();
    // "Setlist" for an empty name; otherwise the name as typed.
    static QString buildSetName(const QString& setName);
    // The name the built files get: "/" as "_", control characters dropped, blanks trimmed;
    // "Setlist" when nothing is left.
    static QString buildBaseName(const QString& setName);
    // The lower-cased track names the plan routes by name, first its overrides then its direct
    // routes, each once.
    static QSet<QString> plannedTrackNames(const std::optional<ALSMerger::ReturnPlan>& plan);
    // Everything the task needs but the settings it reads at its merge.
    BuildSnapshot buildSnapshot(const QString& outputFolder, const std::optional<ALSMerger::ReturnPlan>& returnPlan,
        const std::optional<QString>& transferZip) const;
    // The set build's options: the snapshot's values and the task's settings as they are now,
    // read in their fixed order.
    MergeOptions buildMergeOptions(const BuildSnapshot& snapshot, bool laneMatchesTitle) const;

    // ---- Build pipeline (the steps the build's worker runs; none touches the model)
    // "<name> (backup yyyy-MM-dd HHmm).<extension>" beside the set, in local time.
    static QString backupPathFor(const QString& setFile, const QDateTime& when);
    // Copies an existing set to its backup path; a backup of the same minute stays as it is.
    // Gives the backup it made; nothing when it made none (no set there, one of that minute
    // already, or a failed copy).
    static std::optional<QString> backupExistingSet(const QString& setFile, const QDateTime& when);
    // A new private folder "Tressom-Build-<random>" (mode 0700) in the temporary folder.
    static QString buildWorkFolderURL();
    struct FinishedSet {
        bool midiClickFound = false;
        SetlistGuideMode::Lanes lanes;
        // Tracks the carried routing changed; none without carried routing.
        std::optional<int64_t> routingChanges;
        // Why the finished set could not be read or saved.
        std::optional<QString> failure;
    };
    // Finishes a built set for the stage in one load and one save: guide-lane mode, guide and
    // click racks refilled from the sound settings, guide Simplers silent, no solo, tempo audio
    // relinked, then the routing of the set open in Live carried over (tracks the return plan
    // routes by name keep the plan's routing).
    static FinishedSet finishBuiltSet(const QString& setFile, const SoundLibrary& sound, bool audioDefault,
        const QStringList& guideFamilies, const std::optional<SetRouting>& carried, const QSet<QString>& plannedTrackNames,
        const TemplateSongBuilder::GuideRefreshSources& sources = TemplateSongBuilder::GuideRefreshSources::standard());
    // Status-line notes, each starting with " · "; empty when there is nothing to say. The click
    // note says which click the finished set plays when it is not the one chosen, or that it
    // plays none.
    static QString clickNote(bool midiClickDefault, const SetlistGuideMode::Lanes& lanes);
    // One note per warning line of the build: a plan note names the song and what its render
    // did; an arrangement not applied, a loop or a song left out begins with "⚠️ ". The songs
    // left out lead ("⚠️ <title> left out: <reason>"), in running order; the rest follow in
    // the build's order.
    static QStringList buildNotes(const std::vector<SetlistBuilder::Report::Warning>& warnings);
    // How many of the warnings are songs left out (the notes buildNotes puts first).
    static qsizetype leftOutCount(const std::vector<SetlistBuilder::Report::Warning>& warnings);
    // The first three notes, then how many more there are.
    static QString buildNotesFragment(const QStringList& notes);
    // The failure of a set that was built but could not be finished, its reason after.
    static QString unfinishedText(const QString& reason);
    static QString ableSetNote(bool carried, bool templateFolderSet);
    static QString cueNote(const QString& voice, int copied);
    static QString transferNote(int64_t bytes, const QStringList& missingStems, const QStringList& leftOut = {});
    // "2 stems<notFound>: A/Kick.wav, B/Bass.wav", five names at most, then " and N more".
    static QString missingStemsText(const QStringList& names, const QString& notFound);
    // The AbleSet material, cue recordings, set card and song copies of a project build; the
    // AbleSet note followed by the cue note, each with a line for a folder of the project's own
    // that was found replaced by a link (and is a folder again).
    static QString addProjectExtras(const BuildSnapshot& snapshot, const QString& project, const QString& setFile,
        const std::vector<size_t>& leftOut = {});
    // Build tasks not yet ended (a model released during a build does not wait for them).
    static int buildTasksRunning();

    // ---- Build completion
    struct BuildResult {
        QString setFile;
        // The project folder; empty for a single set.
        QString project;
        // The notes in the order the status line shows them.
        QString notes;
        // Every build note, for the status line's tooltip.
        QStringList buildNotes;
        // Songs of the running order the set was built without.
        int64_t songsLeftOut = 0;
        // The transfer zip lacks audio the set plays: the line is a warning.
        bool stemsMissing = false;
    };
    void completeBuild(const BuildSnapshot& snapshot, const BuildResult& result);
    // The build stopped: `merging` goes off and the status shows the reason.
    void failBuild(const QString& description);
    // Outside Live mode, or without `openInLive`, shows the target in the file manager; in Live
    // mode records the built sections as baselines and opens the set in Live.
    void openOrRevealBuild(const QString& setFile, const QString& revealTarget, bool openInLive);

private:
    // Marks the work stoppable and hands the snapshot to a build worker.
    void startBuildTask(BuildSnapshot snapshot);
    // Gives the memory the ended build freed back to the system, in the background.
    void releaseBuildMemory();

public:

    // ---- Section editor
    // Where the waveform peaks of songs are kept on disk.
    QString waveformCacheFolder() const { return m_applicationSupport + QLatin1Char('/') + WaveformPeaks::cacheFolderName; }

signals:
    void liveModeChanged();
    void liveRebuildItemsChanged();
    void songsChanged();
    void versionTagsChanged();
    void guideKindsChanged();
    void mtFlagsChanged();
    void headerFailuresChanged();
    void readFailuresChanged();
    void itemsChanged();
    void addingSongChanged();
    void setNameChanged();
    void statusChanged();
    void statusNotesChanged();
    void mergingChanged();
    void cancellableChanged();
    // Progress of a build or import: done of total (steps or bytes) and what is being done.
    void workProgress(qint64 done, qint64 total, const QString& message);
    void preparingReturnsChanged();
    void songsFolderChanged();
    void songsFolderProblemChanged();
    // A scan of the songs folder handed the model its songs (the same ones or none included).
    void scanEnded();
    void outputFolderChanged();
    void templateFolderChanged();
    void recentsChanged();
    void hasCreatedSetChanged();
    void asProjectChanged();
    void liveVersionChanged();
    void useAUPitchTransposeChanged();
    void preserveColorsChanged();
    void setBaseChanged();
    void keepLocatorNamesChanged();
    void tagsInTitlesChanged();
    void defaultGapBarsChanged();
    void templateSharesTracksChanged();
    void ownTemplateChanged();
    void ownTemplateInfoChanged();
    void templateMapChanged();
    void templateSongMapsChanged();
    void templatePreviewChanged();
    void previewingTemplateChanged();
    void templateNoticeChanged();
    void trackMergeChanged();
    void controlMergeChanged();
    void controlOrderChanged();
    void keepSeparateChanged();
    void noShiftByNameChanged();
    void promoteChanged();
    void trackColorsChanged();
    void nameColorDefaultChanged();
    void trackOrderChanged();
    void familyOrderPrefChanged();
    void trackGroupAssignChanged();
    void memberOrderPrefChanged();
    void collapseToOneGroupChanged();
    void finalReturnsChanged();
    void songReturnRowsChanged();
    void songTrackRowsChanged();
    void returnDefaultsChanged();
    void activeReturnDefaultIDChanged();
    void stemsOutputChanged();
    void clickOutputChanged();
    void guideOutputChanged();
    void outputCountChanged();
    void clickDefaultChanged();
    void searchChanged();
    void keyFilterOnChanged();
    void targetPCChanged();
    void keyTolChanged();
    void bpmFilterOnChanged();
    void tagFilterChanged();
    void targetBPMChanged();
    void bpmTolChanged();
    void controlIssueChanged();
    // Progress of the songs-folder scan: entries done of total, and the entry's name.
    void scanProgress(int done, int total, const QString& name);
    // Progress of reading the songs' returns: songs done of total, and the song's title.
    void returnsProgress(int done, int total, const QString& title);

public:
    // One row of the settings table (key, stored form, read rule, write).
    struct Setting;

private:
    static const std::vector<Setting>& settings();
    // Writes the property's current value under its key.
    void writeSetting(const QString& key);
    void readSettings();

    template <class T>
    void publish(T& member, const T& value, void (ZelkModel::*signal)(), void (ZelkModel::*handler)() = nullptr)
    {
        member = value;
        emit(this->*signal)();
        if (handler)
            (this->*handler)();
    }
    void assignDefaultGapBars(int64_t bars);
    void saveReturnDefaults();
    void ownTemplateDidSet();
    void persistTemplateMap();
    void persistTemplateSongMaps();
    void applyReturnReads(const std::vector<std::pair<QString, ReturnSong>>& reads);
    void activeReturnDefaultIDDidSet();

    // Change handlers.
    void songsDidSet();
    void itemsDidSet();
    void statusDidSet();

    void startScan(const QString& folder, bool report);
    // Whether the scan tells of this step of its entries.
    static bool reportsProgress(int done, int total);
    // A scan's songs: a large library arriving in an empty one joins it in batches, one per turn
    // of the event loop, so the window's thread answers between them; then the scan's end.
    struct ScannedSongs;
    void takeScannedSongs(std::vector<Song> songs, bool report);
    void addScannedBatch(const std::shared_ptr<ScannedSongs>& scanned);
    // Whether the library is still as the scan's batches left it.
    bool scannedSongsCurrent(const ScannedSongs& scanned) const;
    // After the last batch: the library's refreshes, and the scan's end.
    void scannedSongsAdded(const std::shared_ptr<ScannedSongs>& scanned);
    void scanApplied(int64_t count, bool report);
    // Adds songs at the library's end.
    void appendSongs(std::vector<Song> batch);
    // Notes the songs' titles; true when one of them is a title another song had already.
    bool noteTitles(std::vector<Song>::const_iterator first, std::vector<Song>::const_iterator last);
    static constexpr size_t songsBatch = 1000;
    // The first batch lays out the empty list afresh and makes the rows on screen: it is kept
    // small, for that turn and the first paint after it to stay short.
    static constexpr size_t firstSongsBatch = 250;
    // The whole reads of sets told since the last call, on the model's thread, in one change: a
    // failure of a song's set is kept, and a kept failure goes once its file changed.
    void applySetReads();
    SetItem newSongItem(const Song& song) const;
    void requestProbes(const Song& song);
    void warmPeaks();
    void loadRecents();

    Environment m_environment;
    // A setting that could not be saved (full disk, read-only folder): one status line with the
    // system's reason; the property keeps its value for this run.
    void settingsNotSaved(const QString& reason);
    int m_defaultsListener = 0;
    int m_readListener = 0;
    // The reads told by the listener on the reading threads, waiting for applySetReads.
    struct SetReads {
        struct Read {
            QUrl set;
            std::optional<ReadReason> failure;
            FileStamp stamp;
        };
        std::mutex mutex;
        std::vector<Read> pending;
        // True for the first read since the last take: its teller asks for the apply.
        bool add(Read read);
        std::vector<Read> take();
    };
    SetReads m_setReads;
    int64_t m_defaultGapBars = 1;
    bool m_suppressRemember = false;
    QSet<SongKey> m_peaksWarmed;
    std::vector<SetItem> m_parkedItems;
    QString m_parkedSetName;
    std::optional<SetCard::Resolved> m_setCard;
    QString m_setCardPath;
    // Counts the open set's adoptions: a sync started by an earlier one mirrors what that one
    // knew (a card read since is missing from it) and applies nothing.
    uint64_t m_adoptionGeneration = 0;
    std::shared_ptr<std::atomic<bool>> m_stopFlag;
    QString m_applicationSupport;
    QString m_currentReturnSignature;
    uint64_t m_previewGeneration = 0;
    struct ReturnReadCache;
    std::shared_ptr<ReturnReadCache> m_returnReads;
    struct ReturnEvent;
    // The recents file did not decode at start-up: it is kept aside before the first write.
    bool m_recentsUnreadable = false;

    QThreadPool m_pool;
    // One counter per kind of work: a result whose number is no longer current is dropped.
    uint64_t m_scanGeneration = 0;
    int m_workUnderWay = 0;
    struct ScanEvent;
    QFutureWatcher<ScanEvent>* m_scanWatcher = nullptr;

    // ---- Sound settings and the shared sound library
public:
    using PadFamilies = std::map<QString, QString>;
    using PadPitches = std::map<QString, int>;
    using PadMutes = std::map<QString, bool>;
    using AbleSetTransfer = SoundLibrary::AbleSetTransfer;
    // Each change is written into "sound-library.json" at once.
    ZELK_PUBLISHED(std::optional<QString>, soundPackPath, setSoundPackPath);
    // A change also recomputes the guide conflicts.
    ZELK_PUBLISHED(QString, guideVoice, setGuideVoice);
    ZELK_PUBLISHED(QString, clickFamily, setClickFamily);
    ZELK_PUBLISHED(PadFamilies, clickPadFamilies, setClickPadFamilies);
    ZELK_PUBLISHED(PadPitches, clickPitches, setClickPitches);
    ZELK_PUBLISHED(PadMutes, clickPadMutes, setClickPadMutes);
    ZELK_PUBLISHED(QStringList, guidePadOrder, setGuidePadOrder);
    ZELK_PUBLISHED(AbleSetTransfer, ableSetTransfer, setAbleSetTransfer);

public:
    // Reads the file, puts the model's values over its own, writes it, and hands the watcher
    // what was written. Writes nothing while a library from disk is applied.
    void saveSoundSettings();
    // A library another program wrote: only the values that differ are assigned.
    void applySharedSoundLibrary(const SoundLibrary& library);
    void refreshGuideFamilies();
    // The sound settings as the model holds them; reads nothing from disk.
    SoundLibrary soundSettingsSnapshot() const;
    // The guide samples folder: the pack path when set, else the data folder's "Guide Samples".
    QString guideSamplesRoot() const;
    // Nothing when the folder holds no recordings.
    std::optional<GuidePack::Pack> guidePack() const;
    const SoundLibraryWatcher* soundWatcher() const { return m_soundWatcher.get(); }

signals:
    void soundPackPathChanged();
    void guideVoiceChanged();
    void clickFamilyChanged();
    void clickPadFamiliesChanged();
    void clickPitchesChanged();
    void clickPadMutesChanged();
    void guidePadOrderChanged();
    void ableSetTransferChanged();
    // The guide family folders on disk changed.
    void guideFamiliesChanged();

private:
    QString userLibrary() const;
    void soundSettingDidSet();
    void guideVoiceDidSet();
    // The status line for a sound library whose values in `resets` were reset.
    void reportSoundLibraryResets(const QStringList& resets);
    std::unique_ptr<SoundLibraryWatcher> m_soundWatcher;
    bool m_applyingShared = false;
    // Start-up assigns seven settings; they are written once at its end.
    bool m_holdingSoundSaves = false;
    QStringList m_lastFamilies;

    // ---- Song probes and guide conflicts
public:
    using Availability = GuideClickDetector::Availability;
    using KeyAvailability = QHash<QString, Availability>;
    using KeyProfiles = QHash<QString, SongGuideProfile>;
    using KeyConflicts = QHash<QString, std::vector<GuideConflict>>;
    // Keyed by the song's URL text; entries are never removed.
    ZELK_PUBLISHED(KeyAvailability, midiAvail, setMidiAvail);
    ZELK_PUBLISHED(KeyProfiles, guideProfiles, setGuideProfiles);
    // One entry per profiled song, an empty list when it has no conflict.
    ZELK_PUBLISHED(KeyConflicts, guideConflicts, setGuideConflicts);

public:
    void receiveMIDIAvailability(const QString& key, const Availability& availability);
    void receiveGuideProfile(const QString& key, const SongGuideProfile& profile);
    void recomputeGuideConflicts();
    bool midiAvailability(const SetItem& item) const;
    bool midiClickAvailability(const SetItem& item) const;
    bool forcedAudioClick(const SetItem& item) const;
    std::vector<GuideConflict> itemGuideConflicts(const SetItem& item) const;
    // The guide families of the profiled songs of the running order, each once, sorted.
    QStringList runningOrderGuideFamilies() const;
    // Probes queued or running.
    int probesUnderWay() const { return m_probesUnderWay; }
    bool conflictsPassUnderWay() const { return m_conflictsPassUnderWay; }

signals:
    void midiAvailChanged();
    void guideProfilesChanged();
    void guideConflictsChanged();

private:
    void scheduleProbeFlush();
    void flushProbeResults();
    void runConflictCheck(uint64_t pass);
    void queueProbe(std::function<void()> body);
    QThreadPool m_probePool;
    int m_probesUnderWay = 0;
    KeyAvailability m_pendingMIDI;
    KeyProfiles m_pendingProfiles;
    QTimer* m_probeFlush = nullptr;
    QTimer* m_conflictsWait = nullptr;
    uint64_t m_conflictsPass = 0;
    bool m_conflictsPassUnderWay = false;

    // ---- Per-song caches
public:
    // A song card's values for the library, with the card file's date when read.
    struct CardTags {
        std::filesystem::file_time_type date;
        QStringList tags;
        bool inTitle = true;
        std::optional<QString> color;
        friend bool operator==(const CardTags&, const CardTags&) = default;
    };
    using CardTagResults = QHash<SongKey, CardTags>;
    const CardTagResults& cardTagCache() const { return m_cardTagCache; }
    void applyCardTagResults(const std::vector<SongKey>& songs, const CardTagResults& results);
    bool cardTagsChanged(const SongKey& song, const CardTagResults& results) const;
    void applyCardTagsToLibrary();
    // (path, display name) of the songs whose lyrics can be followed: the given song, the
    // running order's songs, then the library's, each once.
    std::vector<std::pair<QString, QString>> lyricsSongChoices(const std::optional<Song>& song) const;
    // The running order's own arrangement of the song, then the card's named ones.
    std::vector<std::pair<QString, std::vector<TemplateSongBuilder::ArrangedSection>>> lyricsArrangementChoices(const QString& path) const;

private:
    // The pass over the library's sets: on every core, its results published at most this often
    // and for at most this many songs at a time.
    static constexpr std::chrono::milliseconds libraryProbeFlushInterval { 100 };
    static constexpr size_t libraryProbeBatch = 150;
    struct LibraryProbeResults;
    struct LibraryProbeStore;
    struct LibraryProbePass;
    struct LibraryProbeInbox;
    void scheduleLibraryProbeFlush();
    void startLibraryProbeTasks(const std::shared_ptr<LibraryProbePass>& pass);
    void flushLibraryProbes();
    void publishLibraryProbes(const LibraryProbeResults& results);
    void finishLibraryProbePass(const std::shared_ptr<LibraryProbePass>& pass);
    // Once all its results are published, a pass lets its songs go and keeps its answers.
    void libraryProbePassPublished(std::shared_ptr<LibraryProbePass> pass);
    std::vector<std::shared_ptr<LibraryProbePass>> m_passesPublishing;
    // The passes still reading, which songs coming on screen go to the front of.
    std::vector<std::weak_ptr<LibraryProbePass>> m_libraryPasses;
    std::vector<SongKey> m_songsOnScreen;
    // Writes what the passes learnt of the library's sets, when anything changed.
    void keepLibraryProbes();
    QThreadPool m_libraryPool;
    std::shared_ptr<std::atomic<bool>> m_libraryStop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<LibraryProbeInbox> m_libraryInbox;
    std::shared_ptr<LibraryProbeStore> m_probeStore;
    QTimer* m_libraryFlush = nullptr;
    CardTagResults m_cardTagCache;
    // Case-folded titles that more than one library song has; their rows name their folders.
    QSet<QString> m_sharedTitles;
    // Every library song's case-folded title.
    QSet<QString> m_titles;
    std::optional<size_t> m_songsAddedFrom;
    std::optional<std::vector<size_t>> m_songsChangedAt;
    // The indexes of the songs whose values differ, when the songs are the library's own in the
    // same order under the same titles; nothing otherwise.
    std::optional<std::vector<size_t>> songsChangedIn(const std::vector<Song>& songs) const;
    const std::vector<SongKey>* m_songsBeingAnswered = nullptr;

    // ---- Control-issue pass
public:
    // Restarts the debounced review of the running order's control lanes.
    void scheduleControlIssuePass();

private:
    void runControlIssueReview(uint64_t pass, const QStringList& setPaths);
    QTimer* m_controlIssueWait = nullptr;
    uint64_t m_controlIssuePass = 0;
    QStringList m_controlIssuePaths;

    // ---- Track Lanes page: its readings and renames, run as the model's work
public:
    using LaneReviewReader = std::function<SetlistLanes::ControlReview(const QStringList&)>;
    using SongGroupsReader = std::function<std::vector<SetlistLanes::SongGroup>(const QStringList&)>;
    using LaneRenamer = std::function<int64_t(const QStringList&, const QString&, const QString&, const QString&)>;
    struct LaneRename {
        QString from;
        QString to;
        QString kind;
    };
    // Reads the songs' control-lane review, then their song groups, one after the other off the
    // model's thread. Each result reaches the receiver only while it lives and while no newer
    // reading has started.
    void readControlLanes(const QStringList& songURLs, LaneReviewReader review, SongGroupsReader groups, QObject* receiver,
                          std::function<void(SetlistLanes::ControlReview)> reviewed,
                          std::function<void(std::vector<SetlistLanes::SongGroup>)> grouped);
    // Writes the renames into the song sets one after another off the model's thread and hands
    // the number of files written to the receiver. They finish even when the receiver has gone;
    // then the control check runs here, as the receiver would have run it.
    void renameControlLanes(const QStringList& songURLs, std::vector<LaneRename> renames, LaneRenamer rename, QObject* receiver,
                            std::function<void(int64_t)> done);

private:
    uint64_t m_laneReading = 0;

    // ---- Opening built sets and importing transfers
public:
    // Open Set: a built set's ".als" or project folder, chosen in a panel.
    void openSet();
    void startOpeningSet(const QString& projectFolder);
    // Import a Transfer: a transfer zip, unpacked into the songs and output folders.
    void importTransfer();
    Draft draftFromCard(const SetCard::Resolved& card) const;
    void openDraft(const Draft& draft);
    // Song folder name (lower-cased) -> folder, for every library song.
    QMap<QString, QString> libraryFolderMap() const;

private:
    void openSetFromCard(const QString& projectFolder, std::optional<SetCard::Resolved> card);
    void continueImport(const QString& zip);
    void runImport(const QString& zip, const QString& songsFolder, const QString& destination, const QMap<QString, QString>& map);
    void finishImport(const SetTransfer::Imported& imported, const std::optional<SetCard::Resolved>& card);
    std::optional<SetCard::Resolved> loadSetCard(const QString& projectFolder) const;
    // Runs once the next scan of the songs folder has been applied.
    void afterNextScan(std::function<void()> then);
    std::vector<std::function<void()>> m_afterScan;
};
