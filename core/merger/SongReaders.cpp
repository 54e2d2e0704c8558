#include "merger/SongReaders.h"

#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/OutputRouting.h"
#include "merger/TrackNames.h"

namespace ALSMerger {

using tressom::qs;

namespace {

constexpr const char* kSendOff = "0.0003162277571";

XMLElement tracksOf(const XMLElement& root)
{
    return root.firstChild("LiveSet").firstChild("Tracks");
}

size_t returnCount(const XMLElement& tracks)
{
    return tracks.children("ReturnTrack").size();
}

// Whether a send holder's Send/Manual Value differs from the send-off text (missing: off).
bool sendIsOn(const XMLElement& holder)
{
    return holder.firstChild("Send").firstChild("Manual").attributeValue("Value").value_or(kSendOff) != kSendOff;
}

} // namespace

std::vector<SongTrack> readSongTracks(const XMLElement& root)
{
    std::vector<SongTrack> rows;
    XMLElement tracks = tracksOf(root);
    if (!tracks)
        return rows;
    const size_t returns = returnCount(tracks);
    for (const XMLElement& track : tracks.childElements()) {
        if (!track.is("AudioTrack") && !track.is("MidiTrack"))
            continue;
        if (track.firstChild("TrackGroupId").attributeValue("Value").value_or("-1") == "-1")
            continue;
        QString name = qs(effectiveName(track).value_or("Track"));
        if (isClickOrGuideName(name))
            continue;
        int64_t returnIndex = 0;
        size_t i = 0;
        for (const XMLElement& holder : track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder")) {
            if (i >= returns)
                break;
            if (sendIsOn(holder)) {
                returnIndex = int64_t(i);
                break;
            }
            ++i;
        }
        int64_t color = -1;
        if (auto value = track.firstChild("Color").attributeValue("Value"))
            color = tressom::parseInt64(std::string_view(*value)).value_or(-1);
        rows.push_back({ name, returnIndex, color, qs(track.name()) });
    }
    return rows;
}

std::vector<ReturnInfo> returnInfos(const XMLElement& root)
{
    std::vector<ReturnInfo> infos;
    for (const XMLElement& track : tracksOf(root).children("ReturnTrack")) {
        ReturnInfo info;
        info.name = stripReturnLetter(qs(effectiveName(track).value_or("Return")));
        info.outputTarget = outputTarget(track);
        info.outputLabel = routingLabel(info.outputTarget);
        XMLElement devices = track.element("DeviceChain/DeviceChain/Devices");
        info.hasDevice = devices && !devices.childElements().empty();
        infos.push_back(std::move(info));
    }
    return infos;
}

std::vector<bool> returnsInUse(const XMLElement& root)
{
    XMLElement tracks = tracksOf(root);
    std::vector<bool> inUse(returnCount(tracks), false);
    for (const XMLElement& track : tracks.childElements()) {
        if (track.is("ReturnTrack"))
            continue;
        XMLElement sends = track.element("DeviceChain/Mixer/Sends");
        if (!sends)
            continue;
        size_t i = 0;
        for (const XMLElement& holder : sends.children("TrackSendHolder")) {
            if (i >= inUse.size())
                break;
            if (sendIsOn(holder))
                inUse[i] = true;
            ++i;
        }
    }
    return inUse;
}

} // namespace ALSMerger
