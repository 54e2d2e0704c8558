#include "foundation/UserDefaults.h"

#include "foundation/Numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>
#include <memory>

namespace tressom {

namespace {
QString defaultPath()
{
    QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    QString base = !xdg.isEmpty() ? QString::fromLocal8Bit(xdg) : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/tressom/user-defaults.json");
}

QMutex standardMutex;
std::unique_ptr<UserDefaults>& standardStore()
{
    static std::unique_ptr<UserDefaults> store;
    return store;
}

const char* kindName(int kind)
{
    static const char* names[] = { "bool", "integer", "double", "string", "strings", "data" };
    return names[kind];
}
} // namespace

UserDefaults& UserDefaults::standard()
{
    QMutexLocker lock(&standardMutex);
    auto& store = standardStore();
    if (!store)
        store = std::make_unique<UserDefaults>(defaultPath());
    return *store;
}

void UserDefaults::setStandardPath(const QString& filePath)
{
    QMutexLocker lock(&standardMutex);
    auto& store = standardStore();
    if (!store) {
        store = std::make_unique<UserDefaults>(filePath);
        return;
    }
    QMutexLocker inner(&store->m_mutex);
    store->m_path = filePath;
    store->m_loaded = false;
    store->m_entries.clear();
}

UserDefaults::UserDefaults(QString filePath) : m_path(std::move(filePath)) {}

QString UserDefaults::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

void UserDefaults::loadLocked() const
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_entries.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject item = it.value().toObject();
        const QString type = item.value(QLatin1String("type")).toString();
        const QJsonValue v = item.value(QLatin1String("value"));
        Entry e;
        if (type == QLatin1String("bool") && v.isBool())
            e = { Kind::Bool, v.toBool() };
        else if (type == QLatin1String("integer") && v.isString() && parseInt64(v.toString()))
            e = { Kind::Integer, qlonglong(*parseInt64(v.toString())) };
        else if (type == QLatin1String("double") && v.isDouble())
            e = { Kind::Double, v.toDouble() };
        else if (type == QLatin1String("double") && v.isString() && parseDouble(v.toString()))
            e = { Kind::Double, *parseDouble(v.toString()) };
        else if (type == QLatin1String("string") && v.isString())
            e = { Kind::String, v.toString() };
        else if (type == QLatin1String("strings") && v.isArray())
            e = { Kind::StringList, v.toVariant().toStringList() };
        else if (type == QLatin1String("data") && v.isString())
            e = { Kind::Data, QByteArray::fromBase64(v.toString().toLatin1()) };
        else
            continue;
        m_entries[it.key()] = e;
    }
}

void UserDefaults::saveLocked() const
{
    QJsonObject root;
    for (const auto& [key, e] : m_entries) {
        QJsonObject item;
        item.insert(QLatin1String("type"), QLatin1String(kindName(int(e.kind))));
        switch (e.kind) {
        case Kind::Bool: item.insert(QLatin1String("value"), e.value.toBool()); break;
        // Integers as text keep all 64 bits exact.
        case Kind::Integer: item.insert(QLatin1String("value"), QString::number(e.value.toLongLong())); break;
        // JSON has no NaN or infinity (Qt would write null): those go as text.
        case Kind::Double:
            if (std::isfinite(e.value.toDouble()))
                item.insert(QLatin1String("value"), e.value.toDouble());
            else
                item.insert(QLatin1String("value"), QString::fromStdString(formatNumber(e.value.toDouble())));
            break;
        case Kind::String: item.insert(QLatin1String("value"), e.value.toString()); break;
        case Kind::StringList: item.insert(QLatin1String("value"), QJsonArray::fromStringList(e.value.toStringList())); break;
        case Kind::Data: item.insert(QLatin1String("value"), QString::fromLatin1(e.value.toByteArray().toBase64())); break;
        }
        root.insert(key, item);
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    file.commit();
}

std::optional<UserDefaults::Entry> UserDefaults::entry(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    return it->second;
}

void UserDefaults::setEntry(const QString& key, Entry e)
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
    m_entries[key] = std::move(e);
    saveLocked();
}

bool UserDefaults::contains(const QString& key) const { return entry(key).has_value(); }

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    auto e = entry(key);
    if (!e || e->kind != Kind::Bool)
        return std::nullopt;
    return e->value.toBool();
}

std::optional<int64_t> UserDefaults::integerValue(const QString& key) const
{
    auto e = entry(key);
    if (!e)
        return std::nullopt;
    if (e->kind == Kind::Integer)
        return e->value.toLongLong();
    if (e->kind == Kind::Double) {
        double d = e->value.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
            return int64_t(d);
    }
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    auto e = entry(key);
    if (!e)
        return std::nullopt;
    if (e->kind == Kind::Double)
        return e->value.toDouble();
    if (e->kind == Kind::Integer)
        return double(e->value.toLongLong());
    return std::nullopt;
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const
{
    auto e = entry(key);
    if (!e || e->kind != Kind::String)
        return std::nullopt;
    return e->value.toString();
}

std::optional<QStringList> UserDefaults::stringListValue(const QString& key) const
{
    auto e = entry(key);
    if (!e || e->kind != Kind::StringList)
        return std::nullopt;
    return e->value.toStringList();
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const
{
    auto e = entry(key);
    if (!e || e->kind != Kind::Data)
        return std::nullopt;
    return e->value.toByteArray();
}

void UserDefaults::setBool(const QString& key, bool value) { setEntry(key, { Kind::Bool, value }); }
void UserDefaults::setInteger(const QString& key, int64_t value) { setEntry(key, { Kind::Integer, qlonglong(value) }); }
void UserDefaults::setDouble(const QString& key, double value) { setEntry(key, { Kind::Double, value }); }
void UserDefaults::setString(const QString& key, const QString& value) { setEntry(key, { Kind::String, value }); }
void UserDefaults::setStringList(const QString& key, const QStringList& value) { setEntry(key, { Kind::StringList, value }); }
void UserDefaults::setData(const QString& key, const QByteArray& value) { setEntry(key, { Kind::Data, value }); }

void UserDefaults::remove(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
    if (m_entries.erase(key))
        saveLocked();
}

} // namespace tressom
