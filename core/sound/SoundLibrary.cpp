#include "sound/SoundLibrary.h"

#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "foundation/Json.h"
#include "sound/GuideSampleLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <filesystem>
#include <mutex>

namespace {

constexpr qint64 maxFileBytes = 16 * 1024 * 1024;

using Part = SoundLibrary::AbleSetTransfer::Part;

// A missing or null key: the default.
bool absent(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isUndefined() || v.isNull();
}

// Stands in the text for a number JSON cannot hold (NaN, 1e400), so that its key alone is found
// wrong: no reader takes it, not even as text.
const QByteArray unheldMarkerJson = QByteArrayLiteral("\"\\uffff\"");
bool isUnheldMarker(const QJsonValue& v) { return v.isString() && v.toString() == QString(QChar(0xFFFF)); }

std::optional<QString> toText(const QJsonValue& v)
{
    if (isUnheldMarker(v))
        return std::nullopt;
    return tressom::json::toText(v);
}

// Reads the file key by key: a value of the wrong type (or a number JSON cannot hold) resets
// that key alone to its default and is named in `resets`; an entry of a map or a list that is
// wrong is left out alone. A reset value leaves its object, and a map comes back without its
// wrong entries, so that a save does not carry them back as keys of a newer version.
struct KeyReader {
    QStringList resets;

    template <class T, class Convert>
    void value(QJsonObject& o, const QString& path, const char* key, T& out, Convert convert)
    {
        if (absent(o, key))
            return;
        if (auto v = convert(o.value(QLatin1String(key)))) {
            out = *v;
        } else {
            resets << path + QLatin1String(key);
            o.remove(QLatin1String(key));
        }
    }

    // A map in `o`; returns `o` without its wrong entries.
    template <class T, class Convert>
    QJsonObject map(QJsonObject o, const QString& path, const char* key, std::map<QString, T>& out, Convert convert)
    {
        if (absent(o, key))
            return o;
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isObject()) {
            resets << path + QLatin1String(key);
            return o;
        }
        QJsonObject inner = v.toObject();
        const QStringList names = inner.keys();
        bool dropped = false;
        for (const QString& name : names) {
            if (const std::optional<T> value = convert(inner.value(name))) {
                out[name] = *value;
            } else {
                resets << path + QLatin1String(key) + QLatin1Char('.') + name;
                inner.remove(name);
                dropped = true;
            }
        }
        if (dropped)
            o.insert(QLatin1String(key), inner);
        return o;
    }

    void texts(const QJsonObject& o, const QString& path, const char* key, QStringList& out)
    {
        if (absent(o, key))
            return;
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isArray()) {
            resets << path + QLatin1String(key);
            return;
        }
        const QJsonArray array = v.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (const std::optional<QString> text = toText(array.at(i)))
                out << *text;
            else
                resets << path + QLatin1String(key) + QStringLiteral("[%1]").arg(i);
        }
    }
};

std::optional<QUuid> parseUuid(const QString& text)
{
    static const QRegularExpression shape(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

// The colour a cue that no group lists takes: a group whose colour does not read gets it.
constexpr int kUngroupedColor = 13;

// The group at `index` of the list, field by field: a field missing or of the wrong type is
// reset alone and named in `resets` ("guideCueGroups[2].color"), a wrong cue name is left out
// alone; the rest of the group stays the musician's. Nothing when the entry is no object.
std::optional<SoundLibrary::CueGroup> decodeGroup(const QJsonValue& v, qsizetype index, QStringList& resets)
{
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    const QString path = QStringLiteral("guideCueGroups[%1].").arg(index);
    SoundLibrary::CueGroup group;
    const std::optional<QString> idText = toText(o.value(QLatin1String("id")));
    if (const std::optional<QUuid> id = idText ? parseUuid(*idText) : std::nullopt) {
        group.id = *id;
    } else {
        // Drawn from the group's place, so every read of the same file gives the same group.
        static const QUuid space = QUuid::fromString(QStringLiteral("6b1d2f3e-8c4a-4e5f-9a7b-0c1d2e3f4a5b"));
        group.id = QUuid::createUuidV5(space, path);
        resets << path + QStringLiteral("id");
    }
    if (const std::optional<QString> name = toText(o.value(QLatin1String("name"))))
        group.name = *name;
    else
        resets << path + QStringLiteral("name");
    if (const std::optional<int> color = tressom::json::toInt32(o.value(QLatin1String("color")))) {
        group.color = *color;
    } else {
        group.color = kUngroupedColor;
        resets << path + QStringLiteral("color");
    }
    const QJsonValue cues = o.value(QLatin1String("cues"));
    if (!cues.isArray()) {
        resets << path + QStringLiteral("cues");
        return group;
    }
    const QJsonArray list = cues.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (const std::optional<QString> cue = toText(list.at(i)))
            group.cues << *cue;
        else
            resets << path + QStringLiteral("cues[%1]").arg(i);
    }
    return group;
}

// The transfer object, key by key; returns the object without its wrong values.
QJsonObject decodeTransfer(QJsonObject o, SoundLibrary::AbleSetTransfer& t, KeyReader& read)
{
    const QString path = QStringLiteral("ableSet.");
    read.value(o, path, "source", t.source, toText);
    o = read.map<QString>(o, path, "partSources", t.partSources, toText);
    read.value(o, path, "cues", t.cues, tressom::json::toFlag);
    read.value(o, path, "canvases", t.canvases, tressom::json::toFlag);
    read.value(o, path, "customStyles", t.customStyles, tressom::json::toFlag);
    read.value(o, path, "scripting", t.scripting, tressom::json::toFlag);
    read.value(o, path, "settings", t.settings, tressom::json::toFlag);
    read.texts(o, path, "canvasNames", t.canvasNames);
    read.texts(o, path, "settingsNames", t.settingsNames);
    return o;
}

QJsonObject textMap(const std::map<QString, QString>& map)
{
    QJsonObject o;
    for (const auto& [k, v] : map)
        o.insert(k, v);
    return o;
}

QJsonObject encodeObject(const SoundLibrary& library)
{
    QJsonObject o;
    if (library.packPath)
        o.insert(QLatin1String("packPath"), *library.packPath);
    o.insert(QLatin1String("guideVoice"), library.guideVoice);
    o.insert(QLatin1String("clickFamily"), library.clickFamily);
    o.insert(QLatin1String("clickPadFamilies"), textMap(library.clickPadFamilies));
    QJsonObject pitches, mutes;
    for (const auto& [k, v] : library.clickPitches)
        pitches.insert(k, v);
    for (const auto& [k, v] : library.clickPadMutes)
        mutes.insert(k, v);
    o.insert(QLatin1String("clickPitches"), pitches);
    o.insert(QLatin1String("clickPadMutes"), mutes);
    o.insert(QLatin1String("guidePadOrder"), QJsonArray::fromStringList(library.guidePadOrder));
    QJsonArray groups;
    for (const SoundLibrary::CueGroup& g : library.guideCueGroups)
        groups.append(QJsonObject { { QLatin1String("id"), tressom::uuidText(g.id) }, { QLatin1String("name"), g.name },
            { QLatin1String("color"), g.color }, { QLatin1String("cues"), QJsonArray::fromStringList(g.cues) } });
    o.insert(QLatin1String("guideCueGroups"), groups);
    const SoundLibrary::AbleSetTransfer& t = library.ableSet;
    QJsonObject transfer { { QLatin1String("partSources"), textMap(t.partSources) }, { QLatin1String("cues"), t.cues },
        { QLatin1String("canvases"), t.canvases }, { QLatin1String("customStyles"), t.customStyles },
        { QLatin1String("scripting"), t.scripting }, { QLatin1String("settings"), t.settings },
        { QLatin1String("canvasNames"), QJsonArray::fromStringList(t.canvasNames) },
        { QLatin1String("settingsNames"), QJsonArray::fromStringList(t.settingsNames) } };
    if (t.source)
        transfer.insert(QLatin1String("source"), *t.source);
    o.insert(QLatin1String("ableSet"), transfer);
    return o;
}

// The keys of `old` that `known` lacks, looking into objects both have; arrays are not entered.
QJsonObject foreignKeys(const QJsonObject& old, const QJsonObject& known)
{
    QJsonObject foreign;
    for (auto it = old.begin(); it != old.end(); ++it) {
        if (!known.contains(it.key())) {
            foreign.insert(it.key(), it.value());
            continue;
        }
        const QJsonValue mine = known.value(it.key());
        if (it.value().isObject() && mine.isObject())
            if (QJsonObject inner = foreignKeys(it.value().toObject(), mine.toObject()); !inner.isEmpty())
                foreign.insert(it.key(), inner);
    }
    return foreign;
}

// A number JSON cannot hold goes back as null, as Qt itself would write it.
QJsonValue withoutMarkers(const QJsonValue& v)
{
    if (isUnheldMarker(v))
        return QJsonValue(QJsonValue::Null);
    if (v.isObject()) {
        QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            *it = withoutMarkers(*it);
        return o;
    }
    if (v.isArray()) {
        QJsonArray a = v.toArray();
        for (auto it = a.begin(); it != a.end(); ++it)
            *it = withoutMarkers(*it);
        return a;
    }
    return v;
}

void mergeForeign(QJsonObject& into, const QJsonObject& foreign)
{
    for (auto it = foreign.begin(); it != foreign.end(); ++it) {
        if (!into.contains(it.key())) {
            into.insert(it.key(), withoutMarkers(it.value()));
        } else if (into.value(it.key()).isObject() && it.value().isObject()) {
            QJsonObject inner = into.value(it.key()).toObject();
            mergeForeign(inner, it.value().toObject());
            into.insert(it.key(), inner);
        }
    }
}

std::optional<QByteArray> readLimited(const QString& path)
{
    return tressom::readFile(path, maxFileBytes);
}

SoundLibrary defaultLibrary(const QString& userLibrary)
{
    SoundLibrary library;
    const QString guideSamples = GuidePack::guideSamplesURL(userLibrary);
    if (QFileInfo::exists(guideSamples))
        library.packPath = guideSamples;
    else
        library.packPath = GuidePack::fallbackPackFolder();
    return library;
}

struct Decoded {
    SoundLibrary library;
    QStringList resets;
    // The file as read, without the values that were reset and the map entries left out.
    QJsonObject cleaned;
};

std::optional<Decoded> decodeKeys(const QByteArray& bytes)
{
    std::optional<QJsonObject> parsed = tressom::json::parseObject(bytes);
    if (!parsed) {
        const QByteArray mended = tressom::json::replaceUnheldNumbers(bytes, unheldMarkerJson);
        if (mended != bytes)
            parsed = tressom::json::parseObject(mended);
    }
    if (!parsed)
        return std::nullopt;
    QJsonObject o = *parsed;
    KeyReader read;
    Decoded out;
    SoundLibrary& library = out.library;
    library.guideCueGroups.clear();
    const QString top;
    read.value(o, top, "packPath", library.packPath, toText);
    read.value(o, top, "guideVoice", library.guideVoice, toText);
    read.value(o, top, "clickFamily", library.clickFamily, toText);
    o = read.map<QString>(o, top, "clickPadFamilies", library.clickPadFamilies, toText);
    o = read.map<int>(o, top, "clickPitches", library.clickPitches, tressom::json::toInt32);
    o = read.map<bool>(o, top, "clickPadMutes", library.clickPadMutes, tressom::json::toFlag);
    read.texts(o, top, "guidePadOrder", library.guidePadOrder);
    if (!absent(o, "guideCueGroups")) {
        const QJsonValue groups = o.value(QLatin1String("guideCueGroups"));
        if (!groups.isArray()) {
            read.resets << QStringLiteral("guideCueGroups");
        } else {
            // An entry that is no group is left out; the others are the musician's own, each
            // wrong field of one reset alone.
            const QJsonArray array = groups.toArray();
            for (qsizetype i = 0; i < array.size(); ++i) {
                if (std::optional<SoundLibrary::CueGroup> group = decodeGroup(array.at(i), i, read.resets))
                    library.guideCueGroups.push_back(std::move(*group));
                else
                    read.resets << QStringLiteral("guideCueGroups[%1]").arg(i);
            }
        }
    }
    // A library never holds an empty group list after loading.
    if (library.guideCueGroups.empty())
        library.guideCueGroups = SoundLibrary::defaultCueGroups();
    if (!absent(o, "ableSet")) {
        const QJsonValue transfer = o.value(QLatin1String("ableSet"));
        if (transfer.isObject())
            o.insert(QLatin1String("ableSet"), decodeTransfer(transfer.toObject(), library.ableSet, read));
        else
            read.resets << QStringLiteral("ableSet");
    }
    out.resets = read.resets;
    out.cleaned = o;
    return out;
}

// The bytes to write: this library, with the foreign keys of the file on disk merged in.
QByteArray bytesWithForeignKeys(const SoundLibrary& library, const std::optional<Decoded>& old)
{
    QJsonObject fresh = encodeObject(library);
    if (old)
        mergeForeign(fresh, foreignKeys(old->cleaned, encodeObject(old->library)));
    return QJsonDocument(fresh).toJson(QJsonDocument::Indented);
}

} // namespace

QString SoundLibrary::AbleSetTransfer::rawValue(Part part)
{
    switch (part) {
    case Part::canvases: return QStringLiteral("canvases");
    case Part::customStyles: return QStringLiteral("customStyles");
    case Part::scripting: return QStringLiteral("scripting");
    case Part::settings: return QStringLiteral("settings");
    }
    return {};
}

std::optional<Part> SoundLibrary::AbleSetTransfer::fromRawValue(const QString& raw)
{
    for (Part part : { Part::canvases, Part::customStyles, Part::scripting, Part::settings })
        if (rawValue(part) == raw)
            return part;
    return std::nullopt;
}

QString SoundLibrary::AbleSetTransfer::folderName(Part part)
{
    switch (part) {
    case Part::canvases: return QStringLiteral("Canvases");
    case Part::customStyles: return QStringLiteral("Custom Styles");
    case Part::scripting: return QStringLiteral("Scripting");
    case Part::settings: return QStringLiteral("Settings");
    }
    return {};
}

QString SoundLibrary::AbleSetTransfer::title(Part part)
{
    return part == Part::customStyles ? QStringLiteral("Custom styles") : folderName(part);
}

bool SoundLibrary::AbleSetTransfer::hasNameList(Part part) { return part == Part::canvases || part == Part::settings; }

bool SoundLibrary::AbleSetTransfer::includes(Part part) const
{
    switch (part) {
    case Part::canvases: return canvases;
    case Part::customStyles: return customStyles;
    case Part::scripting: return scripting;
    case Part::settings: return settings;
    }
    return false;
}

bool SoundLibrary::AbleSetTransfer::allows(Part part, const QString& fileName) const
{
    if (!includes(part))
        return false;
    const QStringList& names = part == Part::settings ? settingsNames : canvasNames;
    return names.isEmpty() || names.contains(fileName, Qt::CaseInsensitive);
}

bool SoundLibrary::AbleSetTransfer::hasPartSource(Part part) const
{
    auto it = partSources.find(rawValue(part));
    return it != partSources.end() && !it->second.isEmpty();
}

std::optional<QString> SoundLibrary::AbleSetTransfer::partSourceURL(Part part) const
{
    if (hasPartSource(part))
        return partSources.at(rawValue(part));
    if (source && !source->isEmpty())
        return source;
    return std::nullopt;
}

const std::vector<SoundLibrary::CueGroup>& SoundLibrary::defaultCueGroups()
{
    static std::once_flag once;
    static std::vector<CueGroup> groups;
    std::call_once(once, [] {
        auto group = [](const char* name, int color, std::initializer_list<const char*> cues) {
            CueGroup g { QUuid::createUuid(), QString::fromLatin1(name), color, {} };
            for (const char* cue : cues)
                g.cues << QString::fromLatin1(cue);
            return g;
        };
        groups = {
            group("Structure", 13, { "INTRO", "VERSE", "PRE-CHORUS", "CHORUS", "POST-CHORUS", "REFRAIN", "BRIDGE", "TAG", "VAMP",
                "TURNAROUND", "INTERLUDE", "INSTRUMENTAL", "BREAKDOWN", "SOLO", "OUTRO", "ENDING", "BIG ENDING" }),
            group("Performance", 5, { "BUILD", "SLOWLY BUILD", "CONTINUE TO BUILD", "ALL IN", "FULL BAND", "HITS", "HOLD",
                "SOFTLY", "SWELL", "BREAK", "LAST TIME", "KEY CHANGE UP", "KEY CHANGE DOWN", "ACAPELLA", "AD LIB", "RAP",
                "WORSHIP FREELY", "EXHORTATION" }),
            group("Instruments", 9, { "DRUMS IN", "DRUMS", "DRUM SOLO", "KICK", "CYMBALS", "BASS", "GUITAR IN", "KEYS" }),
            group("Count", 41, { "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT" }),
        };
    });
    return groups;
}

QString SoundLibrary::fileURL(const QString& userLibrary)
{
    return GuidePack::dataSubfolderURL(userLibrary, QStringLiteral("sound-library.json"));
}

QByteArray SoundLibrary::encode() const { return QJsonDocument(encodeObject(*this)).toJson(QJsonDocument::Indented); }

std::optional<SoundLibrary> SoundLibrary::decode(const QByteArray& bytes, QStringList* resets)
{
    std::optional<Decoded> decoded = decodeKeys(bytes);
    if (!decoded)
        return std::nullopt;
    if (resets)
        *resets = decoded->resets;
    return std::move(decoded->library);
}

SoundLibrary SoundLibrary::load(const QString& userLibrary)
{
    FileState state;
    return load(userLibrary, state);
}

SoundLibrary SoundLibrary::load(const QString& userLibrary, FileState& state, QStringList* resets)
{
    const QString path = fileURL(userLibrary);
    if (resets)
        resets->clear();
    if (const std::optional<QByteArray> bytes = readLimited(path))
        if (std::optional<Decoded> decoded = decodeKeys(*bytes)) {
            state = decoded->resets.isEmpty() ? FileState::decoded : FileState::repaired;
            if (resets)
                *resets = decoded->resets;
            return std::move(decoded->library);
        }
    state = QFileInfo::exists(path) ? FileState::unreadable : FileState::missing;
    return defaultLibrary(userLibrary);
}

bool SoundLibrary::save(const QString& userLibrary, QString* error) const
{
    const QString path = fileURL(userLibrary);
    QDir().mkpath(QFileInfo(path).absolutePath());
    tressom::FileUpdateLock lock(path);
    if (!lock) {
        if (error)
            *error = lock.errorText();
        return false;
    }
    std::optional<Decoded> old;
    std::error_code ec;
    if (std::filesystem::exists(tressom::fsPath(path), ec)) {
        if (const std::optional<QByteArray> bytes = readLimited(path))
            old = decodeKeys(*bytes);
        // A file that did not read whole holds the musician's values all the same: a copy of
        // it stays beside the new one, or nothing is written.
        if (!old || !old->resets.isEmpty()) {
            QString why;
            if (!tressom::copyFileAtomically(path, path + QStringLiteral(".bak"), &why)) {
                if (error)
                    *error = QStringLiteral("\u201C%1\u201D could not be kept as a copy: %2").arg(tressom::displayText(path), why);
                return false;
            }
        }
    }
    // Atomic: a crash mid-write must not leave a truncated file that the next load takes for
    // no settings and the next save then overwrites.
    return tressom::writeFileAtomically(path, bytesWithForeignKeys(*this, old), error);
}

SoundLibrary SoundLibrary::update(const QString& userLibrary, const std::function<void(SoundLibrary&)>& change)
{
    tressom::FileUpdateLock lock(fileURL(userLibrary));
    SoundLibrary library = load(userLibrary);
    change(library);
    library.save(userLibrary); // the same thread takes the lock again without waiting
    return library;
}
