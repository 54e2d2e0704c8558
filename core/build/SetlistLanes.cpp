/*
 * Converts a `ControlLane` to and from a JSON object, using the same five keys in both directions.
 */
#include "build/SetlistLanes.h"

#include "foundation/Json.h"

using namespace tressom;

namespace SetlistLanes {

QJsonObject ControlLane::toJson() const
{
    QJsonObject o {
        { QStringLiteral("name"), name },
        { QStringLiteral("kind"), kind },
        { QStringLiteral("isTopLevel"), isTopLevel },
    };
    json::putOptional(o, "hostsRack", hostsRack);
    json::putOptional(o, "hostsPlugin", hostsPlugin);
    return o;
}

// Gives nothing only when the value is not an object. Absent fields fall back to an empty name,
// `AudioTrack` and top level; the two host flags have no default.
std::optional<ControlLane> ControlLane::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    ControlLane lane;
    lane.name = json::textOr(o, "name", QString());
    lane.kind = json::textOr(o, "kind", QStringLiteral("AudioTrack"));
    lane.isTopLevel = json::flagOr(o, "isTopLevel", true);
    lane.hostsRack = json::optFlag(o, "hostsRack");
    lane.hostsPlugin = json::optFlag(o, "hostsPlugin");
    return lane;
}

} // namespace SetlistLanes
