// Edits of the open set: the model's copy of the scene changes at once so the views show it,
// then one command goes to the bridge; some edits read the scene again afterwards.
#include "live/ZelkLiveModel.h"

#include "document/SetTitles.h"
#include "library/FolderName.h"
#include "foundation/UserDefaults.h"
#include "merger/Transposition.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {

// Turns NaN and infinity into no value. A payload with such a number is not encoded at all, so
// passing a bad tempo on would lose the whole command, while leaving it out loses only the tempo.
std::optional<double> finiteOrNone(std::optional<double> value)
{
    if (value && !std::isfinite(*value))
        return std::nullopt;
    return value;
}

} // namespace

// Returns a pointer into the given scene, or null when it has no song list or no match. The
// pointer lasts only as long as that list is left alone, so callers use it at once inside an
// editScene change.
LiveSongInfo* ZelkLiveModel::localSong(LiveScene& scene, const QString& identity) const
{
    if (!scene.songs)
        return nullptr;
    for (LiveSongInfo& song : *scene.songs)
        if (song.identity() == identity)
            return &song;
    return nullptr;
}

// Looks the track up by its own index i, not by its place in the list, and gives null when the
// scene has none. Callers must check for that, since a scene may have been re-read since the index
// was taken.
LiveTrackInfo* ZelkLiveModel::localTrack(LiveScene& scene, int64_t index)
{
    for (LiveTrackInfo& track : scene.tracks)
        if (track.i == index)
            return &track;
    return nullptr;
}

// Applies a change to a copy of the scene and hands the result to assign in one piece, so no
// half-made change is seen. The change runs before this returns, which is why callers may capture
// their locals by reference. Without a scene it is not called.
void ZelkLiveModel::editScene(const std::function<void(LiveScene&)>& change)
{
    if (!m_scene)
        return;
    std::optional<LiveScene> edited = m_scene;
    change(*edited);
    assign(m_scene, edited);
}

namespace {

// The bridge's replies are plain text, and a leading "ok" is what marks success; details may
// follow, as in "ok undo". Other text is taken as the reason for a refusal, and no reply at all is
// handled apart from both.
bool accepted(const std::optional<QString>& reply) { return reply && reply->startsWith(QLatin1String("ok")); }

QString quoted(const QString& name) { return QStringLiteral("\u201C") + name + QStringLiteral("\u201D"); }

QString refusedText(const QString& action, const QString& reason)
{
    return QStringLiteral("Live refused to ") + action + QStringLiteral(": ") + reason;
}

// Promises nothing about the outcome: without a reply the edit may or may not have happened in
// Live.
QString unansweredText(const QString& action)
{
    return QStringLiteral("Live did not answer the request to ") + action + QStringLiteral(": press Refresh to see what Live has.");
}

} // namespace

// Takes the name from the scene as it stands now. An edit that renames the track must therefore
// build its message before changing the scene, or the message would show the new name as the old
// one.
QString ZelkLiveModel::trackLabel(int64_t index) const
{
    if (m_scene)
        for (const LiveTrackInfo& track : m_scene->tracks)
            if (track.i == index)
                return quoted(track.n);
    // With no scene or no such track the number is used, so a message can still say which track
    // was meant.
    return QStringLiteral("track ") + QString::number(index);
}

QString ZelkLiveModel::returnLabel(int64_t index) const
{
    if (m_scene)
        for (const LiveReturnInfo& ret : m_scene->returns)
            if (ret.i == index)
                return QStringLiteral("the return ") + quoted(ret.n);
    return QStringLiteral("return ") + QString::number(index);
}

// Carries one edit from command to outcome. The caller has usually changed the scene already; this
// sends the command off the caller's path and returns at once. On acceptance it may read the scene
// again, and then calls onAccepted. Otherwise it warns, calls onRefused if Live did reply, and
// reads the target object back so that reconcile can correct the local change. Results touch the
// model only inside onMain.
void ZelkLiveModel::sendEdit(bool setsBusy, bool rereads, const QString& action, const EditTarget& target, EditCommand command,
    std::function<void(ZelkLiveModel&, const QString&)> onAccepted, std::function<void(ZelkLiveModel&)> onRefused)
{
    if (setsBusy)
        assign(m_busy, true);
    const OSCClient bridge = client(m_config.commandTimeout);
    // The work outlives this call, so what it needs is captured by value or moved in. The command
    // gets the model as well as the bridge because one of them needs its clock.
    runDetached([bridge, setsBusy, rereads, action, target, command = std::move(command), onAccepted = std::move(onAccepted),
                    onRefused = std::move(onRefused)](std::shared_ptr<ZelkLiveModel> self) {
        const std::optional<QString> reply = command(bridge, *self);
        if (accepted(reply)) {
            std::optional<LiveScene> scene;
            // Read before going back to the model, so the new scene and the end of the busy state
            // arrive in the same step.
            if (rereads)
                scene = bridge.scene();
            onMain(self, [scene = std::move(scene), reply = *reply, setsBusy, onAccepted](ZelkLiveModel& model) {
                // A failed re-read keeps the local change; a read during an opening is of the set being closed.
                if (scene && !model.m_opening.underWay())
                    model.assign(model.m_scene, scene);
                if (setsBusy)
                    model.assign(model.m_busy, false);
                // Runs after the scene has been replaced and busy cleared, so a status it sets is
                // not followed by further changes from here.
                if (onAccepted)
                    onAccepted(model, reply);
            });
            return;
        }
        // Said within the one round trip; the object's own state follows in a second.
        onMain(self, [reply, setsBusy, action, onRefused](ZelkLiveModel& model) {
            if (setsBusy)
                model.assign(model.m_busy, false);
            model.warn(reply ? refusedText(action, *reply) : unansweredText(action));
            // Without a reply the edit may have gone through, so undoing its side effects, such as
            // the alias made by a rename, waits for a real refusal.
            if (reply && onRefused)
                onRefused(model);
        });
        OSCClient::Reading<LiveTrackInfo> track;
        OSCClient::Reading<LiveReturnInfo> ret;
        OSCClient::Reading<LiveSongInfo> song;
        // At most one of the three readings is filled, by the kind of the target. The others stay
        // empty, and reconcile takes an empty one as nothing read.
        switch (target.kind) {
        case EditTarget::Kind::none:
            // An edit with no single object to read back ends with the warning alone.
            return;
        case EditTarget::Kind::track:
            track = bridge.readTrack(target.index);
            break;
        case EditTarget::Kind::ret:
            ret = bridge.readReturn(target.index);
            break;
        case EditTarget::Kind::song:
            // The song is found by the range it had when the edit began; -1 stands for a song
            // without a group.
            song = bridge.readSong(target.song.t, target.song.e, target.song.hasGroup() ? target.song.gi : -1);
            break;
        }
        // True for a refusal, false for silence. It decides what reconcile does if the object
        // could not be read either.
        const bool putBack = reply.has_value();
        onMain(self, [target, track, ret, song, putBack](ZelkLiveModel& model) { model.reconcile(target, track, ret, song, putBack); });
    });
}

// The putBack function restores what the edit changed locally. It may be empty, as for volume
// edits, and then nothing is taken back when the read fails too.
ZelkLiveModel::EditTarget ZelkLiveModel::trackTarget(int64_t index, std::function<void(LiveScene&)> putBack)
{
    EditTarget target;
    target.kind = EditTarget::Kind::track;
    target.index = index;
    target.putBack = std::move(putBack);
    return target;
}

ZelkLiveModel::EditTarget ZelkLiveModel::returnTarget(int64_t index, std::function<void(LiveScene&)> putBack)
{
    EditTarget target;
    target.kind = EditTarget::Kind::ret;
    target.index = index;
    target.putBack = std::move(putBack);
    return target;
}

// Keeps a copy of the song as it was before the edit, because the read back and the match in
// reconcile both use its old range.
ZelkLiveModel::EditTarget ZelkLiveModel::songTarget(const LiveSongInfo& song, std::function<void(LiveScene&)> putBack)
{
    EditTarget target;
    target.kind = EditTarget::Kind::song;
    target.song = song;
    target.putBack = std::move(putBack);
    return target;
}

// Settles the local scene after an edit that was not accepted. A record read from Live wins over
// both the local change and putBack, whether Live refused or stayed silent. Only when the read
// gave no record does putBack matter.
void ZelkLiveModel::reconcile(const EditTarget& target, const OSCClient::Reading<LiveTrackInfo>& track,
    const OSCClient::Reading<LiveReturnInfo>& ret, const OSCClient::Reading<LiveSongInfo>& song, bool putBack)
{
    // During an opening the scene is the set being closed.
    if (!m_scene || m_opening.underWay())
        return;
    // A reading that holds only undecoded text counts as not read.
    const bool read = track.value || ret.value || song.value;
    if (!read) {
        // Without Live's word on the object, a refused change is taken back; an unanswered one
        // may have happened and stays.
        if (putBack && target.putBack)
            editScene(target.putBack);
        return;
    }
    editScene([&](LiveScene& scene) {
        if (track.value) {
            if (LiveTrackInfo* local = localTrack(scene, target.index)) {
                // A track read alone carries no song members; the scene's stay.
                LiveTrackInfo merged = *track.value;
                merged.p = local->p;
                merged.loc = local->loc;
                merged.aup = local->aup;
                *local = merged;
            }
        }
        if (ret.value) {
            for (LiveReturnInfo& local : scene.returns)
                if (local.i == target.index) {
                    local = *ret.value;
                    break;
                }
        }
        // The song is matched by its start, which the local key and title changes leave as it was,
        // rather than by its name.
        if (song.value) {
            if (scene.songs)
                for (LiveSongInfo& local : *scene.songs)
                    if (local.t == target.song.t) {
                        // The end the scene holds is carried over into the new record, so the se
                        // member of a song read alone is not used.
                        const std::optional<double> end = local.se;
                        local = *song.value;
                        local.se = end;
                        break;
                    }
            // A grouped song has its transposition, locator and method on the group track too.
            // Both copies are updated together, or the track would go on showing the refused
            // change.
            if (song.value->hasGroup())
                if (LiveTrackInfo* group = localTrack(scene, song.value->gi)) {
                    group->p = song.value->p;
                    group->loc = song.value->loc;
                    group->aup = song.value->aup;
                }
        }
    });
}

// Sets busy but does not clear it: the body must do so on each path, as undo does, or the model
// stays busy.
void ZelkLiveModel::startLiveCommand(LiveCommand body)
{
    assign(m_busy, true);
    const OSCClient bridge = client(m_config.commandTimeout);
    runDetached([bridge, body = std::move(body)](std::shared_ptr<ZelkLiveModel> self) { body(bridge, std::move(self)); });
}

// MARK: keys and transposition

QString ZelkLiveModel::replaceKeyTags(const QString& locator, const QString& newKey)
{
    // The first group keeps "Key:" and the blanks after it, the second takes the value up to "}"
    // or "/" without its trailing blanks. With the new key D, "{Key: C / 120}" becomes "{Key: D /
    // 120}", spacing kept. The pattern is built once and shared by later calls.
    static const QRegularExpression pattern(
        QStringLiteral("(Key:\\s*)([^}/\\s](?:[^}/]*[^}/\\s])?)"), QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.isValid())
        return locator;
    // Built by hand: a replacement template would read "$" and "\" in the key.
    QString out;
    // Marks the end of what has been copied so far. Each round copies the text between two tags
    // unchanged, and the tail is added after the loop, so a locator without a tag comes back as it
    // was.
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

// Shows the new transposition on the song and its group track. A known key is written into the
// tags as it is; otherwise the tags are moved by the difference. Going from 2 to 5 semitones
// shifts them by 3, since they already include the first 2.
void ZelkLiveModel::retitleForKey(const LiveSongInfo& song, int64_t semitones, const std::optional<QString>& newKey, int64_t previous)
{
    const QString locator
        = newKey ? replaceKeyTags(song.loc, *newKey) : ALSMerger::transposeKeyTags(song.loc, semitones - previous);
    // Taken from the song as passed in, before the scene changes, so the lookup does not depend on
    // what is edited.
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

// The semitones count from the song's original key, not from its current one. The local change is
// made first, in one of two forms depending on whether this Live can rename locators, and then the
// command goes out.
void ZelkLiveModel::setSongKey(const LiveSongInfo& song, int64_t semitones, std::optional<double> bpm)
{
    // Nothing to change, so neither the scene nor Live is touched.
    if (semitones == song.p)
        return;
    // The captured song is the state before the edit, and both places the edit writes, the song
    // and its group track, are restored from it.
    const EditTarget target = songTarget(song, [song](LiveScene& scene) {
        if (scene.songs)
            for (LiveSongInfo& local : *scene.songs)
                if (local.identity() == song.identity()) {
                    local.p = song.p;
                    local.loc = song.loc;
                    break;
                }
        if (song.hasGroup())
            if (LiveTrackInfo* group = localTrack(scene, song.gi)) {
                group->p = song.p;
                group->loc = song.loc;
            }
    });
    // Without a scene, locators are taken to be renamable.
    const bool renamesLocators = !m_scene || m_scene->renamesLocators();
    std::optional<QString> newKey;
    // Transposed from the original key by the full amount, so repeated changes do not build on
    // each other. A song whose original key is unknown has no newKey: its tags are shifted instead
    // and no absolute key is sent.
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
    // AUPitch needs a group track as well as the flag; a song marked for it but without a group
    // goes by "warp".
    const QString method = song.aup && song.hasGroup() ? QStringLiteral("aupitch") : QStringLiteral("warp");
    bpm = finiteOrNone(bpm);
    sendEdit(
        true, false, QStringLiteral("change the key of ") + quoted(song.n), target,
        [song, semitones, method, newKey, bpm](const OSCClient& bridge, ZelkLiveModel&) {
            // For a song at 2 moved to 5, this sends 5 as audioPitch and 3 as midiShift. The range
            // is the song's own, and setKey leaves it out if it is empty.
            return bridge.setKey(song.g, semitones, semitones - song.p, method, newKey, bpm, song.n, song.t, song.e);
        },
        [renamesLocators](ZelkLiveModel& model, const QString&) {
            if (!renamesLocators)
                model.assign(model.m_status,
                    QStringLiteral("Key changed; the title locator keeps its old key (this Live can't rename locators)."));
        });
}

// Switches how a song is transposed while keeping the amount. The method belongs to the group
// track, so a song without one is left alone.
void ZelkLiveModel::setTransposeMethod(const LiveSongInfo& song, bool useAUPitch, std::optional<double> bpm)
{
    if (!song.hasGroup())
        return;
    const EditTarget target = songTarget(song, [song](LiveScene& scene) {
        if (scene.songs)
            for (LiveSongInfo& local : *scene.songs)
                if (local.identity() == song.identity()) {
                    local.aup = song.aup;
                    break;
                }
        if (LiveTrackInfo* group = localTrack(scene, song.gi))
            group->aup = song.aup;
    });
    const QString identity = song.identity();
    editScene([&](LiveScene& scene) {
        if (LiveSongInfo* local = localSong(scene, identity))
            local->aup = useAUPitch;
        if (LiveTrackInfo* group = localTrack(scene, song.gi))
            group->aup = useAUPitch;
    });
    bpm = finiteOrNone(bpm);
    const Duration settle = m_config.methodSettle;
    const QString action = QStringLiteral("transpose ") + quoted(song.n)
        + (useAUPitch ? QStringLiteral(" with AUPitch") : QStringLiteral(" by clip pitch"));
    // The pause is part of the command because sendEdit reads the scene right after the command
    // returns. Done later, it would come too late and the old method could reappear on screen.
    sendEdit(true, true, action, target, [song, useAUPitch, bpm, settle](const OSCClient& bridge, ZelkLiveModel& model) {
        std::optional<QString> reply = bridge.setMethod(song.g, useAUPitch ? QStringLiteral("aupitch") : QStringLiteral("warp"), song.p, bpm);
        // Live needs a moment before the scene shows the new method.
        if (accepted(reply))
            model.m_config.clock->sleep(settle);
        return reply;
    });
}

// MARK: song names

void ZelkLiveModel::renameSong(const LiveSongInfo& song, const QString& newName, const std::optional<QString>& suffix,
    std::function<void()> onNoLocator)
{
    // The cleaned title is used from here on, for the alias, the scene and the command alike; one
    // that cleans to nothing cancels the rename.
    const QString name = SetTitles::cleanTitle(newName);
    if (name.isEmpty())
        return;
    const EditTarget target = songTarget(song, [song](LiveScene& scene) {
        if (scene.songs)
            for (LiveSongInfo& local : *scene.songs)
                if (local.t == song.t) {
                    local.n = song.n;
                    local.loc = song.loc;
                    break;
                }
    });
    // The alias store as it was under the new name, to put back when Live refuses.
    std::optional<std::optional<QString>> aliasBefore;
    // Click loops get no alias, and aliasBefore then stays unset, which tells the refusal handler
    // to leave the store alone.
    if (!song.isClickLoop()) {
        // The library song stays findable under the name Live will show.
        QString canonical = LibraryScanner::extractHashtags(song.n.trimmed()).rest;
        // Brings the old title to the form used as alias target: "Song_A" becomes "song/a". If
        // that is itself an alias it is followed one step, so a song renamed twice still leads to
        // the first title instead of to a name in between.
        canonical.replace(QLatin1Char('_'), QLatin1Char('/'));
        canonical = canonical.toLower();
        const QMap<QString, QString> aliases = titleAliases();
        if (aliases.contains(canonical))
            canonical = aliases.value(canonical);
        const QString key = titleNormalForm(name);
        // Has three states: unset means no alias was written, set but empty means the new name had
        // none before, and set with text holds the former target. It must be read before
        // setTitleAlias overwrites the entry.
        aliasBefore = aliases.contains(key) ? std::optional<QString>(aliases.value(key)) : std::nullopt;
        setTitleAlias(name, canonical);
    }
    // A given suffix replaces everything after the name. Otherwise the part from the first brace
    // is kept, so "Old {Key: C}" renamed to New gives "New {Key: C}". With neither, the local
    // locator is left as it was.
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
    // The scene is read again afterwards but busy is not set, so the rename does not show as a
    // running command.
    sendEdit(
        false, true, QStringLiteral("rename ") + quoted(song.n) + QStringLiteral(" to ") + quoted(name), target,
        [song, name, gi, suffix](const OSCClient& bridge, ZelkLiveModel&) {
            // The old name goes along with the range and the group; the suffix is sent only if the
            // caller gave one.
            return bridge.setSongName(song.t, song.e, name, song.n, gi, suffix);
        },
        [onNoLocator = std::move(onNoLocator)](ZelkLiveModel&, const QString& reply) {
            // An accepted rename can still report "loc=0", and the caller's onNoLocator is run for
            // that reply.
            if (reply.contains(QLatin1String("loc=0")) && onNoLocator)
                onNoLocator();
        },
        [name, aliasBefore](ZelkLiveModel& model) {
            // Nothing was renamed: the alias made for the new name goes again.
            if (!aliasBefore)
                return;
            QVariantMap stored;
            // The aliases are read afresh and only this one entry is changed. Writing back a copy
            // taken before the command would lose aliases stored while it was under way.
            QMap<QString, QString> aliases = model.titleAliases();
            const QString key = titleNormalForm(name);
            if (*aliasBefore)
                aliases.insert(key, **aliasBefore);
            else
                aliases.remove(key);
            for (auto it = aliases.begin(); it != aliases.end(); ++it)
                stored.insert(it.key(), it.value());
            model.defaults().setDictionary(titleAliasesDefaultsKey, stored);
        });
}

// MARK: tracks and returns

void ZelkLiveModel::setMute(int64_t trackIndex, bool muted)
{
    // Must be read before editScene below, or putBack would restore the new state. With no scene
    // or track it stays empty and putBack does nothing, but the command is still sent.
    const std::optional<bool> was = m_scene && localTrack(*m_scene, trackIndex) ? std::optional(localTrack(*m_scene, trackIndex)->m) : std::nullopt;
    const EditTarget target = trackTarget(trackIndex, [trackIndex, was](LiveScene& scene) {
        if (LiveTrackInfo* track = localTrack(scene, trackIndex); track && was)
            track->m = *was;
    });
    const QString action = (muted ? QStringLiteral("mute ") : QStringLiteral("unmute ")) + trackLabel(trackIndex);
    editScene([&](LiveScene& scene) {
        if (LiveTrackInfo* track = localTrack(scene, trackIndex))
            track->m = muted;
    });
    sendEdit(false, false, action, target, [trackIndex, muted](const OSCClient& bridge, ZelkLiveModel&) {
        return bridge.setTrack(trackIndex, std::nullopt, muted, std::nullopt, std::nullopt);
    });
}

// Changes the scene only and sends nothing, so it can be called repeatedly during a drag;
// commitVolume sends the final value.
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
    // Copied out because the track pointer leads into the current scene, which may be replaced
    // before the command runs.
    const double volume = track->v;
    // The volume was changed locally while dragging; what Live had is read back on a refusal.
    sendEdit(true, true, QStringLiteral("set the volume of ") + trackLabel(trackIndex), trackTarget(trackIndex),
        [trackIndex, volume](const OSCClient& bridge, ZelkLiveModel&) {
            return bridge.setTrack(trackIndex, std::nullopt, std::nullopt, volume, std::nullopt);
        });
}

// Makes no local change, since the scene holds volume in another member than decibels. The new
// level appears when the scene is read again.
void ZelkLiveModel::setTrackDecibels(int64_t trackIndex, double db)
{
    if (!std::isfinite(db))
        return;
    sendEdit(true, true, QStringLiteral("set ") + trackLabel(trackIndex) + QStringLiteral(" to ") + QString::number(db) + QStringLiteral(" dB"),
        trackTarget(trackIndex), [trackIndex, db](const OSCClient& bridge, ZelkLiveModel&) {
            return bridge.setTrack(trackIndex, std::nullopt, std::nullopt, std::nullopt, db);
        });
}

void ZelkLiveModel::renameTrack(int64_t trackIndex, const QString& name)
{
    const std::optional<QString> was = m_scene && localTrack(*m_scene, trackIndex) ? std::optional(localTrack(*m_scene, trackIndex)->n) : std::nullopt;
    const EditTarget target = trackTarget(trackIndex, [trackIndex, was](LiveScene& scene) {
        if (LiveTrackInfo* track = localTrack(scene, trackIndex); track && was)
            track->n = *was;
    });
    // Built before the scene changes, so trackLabel still gives the old name and the message names
    // both.
    const QString action = QStringLiteral("rename ") + trackLabel(trackIndex) + QStringLiteral(" to ") + quoted(name);
    editScene([&](LiveScene& scene) {
        if (LiveTrackInfo* track = localTrack(scene, trackIndex))
            track->n = name;
    });
    sendEdit(false, false, action, target, [trackIndex, name](const OSCClient& bridge, ZelkLiveModel&) {
        return bridge.setTrack(trackIndex, name, std::nullopt, std::nullopt, std::nullopt);
    });
}

void ZelkLiveModel::renameReturn(int64_t returnIndex, const QString& name)
{
    std::optional<QString> was;
    if (m_scene)
        for (const LiveReturnInfo& ret : m_scene->returns)
            if (ret.i == returnIndex) {
                was = ret.n;
                break;
            }
    const EditTarget target = returnTarget(returnIndex, [returnIndex, was](LiveScene& scene) {
        for (LiveReturnInfo& ret : scene.returns)
            if (ret.i == returnIndex && was) {
                ret.n = *was;
                break;
            }
    });
    // As with tracks, the label must be taken while the scene still has the old name.
    const QString action = QStringLiteral("rename ") + returnLabel(returnIndex) + QStringLiteral(" to ") + quoted(name);
    editScene([&](LiveScene& scene) {
        for (LiveReturnInfo& ret : scene.returns) {
            if (ret.i == returnIndex) {
                ret.n = name;
                break;
            }
        }
    });
    sendEdit(false, false, action, target,
        [returnIndex, name](const OSCClient& bridge, ZelkLiveModel&) { return bridge.setReturn(returnIndex, name); });
}

// Toggles one send between off and full. Each entry in the track's s holds a return index and a
// level; the local list is rebuilt first, then the matching value is sent.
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
        // Checked before the conversion below, because converting a double that is out of the
        // integer's range is undefined in C++.
        if (entry.front() < double(std::numeric_limits<int>::min()) || entry.front() > double(std::numeric_limits<int>::max()))
            return false;
        return int64_t(entry.front()) == returnIndex;
    };
    bool active = false;
    // Any matching entry above the threshold makes the send active. An entry with no level, or one
    // at 0.0004 or below, counts as off, so the toggle turns it on.
    for (const std::vector<double>& entry : track.s)
        active = active || (entry.size() >= 2 && names(entry) && entry[1] > 0.0004);
    const double value = active ? 0.0 : 1.0;

    // Drops the entries for this return, duplicates included, and adds one at full level when
    // turning on. With {0, 0.5} and {1, 0.2}, toggling return 1 leaves {0, 0.5} and sends 0;
    // toggling return 2 adds {2, 1.0} and sends 1.
    std::vector<std::vector<double>> sends;
    for (const std::vector<double>& entry : track.s)
        if (!names(entry))
            sends.push_back(entry);
    if (!active)
        sends.push_back({ double(returnIndex), 1.0 });
    // The old list is copied here because track refers into the scene that editScene is about to
    // replace.
    const EditTarget target = trackTarget(trackIndex, [trackIndex, was = track.s](LiveScene& scene) {
        if (LiveTrackInfo* local = localTrack(scene, trackIndex))
            local->s = was;
    });
    const QString action = active ? QStringLiteral("stop ") + trackLabel(trackIndex) + QStringLiteral(" sending to ") + returnLabel(returnIndex)
                                  : QStringLiteral("send ") + trackLabel(trackIndex) + QStringLiteral(" to ") + returnLabel(returnIndex);
    // The lookup needs no null check: the track was found at the top, and editScene works on a
    // copy of that same scene.
    editScene([&](LiveScene& scene) { localTrack(scene, trackIndex)->s = sends; });

    sendEdit(false, false, action, target, [trackIndex, returnIndex, value](const OSCClient& bridge, ZelkLiveModel&) {
        return bridge.setSend(trackIndex, returnIndex, value);
    });
}

// There is nothing to show in advance, because the new return's index and final name come from
// Live. It appears once the scene has been read again.
void ZelkLiveModel::addReturn()
{
    sendEdit(true, true, QStringLiteral("add a return track"), EditTarget {},
        [](const OSCClient& bridge, ZelkLiveModel&) { return bridge.addReturn(QStringLiteral("Return")); });
}

// The return stays in the local scene until Live accepts and the re-read arrives, so a refusal
// leaves nothing to restore.
void ZelkLiveModel::deleteReturn(int64_t returnIndex)
{
    sendEdit(true, true, QStringLiteral("delete ") + returnLabel(returnIndex), EditTarget {},
        [returnIndex](const OSCClient& bridge, ZelkLiveModel&) { return bridge.deleteReturn(returnIndex); });
}

// Goes through startLiveCommand instead of sendEdit because what an undo changes is not known
// here. The scene is read whatever the reply was, so an undo that happened without an answer still
// shows.
void ZelkLiveModel::undo()
{
    startLiveCommand([](const OSCClient& bridge, std::shared_ptr<ZelkLiveModel> self) {
        const std::optional<QString> reply = bridge.undo();
        std::optional<LiveScene> scene = bridge.scene();
        onMain(self, [scene = std::move(scene), reply](ZelkLiveModel& model) {
            if (scene && !model.m_opening.underWay())
                model.assign(model.m_scene, scene);
            // Cleared on each outcome, as startLiveCommand leaves this to its body.
            model.assign(model.m_busy, false);
            if (!reply)
                model.warn(unansweredText(QStringLiteral("undo")));
            else
                model.assign(model.m_status, *reply == QLatin1String("ok undo") ? QStringLiteral("Undone") : *reply);
        });
    });
}
