#include "document/GuideLaneKind.h"

#include "document/ClickLanes.h"
#include "document/LaneToolkit.h"
#include "document/TrackLookup.h"
#include "foundation/Text.h"

namespace TemplateSongBuilder {

namespace {

bool namesAbleSetCues(const char* value)
{
    QString text = tressom::qs(value).toLower();
    text.replace(QStringLiteral("%20"), QStringLiteral(" "));
    return text.contains(QStringLiteral("ableset")) && text.contains(QStringLiteral("cues"));
}

bool deviceNamesAbleSetCues(const XMLElement& device)
{
    bool found = false;
    device.forEachDescendant("PluginDesc", [&](const XMLElement& desc) {
        desc.forEachElement([&](const XMLElement& e) {
            if ((e.is("Name") || e.is("PlugName")) && namesAbleSetCues(e.attributeOrNull("Value")))
                found = true;
            return !found;
        });
        return !found;
    });
    if (found)
        return true;
    device.forEachDescendant("BrowserContentPath", [&](const XMLElement& path) {
        found = namesAbleSetCues(path.attributeOrNull("Value"));
        return !found;
    });
    return found;
}

template <class Kind, class Detect>
Kind kindOfSet(const QString& path, Detect detect)
{
    std::unique_ptr<ALSDocument> doc = loadSetQuietly(path);
    if (!doc)
        return Kind::none;
    return detect(doc->root());
}

} // namespace

bool hasAbleSetCuesPlugin(const XMLElement& element)
{
    bool found = false;
    element.forEachDescendant("PluginDevice", [&](const XMLElement& device) {
        found = deviceNamesAbleSetCues(device);
        return !found;
    });
    return found;
}

GuideLaneKind detectGuideLaneKind(const XMLElement& root)
{
    XMLElement liveSet = root.firstChild("LiveSet");
    if (!liveSet)
        return GuideLaneKind::none;
    const std::vector<XMLElement> tracks = liveSet.firstChild("Tracks").childElements();
    for (const XMLElement& track : tracks)
        if (hasAbleSetCuesPlugin(track))
            return GuideLaneKind::ableSetCues;
    for (const XMLElement& track : tracks) {
        const QString name = trackName(track);
        if ((name.startsWith(QStringLiteral("+GUIDE")) || tressom::canonicalHasPrefix(name, QStringLiteral("+GUIDE")))
            && track.firstDescendant("DrumGroupDevice"))
            return GuideLaneKind::drumRack;
    }
    for (const XMLElement& track : tracks)
        if (track.is("AudioTrack") && trackName(track).toLower().contains(QStringLiteral("guide")))
            return trackHasArrangementClips(track) ? GuideLaneKind::audio : GuideLaneKind::audioEmpty;
    return GuideLaneKind::none;
}

GuideLaneKind guideLaneKindOfSet(const QString& path)
{
    return kindOfSet<GuideLaneKind>(path, detectGuideLaneKind);
}

ClickLaneKind clickLaneKindOfSet(const QString& path)
{
    return kindOfSet<ClickLaneKind>(path, clickLaneKind);
}

std::optional<QString> guideLaneTag(const QString& name)
{
    static const QString tags[] = { QStringLiteral("+LOOPGUIDE"), QStringLiteral("+JUMPGUIDE"), QStringLiteral("+GUIDE") };
    const QString upper = name.toUpper();
    for (const QString& tag : tags)
        if (upper == tag || (upper.startsWith(tag) && upper.size() > tag.size() && upper.at(tag.size()) == QLatin1Char(' ')))
            return tag;
    return std::nullopt;
}

} // namespace TemplateSongBuilder
