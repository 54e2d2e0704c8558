/*
 * Turns Live set files into plain rows for planning a merge, and works out in memory how songs
 * would land on a template. The readers that take a root walk the track list of a parsed set,
 * while those that take a path pass them to readSetRoot, which supplies the root. Sends are tied
 * to return tracks by position alone: the holder at index i belongs to the return at index i.
 * templatePreview loads the template, copies trimmed song tracks into that same document, has
 * placeSongTracks place them, then reads the changed track list back as rows.
 */
#include "merger/SongReaders.h"

#include "document/ALSDocument.h"
#include "document/Compression.h"
#include "document/ElementIds.h"
#include "document/LaneToolkit.h"
#include "document/TrackElements.h"
#include "foundation/Files.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/MultiTracksDetector.h"
#include "library/MultiTracksStems.h"
#include "library/StemNames.h"
#include "merger/GroupTracks.h"
#include "merger/OutputRouting.h"
#include "merger/Placement.h"
#include "merger/TemplatePlacement.h"
#include "merger/TrackNames.h"
#include "merger/TrackSets.h"

#include <QHash>
#include <unordered_set>

namespace ALSMerger {

using tressom::qs;

namespace {


XMLElement tracksOf(const XMLElement& root)
{
    return root.firstChild("LiveSet").firstChild("Tracks");
}

size_t returnCount(const XMLElement& tracks)
{
    return tracks.children("ReturnTrack").size();
}

// Whether a send holder's Send/Manual Value differs from the send-off text (missing: off).
bool sendIsOn(const XMLElement& holder)
{
    return holder.firstChild("Send").firstChild("Manual").attributeValue("Value").value_or(kSendOff) != kSendOff;
}

// Gives -1 both when the element has no Color value and when its text does not parse as a number,
// so callers need only one check for no colour.
int64_t colorOf(const XMLElement& element)
{
    const char* value = element.firstChild("Color").attributeOrNull("Value");
    return value ? tressom::parseInt64(std::string_view(value)).value_or(-1) : -1;
}

// The preview reads only names, kinds, groups and colours of the song's elements: their device
// chains (clips, devices, mixer) and automation stay behind, so that placing a song costs little
// next to parsing it.
XMLElement previewCopy(ALSDocument& into, const XMLElement& element)
{
    // The new element is created by the target document, and the attributes and children below are
    // copied into it, so the result does not depend on the song's document staying alive.
    XMLElement copy = into.createElement(element.name());
    for (const pugi::xml_attribute& attribute : element.node().attributes())
        copy.node().append_attribute(attribute.name()).set_value(attribute.value());
    for (pugi::xml_node child = element.node().first_child(); child; child = child.next_sibling()) {
        const XMLElement e(child);
        // Only direct children are tested; whatever else the element holds is copied whole, with
        // its subtree.
        if (e.is("DeviceChain") || e.is("AutomationEnvelopes"))
            continue;
        copy.node().append_copy(child);
    }
    return copy;
}

// A song set read for the preview alone: inflated and parsed in place without the layout's
// white space, which the preview never shows; that halves the nodes a set parses into. The text
// must outlive the document.
struct PreviewSong {
    // Declared before the document so that it is destroyed after it: the parsed nodes point into
    // this buffer instead of owning their strings.
    std::string text;
    pugi::xml_document document;
};

bool readPreviewSong(const QString& path, PreviewSong& song)
{
    const std::optional<QByteArray> bytes = tressom::readFile(path, tressom::kMaxSetFileBytes);
    if (!bytes)
        return false;
    try {
        song.text = tressom::inflateAuto(bytes->constData(), size_t(bytes->size()));
    } catch (const tressom::CompressionError&) {
        return false;
    }
    // In-place parsing writes into the buffer and keeps pointers to it, so song.text must not be
    // changed or moved from here on. The default parse flags drop text nodes made only of white
    // space.
    return song.document.load_buffer_inplace(song.text.data(), song.text.size(), pugi::parse_default, pugi::encoding_utf8).status
            == pugi::status_ok
        && song.document.document_element();
}

// The song's group block as preview copies with their Ids moved by the base; nothing when the
// song cannot be read.
std::optional<std::vector<XMLElement>> previewCopies(ALSDocument& into, const QString& songPath, int64_t idBase)
{
    // Lives only for this call, which is enough because previewCopy puts its copies in the target
    // document.
    PreviewSong song;
    if (!readPreviewSong(songPath, song))
        return std::nullopt;
    SongTrackSets sets;
    try {
        sets = splitSongTracks(XMLElement(song.document.document_element()));
    } catch (const MergeError&) {
        return std::nullopt;
    }
    std::vector<XMLElement> copies;
    copies.reserve(sets.groupBlock.size());
    // An empty group block gives an empty list, not nullopt: the song was readable, and
    // templatePreview still wraps it in a group of its own.
    for (const XMLElement& element : sets.groupBlock) {
        XMLElement copy = previewCopy(into, element);
        offsetIds(copy, idBase);
        copies.push_back(copy);
    }
    return copies;
}

// A song without groups shows as a new group named after it, as the merge would wrap it.
void wrapInSongGroup(ALSDocument& into, std::vector<XMLElement>& copies, const SongSpec& song, int64_t idBase)
{
    const QString name = song.name ? *song.name : songDisplayName(song);
    // The last number of the song's range of one million, with the Ids inside the group starting
    // from the middle. With a base of 1,002,500 the group gets 2,002,499, just below the next
    // song's base of 2,002,500.
    const std::string id = std::to_string(idBase + 999'999);
    XMLElement group;
    try {
        group = makeGroupTrack(into, name, 0, LiveVersion::live12, id, idBase + 500'000);
    } catch (const DocumentError&) {
        // The copies are left as they were, ungrouped, and the song is still placed.
        return;
    }
    for (const XMLElement& copy : copies)
        assignToGroup(copy, id);
    // The group goes in front of its members, the order templatePreview tests for when it looks at
    // the first element.
    copies.insert(copies.begin(), group);
}

} // namespace

std::vector<SongTrack> readSongTracks(const XMLElement& root)
{
    std::vector<SongTrack> rows;
    XMLElement tracks = tracksOf(root);
    if (!tracks)
        return rows;
    const size_t returns = returnCount(tracks);
    for (const XMLElement& track : tracks.childElements()) {
        if (!track.is("AudioTrack") && !track.is("MidiTrack"))
            continue;
        // A track without a TrackGroupId is treated like one holding -1, as ungrouped.
        if (track.firstChild("TrackGroupId").attributeValue("Value").value_or("-1") == "-1")
            continue;
        QString name = qs(effectiveName(track).value_or("Track"));
        if (isClickOrGuideName(name))
            continue;
        // The first send that is on decides. With three returns and sends off, on, on, the result
        // is 1. When no send is on it stays 0, so 0 does not tell a send to the first return from
        // no send at all.
        int64_t returnIndex = 0;
        size_t i = 0;
        for (const XMLElement& holder : track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder")) {
            // Holders beyond the number of return tracks have no return to point at and are
            // ignored.
            if (i >= returns)
                break;
            if (sendIsOn(holder)) {
                returnIndex = int64_t(i);
                break;
            }
            ++i;
        }
        rows.push_back({ name, returnIndex, colorOf(track), qs(track.name()) });
    }
    return rows;
}

std::vector<ReturnInfo> returnInfos(const XMLElement& root)
{
    std::vector<ReturnInfo> infos;
    for (const XMLElement& track : tracksOf(root).children("ReturnTrack")) {
        ReturnInfo info;
        info.name = stripReturnLetter(qs(effectiveName(track).value_or("Return")));
        info.outputTarget = outputTarget(track);
        info.outputLabel = routingLabel(info.outputTarget);
        XMLElement devices = track.element("DeviceChain/DeviceChain/Devices");
        // A Devices element that is present but has no children counts as having no device.
        info.hasDevice = devices && !devices.childElements().empty();
        infos.push_back(std::move(info));
    }
    return infos;
}

std::vector<bool> returnsInUse(const XMLElement& root)
{
    XMLElement tracks = tracksOf(root);
    // One flag per return, in track list order, so the result lines up by index with returnInfos
    // for the same root.
    std::vector<bool> inUse(returnCount(tracks), false);
    for (const XMLElement& track : tracks.childElements()) {
        if (track.is("ReturnTrack"))
            continue;
        XMLElement sends = track.element("DeviceChain/Mixer/Sends");
        if (!sends)
            continue;
        size_t i = 0;
        for (const XMLElement& holder : sends.children("TrackSendHolder")) {
            if (i >= inUse.size())
                break;
            // No break here, unlike in readSongTracks: one track may send to several returns, and
            // each must be flagged. Ungrouped, click and guide tracks count too.
            if (sendIsOn(holder))
                inUse[i] = true;
            ++i;
        }
    }
    return inUse;
}

std::vector<ReturnInfo> songReturns(const QString& setPath)
{
    return readSetRoot(setPath, returnInfos);
}

std::vector<bool> songReturnsInUse(const QString& setPath)
{
    return readSetRoot(setPath, returnsInUse);
}

std::vector<SongTrack> songTracks(const QString& setPath)
{
    if (!MultiTracksDetector::isMultiTracksSet(setPath))
        return readSetRoot(setPath, readSongTracks);
    std::vector<SongTrack> rows;
    // Stems have no sends to read, so the return index is fixed at 0; a stem the colour table does
    // not know gets -1, as a track without a colour does.
    for (const QString& stem : MultiTracksImporter::listStems(setPath, QStringLiteral("MultiTracks")))
        rows.push_back({ stem, 0, defaultColorIndex(stem).value_or(-1), QStringLiteral("AudioTrack") });
    return rows;
}

std::optional<double> songLocators(const QString& setPath)
{
    const std::unique_ptr<ALSDocument> set = TemplateSongBuilder::loadSetQuietly(setPath);
    if (!set)
        return std::nullopt;
    const double end = readSongTimeline(set->root()).end;
    if (end > 0)
        return end;
    return std::nullopt;
}

std::optional<int64_t> defaultColorIndex(const QString& name)
{
    const QHash<QString, int64_t>& table = TemplateSongBuilder::stemColorTable();
    // The lookup uses the normalised form, so different spellings that normalise alike share one
    // colour.
    auto it = table.constFind(MultiTracksImporter::normalizedStemName(name));
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<TemplatePreview> templatePreview(const QString& templatePath, const std::vector<SongSpec>& songs,
                                               const QMap<QString, TemplateTarget>& userMap, bool templateSharesTracks)
{
    // Created once, outside the song loop, so a template track claimed by one song stays claimed
    // for the later ones. When tracks are shared it stays empty and placeSongTracks receives a
    // null pointer.
    std::optional<TrackClaims> claims;
    if (!templateSharesTracks)
        claims.emplace();
    const std::unique_ptr<ALSDocument> base = TemplateSongBuilder::loadSetQuietly(templatePath);
    if (!base)
        return std::nullopt;
    const XMLElement tracks = base->liveSet().firstChild("Tracks");
    if (!tracks)
        return std::nullopt;

    // The template's own tracks, by element: a track added for a second song next to a claimed
    // template track has the same key, yet it is not the template's.
    std::unordered_set<const void*> templateTracks;
    // Node addresses serve as identity. They have to be collected before the first song is placed,
    // since afterwards the list also holds song tracks.
    for (const TemplateTrackRow& row : templateTrackRows(tracks))
        templateTracks.insert(row.element.node().internal_object());

    TemplatePreview preview;
    const auto record = [&](const Placement& placement) { preview.placements.push_back(placement); };
    // Each song's copies get an Id range of their own, so that groups of different songs never
    // share a number while they are placed.
    int64_t idBase = highestId(base->root()) + 1'000'000;
    for (size_t i = 0; i < songs.size(); ++i) {
        const SongSpec& song = songs[i];
        std::optional<std::vector<XMLElement>> copies = previewCopies(*base, song.url, idBase);
        // A skipped song has added nothing to the document, so its Id range is left for the next
        // one. The index i still advances, so placements refer to positions in songs, not to a
        // count of the songs placed.
        if (!copies)
            continue;
        if (copies->empty() || !copies->front().is("GroupTrack"))
            wrapInSongGroup(*base, *copies, song, idBase);
        idBase += 1'000'000;
        placeSongTracks(*copies, tracks, userMap, song.templateMap.value_or(TemplateMap()), int64_t(i), false,
                        claims ? &*claims : nullptr, record);
    }

    // The list is read again because placing has changed it. The rows take the names as strings of
    // their own, since the document is released on return.
    for (const TemplateTrackRow& row : templateTrackRows(tracks))
        preview.rows.push_back({ row.key, row.depth, qs(effectiveName(row.element).value_or(std::string())),
                                 qs(row.element.name()), templateTracks.count(row.element.node().internal_object()) > 0,
                                 colorOf(row.element) });
    return preview;
}

} // namespace ALSMerger
