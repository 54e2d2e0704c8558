// Edits of the open set: the model's copy of the scene changes at once so the views show it,
// then one command goes to the bridge; some edits read the scene again afterwards.
#include "live/ZelkLiveModel.h"

#include "document/SetTitles.h"
#include "library/FolderName.h"
#include "merger/Transposition.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {

std::optional<double> finiteOrNone(std::optional<double> value)
{
    if (value && !std::isfinite(*value))
        return std::nullopt;
    return value;
}

} // namespace

LiveSongInfo* ZelkLiveModel::localSong(LiveScene& scene, const QString& identity) const
{
    if (!scene.songs)
        return nullptr;
    for (LiveSongInfo& song : *scene.songs)
        if (song.identity() == identity)
            return &song;
    return nullptr;
}

LiveTrackInfo* ZelkLiveModel::localTrack(LiveScene& scene, int64_t index)
{
    for (LiveTrackInfo& track : scene.tracks)
        if (track.i == index)
            return &track;
    return nullptr;
}

void ZelkLiveModel::editScene(const std::function<void(LiveScene&)>& change)
{
    if (!m_scene)
        return;
    std::optional<LiveScene> edited = m_scene;
    change(*edited);
    assign(m_scene, edited);
}

void ZelkLiveModel::sendEdit(bool setsBusy, bool rereads, std::function<std::optional<QString>(const OSCClient&, ZelkLiveModel&)> command,
    std::function<void(ZelkLiveModel&, const std::optional<QString>&)> handle)
{
    if (setsBusy)
        assign(m_busy, true);
    const OSCClient bridge = client(m_config.commandTimeout);
    runDetached([bridge, setsBusy, rereads, command = std::move(command), handle = std::move(handle)](std::shared_ptr<ZelkLiveModel> self) {
        const std::optional<QString> reply = command(bridge, *self);
        std::optional<LiveScene> scene;
        if (rereads)
            scene = bridge.scene();
        onMain(self, [scene = std::move(scene), reply, setsBusy, handle](ZelkLiveModel& model) {
            // A failed re-read keeps the local change.
            if (scene)
                model.assign(model.m_scene, scene);
            if (setsBusy)
                model.assign(model.m_busy, false);
            if (handle)
                handle(model, reply);
        });
    });
}

void ZelkLiveModel::startLiveCommand(LiveCommand body)
{
    assign(m_busy, true);
    const OSCClient bridge = client(m_config.commandTimeout);
    runDetached([bridge, body = std::move(body)](std::shared_ptr<ZelkLiveModel> self) { body(bridge, std::move(self)); });
}

// MARK: keys and transposition

QString ZelkLiveModel::replaceKeyTags(const QString& locator, const QString& newKey)
{
    static const QRegularExpression pattern(
        QStringLiteral("(Key:\\s*)([^}/\\s](?:[^}/]*[^}/\\s])?)"), QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.isValid())
        return locator;
    // Built by hand: a replacement template would read "$" and "\" in the key.
    QString out;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(locator); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += locator.mid(at, match.capturedStart(0) - at);
        out += match.captured(1) + newKey;
        at = match.capturedEnd(0);
    }
    out += locator.mid(at);
    return out;
}

void ZelkLiveModel::retitleForKey(const LiveSongInfo& song, int64_t semitones, const std::optional<QString>& newKey, int64_t previous)
{
    const QString locator
        = newKey ? replaceKeyTags(song.loc, *newKey) : ALSMerger::transposeKeyTags(song.loc, semitones - previous);
    const QString identity = song.identity();
    editScene([&](LiveScene& scene) {
        if (LiveSongInfo* local = localSong(scene, identity)) {
            local->p = semitones;
            local->loc = locator;
        }
        if (!song.hasGroup())
            return;
        if (LiveTrackInfo* group = localTrack(scene, song.gi)) {
            group->p = semitones;
            group->loc = locator;
        }
    });
}

void ZelkLiveModel::setSongKey(const LiveSongInfo& song, int64_t semitones, std::optional<double> bpm)
{
    if (semitones == song.p)
        return;
    const bool renamesLocators = !m_scene || m_scene->renamesLocators();
    std::optional<QString> newKey;
    if (const auto source = m_origKeys.find(song.n); source != m_origKeys.end())
        newKey = ALSMerger::transposeKey(source->second, semitones);
    if (renamesLocators) {
        retitleForKey(song, semitones, newKey, song.p);
    } else {
        // The title locator keeps its name in this Live, so its key tag is left alone here too
        // and none is sent: Live would refuse the whole change for it.
        newKey.reset();
        const QString identity = song.identity();
        editScene([&](LiveScene& scene) {
            if (LiveSongInfo* local = localSong(scene, identity))
                local->p = semitones;
            if (song.hasGroup())
                if (LiveTrackInfo* group = localTrack(scene, song.gi))
                    group->p = semitones;
        });
    }
    const QString method = song.aup && song.hasGroup() ? QStringLiteral("aupitch") : QStringLiteral("warp");
    bpm = finiteOrNone(bpm);
    sendEdit(
        true, false,
        [song, semitones, method, newKey, bpm](const OSCClient& bridge, ZelkLiveModel&) {
            return bridge.setKey(song.g, semitones, semitones - song.p, method, newKey, bpm, song.n, song.t, song.e);
        },
        [renamesLocators](ZelkLiveModel& model, const std::optional<QString>& reply) {
            if (reply && !reply->startsWith(QLatin1String("ok")))
                model.assign(model.m_status, *reply);
            else if (reply && !renamesLocators)
                model.assign(model.m_status,
                    QStringLiteral("Key changed; the title locator keeps its old key (this Live can't rename locators)."));
        });
}

void ZelkLiveModel::setTransposeMethod(const LiveSongInfo& song, bool useAUPitch, std::optional<double> bpm)
{
    if (!song.hasGroup())
        return;
    const QString identity = song.identity();
    editScene([&](LiveScene& scene) {
        if (LiveSongInfo* local = localSong(scene, identity))
            local->aup = useAUPitch;
        if (LiveTrackInfo* group = localTrack(scene, song.gi))
            group->aup = useAUPitch;
    });
    bpm = finiteOrNone(bpm);
    const Duration settle = m_config.methodSettle;
    sendEdit(true, true, [song, useAUPitch, bpm, settle](const OSCClient& bridge, ZelkLiveModel& model) {
        bridge.setMethod(song.g, useAUPitch ? QStringLiteral("aupitch") : QStringLiteral("warp"), song.p, bpm);
        model.m_config.clock->sleep(settle);
        return std::optional<QString>();
    });
}

// MARK: song names

void ZelkLiveModel::renameSong(const LiveSongInfo& song, const QString& newName, const std::optional<QString>& suffix,
    std::function<void()> onNoLocator)
{
    const QString name = SetTitles::cleanTitle(newName);
    if (name.isEmpty())
        return;
    if (!song.isClickLoop()) {
        // The library song stays findable under the name Live will show.
        QString canonical = LibraryScanner::extractHashtags(song.n.trimmed()).rest;
        canonical.replace(QLatin1Char('_'), QLatin1Char('/'));
        canonical = canonical.toLower();
        const QMap<QString, QString> aliases = titleAliases();
        if (aliases.contains(canonical))
            canonical = aliases.value(canonical);
        setTitleAlias(name, canonical);
    }
    QString locator = song.loc;
    if (suffix)
        locator = name + QLatin1Char(' ') + *suffix;
    else if (const qsizetype brace = song.loc.indexOf(QLatin1Char('{')); brace >= 0)
        locator = name + QLatin1Char(' ') + song.loc.mid(brace);
    const QString identity = song.identity();
    editScene([&](LiveScene& scene) {
        if (LiveSongInfo* local = localSong(scene, identity)) {
            local->n = name;
            local->loc = locator;
        }
    });
    const int64_t gi = song.hasGroup() ? song.gi : -1;
    sendEdit(
        false, true,
        [song, name, gi, suffix](const OSCClient& bridge, ZelkLiveModel&) {
            return bridge.setSongName(song.t, song.e, name, song.n, gi, suffix);
        },
        [onNoLocator = std::move(onNoLocator)](ZelkLiveModel& model, const std::optional<QString>& reply) {
            // A refusal names its reason; nothing was renamed.
            if (reply && !reply->startsWith(QLatin1String("ok"))) {
                model.assign(model.m_status, *reply);
                return;
            }
            if (reply && reply->contains(QLatin1String("loc=0")) && onNoLocator)
                onNoLocator();
        });
}

// MARK: tracks and returns

void ZelkLiveModel::setMute(int64_t trackIndex, bool muted)
{
    editScene([&](LiveScene& scene) {
        if (LiveTrackInfo* track = localTrack(scene, trackIndex))
            track->m = muted;
    });
    sendEdit(false, false, [trackIndex, muted](const OSCClient& bridge, ZelkLiveModel&) {
        return bridge.setTrack(trackIndex, std::nullopt, muted, std::nullopt, std::nullopt);
    });
}

void ZelkLiveModel::setVolumeLocally(int64_t trackIndex, double volume)
{
    if (!std::isfinite(volume))
        return;
    editScene([&](LiveScene& scene) {
        if (LiveTrackInfo* track = localTrack(scene, trackIndex))
            track->v = volume;
    });
}

void ZelkLiveModel::commitVolume(int64_t trackIndex)
{
    // Sending a volume for a track the scene does not show would silence a real track.
    if (!m_scene)
        return;
    const LiveTrackInfo* track = localTrack(*m_scene, trackIndex);
    if (!track || !std::isfinite(track->v))
        return;
    const double volume = track->v;
    sendEdit(true, true, [trackIndex, volume](const OSCClient& bridge, ZelkLiveModel&) {
        return bridge.setTrack(trackIndex, std::nullopt, std::nullopt, volume, std::nullopt);
    });
}

void ZelkLiveModel::setTrackDecibels(int64_t trackIndex, double db)
{
    if (!std::isfinite(db))
        return;
    sendEdit(true, true, [trackIndex, db](const OSCClient& bridge, ZelkLiveModel&) {
        return bridge.setTrack(trackIndex, std::nullopt, std::nullopt, std::nullopt, db);
    });
}

void ZelkLiveModel::renameTrack(int64_t trackIndex, const QString& name)
{
    editScene([&](LiveScene& scene) {
        if (LiveTrackInfo* track = localTrack(scene, trackIndex))
            track->n = name;
    });
    sendEdit(false, false, [trackIndex, name](const OSCClient& bridge, ZelkLiveModel&) {
        return bridge.setTrack(trackIndex, name, std::nullopt, std::nullopt, std::nullopt);
    });
}

void ZelkLiveModel::renameReturn(int64_t returnIndex, const QString& name)
{
    editScene([&](LiveScene& scene) {
        for (LiveReturnInfo& ret : scene.returns) {
            if (ret.i == returnIndex) {
                ret.n = name;
                break;
            }
        }
    });
    sendEdit(false, false, [returnIndex, name](const OSCClient& bridge, ZelkLiveModel&) { return bridge.setReturn(returnIndex, name); });
}

void ZelkLiveModel::setSend(int64_t trackIndex, int64_t returnIndex)
{
    if (!m_scene || !localTrack(*m_scene, trackIndex))
        return;
    const LiveTrackInfo& track = *localTrack(*m_scene, trackIndex);
    // Only an entry whose first number is a whole int names a return; any other entry can be
    // no send of this return and stays as it is.
    auto names = [returnIndex](const std::vector<double>& entry) {
        if (entry.empty() || !std::isfinite(entry.front()) || entry.front() != std::trunc(entry.front()))
            return false;
        if (entry.front() < double(std::numeric_limits<int>::min()) || entry.front() > double(std::numeric_limits<int>::max()))
            return false;
        return int64_t(entry.front()) == returnIndex;
    };
    bool active = false;
    for (const std::vector<double>& entry : track.s)
        active = active || (entry.size() >= 2 && names(entry) && entry[1] > 0.0004);
    const double value = active ? 0.0 : 1.0;

    std::vector<std::vector<double>> sends;
    for (const std::vector<double>& entry : track.s)
        if (!names(entry))
            sends.push_back(entry);
    if (!active)
        sends.push_back({ double(returnIndex), 1.0 });
    editScene([&](LiveScene& scene) { localTrack(scene, trackIndex)->s = sends; });

    sendEdit(false, false, [trackIndex, returnIndex, value](const OSCClient& bridge, ZelkLiveModel&) {
        return bridge.setSend(trackIndex, returnIndex, value);
    });
}

void ZelkLiveModel::addReturn()
{
    startLiveCommand([](const OSCClient& bridge, std::shared_ptr<ZelkLiveModel> self) {
        bridge.addReturn(QStringLiteral("Return"));
        std::optional<LiveScene> scene = bridge.scene();
        onMain(self, [scene = std::move(scene)](ZelkLiveModel& model) {
            if (scene)
                model.assign(model.m_scene, scene);
            model.assign(model.m_busy, false);
        });
    });
}

void ZelkLiveModel::deleteReturn(int64_t returnIndex)
{
    sendEdit(true, true, [returnIndex](const OSCClient& bridge, ZelkLiveModel&) { return bridge.deleteReturn(returnIndex); });
}

void ZelkLiveModel::undo()
{
    startLiveCommand([](const OSCClient& bridge, std::shared_ptr<ZelkLiveModel> self) {
        const std::optional<QString> reply = bridge.undo();
        std::optional<LiveScene> scene = bridge.scene();
        onMain(self, [scene = std::move(scene), reply](ZelkLiveModel& model) {
            if (scene)
                model.assign(model.m_scene, scene);
            model.assign(model.m_busy, false);
            if (reply)
                model.assign(model.m_status, *reply == QLatin1String("ok undo") ? QStringLiteral("Undone") : *reply);
        });
    });
}
