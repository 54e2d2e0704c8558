#pragma once
// The steps both merges of a song's stems take (from the "MultiTracks" folder beside the song's
// set and from a folder of stems), on the state they share: the template's song group and the
// tracks made for it.
#include "document/ALSDocument.h"
#include "document/XMLElement.h"
#include "songbuilder/SongTrackMerge.h"

#include <QSet>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

struct StemMergeState {
    // Finds the song group; throws as songGroupLanes does, before changing anything.
    explicit StemMergeState(ALSDocument& doc);

    ALSDocument& doc;
    SongGroupLanes song;
    // The song's short name, once the group is opened.
    QString shortName;
    // Where the next track of the group goes.
    size_t insertion = 0;
    // Click (true) and guide tracks kept in the group, placed right behind the group track last.
    std::vector<std::pair<bool, XMLElement>> heldBack;
    // Every track made, in order, for their fresh Ids.
    std::vector<XMLElement> added;
};

// One stem file copied into the project.
struct StemCopy {
    // The file's base name, the key of every per-stem table.
    QString base;
    // "<base> | <song's short name>".
    QString clipName;
    QString copyName;
    QString source;
    QString target;
    // The size of the file the track points at: the copy, or the one kept in its place.
    int64_t size = 0;
};

// The group's own lanes detached and the group named after the song; its tracks go right behind
// it. Throws BuildError::trackNotFound ("song group index") when the group has no place.
void openSongGroup(StemMergeState& merge, const QString& shortName);
// The stem copied under the name `copyNameOf` gives its clip name and extension, through a
// temporary file so a failed copy leaves no truncated stem; a file already there is kept.
StemCopy copyStem(const StemMergeState& merge, const QString& fromFolder, const QString& fileName, const QString& toFolder,
    QString (*copyNameOf)(const QString& clipName, const QString& suffix));
// The stem's rename, trimmed, else its base name; " [noshift]" added where listed.
QString stemTrackName(const QString& base, const std::map<QString, QString>& renames, const QSet<QString>& noShift);
// The stem's listed colour clamped to 0…69, else the picker's colour for it.
int64_t stemColor(StemMergeState& merge, const std::map<QString, int64_t>& colors, const QString& base);
// The stem's listed colour as listed, if any.
std::optional<int64_t> listedColor(const std::map<QString, int64_t>& colors, const QString& base);
// A copy of the group's placeholder lane, in the group or at the top level, named and coloured.
XMLElement newStemTrack(StemMergeState& merge, bool inGroup, const QString& name, int64_t color);
// The track's audio points at the stem's copy in "_MultiTracks".
void pointAtCopy(const XMLElement& track, const StemCopy& copy);
// The track's Speaker off.
void muteAtStart(const XMLElement& track);
// The track placed as the group's next track.
void addToGroup(StemMergeState& merge, const XMLElement& track);
// The track kept aside, placed behind the group track by placeHeldBack.
void holdBack(StemMergeState& merge, bool click, const XMLElement& track);
// The held-back tracks right behind the group track, clicks first.
void placeHeldBack(const StemMergeState& merge);

} // namespace TemplateSongBuilder
