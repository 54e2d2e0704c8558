/*
 * Checks that a built Live set plays its songs as their own sets do, and words the differences as
 * findings. Checker loads the songs, works out which source beats should lie where on the built
 * timeline, then looks up each song's clips and notes in an index of the built set and compares
 * position, pitch, audibility, tempo, meter and outputs. Matches are marked as claims in that
 * shared index; what stays unclaimed is judged afterwards, so the steps in run() must keep their
 * order. The functions at the end derive the expected choices from a merge request or from a
 * project folder.
 */
#include "support/PlaybackEquivalence.h"

#include "card/CardIO.h"
#include "document/ALSDocument.h"
#include "merger/MergeDriver.h"
#include "transfer/SetCard.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <span>
#include <sstream>
#include <unordered_map>

namespace playback {

namespace {

// Beats closer than this count as one position, which absorbs the rounding of added shifts and bar
// lengths.
constexpr double kSameBeat = 1e-6;
// A stretch no longer than this counts as nothing: at 120 BPM a 64th of a beat lasts about 8 ms.
constexpr double kEmpty = 1.0 / 64;
constexpr double kSampleTolerance = 0.001; // seconds
constexpr double kPitchTolerance = 0.005;  // semitones: half a cent
constexpr double kTempoTolerance = 0.01;   // BPM
// Looking this far into a span keeps a loop's wrap or a step out of the comparison.
constexpr double kProbe = 1e-4;

std::string lower(std::string text)
{
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which the bytes of non-ASCII UTF-8 names would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// The word may stand anywhere in the name and in either case. A name holding both words is click
// and guide at once; compareOutputs() asks for click first, so click wins there.
bool isClickName(const std::string& name) { return lower(name).find("click") != std::string::npos; }
bool isGuideName(const std::string& name) { return lower(name).find("guide") != std::string::npos; }

// Lanes the build writes itself (titles, sections, tempo and meter lanes): not music of a song.
bool isWrittenLane(const std::string& name)
{
    // Matched as parts of the upper-cased name, so "Song Sections" and "Tempo Map" count, and so
    // does any longer word that contains one of these. Tracks caught here are left out of the clip
    // comparison in compare() and of unclaimed().
    const std::string u = upper(name);
    for (const char* word : { "SONG TITLE", "SONG NAME", "SECTION", "TEMPO", "TIME SIG", "TIMESIG" })
        if (u.find(word) != std::string::npos)
            return true;
    return false;
}

std::string fileName(const std::string& path)
{
    // Without a slash the whole text is the name; with a slash at the end the result is empty.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A clip without a sample reference names no file: nothing tells its audio apart.
bool namesAFile(const std::string& path)
{
    return !path.empty() && path != "." && path.back() != '/';
}

// Gives two spellings of one file the same text, which the index uses as its key. A file that
// exists is resolved through symbolic links; for one that does not, canonicalFilePath() would be
// empty, so only "." and ".." are tidied away in the text.
std::string cleanPath(const std::string& path)
{
    const QString q = QString::fromStdString(path);
    const QFileInfo info(q);
    const QString canonical = info.exists() ? info.canonicalFilePath() : QString();
    return (canonical.isEmpty() ? QDir::cleanPath(q) : canonical).toStdString();
}

std::string number(double value)
{
    std::ostringstream out;
    // Six significant digits, without trailing zeros: 120.0 reads "120" and 68.123456 reads
    // "68.1235".
    out.precision(6);
    out << value;
    return out.str();
}

std::string signedSemitones(double value)
{
    // Rounded to hundredths before the sign is chosen, so 1.996 reads "+2" and 0.004 reads "0"
    // without a plus.
    const double rounded = std::round(value * 100) / 100;
    std::string text = number(rounded);
    return rounded > 0 ? "+" + text : text;
}

double barBeats(const Meter& meter)
{
    // Beats are quarter notes: 6/8 gives 6 * 4 / 8 = 3 and 4/4 gives 4. A denominator of zero or
    // less falls back to 4 in place of a division by zero.
    return meter.denominator > 0 ? meter.numerator * 4.0 / meter.denominator : 4.0;
}

// Sorted, merged list of spans.
std::vector<Span> merged(std::vector<Span> spans, double join = kSameBeat)
{
    // Once sorted by start, one pass is enough: a span either reaches the last one kept or opens a
    // new one. `join` also bridges gaps up to its size: {0,2} and {3,4} become {0,4} with a join
    // of 1 and stay apart with the default.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    std::vector<Span> out;
    for (const Span& s : spans) {
        // Empty and reversed spans are dropped, so the result holds only spans with a length, in
        // order and apart, as minus() needs its holes to be.
        if (s.to - s.from <= 0)
            continue;
        // The larger end is kept because a span may lie inside the one before: {0,8} followed by
        // {2,4} must stay {0,8}.
        if (!out.empty() && s.from <= out.back().to + join)
            out.back().to = std::max(out.back().to, s.to);
        else
            out.push_back(s);
    }
    return out;
}

// `span` minus the merged `holes`; the first hole it meets is found by search, so a span of a
// long track costs only the holes it overlaps.
std::vector<Span> minus(const Span& span, const std::vector<Span>& holes)
{
    std::vector<Span> out;
    double from = span.from;
    // The search is valid only if the ends of the holes rise, hence the need for a merged list. As
    // an example, {0,8} minus {2,3} and {5,9} gives {0,2} when the first hole is met, moves `from`
    // to 3, gives {3,5}, and stops as `from` reaches 9.
    const auto first = std::upper_bound(holes.begin(), holes.end(), from, [](double b, const Span& h) { return b < h.to; });
    for (const Span& h : std::span(first, holes.end())) {
        if (h.to <= from)
            continue;
        if (h.from >= span.to)
            break;
        if (h.from > from)
            out.push_back({ from, std::min(h.from, span.to) });
        from = std::max(from, h.to);
        if (from >= span.to)
            break;
    }
    // The rest after the last hole, or the whole span when no hole touched it. An empty or
    // reversed span gives an empty list.
    if (from < span.to)
        out.push_back({ from, span.to });
    return out;
}

// `with` need not be sorted, but where its spans overlap each other, so do the results. Spans that
// only touch share nothing.
std::vector<Span> intersect(const Span& span, const std::vector<Span>& with)
{
    std::vector<Span> out;
    for (const Span& w : with) {
        const double a = std::max(span.from, w.from);
        const double b = std::min(span.to, w.to);
        if (b > a)
            out.push_back({ a, b });
    }
    return out;
}

// Adds up the spans as they come, so overlapping ones count twice.
double length(const std::vector<Span>& spans)
{
    double total = 0;
    for (const Span& s : spans)
        total += s.to - s.from;
    return total;
}

// Spans are half open: with {0,4} and {4,8}, beat 4 belongs to the second only, and beat 8 to
// neither.
bool inside(const std::vector<Span>& spans, double beat)
{
    return std::any_of(spans.begin(), spans.end(), [&](const Span& s) { return beat >= s.from && beat < s.to; });
}

// One window of a song's source copied to the built timeline.
struct Window {
    // Source beats, half open; an infinite end means that the song plays on from `srcStart`
    // without a cut.
    double srcStart = 0;
    double srcEnd = kInfinity;
    // Built beat where the window starts.
    double dstStart = 0;
    // Only the click plays here (a click loop or its count-in).
    bool controlOnly = false;
    // Set where a click loop brings its own tempo or meter. While these are empty, compareTempo()
    // expects what the song's own set has at the source beat.
    std::optional<double> tempo;
    std::optional<Meter> meter;

    static Window plain(double srcStart, double srcEnd, double dstStart)
    {
        Window w;
        w.srcStart = srcStart;
        w.srcEnd = srcEnd;
        w.dstStart = dstStart;
        return w;
    }
    // Added to a source beat it gives the built beat, and subtracted it leads back. A window over
    // source beats 16 to 32 that starts at built beat 40 has a shift of 24, so source beat 20 is
    // expected at 44 and the window ends at 56.
    double shift() const { return dstStart - srcStart; }
    double dstEnd() const { return srcEnd == kInfinity ? kInfinity : dstStart + (srcEnd - srcStart); }
};

// A song as it should sound in the built set.
struct Layout {
    // Built beats, as are the windows' targets and the seams. Whoever moves the start must move
    // all of them by the same amount, as run() does.
    double start = 0;
    // The song's end on the built timeline (the next song's cursor).
    double end = 0;
    std::vector<Window> windows;
    // Seams where either side may play on for the crossfade's length.
    std::vector<Span> seams;
    // The meter the song ends in; a gap or an overlap before the next song is counted in bars of
    // it.
    Meter lastMeter;
};

// The song's own reading of its timeline: where it ends.
struct SongTimes {
    double end = 0;
    // Counts only locators with a readable time and a Name element. place() uses it to decide
    // whether the arrangement alone sets a re-cut song's end.
    int locatorCount = 0;
    bool songEnd = false;
};

// A track whose clips are the song's music: not a click, guide or lane the build writes itself.
bool isMusicTrackName(const std::string& name)
{
    return !isClickName(name) && !isGuideName(name) && !isWrittenLane(name);
}

// A song ends at its SONG END (its last locator then, whatever its name); without one, where
// both its locators and its music have ended: its last locator or the end of its last clip
// that is not a control lane (any clip when it has no other), whichever is later.
SongTimes songTimes(const ALSDocument& document)
{
    SongTimes times;
    XMLElement liveSet = document.liveSet();
    if (!liveSet)
        return times;
    std::optional<double> lastLocator;
    for (const XMLElement& l : liveSet.element("Locators/Locators").children("Locator")) {
        const std::optional<std::string> t = l.value("Time");
        const std::optional<double> beat = t ? rules::number(t->c_str()) : std::nullopt;
        if (!beat || !l.firstChild("Name"))
            continue;
        ++times.locatorCount;
        lastLocator = std::max(lastLocator.value_or(*beat), *beat);
        // The flag stays on once one locator carries the name, whichever locator comes last.
        times.songEnd = times.songEnd || upper(l.value("Name").value_or("")) == "SONG END";
    }
    if (times.songEnd) {
        // The value is there: `songEnd` can only be set after a locator in the same pass has given
        // a beat.
        times.end = *lastLocator;
        return times;
    }
    // A disabled clip and one without a readable end both give nothing, so neither can make the
    // song longer.
    const auto clipEnd = [](const XMLElement& clip) -> std::optional<double> {
        if (clip.value("Disabled") == std::optional<std::string>("true"))
            return std::nullopt;
        const std::optional<std::string> e = clip.value("CurrentEnd");
        return e ? rules::number(e->c_str()) : std::nullopt;
    };
    std::optional<double> music;
    for (const XMLElement& track : liveSet.firstChild("Tracks").childElements()) {
        if (!(track.is("AudioTrack") || track.is("MidiTrack")))
            continue;
        // The effective name comes first; the user's name is asked only when that is missing or
        // empty.
        std::string name = track.value("Name/EffectiveName").value_or("");
        if (name.empty())
            name = track.value("Name/UserName").value_or("");
        if (!isMusicTrackName(name))
            continue;
        for (const XMLElement& clip : track.arrangerEvents().childElements())
            if (clip.is("AudioClip") || clip.is("MidiClip"))
                if (const std::optional<double> e = clipEnd(clip))
                    music = std::max(music.value_or(*e), *e);
    }
    // Reached when no music track has a usable clip, as in a set of just click and guide. Then any
    // enabled clip inside an ArrangerAutomation counts, whatever its track is called.
    if (!music)
        liveSet.forEachDescendant("ArrangerAutomation", [&](XMLElement lane) {
            for (const char* kind : { "AudioClip", "MidiClip" })
                lane.forEachDescendant(kind, [&](XMLElement clip) {
                    if (const std::optional<double> e = clipEnd(clip))
                        music = std::max(music.value_or(*e), *e);
                });
        });
    // The later of both ends, and not below 0. With the last locator at 48, music up to 64 gives
    // 64, and music up to 40 gives 48.
    times.end = std::max({ 0.0, lastLocator.value_or(0), music.value_or(0) });
    return times;
}

// The arrangement's sections as they lie in the set: AbleSet keeps the dropped map sections,
// skipped, after the nearest lower section it plays.
struct Physical {
    TemplateSongBuilder::ArrangedSection section;
    bool skipped = false;
};

// Returns the arranged sections in their order and, for a song built via AbleSet, adds the map
// sections the arrangement leaves out. With a map of four and the arrangement 0, 2 the result is
// 0, 1, 2, 3; with 2, 0 it is 2, 3, 0, 1. `mapCount` is the size of the song's map.
std::vector<Physical> physicalLayout(const std::vector<TemplateSongBuilder::ArrangedSection>& sections,
    size_t mapCount, bool viaAbleSet)
{
    std::vector<Physical> out;
    for (const TemplateSongBuilder::ArrangedSection& s : sections)
        out.push_back({ s, false });
    if (!viaAbleSet)
        return out;
    std::set<int64_t> used;
    // Click loops hold no map section, so their `mapIndex` must not mark one as used.
    for (const TemplateSongBuilder::ArrangedSection& s : sections)
        if (s.clickLoopBars <= 0)
            used.insert(s.mapIndex);
    // Going upwards matters: when section i is placed, section i - 1 is already in the list,
    // either arranged or put there by an earlier round, so a run of dropped sections keeps its
    // order. Only section 0 can end up at the front. If the lower section is arranged more than
    // once, its first place is taken.
    for (int64_t i = 0; i < int64_t(mapCount); ++i) {
        if (used.count(i))
            continue;
        TemplateSongBuilder::ArrangedSection dropped;
        dropped.mapIndex = i;
        size_t at = 0;
        for (int64_t lowerIndex = i - 1; lowerIndex >= 0; --lowerIndex) {
            auto found = std::find_if(out.begin(), out.end(), [&](const Physical& p) {
                return p.section.clickLoopBars <= 0 && p.section.mapIndex == lowerIndex;
            });
            if (found != out.end()) {
                at = size_t(found - out.begin()) + 1;
                break;
            }
        }
        out.insert(out.begin() + long(at), Physical { dropped, true });
    }
    return out;
}

// Windows of an arranged song relative to its start: every played section plays its map window
// after trims; a click loop and its count-in play only the click.
struct Arranged {
    std::vector<Window> windows;
    std::vector<Span> seams;
    double outputEnd = 0;
};

// Lays the sections end to end and returns windows and seams counted from the song's own start;
// place() moves them to the built timeline. `cursor` is the output beat reached so far. Sections
// dropped from the arrangement but still lying in the set take up their beats here as the others
// do.
Arranged arrangedWindows(const SongChoice& song, const MeterTimeline& meters, double sourceEnd)
{
    Arranged out;
    const std::vector<Physical> physical = physicalLayout(song.sections, song.map.size(), song.viaAbleSet);
    bool hasMapSection = false;
    for (const TemplateSongBuilder::ArrangedSection& s : song.sections)
        hasMapSection = hasMapSection || s.clickLoopBars <= 0;
    double startBeat = 0;
    double clickRef = 0;
    int64_t refBar = 1;
    // With at least one map section the output begins with whatever the song has before its first
    // mapped beat, and that beat is where a leading click loop takes its click from. An
    // arrangement of click loops only has no such lead-in; it refers to the map's last bar, so a
    // last section at bar 9 with 8 bars gives bar 16.
    if (hasMapSection && !song.map.empty()) {
        startBeat = clickRef = song.map.front().beat;
        refBar = song.map.front().bar;
    } else if (!song.map.empty()) {
        clickRef = song.map.back().endBeat;
        refBar = std::max<int64_t>(1, song.map.back().bar + song.map.back().barCount - 1);
    }
    // The length of a click loop's bar when the loop has no meter of its own; it follows the last
    // section laid out.
    double barLength = meters.barStart(refBar + 1) - meters.barStart(refBar);
    double cursor = startBeat;
    double lastOrdinaryEnd = -kInfinity;
    // The lead-in stays where it is, so source and output beats agree until the first section
    // starts.
    if (startBeat > kEmpty)
        out.windows.push_back(Window::plain(0, startBeat, 0));
    for (const Physical& p : physical) {
        const TemplateSongBuilder::ArrangedSection& s = p.section;
        const double seamBefore = s.crossfade ? std::max(0.0, s.crossfadeBefore) : 0;
        const double seamAfter = s.crossfade ? std::max(0.0, s.crossfadeAfter) : 0;
        if (s.clickLoopBars > 0) {
            const bool hasMeter = s.clickLoopNumerator > 0 && s.clickLoopDenominator > 0;
            // The loop's own meter decides if it is complete, so 6/8 gives 3 beats a bar;
            // otherwise the bar length of the music before it, and 4 beats if that is next to
            // nothing.
            const double perBar = hasMeter ? s.clickLoopNumerator * 4.0 / double(s.clickLoopDenominator)
                                           : (barLength > kEmpty ? barLength : 4.0);
            // A count-in has one or two bars: a setting of 2 or more means two, anything below
            // means one.
            const int countIn = s.clickLoopCountIn ? (s.clickLoopCountInBars >= 2 ? 2 : 1) : 0;
            const int64_t bars = s.clickLoopBars + countIn;
            const std::optional<double> tempo = s.clickLoopBPM > 0 ? std::optional<double>(s.clickLoopBPM) : std::nullopt;
            const std::optional<Meter> meter = hasMeter
                ? std::optional<Meter>(Meter { int(s.clickLoopNumerator), int(s.clickLoopDenominator) })
                : std::nullopt;
            // Each bar of the loop refers to the same source bar, the one that ends at `clickRef`.
            // With `clickRef` at 32, 4 beats a bar, 4 loop bars and 1 count-in bar, source 28 to
            // 32 is laid at five places from `cursor` on, which then moves by 20 beats.
            const double src = std::max(0.0, clickRef - perBar);
            for (int64_t j = 0; j < bars; ++j)
                out.windows.push_back({ src, src + perBar, cursor + double(j) * perBar, true, tempo, meter });
            // Around each cut the comparison is loosened from an eighth of a beat before to at
            // least one beat after, or wider where the crossfade asks for it.
            out.seams.push_back({ cursor - seamBefore - 0.125, cursor + std::max(seamAfter, 1.0) });
            cursor += double(bars) * perBar;
            out.seams.push_back({ cursor - 0.125, cursor + 1.0 });
            continue;
        }
        // An index outside the map adds no window and no time, so the next section follows
        // directly.
        if (s.mapIndex < 0 || s.mapIndex >= int64_t(song.map.size()))
            continue;
        const TemplateSongBuilder::MapSection& m = song.map[size_t(s.mapIndex)];
        const int64_t trimStart = std::max<int64_t>(0, s.trimStartBars);
        const int64_t trimEnd = std::max<int64_t>(0, s.trimEndBars);
        // Trims are given in bars and turned into beats through the song's meter, so bars of
        // different lengths are cut correctly. In 4/4, a section at bar 5 with 8 bars over beats
        // 16 to 48, trimmed by 1 bar in front and 2 behind, has a start cut of 4, an end bar of 11
        // and an end cut of 8: it plays 20 to 40.
        const double startCut = trimStart == 0 ? 0 : meters.barStart(m.bar + trimStart) - meters.barStart(m.bar);
        const int64_t endBar = m.bar + m.barCount - trimEnd;
        const double endCut = trimEnd == 0 ? 0 : meters.barStart(endBar + trimEnd) - meters.barStart(endBar);
        const double from = m.beat + startCut;
        const double to = m.endBeat - endCut;
        // A section trimmed down to nothing takes no time and leaves the click reference as it
        // was.
        if (to - from <= kEmpty)
            continue;
        out.windows.push_back(Window::plain(from, to, cursor));
        out.seams.push_back({ cursor - std::max(seamBefore, 0.125), cursor + std::max(seamAfter, 1.0) });
        // The last bar that is really played, though not before the section's first bar; a click
        // loop that follows without a meter takes its length.
        const int64_t lastBar = std::max(m.bar, endBar - 1);
        barLength = meters.barStart(lastBar + 1) - meters.barStart(lastBar);
        cursor += to - from;
        clickRef = to;
        lastOrdinaryEnd = to;
    }
    out.outputEnd = cursor;
    // What the song has past its end follows the arrangement. Starting at the later of the two
    // ends keeps beats of the last section from being expected twice. With a source end of 64, a
    // last section that ends at 48 and an output of 40 beats, source 64 onwards is expected from
    // 40 on.
    if (hasMapSection)
        out.windows.push_back(Window::plain(std::max(sourceEnd, lastOrdinaryEnd), kInfinity, cursor));
    return out;
}

// A song's own tracks: whether each keeps its pitch and how its name reads.
struct SongTrack {
    std::string name;
    bool keepsPitch = false;
    bool click = false;
    bool written = false;
    std::optional<ALSMerger::ReturnPlan::Direct> direct;
    // The musician sent it to a return of their choice: its path is theirs.
    bool redirected = false;
};

// The result has one entry per track of the song in the same order, so a segment's `track` indexes
// both lists; compare() and compareOutputs() depend on this.
std::vector<SongTrack> songTracks(const PlaybackModel& song, const SongChoice& choice)
{
    bool hasGroups = false;
    for (const Track& t : song.tracks())
        hasGroups = hasGroups || t.kind == "GroupTrack";
    std::vector<SongTrack> out;
    for (const Track& t : song.tracks()) {
        SongTrack s;
        s.name = t.name;
        const QString q = QString::fromStdString(t.name);
        // Loose tracks (top level beside groups) are not transposed with the song's block.
        const bool loose = hasGroups && t.group < 0 && (t.kind == "AudioTrack" || t.kind == "MidiTrack");
        // Any one reason is enough to expect the track at its own pitch; compareAudio() and
        // compareNotes() then leave the song's semitones out.
        s.keepsPitch = loose || isNoShiftName(q) || isClickName(t.name) || isGuideName(t.name)
            || choice.keptAtPitch.contains(q);
        s.click = isClickName(t.name);
        s.written = isWrittenLane(t.name);
        // Stays empty when the musician chose nothing for this name, which differs from a choice
        // of `nothing`: that one makes the track expected silent.
        if (auto d = choice.direct.constFind(q); d != choice.direct.constEnd())
            s.direct = *d;
        s.redirected = choice.redirected.contains(q);
        out.push_back(s);
    }
    return out;
}

// Where a song's track is switched off or faded out, by itself or by a group holding it. Where
// the song routes it (a group on Sends Only) is the build's to choose.
std::vector<Span> ownSilence(const PlaybackModel& song, const Track& track)
{
    std::vector<Span> spans = track.ownSilence;
    // Climbs from group to group until a track has no parent, so a switch on an outer group
    // silences the track too. The spans are merged at the end because minus() needs them so.
    for (int g = track.group; g >= 0 && g < int(song.tracks().size()); g = song.tracks()[size_t(g)].group) {
        const std::vector<Span>& group = song.tracks()[size_t(g)].ownSilence;
        spans.insert(spans.end(), group.begin(), group.end());
    }
    return merged(spans);
}

// The built set's segments by sample file (and by file name for samples collected into a
// project), each list sorted by start once.
struct BuiltIndex {
    struct List {
        std::vector<int> segments;
        // The length of the longest segment in the list. A search that begins this far before a
        // beat cannot miss a long clip that started early and still sounds there.
        double longest = 0;
    };
    std::unordered_map<std::string, List> byPath;
    // A fallback by bare file name, asked only when the full path is not in `byPath`.
    std::unordered_map<std::string, List> byName;
    // MIDI notes by key, sorted by beat: (beat, note index).
    struct Note {
        PlayedNote note;
        int segment = -1;
        int track = -1;
        // Set once a song's note was found here, or leftovers() has dealt with it; unclaimed()
        // reports only the rest.
        bool claimed = false;
    };
    std::vector<Note> notes;
    std::unordered_map<int, std::vector<int>> notesByKey;
    // Notes of click tracks are kept apart from `notesByKey`, since a click is matched by its beat
    // alone and may use other keys than the song's.
    std::vector<int> clickNotes;
    // One flag per built segment, read for audio; MIDI is judged note by note through
    // Note::claimed.
    std::vector<bool> claimed;
    std::vector<std::string> paths;
    // Per segment: its notes in `notes`, [first, second).
    std::vector<std::pair<int, int>> noteRange;
    // Per segment: where a song's material was found in it.
    struct Claim {
        size_t song = 0;
        std::string track;
        Span span;
        // Built beat minus the song's own beat there.
        double shift = 0;
    };
    std::vector<std::vector<Claim>> claims;
    // Per built track: its silence merged, once.
    std::vector<std::vector<Span>> silence;
};

// Builds the lookup lists in one pass over the segments and sorts them afterwards. The vectors per
// segment, track and file are as long as the model's own lists, so the model's indices fit them
// directly.
BuiltIndex indexBuilt(const PlaybackModel& built)
{
    BuiltIndex index;
    index.claimed.assign(built.segments().size(), false);
    index.noteRange.assign(built.segments().size(), { 0, 0 });
    index.claims.assign(built.segments().size(), {});
    for (const Track& t : built.tracks())
        index.silence.push_back(merged(t.silence));
    index.paths.assign(built.files().size(), {});
    for (size_t f = 0; f < built.files().size(); ++f)
        index.paths[f] = cleanPath(built.files()[f].path);
    for (size_t i = 0; i < built.segments().size(); ++i) {
        const Segment& s = built.segments()[i];
        const std::string& trackName = built.tracks()[size_t(s.track)].name;
        if (s.midi) {
            // The notes of a segment are appended together, so a pair of indices describes them.
            // This holds because `notes` itself is not sorted later; only the lists of indices
            // into it are.
            index.noteRange[i].first = int(index.notes.size());
            for (const PlayedNote& n : built.playedNotes(s)) {
                const int at = int(index.notes.size());
                index.notes.push_back({ n, int(i), s.track, false });
                if (isClickName(trackName))
                    index.clickNotes.push_back(at);
                else
                    index.notesByKey[n.key].push_back(at);
            }
            index.noteRange[i].second = int(index.notes.size());
            continue;
        }
        // Clips that name no file stay out of both maps and can therefore not match a song.
        if (s.file < 0 || !namesAFile(built.files()[size_t(s.file)].path))
            continue;
        for (auto* map : { &index.byPath, &index.byName }) {
            const std::string key = map == &index.byPath ? index.paths[size_t(s.file)] : fileName(index.paths[size_t(s.file)]);
            BuiltIndex::List& list = (*map)[key];
            list.segments.push_back(int(i));
            list.longest = std::max(list.longest, s.endBeat - s.startBeat);
        }
    }
    const auto byStart = [&](int a, int b) { return built.segments()[size_t(a)].startBeat < built.segments()[size_t(b)].startBeat; };
    // compareAudio() searches these lists by start beat and stops at the first segment past its
    // piece; both need this order.
    for (auto* map : { &index.byPath, &index.byName })
        for (auto& [key, list] : *map)
            std::stable_sort(list.segments.begin(), list.segments.end(), byStart);
    const auto noteOrder = [&](int a, int b) { return index.notes[size_t(a)].note.beat < index.notes[size_t(b)].note.beat; };
    for (auto& [key, list] : index.notesByKey)
        std::stable_sort(list.begin(), list.end(), noteOrder);
    std::stable_sort(index.clickNotes.begin(), index.clickNotes.end(), noteOrder);
    return index;
}

// Findings of one song, gathered per track and printed at the end.
struct SongFindings {
    // Findings told first, in their order: the song's reading, tempo, meter and outputs.
    std::vector<std::string> early;
    // Spans in built beats, collected unsorted and possibly overlapping; report() merges them
    // before it words them.
    std::map<std::string, std::vector<Span>> silent;
    std::map<std::string, std::vector<Span>> heard;
    // The first mismatch of a track name is kept; later ones are not added.
    std::map<std::string, std::pair<double, double>> pitch; // track → (heard, expected)
    // Song track → built track → beats they share.
    std::map<std::string, std::map<int, double>> builtTracks;
    // Song track → the furthest beat it is heard at in the built set.
    std::map<std::string, double> lastHeard;
    // Song track → where its clips sound on in the built set over what its arrangement cut,
    // by the cut section's name ("" when no section of the map holds it).
    std::map<std::string, std::map<std::string, std::vector<Span>>> cut;
    // Song track → how it is routed otherwise than in its song.
    std::map<std::string, std::string> path;
};

class Checker {
public:
    // Keeps references to both arguments, so they must outlive the Checker. The index is built
    // here because locating and comparing songs both read it.
    Checker(const PlaybackModel& built, const Choices& choices) : m_built(built), m_choices(choices)
    {
        m_index = indexBuilt(built);
    }

    Report run();

private:
    struct Song {
        std::unique_ptr<ALSDocument> document;
        // Empty for a click loop from the card, for a song left out and for a set that could not
        // be read; code that needs the song's own beats checks this first.
        std::optional<PlaybackModel> model;
        std::string error;
        SongTimes times;
        Layout layout;
        // True once the start on the built timeline is known. Until then the layout holds a
        // provisional place, and the song neither bounds nor follows others.
        bool placed = false;
        // Expected left out, yet its set reads as a Live set.
        bool leftOutReads = false;
    };

    void load(size_t i);
    void place();
    void compare(size_t i);
    void compareAudio(size_t i, const Segment& segment, const SongTrack& track, SongFindings& found);
    void compareNotes(size_t i, const Segment& segment, const SongTrack& track, SongFindings& found);
    void compareTempo(size_t i, SongFindings& found);
    void compareOutputs(size_t i, const std::vector<SongTrack>& tracks, SongFindings& found);
    void comparePaths(size_t i, const SongTrack& track, const Track& own, const Track& built, SongFindings& found);
    // What sounds on in a built clip past the parts its song's material was found in.
    void leftovers();
    void leftover(const BuiltIndex::Claim& owner, const Span& span, const Segment& segment);
    void report(size_t i, SongFindings& found);
    void unclaimed();

    // The span of the song where its material is checked: from its start to the next song's
    // start, or its end when later; the outgoing side of a crossfade is not.
    Span checkedSpan(size_t i) const;
    // The beats of song i that other songs may cover or that seams blur.
    std::vector<Span> blurred(size_t i) const;
    // Counts bars from 1 at the song's start: with a start in built bar 33, a beat in built bar 40
    // is the song's bar 8.
    int64_t songBar(size_t i, double beat) const
    {
        return m_built.barNumber(beat) - m_built.barNumber(m_songs[i].layout.start) + 1;
    }
    std::string songLabel(size_t i) const { return "song " + std::to_string(i + 1); }
    // A project's card gives the loop itself, a merge request only marks the song's set as one.
    // The second kind is loaded and placed like a song, but neither kind goes through compare().
    bool isClickLoop(size_t i) const { return m_choices.songs[i].clickLoop || m_choices.songs[i].clickLoopSet; }
    std::optional<size_t> nextPlaced(size_t i) const
    {
        for (size_t k = i + 1; k < m_songs.size(); ++k)
            if (m_songs[k].placed)
                return k;
        return std::nullopt;
    }

    // The song's end on the built timeline, where the next song may take over.
    double freeFrom(size_t i) const
    {
        // With an overlap this song's own end is the later beat, with a gap the next song's start:
        // an end of 128 gives 128 when the next starts at 120, and 136 when it starts at 136.
        // After the last placed song nothing limits it.
        std::optional<size_t> next = nextPlaced(i);
        return next ? std::max(m_songs[*next].layout.start, m_songs[i].layout.end) : kInfinity;
    }

    const PlaybackModel& m_built;
    const Choices& m_choices;
    BuiltIndex m_index;
    std::vector<Song> m_songs;
    std::vector<SongFindings> m_found;
    Report m_report;
};

// A set that fails to load is noted in `error` and leaves the model empty, so one bad file does
// not stop the check of the other songs. A click loop from the card has no set to load.
void Checker::load(size_t i)
{
    Song& song = m_songs[i];
    const SongChoice& choice = m_choices.songs[i];
    if (choice.clickLoop)
        return;
    const QString path = choice.set;
    const std::string file = QFileInfo(path).fileName().toStdString();
    // The set is opened only to learn whether it reads, which run() reports as a contradiction. A
    // failure is what is expected here, so the exception is swallowed.
    if (choice.leftOut) {
        try {
            const std::unique_ptr<ALSDocument> set = ALSDocument::load(path);
            song.leftOutReads = bool(set->liveSet().firstChild("Tracks"));
        } catch (const std::exception&) {
        }
        return;
    }
    try {
        if (!QFileInfo(path).isFile())
            throw std::runtime_error("no such file");
        song.document = ALSDocument::load(path);
        if (!song.document->liveSet())
            throw std::runtime_error("not a Live set");
    } catch (const std::exception& e) {
        song.error = file + ": " + e.what();
        song.document.reset();
        return;
    }
    song.model = PlaybackModel::fromDocument(*song.document, path);
    song.times = songTimes(*song.document);
}

// Where 4.101 puts each song: after a gap of whole bars, at the previous end, or overlapping it.
void Checker::place()
{
    // Where the next song would start without gap or overlap: the end of the last song laid out.
    // An unreadable song does not move it, since its length is not known.
    double cursor = 0;
    Meter previous;
    // Goes off at the first unreadable song. Those after it still get a layout, with the right
    // length and windows, but stay unplaced until run() finds where they begin.
    bool known = true;
    // The first song that takes a place starts at 0; a song left out takes none.
    bool first = true;
    for (size_t i = 0; i < m_songs.size(); ++i) {
        Song& song = m_songs[i];
        const SongChoice& choice = m_choices.songs[i];
        if (choice.leftOut)
            continue;
        // Gaps and overlaps are counted in bars of the meter the previous song ended in: a gap of
        // 2 bars after a song that ends in 3/4 is 6 beats.
        const double bar = barBeats(previous);
        double start = 0;
        if (!first) {
            switch (choice.transition.kind()) {
            case SongTransition::Kind::gap:
                start = cursor + double(choice.transition.bars()) * bar;
                break;
            case SongTransition::Kind::autoLink:
                start = cursor;
                break;
            case SongTransition::Kind::overlap:
                // Not before beat 0, and a negative bar count means no overlap. With the cursor at
                // 128, two bars of 4/4 start the song at 120.
                start = std::max(0.0, cursor - double(std::max<int64_t>(0, choice.transition.bars())) * bar);
                break;
            }
        }
        first = false;
        Layout& layout = song.layout;
        layout.start = start;
        if (choice.clickLoop) {
            const TemplateSongBuilder::ArrangedSection& s = *choice.clickLoop;
            // A loop without a full meter of its own runs in the previous song's, and hands that
            // meter on as the one the next song's bars are counted in.
            const bool hasMeter = s.clickLoopNumerator > 0 && s.clickLoopDenominator > 0;
            const Meter meter = hasMeter ? Meter { int(s.clickLoopNumerator), int(s.clickLoopDenominator) } : previous;
            const int countIn = s.clickLoopCountIn ? (s.clickLoopCountInBars >= 2 ? 2 : 1) : 0;
            layout.end = start + double(s.clickLoopBars + countIn) * barBeats(meter);
            layout.lastMeter = meter;
            cursor = layout.end;
            previous = meter;
            song.placed = known;
            continue;
        }
        if (!song.model) {
            // Later songs are found by their own audio (see run).
            known = false;
            continue;
        }
        const PlaybackModel& model = *song.model;
        layout.lastMeter = model.meter().points().empty() ? Meter() : model.meter().points().back().meter;
        // Without an arrangement the song is copied whole: one endless window from its beat 0, so
        // clips past its end are looked for as well.
        if (choice.sections.empty()) {
            layout.windows.push_back(Window::plain(0, kInfinity, start));
            layout.end = start + song.times.end;
        } else {
            Arranged arranged = arrangedWindows(choice, model.meter(), song.times.end);
            for (Window w : arranged.windows) {
                // The arrangement counts from the song's start, so windows and seams are moved to
                // the built timeline here.
                w.dstStart += start;
                layout.windows.push_back(w);
            }
            for (const Span& s : arranged.seams)
                layout.seams.push_back({ s.from + start, s.to + start });
            // A re-cut song keeps a title, section and end locator: its end is the arrangement's.
            layout.end = start + (song.times.locatorCount > 0 ? arranged.outputEnd : std::max(arranged.outputEnd, song.times.end));
        }
        song.placed = known;
        cursor = layout.end;
        previous = layout.lastMeter;
    }
}

// Ends at the song's own end or at the next placed song's start, whichever comes first: a song
// over 64 to 128 with the next at 120 is checked over 64 to 120. The length cannot fall below zero
// even if the next song starts at the same beat or before.
Span Checker::checkedSpan(size_t i) const
{
    const Layout& layout = m_songs[i].layout;
    double to = layout.end;
    // Where the next song overlaps, this one may fade out or give way on shared tracks; what it
    // plays there is a note, not a finding.
    if (std::optional<size_t> next = nextPlaced(i))
        to = std::min(to, m_songs[*next].layout.start);
    return { layout.start, std::max(layout.start, to) };
}

std::vector<Span> Checker::blurred(size_t i) const
{
    std::vector<Span> out = m_songs[i].layout.seams;
    // The incoming song of a crossfade may start its shared tracks at the fade's end.
    if (i > 0) {
        const SongTransition& t = m_choices.songs[i].transition;
        // Only the nearest placed song before this one matters, so the loop ends there whether or
        // not it overlaps with a crossfade.
        for (size_t k = i; k-- > 0;) {
            if (!m_songs[k].placed)
                continue;
            if (t.kind() == SongTransition::Kind::overlap && t.crossfade())
                out.push_back({ m_songs[i].layout.start, m_songs[k].layout.end + kSameBeat });
            break;
        }
    }
    return merged(out);
}

// Handles one audio clip of the song: cuts it by the song's windows, finds built clips that play
// the same part of the same file, and records where the song is heard and the built set is not, or
// the reverse. The built clips that match are claimed on the way, so leftovers() and unclaimed()
// can tell them from strangers.
void Checker::compareAudio(size_t i, const Segment& segment, const SongTrack& track, SongFindings& found)
{
    const Song& song = m_songs[i];
    const PlaybackModel& model = *song.model;
    const SongChoice& choice = m_choices.songs[i];
    const Track& songTrack = model.tracks()[size_t(segment.track)];
    if (segment.file < 0 || !namesAFile(model.files()[size_t(segment.file)].path))
        return;
    const std::string path = cleanPath(model.files()[size_t(segment.file)].path);
    // Stays null when the built set does not use the file at all; then nothing is covered and each
    // audible stretch comes out as silent.
    const BuiltIndex::List* list = nullptr;
    if (auto f = m_index.byPath.find(path); f != m_index.byPath.end())
        list = &f->second;
    else if (auto n = m_index.byName.find(fileName(path)); n != m_index.byName.end())
        list = &n->second;
    const Span checked = checkedSpan(i);
    const std::vector<Span> blur = blurred(i);
    const double transpose = track.keepsPitch ? 0 : double(choice.semitones);

    for (const Window& w : song.layout.windows) {
        if (w.controlOnly)
            continue;
        // Source beats of the clip inside this window. One clip can meet several windows when its
        // section is repeated, and is then looked for at each place.
        const double a = std::max(segment.startBeat, w.srcStart);
        const double b = std::min(segment.endBeat, w.srcEnd);
        if (b - a <= kEmpty)
            continue;
        const double shift = w.shift();
        const Span piece { a + shift, b + shift };
        // Where the song alone is heard on this track.
        std::vector<Span> audibleSrc = minus({ a, b }, ownSilence(model, songTrack));
        // The musician routed the track nowhere, so the whole piece is expected silent.
        if (track.direct == ALSMerger::ReturnPlan::Direct::nothing)
            audibleSrc.clear();
        std::vector<Span> audible;
        for (const Span& s : audibleSrc)
            audible.push_back({ s.from + shift, s.to + shift });
        const std::vector<Span> silentInSong = minus(piece, audible);

        // What the built set plays of this piece, and where it is heard.
        std::vector<Span> covered;
        std::vector<Span> heard;
        if (list) {
            const auto& segs = list->segments;
            // The list is sorted by start, so the search begins at the earliest clip that could
            // still reach the piece: for a piece at 100 and a longest clip of 32 beats, at 68.
            auto it = std::lower_bound(segs.begin(), segs.end(), piece.from - list->longest - kSameBeat,
                [&](int s, double beat) { return m_built.segments()[size_t(s)].startBeat < beat; });
            for (; it != segs.end(); ++it) {
                const Segment& c = m_built.segments()[size_t(*it)];
                if (c.startBeat >= piece.to - kSameBeat)
                    break;
                const double o0 = std::max(c.startBeat, piece.from);
                const double o1 = std::min(c.endBeat, piece.to);
                if (o1 - o0 <= kSameBeat)
                    continue;
                // Compared where the song is checked: past it the next song's tempo may hold
                // a clip that plays on at its own speed.
                double p0 = std::max(o0, checked.from);
                double p1 = std::min(o1, checked.to);
                // Nothing of this overlap lies in the checked span, so the whole of it is compared
                // after all.
                if (p1 - p0 <= kSameBeat) {
                    p0 = o0;
                    p1 = o1;
                }
                // At most a quarter of the stretch, so the three points below stay inside it and
                // in order however short it is.
                const double probe = std::min(kProbe, (p1 - p0) / 4);
                bool same = true;
                // Agreement near both ends and in the middle means that the clips share their
                // offset and their speed there; a single point could agree by chance.
                for (double x : { p0 + probe, (p0 + p1) / 2, p1 - probe }) {
                    const std::optional<Moment> want = model.momentAt(segment, x - shift);
                    const std::optional<Moment> got = m_built.momentAt(c, x);
                    if (!want || !got || std::abs(want->sampleSeconds - got->sampleSeconds) > kSampleTolerance) {
                        same = false;
                        break;
                    }
                    const double expected = want->pitch + transpose;
                    // A wrong pitch does not undo the match: it is the same audio in the right
                    // place, so it is reported as a pitch finding and not also as silence.
                    if (std::abs(got->pitch - expected) > kPitchTolerance && !found.pitch.count(track.name))
                        found.pitch[track.name] = { got->pitch, expected };
                }
                // The same file at another position or speed is not this piece; the clip may still
                // match another window or another song.
                if (!same)
                    continue;
                m_index.claimed[size_t(*it)] = true;
                // The claim holds the full overlap, not only the checked part, because leftovers()
                // treats everything outside the claims as playing on.
                m_index.claims[size_t(*it)].push_back({ i, track.name, { o0, o1 }, shift });
                covered.push_back({ o0, o1 });
                const std::vector<Span> builtHeard = minus({ o0, o1 }, m_index.silence[size_t(c.track)]);
                for (const Span& h : builtHeard)
                    heard.push_back(h);
                // compareOutputs() takes the built track with the most shared beats as the place
                // where this track went.
                found.builtTracks[track.name][c.track] += o1 - o0;
            }
        }
        // Two built clips may cover the same beats; merging makes being heard once enough, and
        // gives the order minus() needs.
        covered = merged(covered);
        heard = merged(heard);
        for (const Span& h : heard)
            found.lastHeard[track.name] = std::max(found.lastHeard[track.name], h.to);
        // Heard in the song, not in the built set.
        for (const Span& want : audible)
            for (const Span& gap : minus(want, heard))
                for (const Span& c : intersect(gap, { checked }))
                    for (const Span& left : minus(c, blur))
                        if (left.to - left.from > kEmpty)
                            found.silent[track.name].push_back(left);
        // Silent in the song, heard in the built set.
        for (const Span& quiet : silentInSong)
            for (const Span& c : intersect(quiet, heard))
                for (const Span& left : minus(c, blur))
                    if (left.to - left.from > kEmpty)
                        found.heard[track.name].push_back(left);
    }
}

// The counterpart of compareAudio() for MIDI, note by note: a built note matches when it starts on
// the expected beat with the expected key. Its length is not compared.
void Checker::compareNotes(size_t i, const Segment& segment, const SongTrack& track, SongFindings& found)
{
    const Song& song = m_songs[i];
    const PlaybackModel& model = *song.model;
    const SongChoice& choice = m_choices.songs[i];
    const Track& songTrack = model.tracks()[size_t(segment.track)];
    const Span checked = checkedSpan(i);
    const std::vector<Span> blur = blurred(i);
    const std::vector<Span> songSilence = ownSilence(model, songTrack);
    const int transpose = track.keepsPitch ? 0 : int(choice.semitones);
    for (const PlayedNote& n : model.playedNotes(segment)) {
        for (const Window& w : song.layout.windows) {
            if (w.controlOnly)
                continue;
            // The tolerance is taken off both ends, so a note on a border falls into one window:
            // with windows over 0 to 16 and 16 to 32, a note at 16 belongs to the second only.
            if (n.beat < w.srcStart - kSameBeat || n.beat >= w.srcEnd - kSameBeat)
                continue;
            const double beat = n.beat + w.shift();
            const double end = beat + std::min(n.duration, w.srcEnd - n.beat);
            // Asked just after the note's start, so a switch that falls on the very same beat has
            // already taken effect.
            const bool audible = !inside(songSilence, n.beat + kSameBeat)
                && track.direct != ALSMerger::ReturnPlan::Direct::nothing;
            const std::vector<int>* list = nullptr;
            // For a click only the beat has to agree, whatever the key.
            if (track.click) {
                list = &m_index.clickNotes;
            } else {
                // Transposed keys stop at the MIDI range's ends: key 125 raised by 5 is looked up
                // as 127.
                const int key = std::clamp(n.key + transpose, 0, 127);
                if (auto f = m_index.notesByKey.find(key); f != m_index.notesByKey.end())
                    list = &f->second;
            }
            bool heard = false;
            if (list) {
                auto it = std::lower_bound(list->begin(), list->end(), beat - 1e-6,
                    [&](int k, double b) { return m_index.notes[size_t(k)].note.beat < b; });
                // All notes within the tolerance are claimed, so a doubled note is not left over
                // as a stranger; one audible one among them is enough to count as heard.
                for (; it != list->end() && m_index.notes[size_t(*it)].note.beat <= beat + 1e-6; ++it) {
                    BuiltIndex::Note& got = m_index.notes[size_t(*it)];
                    got.claimed = true;
                    m_index.claims[size_t(got.segment)].push_back({ i, track.name, { beat, end }, w.shift() });
                    const Track& builtTrack = m_built.tracks()[size_t(got.track)];
                    found.builtTracks[track.name][got.track] += n.duration;
                    if (builtTrack.audibleAt(beat + kSameBeat))
                        heard = true;
                }
            }
            if (heard)
                found.lastHeard[track.name] = std::max(found.lastHeard[track.name], end);
            // Very short notes are widened to a 32nd of a beat, so they still leave a span to
            // report.
            const Span span { beat, std::max(end, beat + kEmpty * 2) };
            for (const Span& c : intersect(span, { checked }))
                for (const Span& left : minus(c, blur)) {
                    if (left.to - left.from <= 0)
                        continue;
                    if (audible && !heard)
                        found.silent[track.name].push_back(left);
                    else if (!audible && heard)
                        found.heard[track.name].push_back(left);
                }
        }
    }
}

// Compares at each window's start and at each tempo or meter change inside it. At most one tempo
// and one meter finding is kept per song, since one wrong value tends to repeat at the points
// after it.
void Checker::compareTempo(size_t i, SongFindings& found)
{
    const Song& song = m_songs[i];
    const PlaybackModel& model = *song.model;
    double until = kInfinity;
    if (std::optional<size_t> next = nextPlaced(i))
        until = m_songs[*next].layout.start;
    std::optional<std::string> tempoFinding;
    std::optional<std::string> meterFinding;
    for (const Window& w : song.layout.windows) {
        std::vector<double> points { w.srcStart };
        for (const TempoPoint& p : model.tempo().points())
            if (p.beat > w.srcStart && p.beat < w.srcEnd)
                points.push_back(p.beat);
        for (const MeterPoint& p : model.meter().points())
            if (p.beat > w.srcStart && p.beat < w.srcEnd)
                points.push_back(p.beat);
        for (double src : points) {
            // Just past the point: a step's value after it, a ramp's start.
            const double probe = src + 1e-3;
            const double dst = probe + w.shift();
            // Points before the song, from the next song's start on, or past a window too short
            // for the probe are not this song's to judge.
            if (dst < song.layout.start || dst >= until - 1e-3 || probe >= w.srcEnd)
                continue;
            // A click loop's own tempo comes before the song's, and the meter below is chosen the
            // same way.
            const double want = w.tempo ? *w.tempo : model.tempo().bpmAt(probe);
            const double got = m_built.tempo().bpmAt(dst);
            if (!tempoFinding && std::abs(want - got) > kTempoTolerance)
                tempoFinding = songLabel(i) + ": tempo " + number(got) + " at bar " + std::to_string(songBar(i, dst))
                    + ", expected " + number(want);
            const Meter wantMeter = w.meter ? *w.meter : model.meter().meterAt(probe);
            const Meter gotMeter = m_built.meter().meterAt(dst);
            if (!meterFinding && !(wantMeter == gotMeter))
                meterFinding = songLabel(i) + ": meter " + meterText(gotMeter) + " at bar "
                    + std::to_string(songBar(i, dst)) + ", expected " + meterText(wantMeter);
        }
    }
    if (tempoFinding)
        found.early.push_back(*tempoFinding);
    if (meterFinding)
        found.early.push_back(*meterFinding);
}

// Checks where the song's tracks end up: side-chains, readable outputs, the way through returns,
// and the output the routing asks for. It reads `builtTracks`, so it must run after the song's
// clips were compared.
void Checker::compareOutputs(size_t i, const std::vector<SongTrack>& tracks, SongFindings& found)
{
    const Song& song = m_songs[i];
    for (size_t k = 0; k < tracks.size(); ++k) {
        const SongTrack& t = tracks[k];
        const Track& own = song.model->tracks()[k];
        auto shared = found.builtTracks.find(t.name);
        // A track with no match in the built set has no output to check.
        if (shared == found.builtTracks.end() || shared->second.empty())
            continue;
        // One song track may be found on several built tracks; the one that shares the most beats
        // stands for it.
        const int builtTrack = std::max_element(shared->second.begin(), shared->second.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; })->first;
        const Track& b = m_built.tracks()[size_t(builtTrack)];
        // Side-chains that listened to a return of the song: the ducking is gone when the
        // built track's listens to nothing.
        for (const SideChain& sc : own.sideChains) {
            if (sc.track < 0 || song.model->tracks()[size_t(sc.track)].kind != "ReturnTrack")
                continue;
            // Any side-chain on the built track that still listens to a track counts as kept;
            // which track it is makes no difference here.
            const bool kept = std::any_of(b.sideChains.begin(), b.sideChains.end(),
                [](const SideChain& s) { return s.track >= 0; });
            if (!kept)
                m_report.notes.push_back(songLabel(i) + ", " + t.name + ": its side-chain listened to return \""
                    + song.model->tracks()[size_t(sc.track)].name + "\", now gone");
        }
        for (const Destination& d : b.destinations)
            if (d.unread) {
                // One note for the track is enough, so the loop ends at the first output that
                // cannot be followed.
                m_report.notes.push_back(songLabel(i) + ", track " + t.name + ": plays through output \"" + d.output
                    + "\", which the check cannot follow");
                break;
            }
        if (!b.reachesOutput())
            continue;
        comparePaths(i, t, own, b, found);
        std::optional<std::string> want;
        if (m_choices.routing) {
            // The order decides: click and guide go by name, then a track sent straight to the
            // song's group, and only then the stems output, if stems are checked at all. If no
            // case fits, `want` stays empty and the output is not judged.
            if (t.click)
                want = m_choices.routing->click.label().toStdString();
            else if (isGuideName(t.name))
                want = m_choices.routing->guide.label().toStdString();
            else if (t.direct == ALSMerger::ReturnPlan::Direct::songGroup)
                want = std::string("Main");
            else if (m_choices.checkStems && !t.written)
                want = m_choices.routing->stems.label().toStdString();
        }
        if (!want)
            continue;
        bool reaches = false;
        std::string first;
        for (const Destination& d : b.destinations) {
            // One destination with the wanted name is enough, even if the track plays to others
            // too; the first non-empty one is kept for the message.
            reaches = reaches || d.output == *want;
            if (first.empty())
                first = d.output;
        }
        if (!reaches)
            found.early.push_back(songLabel(i) + ", track " + t.name + ": plays to " + first + ", expected " + *want);
    }
}

namespace {
std::string names(const std::vector<std::string>& list)
{
    std::string text;
    // Gives "A", "A and B" or "A, B and C". The first item is tested first, so a single name gets
    // no "and" before it.
    for (size_t k = 0; k < list.size(); ++k)
        text += (k == 0 ? "" : k + 1 == list.size() ? " and " : ", ") + list[k];
    return text;
}

// The names of the effects of `a` that `b` does not pass (by what they do, not by name).
std::vector<std::string> without(const std::vector<std::pair<std::string, std::string>>& a,
    const std::vector<std::pair<std::string, std::string>>& b)
{
    // The first text of each pair identifies the effect and decides; the second is only shown. The
    // set at the end removes repeated names and puts them in alphabetical order.
    std::set<std::string> others;
    for (const auto& [effect, name] : b)
        others.insert(effect);
    std::set<std::string> out;
    for (const auto& [effect, name] : a)
        if (!others.count(effect))
            out.insert(name);
    return { out.begin(), out.end() };
}

std::vector<std::string> namesOf(const std::vector<std::pair<std::string, std::string>>& effects)
{
    std::set<std::string> out;
    for (const auto& [effect, name] : effects)
        out.insert(name);
    return { out.begin(), out.end() };
}
} // namespace

// The kind of path a track's sound takes to the outputs is the song's: straight stays straight
// (a dry return is as straight as a group), and the effect returns are the ones it went
// through. Where the musician chose the track's path, or the build routes a lane itself, the
// path is theirs.
void Checker::comparePaths(size_t i, const SongTrack& track, const Track& own, const Track& built, SongFindings& found)
{
    if (m_choices.templateRoutes || track.click || track.written || isGuideName(track.name) || track.direct || track.redirected
        || !own.reachesOutput())
        return;
    const PathKind want = m_songs[i].model->pathKind(own);
    const PathKind got = m_built.pathKind(built);
    // A path that cannot be read on either side gives no ground for a finding, and a track name
    // that already has one keeps it.
    if (want.unread || got.unread || found.path.count(track.name))
        return;
    const std::vector<std::string> lost = without(want.effects, got.effects);
    const std::vector<std::string> added = without(got.effects, want.effects);
    std::string text;
    // Dryness is judged before single effects, and only the first case that fits is worded. A
    // track that is dry in its song and reaches the outputs only through a reverb return reads as
    // heard only through it, without a second finding for the added effect.
    if (want.dry && !got.dry)
        text = "heard only through " + names(namesOf(got.effects)) + "; dry in its own set";
    else if (!want.dry && got.dry && got.effects.empty())
        text = "heard dry; only through " + names(namesOf(want.effects)) + " in its own set";
    else if (!want.dry && got.dry)
        text = "heard dry too; only through " + names(namesOf(want.effects)) + " in its own set";
    else if (!lost.empty())
        text = "not heard through " + names(lost) + " as in its own set";
    else if (!added.empty())
        text = "heard through " + names(added) + ", not in its own set";
    else
        return;
    found.path[track.name] = text;
}

// Turns the gathered spans of one song into text. It runs after leftovers(), which adds to `cut`
// and `lastHeard`. The end of each span is taken a hair early, so a span over the first 16 beats
// in 4/4 reads bar 1 to bar 4 and not bar 5.
void Checker::report(size_t i, SongFindings& found)
{
    for (std::string& line : found.early)
        m_report.findings.push_back(std::move(line));
    // Gaps shorter than a bar (between notes, at seams) do not split a silence.
    for (auto& [name, spans] : found.silent)
        for (const Span& s : merged(spans, 4.0))
            m_report.findings.push_back(songLabel(i) + ", track " + name + ": silent from bar "
                + std::to_string(songBar(i, s.from)) + " to bar " + std::to_string(songBar(i, s.to - kSameBeat)));
    // Joined only over gaps of up to half a beat, more tightly than silences are, so separate
    // sounds stay separate findings.
    for (auto& [name, spans] : found.heard)
        for (const Span& s : merged(spans, 0.5))
            m_report.findings.push_back(songLabel(i) + ", track " + name + ": heard from bar "
                + std::to_string(songBar(i, s.from)) + " to bar " + std::to_string(songBar(i, s.to - kSameBeat))
                + ", silent in its song");
    for (auto& [name, p] : found.pitch)
        m_report.findings.push_back(songLabel(i) + ", " + name + ": pitch " + signedSemitones(p.first) + ", expected "
            + signedSemitones(p.second));
    for (auto& [name, text] : found.path)
        m_report.findings.push_back(songLabel(i) + ", track " + name + ": " + text);
    for (auto& [name, places] : found.cut)
        for (auto& [where, spans] : places)
            for (const Span& s : merged(spans, 4.0))
                m_report.findings.push_back(songLabel(i) + ", track " + name + ": sounds " + where + " from bar "
                    + std::to_string(songBar(i, s.from)) + " to bar " + std::to_string(songBar(i, s.to - kSameBeat)));
    // Music that plays on past the song's end into the next song, where no overlap was chosen.
    if (std::optional<size_t> next = nextPlaced(i)) {
        const Layout& nextLayout = m_songs[*next].layout;
        const double from = freeFrom(i);
        for (auto& [name, last] : found.lastHeard) {
            // Within a chosen overlap `from` is this song's own end, so playing on up to there is
            // no finding.
            if (last <= from + kEmpty)
                continue;
            const double bar = barBeats(m_built.meter().meterAt(nextLayout.start));
            // Begun bars count as whole ones: 5 beats past the next song's start in 4/4 are 2
            // bars. The small subtraction keeps exactly 8 beats at 2 instead of letting rounding
            // make it 3.
            const int64_t bars = int64_t(std::ceil((last - nextLayout.start) / bar - 1e-6));
            m_report.findings.push_back(songLabel(i) + ", " + name + ": plays " + std::to_string(bars) + " bar"
                + (bars == 1 ? "" : "s") + " into " + songLabel(*next));
        }
    }
}

// Takes a stretch of a built clip that no match covers and books it to the song whose claim lies
// nearest before it. Only what can be heard counts; it goes to `lastHeard` if it reaches past the
// song's end, and to `cut` for the part inside the checked song and away from seams. One stretch
// can do both.
void Checker::leftover(const BuiltIndex::Claim& owner, const Span& span, const Segment& segment)
{
    const size_t i = owner.song;
    const Song& song = m_songs[i];
    SongFindings& found = m_found[i];
    for (const Span& heard : minus(span, m_index.silence[size_t(segment.track)])) {
        if (heard.to - heard.from <= kEmpty)
            continue;
        // Past the song's end: the next song's time, where only a chosen overlap may play on.
        if (heard.to > freeFrom(i) + kEmpty)
            found.lastHeard[owner.track] = std::max(found.lastHeard[owner.track], heard.to);
        const Span inside { heard.from, std::min(heard.to, std::min(song.layout.end, checkedSpan(i).to)) };
        if (inside.to - inside.from <= kEmpty)
            continue;
        for (const Span& left : minus(inside, blurred(i))) {
            if (left.to - left.from <= kEmpty)
                continue;
            // Which part of the song it plays: the clip runs on from where it was found.
            const double source = left.from - owner.shift;
            const SongChoice& choice = m_choices.songs[i];
            // Used for a song played whole, where no section was cut.
            std::string where = "on past its clip";
            if (!choice.sections.empty()) {
                where = "in a cut section";
                for (size_t m = 0; m < choice.map.size(); ++m) {
                    const TemplateSongBuilder::MapSection& section = choice.map[m];
                    if (source < section.beat - kSameBeat || source >= section.endBeat - kSameBeat)
                        continue;
                    // A section that is in the arrangement sounds here besides its own place; one
                    // that is not was cut. If the source beat lies in no section of the map, the
                    // general wording set above stays.
                    const bool played = std::any_of(choice.sections.begin(), choice.sections.end(),
                        [&](const TemplateSongBuilder::ArrangedSection& a) { return a.clickLoopBars <= 0 && a.mapIndex == int64_t(m); });
                    where = (played ? "with " : "in the cut ") + section.name.toStdString() + (played ? " out of its place" : "");
                    break;
                }
            }
            found.cut[owner.track][where].push_back(left);
        }
    }
}

// Goes through the built clips in which some song was found and passes on the parts that no claim
// covers. Clips without claims are left to unclaimed(). All songs must have been compared before,
// or another song's part of a shared clip would count as left over.
void Checker::leftovers()
{
    for (size_t k = 0; k < m_built.segments().size(); ++k) {
        std::vector<BuiltIndex::Claim>& claims = m_index.claims[k];
        if (claims.empty())
            continue;
        const Segment& segment = m_built.segments()[k];
        // ownerAt() searches by start, and the claims were added song by song, not in beat order.
        std::sort(claims.begin(), claims.end(),
            [](const BuiltIndex::Claim& a, const BuiltIndex::Claim& b) { return a.span.from < b.span.from; });
        // The claim a stretch runs on from: the last one before it, else the first.
        const auto ownerAt = [&](double beat) -> const BuiltIndex::Claim& {
            // With claims that start at 0 and 32, beat 40 belongs to the one at 32; a beat before
            // the first claim goes to the first.
            auto after = std::upper_bound(claims.begin(), claims.end(), beat + kSameBeat,
                [](double b, const BuiltIndex::Claim& c) { return b < c.span.from; });
            return after == claims.begin() ? claims.front() : *std::prev(after);
        };
        if (!segment.midi) {
            std::vector<Span> found;
            for (const BuiltIndex::Claim& c : claims)
                found.push_back(c.span);
            for (const Span& rest : minus({ segment.startBeat, segment.endBeat }, merged(found)))
                if (rest.to - rest.from > kEmpty)
                    leftover(ownerAt(rest.from), rest, segment);
            continue;
        }
        // A MIDI clip is judged by its notes, not by its length, so empty beats in it leave
        // nothing over.
        const auto [first, last] = m_index.noteRange[k];
        for (int n = first; n < last; ++n) {
            BuiltIndex::Note& note = m_index.notes[size_t(n)];
            if (note.claimed)
                continue;
            const Span span { note.note.beat, note.note.beat + std::max(note.note.duration, kEmpty * 2) };
            // A note of the song's clip played where it should not be is found as the song's.
            leftover(ownerAt(span.from), span, segment);
            // Marked so that unclaimed() does not report the same note a second time.
            note.claimed = true;
        }
    }
}

// Compares one placed song with the built set: its clips and notes first, then the clicks of its
// loops, then tempo and outputs. Findings go to the song's own entry and matches to the shared
// index.
void Checker::compare(size_t i)
{
    const Song& song = m_songs[i];
    const PlaybackModel& model = *song.model;
    const std::vector<SongTrack> tracks = songTracks(model, m_choices.songs[i]);
    SongFindings& found = m_found[i];
    for (const Segment& s : model.segments()) {
        const SongTrack& t = tracks[size_t(s.track)];
        if (t.written)
            continue;
        if (s.midi)
            compareNotes(i, s, t, found);
        else
            compareAudio(i, s, t, found);
    }
    // Click loops and count-ins play only the click, written anew: it must be heard there.
    std::string click;
    // The first click track lends its name to silences found in the loops; a song without one gets
    // no such finding.
    for (const SongTrack& t : tracks)
        if (t.click && click.empty())
            click = t.name;
    for (const Window& w : song.layout.windows) {
        if (!w.controlOnly)
            continue;
        const Span span { w.dstStart, w.dstEnd() };
        std::vector<Span> clicked;
        for (const Track& t : m_built.tracks()) {
            if (!isClickName(t.name))
                continue;
            for (int k : t.segments) {
                const Segment& s = m_built.segments()[size_t(k)];
                // The list has one span, so the result has one at most, and front() below is the
                // whole overlap.
                const std::vector<Span> shared = intersect(span, { { s.startBeat, s.endBeat } });
                if (shared.empty() || length(shared) <= kSameBeat)
                    continue;
                // Clips on click tracks under a loop are claimed without a look at their audio,
                // since it need not come from the song's set.
                m_index.claimed[size_t(k)] = true;
                // `t` refers to an element of the tracks vector, so the distance from its first
                // element is the track's index.
                for (const Span& h : minus(shared.front(), m_index.silence[size_t(&t - m_built.tracks().data())]))
                    clicked.push_back(h);
            }
        }
        for (BuiltIndex::Note& n : m_index.notes)
            if (isClickName(m_built.tracks()[size_t(n.track)].name) && n.note.beat >= span.from - kSameBeat
                && n.note.beat < span.to - kSameBeat)
                n.claimed = true;
        if (click.empty())
            continue;
        // Gaps of up to half a beat between click clips are bridged, so short breaks between
        // single clicks do not read as silence.
        for (const Span& gap : minus(span, merged(clicked, 0.5)))
            if (gap.to - gap.from > kEmpty)
                found.silent[click].push_back(gap);
    }
    compareTempo(i, found);
    compareOutputs(i, tracks, found);
}

// Built audio that matched no song.
void Checker::unclaimed()
{
    // A song whose set does not read (not one the build left out, which takes no place) lies
    // somewhere between the song before it and the next: only there is what plays unknown.
    std::vector<Span> unknown;
    for (size_t i = 0; i < m_songs.size(); ++i)
        if (!m_songs[i].model && !isClickLoop(i) && !m_choices.songs[i].leftOut) {
            // With no placed song before it the unknown stretch starts at 0, and with none after
            // it there is no end.
            double from = 0;
            for (size_t k = i; k-- > 0;)
                if (m_songs[k].placed) {
                    from = m_songs[k].layout.end;
                    break;
                }
            std::optional<size_t> next = nextPlaced(i);
            unknown.push_back({ from, next ? m_songs[*next].layout.start : kInfinity });
        }
    // Click loops are not compared clip by clip, so nothing that plays during one can be called a
    // stranger.
    for (size_t i = 0; i < m_songs.size(); ++i)
        if (isClickLoop(i))
            unknown.push_back({ m_songs[i].layout.start, m_songs[i].layout.end });
    unknown = merged(unknown);
    // True only if the stretch lies wholly in the unknown spans: with 64 to 128 unknown, a clip
    // over 120 to 136 leaves 128 to 136 over and is still judged.
    const auto inUnknown = [&](double from, double to) { return minus({ from, to }, unknown).empty(); };
    for (size_t k = 0; k < m_built.segments().size(); ++k) {
        const Segment& s = m_built.segments()[k];
        const Track& t = m_built.tracks()[size_t(s.track)];
        // Notes are handled further down, and clips that some song matched, lanes the build writes
        // and clips without a file are no strangers.
        if (s.midi || m_index.claimed[k] || s.file < 0 || isWrittenLane(t.name)
            || !namesAFile(m_built.files()[size_t(s.file)].path))
            continue;
        if (!t.audibleDuring(s.startBeat, s.endBeat) || inUnknown(s.startBeat, s.endBeat))
            continue;
        m_report.findings.push_back("bar " + std::to_string(m_built.barNumber(s.startBeat)) + ", " + t.name + ": "
            + fileName(m_built.files()[size_t(s.file)].path) + " plays where no song has it");
    }
    // Notes, one finding per track and run of bars.
    std::map<int, std::vector<Span>> runs;
    for (const BuiltIndex::Note& n : m_index.notes) {
        const Track& t = m_built.tracks()[size_t(n.track)];
        if (n.claimed || isWrittenLane(t.name) || !t.audibleAt(n.note.beat + kSameBeat))
            continue;
        if (inUnknown(n.note.beat, n.note.beat + std::max(n.note.duration, kEmpty)))
            continue;
        runs[n.track].push_back({ n.note.beat, n.note.beat + std::max(n.note.duration, kEmpty) });
    }
    for (auto& [track, spans] : runs)
        for (const Span& s : merged(spans, 4.0))
            m_report.findings.push_back("bar " + std::to_string(m_built.barNumber(s.from)) + ", "
                + m_built.tracks()[size_t(track)].name + ": notes play where no song has them");
}

// Runs the steps in the order they depend on: load, place, find songs whose place is unknown,
// compare, then judge what is left and word the findings. The report is moved out at the end, so
// it is meant for one call per Checker.
Report Checker::run()
{
    m_songs.resize(m_choices.songs.size());
    for (size_t i = 0; i < m_songs.size(); ++i)
        load(i);
    place();
    // A song after an unreadable one is found by where its first sample plays.
    for (size_t i = 0; i < m_songs.size(); ++i) {
        Song& song = m_songs[i];
        // Songs that have a place, no model or no window are passed over; the last two give
        // nothing to search with.
        if (song.placed || !song.model || song.layout.windows.empty())
            continue;
        // A lower bound for the search: the song cannot start before the nearest placed song ahead
        // of it does.
        double after = 0;
        for (size_t k = i; k-- > 0;)
            if (m_songs[k].placed) {
                after = m_songs[k].layout.start;
                break;
            }
        std::optional<double> found;
        for (const Segment& s : song.model->segments()) {
            if (s.midi || s.file < 0)
                continue;
            const std::string path = cleanPath(song.model->files()[size_t(s.file)].path);
            const BuiltIndex::List* list = nullptr;
            if (auto f = m_index.byPath.find(path); f != m_index.byPath.end())
                list = &f->second;
            else if (auto n = m_index.byName.find(fileName(path)); n != m_index.byName.end())
                list = &n->second;
            if (!list)
                continue;
            const Window& first = song.layout.windows.front();
            // How far into the song the clip should start, measured through the first window. For
            // a song played whole, a clip at source beat 16 found at built beat 80 puts the song's
            // start at 64.
            const double relative = s.startBeat - first.srcStart + (first.dstStart - song.layout.start);
            for (int k : list->segments) {
                const double builtStart = m_built.segments()[size_t(k)].startBeat;
                // The list is sorted by start, so the first clip that gives a place not before
                // `after` is the earliest possible one.
                if (builtStart - relative >= after - kSameBeat) {
                    found = builtStart - relative;
                    break;
                }
            }
            if (found)
                break;
        }
        if (!found)
            continue;
        // Start, end, windows and seams move together, so the layout made by place() keeps its
        // shape.
        const double delta = *found - song.layout.start;
        song.layout.start += delta;
        song.layout.end += delta;
        for (Window& w : song.layout.windows)
            w.dstStart += delta;
        for (Span& s : song.layout.seams) {
            s.from += delta;
            s.to += delta;
        }
        song.placed = true;
        // The songs after it follow from its place again.
        double cursor = song.layout.end;
        Meter previous = song.layout.lastMeter;
        for (size_t k = i + 1; k < m_songs.size(); ++k) {
            if (m_choices.songs[k].leftOut)
                continue;
            // The chain ends at a song without a model, whose length is unknown, and at one that
            // has its place. A later song beyond it is searched by its own audio in a further
            // round of the outer loop.
            if (!m_songs[k].model || m_songs[k].placed)
                break;
            const SongTransition& t = m_choices.songs[k].transition;
            const double bar = barBeats(previous);
            double start = cursor;
            if (t.kind() == SongTransition::Kind::gap)
                start = cursor + double(t.bars()) * bar;
            else if (t.kind() == SongTransition::Kind::overlap)
                start = std::max(0.0, cursor - double(std::max<int64_t>(0, t.bars())) * bar);
            // The same rules for gap, link and overlap as in place(), applied now from a known
            // end; the difference moves the whole layout.
            const double d = start - m_songs[k].layout.start;
            Layout& l = m_songs[k].layout;
            l.start += d;
            l.end += d;
            for (Window& w : l.windows)
                w.dstStart += d;
            for (Span& s : l.seams) {
                s.from += d;
                s.to += d;
            }
            m_songs[k].placed = true;
            cursor = l.end;
            previous = l.lastMeter;
        }
    }
    // Sized once before comparing, because compare() and leftover() hold references into it.
    m_found.resize(m_songs.size());
    for (size_t i = 0; i < m_songs.size(); ++i) {
        if (isClickLoop(i))
            continue;
        if (m_choices.songs[i].leftOut) {
            if (m_songs[i].leftOutReads)
                m_found[i].early.push_back(songLabel(i) + ": left out, yet its set reads");
            continue;
        }
        if (!m_songs[i].model) {
            m_found[i].early.push_back(songLabel(i) + ": its set could not be read (" + m_songs[i].error + ")");
            continue;
        }
        if (!m_songs[i].placed) {
            m_found[i].early.push_back(songLabel(i) + ": plays nowhere in the built set");
            continue;
        }
        compare(i);
    }
    // Comes after all comparisons and before the reports: it needs the claims of all songs and
    // adds findings that report() prints.
    leftovers();
    for (size_t i = 0; i < m_songs.size(); ++i)
        report(i, m_found[i]);
    unclaimed();
    return std::move(m_report);
}

} // namespace

// One line per finding, then the notes with a prefix; an empty text means that there are neither.
std::string Report::text() const
{
    std::string out;
    for (const std::string& f : findings)
        out += f + "\n";
    for (const std::string& n : notes)
        out += "note: " + n + "\n";
    return out;
}

// Only letters and digits are kept, so "No Shift", "no-shift" and "NOSHIFT (Pad)" all match. Word
// borders are lost with the other signs.
bool isNoShiftName(const QString& name)
{
    QString letters;
    for (const QChar c : name.toLower())
        if (c.isLetterOrNumber())
            letters.append(c);
    return letters.contains(QLatin1String("noshift"));
}

Report checkEquivalence(const PlaybackModel& built, const Choices& choices)
{
    return Checker(built, choices).run();
}

// A built set that cannot be read gives a report with that one finding, so the caller handles it
// like any other difference.
Report checkEquivalence(const QString& builtSet, const Choices& choices)
{
    std::string error;
    std::optional<PlaybackModel> built = PlaybackModel::fromFile(builtSet, &error);
    if (!built) {
        Report report;
        report.findings.push_back("the built set could not be read (" + error + ")");
        return report;
    }
    return checkEquivalence(*built, choices);
}

namespace {

// The output targets of a set's return tracks; nothing when it cannot be read.
std::vector<std::string> returnTargets(const QString& set)
{
    std::vector<std::string> out;
    try {
        std::unique_ptr<ALSDocument> document = ALSDocument::load(set);
        // A return without a target adds an empty text, which then has to be found in the base
        // like any other target.
        for (const XMLElement& r : document->liveSet().firstChild("Tracks").children("ReturnTrack"))
            out.push_back(r.firstDescendant("AudioOutputRouting").value("Target").value_or(""));
    } catch (const std::exception&) {
    }
    return out;
}

} // namespace

// Tells whether the merge is expected to set the outputs, so that they can be checked. A grouped
// template rules it out and a plan settles it; otherwise each return target of the songs must
// already occur in the base. With "A" and "B" in the base, a song that uses "A" changes nothing,
// while one that uses "C" makes it false. A set that cannot be read adds no target.
bool mergeRoutesOutputs(const QString& base, const QStringList& songs, bool withPlan, bool groupedTemplate)
{
    if (groupedTemplate)
        return false;
    if (withPlan)
        return true;
    const std::vector<std::string> used = returnTargets(base);
    for (const QString& song : songs)
        for (const std::string& target : returnTargets(song))
            if (std::find(used.begin(), used.end(), target) == used.end())
                return false;
    return true;
}

// Turns a merge request into what the check expects. The numbers in `leftOut` are positions in the
// request's list, and songs left out keep their entry so that the numbering in the report stays
// the same. No arrangement is filled in, so these songs are expected whole.
Choices choicesOfRequest(const ALSMerger::MergeRequest& request, bool groupedTemplate, const std::vector<size_t>& leftOut)
{
    Choices choices;
    choices.templateRoutes = groupedTemplate;
    const auto isLeftOut = [&](size_t i) { return std::find(leftOut.begin(), leftOut.end(), i) != leftOut.end(); };
    for (size_t i = 0; i < request.songs.size(); ++i) {
        const ALSMerger::SongSpec& spec = request.songs[i];
        SongChoice song;
        song.set = spec.url;
        song.transition = spec.transition;
        song.semitones = spec.semitones;
        song.clickLoopSet = spec.isClickLoop;
        song.leftOut = isLeftOut(i);
        if (request.returnPlan) {
            // The plan is keyed by the song's position; value() gives an empty entry for a song it
            // does not mention.
            song.keptAtPitch = request.returnPlan->noShiftTracks.value(int64_t(i));
            song.direct = request.returnPlan->trackDirect.value(int64_t(i));
            song.redirected = request.returnPlan->trackOverrides.value(int64_t(i)).keys();
        }
        choices.songs.push_back(std::move(song));
    }
    // Without a template the first song the merge kept is the base.
    std::optional<size_t> baseSong;
    // The condition ends the loop at the first song kept, and with a template it does not run at
    // all.
    for (size_t i = 0; i < request.songs.size() && !request.templatePath && !baseSong; ++i)
        if (!isLeftOut(i))
            baseSong = i;
    if (request.templatePath || baseSong) {
        QStringList later;
        // The base is not compared with itself: with a template all songs kept are later ones,
        // without it only those after the base.
        for (size_t i = baseSong ? *baseSong + 1 : 0; i < request.songs.size(); ++i)
            if (!isLeftOut(i))
                later.append(request.songs[i].url);
        if (mergeRoutesOutputs(request.templatePath.value_or(baseSong ? request.songs[*baseSong].url : QString()), later,
                request.returnPlan.has_value(), groupedTemplate)) {
            // Left unset otherwise, and compareOutputs() then judges no output names.
            choices.routing = request.routing;
            // Without a plan the returns carry the stems output; with one, the finals' own.
            choices.checkStems = !request.returnPlan;
        }
    }
    return choices;
}

// Rebuilds the choices from the card stored in a project folder. Each failure returns nothing and
// leaves its reason in `error`, if the caller passed one. Routing is not filled in here, so output
// names are not checked on this way.
std::optional<ProjectChoices> choicesOfProject(const QString& project, std::string* error)
{
    const auto fail = [&](const std::string& reason) -> std::optional<ProjectChoices> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (!QFileInfo(project).isDir())
        return fail(project.toStdString() + ": no such project folder");
    const std::optional<SetCard> card = SetCard::read(project);
    if (!card)
        return fail(SetCard::cardFileURL(project).toStdString() + ": no readable set card");
    // QDir::Time sorts the newest first, so the set changed last is taken as the built one.
    const QStringList sets = QDir(project).entryList({ QStringLiteral("*.als") }, QDir::Files, QDir::Time);
    if (sets.isEmpty())
        return fail(project.toStdString() + ": no Live set in the project");
    ProjectChoices out;
    out.builtSet = QDir(project).filePath(sets.front());
    for (const SetCard::Entry& entry : card->entries) {
        SongChoice song;
        song.transition = entry.transition.value_or(SongTransition());
        song.semitones = entry.transpose;
        song.sections = entry.sections;
        song.viaAbleSet = entry.viaAbleSet;
        song.clickLoop = entry.clickLoop;
        song.leftOut = entry.leftOut;
        if (entry.copy)
            song.set = QDir(project).filePath(*entry.copy);
        // The copy in the project comes first; the original place is tried only when that copy is
        // not a file. If neither works, the path stays as it is and load() puts the failure in the
        // report.
        if (!QFileInfo(song.set).isFile() && entry.url) {
            if (std::optional<QString> path = SetCard::pathOfUrlText(*entry.url))
                song.set = *path;
        }
        // The map is needed only to lay out an arrangement, so the song's card is not read for
        // songs played whole. Without a readable card the map stays empty and arrangedWindows()
        // passes over the map sections.
        if (!song.sections.empty()) {
            if (std::optional<TemplateSongBuilder::SongCard> songCard = TemplateSongBuilder::readCard(song.set))
                song.map = songCard->songMap;
        }
        out.choices.songs.push_back(std::move(song));
    }
    return out;
}

} // namespace playback
