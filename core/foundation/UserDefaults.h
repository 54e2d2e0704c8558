#pragma once
// The typed user-defaults store shared by the core and the application. Values keep their
// type (Boolean, integer, number, text, text list, data, dictionary), which INI settings would lose.
// Stored as one JSON file. Every change re-reads the file under a lock that other threads and
// processes respect, applies itself and rewrites the file atomically, so concurrent writers
// keep each other's values and a failed write (full disk, read-only folder) keeps the old
// file and the old values.
#include <QByteArray>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace tressom {

class UserDefaults {
public:
    // A settings file larger than this does not read: it is never read whole, and is kept aside
    // before the next write as any file that does not read.
    static constexpr qint64 maximumFileBytes = 16 * 1024 * 1024;

    // The process-wide store: $XDG_CONFIG_HOME/tressom/user-defaults.json (or ~/.config/…).
    static UserDefaults& standard();
    // Points the process-wide store at another file (tests use a temporary folder). Drops what
    // was loaded so the next read comes from that file.
    static void setStandardPath(const QString& filePath);

    explicit UserDefaults(QString filePath);

    bool contains(const QString& key) const;
    // Typed reads: nothing when the key is missing or holds another type.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<int64_t> integerValue(const QString& key) const;
    // Integers read as numbers too, as a number setting stored whole would.
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QStringList> stringListValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    // A dictionary of text keys; its values keep their JSON kinds (text, number, Boolean, list).
    std::optional<QVariantMap> dictionaryValue(const QString& key) const;

    // True when the value is on disk. On false nothing changed (the store reads as before)
    // and *error says why, in the system's words ("No space left on device").
    bool setBool(const QString& key, bool value, QString* error = nullptr);
    bool setInteger(const QString& key, int64_t value, QString* error = nullptr);
    bool setDouble(const QString& key, double value, QString* error = nullptr);
    bool setString(const QString& key, const QString& value, QString* error = nullptr);
    bool setStringList(const QString& key, const QStringList& value, QString* error = nullptr);
    bool setData(const QString& key, const QByteArray& value, QString* error = nullptr);
    bool setDictionary(const QString& key, const QVariantMap& value, QString* error = nullptr);
    bool remove(const QString& key, QString* error = nullptr);

    // Told of every change that could not be written (the key and the system's reason), on the
    // writing thread with the store unlocked, so that no failed write passes unseen. Once
    // removal returns, no call to that listener is under way.
    using WriteFailureListener = std::function<void(const QString& key, const QString& reason)>;
    int addWriteFailureListener(WriteFailureListener listener);
    void removeWriteFailureListener(int handle);

    QString filePath() const;

private:
    enum class Kind { Bool, Integer, Double, String, StringList, Data, Dictionary };
    struct Entry {
        Kind kind;
        QVariant value;
    };
    using Entries = std::map<QString, Entry>;
    enum class FileState { missing, read, unreadable };
    // Reads the file again when it changed on disk since the last read.
    void refreshLocked() const;
    FileState readLocked(Entries& into) const;
    // Applies a change (nothing removes the key) under the file lock; a failure is reported
    // to the listeners.
    bool change(const QString& key, std::optional<Entry> entry, QString* error);
    bool changeLocked(const QString& key, std::optional<Entry> entry, QString& error);
    static QByteArray serialised(const Entries& entries);
    std::optional<Entry> entry(const QString& key) const;

    QString m_path;
    mutable QMutex m_mutex;
    mutable bool m_loaded = false;
    // What identifies the file last read: replacing it atomically changes the inode.
    mutable QByteArray m_stamp;
    mutable Entries m_entries;
    // Recursive: a listener may write again on the same thread.
    QRecursiveMutex m_listenersMutex;
    std::map<int, WriteFailureListener> m_listeners;
    int m_nextListener = 0;
};

} // namespace tressom
