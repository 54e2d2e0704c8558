// The running order in Live mode: entering parks the user's order, adopting matches the set
// open in Live to the library, the sync reads each song's sections from Live, leaving gives the
// parked order back.
#include "model/ZelkModel.h"

#include "card/CardIO.h"
#include "document/LoopNames.h"
#include "foundation/Text.h"
#include "library/FolderName.h"
#include "live/ZelkLiveModel.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

using Section = TemplateSongBuilder::ArrangedSection;

// The state of one sync, shared by the fetch callbacks that hand it on until applyLiveSync uses
// it. It holds its own data because the adoption that began it has ended by then.
struct ZelkModel::LiveSync {
    std::vector<LiveSongInfo> list;
    // Keyed by index in `list`, as `lanes` is, so a song played twice keeps two separate entries.
    std::shared_ptr<const MatchedSongs> matched;
    std::shared_ptr<ClickLoopPool> pool;
    ParkedBySong parked;
    RememberedBySong remembered;
    bool keepsTrailingLoops = false;
    // The adoption this run belongs to; applyLiveSync drops the run once a later one has begun.
    uint64_t adoption = 0;
    // An index without an entry had no lane to ask for, or its read failed.
    std::map<int64_t, std::vector<LiveSectionInfo>> lanes;
    // The next song-list index to look at.
    size_t next = 0;
    // Whether the lanes were asked for together, in one read.
    bool together = false;
};

namespace {

QString slashed(QString text)
{
    return text.replace(QLatin1Char('_'), QLatin1Char('/'));
}

// The library title's normal form.
QString titleForm(const QString& title)
{
    // Has to give the same form as liveMatchingKey, since matchSongs compares the two for
    // equality: "Either_Or" becomes "either/or".
    return slashed(title).toLower();
}

// The name an item shows instead of the library title, when Live's name says more.
QString titleOverrideFor(const LiveSongInfo& info, const Song& song)
{
    // A difference in case or between "_" and "/" is no override. For the library title "Hello",
    // Live's "HELLO" gives nothing while "Hello #slow" is kept as the shown name.
    const QString shown = slashed(info.n.trimmed());
    return shown.toLower() == titleForm(song.title) ? QString() : shown;
}

} // namespace

// Null when there is no link or no Live is bound. The pointer owns nothing, so the callbacks below
// ask for it again after a wait instead of holding on to it.
ZelkLiveModel* ZelkModel::liveModel() const
{
    return m_environment.live ? m_environment.live->liveModel().get() : nullptr;
}

void ZelkModel::setLiveBaselines(const LiveBaselines& value)
{
    publish(m_liveBaselines, value, &ZelkModel::liveBaselinesChanged);
}

// Outer blanks and hashtags go first, then slashes and case are evened out. Title aliases are
// looked up under this same form.
QString ZelkModel::liveMatchingKey(const QString& name)
{
    return slashed(LibraryScanner::extractHashtags(tressom::trimSpacesTabs(name)).rest).toLower();
}

// Gives an empty text for an unsaved set, which switches off both the lookup by name and the
// renaming. "Gig (backup 2).als" gives "Gig": the extension must go first, because the backup
// pattern matches at the end of the name.
QString ZelkModel::openSetBaseName(const LiveScene& scene)
{
    const QString name = scene.displayName();
    if (name == QLatin1String("Untitled"))
        return QString();
    QString base = name;
    if (const qsizetype dot = base.lastIndexOf(QLatin1Char('.')); dot >= 0)
        base = base.left(dot);
    static const QRegularExpression backup(QStringLiteral("\\s*\\(backup [^)]*\\)\\s*$"));
    if (const QRegularExpressionMatch match = backup.match(base); match.hasMatch())
        base = base.left(match.capturedStart(0));
    return base;
}

// ---- Entering and leaving ----------------------------------------------------------------------

void ZelkModel::enterLiveMode()
{
    // Taken before the open set is adopted, since adoptOpenSet replaces the items and may rename
    // the set. leaveLiveMode gives both back, and adoption takes hints from the parked items in
    // the meantime.
    m_parkedItems = m_items;
    m_parkedSetName = m_setName;
    ZelkLiveModel* live = liveModel();
    if (live)
        live->setPreferredMajor(m_liveVersion == LiveVersion::live12 ? 12 : 11);
    setLiveMode(true);
    if (live)
        live->readScene(adoptOpenSetWeakly());
}

// The scene can arrive after the model is gone; the weak pointer then makes the call do nothing.
std::function<void(const LiveScene&)> ZelkModel::adoptOpenSetWeakly()
{
    QPointer<ZelkModel> weak(this);
    return [weak](const LiveScene& scene) {
        if (weak)
            weak->adoptOpenSet(scene);
    };
}

// Adopts the scene the Live mode model already has, without asking Live again. Outside Live mode,
// or with no scene held, nothing happens.
void ZelkModel::adoptHeldScene()
{
    ZelkLiveModel* live = liveModel();
    if (m_liveMode && live && live->scene())
        adoptOpenSet(*live->scene());
}

void ZelkModel::leaveLiveMode()
{
    setLiveMode(false);
    // With nothing parked and no card, the order goes back to empty, as it was on entering.
    if (!m_parkedItems.empty() || !m_setCard) {
        setItems(m_parkedItems);
        setSetName(m_parkedSetName);
    } else {
        // Reopened from its card with nothing parked: the open set's order is the one to keep.
        pointOutputAtCardProject();
    }
    if (ZelkLiveModel* live = liveModel())
        live->setUnmatched({});
}

// ---- Adopting -----------------------------------------------------------------------------------

std::optional<LiveMirror::Hint> ZelkModel::liveHint(const Song& song, const ParkedBySong& parked, const RememberedBySong& remembered) const
{
    // The parked item wins over the remembered entry for the same song. The last field of the hint
    // is for click loops, so it stays empty here.
    const QString key = urlText(song.id);
    if (const auto item = parked.find(key); item != parked.end()) {
        const SetItem& p = item->second;
        return LiveMirror::Hint { p.sections, p.transition, p.viaAbleSet, p.arrangement, std::nullopt };
    }
    if (const auto entry = remembered.find(key); entry != remembered.end()) {
        const Draft::Entry& e = entry->second;
        // Fields the entry lacks get the same defaults as a song with no hint: no sections, a gap
        // of 1 and no arrangement.
        return LiveMirror::Hint { e.sections.value_or(std::vector<Section> {}), e.transition.value_or(SongTransition::gap(1)),
            e.viaAbleSet.value_or(false), e.arrangement.value_or(QString()), std::nullopt };
    }
    return std::nullopt;
}

// What one adoption of the open set works out, step by step, in the order the driver takes them.
struct ZelkModel::Adoption {
    // Lives on the stack for one adoptOpenSet call, so the two references are good only that long.
    // Work put off to a timer has to copy what it needs.
    ZelkModel& model;
    const LiveScene& scene;
    ZelkLiveModel* live = nullptr;
    // Empty when the open set is unsaved.
    QString base;
    std::vector<LiveSongInfo> list;
    // Keyed by index in `list`. Click loops are in neither this nor `unmatched`.
    std::shared_ptr<MatchedSongs> matched = std::make_shared<MatchedSongs>();
    QSet<QString> unmatched;
    ParkedBySong parked;
    std::vector<Draft::Entry> rememberedEntries;
    RememberedBySong remembered;
    std::shared_ptr<ClickLoopPool> pool = std::make_shared<ClickLoopPool>();
    bool keepsTrailingLoops = false;
    // Tells sayLimits that the model's status now holds the line about the switched version, which
    // must not be lost.
    bool switched = false;

    void lookUpSetCard();
    void matchSongs();
    void parkItems();
    void rememberEntries();
    const Draft* rememberedDraft() const;
    void poolClickLoops();
    std::vector<SetItem> matchedItems() const;
    void startSync();
    void followConnectedLive();
    void sayLimits();
    void probeSongs();
};

// The steps build on each other: rememberEntries needs the name and the matches, and the
// click-loop pool and the items need the parked and remembered entries. The items set here come
// from the hints alone; the sync started afterwards replaces them with what Live reports.
void ZelkModel::adoptOpenSet(const LiveScene& scene)
{
    Adoption adoption { *this, scene, liveModel() };
    adoption.lookUpSetCard();
    adoption.base = openSetBaseName(scene);
    adoption.matchSongs();
    adoption.parkItems();
    adoption.rememberEntries();
    adoption.poolClickLoops();
    adoption.keepsTrailingLoops = scene.bridgeVersionNumber() >= 7;
    setItems(adoption.matchedItems());
    adoption.startSync();
    adoption.followConnectedLive();
    adoption.sayLimits();
    // An unsaved set keeps the name the model has now.
    if (!adoption.base.isEmpty())
        setSetName(adoption.base);
    adoption.probeSongs();
}

// The set card of the open set's folder, looked up once per set.
void ZelkModel::Adoption::lookUpSetCard()
{
    if (!scene.path || scene.path->isEmpty() || *scene.path == model.m_setCardPath)
        return;
    const QString path = *scene.path;
    // Noted before the card is read, so that the second adoption, made once the card is in, stops
    // at the test above instead of loading the card again without end.
    model.m_setCardPath = path;
    // Dropped before looking for a new one: matchSongs and rememberEntries would otherwise use the
    // former set's card for a folder that has none.
    model.m_setCard.reset();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(SetCard::cardFileURL(folder)))
        return;
    // After this adoption has finished; the card, once read, adopts the scene again.
    QPointer<ZelkModel> weak(&model);
    QTimer::singleShot(0, &model, [weak, folder, path] {
        if (weak)
            weak->reloadSetCard(folder, path);
    });
}

// Matching the open set's songs to the library, then to the held card; the waiting rebuilds and
// the baselines belong to the set adopted before.
void ZelkModel::Adoption::matchSongs()
{
    list = scene.songList();
    const QMap<QString, QString> aliases = live ? live->titleAliases() : QMap<QString, QString>();
    for (size_t i = 0; i < list.size(); ++i) {
        const LiveSongInfo& info = list[i];
        if (info.isClickLoop())
            continue;
        QString key = liveMatchingKey(info.n);
        // An alias leads from Live's name to a library title, and its value is compared as it is,
        // so it must already be in titleForm's form.
        if (const auto alias = aliases.find(key); alias != aliases.end())
            key = alias.value();
        std::optional<Song> song;
        // The first library song with the title wins when several share it. The held card is asked
        // only when the library has none.
        for (const Song& candidate : model.m_songs) {
            if (titleForm(candidate.title) == key) {
                song = candidate;
                break;
            }
        }
        if (!song)
            song = model.cardSongNamed(key);
        if (song)
            matched->emplace(int64_t(i), *song);
        else
            unmatched.insert(key);
    }
    if (live)
        live->setUnmatched(unmatched);
    model.setLiveRebuildItems({});
    model.setLiveBaselines({});
}

void ZelkModel::Adoption::parkItems()
{
    // The first item is kept for a song that stands in the order more than once, so its hint
    // serves each place the song is played.
    for (const SetItem& item : model.m_parkedItems)
        parked.emplace(urlText(item.song.id), item);
}

// What the application remembers of this set: its card, a recent set of its name, or a recent
// set of exactly these songs.
void ZelkModel::Adoption::rememberEntries()
{
    // A held card settles the matter: the recent sets aren't looked at, even if the card has no
    // entries.
    if (model.m_setCard) {
        const auto& entries = model.m_setCard->card.entries;
        for (size_t j = 0; j < entries.size(); ++j) {
            const SetCard::Entry& e = entries[j];
            Draft::Entry entry;
            // Resolved songs are found by the entry's position. Their own address is preferred to
            // the one written in the card, because liveHint looks entries up by the address of the
            // matched library song.
            const auto resolved = model.m_setCard->songs.find(int(j));
            entry.url = resolved != model.m_setCard->songs.end() ? urlText(resolved->second.id) : e.url.value_or(QString());
            entry.transpose = e.transpose;
            entry.transition = e.transition;
            entry.arrangement = e.arrangement;
            entry.sections = e.sections;
            entry.viaAbleSet = e.viaAbleSet;
            entry.clickLoop = e.clickLoop;
            if (!e.titleOverride.isEmpty())
                entry.titleOverride = e.titleOverride;
            rememberedEntries.push_back(entry);
        }
    } else if (const Draft* found = rememberedDraft()) {
        // Copied, because the pointer leads into m_recents.
        rememberedEntries = found->entries;
    }
    for (const Draft::Entry& entry : rememberedEntries)
        remembered.emplace(entry.url, entry);
}

// A recent set of the open set's name, else one of exactly the matched songs.
const Draft* ZelkModel::Adoption::rememberedDraft() const
{
    // The name is tried on the whole list before any songs are compared, so a set of the same name
    // wins over an earlier one with the same songs.
    if (!base.isEmpty())
        for (const Draft& draft : model.m_recents)
            if (draft.setName == base)
                return &draft;
    // Compared as sets, so order and repeats don't count: a recent set playing A, B, A fits an
    // open set with A and B. With nothing matched, a recent set of click loops alone fits too.
    QSet<QString> matchedURLs;
    for (const auto& [index, song] : *matched)
        matchedURLs.insert(urlText(song.id));
    for (const Draft& draft : model.m_recents) {
        QSet<QString> urls;
        for (const Draft::Entry& entry : draft.entries)
            if (!entry.clickLoop)
                urls.insert(entry.url);
        if (urls == matchedURLs)
            return &draft;
    }
    return nullptr;
}

// Parked loops go in first, and takeClickLoop takes the first of a name, so they are used before
// remembered ones.
void ZelkModel::Adoption::poolClickLoops()
{
    for (const SetItem& item : model.m_parkedItems)
        if (item.clickLoop)
            pool->push_back(*item.clickLoop);
    for (const Draft::Entry& entry : rememberedEntries)
        if (entry.clickLoop)
            pool->push_back(*entry.clickLoop);
}

// Makes a first order from the matched songs and their hints. Click loops are missing from it
// until applyLiveSync puts them in from the pool.
std::vector<SetItem> ZelkModel::Adoption::matchedItems() const
{
    std::vector<SetItem> items;
    for (const auto& [index, song] : *matched) {
        const LiveSongInfo& info = list[size_t(index)];
        const std::optional<LiveMirror::Hint> hint = model.liveHint(song, parked, remembered);
        SetItem item(song, info.p, hint ? hint->transition : SongTransition::gap(1), hint ? hint->arrangement : QString(),
            hint ? hint->sections : std::vector<Section> {}, hint ? hint->viaAbleSet : false, std::nullopt);
        item.titleOverride = titleOverrideFor(info, song);
        items.push_back(std::move(item));
    }
    return items;
}

// The sync starts once this adoption has returned, and only while the model exists.
void ZelkModel::Adoption::startSync()
{
    QPointer<ZelkModel> weak(&model);
    // Raising the number makes any sync still running for an earlier adoption void.
    const uint64_t adoption = ++model.m_adoptionGeneration;
    // Everything is captured by copy or shared pointer, as the Adoption and the scene it refers to
    // are gone when the timer fires.
    QTimer::singleShot(0, &model, [weak, list = list, matched = matched, pool = pool, parked = parked, remembered = remembered,
                                      keepsTrailingLoops = keepsTrailingLoops, adoption] {
        if (weak)
            weak->syncOpenSet(list, matched, pool, parked, remembered, keepsTrailingLoops, adoption);
    });
}

// Build for the Live that is connected.
void ZelkModel::Adoption::followConnectedLive()
{
    if (!scene.live)
        return;
    // Only the leading digits count: "12.1.5" gives 12. A text that doesn't begin with a digit
    // leaves the version mode alone.
    QString digits;
    for (const QChar c : *scene.live) {
        if (!c.isDigit())
            break;
        digits += c;
    }
    bool ok = false;
    const qlonglong major = digits.toLongLong(&ok);
    if (digits.isEmpty() || !ok)
        return;
    // Versions below 11 also build as Live 11, the lower of the two modes.
    const LiveVersion wanted = major >= 12 ? LiveVersion::live12 : LiveVersion::live11;
    if (model.m_liveVersion == wanted)
        return;
    model.setLiveVersion(wanted);
    model.setStatus(QStringLiteral("Switched to Live ") + (wanted == LiveVersion::live12 ? QStringLiteral("12") : QStringLiteral("11"))
        + QStringLiteral(" mode to match the Ableton you're connected to."));
    switched = true;
}

// What this Live cannot do for the views, said once per adoption.
void ZelkModel::Adoption::sayLimits()
{
    QString limits;
    if (!scene.renamesLocators())
        limits += QStringLiteral(" Live ") + (scene.liveMajor() ? QString::number(*scene.liveMajor()) : QString())
            + QStringLiteral(" can't rename locators: section flags and song names change with Build & Reapply.");
    if (!scene.path || scene.path->isEmpty())
        limits += QStringLiteral(" This Live doesn't report the open set's file: songs are matched by title, without its set card.");
    // The limits are added to the line already showing instead of replacing it: the switch notice
    // if there was one, else the Live model's status, else the model's own.
    if (!limits.isEmpty())
        model.setStatus((switched ? model.status() : (live ? live->status() : model.status())) + limits);
}

// One probe per song, however often the open set plays it.
void ZelkModel::Adoption::probeSongs()
{
    QSet<QUrl> probed;
    for (const SetItem& item : model.songItems()) {
        if (probed.contains(item.song.id))
            continue;
        probed.insert(item.song.id);
        model.queueSongProbe(item.song.id);
    }
}

// ---- Syncing with the sections Live reports -------------------------------------------------------

std::optional<Section> ZelkModel::takeClickLoop(const QString& name, ClickLoopPool& pool)
{
    // A loop taken is removed, so two click loops of one name in the open set get two different
    // pool entries, in order. It is copied out first because erasing destroys it.
    for (auto it = pool.begin(); it != pool.end(); ++it) {
        if (ArrangementRenderer::loopName(*it).compare(name, Qt::CaseInsensitive) == 0) {
            Section loop = *it;
            pool.erase(it);
            return loop;
        }
    }
    return std::nullopt;
}

void ZelkModel::syncOpenSet(std::vector<LiveSongInfo> list, std::shared_ptr<const MatchedSongs> matched,
    std::shared_ptr<ClickLoopPool> pool, ParkedBySong parked, RememberedBySong remembered, bool keepsTrailingLoops, uint64_t adoption)
{
    auto run = std::make_shared<LiveSync>();
    run->list = std::move(list);
    run->matched = std::move(matched);
    run->pool = std::move(pool);
    run->parked = std::move(parked);
    run->remembered = std::move(remembered);
    run->keepsTrailingLoops = keepsTrailingLoops;
    run->adoption = adoption;
    // Raised once for the whole run, however many fetches it takes, and lowered at the end of
    // fetchNextLane.
    ++m_workUnderWay;
    fetchNextLane(run);
}

namespace {

// An unmatched song gets no item in the end, so its lane isn't read. An empty or reversed span
// isn't asked for either.
bool wantsLane(const LiveSongInfo& info, bool matched) { return (matched || info.isClickLoop()) && info.e > info.t; }

} // namespace

// Starts at most one fetch and returns; the fetch's callback calls it again. Callbacks run on the
// model's thread and the workers get plain copies, so the run needs no lock. When no song is left,
// or Live is no longer bound, it goes on to applyLiveSync.
void ZelkModel::fetchNextLane(std::shared_ptr<LiveSync> run)
{
    ZelkLiveModel* live = liveModel();
    // A bridge that reads many songs' lanes together is asked once: it costs Live what one song's
    // lane costs. Should that read fail, the songs are read one by one.
    if (live && !run->together && live->scene() && live->scene()->bridgeVersionNumber() >= 11) {
        // Set before the read, so a failed one goes to the loop below and isn't tried together
        // again.
        run->together = true;
        std::vector<size_t> wanted;
        std::vector<OSCClient::Span> spans;
        for (size_t i = run->next; i < run->list.size(); ++i) {
            const LiveSongInfo& info = run->list[i];
            if (wantsLane(info, run->matched->count(int64_t(i)))) {
                // `wanted` and `spans` grow in step: the k-th lane of the answer belongs to song
                // wanted[k].
                wanted.push_back(i);
                spans.emplace_back(info.t, info.e);
            }
        }
        if (!wanted.empty()) {
            // Read here and passed by value, so the worker doesn't touch the Live mode model.
            const uint16_t port = live->port();
            const double timeout = live->config().commandTimeout;
            auto* watcher = new QFutureWatcher<OSCClient::Reading<std::vector<std::vector<LiveSectionInfo>>>>(this);
            connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, run, wanted] {
                watcher->deleteLater();
                const auto read = watcher->result();
                if (read.value) {
                    // Live may have been unbound during the wait. The new lanes are added to those
                    // already held, so other songs' sections stay.
                    ZelkLiveModel* now = liveModel();
                    std::map<QString, std::vector<LiveSectionInfo>> lanes = now ? now->sections() : std::map<QString, std::vector<LiveSectionInfo>> {};
                    for (size_t k = 0; k < wanted.size(); ++k) {
                        lanes[run->list[wanted[k]].identity()] = read.value->at(k);
                        run->lanes[int64_t(wanted[k])] = read.value->at(k);
                    }
                    if (now)
                        now->setSections(lanes);
                    // Puts the run past its last song, so the next call applies it at once. After
                    // a failed read `next` stays where it was and the songs are fetched singly.
                    run->next = run->list.size();
                }
                fetchNextLane(run);
            });
            watcher->setFuture(QtConcurrent::run(&m_pool, [port, spans, timeout] { return ZelkLiveModel::fetchLanes(port, spans, timeout); }));
            return;
        }
    }
    // Turns only to pass over songs without a lane to read; the first one that wants a lane starts
    // a fetch and leaves the function.
    while (live && run->next < run->list.size()) {
        const size_t i = run->next;
        const LiveSongInfo& info = run->list[i];
        if (!wantsLane(info, run->matched->count(int64_t(i)))) {
            ++run->next;
            continue;
        }
        // One fetch at a time, off this thread; the thread stays free while it waits.
        const uint16_t port = live->port();
        const double timeout = live->config().commandTimeout;
        const double t = info.t;
        const double e = info.e;
        auto* watcher = new QFutureWatcher<std::optional<std::vector<LiveSectionInfo>>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, run, i] {
            watcher->deleteLater();
            const std::optional<std::vector<LiveSectionInfo>> lane = watcher->result();
            if (lane) {
                if (ZelkLiveModel* now = liveModel()) {
                    std::map<QString, std::vector<LiveSectionInfo>> lanes = now->sections();
                    lanes[run->list[i].identity()] = *lane;
                    now->setSections(lanes);
                }
                run->lanes[int64_t(i)] = *lane;
            }
            // Moves on after a failed read too, so one song can't hold up the rest; it just has no
            // lane in the result.
            run->next = i + 1;
            fetchNextLane(run);
        });
        watcher->setFuture(QtConcurrent::run(&m_pool, [port, t, e, timeout] { return ZelkLiveModel::fetchSections(port, t, e, timeout); }));
        return;
    }
    // Applied before the count drops, so the work isn't reported as done while the items are still
    // the provisional ones.
    applyLiveSync(run);
    --m_workUnderWay;
}

void ZelkModel::applyLiveSync(const std::shared_ptr<LiveSync>& run)
{
    // Only for the set that was fetched, and only from its latest adoption.
    ZelkLiveModel* live = liveModel();
    // The indices in the run count into run->list, so they mean nothing for another song list. The
    // adoption number catches what the list can't: the same set adopted again with newer hints.
    if (!m_liveMode || !live || !live->scene() || live->scene()->songList() != run->list || run->adoption != m_adoptionGeneration)
        return;

    const std::vector<LiveSongInfo>& list = run->list;
    std::map<QString, std::optional<std::vector<TemplateSongBuilder::MapSection>>> maps;
    std::vector<LiveMirror::Input> inputs;
    for (size_t i = 0; i < list.size(); ++i) {
        const LiveSongInfo& info = list[i];
        LiveMirror::Input input;
        input.title = info.n;
        input.isClickLoop = info.isClickLoop();
        input.start = info.t;
        input.songEnd = info.se;
        if (const auto lane = run->lanes.find(int64_t(i)); lane != run->lanes.end())
            input.lane = lane->second;
        if (input.isClickLoop) {
            input.key = info.locatorKey();
            input.hint = LiveMirror::Hint { {}, SongTransition::gap(1), false, QString(), takeClickLoop(info.n, *run->pool) };
        } else if (const auto song = run->matched->find(int64_t(i)); song != run->matched->end()) {
            // Each card is read once per sync.
            const QString url = urlText(song->second.id);
            // A card that can't be read is stored as an empty entry, so it isn't tried again for
            // the song's next appearance.
            if (!maps.count(url)) {
                std::optional<TemplateSongBuilder::SongCard> card = TemplateSongBuilder::readCard(song->second.id.toLocalFile());
                maps[url] = card ? std::optional(card->songMap) : std::nullopt;
            }
            input.map = maps[url];
            input.hint = liveHint(song->second, run->parked, run->remembered);
        }
        // Unmatched songs go in as well, which keeps the inputs in step with the song list; the
        // rows below are traced back to their songs by that index.
        inputs.push_back(std::move(input));
    }

    const std::vector<LiveMirror::Row> rows = LiveMirror::rows(inputs, run->keepsTrailingLoops);

    std::vector<SetItem> items;
    LiveBaselines baselines;
    for (const LiveMirror::Row& row : rows) {
        if (const auto* loop = std::get_if<LiveMirror::ClickLoopRow>(&row)) {
            // A click loop has no library song to be known by, so it gets a new identifier with
            // each sync.
            SetItem item = SetItem::makeClickLoop(loop->loop, QUuid::createUuid());
            item.transition = loop->transition;
            items.push_back(std::move(item));
            continue;
        }
        const LiveMirror::SongRow& songRow = std::get<LiveMirror::SongRow>(row);
        const auto song = run->matched->find(songRow.input);
        // A row for a song the library doesn't have makes no item.
        if (song == run->matched->end())
            continue;
        const LiveSongInfo& info = list[size_t(songRow.input)];
        SetItem item(song->second, info.p, songRow.transition, songRow.arrangement, songRow.sections, songRow.viaAbleSet, std::nullopt);
        item.titleOverride = titleOverrideFor(info, song->second);
        // The identifier must be read before the item is moved into the list below.
        if (songRow.baseline)
            baselines.insert(item.id, *songRow.baseline);
        items.push_back(std::move(item));
    }

    // The baselines are keyed by the identifiers of these new items, so the items go in first.
    setItems(items);
    setLiveBaselines(baselines);
    setLiveRebuildItems({});

    int64_t unreadable = 0;
    // A song without a baseline counts as unread. Click loops never get one and are left out of
    // the count.
    for (const SetItem& item : items)
        if (!item.isClickLoop() && !baselines.contains(item.id))
            ++unreadable;
    if (unreadable >= 1)
        setStatus(QString::number(unreadable) + (unreadable == 1 ? QStringLiteral(" song") : QStringLiteral(" songs"))
            + QStringLiteral(" in the open set couldn't be read against the library. Live edits to their sections take a Build & Reapply."));
}
