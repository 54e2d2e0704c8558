#pragma once
// The typed user-defaults store shared by the core and the application. Values keep their
// type (Boolean, integer, number, text, text list, data), which INI settings would lose.
// Stored as one JSON file, rewritten atomically on every change.
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <map>
#include <optional>

namespace tressom {

class UserDefaults {
public:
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

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, int64_t value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void setData(const QString& key, const QByteArray& value);
    void remove(const QString& key);

    QString filePath() const;

private:
    enum class Kind { Bool, Integer, Double, String, StringList, Data };
    struct Entry {
        Kind kind;
        QVariant value;
    };
    void loadLocked() const;
    void setEntry(const QString& key, Entry entry);
    void saveLocked() const;
    std::optional<Entry> entry(const QString& key) const;

    QString m_path;
    mutable QMutex m_mutex;
    mutable bool m_loaded = false;
    mutable std::map<QString, Entry> m_entries;
};

} // namespace tressom
