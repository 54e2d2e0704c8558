// The track rules as the user defaults hold them (never-transposed names, remembered colours,
// group assignments: each a JSON object of one value kind) on raw bytes, read by the reader the
// model's settings use: a map that reads writes back as bytes that read as the same map.
#include "FuzzSupport.h"

#include "foundation/Json.h"

namespace {

template <class T, class Decode, class Encode>
void roundTrip(const QByteArray& bytes, const char* kind, Decode decode, Encode encode)
{
    const std::optional<QMap<QString, T>> rules = tressom::json::mapOf<T>(bytes, decode);
    if (!rules)
        return;
    const QByteArray written = tressom::json::objectBytes(*rules, encode);
    const std::optional<QMap<QString, T>> again = tressom::json::mapOf<T>(written, decode);
    if (!again || *again != *rules)
        fuzzing::violated("track_rules", std::string("a map of ") + kind + " changes through writing: " + written.toStdString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzing::bytesOf(data, size);
    roundTrip<bool>(bytes, "flags", tressom::json::toFlag, [](bool b) { return QJsonValue(b); });
    roundTrip<int64_t>(bytes, "colours", tressom::json::toInteger, [](int64_t i) { return QJsonValue(qint64(i)); });
    roundTrip<QString>(bytes, "groups", tressom::json::toText, [](const QString& s) { return QJsonValue(s); });
    return 0;
}
