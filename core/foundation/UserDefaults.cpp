/*
 * Keeps typed settings in memory as a cache of one JSON file, in which each key holds an object
 * with a type tag and a value. Typed reads go through entry(), which reloads the cache when the
 * file's stamp has changed and then checks the stored kind. Setters and remove() go through
 * change(), which lets changeLocked() read, modify and replace the file, then tells the listeners
 * if that failed. The store's mutex guards the path, stamp and entries, while the file lock, taken
 * after it, covers the update itself. Listeners have a mutex of their own, taken only once the
 * store's is released.
 */
#include "foundation/UserDefaults.h"

#include "foundation/Files.h"
#include "foundation/Numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <memory>
#include <sys/stat.h>

namespace tressom {

namespace {
QString defaultPath()
{
    // A variable that is set but empty counts as unset and falls back to the home folder.
    QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    QString base = !xdg.isEmpty() ? QString::fromLocal8Bit(xdg) : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/tressom/user-defaults.json");
}

QMutex standardMutex;
// Callers hold standardMutex while they use this reference, since they may fill the pointer
// through it.
std::unique_ptr<UserDefaults>& standardStore()
{
    static std::unique_ptr<UserDefaults> store;
    return store;
}

const char* kindName(int kind)
{
    // Indexed by the value of Kind, so the order must follow that enum. The words are also the
    // type tags readLocked() looks for: changing one would make values already stored under it
    // unreadable.
    static const char* names[] = { "bool", "integer", "double", "string", "strings", "data", "dictionary" };
    return names[kind];
}
} // namespace

UserDefaults& UserDefaults::standard()
{
    QMutexLocker lock(&standardMutex);
    auto& store = standardStore();
    if (!store)
        store = std::make_unique<UserDefaults>(defaultPath());
    // The reference outlives the lock. That works because the store, once made, is never replaced:
    // setStandardPath() changes it in place.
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
    // Other threads may already hold a reference to this store, so its own mutex is needed too.
    // The order is standardMutex first, then the store's.
    QMutexLocker inner(&store->m_mutex);
    store->m_path = filePath;
    store->m_loaded = false;
    store->m_stamp.clear();
    store->m_entries.clear();
}

// Nothing is read here; the file is first looked at by the first read or change.
UserDefaults::UserDefaults(QString filePath) : m_path(std::move(filePath)) {}

QString UserDefaults::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

namespace {

// Device, inode, size and modification time: an atomic replace or an edit changes one of them.
QByteArray fileStamp(const QString& path)
{
    struct stat st {};
    // An empty stamp stands for a file that cannot be found, so deleting the file changes the
    // stamp as well.
    if (::stat(encodeFileName(path).constData(), &st) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':'
        + QByteArray::number(qlonglong(st.st_size)) + ':' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
}

} // namespace

// The caller holds m_mutex. Whatever the outcome, old entries are gone from `into`: a missing or
// unreadable file leaves it empty, and the returned state tells the two apart.
UserDefaults::FileState UserDefaults::readLocked(Entries& into) const
{
    into.clear();
    const std::optional<QByteArray> bytes = readFile(m_path, maximumFileBytes);
    if (!bytes) {
        struct stat st {};
        // readFile() gives nothing in either case, so stat() decides: a file that exists but gave
        // no bytes is unreadable, not missing.
        return ::stat(encodeFileName(m_path).constData(), &st) == 0 ? FileState::unreadable : FileState::missing;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return FileState::unreadable;
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        // A member that is not an object turns into an empty one here, so it has no type, matches
        // no branch below and is skipped. One bad item does not stop the others from loading.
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
        else if (type == QLatin1String("dictionary") && v.isObject())
            e = { Kind::Dictionary, v.toObject().toVariantMap() };
        else
            continue;
        into[it.key()] = e;
    }
    return FileState::read;
}

void UserDefaults::refreshLocked() const
{
    // The stamp is taken before the read. If the file is replaced in between, the older stamp is
    // kept with the newer entries, and the next call simply reads again.
    const QByteArray stamp = fileStamp(m_path);
    // m_loaded is needed besides the stamp: a store never read and one whose file is missing both
    // have an empty stamp.
    if (m_loaded && stamp == m_stamp)
        return;
    readLocked(m_entries);
    m_stamp = stamp;
    m_loaded = true;
}

QByteArray UserDefaults::serialised(const Entries& entries)
{
    QJsonObject root;
    for (const auto& [key, e] : entries) {
        QJsonObject item;
        // The tag keeps the kind where JSON would lose it: a double of 2.0 may be written as 2 and
        // still reads back as a double.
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
        case Kind::Dictionary: item.insert(QLatin1String("value"), QJsonObject::fromVariantMap(e.value.toMap())); break;
        }
        root.insert(key, item);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool UserDefaults::change(const QString& key, std::optional<Entry> e, QString* error)
{
    QString why;
    // changeLocked() has released m_mutex by the time it returns, so a listener called below can
    // read or write this store without a deadlock.
    if (changeLocked(key, std::move(e), why))
        return true;
    if (error)
        *error = why;
    // Held through the calls, so a listener is never called once it is removed; a copy, so a
    // listener may add or remove listeners.
    QMutexLocker lock(&m_listenersMutex);
    const std::map<int, WriteFailureListener> listeners = m_listeners;
    for (const auto& [handle, listener] : listeners)
        listener(key, why);
    return false;
}

int UserDefaults::addWriteFailureListener(WriteFailureListener listener)
{
    QMutexLocker lock(&m_listenersMutex);
    // Handles start at 1 and only count up, so a removed listener's handle is not given to a later
    // one.
    const int handle = ++m_nextListener;
    m_listeners[handle] = std::move(listener);
    return handle;
}

void UserDefaults::removeWriteFailureListener(int handle)
{
    // Waits for calls under way on another thread, since change() holds this mutex while it calls.
    // An unknown handle is ignored.
    QMutexLocker lock(&m_listenersMutex);
    m_listeners.erase(handle);
}

bool UserDefaults::changeLocked(const QString& key, std::optional<Entry> e, QString& error)
{
    // This mutex is not recursive, so the code below must use the Locked helpers; calling entry()
    // from here would deadlock.
    QMutexLocker lock(&m_mutex);
    // A value the file holds already is not written again (start-up sets every setting it reads):
    // no lock file, no write.
    refreshLocked();
    // The kind is compared as well because QVariant finds an integer 1 equal to a double 1.0, and
    // setDouble() must still change the stored type. A removal has no value and skips this
    // shortcut.
    if (const auto held = m_entries.find(key); e && held != m_entries.end() && held->second.kind == e->kind && held->second.value == e->value)
        return true;
    auto fail = [&](const QString& why) {
        error = why;
        return false;
    };
    // Held until the function returns, so the read, the change and the write form one step for
    // everyone who takes this lock.
    FileUpdateLock fileLock(m_path);
    if (!fileLock)
        return fail(fileLock.errorText());

    // What other processes wrote since our last read counts as much as our own change.
    Entries current;
    const FileState state = readLocked(current);
    const QByteArray stampBefore = fileStamp(m_path);
    // The cache takes on the file's state before the change is tried. If a later step fails, reads
    // still show what was there without the change.
    m_entries = current;
    m_stamp = stampBefore;
    m_loaded = true;
    // Removing an absent key succeeds without a write. Standing before the unreadable check, it
    // also leaves an unreadable file where it is.
    if (!e && !current.count(key))
        return true;
    // A file we cannot read would be replaced by one holding only this change: keep it.
    if (state == FileState::unreadable) {
        QString why;
        if (!moveAsideUnreadable(m_path, &why))
            return fail(why);
    }

    // The change goes into a copy, and m_entries takes it over only after the write has succeeded.
    Entries next = current;
    if (e)
        next[key] = std::move(*e);
    else
        next.erase(key);

    std::error_code ec;
    // Passing ec keeps this call from throwing. Its result is not examined; success depends on the
    // write below.
    std::filesystem::create_directories(fsPath(QFileInfo(m_path).absolutePath()), ec);
    QString why;
    if (!writeFileAtomically(m_path, serialised(next), &why)) {
        // The file may have been moved aside above, so the stamp is taken afresh to go with the
        // unchanged entries.
        m_stamp = fileStamp(m_path);
        return fail(why);
    }
    m_entries = std::move(next);
    // Stamping our own write spares the next read from loading the file again.
    m_stamp = fileStamp(m_path);
    return true;
}

std::optional<UserDefaults::Entry> UserDefaults::entry(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    refreshLocked();
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    // Returns a copy, so the caller can use the value after the lock is gone and the cache has
    // been reloaded.
    return it->second;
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
        // The limit lies just below 2^63, about 9.223e18, so the cast cannot overflow. A stored
        // 3.0 reads as 3, while 3.5, NaN and infinity give nothing.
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
    // Beyond 2^53 a double cannot hold every integer: 9007199254740993 reads here as
    // 9007199254740992, though integerValue() returns it exactly.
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

std::optional<QVariantMap> UserDefaults::dictionaryValue(const QString& key) const
{
    auto e = entry(key);
    if (!e || e->kind != Kind::Dictionary)
        return std::nullopt;
    return e->value.toMap();
}

bool UserDefaults::setBool(const QString& key, bool value, QString* error) { return change(key, Entry { Kind::Bool, value }, error); }
// The cast picks a type QVariant has a constructor for; on 64-bit Linux int64_t is long, which
// would be ambiguous.
bool UserDefaults::setInteger(const QString& key, int64_t value, QString* error) { return change(key, Entry { Kind::Integer, qlonglong(value) }, error); }
bool UserDefaults::setDouble(const QString& key, double value, QString* error) { return change(key, Entry { Kind::Double, value }, error); }
bool UserDefaults::setString(const QString& key, const QString& value, QString* error) { return change(key, Entry { Kind::String, value }, error); }
bool UserDefaults::setStringList(const QString& key, const QStringList& value, QString* error) { return change(key, Entry { Kind::StringList, value }, error); }
bool UserDefaults::setData(const QString& key, const QByteArray& value, QString* error) { return change(key, Entry { Kind::Data, value }, error); }
bool UserDefaults::setDictionary(const QString& key, const QVariantMap& value, QString* error) { return change(key, Entry { Kind::Dictionary, value }, error); }
// An empty optional is what tells changeLocked() to erase the key instead of storing a value.
bool UserDefaults::remove(const QString& key, QString* error) { return change(key, std::nullopt, error); }

} // namespace tressom
