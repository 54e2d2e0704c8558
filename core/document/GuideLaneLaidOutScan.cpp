#include "document/GuideLaneScan.h"

#include "document/LiveXmlWriter.h"
#include "foundation/Crc32.h"
#include "foundation/FindText.h"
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

namespace TemplateSongBuilder::GuideLaneScan {

namespace {

constexpr std::string_view kAbleSet = "ableset";

// Whether "ableset" stands at `at` in any case of its letters, its first and last known to.
bool ableSetBetween(const char* p, size_t at)
{
    for (size_t k = 1; k + 1 < kAbleSet.size(); ++k)
        if ((p[at + k] | 0x20) != kAbleSet[k])
            return false;
    return true;
}

#if defined(__x86_64__)
#define TRESSOM_LOOK_AVX2 __attribute__((target("avx2")))

TRESSOM_LOOK_AVX2 inline __m256i loadAt(const char* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

TRESSOM_LOOK_AVX2 inline __m256i is(__m256i v, char c)
{
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

// In either case, for a letter.
TRESSOM_LOOK_AVX2 inline __m256i isLetter(__m256i v, char lower)
{
    return _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), _mm256_set1_epi8(lower));
}

// The classes of bytes the quick look stops at, a bit each, found from a byte's two halves: a
// byte is of the classes both its halves allow. Below 0x10 but tab, line feed and carriage
// return, from 0x10 to 0x1F, from 0x80 up, "&", and "a" in either case.
constexpr char kControl = 0x01, kControlAny = 0x02, kHigh = 0x04, kAmpersand = 0x08, kLetterA = 0x10;

// By the high half: 0x0_ control but the three kept, 0x1_ control, 0x2_ "&", 0x4_ and 0x6_ "a".
constexpr char kByHigh[16] = { kControl, kControlAny, kAmpersand, 0, kLetterA, 0, kLetterA, 0, kHigh, kHigh, kHigh, kHigh, kHigh, kHigh, kHigh, kHigh };
// By the low half: tab, line feed and carriage return are no control; 6 is "&", 1 is "a".
constexpr char kAll = kControl | kHigh | kControlAny;
constexpr char kKept = kAll & ~kControl;
constexpr char kByLow[16] = { kAll, kAll | kLetterA, kAll, kAll, kAll, kAll, kAll | kAmpersand, kAll, kAll, kKept, kKept, kAll, kAll, kKept, kAll, kAll };

TRESSOM_LOOK_AVX2 inline __m256i classesOf(__m256i here)
{
    const __m256i byHigh = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kByHigh)));
    const __m256i byLow = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kByLow)));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(here, 4), nibble);
    return _mm256_and_si256(_mm256_shuffle_epi8(byHigh, high), _mm256_shuffle_epi8(byLow, _mm256_and_si256(here, nibble)));
}

// Where the quick look stops among the 32 places from `p`: an "&", a byte the load may read
// otherwise, a start of the word ("a", "b" and a "t" five places on, in any case).
TRESSOM_LOOK_AVX2 inline __m256i stopsIn32(const char* p)
{
    const __m256i classes = classesOf(loadAt(p));
    const __m256i word = _mm256_and_si256(isLetter(loadAt(p + 1), 'b'), isLetter(loadAt(p + kAbleSet.size() - 1), 't'));
    return _mm256_and_si256(classes, _mm256_or_si256(_mm256_set1_epi8(kControl | kHigh | kAmpersand | kControlAny), word));
}

// Whether the quick look passes the 64 places from `p`.
TRESSOM_LOOK_AVX2 inline bool plain64(const char* p)
{
    const __m256i any = _mm256_or_si256(stopsIn32(p), stopsIn32(p + 32));
    return _mm256_testz_si256(any, any);
}

// Whether the word or a character reference ("&#") stands at a place from `i` on, read 64
// places at a time where the quick look passes them, else 32, the text read once for all; `i`
// is left where the look stopped. It stops short at the first 32 places holding a byte the load
// may read otherwise, for a slower look to read from there.
TRESSOM_LOOK_AVX2 bool wideLook(const char* p, size_t size, size_t& i)
{
    while (i + kAbleSet.size() - 1 + 32 <= size) {
        if (i + kAbleSet.size() - 1 + 64 <= size && plain64(p + i)) {
            i += 64;
            continue;
        }
        const __m256i here = loadAt(p + i);
        if (_mm256_movemask_epi8(_mm256_and_si256(is(here, '&'), is(loadAt(p + i + 1), '#'))))
            return true;
        const __m256i odd = _mm256_and_si256(classesOf(here), _mm256_set1_epi8(kControl | kControlAny | kHigh));
        if (!_mm256_testz_si256(odd, odd))
            return false;
        const __m256i tail = loadAt(p + i + kAbleSet.size() - 1);
        for (unsigned hits = unsigned(_mm256_movemask_epi8(_mm256_and_si256(isLetter(here, 'a'), isLetter(tail, 't')))); hits; hits &= hits - 1)
            if (ableSetBetween(p, i + size_t(std::countr_zero(hits))))
                return true;
        i += 32;
    }
    return false;
}
#endif

// The word at a place from `i` on.
bool hasAbleSetFrom(const char* p, size_t size, size_t i)
{
#ifdef __SSE2__
    // The first and last letters, lower-cased, 16 places at a time; each place where both
    // stand is looked at whole.
    const __m128i lower = _mm_set1_epi8(0x20);
    const __m128i a = _mm_set1_epi8('a');
    const __m128i t = _mm_set1_epi8('t');
    for (; i + kAbleSet.size() - 1 + 16 <= size; i += 16) {
        const __m128i head = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lower);
        const __m128i tail = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + kAbleSet.size() - 1)), lower);
        for (unsigned hits = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(head, a), _mm_cmpeq_epi8(tail, t)))); hits; hits &= hits - 1)
            if (ableSetBetween(p, i + size_t(std::countr_zero(hits))))
                return true;
    }
#endif
    for (; i + kAbleSet.size() <= size; ++i)
        if ((p[i] | 0x20) == 'a' && (p[i + kAbleSet.size() - 1] | 0x20) == 't' && ableSetBetween(p, i))
            return true;
    return false;
}

// Whether a plug-in's text must be read whole for its name: it holds "ableset" in any case of
// its letters (what a value naming the plug-in holds, lowercased), a character reference, which
// could spell it, or a byte XML cannot hold, which the load leaves out of a name.
bool needsWholeLook(std::string_view text)
{
    size_t i = 0;
#if defined(__x86_64__)
    static const bool wide = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    // The text up to where the wide look stopped is plain: only the rest is looked at again.
    if (wide && wideLook(text.data(), text.size(), i))
        return true;
#endif
    if (hasAbleSetFrom(text.data(), text.size(), i))
        return true;
    for (size_t amp = text.find('&', i); amp != std::string_view::npos; amp = text.find('&', amp + 1))
        if (amp + 1 < text.size() && text[amp + 1] == '#')
            return true;
    return livexml::mayReadUnwritten(text.substr(i));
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
    // The tags the look reads besides each track's first lines (see findTags).
    std::vector<uint32_t>& candidates;
    // Where the candidates are collected up to: a block at a time, just ahead of their reading,
    // the block summed first when the text's checksum is taken along.
    size_t collected;
    TextChecksum* sum;
    // The first candidate not read yet.
    size_t next = 0;
    std::vector<LaidOutTrack> tracks;
};

// Whether there is a candidate at `index`, collecting blocks of the text until there is one or
// the text ends.
bool haveCandidate(LaidOutScan& scan, size_t index)
{
    static constexpr size_t kBlockBytes = size_t(64) << 10;
    while (index >= scan.candidates.size() && scan.collected < scan.tracksEnd) {
        const size_t to = std::min(scan.tracksEnd, scan.collected + kBlockBytes);
        if (scan.sum)
            scan.sum->upToFinding(scan.text, scan.collected, to, scan.candidates);
        else
            findTags(scan.text, scan.collected, to, scan.candidates);
        scan.collected = to;
    }
    return index < scan.candidates.size();
}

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
    // The tag lies before the room the look keeps ahead: a name running on to the text's end is
    // not read past it.
    if (lt + 1 >= scan.tracksEnd || text[lt] != '<' || text[lt + 1] == '/' || text[lt + 1] == '!' || text[lt + 1] == '?')
        return std::nullopt;
    size_t nameEnd = lt + 1;
    while (nameEnd < scan.tracksEnd && nameByte(static_cast<unsigned char>(text[nameEnd])))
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
            if (!haveCandidate(scan, ++last))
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
    if (!track.ableSetCues && needsWholeLook(plugin)) {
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
    while (haveCandidate(scan, scan.next) && scan.candidates[scan.next] <= close)
        ++scan.next;
    for (; haveCandidate(scan, scan.next); ++scan.next) {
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

// Its first Name child, four tabs deep, whose first child is its EffectiveName. The first tag
// named Name in the track's text must be that child, on a line of its own: a Name laid out
// otherwise is left to the walk over every tag, which reads it where it lies.
bool readTrackName(const LaidOutScan& scan, LaidOutTrack& track, size_t close)
{
    const std::string_view xml = scan.xml;
    const std::string_view body = xml.substr(close, track.end - close);
    // The track's end tag follows any start tag in it: the byte after a name is there.
    size_t name = tressom::findText(body, "<Name");
    while (name != std::string_view::npos && nameByte(static_cast<unsigned char>(body[name + 5])))
        name = tressom::findText(body, "<Name", name + 1);
    if (name == std::string_view::npos)
        return true;
    if (name < 5 || body.compare(name - 5, 5, "\n\t\t\t\t") != 0)
        return false;
    const size_t nameAt = close + name;
    const char after = scan.text[nameAt + 5];
    if (after != '>')
        return xml.compare(nameAt + 5, 3, " />") == 0;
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

} // namespace

void TextChecksum::upTo(const char* text, size_t end)
{
    if (end <= summed)
        return;
    crc = tressom::Crc32::update(crc, text + summed, end - summed);
    summed = end;
}

void TextChecksum::upToFinding(const char* text, size_t from, size_t end, std::vector<uint32_t>& tags)
{
    upTo(text, from);
    if (summed != from) {
        upTo(text, end);
        findTags(text, from, end, tags);
        return;
    }
    crc = updateFindingTags(crc, text, from, end, tags);
    summed = end;
}

std::optional<GuideLaneKind> scanLaidOut(std::string_view xml, TextChecksum* sum)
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
    kept.clear();
    LaidOutScan scan { xml, xml.data(), xml.size() - 33, kept, *list, sum, 0, {} };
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

} // namespace TemplateSongBuilder::GuideLaneScan
