#pragma once
// The cue recordings a set built as a project carries for AbleSet: one file per cue in
// "AbleSet/Cues/Custom", named after the cue, from the user's guide family.
#include <QString>
#include <QStringList>

namespace GuidePack {
class Pack;
}

namespace TemplateSongBuilder {

struct SongCard;

// The names in a folder, without those starting with "."; empty when it cannot be listed.
QStringList folderEntryNames(const QString& folder);
// The distinct cue names of the guide lanes' arrangement clips, count-ins left out; empty when
// the set cannot be read.
QStringList guideCueNamesOfSet(const QString& setPath);
// The same of the card's guide lanes (its map lanes that are not custom), clip by clip.
QStringList guideCueNamesOfCard(const SongCard& card);
// Folders of "AbleSet/Cues" are removed as the project's own: one that is a link loses the link,
// never what it leads to. `notes`, when given, gets one line for each such link ("AbleSet/Cues/
// Custom was a link; replaced by a folder of its own") and for a folder that couldn't be removed.

// Copies the family's recording of each cue the set names into "AbleSet/Cues/Custom" beside it;
// returns how many entries that folder then holds, 0 (and nothing touched) when the set names no cue.
int customCueWavs(const QString& setPath, const QString& family, const GuidePack::Pack& pack, QStringList* notes = nullptr);
// The copying step; with `clean` the Custom folder and "Custom [" entries are removed first.
void ableSetCustomCues(const QString& projectFolder, const QStringList& names, const QString& family,
    const GuidePack::Pack& pack, bool clean, QStringList* notes = nullptr);
// Copies every recording of the family that has no file in Custom yet, imported ones first, and
// removes the family's own older cue folder; returns the entry count of Custom.
int copyCustomCueWavs(const QString& projectFolder, const QString& family, const GuidePack::Pack& pack);
int copyCustomCueWavs(const QString& projectFolder, const QString& family, const GuidePack::Pack& pack,
    const QString& userLibrary, QStringList* notes = nullptr);

// The names the family has a recording of but "AbleSet/Cues/Custom" beside the set lacks.
QStringList missingCustomCues(const QString& setPath, const QStringList& names, const QString& family,
    const GuidePack::Pack& pack);
QStringList missingCustomCuesOfCard(const QString& setPath, const SongCard& card, const QString& family,
    const GuidePack::Pack& pack);
QStringList missingCustomCuesOfSet(const QString& setPath, const QString& family, const GuidePack::Pack& pack);
// Writes the family's recordings afresh into "AbleSet/Cues/<family leaf>"; returns how many
// were copied.
int copyFamilyCueWavs(const QString& projectFolder, const QString& family, const GuidePack::Pack& pack,
    QStringList* notes = nullptr);

} // namespace TemplateSongBuilder
