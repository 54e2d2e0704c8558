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
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class ALSDocument;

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
// output had (off when the song had none). Where several returns share an output, each song
// return goes to one of them: the one of its name (`songKeys` and `allKeys`, return match keys
// by position, missing or nothing where unknown), else the next one of that output not yet taken.
void remapSendsByTarget(const XMLElement& track, const std::vector<QString>& songTargets,
                        const std::vector<QString>& allTargets, int64_t& counter,
                        const std::vector<std::optional<QString>>& songKeys = {},
                        const std::vector<std::optional<QString>>& allKeys = {});
// The return match key of each return track of the list, nothing for one without a name.
std::vector<std::optional<QString>> returnKeysOf(const XMLElement& tracks);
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
// colour, all sends off), at the end of the list. Each final holds the devices of the song
// return it carries (`devices`, by final: a Devices element, empty for a dry one); a final no
// song return came to carries none: a bus, not the template's effects.
void buildFinalReturns(const XMLElement& tracks, const std::vector<ReturnPlan::Final>& finals,
                       const XMLElement& returnTemplate, int64_t& counter,
                       const std::map<int64_t, XMLElement>& devices = {});
// A return track without devices passes its sound on as it came: a dry return (a stems bus),
// told apart from an effect return by that alone.
bool isDryReturn(const XMLElement& returnTrack);
// The next return of the target not yet taken; the target's counter moves on either way.
XMLElement takeReturnForTarget(const QString& target, std::map<QString, int64_t>& counters,
                               const std::map<QString, std::vector<XMLElement>>& byTarget);

// No set saved by Live has a track without one send per return. A track whose Sends hold no
// send (its song had no return) gets `count` sends, each off at the lowest level, numbered from
// 0; true when it got any. Tracks without a Sends element are left alone.
bool giveOffSendsIfBare(const XMLElement& track, int64_t count, int64_t& counter, bool live12);
// giveOffSendsIfBare on every track of the list.
void giveBareTracksOffSends(const XMLElement& tracks, int64_t count, int64_t& counter, bool live12);

// With a return plan, the paths of one song's elements before their sends are rebuilt, so that
// what played dry stays dry and every send to an effect keeps its level. Groups go on Sends Only
// with their sends off: the built set's returns carry the song. An audio or MIDI track of the
// song (click and guide lanes aside) rides the returns on its own, Sends Only, its sends at the
// loudest level of its own and its groups' to each return. A track whose sound reached an output
// straight (through its groups) is listed in `dry`: it keeps a dry way, at full level, through
// the dry return (`dryReturns`: the song's returns by position) it sends to, given by its
// position, or else through the song's first dry one (nothing). `riding` lists every track put
// on Sends Only.
struct SongPaths {
    std::unordered_map<const void*, std::optional<int64_t>> dry;
    std::vector<XMLElement> riding;
};
SongPaths prepareSongPaths(const std::vector<XMLElement>& elements, const std::vector<bool>& dryReturns);
// isDryReturn of each return track of the list, in order.
std::vector<bool> dryReturnsOf(const XMLElement& tracks);
// The final that gives a song's tracks their dry way: the one its first dry return goes to;
// nothing when it has none (its tracks then play through their song group).
std::optional<int64_t> dryFinalOf(const ReturnPlan& plan, int64_t songIndex, const std::vector<bool>& dryReturns);
// Takes into `devices` (by final) the devices of each of the song's returns whose final has none
// yet: a copy owned by `document`, its Ids moved by `idOffset`, or an empty element for a dry one.
void takeFinalDevices(ALSDocument& document, const XMLElement& tracks, const QMap<int64_t, int64_t>& map, int64_t idOffset,
                      std::map<int64_t, XMLElement>& devices);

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
    // The return match keys of the song's returns and of the built set's, where known.
    std::vector<std::optional<QString>> songKeys;
    const std::vector<std::optional<QString>>* allKeys = nullptr;
    // Sends made from scratch take the version's spelling of their switch.
    bool live12 = true;
    // With a plan: the tracks that must keep a dry way (prepareSongPaths), and the final of the
    // song's first dry return (dryFinalOf); without a dry return such a track plays through its
    // song group to Main.
    const std::unordered_map<const void*, std::optional<int64_t>>* dry = nullptr;
    std::optional<int64_t> dryFinal;
};

// The per-track send step of the merge, for the mode in force; tracks the plan routes directly
// are appended to `directTracks`.
void mapSongTrackSends(const XMLElement& track, const SendContext& context, int64_t& counter,
                       DirectTracks& directTracks);

} // namespace ALSMerger
