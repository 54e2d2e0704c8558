#pragma once
// The application's one object in front of the software updater: it starts the updater, asks
// it for quiet and user-started checks, and publishes whether the last finished check found a
// newer version (the header's version pill turns orange on it).
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <memory>

class QNetworkAccessManager;

// The updater behind the wrapper. A check ends in exactly one of the two callbacks, or, for a
// check that could not be made, in the failure callback with one line saying why.
class UpdateBackend {
public:
    virtual ~UpdateBackend() = default;
    struct Callbacks {
        std::function<void()> foundUpdate;
        std::function<void()> foundNoUpdate;
        std::function<void(const QString& reason)> failed;
    };
    virtual void start(Callbacks callbacks) = 0;
    virtual void checkNow() = 0;
    virtual void checkInBackground() = 0;
};

// Compares the application's version with a JSON feed {"version": "0.2"}: "file://" is read
// directly, "https://" through the network. Without a feed it finds no update.
class FeedUpdateBackend : public QObject, public UpdateBackend {
    Q_OBJECT
public:
    explicit FeedUpdateBackend(QString feedUrl, QObject* parent = nullptr);

    // A feed larger than this is no feed: it is refused without being read whole.
    static constexpr qint64 maximumFeedBytes = 1024 * 1024;

    void start(Callbacks callbacks) override;
    void checkNow() override;
    void checkInBackground() override;

    // True when the feed names a version above the running one; nothing when the feed or a
    // version does not parse.
    static std::optional<bool> newerInFeed(const QByteArray& feed, const QString& runningVersion, QString* why);

private:
    void check(bool user);
    void finish(const QByteArray& feed, bool readable, const QString& readError);

    QString m_feedUrl;
    Callbacks m_callbacks;
    QNetworkAccessManager* m_network = nullptr;
};

// Tells the user one line (the result of a check they asked for).
class Alerts {
public:
    virtual ~Alerts() = default;
    virtual void inform(const QString& line) = 0;
    virtual void warn(const QString& line) = 0;
};

class AppUpdater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateAvailableChanged)
public:
    // Starts the backend at once and answers its callbacks. A user check's outcome is told
    // through the alerts (when given); a quiet one shows nothing.
    AppUpdater(std::unique_ptr<UpdateBackend> backend, std::shared_ptr<Alerts> alerts, QObject* parent = nullptr);
    ~AppUpdater() override;

    bool updateAvailable() const { return m_updateAvailable; }
    void checkNow();
    void checkInBackground();

    // The application's version, or "—" when it has none.
    static QString appShortVersion();

signals:
    void updateAvailableChanged();

private:
    void setUpdateAvailable(bool available);

    std::unique_ptr<UpdateBackend> m_backend;
    std::shared_ptr<Alerts> m_alerts;
    bool m_updateAvailable = false;
    bool m_userCheck = false;
};
