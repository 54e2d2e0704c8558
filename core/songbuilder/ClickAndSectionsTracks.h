#pragma once
// The two control tracks that follow the song's time structure: CLICK, one looping bar per meter
// segment, and SECTIONS +CC, one named, coloured clip per section. Also the click pad settings on
// the builder's own document and the name of a cue's guide sample.
#include "document/LaneToolkit.h"
#include "lanes/LoadedSet.h"
#include "songbuilder/BuilderRecords.h"
#include "sound/GuideSampleLibrary.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace TemplateSongBuilder {

// One clip per meter point up to the song length (4/4 from 0 without points), named "n/d Acc",
// looping one bar, with the click notes but the kinds left out. Throws BuildError.
void fillClickTrack(LoadedSet& builder, std::vector<MeterPoint> points, const std::optional<AudioOutput>& output,
    const QSet<QString>& leaveOut, double songLength);
// The same clips without the relinking of the set's template samples that ends fillClickTrack;
// returns the CLICK clip container, which holds every element it made.
XMLElement writeClickClips(LoadedSet& builder, std::vector<MeterPoint> points, const std::optional<AudioOutput>& output,
    const QSet<QString>& leaveOut, double songLength);

// One clip per section below the song length, named by its kind or canonical spelling (with its
// flag text in braces), coloured by the given colour, else the palette clip of its kind.
// Throws BuildError.
void fillSectionsTrack(LoadedSet& builder, std::vector<Cue> sections, const std::map<double, QString>& texts,
    const std::map<double, int64_t>& colors, const std::optional<GuidePack::Pack>& pack, const QString& family,
    double songLength);

// The same beat, named after the family's guide sample of the cue when the pack has one.
Cue cueSampleName(const Cue& section, const std::optional<GuidePack::Pack>& pack, const QString& family);
// The palette key of a section whose kind has no palette clip: its family alias, else its
// translation, else its kind.
QString sectionColorKey(const QString& name, const std::optional<GuidePack::Pack>& pack, const QString& family);
// The name without a trailing blank-and-digits run, trimmed.
QString baseSectionName(const QString& name);

// The click pad settings on the builder's document; nothing (0) without a root element.
int64_t applyClickPadSamples(LoadedSet& builder, const std::optional<QString>& clickSamples,
    const std::map<QString, QString>& padFamilies);
int64_t applyClickPadPitches(LoadedSet& builder, const std::map<QString, int>& pitches);
int64_t applyClickPadMutes(LoadedSet& builder, const std::map<QString, bool>& mutes);

} // namespace TemplateSongBuilder
