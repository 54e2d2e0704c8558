#include "document/GuideLaneScan.h"

#include "document/ALSDocument.h"
#include "document/LiveXmlWriter.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace TemplateSongBuilder::GuideLaneScan {

namespace {

// What the kind depends on of one track (an element child of the set's track list).
struct TrackFacts {
    bool audio = false;
    // The Value of its first Name child's first EffectiveName child, when there is one: the
    // text read, or the value decoded from it when the text holds references or line breaks.
    std::string_view name;
    std::string decodedName;
    bool named = false;
    bool decoded = false;
    bool drumGroup = false;
    bool ableSetCues = false;
    // Its first DeviceChain/MainSequencer/Sample (or ClipTimeable)/ArrangerAutomation/Events,
    // and whether an element child of it ends in "Clip".
    bool sampleEvents = false;
    bool sampleClip = false;
    bool timeableEvents = false;
    bool timeableClip = false;
};

// Where an open element stands on the paths the kind reads; `other` for the rest.
enum class Role : uint8_t {
    other,
    root,
    liveSet,
    tracks,
    track,
    trackName,
    deviceChain,
    mainSequencer,
    sample,
    timeable,
    sampleArranger,
    timeableArranger,
    sampleEvents,
    timeableEvents,
};

struct Open {
    const char* name;
    uint32_t length;
    Role role;
    // The first children of each name this role follows, met already (one bit a name).
    uint8_t seen = 0;
    bool pluginDevice = false;
    bool pluginDesc = false;
};

} // namespace

std::optional<std::string> decodedValue(std::string_view raw, char quote)
{
    if (raw.find('\0') != std::string_view::npos)
        return std::nullopt;
    // What XML cannot hold is read as the load reads it: left out.
    if (raw.find_first_of("&\t\n\r") == std::string_view::npos)
        return livexml::keptText(raw);
    std::string tag = "<a v=";
    tag += quote;
    tag += raw;
    tag += quote;
    tag += "/>";
    pugi::xml_document parsed;
    if (!parsed.load_buffer(tag.data(), tag.size(), ALSDocument::kParseFlags, pugi::encoding_utf8))
        return std::nullopt;
    return livexml::keptText(parsed.document_element().attribute("v").value());
}

namespace {

bool valueNamesAbleSetCues(std::string_view raw, char quote, bool& unreadable)
{
    const std::optional<std::string> value = decodedValue(raw, quote);
    if (!value) {
        unreadable = true;
        return false;
    }
    return namesAbleSetCues(value->c_str());
}

// A walk over every tag of a set's text, and what it has learnt of the tracks.
struct TagScan {
    explicit TagScan(std::string_view xml)
        : xml(xml)
        , text(xml.data())
        , size(xml.size())
        , at(xml.starts_with("\xEF\xBB\xBF") ? 3 : 0)
    {
        open.reserve(64);
    }

    const std::string_view xml;
    const char* const text;
    const size_t size;
    size_t at;
    std::vector<Open> open;
    std::vector<TrackFacts> tracks;
    bool rootSeen = false;
    bool rootEnded = false;
    bool liveSetSeen = false;
    // Open PluginDevice elements of the current track, and open PluginDesc elements with one
    // of them around.
    int pluginDevices = 0;
    int pluginDescs = 0;
    // The depth of the elements inside the open track, if one is open.
    size_t trackLevel = SIZE_MAX;
};

// A start tag as read: its name, its first Value attribute with its quote, and whether it
// closes itself.
struct StartTag {
    std::string_view name;
    std::string_view value;
    char valueQuote = 0;
    bool hasValue = false;
    bool empty = false;
};

// Text outside the root is layout only.
bool onlyLayout(const TagScan& scan, size_t from, size_t to)
{
    for (size_t k = from; k < to; ++k)
        if (!isSpace(scan.text[k]))
            return false;
    return true;
}

// A declaration, comment or CDATA section, passed over whole; false for anything else "<!".
bool skipMarkup(TagScan& scan)
{
    const std::string_view xml = scan.xml;
    const auto skipTo = [&](std::string_view end, size_t from) {
        const size_t found = xml.find(end, from);
        if (found == std::string_view::npos)
            return false;
        scan.at = found + end.size();
        return true;
    };
    if (scan.text[scan.at] == '?')
        return skipTo("?>", scan.at);
    if (xml.compare(scan.at, 3, "!--") == 0)
        return skipTo("-->", scan.at + 3);
    if (!scan.open.empty() && xml.compare(scan.at, 8, "![CDATA[") == 0)
        return skipTo("]]>", scan.at + 8);
    return false;
}

// An end tag, which must end the open element.
bool closeElement(TagScan& scan)
{
    if (scan.open.empty())
        return false;
    const Open& top = scan.open.back();
    const char* const text = scan.text;
    size_t at = scan.at + 1;
    if (scan.size - at < top.length || std::memcmp(text + at, top.name, top.length) != 0)
        return false;
    at += top.length;
    while (at < scan.size && isSpace(text[at]))
        ++at;
    if (at >= scan.size || text[at] != '>')
        return false;
    scan.at = at + 1;
    scan.pluginDevices -= top.pluginDevice;
    scan.pluginDescs -= top.pluginDesc;
    if (top.role == Role::track)
        scan.trackLevel = SIZE_MAX;
    scan.open.pop_back();
    scan.rootEnded = scan.open.empty();
    return true;
}

// One attribute, or the tag's end; false when neither is written as XML writes it.
bool readAttribute(TagScan& scan, StartTag& tag, bool& ended)
{
    const char* const text = scan.text;
    const size_t size = scan.size;
    size_t at = scan.at;
    const size_t spaceStart = at;
    while (at < size && isSpace(text[at]))
        ++at;
    if (at >= size)
        return false;
    if (text[at] == '>' || text[at] == '/') {
        ended = true;
        tag.empty = text[at] == '/';
        if (tag.empty && (at + 1 >= size || text[at + 1] != '>'))
            return false;
        scan.at = at + (tag.empty ? 2 : 1);
        return true;
    }
    if (at == spaceStart)
        return false;
    const size_t attributeStart = at;
    while (at < size && nameByte(static_cast<unsigned char>(text[at])))
        ++at;
    const std::string_view attribute(text + attributeStart, at - attributeStart);
    while (at < size && isSpace(text[at]))
        ++at;
    if (attribute.empty() || at >= size || text[at] != '=')
        return false;
    ++at;
    while (at < size && isSpace(text[at]))
        ++at;
    if (at >= size || (text[at] != '"' && text[at] != '\''))
        return false;
    const char quote = text[at++];
    const void* closing = std::memchr(text + at, quote, size - at);
    if (!closing)
        return false;
    const size_t end = size_t(static_cast<const char*>(closing) - text);
    const std::string_view raw(text + at, end - at);
    scan.at = end + 1;
    // A raw '<' in a value is left to the parse.
    if (raw.find('<') != std::string_view::npos)
        return false;
    if (!tag.hasValue && attribute == "Value") {
        tag.hasValue = true;
        tag.value = raw;
        tag.valueQuote = quote;
    }
    return true;
}

bool readStartTag(TagScan& scan, StartTag& tag)
{
    const char* const text = scan.text;
    const size_t nameStart = scan.at;
    size_t at = nameStart;
    while (at < scan.size && nameByte(static_cast<unsigned char>(text[at])))
        ++at;
    scan.at = at;
    if (at == nameStart || scan.rootEnded || at >= scan.size || !(isSpace(text[at]) || text[at] == '/' || text[at] == '>'))
        return false;
    // A name starts with a letter, '_', ':' or a character beyond ASCII.
    if (const char head = text[nameStart]; (head >= '0' && head <= '9') || head == '-' || head == '.')
        return false;
    tag.name = std::string_view(text + nameStart, at - nameStart);
    for (bool ended = false; !ended;) {
        if (!readAttribute(scan, tag, ended))
            return false;
    }
    return true;
}

// A child is the first of its name only once.
bool firstOfName(Open& parent, uint8_t bit)
{
    if (parent.seen & bit)
        return false;
    parent.seen |= bit;
    return true;
}

// The track's name from its first Name's first EffectiveName, decoded where the text needs it.
bool noteTrackName(TagScan& scan, const StartTag& tag)
{
    TrackFacts& track = scan.tracks.back();
    track.named = true;
    track.name = tag.value;
    // References, line breaks and what XML may not hold (bytes past ASCII looked at too).
    const bool plain = std::all_of(tag.value.begin(), tag.value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x80 && c != '&';
    });
    if (!plain) {
        std::optional<std::string> decoded = decodedValue(tag.value, tag.valueQuote);
        if (!decoded)
            return false;
        track.decodedName = std::move(*decoded);
        track.decoded = true;
    }
    return true;
}

// Below a track's DeviceChain: the path to the arrangement's events and the clips in them.
Role sequencerRole(TagScan& scan, Open& parent, std::string_view name)
{
    switch (parent.role) {
    case Role::deviceChain:
        return name == "MainSequencer" && firstOfName(parent, 1) ? Role::mainSequencer : Role::other;
    case Role::mainSequencer:
        if (name == "Sample" && firstOfName(parent, 1))
            return Role::sample;
        return name == "ClipTimeable" && firstOfName(parent, 2) ? Role::timeable : Role::other;
    case Role::sample:
        return name == "ArrangerAutomation" && firstOfName(parent, 1) ? Role::sampleArranger : Role::other;
    case Role::timeable:
        return name == "ArrangerAutomation" && firstOfName(parent, 1) ? Role::timeableArranger : Role::other;
    case Role::sampleArranger:
        if (!(name == "Events" && firstOfName(parent, 1)))
            return Role::other;
        scan.tracks.back().sampleEvents = true;
        return Role::sampleEvents;
    case Role::timeableArranger:
        if (!(name == "Events" && firstOfName(parent, 1)))
            return Role::other;
        scan.tracks.back().timeableEvents = true;
        return Role::timeableEvents;
    case Role::sampleEvents:
        scan.tracks.back().sampleClip = scan.tracks.back().sampleClip || name.ends_with("Clip");
        return Role::other;
    case Role::timeableEvents:
        scan.tracks.back().timeableClip = scan.tracks.back().timeableClip || name.ends_with("Clip");
        return Role::other;
    default:
        return Role::other;
    }
}

// What the element is on the kind's paths, below its parent; false when its name is unreadable.
bool roleOnPath(TagScan& scan, Open& parent, const StartTag& tag, Role& role)
{
    const std::string_view name = tag.name;
    switch (parent.role) {
    case Role::root:
        if (name == "LiveSet" && firstOfName(parent, 1)) {
            role = Role::liveSet;
            scan.liveSetSeen = true;
        }
        return true;
    case Role::liveSet:
        if (name == "Tracks" && firstOfName(parent, 1))
            role = Role::tracks;
        return true;
    case Role::tracks:
        role = Role::track;
        scan.tracks.emplace_back().audio = name == "AudioTrack";
        return true;
    case Role::track:
        if (name == "Name" && firstOfName(parent, 1))
            role = Role::trackName;
        else if (name == "DeviceChain" && firstOfName(parent, 2))
            role = Role::deviceChain;
        return true;
    case Role::trackName:
        return !(name == "EffectiveName" && firstOfName(parent, 1) && tag.hasValue) || noteTrackName(scan, tag);
    default:
        role = sequencerRole(scan, parent, name);
        return true;
    }
}

// Within a track, at any depth: a drum rack, plug-ins, and values naming the cue plug-in.
bool noteTrackContent(TagScan& scan, const StartTag& tag, bool& pluginDevice, bool& pluginDesc)
{
    TrackFacts& track = scan.tracks.back();
    const std::string_view name = tag.name;
    if (name == "DrumGroupDevice") {
        track.drumGroup = true;
    } else if (name == "PluginDevice") {
        pluginDevice = true;
    } else if (name == "PluginDesc") {
        pluginDesc = scan.pluginDevices > 0;
    } else if (tag.hasValue && !track.ableSetCues) {
        bool unreadable = false;
        if ((scan.pluginDescs > 0 && (name == "Name" || name == "PlugName")) || (scan.pluginDevices > 0 && name == "BrowserContentPath"))
            track.ableSetCues = valueNamesAbleSetCues(tag.value, tag.valueQuote, unreadable);
        if (unreadable)
            return false;
    }
    return true;
}

bool startElement(TagScan& scan)
{
    StartTag tag;
    if (!readStartTag(scan, tag))
        return false;
    Open* parent = scan.open.empty() ? nullptr : &scan.open.back();
    Role role = Role::other;
    if (!parent) {
        if (scan.rootSeen)
            return false;
        scan.rootSeen = true;
        role = Role::root;
    } else if (!roleOnPath(scan, *parent, tag, role)) {
        return false;
    }
    bool pluginDevice = false;
    bool pluginDesc = false;
    if (scan.trackLevel <= scan.open.size() && !noteTrackContent(scan, tag, pluginDevice, pluginDesc))
        return false;
    if (!tag.empty) {
        if (role == Role::track)
            scan.trackLevel = scan.open.size() + 1;
        scan.open.push_back({ tag.name.data(), uint32_t(tag.name.size()), role, 0, pluginDevice, pluginDesc });
        scan.pluginDevices += pluginDevice;
        scan.pluginDescs += pluginDesc;
    } else if (!parent) {
        scan.rootEnded = true;
    }
    return true;
}

// As detectGuideLaneKind reads the tree: the plug-in on any track, then a "+GUIDE" track
// with a drum rack, then the first audio track named for a guide.
GuideLaneKind kindOfTracks(const std::vector<TrackFacts>& tracks)
{
    for (const TrackFacts& track : tracks)
        if (track.ableSetCues)
            return GuideLaneKind::ableSetCues;
    const auto nameOf = [](const TrackFacts& track) {
        if (!track.named)
            return QString();
        return track.decoded ? tressom::qs(track.decodedName) : QString::fromUtf8(track.name.data(), qsizetype(track.name.size()));
    };
    for (const TrackFacts& track : tracks) {
        if (!track.drumGroup)
            continue;
        const QString name = nameOf(track);
        if (name.startsWith(QStringLiteral("+GUIDE")) || tressom::canonicalHasPrefix(name, QStringLiteral("+GUIDE")))
            return GuideLaneKind::drumRack;
    }
    for (const TrackFacts& track : tracks)
        if (track.audio && nameOf(track).toLower().contains(QStringLiteral("guide"))) {
            const bool clips = track.sampleEvents ? track.sampleClip : track.timeableClip;
            return clips ? GuideLaneKind::audio : GuideLaneKind::audioEmpty;
        }
    return GuideLaneKind::none;
}

} // namespace

std::optional<GuideLaneKind> scanTags(std::string_view xml)
{
    TagScan scan(xml);
    while (true) {
        const void* found = std::memchr(scan.text + scan.at, '<', scan.size - scan.at);
        const size_t lt = found ? size_t(static_cast<const char*>(found) - scan.text) : scan.size;
        if (scan.open.empty() && !onlyLayout(scan, scan.at, lt))
            return std::nullopt;
        if (lt == scan.size)
            break;
        scan.at = lt + 1;
        if (scan.at >= scan.size)
            return std::nullopt;
        const char c = scan.text[scan.at];
        const bool read = c == '?' || c == '!' ? skipMarkup(scan) : c == '/' ? closeElement(scan) : startElement(scan);
        if (!read)
            return std::nullopt;
    }
    if (!scan.open.empty() || !scan.rootSeen)
        return std::nullopt;
    if (!scan.liveSetSeen)
        return GuideLaneKind::none;
    return kindOfTracks(scan.tracks);
}

std::optional<GuideLaneKind> kindOfTrackText(std::string_view track)
{
    std::string set = "<Ableton><LiveSet><Tracks>";
    set += track;
    set += "</Tracks></LiveSet></Ableton>";
    return scanTags(set);
}

} // namespace TemplateSongBuilder::GuideLaneScan
