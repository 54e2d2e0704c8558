#pragma once
// Repairs that bring a saved song set back into line without building it again: its sections,
// locators, SONG END, control stems, racks and lanes, each with the writers the build uses. Each
// opens the set once and writes it back in place (atomically, no backup copy) only when its
// change did something; a repair with a `write` switch reports without writing when it is off.
// Beside them: readers of one table each, and the click track of a stretch of a song.
#include "document/LaneToolkit.h"
#include "document/MidiClipTemplate.h"
#include "document/XMLElement.h"
#include "lanes/GuideEntry.h"
#include "lanes/GuideLanes.h"
#include "songbuilder/BuilderRecords.h"
#include "songbuilder/LyricLanes.h"
#include "songbuilder/SongBuild.h"
#include "songbuilder/SongEnd.h"
#include "sound/GuideSampleLibrary.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

// What conformSongSet could not do.
struct ApplyResult {
    // The song has custom lanes but the set has no "OSC Commands +OSC" track or no group track.
    bool customLanesSkipped = false;
    std::vector<QString> skippedLaneNames;
    friend bool operator==(const ApplyResult&, const ApplyResult&) = default;
};

// The song's build inputs a conform carries onto its saved set.
struct ConformInput {
    std::vector<TextTrack> textTracks;
    std::vector<Cue> sectionCues;
    std::map<double, QString> sectionTexts;
    std::map<double, int64_t> sectionColors;
    std::map<QString, bool> clickPadMutes;
    double songEnd = 0;
    std::vector<MeterPoint> meterPoints;
    std::vector<GuideEntry> guideEntries;
    std::vector<GuideEntry> loopGuideEntries;
    std::vector<CustomLane> customLanes;
    std::map<QString, QString> trackRenames;
    std::vector<ReturnSpec> returns;
    std::map<QString, int64_t> returnIndex;
    std::optional<GuidePack::Pack> guidePack;
    QString guideFamily;
    std::map<QString, bool> stemMutes;
    std::optional<StemKeep> clickStemChoice;
    std::optional<StemKeep> guideStemChoice;
    AudioOutput clickStemOutput = AudioOutput::main();
    AudioOutput guideStemOutput = AudioOutput::main();
    std::map<QString, int64_t> stemColors;
};

// Every repair throws DocumentError when the set cannot be read, inflated or parsed, or the
// write fails (the file then keeps its old contents).

// The guide rack lane filled with the cues and the guide and CLICK devices refreshed; returns
// the refresh count. Writes when that is not 0 or the racks were filled from the guide pack.
int64_t refreshGuideAndClickRacks(const QString& setPath, const QString& family, const QStringList& cues,
    const std::map<QString, QString>& clickPadFamilies, const std::map<QString, int>& clickPitches,
    const std::map<QString, bool>& clickPadMutes);
// Carries the inputs onto the set and always writes it. The sections, guide and custom-lane
// writers' errors are dropped; the lyric lanes' errors are thrown before anything is written.
ApplyResult conformSongSet(const QString& setPath, const ConformInput& input);
// Section clips for regions without one; the number written.
int64_t rewriteSectionClips(const QString& setPath);
// Locators named after the section clips starting at them; the number renamed.
int64_t nameSongLocators(const QString& setPath);
// The SONG END mend's report; writes only with `write`.
std::optional<QString> ensureSongEndInFile(const QString& setPath, bool write);
// Section clips and locators of the old name take the new one; equal names open nothing.
int64_t renameSectionInSet(const QString& setPath, const QString& oldName, const QString& newName,
    const std::optional<GuidePack::Pack>& pack);

// The clips of the "SECTIONS", "+GUIDE", "+LOOPGUIDE" and "+JUMPGUIDE" lanes and the locators
// whose section name (before any "{", without a leading ">", trimmed) is one of the old names,
// compared without case, take the new name; a clip keeps its "{…}" tag and a locator its "> ".
int64_t renameSectionEverywhere(const XMLElement& root, const QStringList& oldNames, const QString& newName,
    const std::optional<GuidePack::Pack>& pack);
// The "+GUIDE" drum rack's pad notes, by note; empty without a rack.
std::vector<int64_t> guidePadNotes(const XMLElement& root);

// Readers: an unreadable set gives the empty result.
std::vector<std::pair<QString, std::vector<ReadCustomClip>>> customLanesOfFile(const QString& setPath);
std::vector<int64_t> guidePadNotesOfFile(const QString& setPath);
// Upper-cased session clip name -> colour of the "SECTIONS +CC" track.
std::map<QString, int64_t> sectionPaletteColors(const QString& setPath);
// Throws the open error.
SongEndStatus songEndStatusOfFile(const QString& setPath);
// The colour a new track of each stem name would get in the set's song group (names once each).
std::map<QString, int64_t> stemColors(const QStringList& names, const QString& setPath);

// The meter points of a window, relative to its start, beginning with the meter in force there.
std::vector<MeterPoint> meterPointsInWindow(std::vector<MeterPoint> points, double start, double length);
// A stand-alone CLICK track of the length, from the shipped template, its pads set to the click
// family; nothing on any failure (the template is not read for a length of 0).
std::optional<XMLElement> buildClickTrack(ALSDocument& owner, const std::vector<MeterPoint>& points, const QString& family,
    const std::map<QString, int>& pitches, const std::map<QString, bool>& mutes, double length);
// The click of a stretch [start, end) placed into the set at the start; false when none was.
bool insertClickTrack(ALSDocument& doc, const std::vector<MeterPoint>& points, const QString& family,
    const std::map<QString, int>& pitches, double start, double end);

inline constexpr int accentPitch = 36;
inline constexpr int quarterPitch = 37;
inline constexpr int eighthPitch = 38;
inline constexpr int sixteenthPitch = 39;
// "ACCENT", "QUARTER", "EIGHTH"; "SIXTEENTH" for every other pitch.
QString clickPadName(int64_t pitch);

} // namespace TemplateSongBuilder
