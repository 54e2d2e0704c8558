// The user-defaults reader on a file of raw bytes: reads never throw, and a write keeps every
// value that was readable before it, with its type.
#include "FuzzSupport.h"

#include "foundation/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// What each typed reader says about one key. An empty optional is a result as well: if a write
// turned the number 1 into the text "1", the integer reader's answer would change and the
// comparison would show it.
struct Reading {
    std::optional<bool> b;
    std::optional<int64_t> i;
    std::optional<double> d;
    std::optional<QString> s;
    std::optional<QStringList> list;
    std::optional<QByteArray> data;
    bool contained = false;
};

// The values fill the struct by position, so their order has to follow the order of its fields.
Reading read(const tressom::UserDefaults& defaults, const QString& key)
{
    return { defaults.boolValue(key), defaults.integerValue(key), defaults.doubleValue(key), defaults.stringValue(key),
        defaults.stringListValue(key), defaults.dataValue(key), defaults.contains(key) };
}

// NaN equals NaN here: the value kept its bits through the file.
bool sameNumber(const std::optional<double>& a, const std::optional<double>& b)
{
    if (!a || !b)
        return !a && !b;
    if (std::isnan(*a) || std::isnan(*b))
        return std::isnan(*a) && std::isnan(*b);
    return *a == *b;
}

// The double goes through sameNumber because the comparison of two optionals would call a NaN
// different from itself.
bool same(const Reading& a, const Reading& b)
{
    return a.b == b.b && a.i == b.i && sameNumber(a.d, b.d) && a.s == b.s && a.list == b.list && a.data == b.data
        && a.contained == b.contained;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzing::bytesOf(data, size);
    const QString path = fuzzing::writeScratchFile(QStringLiteral("user-defaults.json"), bytes);
    // The keys come from Qt's own parser. Input that is no JSON object gives an empty list, and
    // then only the written value is tested.
    const QStringList keys = QJsonDocument::fromJson(bytes).object().keys();

    // Filled in the order of keys, so that before[k] belongs to keys[k] in the loop after the
    // write.
    std::vector<Reading> before;
    {
        tressom::UserDefaults defaults(path);
        for (const QString& key : keys)
            before.push_back(read(defaults, key));
        const QString written = QStringLiteral("fuzz written key \u00e9");
        // Writing over a key of the input would change a value that has to stay, so such an input
        // gets no write. The empty second element tests that an empty text keeps its place in the
        // list.
        if (!keys.contains(written))
            defaults.setStringList(written, { QStringLiteral("a"), QString() });
    }
    tressom::UserDefaults reread(path);
    for (qsizetype k = 0; k < keys.size(); ++k)
        if (!same(before[size_t(k)], read(reread, keys[k])))
            fuzzing::violated("user_defaults", "a write changed the value of \"" + keys[k].toStdString() + "\"");
    if (!keys.contains(QStringLiteral("fuzz written key \u00e9"))
        && reread.stringListValue(QStringLiteral("fuzz written key \u00e9")) != QStringList { QStringLiteral("a"), QString() })
        fuzzing::violated("user_defaults", "the written value does not read back");
    return 0;
}
