#pragma once
// The steps both song builds take (from a song's own set and from stems with a count-in), on the
// state they share: the template set being built, the guide pack and voice, the User Library.
#include "document/LaneToolkit.h"
#include "lanes/GuideEntry.h"
#include "lanes/LoadedSet.h"
#include "library/LibraryConverter.h"
#include "songbuilder/ControlLanes.h"
#include "songbuilder/SongBuild.h"
#include "sound/GuideVoices.h"
#include "sound/SoundLibrary.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace TemplateSongBuilder {

struct SongBuildState {
    // Loads the template; the pack, voice, User Library and sound library are made once per build.
    SongBuildState(const QString& templateURL, const std::optional<QString>& guidePackFolder,
        const std::optional<QString>& guideVoice);

    LoadedSet builder;
    // Null when the template has no root element.
    XMLElement root;
    // A missing or unreadable folder is no pack at every use.
    std::optional<GuidePack::Pack> guidePack;
    // The voice the request names, if any.
    std::optional<QString> requestedVoice;
    // The requested voice, else the pack's default voice.
    QString voice;
    QString userLibrary;
    SoundLibrary soundLibrary;
    // The sections lane's cues, on the built timeline.
    std::vector<Cue> sectionCues;
    // What the "+GUIDE" lane speaks; none when the guide is left out.
    std::vector<GuideEntry> guideLaneEntries;
};

// The click kinds muted on the click pads, upper case.
QSet<QString> mutedClickKinds(const std::map<QString, bool>& padMutes);
// The click pads' samples (when any family is named), pitches and mutes.
void setUpClickPads(const SongBuildState& set, const std::optional<QString>& clickSamplesFolder,
    const std::map<QString, QString>& padFamilies, const std::map<QString, int>& pitches);
// The sections lane, the locators named after it, and a SONG END.
void writeSectionsAndLocators(SongBuildState& set, const std::map<double, QString>& flags,
    const std::map<double, int64_t>& colors, const QString& voice, const LibraryConverter::Meta& meta, double endBeat);
// The names of the song's sections the AbleSet guide leaves out, without the count-in names.
void removeCountInNames(QSet<QString>& sectionNames);
// The guide racks of the Simpler guide form: Simpler volumes, missing samples relinked, racks filled.
void fillGuideRacks(SongBuildState& set, const CueGroups& groups);
// The OSC command clip, when the lane is kept and a command is given.
void writeOscCommand(SongBuildState& set, const ControlTracks& controls, const std::optional<QString>& oscCommands, double oscBeat);
// The project folder's "Ableton Project Info", AbleSet folder and custom cue recordings.
void finishProjectFolder(const SongBuildState& set, const QString& projectFolder, const std::optional<QString>& ableSetSource,
    bool guideKept);
// The titles retitled and recoloured after the song's card, then the set written.
void retitleAndWrite(SongBuildState& set, const SongProject& project, bool renameTitleClips);

} // namespace TemplateSongBuilder
