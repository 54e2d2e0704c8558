#include "setbuild/SetTemplate.h"

#include "document/ALSDocument.h"
#include "document/AudioOutput.h"
#include "document/ElementIds.h"
#include "document/LiveVersionRules.h"
#include "document/MergeTypes.h"
#include "document/TemplateResources.h"
#include "document/TrackElements.h"
#include "merger/OutputRouting.h"
#include "merger/Returns.h"

#include <array>
#include <string_view>
#include <unordered_set>

namespace SetTemplate {

namespace {

constexpr std::array<std::string_view, 9> instrumentDevices{"DrumGroupDevice", "InstrumentGroupDevice", "PluginDevice",
    "AuPluginDevice", "OriginalSimpler", "MultiSampler", "InstrumentVector", "UltraAnalog", "Operator"};
constexpr std::array<std::string_view, 3> guidePrefixes{"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"};

bool isTopLevel(const XMLElement& track)
{
    const XMLElement group = track.firstChild("TrackGroupId");
    return !group || group.attributeValue("Value").value_or("-1") == "-1";
}

QString nameOf(const XMLElement& track)
{
    return QString::fromStdString(ALSMerger::effectiveName(track).value_or(std::string()));
}

// Effective names of the tracks that have one, joined.
QString names(const std::vector<XMLElement>& tracks, const QString& separator)
{
    QStringList list;
    for (const XMLElement& track : tracks) {
        if (const auto name = ALSMerger::effectiveName(track))
            list.append(QString::fromStdString(*name));
    }
    return list.join(separator);
}

bool holdsInstrument(const XMLElement& track)
{
    bool found = false;
    track.forEachElement([&](const XMLElement& e) {
        for (const std::string_view device : instrumentDevices) {
            if (e.is(device)) {
                found = true;
                return false;
            }
        }
        return true;
    });
    return found;
}

bool isGuideLane(const XMLElement& track)
{
    const QString upper = nameOf(track).toUpper();
    for (const std::string_view prefix : guidePrefixes) {
        if (upper.startsWith(QLatin1String(prefix.data(), qsizetype(prefix.size()))))
            return true;
    }
    return false;
}

struct Opened {
    std::unique_ptr<ALSDocument> document;
    XMLElement liveSet;
    XMLElement tracks;
};

Opened open(const QString& path)
{
    Opened opened{std::make_unique<ALSDocument>(path), {}, {}};
    opened.liveSet = opened.document->liveSet();
    if (opened.liveSet)
        opened.tracks = opened.liveSet.firstChild("Tracks");
    return opened;
}

} // namespace

QString resourceName(LiveVersion version)
{
    return version == LiveVersion::live11 ? QStringLiteral("SetTemplate11") : QStringLiteral("SetTemplate");
}

QString bundledTemplateURL(LiveVersion version)
{
    return ZelkCore::requiredResource(resourceName(version) + QStringLiteral(".als"));
}

std::optional<Info> info(const QString& path)
{
    try {
        const Opened opened = open(path);
        if (!opened.document->root() || !opened.tracks)
            return std::nullopt;
        Info summary;
        const std::string minor = opened.document->rootAttribute("MinorVersion").value_or(std::string());
        summary.version = minor.rfind("11.", 0) == 0 ? LiveVersion::live11 : LiveVersion::live12;
        for (const XMLElement& group : opened.tracks.children("GroupTrack")) {
            if (!isTopLevel(group))
                continue;
            const XMLElement name = group.element("Name/EffectiveName");
            if (const auto value = name ? name.attributeValue("Value") : std::nullopt)
                summary.groups.append(QString::fromStdString(*value));
        }
        return summary;
    } catch (...) {
        return std::nullopt;
    }
}

Result clean(const QString& path)
{
    Opened opened = open(path);
    if (!opened.tracks)
        throw ALSMerger::MergeError::badDocument();
    ALSDocument& document = *opened.document;
    const XMLElement tracks = opened.tracks;
    QStringList lines;

    std::vector<XMLElement> groups;
    for (const XMLElement& track : tracks.childElements()) {
        if (track.is("GroupTrack") || !isTopLevel(track))
            groups.push_back(track);
    }
    for (const XMLElement& track : groups)
        document.detach(track);
    if (!groups.empty())
        lines.append(QStringLiteral("dropped %1 group track(s) and members: %2")
                         .arg(groups.size())
                         .arg(names(groups, QStringLiteral(", "))));

    std::vector<XMLElement> lanes;
    for (const XMLElement& track : tracks.childElements()) {
        if ((track.is("MidiTrack") || track.is("AudioTrack")) && (holdsInstrument(track) || isGuideLane(track)))
            lanes.push_back(track);
    }
    for (const XMLElement& track : lanes)
        document.detach(track);
    if (!lanes.empty())
        lines.append(QStringLiteral("dropped %1 instrument lane(s): %2").arg(lanes.size()).arg(names(lanes, QStringLiteral(", "))));

    int64_t clips = 0;
    for (const XMLElement& track : tracks.childElements()) {
        for (const XMLElement& automation : track.descendants("ArrangerAutomation")) {
            for (const char* kind : {"AudioClip", "MidiClip"}) {
                for (const XMLElement& clip : automation.descendants(kind)) {
                    document.detach(clip);
                    ++clips;
                }
            }
        }
    }
    if (clips > 0)
        lines.append(QStringLiteral("dropped %1 arrangement clip(s)").arg(clips));

    const std::vector<XMLElement> returns = tracks.children("ReturnTrack");
    if (returns.empty())
        throw ALSMerger::MergeError::badDocument();
    for (size_t i = 1; i < returns.size(); ++i)
        document.detach(returns[i]);
    if (returns.size() >= 2)
        lines.append(QStringLiteral("dropped %1 return(s), kept the first").arg(returns.size() - 1));
    MultiTracksImporter::setTrackName(returns.front(), returnName);
    ALSMerger::setOutputRouting(returns.front(), AudioOutput::main());
    lines.append(QStringLiteral("return: ") + returnName + QStringLiteral(" on ") + AudioOutput::main().label());

    int64_t next = ALSMerger::highestId(document.root()) + 1;
    for (const XMLElement& track : tracks.childElements()) {
        ALSMerger::padSends(track, 1, next);
        if (const XMLElement sends = track.element("DeviceChain/Mixer/Sends")) {
            int64_t position = 0;
            for (XMLElement holder : sends.children("TrackSendHolder"))
                holder.setAttribute("Id", std::to_string(position++));
        }
    }
    ALSMerger::padSendsPre(opened.liveSet, 1);

    std::vector<XMLElement> locators;
    if (const XMLElement list = opened.liveSet.element("Locators/Locators"))
        locators = list.children("Locator");
    QStringList locatorNames;
    for (const XMLElement& locator : locators) {
        const XMLElement name = locator.firstChild("Name");
        if (const auto value = name ? name.attributeValue("Value") : std::nullopt)
            locatorNames.append(QString::fromStdString(*value));
        document.detach(locator);
    }
    if (!locators.empty())
        lines.append(QStringLiteral("dropped %1 locator(s): %2").arg(locators.size()).arg(locatorNames.join(QStringLiteral(", "))));

    std::unordered_set<std::string> ids;
    document.root().forEachElement([&](const XMLElement& e) {
        if (const char* id = e.attributeOrNull("Id"))
            ids.insert(id);
    });
    int64_t envelopes = 0;
    for (const XMLElement& envelope : document.root().descendants("AutomationEnvelope")) {
        const XMLElement pointee = envelope.element("EnvelopeTarget/PointeeId");
        const char* value = pointee ? pointee.attributeOrNull("Value") : nullptr;
        if (value && !ids.count(value)) {
            document.detach(envelope);
            ++envelopes;
        }
    }
    if (envelopes > 0)
        lines.append(QStringLiteral("dropped %1 automation envelope(s) aimed at removed tracks").arg(envelopes));

    std::vector<XMLElement> kept;
    for (const XMLElement& track : tracks.childElements()) {
        if (track.is("MidiTrack") || track.is("AudioTrack"))
            kept.push_back(track);
    }
    lines.append(QStringLiteral("kept lanes: ") + names(kept, QStringLiteral(" | ")));
    return {std::move(opened.document), lines};
}

Result repairForLive11(const QString& path)
{
    auto document = std::make_unique<ALSDocument>(path);
    QStringList fixes = LiveVersionRules::repair(*document, LiveVersion::live11, true);
    return {std::move(document), fixes};
}

} // namespace SetTemplate
