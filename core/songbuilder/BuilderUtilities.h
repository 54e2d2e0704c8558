#pragma once
// Small lookups the per-song builds, their lane writers and the repairs share: base names of
// cues, the guide recording among a song's files, split texts, a song's stem list, the audio
// extensions stems are taken by, and the guide entries made from cues.
#include "lanes/GuideEntry.h"
#include "songbuilder/BuilderRecords.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace TemplateSongBuilder {


// One chart line or stop placed on the song's timeline; no text for a break or a stop.
struct LyricEntry {
    double beat = 0;
    std::optional<QString> text;
    bool pickup = false;
    // The end beat of the section the line belongs to.
    double sectionEnd = 0;
    friend bool operator==(const LyricEntry&, const LyricEntry&) = default;
};

// One clip of a lyric or number lane.
struct LyricClip {
    double beat = 0;
    double len = 0;
    QString name;
    friend bool operator==(const LyricClip&, const LyricClip&) = default;
};

// Each cue's name cut before its first "{", trimmed of spaces and tabs, upper-cased.
QStringList baseNames(const std::vector<Cue>& cues);
// The first file whose lower-cased extension is one of the set, whose name does not begin
// with "._" and whose lower-cased base name holds "guide".
std::optional<QString> guideAudioFile(const QStringList& files, const QSet<QString>& extensions);
// The text split at ":" and "/" from the left, at most `maxSplits` times (no limit when
// absent), empty pieces left out when asked.
QStringList splitOnColonOrSlash(const QString& text, std::optional<int> maxSplits, bool omitEmpty);
// The stems the song's set plays, else the song's audio files found by the stem locator (at
// most 64).
QStringList songStems(const QString& setPath);
// "m4a", "wav", "aif", "aiff", "mp3", "flac", "ogg", "caf".
const QSet<QString>& audioFileExtensions();

// Each member upper-cased, in the set's own order.
QStringList upperCasedNames(const QSet<QString>& names);
// (name, beat, no sample) per cue.
std::vector<GuideEntry> guideEntriesOfCues(const std::vector<Cue>& cues);
QStringList guideEntryNames(const std::vector<GuideEntry>& entries);

} // namespace TemplateSongBuilder
