/*
 * Reads a version feed, compares it with the running application, and turns the answer into one
 * flag and, for a check the user asked for, one message. FeedUpdateBackend takes the feed from a
 * local file or the network, and both routes end in finish(), which picks the callback. AppUpdater
 * supplies the callbacks in its constructor and queues each answer onto its own thread, where the
 * flag and m_userCheck are touched. The backend has to be started before a check, since that is
 * when it receives the callbacks.
 */
#include "AppUpdater.h"

#include "foundation/Files.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <QVersionNumber>
#include <memory>
#include <utility>

namespace {

// The whole trimmed text must be a version: "0.2" parses, while "0.2b" stops at index 3 of 4
// characters and gives nothing, as does empty text.
std::optional<QVersionNumber> parseVersion(const QString& text)
{
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(text.trimmed(), &suffix);
    if (version.isNull() || suffix != text.trimmed().size())
        return std::nullopt;
    return version;
}

QString tooLargeText()
{
    return QStringLiteral("the update feed is too large");
}

} // namespace

FeedUpdateBackend::FeedUpdateBackend(QString feedUrl, QObject* parent)
    : QObject(parent)
    , m_feedUrl(std::move(feedUrl))
{
}

// A check run before this would end without telling anyone, because each callback is tested before
// it is called.
void FeedUpdateBackend::start(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
void FeedUpdateBackend::checkNow() { check(true); }
void FeedUpdateBackend::checkInBackground() { check(false); }

std::optional<bool> FeedUpdateBackend::newerInFeed(const QByteArray& feed, const QString& runningVersion, QString* why)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(feed, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        if (why)
            *why = QStringLiteral("the update feed is not readable");
        return std::nullopt;
    }
    // A missing version, or one written as a JSON number instead of a string, becomes empty text
    // here and so fails to parse.
    const auto offered = parseVersion(document.object().value(QStringLiteral("version")).toString());
    const auto running = parseVersion(runningVersion);
    if (!offered || !running) {
        if (why)
            *why = QStringLiteral("the update feed names no version this one can compare with");
        return std::nullopt;
    }
    // Segments compare as numbers, so 0.10 is above 0.9; an equal version is not newer.
    return *offered > *running;
}

// Quiet and user checks take the same path; what tells them apart is AppUpdater's m_userCheck. An
// empty or local feed is answered before this returns, a network feed later from the event loop.
void FeedUpdateBackend::check(bool)
{
    if (m_feedUrl.isEmpty()) {
        if (m_callbacks.foundNoUpdate)
            m_callbacks.foundNoUpdate();
        return;
    }
    const QUrl url(m_feedUrl);
    if (url.isLocalFile()) {
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly)) {
            finish({}, false, file.errorString());
            return;
        }
        bool tooLarge = false;
        const std::optional<QByteArray> feed = tressom::readDescriptor(file.handle(), maximumFeedBytes, &tooLarge);
        if (!feed)
            finish({}, false, tooLarge ? tooLargeText() : QStringLiteral("the update feed can't be read"));
        else
            finish(*feed, true, {});
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkReply* reply = m_network->get(QNetworkRequest(url));
    // Shared because both lambdas outlive this call. Once more than 1048576 bytes have arrived the
    // reply is aborted, and abort() itself makes the reply finish; the flag is already set by
    // then, so the handler reports the size and not a cancelled request.
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, tooLarge](qint64 received, qint64) {
        if (received > maximumFeedBytes && !std::exchange(*tooLarge, true))
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, tooLarge] {
        reply->deleteLater();
        if (*tooLarge)
            finish({}, false, tooLargeText());
        else if (reply->error() != QNetworkReply::NoError)
            finish({}, false, reply->errorString());
        else
            finish(reply->read(maximumFeedBytes), true, {});
    });
}

void FeedUpdateBackend::finish(const QByteArray& feed, bool readable, const QString& readError)
{
    // The read error is the starting reason; for a feed that was read, newerInFeed() overwrites it
    // when it returns nothing.
    QString why = readError;
    const std::optional<bool> newer
        = readable ? newerInFeed(feed, QCoreApplication::applicationVersion(), &why) : std::nullopt;
    if (!newer) {
        if (m_callbacks.failed)
            m_callbacks.failed(why);
        return;
    }
    if (*newer && m_callbacks.foundUpdate)
        m_callbacks.foundUpdate();
    else if (!*newer && m_callbacks.foundNoUpdate)
        m_callbacks.foundNoUpdate();
}

AppUpdater::AppUpdater(std::unique_ptr<UpdateBackend> backend, std::shared_ptr<Alerts> alerts, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_alerts(std::move(alerts))
{
    // The backend may answer from any thread: the flag changes on this object's thread only.
    QPointer<AppUpdater> self(this);
    UpdateBackend::Callbacks callbacks;
    callbacks.foundUpdate = [self] {
        // Queued even when the backend answers on this thread, so the work runs from the event
        // loop and not inside the backend's call.
        QMetaObject::invokeMethod(self, [self] {
            if (!self)
                return;
            self->setUpdateAvailable(true);
            // The flag is cleared as it is read, so a later quiet check's answer finds it false
            // and stays silent.
            if (std::exchange(self->m_userCheck, false) && self->m_alerts)
                self->m_alerts->inform(QStringLiteral("A new version of Tressom is available."));
        }, Qt::QueuedConnection);
    };
    callbacks.foundNoUpdate = [self] {
        QMetaObject::invokeMethod(self, [self] {
            if (!self)
                return;
            self->setUpdateAvailable(false);
            if (std::exchange(self->m_userCheck, false) && self->m_alerts)
                self->m_alerts->inform(QStringLiteral("Tressom is up to date."));
        }, Qt::QueuedConnection);
    };
    callbacks.failed = [self](const QString& reason) {
        QMetaObject::invokeMethod(self, [self, reason] {
            if (!self)
                return;
            // A quiet check that fails shows nothing and leaves the flag as it was.
            if (std::exchange(self->m_userCheck, false) && self->m_alerts)
                self->m_alerts->warn(QStringLiteral("The update check failed: ") + reason + QLatin1Char('.'));
        }, Qt::QueuedConnection);
    };
    m_backend->start(std::move(callbacks));
}

AppUpdater::~AppUpdater() = default;

void AppUpdater::checkNow()
{
    m_userCheck = true;
    m_backend->checkNow();
}

void AppUpdater::checkInBackground() { m_backend->checkInBackground(); }

QString AppUpdater::appShortVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("\u2014") : version;
}

// Signals only a change: the flag starts false, so a first answer of no update emits nothing.
void AppUpdater::setUpdateAvailable(bool available)
{
    if (m_updateAvailable == available)
        return;
    m_updateAvailable = available;
    emit updateAvailableChanged();
}
