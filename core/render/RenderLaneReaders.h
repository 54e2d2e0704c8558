#pragma once
// Lanes whose clips belong to a section rather than to a time: guide callouts in the bar before a
// section, lyric lines that run into a section, the SECTIONS lane's own clips. A render reads
// them before any clip is cut, and takes callouts and pickups off their lanes so that the lane
// writers can lay them again before each placed section. Keys are the SECTIONS clip starts as
// read.
#include "document/BarMap.h"
#include "document/SectionRecords.h"
#include "document/XMLElement.h"
#include "render/ClipWindows.h"
#include "render/RenderPlan.h"

#include <QSet>
#include <QString>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ArrangementRenderer {

// A guide clip taken off the guide lane.
struct Callout {
    std::string xml;
    // Beats from the callout's start to the start of the section it announces.
    double lead = 0;
    double length = 0;
    QString originalName;
    bool isSectionName = false;
    bool isCount = false;
    friend bool operator==(const Callout&, const Callout&) = default;
};

// A lyric clip taken off its lane.
struct LyricPickup {
    std::string xml;
    double lead = 0;
    double length = 0;
    friend bool operator==(const LyricPickup&, const LyricPickup&) = default;
};

// "ONE" to "EIGHT".
const QSet<QString>& countWords();
// "COUNT-IN", "Count In", "countin 4/4": a count-in's own name, never a callout.
bool isCountInName(const QString& name);

// The entry whose key (a SECTIONS clip start) lies nearest the beat, strictly closer than
// sectionLookup; nothing otherwise. A placed section's source beat comes from the card, and a
// stale card says 31.9999999 where the clip starts at 32.
template <class T>
const T* atSectionStart(const std::map<double, T>& byStart, double beat)
{
    const auto after = byStart.lower_bound(beat);
    const T* best = nullptr;
    double distance = sectionLookup;
    if (after != byStart.end() && after->first - beat < distance) {
        best = &after->second;
        distance = after->first - beat;
    }
    if (after != byStart.begin()) {
        const auto before = std::prev(after);
        if (beat - before->first < distance)
            best = &before->second;
    }
    return best;
}

// (start, name) of the SECTIONS lane's named clips, in lane order.
std::vector<std::pair<double, QString>> sectionClips(const XMLElement& root);
// ">> Chorus 2 {x} +LOOP" and "CHORUS 2" share a key.
QString sectionCueKey(const QString& name);
// The guide clips in the bar before a section, by the section's source beat, earliest first;
// they are removed from the guide lane. Count-in cues and a section's own cue stay.
std::map<double, std::vector<Callout>> guideCallouts(const XMLElement& root, const Plan& plan);
std::optional<std::string> sectionClipTemplate(const XMLElement& root);
// The first guide clip with exactly one KeyTrack (one spoken pad), else the first guide clip.
std::optional<std::string> guideClipTemplate(const XMLElement& root);
// Tracks whose name holds "+LYRICS", in set order.
std::vector<XMLElement> lyricLanes(const XMLElement& root);
// Per lyric lane, its clips by start.
std::vector<std::vector<ClipStartEndName>> lyricClips(const XMLElement& root);
// ">" for "[>]" (always a pickup), "<" for "[<]" (never), whichever comes first.
std::optional<QString> pickupMark(const QString& clipName);
// Per lyric lane, the clips that run into a section, by its source beat (the first clip per
// section wins); they are removed from their lanes.
std::vector<std::map<double, LyricPickup>> lyricPickups(const XMLElement& root);

struct SectionsLaneMap {
    std::vector<TemplateSongBuilder::MapSection> map;
    BarMap barMap;
    double endBeat = 0;
    // The set could be read.
    bool readable = false;
};
// The song map a click loop's lender gives: its SECTIONS lane's clips; without any that reach
// past its start, its locators as the song card reads them; else one section over the whole
// song. Empty for a song of no length; an unreadable set gives an empty map, 4/4 and end 0.
SectionsLaneMap mapFromSectionsLane(const QString& setPath);

} // namespace ArrangementRenderer
