/*
 * Keeps the model in step with a running Live: a ping loop picks the port to talk to, and scene
 * reads on that port fill the scene, the status line and, song by song, the original keys.
 * Blocking exchanges go through runDetached to the model's pool and their results return through
 * onMain, so the published fields change on the model's own thread without a lock. The port a read
 * uses is copied before its task starts. Tasks hold a shared reference, so the model has to come
 * from create(). The title aliases stand apart and work directly on the user defaults.
 */
#include "live/ZelkLiveModel.h"

#include "foundation/UserDefaults.h"
#include "library/LibraryScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <thread>

using namespace tressom;

namespace {

// A steady clock, so waits are not upset when the system time is changed. The sleep blocks the
// thread that calls it.
class SystemClock final : public ZelkLiveModel::Clock {
public:
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep(ZelkLiveModel::Duration duration) override { std::this_thread::sleep_for(duration); }
};

// Exchanges block for their whole time-out; a burst of source-key requests must leave threads
// for the reads and edits started after it.
constexpr int exchangeThreads = 64;

} // namespace

std::shared_ptr<ZelkLiveModel::Clock> ZelkLiveModel::Clock::system()
{
    // Made at the first call and shared by every model that brings no clock of its own.
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

QStringList ZelkLiveModel::Config::defaultApplicationFolders()
{
    return { QStringLiteral("/Applications"), QDir::homePath() + QStringLiteral("/Applications") };
}

std::shared_ptr<ZelkLiveModel> ZelkLiveModel::create()
{
    return create(Config());
}

std::shared_ptr<ZelkLiveModel> ZelkLiveModel::create(Config config)
{
    // A task may hold the last reference; the model is then handed to its own thread to die.
    return std::shared_ptr<ZelkLiveModel>(new ZelkLiveModel(std::move(config)), [](ZelkLiveModel* model) {
        // The destructor waits for the pool to empty. If a pool task deleted the model itself, it
        // would be waiting for its own end.
        if (QThread::currentThread() == model->thread())
            delete model;
        else
            model->deleteLater();
    });
}

ZelkLiveModel::ZelkLiveModel(Config config) : m_config(std::move(config))
{
    // Config has defaults for these, but a caller can still pass an empty list or a null pointer.
    // The front() below needs at least one port.
    if (m_config.ports.empty())
        m_config.ports = OSCClient::bridgePorts();
    if (!m_config.clock)
        m_config.clock = Clock::system();
    if (!m_config.workspace)
        m_config.workspace = Workspace::system();
    m_pool.setMaxThreadCount(exchangeThreads);
    // Only a starting guess until applyPing finds a port that answers; a scene read made before
    // then goes here.
    m_port = m_config.ports.front();
    m_answersSavePrompt = defaults().boolValue(savePromptDefaultsKey).value_or(true);
}

ZelkLiveModel::~ZelkLiveModel()
{
    // A task may have let go of the last reference and still be finishing, so the members must
    // outlast it.
    m_pool.waitForDone();
}

UserDefaults& ZelkLiveModel::defaults() const
{
    // The configured store is a plain pointer that the model does not own, so it has to outlive
    // the model.
    return m_config.defaults ? *m_config.defaults : UserDefaults::standard();
}

void ZelkLiveModel::runDetached(std::function<void(std::shared_ptr<ZelkLiveModel>)> work)
{
    // Works only on a model already held by a shared_ptr, so it cannot be called from the
    // constructor.
    std::shared_ptr<ZelkLiveModel> self = shared_from_this();
    m_pool.start([self = std::move(self), work = std::move(work)]() mutable {
        work(std::move(self));
    });
}

void ZelkLiveModel::onMain(const std::shared_ptr<ZelkLiveModel>& model, std::function<void(ZelkLiveModel&)> work)
{
    // Queued even when called on the model's own thread, so the work runs later from the event
    // loop and never inside the caller. The captured pointer keeps the model alive until then.
    QMetaObject::invokeMethod(
        model.get(), [model, work = std::move(work)] { work(*model); }, Qt::QueuedConnection);
}

void ZelkLiveModel::setStatus(const QString& status, bool warns)
{
    if (warns)
        warn(status);
    else
        assign(m_status, status);
}

void ZelkLiveModel::warn(const QString& text)
{
    // Set before the assignment, because assign emits changed() at once and a listener asking
    // statusWarns() must already find the two texts equal. A later status with other words ends
    // the warning without clearing this field.
    m_warning = text;
    assign(m_status, text);
}

void ZelkLiveModel::setUnmatched(const QSet<QString>& names) { assign(m_unmatched, names); }

void ZelkLiveModel::setSections(const std::map<QString, std::vector<LiveSectionInfo>>& lanes) { assign(m_sections, lanes); }

void ZelkLiveModel::setAnswersSavePrompt(bool on)
{
    assign(m_answersSavePrompt, on);
    defaults().setBool(savePromptDefaultsKey, on);
}

// MARK: reading the scene

void ZelkLiveModel::readScene(std::function<void(const LiveScene&)> callback)
{
    // The flag is kept apart from the list because a read may come without a callback and would
    // otherwise leave no trace.
    if (m_opening.underWay()) {
        // The set being closed is no answer: the read waits for the opening's end.
        m_readHeld = true;
        if (callback)
            m_heldReads.push_back(std::move(callback));
        return;
    }
    readScene(std::move(callback), false);
}

void ZelkLiveModel::readScene(std::function<void(const LiveScene&)> callback, bool keepStatus)
{
    // Each way out of the queued part below has to clear this again.
    assign(m_busy, true);
    const uint16_t port = m_port;
    const double timeout = m_config.sceneTimeout;
    runDetached([port, timeout, keepStatus, callback = std::move(callback)](std::shared_ptr<ZelkLiveModel> self) {
        std::optional<LiveScene> scene = OSCClient(QStringLiteral("127.0.0.1"), port, timeout).scene();
        onMain(self, [scene = std::move(scene), callback, keepStatus](ZelkLiveModel& model) {
            // A read begun before an opening shows the set being closed: it is dropped.
            if (model.m_opening.underWay()) {
                // applyScene, which normally clears busy, is skipped on this path. The callback is
                // not run either.
                model.assign(model.m_busy, false);
                return;
            }
            model.applyScene(scene, callback, true, keepStatus);
        });
    });
}

void ZelkLiveModel::applyScene(
    std::optional<LiveScene> scene, const std::function<void(const LiveScene&)>& callback, bool readKeys, bool keepStatus)
{
    const bool arrived = scene.has_value();
    // Grouped so that listeners hear once and never see a new scene beside an old connection state
    // or status.
    together([&] {
        assign(m_scene, scene);
        assign(m_connected, arrived);
        // A failed read leaves this as it was: the bridge may be there and merely slow. Only
        // applyPing takes it back to false.
        assign(m_detected, arrived ? true : m_detected);
        // After a failed opening its words stay: they say what the musician has to do.
        if (!keepStatus) {
            if (arrived) {
                // A scene giving "12.1" with 8 tracks and 5 songs reads "Connected to Live 12.1: 8
                // tracks, 5 songs". With no version, or an empty one, the name is just "Live".
                const QString name
                    = m_scene->live && !m_scene->live->isEmpty() ? QStringLiteral("Live ") + *m_scene->live : QStringLiteral("Live");
                assign(m_status, QStringLiteral("Connected to %1: %2 tracks, %3 songs")
                                     .arg(name)
                                     .arg(qulonglong(m_scene->tracks.size()))
                                     .arg(qulonglong(m_scene->songList().size())));
            } else {
                assign(m_status, notConnectedStatus);
            }
        }
        assign(m_busy, false);
    });
    if (arrived) {
        // A copy, because the callback may publish another scene while this one is still being
        // passed around.
        const LiveScene held = *m_scene;
        if (readKeys)
            readOriginalKeys(held);
        if (callback)
            callback(held);
    }
}

void ZelkLiveModel::readOriginalKeys(const LiveScene& scene)
{
    const uint16_t port = m_port;
    const double timeout = m_config.sourceTimeout;
    for (const LiveSongInfo& song : scene.songList()) {
        // Only keys that were found are cached, so a song whose source or key could not be told is
        // asked about again at the next scene read.
        if (m_origKeys.count(song.n))
            continue;
        runDetached([port, timeout, song](std::shared_ptr<ZelkLiveModel> self) {
            // Both bounds are sent or neither. With t 16 and e 48 they go along; with equal values
            // the request is made without them.
            const bool spanned = song.t < song.e;
            const std::optional<QString> source = OSCClient(QStringLiteral("127.0.0.1"), port, timeout)
                                                      .songSource(song.g, spanned ? std::optional<double>(song.t) : std::nullopt,
                                                          spanned ? std::optional<double>(song.e) : std::nullopt);
            if (!source)
                return;
            const std::optional<QString> key = LibraryScanner::keyFromPath(*source);
            if (!key)
                return;
            onMain(self, [name = song.n, key = *key](ZelkLiveModel& model) {
                // Copied here, on the model's thread, and not when the task started, so that
                // answers arriving from parallel tasks add to one another.
                std::map<QString, QString> keys = model.m_origKeys;
                keys[name] = key;
                model.assign(model.m_origKeys, keys);
            });
        });
    }
}

// MARK: polling

void ZelkLiveModel::startPolling()
{
    if (m_polling)
        return;
    m_polling = true;
    pollCycle();
}

std::vector<std::pair<uint16_t, QString>> ZelkLiveModel::pingPorts() const
{
    std::vector<std::pair<uint16_t, QString>> answers;
    // The ports are asked one after another, so the waits for silent ones add up: four of them at
    // half a second each take two seconds. It reads only the configuration, which stays as the
    // constructor left it, and so can run on a pool thread.
    for (uint16_t port : m_config.ports) {
        if (std::optional<QString> reply = OSCClient(QStringLiteral("127.0.0.1"), port, m_config.pingTimeout).ping())
            answers.emplace_back(port, *reply);
    }
    return answers;
}

void ZelkLiveModel::pollCycle()
{
    // Read on the model's thread before the task starts. A preference changed during the pings
    // counts from the next cycle.
    const int preferred = m_preferredMajor;
    runDetached([preferred](std::shared_ptr<ZelkLiveModel> self) {
        auto answers = self->pingPorts();
        onMain(self, [answers = std::move(answers), preferred](ZelkLiveModel& model) {
            model.applyPing(answers, preferred);
            // Between cycles the timer holds the model weakly: a released model stops polling.
            std::weak_ptr<ZelkLiveModel> weak = model.weak_from_this();
            // The wait begins after the answers are applied, so cycles do not overlap and the real
            // period is this interval plus the time the pings took.
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(model.m_config.pollInterval);
            QTimer::singleShot(wait, QCoreApplication::instance(), [weak] {
                if (std::shared_ptr<ZelkLiveModel> again = weak.lock())
                    again->pollCycle();
            });
        });
    });
}

void ZelkLiveModel::applyPing(const std::vector<std::pair<uint16_t, QString>>& answers, int preferred)
{
    if (!answers.empty()) {
        // The first port that answered is the fallback. If the first reports major version 11 and
        // the second 12, a preference of 12 takes the second, while a preference of 10 matches
        // neither and stays with the first.
        auto chosen = answers.front();
        for (const auto& answer : answers) {
            if (OSCClient::liveMajorVersion(answer.second) == preferred) {
                chosen = answer;
                break;
            }
        }
        // The scene held came from the other port, so the model counts as not connected until a
        // scene is read from the new one. The scene itself is kept.
        if (chosen.first != m_port) {
            assign(m_port, chosen.first);
            assign(m_connected, false);
        }
        // The 5 is the length of "Live " with its space. A reply ending in "Live 12.1" gives
        // "12.1", and one without the word gives an empty text.
        const qsizetype at = chosen.second.indexOf(QLatin1String("Live "));
        const QString text = at < 0 ? QString() : chosen.second.mid(at + 5);
        if (text != m_liveVersionText)
            assign(m_liveVersionText, text);
    }
    const bool answered = !answers.empty();
    // Compared first because assign emits even for an equal value, which would redraw listeners at
    // every poll. An answer that returns sets only this field; being connected again takes a scene
    // read.
    if (m_detected != answered) {
        assign(m_detected, answered);
        if (!answered)
            assign(m_connected, false);
    }
}

// MARK: title aliases

QString ZelkLiveModel::titleNormalForm(const QString& title)
{
    // " Intro_Outro " becomes "intro/outro". Spaces inside the title stay.
    QString form = title.trimmed();
    form.replace(QLatin1Char('_'), QLatin1Char('/'));
    return form.toLower();
}

QMap<QString, QString> ZelkLiveModel::titleAliases(const UserDefaults& defaults)
{
    QMap<QString, QString> aliases;
    const std::optional<QVariantMap> stored = defaults.dictionaryValue(titleAliasesDefaultsKey);
    if (!stored)
        return aliases;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        // All or nothing: one value that is not a string gives an empty map, even if others were
        // already gathered.
        if (it.value().typeId() != QMetaType::QString)
            return {};
        aliases.insert(it.key(), it.value().toString());
    }
    return aliases;
}

void ZelkLiveModel::setTitleAlias(UserDefaults& defaults, const QString& title, const QString& canonical)
{
    QMap<QString, QString> aliases = titleAliases(defaults);
    const QString key = titleNormalForm(title);
    // One step only: an alias pointing at an aliased title takes that title's target.
    const QString target = aliases.contains(canonical) ? aliases.value(canonical) : canonical;
    // Pointing a title at its own normal form removes its alias. The comparison is exact: "song"
    // to "song" is removed, "song" to "Song" is stored.
    if (key == target)
        aliases.remove(key);
    else
        aliases.insert(key, target);
    QVariantMap stored;
    for (auto it = aliases.begin(); it != aliases.end(); ++it)
        stored.insert(it.key(), it.value());
    defaults.setDictionary(titleAliasesDefaultsKey, stored);
}

QMap<QString, QString> ZelkLiveModel::titleAliases() const { return titleAliases(defaults()); }

void ZelkLiveModel::setTitleAlias(const QString& title, const QString& canonical) { setTitleAlias(defaults(), title, canonical); }

ZelkLiveModel::Accent ZelkLiveModel::accent(LiveVersion version)
{
    // Every version other than live12 takes the second colour, including one added to LiveVersion
    // later.
    if (version == LiveVersion::live12)
        return Accent { 1.0, 0.42, 0.10, 1.0 };
    return Accent { 0.36, 0.66, 0.92, 1.0 };
}
