// A song's section lane in the open set: reading it, renaming its sections (their flags), and
// sending the song's guide callouts.
#include "live/ZelkLiveModel.h"

#include "foundation/Json.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

using namespace tressom;

// Works on a copy and hands the whole map to assign, rather than editing the stored map in place.
void ZelkLiveModel::storeLane(const QString& identity, const Lane& lane)
{
    std::map<QString, Lane> lanes = m_sections;
    lanes[identity] = lane;
    assign(m_sections, lanes);
}

// Makes a client of its own and touches no member of the model; the port and timeout come from the
// caller.
std::optional<ZelkLiveModel::Lane> ZelkLiveModel::fetchSections(uint16_t port, double t, double e, double timeout)
{
    return OSCClient(QStringLiteral("127.0.0.1"), port, timeout).sections(t, e);
}

OSCClient::Reading<std::vector<ZelkLiveModel::Lane>> ZelkLiveModel::fetchLanes(
    uint16_t port, const std::vector<OSCClient::Span>& spans, double timeout)
{
    return OSCClient(QStringLiteral("127.0.0.1"), port, timeout).readLanes(spans);
}

// Turns a failed reading into words: no reply, a reply of nothing but spaces, or the bridge's own
// text unchanged. It expects to be called only after a failure, since it would return a good
// answer as a reason too.
QString ZelkLiveModel::laneFailureReason(const std::optional<QString>& reply)
{
    if (!reply)
        return QStringLiteral("Live did not answer");
    if (reply->trimmed().isEmpty())
        return QStringLiteral("the bridge's answer was empty");
    return *reply;
}

// Reads off the main thread and applies the result on it. A failure records its reason under the
// song's identity and leaves any lane stored earlier in place.
void ZelkLiveModel::readSections(const LiveSongInfo& song, std::function<void(const Lane&)> done, std::function<void(const QString&)> failed)
{
    // Written as a negation so that a NaN bound is refused along with an empty or reversed span.
    // Neither callback is called in that case.
    if (!(song.e > song.t))
        return;
    // Copied before the thread starts, so the worker does not read the model's members while the
    // main thread may change them.
    const uint16_t port = m_port;
    const double timeout = m_config.commandTimeout;
    runDetached([port, timeout, song, done = std::move(done), failed = std::move(failed)](std::shared_ptr<ZelkLiveModel> self) {
        OSCClient::Reading<Lane> lane = OSCClient(QStringLiteral("127.0.0.1"), port, timeout).readSections(song.t, song.e);
        onMain(self, [identity = song.identity(), lane = std::move(lane), done, failed](ZelkLiveModel& model) {
            if (!lane.value) {
                const QString reason = laneFailureReason(lane.reply);
                std::map<QString, QString> failures = model.m_laneFailures;
                failures[identity] = reason;
                model.assign(model.m_laneFailures, failures);
                model.warn(QStringLiteral("Couldn't read the sections from Live: ") + reason);
                if (failed)
                    failed(reason);
                return;
            }
            // The map is assigned only if this song had a failure to clear, so an ordinary read
            // does not touch it.
            if (model.m_laneFailures.count(identity)) {
                std::map<QString, QString> failures = model.m_laneFailures;
                failures.erase(identity);
                model.assign(model.m_laneFailures, failures);
            }
            // Stored before the callback, which can then already find the new lane in the model.
            model.storeLane(identity, *lane.value);
            if (done)
                done(*lane.value);
        });
    });
}

// Shows the new names at once and then sends them to Live one by one. If any of them fails, the
// lane is read again from Live, so the early names do not outlast a refusal.
void ZelkLiveModel::renameSections(const LiveSongInfo& song, const std::map<int64_t, QString>& names,
    std::function<void(const std::optional<Lane>&)> done)
{
    const QString key = song.identity();
    const auto cached = m_sections.find(key);
    if (cached == m_sections.end()) {
        // Without a stored lane there are no start times to address the sections by, so the caller
        // gets nothing rather than an empty lane.
        if (done)
            done(std::nullopt);
        return;
    }
    // The position finds the section in the stored lane, while the start is what the bridge is
    // given to find it in Live.
    struct Change {
        int64_t position = 0;
        double start = 0;
        QString name;
    };
    Lane lane = cached->second;
    std::vector<Change> changes;
    for (const auto& [position, name] : names) {
        // Positions outside the lane and names that would not change are dropped, so only real
        // changes are sent and counted.
        if (position < 0 || position >= int64_t(lane.size()) || lane[size_t(position)].n == name)
            continue;
        changes.push_back(Change { position, lane[size_t(position)].s, name });
    }
    // The names arrive in order of position; this puts them in order of time for sending.
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.start < b.start; });
    if (changes.empty()) {
        if (done)
            done(lane);
        return;
    }
    if (m_scene && !m_scene->renamesLocators()) {
        // Live would refuse each of them: nothing is sent and the lane stays as Live has it.
        warn(QStringLiteral("This Live can't rename locators, so section flags need Build & Reapply."));
        if (done)
            done(cached->second);
        return;
    }
    for (const Change& change : changes)
        lane[size_t(change.position)].n = change.name;
    storeLane(key, lane);

    const uint16_t port = m_port;
    const double timeout = m_config.commandTimeout;
    runDetached([port, timeout, song, key, changes, done = std::move(done)](std::shared_ptr<ZelkLiveModel> self) {
        const OSCClient client(QStringLiteral("127.0.0.1"), port, timeout);
        QStringList problems;
        // A failed change does not stop the rest: each is tried and the problems are gathered, so
        // some names may be set even when a warning follows.
        for (const Change& change : changes) {
            const std::optional<QString> reply = client.setSection(change.start, change.name);
            if (!reply)
                problems << QStringLiteral("no answer at ") + qs(formatNumberKeepingPoint(change.start));
            else if (!reply->startsWith(QLatin1String("ok")))
                problems << *reply;
        }
        // One refusal is said once, however many sections it refused.
        problems.removeDuplicates();
        const int64_t sent = int64_t(changes.size());
        onMain(self, [song, key, problems, sent, done](ZelkLiveModel& model) {
            if (!problems.isEmpty()) {
                model.warn(problems.join(QStringLiteral("; ")));
                // The names Live really has now.
                model.readSections(song, [done](const Lane& fresh) {
                    if (done)
                        done(fresh);
                });
                return;
            }
            model.assign(model.m_status,
                QString::number(sent) + (sent == 1 ? QStringLiteral(" section flag") : QStringLiteral(" section flags"))
                    + QStringLiteral(" set in Live."));
            if (!done)
                return;
            // Looked up again because the stored lane may have been replaced or removed while the
            // names were being sent.
            const auto now = model.m_sections.find(key);
            done(now == model.m_sections.end() ? std::nullopt : std::optional<Lane>(now->second));
        });
    });
}

// Sends the callouts off the main thread and adds the outcome to the status line. With no items
// nothing is sent and the status stays as it is.
void ZelkLiveModel::sendGuideCallouts(const QStringList& labels, const std::vector<OSCClient::CalloutItem>& items, double bar)
{
    if (items.empty())
        return;
    const uint16_t port = m_port;
    const double timeout = m_config.commandTimeout;
    runDetached([port, timeout, labels, items, bar](std::shared_ptr<ZelkLiveModel> self) {
        // No answer becomes an empty text, which is not a JSON object either, so below it ends
        // quietly without changing the status.
        const QString reply
            = OSCClient(QStringLiteral("127.0.0.1"), port, timeout).guideCallouts(bar, labels, items).value_or(QString());
        onMain(self, [reply](ZelkLiveModel& model) {
            const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8());
            if (!document.isObject()) {
                // The bridge's own words about what went wrong.
                if (!reply.isEmpty())
                    model.assign(model.m_status, reply);
                return;
            }
            const QJsonObject o = document.object();
            // A count that is absent or not a whole number is taken as 0, and the sentence about
            // updates is left out.
            const int64_t changed = json::toInteger(o.value(QLatin1String("changed"))).value_or(0);
            const QStringList missing = json::toTextList(o.value(QLatin1String("missing"))).value_or(QStringList());
            // Adds to the present status instead of replacing it: "Built." with 3 changed and
            // Outro missing becomes "Built. 3 guide callouts updated. No guide pad for: Outro."
            QString status = model.m_status;
            if (changed > 0)
                status += QStringLiteral(" ") + QString::number(changed)
                    + (changed == 1 ? QStringLiteral(" guide callout") : QStringLiteral(" guide callouts")) + QStringLiteral(" updated.");
            if (!missing.isEmpty())
                status += QStringLiteral(" No guide pad for: ") + missing.join(QStringLiteral(", ")) + QStringLiteral(".");
            if (status != model.m_status)
                model.assign(model.m_status, status);
        });
    });
}
