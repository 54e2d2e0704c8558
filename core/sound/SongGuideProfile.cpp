/*
 * Builds a short account of a song's guide from one of two sources: the song's card, or the set
 * itself when the card is missing or too thin. Both public entry points, load and kindOf, ask
 * cardProfile first, so they accept or refuse a card by the same test. On refusal load opens the
 * set and hands its root to read, while kindOf settles for a scan. In read the family is worked
 * out from the sample paths on the guide tracks, which familyOfSamplePaths matches against the
 * installed family folders.
 */
#include "sound/SongGuideProfile.h"

#include "card/CardIO.h"
#include "document/ALSDocument.h"
#include "document/GuideLaneKind.h"
#include "document/LaneToolkit.h"
#include "document/SectionClips.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "foundation/Text.h"
#include "library/NameText.h"
#include "sound/GuideSampleLibrary.h"

#include <QDir>
#include <QSet>
#include <algorithm>

using namespace tressom;
using TemplateSongBuilder::GuideLaneKind;

namespace SetGuideConflicts {

bool isGuideLane(const SetlistLanes::ControlLane& lane)
{
    return lane.isTopLevel && SetlistLanes::isGuideLaneName(lane.name);
}

bool isGuideTrack(const XMLElement& track)
{
    return SetlistLanes::isTopLevelTrack(track) && SetlistLanes::isGuideLaneName(TemplateSongBuilder::trackName(track));
}

} // namespace SetGuideConflicts

namespace {

// The set answers whether a name was seen and the list keeps the order; both must be passed
// together on each call, since a name in the list alone would be added again.
void appendOnce(QStringList& names, QSet<QString>& seen, const QString& name)
{
    if (seen.contains(name))
        return;
    seen.insert(name);
    names << name;
}

std::vector<SetlistLanes::ControlLane> guideLanes(const std::vector<SetlistLanes::ControlLane>& lanes)
{
    std::vector<SetlistLanes::ControlLane> out;
    for (const SetlistLanes::ControlLane& lane : lanes)
        if (SetGuideConflicts::isGuideLane(lane))
            out.push_back(lane);
    return out;
}

} // namespace

namespace {

// The profile the song's card gives, when it knows the guide well enough to stand for the set.
std::optional<SongGuideProfile> cardProfile(const QString& setPath)
{
    std::optional<TemplateSongBuilder::SongCard> card = TemplateSongBuilder::readCard(setPath);
    if (!card)
        return std::nullopt;
    SongGuideProfile profile;
    profile.kind = card->guideKind();
    // A card without a guide family falls back to its voice, which may be empty too.
    profile.family = card->guideFamily.isEmpty() ? card->voice : card->guideFamily;
    QSet<QString> seen;
    for (const TemplateSongBuilder::CueRec& cue : card->cues)
        appendOnce(profile.cueNames, seen, cue.name);
    profile.lanes = guideLanes(card->controlLanes);
    // Lanes alone are enough to keep a card of kind none, and a kind alone is enough without
    // lanes, because any_of over an empty list is false.
    const bool knowsNothing = profile.kind == GuideLaneKind::none && profile.lanes.empty();
    const bool rackUnknown = std::any_of(profile.lanes.begin(), profile.lanes.end(),
        [](const SetlistLanes::ControlLane& lane) { return !lane.hostsRack.has_value(); });
    if (knowsNothing || rackUnknown)
        return std::nullopt;
    return profile;
}

} // namespace

SongGuideProfile SongGuideProfile::load(const QString& setPath)
{
    if (std::optional<SongGuideProfile> profile = cardProfile(setPath))
        return *profile;
    std::unique_ptr<ALSDocument> doc = TemplateSongBuilder::loadSetQuietly(setPath);
    return doc ? read(doc->root()) : SongGuideProfile();
}

GuideLaneKind SongGuideProfile::kindOf(const QString& setPath)
{
    if (std::optional<SongGuideProfile> profile = cardProfile(setPath))
        return profile->kind;
    return TemplateSongBuilder::scannedGuideLaneKindOfSet(setPath);
}

SongGuideProfile SongGuideProfile::read(const XMLElement& root)
{
    SongGuideProfile profile;
    profile.kind = TemplateSongBuilder::detectGuideLaneKind(root);
    profile.lanes = guideLanes(SetlistLanes::controlLanes(root).value_or(std::vector<SetlistLanes::ControlLane>()));
    QSet<QString> seen;
    // Names under the first prefix all come before those new under the second, whatever their
    // start positions.
    for (const QString& prefix : { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE") })
        for (const auto& [start, name] : TemplateSongBuilder::clipStartsAndNames(root, prefix))
            appendOnce(profile.cueNames, seen, name);

    QStringList samplePaths;
    const XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
    for (const XMLElement& track : tracks ? tracks.childElements() : std::vector<XMLElement>()) {
        if (!SetGuideConflicts::isGuideTrack(track))
            continue;
        // Takes each Path value below the track, sample or not; familyOfSamplePaths later drops
        // those outside the guide folder.
        track.forEachDescendant("Path", [&](const XMLElement& path) {
            if (const char* value = path.attributeOrNull("Value"))
                samplePaths << qs(value);
        });
    }
    if (!samplePaths.isEmpty()) {
        const QString userLibrary = GuidePack::userLibraryURL();
        const QString guideSamples = QDir(GuidePack::dataFolder(userLibrary)).filePath(QStringLiteral("Guide Samples"));
        profile.family = familyOfSamplePaths(samplePaths, guideSamples, GuidePack::familyFolders(userLibrary));
    }
    return profile;
}

QString SongGuideProfile::familyOfSamplePaths(const QStringList& samplePaths, const QString& guideSamplesFolder, QStringList families)
{
    // cleanPath drops a trailing slash, so the prefix ends in exactly one. The comparison below is
    // case-sensitive.
    const QString prefix = QDir::cleanPath(guideSamplesFolder) + QLatin1Char('/');
    std::stable_sort(families.begin(), families.end(), [](const QString& a, const QString& b) {
        return LibraryText::graphemeCount(a) > LibraryText::graphemeCount(b);
    });
    for (const QString& path : samplePaths) {
        if (!path.startsWith(prefix))
            continue;
        const QString rest = path.mid(prefix.size());
        // The added slash makes the match end at a folder boundary: "Stock/English/a.wav" belongs
        // to "Stock/English", but "Stock/English 2/a.wav" does not. With "Stock" also listed, the
        // longer name is tried first and wins.
        for (const QString& family : families)
            if (rest.startsWith(family + QLatin1Char('/')))
                return family;
    }
    return QString();
}
