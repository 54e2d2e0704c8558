// The OSC decoder on raw bytes, as a reply datagram reaches the client: it never reads past the
// datagram; a message that decodes encodes and decodes back to the same message (floats bit for
// bit); its first text argument goes through the readers of the bridge's replies.
#include "FuzzSupport.h"

#include "live/LiveScene.h"
#include "live/OSCClient.h"

#include <cstring>
#include <string>
#include <variant>

namespace {

bool sameArg(const OSCClient::Arg& a, const OSCClient::Arg& b)
{
    if (a.value.index() != b.value.index())
        return false;
    if (const auto* f = std::get_if<float>(&a.value)) {
        const float g = std::get<float>(b.value);
        return std::memcmp(f, &g, sizeof g) == 0;
    }
    return a == b;
}

bool sameMessage(const OSCClient::Message& a, const OSCClient::Message& b)
{
    if (a.address != b.address || a.args.size() != b.args.size())
        return false;
    for (size_t i = 0; i < a.args.size(); ++i)
        if (!sameArg(a.args[i], b.args[i]))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Its own buffer of exactly this size, so a read past the end is caught.
    const QByteArray bytes = fuzzing::bytesOf(data, size);
    const std::optional<OSCClient::Message> message = OSCClient::decode(bytes);
    if (!message)
        return 0;
    const QByteArray encoded = OSCClient::encode(message->address, message->args);
    if (encoded.size() % 4 != 0)
        fuzzing::violated("osc_decode", "an encoded message is not a multiple of four bytes");
    const std::optional<OSCClient::Message> again = OSCClient::decode(encoded);
    if (!again)
        fuzzing::violated("osc_decode", "an encoded message does not decode");
    if (!sameMessage(*again, *message))
        fuzzing::violated("osc_decode", "a message changes through encoding: " + encoded.toHex().toStdString());

    for (const OSCClient::Arg& arg : message->args) {
        const auto* text = std::get_if<QString>(&arg.value);
        if (!text)
            continue;
        const QByteArray utf8 = text->toUtf8();
        if (const std::optional<LiveScene> scene = LiveScene::fromJSON(utf8)) {
            (void)scene->displayName();
            (void)scene->bridgeVersionNumber();
            (void)scene->hasUngroupedSongs();
            for (const LiveSongInfo& song : scene->songList()) {
                (void)song.identity();
                (void)song.locatorKey();
                (void)song.locatorArtist();
                (void)song.span();
                (void)scene->groupMembers(song.g);
            }
            for (const LiveTrackInfo& track : scene->tracks)
                (void)track.sendPairs();
        }
        if (const std::optional<std::vector<LiveSectionInfo>> sections = LiveSectionInfo::listFromJSON(utf8)) {
            for (const LiveSectionInfo& section : *sections) {
                (void)section.baseName();
                (void)section.loopCount();
                (void)section.timeSignature();
                (void)section.braceTag();
            }
        }
        if (const std::optional<OSCClient::Dialog> dialog = OSCClient::Dialog::parse(*text))
            (void)dialog->isSavePrompt();
        (void)OSCClient::liveMajorVersion(*text);
        break;
    }
    return 0;
}
