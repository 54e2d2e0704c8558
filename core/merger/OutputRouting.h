#pragma once
// Output routing of tracks: reading a track's output target and its label, pointing a track at
// the main output, an external output, its group or nowhere (Sends Only), and the two routing
// passes of a build.
#include "document/AudioOutput.h"
#include "document/MergeTypes.h"
#include "document/XMLElement.h"

#include <QString>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ALSMerger {

// The Target Value of the track's first AudioOutputRouting; empty when any step is missing.
QString outputTarget(const XMLElement& track);
// The output target as the return survey compares it: Live 11's "AudioOut/Master" is the same
// main output as "AudioOut/Main", so a Live 11 song on a Live 12 template adds no return for it.
QString surveyedOutputTarget(const XMLElement& track);
// "Main", "Sends Only", "Group", "Ext. Out 5/6", "Ext. Out 4"; any other target unchanged.
QString routingLabel(const QString& target);
// The (UpperDisplayString, LowerDisplayString) Live shows for a target.
std::pair<QString, QString> routingDisplayStrings(const QString& target);

// The writers do nothing for a track without an AudioOutputRouting element.
void setOutputTarget(const XMLElement& track, const QString& target);
void setOutputRouting(const XMLElement& track, const AudioOutput& output);
void routeToSendsOnly(const XMLElement& track);
void routeToGroupTrack(const XMLElement& track);

// Some send of the track is not at the send-off level (compared as text).
bool hasActiveSend(const XMLElement& track);
// The tracks grouped by output target, each list in the given order.
std::map<QString, std::vector<XMLElement>> tracksByOutputTarget(const std::vector<XMLElement>& tracks);

// Without a return plan: groups on Sends Only, returns on the stems output, click and guide
// tracks on theirs, grouped audio stems into their group; then no group is left silent, and a
// group that played straight out in its song opens again, so that what was dry stays dry.
void applyOutputRouting(const XMLElement& tracks, const OutputRouting& routing);
// A group that a track plays into but that reaches nothing (Sends Only, every send off or
// switched off) would silence it, unless the track reaches a return of its own (then the group
// was silent in its song too); one listed in `playedDirect` (it played straight out in its song)
// would leave its tracks heard only through the returns it sends to. Either opens: a
// nested one plays into its parent; a top-level one sends at full level to the stems return when
// `viaStemsReturn` and the set has one (a return named "TRACKS", as the shipped templates carry
// their stems), else plays to `output`. Every other send stays as it was.
void openSilentGroups(const XMLElement& tracks, const AudioOutput& output, bool viaStemsReturn,
                      const std::unordered_set<const void*>& playedDirect = {});
// With a return plan: click and guide outputs, direct tracks to their group chain (opened to the
// main output, sends off) or to nothing, silent grouped audio stems into their group; then no
// group is left silent (to the main output).
void routeDirectTracks(const XMLElement& tracks, const AudioOutput& click, const AudioOutput& guide,
                       const std::vector<std::pair<XMLElement, ReturnPlan::Direct>>& directTracks);

} // namespace ALSMerger
