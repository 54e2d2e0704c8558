/*
 * Reads and strips Live sets held in memory; nothing here saves a file. Both info and clean go
 * through open, which finds the LiveSet and its Tracks; info then only reads, while clean passes
 * one shared Cleaning through a fixed chain of steps. Each step detaches or rewrites elements of
 * the same tree and adds lines on what it did. The order matters: returns go before the sends are
 * fitted to the one left, and envelopes are checked only after everything else has been removed.
 */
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
// Must stay in upper case: isGuideLane compares them with an upper-cased track name.
constexpr std::array<std::string_view, 3> guidePrefixes{"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"};

// A track without a TrackGroupId, or with one that has no Value, counts as top level, the same as
// an explicit -1.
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

// Looks at elements at any depth, so an instrument nested inside a rack or chain counts too.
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

// The plus sign is part of the match and case is not: "+Guide EN" is a guide lane, "Guide EN" is
// not.
bool isGuideLane(const XMLElement& track)
{
    const QString upper = nameOf(track).toUpper();
    for (const std::string_view prefix : guidePrefixes) {
        if (upper.startsWith(QLatin1String(prefix.data(), qsizetype(prefix.size()))))
            return true;
    }
    return false;
}

// The elements belong to the document beside them and must not outlive it. The pointer lets an
// Opened be moved without moving the document itself.
struct Opened {
    std::unique_ptr<ALSDocument> document;
    XMLElement liveSet;
    XMLElement tracks;
};

// A missing LiveSet or Tracks is no error here: the element stays empty, and each caller decides
// what that means. Load errors pass through.
Opened open(const QString& path)
{
    Opened opened{std::make_unique<ALSDocument>(path), {}, {}};
    opened.liveSet = opened.document->liveSet();
    if (opened.liveSet)
        opened.tracks = opened.liveSet.firstChild("Tracks");
    return opened;
}

// What the clean-up's steps share: the template open and the lines that say what changed.
struct Cleaning {
    // Borrowed, so the Opened that owns the document has to live until the last step is done.
    ALSDocument& document;
    XMLElement liveSet;
    XMLElement tracks;
    QStringList lines;
};

// Drops the tracks `doomed` picks, in one line naming them as `what`.
template <typename Pick>
void dropTracks(Cleaning& c, Pick doomed, const QString& what)
{
    // Picks first and detaches afterwards, so `doomed` judges every track against the unchanged
    // list.
    std::vector<XMLElement> dropped;
    for (const XMLElement& track : c.tracks.childElements()) {
        if (doomed(track))
            dropped.push_back(track);
    }
    for (const XMLElement& track : dropped)
        c.document.detach(track);
    // The count covers tracks without a name, which the list leaves out: three dropped with one
    // unnamed gives "dropped 3" and two names. Filling all places in one arg call keeps a "%1"
    // inside a track name from being taken for a placeholder.
    if (!dropped.empty())
        c.lines.append(QStringLiteral("dropped %1 %2: %3")
                           .arg(QString::number(dropped.size()), what, names(dropped, QStringLiteral(", "))));
}

void dropGroups(Cleaning& c)
{
    // Every track with a parent group goes, whatever its depth, so nested groups need no second
    // pass and no remaining track points at a removed group.
    dropTracks(c, [](const XMLElement& track) { return track.is("GroupTrack") || !isTopLevel(track); },
        QStringLiteral("group track(s) and members"));
}

void dropInstrumentLanes(Cleaning& c)
{
    dropTracks(c,
        [](const XMLElement& track) {
            // The type test spares the return tracks, which sit in the same list and may hold one
            // of these devices.
            return (track.is("MidiTrack") || track.is("AudioTrack")) && (holdsInstrument(track) || isGuideLane(track));
        },
        QStringLiteral("instrument lane(s)"));
}

void dropArrangementClips(Cleaning& c)
{
    int64_t clips = 0;
    for (const XMLElement& track : c.tracks.childElements()) {
        // Only clips under ArrangerAutomation go; clips elsewhere in the track stay.
        for (const XMLElement& automation : track.descendants("ArrangerAutomation")) {
            for (const char* kind : {"AudioClip", "MidiClip"}) {
                for (const XMLElement& clip : automation.descendants(kind)) {
                    c.document.detach(clip);
                    ++clips;
                }
            }
        }
    }
    if (clips > 0)
        c.lines.append(QStringLiteral("dropped %1 arrangement clip(s)").arg(clips));
}

// The first return stays, named and sent to the main output; the sends of every track follow.
void keepFirstReturn(Cleaning& c)
{
    // A throw here comes after earlier steps have changed the tree, but clean then gives up the
    // document, so no half-stripped set reaches the caller.
    const std::vector<XMLElement> returns = c.tracks.children("ReturnTrack");
    if (returns.empty())
        throw ALSMerger::MergeError::badDocument();
    for (size_t i = 1; i < returns.size(); ++i)
        c.document.detach(returns[i]);
    if (returns.size() >= 2)
        c.lines.append(QStringLiteral("dropped %1 return(s), kept the first").arg(returns.size() - 1));
    MultiTracksImporter::setTrackName(returns.front(), returnName);
    ALSMerger::setOutputRouting(returns.front(), AudioOutput::main());
    c.lines.append(QStringLiteral("return: ") + returnName + QStringLiteral(" on ") + AudioOutput::main().label());
}

void fitSendsToOneReturn(Cleaning& c)
{
    // New ids start above the highest in the whole document, so 5000 gives 5001 and no existing id
    // is used twice.
    int64_t next = ALSMerger::highestId(c.document.root()) + 1;
    for (const XMLElement& track : c.tracks.childElements()) {
        ALSMerger::padSends(track, 1, next);
        if (const XMLElement sends = track.element("DeviceChain/Mixer/Sends")) {
            // Holders are numbered by position from 0, separately in each track.
            int64_t position = 0;
            for (XMLElement holder : sends.children("TrackSendHolder"))
                holder.setAttribute("Id", std::to_string(position++));
        }
    }
    ALSMerger::padSendsPre(c.liveSet, 1);
}

void dropLocators(Cleaning& c)
{
    std::vector<XMLElement> locators;
    if (const XMLElement list = c.liveSet.element("Locators/Locators"))
        locators = list.children("Locator");
    QStringList locatorNames;
    for (const XMLElement& locator : locators) {
        const XMLElement name = locator.firstChild("Name");
        if (const auto value = name ? name.attributeValue("Value") : std::nullopt)
            locatorNames.append(QString::fromStdString(*value));
        c.document.detach(locator);
    }
    if (!locators.empty())
        c.lines.append(QStringLiteral("dropped %1 locator(s): %2").arg(locators.size()).arg(locatorNames.join(QStringLiteral(", "))));
}

void dropEnvelopesOfRemovedTracks(Cleaning& c)
{
    // Collected from what is left in the tree, so this must follow every step that detaches
    // tracks, returns or devices. An Id on any element counts, not just on automation targets.
    std::unordered_set<std::string> ids;
    c.document.root().forEachElement([&](const XMLElement& e) {
        if (const char* id = e.attributeOrNull("Id"))
            ids.insert(id);
    });
    int64_t envelopes = 0;
    for (const XMLElement& envelope : c.document.root().descendants("AutomationEnvelope")) {
        const XMLElement pointee = envelope.element("EnvelopeTarget/PointeeId");
        const char* value = pointee ? pointee.attributeOrNull("Value") : nullptr;
        // An envelope with no readable target is kept; only one whose target id is gone is
        // dropped.
        if (value && !ids.count(value)) {
            c.document.detach(envelope);
            ++envelopes;
        }
    }
    if (envelopes > 0)
        c.lines.append(QStringLiteral("dropped %1 automation envelope(s) aimed at removed tracks").arg(envelopes));
}

void listKeptLanes(Cleaning& c)
{
    std::vector<XMLElement> kept;
    for (const XMLElement& track : c.tracks.childElements()) {
        if (track.is("MidiTrack") || track.is("AudioTrack"))
            kept.push_back(track);
    }
    c.lines.append(QStringLiteral("kept lanes: ") + names(kept, QStringLiteral(" | ")));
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
        // The dot belongs to the test: "11.3" is Live 11. Anything else, a missing MinorVersion
        // included, counts as Live 12.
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
        // Catches everything, so a caller cannot tell an unreadable file from a set without
        // tracks.
        return std::nullopt;
    }
}

Result clean(const QString& path)
{
    Opened opened = open(path);
    if (!opened.tracks)
        throw ALSMerger::MergeError::badDocument();
    Cleaning c{*opened.document, opened.liveSet, opened.tracks, {}};
    dropGroups(c);
    dropInstrumentLanes(c);
    dropArrangementClips(c);
    keepFirstReturn(c);
    fitSendsToOneReturn(c);
    dropLocators(c);
    dropEnvelopesOfRemovedTracks(c);
    listKeptLanes(c);
    // Moving the pointer leaves the document where it is, so the reference in `c` still holds
    // while its lines are copied.
    return {std::move(opened.document), c.lines};
}

Result repairForLive11(const QString& path)
{
    auto document = std::make_unique<ALSDocument>(path);
    QStringList fixes = LiveVersionRules::repair(*document, LiveVersion::live11, true);
    return {std::move(document), fixes};
}

} // namespace SetTemplate
