/*
 * Turns the template's song group into the song's own by detaching its lanes and putting copies of
 * one placeholder lane, pointed at the copied stems, in their place. openSongGroup has to run
 * first: it sets the short name that copyStem puts into clip names and the index that addToGroup
 * counts from. Click and guide tracks kept in the group wait in holdBack, and placeHeldBack must
 * follow the last addToGroup, since it inserts behind the group without moving that index. Both
 * paths list the track in `added`, from which fresh Ids are given.
 */
#include "songbuilder/StemMergeSteps.h"

#include "document/BuildError.h"
#include "document/TemplateResources.h"
#include "document/TrackLookup.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "library/ElementWriters.h"
#include "library/SongFolderLayout.h"
#include "songbuilder/TrackRouting.h"

#include <QFileInfo>
#include <algorithm>
#include <string>

namespace TemplateSongBuilder {

StemMergeState::StemMergeState(ALSDocument& document)
    : doc(document)
    , song(songGroupLanes(document))
{
}

void openSongGroup(StemMergeState& merge, const QString& shortName)
{
    // The placeholder was copied when the state was built, so stem tracks can still be made after
    // the lanes are gone.
    for (XMLElement lane : merge.song.lanes)
        merge.doc.detach(lane);
    merge.shortName = shortName;
    MultiTracksImporter::setTrackName(merge.song.group, shortName);
    // Looked up only after the detaching, which would shift the index if a lane stood before the
    // group.
    const std::optional<size_t> groupAt = merge.song.tracks.indexOfChild(merge.song.group);
    if (!groupAt)
        throw BuildError::trackNotFound(QStringLiteral("song group index"));
    merge.insertion = *groupAt + 1;
}

StemCopy copyStem(const StemMergeState& merge, const QString& fromFolder, const QString& fileName, const QString& toFolder,
    QString (*copyNameOf)(const QString& clipName, const QString& suffix))
{
    const QFileInfo info(fileName);
    StemCopy copy;
    // Only the last extension is cut: "Lead.Vox.wav" has the base "Lead.Vox" and the suffix "wav".
    copy.base = info.completeBaseName();
    copy.clipName = copy.base + QStringLiteral(" | ") + merge.shortName;
    copy.copyName = copyNameOf(copy.clipName, info.suffix());
    copy.source = SongLayout::appending(fromFolder, fileName);
    copy.target = SongLayout::appending(toFolder, copy.copyName);
    // A missing source is no error here; the size ends as 0 when neither file's size can be read.
    if (QFileInfo::exists(copy.source) && !QFileInfo::exists(copy.target))
        tressom::copyFileAtomically(copy.source, copy.target);
    copy.size = fileSize(copy.target).value_or(fileSize(copy.source).value_or(0));
    return copy;
}

QString stemTrackName(const QString& base, const std::map<QString, QString>& renames, const QSet<QString>& noShift)
{
    const auto rename = renames.find(base);
    // A rename of nothing but spaces or tabs counts as none, so the base name is used.
    QString name = rename != renames.end() ? tressom::trimSpacesTabs(rename->second) : QString();
    if (name.isEmpty())
        name = base;
    // Looked up by base name, not by the rename: "Keys" renamed to "Piano" and listed as "Keys"
    // becomes "Piano [noshift]".
    if (noShift.contains(base))
        name += QStringLiteral(" [noshift]");
    return name;
}

std::optional<int64_t> listedColor(const std::map<QString, int64_t>& colors, const QString& base)
{
    const auto it = colors.find(base);
    return it != colors.end() ? std::optional(it->second) : std::nullopt;
}

int64_t stemColor(StemMergeState& merge, const std::map<QString, int64_t>& colors, const QString& base)
{
    const std::optional<int64_t> listed = listedColor(colors, base);
    // A listed 75 becomes 69. Only an unlisted stem consults the picker, whose state may move on.
    return listed ? std::clamp<int64_t>(*listed, 0, 69) : defaultTrackColor(base, merge.song.picker);
}

XMLElement newStemTrack(StemMergeState& merge, bool inGroup, const QString& name, int64_t color)
{
    XMLElement track = merge.doc.copyIn(merge.song.placeholder);
    if (XMLElement groupId = track.firstChild("TrackGroupId"))
        groupId.setAttribute("Value", inGroup ? tressom::ss(merge.song.groupId) : std::string("-1"));
    MultiTracksImporter::setTrackName(track, name);
    if (XMLElement own = track.firstChild("Color"))
        own.setAttribute("Value", std::to_string(color));
    return track;
}

void pointAtCopy(const XMLElement& track, const StemCopy& copy)
{
    MultiTracksImporter::setFileRef(track, QStringLiteral("_MultiTracks/") + copy.copyName, copy.target, copy.size, QStringLiteral("1"));
}

void muteAtStart(const XMLElement& track)
{
    if (XMLElement speaker = track.element("DeviceChain/Mixer/Speaker/Manual"))
        speaker.setAttribute("Value", "false");
}

void addToGroup(StemMergeState& merge, const XMLElement& track)
{
    // With the group at 4, successive stems land at 5, 6 and so on, keeping the order of the
    // calls.
    merge.song.tracks.insertAt(track, merge.insertion++);
    merge.added.push_back(track);
}

void holdBack(StemMergeState& merge, bool click, const XMLElement& track)
{
    merge.heldBack.push_back({ click, track });
    merge.added.push_back(track);
}

void placeHeldBack(const StemMergeState& merge)
{
    reorderTracks(merge.heldBack, merge.song.tracks, merge.song.group);
}

} // namespace TemplateSongBuilder
