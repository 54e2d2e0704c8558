#pragma once
// Return tracks and sends of the built set: every track has one send per return track, in the
// order of the returns. The operations here rebuild a track's sends for a return plan, for the
// base set's returns (by position or by return name) or for the returns chosen by output target,
// and build the final return tracks of a plan.
#include "document/MergeTypes.h"
#include "document/XMLElement.h"

#include <QMap>
#include <QString>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace ALSMerger {

// A send that is fully on; one that is off is at kSendOff (Live's lowest level, −70 dB).
inline constexpr const char* sendFullLevel = "1";

// A track sent to no return, and how it is routed instead.
using DirectTracks = std::vector<std::pair<XMLElement, ReturnPlan::Direct>>;

// Sends Only; the send at `index` full and every other off (all off for -1); `count` sends.
void sendToOneReturn(const XMLElement& track, int64_t index, int64_t count, int64_t& counter);
// `count` sends; final f takes the loudest level of the old sends the map sends to f.
void remapSends(const XMLElement& track, const QMap<int64_t, int64_t>& map, int64_t count, int64_t& counter);
// One send per entry of `allTargets`, each with the level the song's send to a return on that
// output had (off when the song had none).
void remapSendsByTarget(const XMLElement& track, const std::vector<QString>& songTargets,
                        const std::vector<QString>& allTargets, int64_t& counter);
// Pads with copies of the last send (keeping its level) or cuts to `count` sends.
void padSends(const XMLElement& track, int64_t count, int64_t& counter);
// The track gets exactly `count` sends: the last ones cut (with the envelopes that drove them),
// or copies of its last send added, off. Numbered from 0. A track without sends stays so.
void fitSends(const XMLElement& track, int64_t count, int64_t& counter);
// Every track of the list gets exactly `count` sends (new ones off), numbered from 0.
void fitSendsToCount(const XMLElement& tracks, int64_t count, int64_t& counter);
// LiveSet/SendsPre gets exactly `count` SendPreBool entries (new ones "false"), numbered from 0.
void padSendsPre(XMLElement liveSet, int64_t count);
// Every track gets one send per ReturnTrack of the list: cut, or padded with copies of the first
// send found (target Ids from `firstId` up); returns the next Id not given out.
int64_t rebuildReturnSends(const XMLElement& tracks, int64_t firstId);
// Replaces every return track by one copy of the return template per final (name, output,
// colour, all sends off), at the end of the list.
void buildFinalReturns(const XMLElement& tracks, const std::vector<ReturnPlan::Final>& finals,
                       const XMLElement& returnTemplate, int64_t& counter);
// The next return of the target not yet taken; the target's counter moves on either way.
XMLElement takeReturnForTarget(const QString& target, std::map<QString, int64_t>& counters,
                               const std::map<QString, std::vector<XMLElement>>& byTarget);

// No set saved by Live has a track without one send per return. A track whose Sends hold no
// send (its song had no return) gets `count` sends, each off at the lowest level, numbered from
// 0; true when it got any. Tracks without a Sends element are left alone.
bool giveOffSendsIfBare(const XMLElement& track, int64_t count, int64_t& counter, bool live12);
// giveOffSendsIfBare on every track of the list.
void giveBareTracksOffSends(const XMLElement& tracks, int64_t count, int64_t& counter, bool live12);

// What the merge knows about returns when it gives a song track its sends.
struct SendContext {
    // A grouped template: song returns reach base returns of the same return match key.
    bool grouped = false;
    // Song return index → base return index (grouped template only).
    QMap<int64_t, int64_t> returnIndexMap;
    // The base set's return count.
    int64_t baseReturnCount = 0;
    const ReturnPlan* plan = nullptr;
    int64_t songIndex = 0;
    bool extraReturns = false;
    // The output targets of the song's returns, in order.
    std::vector<QString> songTargets;
    // The output targets of the built set's returns, in order.
    const std::vector<QString>* allTargets = nullptr;
    // Sends made from scratch take the version's spelling of their switch.
    bool live12 = true;
};

// The per-track send step of the merge, for the mode in force; tracks the plan routes directly
// are appended to `directTracks`.
void mapSongTrackSends(const XMLElement& track, const SendContext& context, int64_t& counter,
                       DirectTracks& directTracks);

} // namespace ALSMerger
