#include "document/GuideLaneKind.h"

#include "document/ALSDocument.h"
#include "document/ClickLanes.h"
#include "document/Compression.h"
#include "document/LaneToolkit.h"
#include "document/TrackLookup.h"
#include "foundation/Files.h"
#include "foundation/Text.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace TemplateSongBuilder {

namespace {

bool namesAbleSetCues(const char* value)
{
    QString text = tressom::qs(value).toLower();
    text.replace(QStringLiteral("%20"), QStringLiteral(" "));
    return text.contains(QStringLiteral("ableset")) && text.contains(QStringLiteral("cues"));
}

bool deviceNamesAbleSetCues(const XMLElement& device)
{
    bool found = false;
    device.forEachDescendant("PluginDesc", [&](const XMLElement& desc) {
        desc.forEachElement([&](const XMLElement& e) {
            if ((e.is("Name") || e.is("PlugName")) && namesAbleSetCues(e.attributeOrNull("Value")))
                found = true;
            return !found;
        });
        return !found;
    });
    if (found)
        return true;
    device.forEachDescendant("BrowserContentPath", [&](const XMLElement& path) {
        found = namesAbleSetCues(path.attributeOrNull("Value"));
        return !found;
    });
    return found;
}

// A set larger than these is read whole, under the budget of a whole read.
constexpr size_t kMaxScannedFileBytes = size_t(256) << 20;
constexpr size_t kMaxScannedTextBytes = size_t(512) << 20;
// The text memory a thread keeps for the next set.
constexpr size_t kKeptTextBytes = size_t(64) << 20;

template <class Kind, class Detect>
Kind kindOfSet(const QString& path, Detect detect)
{
    std::unique_ptr<ALSDocument> doc = loadSetQuietly(path);
    if (!doc)
        return Kind::none;
    return detect(doc->root());
}

} // namespace

bool hasAbleSetCuesPlugin(const XMLElement& element)
{
    bool found = false;
    element.forEachDescendant("PluginDevice", [&](const XMLElement& device) {
        found = deviceNamesAbleSetCues(device);
        return !found;
    });
    return found;
}

GuideLaneKind detectGuideLaneKind(const XMLElement& root)
{
    XMLElement liveSet = root.firstChild("LiveSet");
    if (!liveSet)
        return GuideLaneKind::none;
    const std::vector<XMLElement> tracks = liveSet.firstChild("Tracks").childElements();
    for (const XMLElement& track : tracks)
        if (hasAbleSetCuesPlugin(track))
            return GuideLaneKind::ableSetCues;
    for (const XMLElement& track : tracks) {
        const QString name = trackName(track);
        if ((name.startsWith(QStringLiteral("+GUIDE")) || tressom::canonicalHasPrefix(name, QStringLiteral("+GUIDE")))
            && track.firstDescendant("DrumGroupDevice"))
            return GuideLaneKind::drumRack;
    }
    for (const XMLElement& track : tracks)
        if (track.is("AudioTrack") && trackName(track).toLower().contains(QStringLiteral("guide")))
            return trackHasArrangementClips(track) ? GuideLaneKind::audio : GuideLaneKind::audioEmpty;
    return GuideLaneKind::none;
}

GuideLaneKind guideLaneKindOfSet(const QString& path)
{
    return kindOfSet<GuideLaneKind>(path, detectGuideLaneKind);
}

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

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The bytes XML names of a set are made of; anything else is left to the parse.
bool nameByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':'
        || c >= 0x80;
}

// A value as the parse reads it: references decoded and white space made blanks exactly as
// the parser does, through the parser itself when the raw text holds any.
std::optional<std::string> decodedValue(std::string_view raw, char quote)
{
    if (raw.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (raw.find_first_of("&\t\n\r") == std::string_view::npos)
        return std::string(raw);
    std::string tag = "<a v=";
    tag += quote;
    tag += raw;
    tag += quote;
    tag += "/>";
    pugi::xml_document parsed;
    if (!parsed.load_buffer(tag.data(), tag.size(), ALSDocument::kParseFlags, pugi::encoding_utf8))
        return std::nullopt;
    return std::string(parsed.document_element().attribute("v").value());
}

bool valueNamesAbleSetCues(std::string_view raw, char quote, bool& unreadable)
{
    const std::optional<std::string> value = decodedValue(raw, quote);
    if (!value) {
        unreadable = true;
        return false;
    }
    return namesAbleSetCues(value->c_str());
}

} // namespace

namespace {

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
    if (tag.value.find_first_of(std::string_view("&\t\n\r\0", 5)) != std::string_view::npos) {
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

// The kind from a walk over every tag of the text, for text laid out any way.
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

// Whether the text holds "ableset" in any case of its letters (what a value naming the plug-in
// holds, lowercased), or a character reference, which could spell it.
bool mayNameAbleSet(std::string_view text)
{
    static constexpr std::string_view kWord = "ableset";
    const size_t size = text.size();
    if (size >= kWord.size()) {
        const char* p = text.data();
        size_t i = 0;
#ifdef __SSE2__
        // The first and last letters, lower-cased, 16 places at a time; each place where both
        // stand is looked at whole.
        const __m128i lower = _mm_set1_epi8(0x20);
        const __m128i a = _mm_set1_epi8('a');
        const __m128i t = _mm_set1_epi8('t');
        for (; i + kWord.size() - 1 + 16 <= size; i += 16) {
            const __m128i head = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lower);
            const __m128i tail = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + kWord.size() - 1)), lower);
            unsigned hits = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(head, a), _mm_cmpeq_epi8(tail, t))));
            while (hits) {
                const size_t at = i + size_t(std::countr_zero(hits));
                hits &= hits - 1;
                bool same = true;
                for (size_t k = 1; k + 1 < kWord.size() && same; ++k)
                    same = (p[at + k] | 0x20) == kWord[k];
                if (same)
                    return true;
            }
        }
#endif
        for (; i + kWord.size() <= size; ++i) {
            bool same = true;
            for (size_t k = 0; k < kWord.size() && same; ++k)
                same = (p[i + k] | 0x20) == kWord[k];
            if (same)
                return true;
        }
    }
    for (size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1))
        if (amp + 1 < size && text[amp + 1] == '#')
            return true;
    return false;
}

// The kind of one track element's text alone, read by the walk over its tags.
std::optional<GuideLaneKind> kindOfTrackText(std::string_view track)
{
    std::string set = "<Ableton><LiveSet><Tracks>";
    set += track;
    set += "</Tracks></LiveSet></Ableton>";
    return scanTags(set);
}

// Where `needle` first lies in `text` from `from` on: the C library's search, which skips
// through text where the needle's first byte is common.
size_t findText(std::string_view text, std::string_view needle, size_t from = 0)
{
    if (from > text.size())
        return std::string_view::npos;
    const void* found = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return found ? size_t(static_cast<const char*>(found) - text.data()) : std::string_view::npos;
}

// Where tags that start "<D", "<P" or "</" lie in text[from, to), in order: the only tags the
// look at a laid-out set reads (besides each track's first lines). Bytes up to 32 past `to`
// must be readable.
#if defined(__x86_64__)
__attribute__((target("avx2"))) void collectWideCandidates(const char* text, size_t& at, size_t to, std::vector<uint32_t>& out)
{
    const __m256i lt = _mm256_set1_epi8('<');
    const __m256i d = _mm256_set1_epi8('D');
    const __m256i p = _mm256_set1_epi8('P');
    const __m256i slash = _mm256_set1_epi8('/');
    for (; at + 32 <= to; at += 32) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + 1));
        const __m256i second = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(next, d), _mm256_cmpeq_epi8(next, p)), _mm256_cmpeq_epi8(next, slash));
        for (unsigned bits = unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(here, lt), second))); bits; bits &= bits - 1)
            out.push_back(uint32_t(at + size_t(std::countr_zero(bits))));
    }
}
#endif

void collectCandidates(const char* text, size_t from, size_t to, std::vector<uint32_t>& out)
{
    out.clear();
    size_t at = from;
#if defined(__x86_64__)
    static const bool wide = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    if (wide)
        collectWideCandidates(text, at, to, out);
#endif
#ifdef __SSE2__
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i d = _mm_set1_epi8('D');
    const __m128i p = _mm_set1_epi8('P');
    const __m128i slash = _mm_set1_epi8('/');
    for (; at + 16 <= to; at += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + 1));
        const __m128i second = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(next, d), _mm_cmpeq_epi8(next, p)), _mm_cmpeq_epi8(next, slash));
        for (unsigned bits = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, lt), second))); bits; bits &= bits - 1)
            out.push_back(uint32_t(at + size_t(std::countr_zero(bits))));
    }
#endif
    for (; at < to; ++at)
        if (text[at] == '<' && (text[at + 1] == 'D' || text[at + 1] == 'P' || text[at + 1] == '/'))
            out.push_back(uint32_t(at));
}

// The attributes of a tag (the text between its name and its end) as Live writes them, each
// ` name="value"`: the raw text of the first Value (none when it has none); nothing when they
// are written otherwise.
std::optional<std::optional<std::string_view>> firstValueOf(std::string_view attributes)
{
    std::optional<std::string_view> value;
    size_t at = 0;
    while (true) {
        const size_t spaces = at;
        while (at < attributes.size() && isSpace(attributes[at]))
            ++at;
        if (at == attributes.size() || attributes.substr(at) == "/")
            return value;
        if (at == spaces)
            return std::nullopt;
        const size_t name = at;
        while (at < attributes.size() && nameByte(static_cast<unsigned char>(attributes[at])))
            ++at;
        if (at == name || attributes.compare(at, 2, "=\"") != 0)
            return std::nullopt;
        const size_t end = attributes.find('"', at + 2);
        if (end == std::string_view::npos)
            return std::nullopt;
        if (!value && attributes.substr(name, at - name) == "Value")
            value = attributes.substr(at + 2, end - at - 2);
        at = end + 1;
    }
}

// Where the line after position `at` starts its content, past its line end (LF or CR LF) and
// `tabs` tabs; nothing when it is laid out otherwise.
std::optional<size_t> lineAfter(std::string_view xml, size_t at, size_t tabs)
{
    if (at < xml.size() && xml[at] == '\r')
        ++at;
    if (at >= xml.size() || xml[at] != '\n')
        return std::nullopt;
    ++at;
    for (size_t k = 0; k < tabs; ++k, ++at)
        if (at >= xml.size() || xml[at] != '\t')
            return std::nullopt;
    if (at >= xml.size() || xml[at] == '\t')
        return std::nullopt;
    return at;
}

// Whether a laid-out track (its element's text, three tabs deep) has arrangement clips as
// trackHasArrangementClips reads them: an element child ending in "Clip" of its first
// DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events, or when that path is missing, of
// the one through ClipTimeable. Read line by line, each line's tabs its depth; nothing when a
// line is laid out otherwise.
std::optional<bool> arrangementClipsLaidOut(std::string_view track)
{
    // The path's elements, one a depth from 4 (the track's children) to 8 (Events).
    enum Step : uint8_t { none, deviceChain, mainSequencer, sample, timeable, sampleArranger, timeableArranger, sampleEvents, timeableEvents };
    // The step open at each depth, and whether each step's first element was met already.
    Step open[10] = {};
    bool met[9] = {};
    bool sampleEventsFound = false, sampleClip = false, timeableClip = false;
    size_t at = track.find('\n');
    while (at != std::string_view::npos && at + 1 < track.size()) {
        size_t p = at + 1;
        size_t depth = 0;
        while (p < track.size() && track[p] == '\t')
            ++p, ++depth;
        at = track.find('\n', p);
        const size_t lineEnd = at == std::string_view::npos ? track.size() : at;
        if (p >= track.size() || track[p] != '<') {
            // Text of an element: only what lies in the path's elements matters, and no line
            // of the path is text. A tag after text on its line is laid out otherwise.
            if (p < lineEnd && track.substr(p, lineEnd - p).find('<') != std::string_view::npos)
                return std::nullopt;
            continue;
        }
        const std::string_view line = track.substr(p, lineEnd - p);
        if (line.size() < 3 || line[1] == '!' || line[1] == '?')
            return std::nullopt;
        // One tag a line: anything after its end is laid out otherwise.
        if (const size_t end = line.find('>'); end == std::string_view::npos || line.find('<', 1) != std::string_view::npos
            || !(end + 1 == line.size() || (end + 2 == line.size() && line[end + 1] == '\r')))
            return std::nullopt;
        if (depth < 4 || depth > 9) {
            if (depth < 3)
                return std::nullopt;
            continue;
        }
        if (line[1] == '/') {
            // An element ends: a step open at its depth closes.
            open[depth] = none;
            continue;
        }
        size_t nameEnd = 1;
        while (nameEnd < line.size() && nameByte(static_cast<unsigned char>(line[nameEnd])))
            ++nameEnd;
        const std::string_view name = line.substr(1, nameEnd - 1);
        const bool closed = line.ends_with("/>") || (line.ends_with("/>\r"));
        const Step parent = depth == 4 ? none : open[depth - 1];
        if (depth > 4 && parent == none)
            continue;
        Step step = none;
        const auto first = [&](Step s) {
            if (met[s])
                return false;
            met[s] = true;
            return true;
        };
        switch (depth) {
        case 4:
            if (name == "DeviceChain" && first(deviceChain))
                step = deviceChain;
            break;
        case 5:
            if (parent == deviceChain && name == "MainSequencer" && first(mainSequencer))
                step = mainSequencer;
            break;
        case 6:
            if (parent == mainSequencer && name == "Sample" && first(sample))
                step = sample;
            else if (parent == mainSequencer && name == "ClipTimeable" && first(timeable))
                step = timeable;
            break;
        case 7:
            if (parent == sample && name == "ArrangerAutomation" && first(sampleArranger))
                step = sampleArranger;
            else if (parent == timeable && name == "ArrangerAutomation" && first(timeableArranger))
                step = timeableArranger;
            break;
        case 8:
            if (parent == sampleArranger && name == "Events" && first(sampleEvents)) {
                step = sampleEvents;
                sampleEventsFound = true;
            } else if (parent == timeableArranger && name == "Events" && first(timeableEvents)) {
                step = timeableEvents;
            }
            break;
        case 9:
            if (parent == sampleEvents)
                sampleClip = sampleClip || name.ends_with("Clip");
            else if (parent == timeableEvents)
                timeableClip = timeableClip || name.ends_with("Clip");
            break;
        }
        if (depth < 9)
            open[depth] = closed ? none : step;
    }
    return sampleEventsFound ? sampleClip : timeableClip;
}

// What a look at a laid-out set learns of one track.
struct LaidOutTrack {
    size_t start = 0;
    size_t end = 0;
    std::string_view element;
    std::string name;
    bool drumGroup = false;
    bool ableSetCues = false;
};

// What the steps of a look at a laid-out set share: the text, where the candidate tags lie, and
// the tracks read so far.
struct LaidOutScan {
    std::string_view xml;
    const char* text;
    // Where a look may read up to, with room ahead.
    size_t tracksEnd;
    const std::vector<uint32_t>& candidates;
    // The first candidate not read yet.
    size_t next = 0;
    std::vector<LaidOutTrack> tracks;
};

// Where the track list's content starts, when the set's head is laid out as Live lays it out:
// the root's first LiveSet child, and that one's first Tracks child, where Live puts them.
// Zero for an empty list; nothing when laid out otherwise.
std::optional<size_t> laidOutTrackList(std::string_view xml)
{
    const size_t liveSet = xml.find("<LiveSet");
    if (liveSet == std::string_view::npos || liveSet < 2 || xml.compare(liveSet - 2, 11, "\n\t<LiveSet>") != 0)
        return std::nullopt;
    const size_t tracksAt = xml.find("<Tracks", liveSet);
    if (tracksAt == std::string_view::npos || xml.compare(tracksAt - 3, 3, "\n\t\t") != 0)
        return std::nullopt;
    // Before the tracks, only the declaration may be other than elements, and the set goes on.
    const std::string_view head = xml.substr(0, tracksAt);
    if (head.find("<!") != std::string_view::npos || head.find("<?", 1) != std::string_view::npos
        || head.find("</LiveSet>", liveSet) != std::string_view::npos)
        return std::nullopt;
    if (xml.compare(tracksAt, 10, "<Tracks />") == 0)
        return 0;
    if (xml.compare(tracksAt, 8, "<Tracks>") != 0)
        return std::nullopt;
    return tracksAt + 8;
}

// A track's start tag on its line, read into a new track: where the tag ends; nothing when it is
// laid out otherwise. A self-closed track ends there.
std::optional<size_t> readTrackStart(LaidOutScan& scan, size_t lt)
{
    const char* const text = scan.text;
    if (text[lt] != '<' || text[lt + 1] == '/' || text[lt + 1] == '!' || text[lt + 1] == '?')
        return std::nullopt;
    size_t nameEnd = lt + 1;
    while (nameByte(static_cast<unsigned char>(text[nameEnd])))
        ++nameEnd;
    const size_t close = scan.xml.find('>', nameEnd);
    if (nameEnd == lt + 1 || close == std::string_view::npos || close > scan.tracksEnd
        || !firstValueOf(scan.xml.substr(nameEnd, close - nameEnd)))
        return std::nullopt;
    LaidOutTrack& track = scan.tracks.emplace_back();
    track.start = lt;
    track.element = scan.xml.substr(lt + 1, nameEnd - lt - 1);
    if (text[close - 1] == '/')
        track.end = close + 1;
    return close;
}

// Whether the candidate at `c` is a start tag of that name.
bool tagNamed(std::string_view xml, size_t c, std::string_view name)
{
    if (xml.compare(c + 1, name.size(), name) != 0)
        return false;
    const char after = xml[c + 1 + name.size()];
    return after == ' ' || after == '>' || after == '/' || isSpace(after);
}

// The plug-in's element whole, from the candidate at `scan.next`: self-closed, or up to its end
// tag as deep as its start. Read tag by tag only when a value in it may name the plug-in.
bool readPluginDevice(LaidOutScan& scan, LaidOutTrack& track)
{
    const std::string_view xml = scan.xml;
    const char* const text = scan.text;
    const std::vector<uint32_t>& candidates = scan.candidates;
    const size_t c = candidates[scan.next];
    size_t depth = 0;
    while (depth < c && text[c - 1 - depth] == '\t')
        ++depth;
    const size_t tagEnd = xml.find('>', c);
    if (tagEnd == std::string_view::npos || tagEnd > scan.tracksEnd || text[c - 1 - depth] != '\n')
        return false;
    size_t end = tagEnd + 1;
    size_t last = scan.next;
    if (text[tagEnd - 1] != '/') {
        // The first end tag on a line of its depth; one nested deeper is passed.
        static constexpr std::string_view kClosing = "</PluginDevice>";
        while (true) {
            if (++last == candidates.size())
                return false;
            const size_t found = candidates[last];
            if (text[found + 1] == '/' && text[found + 2] == 'P' && xml.compare(found, kClosing.size(), kClosing) == 0
                && found > depth + 1 && text[found - depth - 1] == '\n' && xml.find_first_not_of('\t', found - depth) == found) {
                end = found + kClosing.size();
                break;
            }
        }
    }
    const std::string_view plugin = xml.substr(c, end - c);
    if (!track.ableSetCues && mayNameAbleSet(plugin)) {
        const std::optional<GuideLaneKind> kind = kindOfTrackText("<Track>" + std::string(plugin) + "</Track>");
        if (!kind)
            return false;
        track.ableSetCues = *kind == GuideLaneKind::ableSetCues;
    }
    for (size_t k = scan.next + 1; k < last; ++k)
        if (text[candidates[k] + 1] == 'D' && xml.compare(candidates[k], 16, "<DrumGroupDevice") == 0)
            track.drumGroup = true;
    scan.next = std::max(scan.next, last);
    return true;
}

// The track's tags that matter, up to its end tag three tabs deep; its first child on a line of
// its own.
bool readTrackBody(LaidOutScan& scan, LaidOutTrack& track, size_t close)
{
    const std::string_view xml = scan.xml;
    const char* const text = scan.text;
    if (!lineAfter(xml, close + 1, 4))
        return false;
    while (scan.next < scan.candidates.size() && scan.candidates[scan.next] <= close)
        ++scan.next;
    for (; scan.next < scan.candidates.size(); ++scan.next) {
        const size_t c = scan.candidates[scan.next];
        const char second = text[c + 1];
        if (second == '/') {
            if (text[c - 1] == '\t' && text[c - 4] == '\n' && text[c - 3] == '\t' && text[c - 2] == '\t') {
                if (xml.compare(c + 2, track.element.size(), track.element) != 0 || text[c + 2 + track.element.size()] != '>')
                    return false;
                track.end = c + 3 + track.element.size();
                break;
            }
        } else if (second == 'D') {
            if (text[c + 2] == 'r' && tagNamed(xml, c, "DrumGroupDevice"))
                track.drumGroup = true;
        } else if (text[c + 2] == 'l' && tagNamed(xml, c, "PluginDevice")) {
            if (!readPluginDevice(scan, track))
                return false;
        }
    }
    return track.end != 0;
}

// Its first Name child, four tabs deep, whose first child is its EffectiveName.
bool readTrackName(const LaidOutScan& scan, LaidOutTrack& track, size_t close)
{
    const std::string_view xml = scan.xml;
    const std::string_view body = xml.substr(close, track.end - close);
    size_t name = findText(body, "\t\t\t\t<Name");
    while (name != std::string_view::npos && (body[name - 1] != '\n' || body[name + 4] == '\t'))
        name = findText(body, "\t\t\t\t<Name", name + 1);
    if (name == std::string_view::npos)
        return true;
    const size_t nameAt = close + name + 4;
    const char after = scan.text[nameAt + 5];
    if (after == ' ' || after == '/')
        return xml.compare(nameAt + 5, 3, " />") == 0;
    if (after != '>')
        return true;
    static constexpr std::string_view kEffective = "<EffectiveName ";
    const std::optional<size_t> child = lineAfter(xml, nameAt + 6, 5);
    if (!child || xml.compare(*child, kEffective.size(), kEffective) != 0)
        return false;
    const size_t attributes = *child + kEffective.size() - 1;
    const size_t tagEnd = xml.find('>', attributes);
    if (tagEnd == std::string_view::npos || tagEnd > track.end)
        return false;
    const std::optional<std::optional<std::string_view>> value = firstValueOf(xml.substr(attributes, tagEnd - attributes));
    if (!value)
        return false;
    if (*value) {
        std::optional<std::string> decoded = decodedValue(**value, '"');
        if (!decoded)
            return false;
        track.name = std::move(*decoded);
    }
    return true;
}

// As detectGuideLaneKind reads the tree.
std::optional<GuideLaneKind> kindOfLaidOutTracks(std::string_view xml, const std::vector<LaidOutTrack>& tracks)
{
    for (const LaidOutTrack& track : tracks)
        if (track.ableSetCues)
            return GuideLaneKind::ableSetCues;
    for (const LaidOutTrack& track : tracks) {
        if (!track.drumGroup)
            continue;
        const QString name = tressom::qs(track.name);
        if (name.startsWith(QStringLiteral("+GUIDE")) || tressom::canonicalHasPrefix(name, QStringLiteral("+GUIDE")))
            return GuideLaneKind::drumRack;
    }
    for (const LaidOutTrack& track : tracks)
        if (track.element == "AudioTrack" && tressom::qs(track.name).toLower().contains(QStringLiteral("guide"))) {
            const std::optional<bool> clips = arrangementClipsLaidOut(xml.substr(track.start, track.end - track.start));
            if (!clips)
                return std::nullopt;
            return *clips ? GuideLaneKind::audio : GuideLaneKind::audioEmpty;
        }
    return GuideLaneKind::none;
}

// The kind from a look at the few tags it depends on, for text laid out as Live lays out a set:
// one tag a line, each line indented by tabs as deep as its element. Nothing when the text is
// laid out otherwise (the walk over every tag then reads it). What lies past the track list is
// not looked at: a set damaged there is found by its whole read.
std::optional<GuideLaneKind> scanLaidOut(std::string_view xml)
{
    const std::optional<size_t> list = laidOutTrackList(xml);
    if (!list)
        return std::nullopt;
    if (*list == 0)
        return GuideLaneKind::none;
    // The candidates, from the list on to where their look may still read ahead.
    if (xml.size() < *list + 64 || xml.size() >= UINT32_MAX)
        return std::nullopt;
    thread_local std::vector<uint32_t> kept;
    LaidOutScan scan { xml, xml.data(), xml.size() - 33, kept, 0, {} };
    collectCandidates(xml.data(), *list, scan.tracksEnd, kept);
    for (size_t at = *list;;) {
        // The next line: a track's start, or the list's end.
        const std::optional<size_t> line = lineAfter(xml, at, 3);
        if (!line) {
            const std::optional<size_t> last = lineAfter(xml, at, 2);
            if (last && xml.compare(*last, 9, "</Tracks>") == 0)
                break;
            return std::nullopt;
        }
        const std::optional<size_t> close = readTrackStart(scan, *line);
        if (!close)
            return std::nullopt;
        LaidOutTrack& track = scan.tracks.back();
        if (!track.end && (!readTrackBody(scan, track, *close) || !readTrackName(scan, track, *close)))
            return std::nullopt;
        at = track.end;
    }
    return kindOfLaidOutTracks(xml, scan.tracks);
}

} // namespace

std::optional<GuideLaneKind> scanGuideLaneKind(std::string_view xml)
{
    if (std::optional<GuideLaneKind> kind = scanLaidOut(xml))
        return kind;
    return scanTags(xml);
}

GuideLaneKind scannedGuideLaneKindOfSet(const QString& path)
{
    // Kept from set to set on each thread: fresh memory costs more than inflating into it.
    thread_local std::string text;
    std::optional<GuideLaneKind> kind;
    if (const std::optional<QByteArray> bytes = tressom::readFile(path, qint64(kMaxScannedFileBytes))) {
        try {
            tressom::inflateAutoInto(text, bytes->constData(), size_t(bytes->size()), kMaxScannedTextBytes);
            kind = scanGuideLaneKind(text);
        } catch (const tressom::CompressionError&) {
        }
    }
    if (text.capacity() > kKeptTextBytes)
        std::string().swap(text);
    return kind ? *kind : guideLaneKindOfSet(path);
}

ClickLaneKind clickLaneKindOfSet(const QString& path)
{
    return kindOfSet<ClickLaneKind>(path, clickLaneKind);
}

std::optional<QString> guideLaneTag(const QString& name)
{
    static const QString tags[] = { QStringLiteral("+LOOPGUIDE"), QStringLiteral("+JUMPGUIDE"), QStringLiteral("+GUIDE") };
    const QString upper = name.toUpper();
    for (const QString& tag : tags)
        if (upper == tag || (upper.startsWith(tag) && upper.size() > tag.size() && upper.at(tag.size()) == QLatin1Char(' ')))
            return tag;
    return std::nullopt;
}

} // namespace TemplateSongBuilder
