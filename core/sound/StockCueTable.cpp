/*
 * Holds the stock cue, count-in, click pad and palette data as constant tables, and builds sample
 * paths from the names in them. The guide cue rows carry no notes: guideCues numbers them by
 * position on first use, and guideNote searches that numbered list. The getters hand out
 * references to function-local statics, which are built once and then stay unchanged, so callers
 * may keep them. Their string views point at literals and never dangle. The path functions only
 * join text; they neither look a cue up in the table nor touch the disk.
 */
#include "sound/StockCueTable.h"

namespace StockCueTable {

namespace {

// A cue before it has a note. The note follows from the row's place in kRows, so inserting or
// moving a row renumbers the pads after it.
struct Row {
    std::string_view name;
    std::string_view spoken;
    Group group;
};

// The default pad order: the cue groups of the default sound library, each numbered section
// right after its plain form, the count words last. "EXHORTAION" (a misspelling kept for old
// recordings) and the count-in clips have no pad of their own.
constexpr Row kRows[] = {
    { "INTRO", "intro", Group::structure },
    { "VERSE", "verse", Group::structure },
    { "VERSE 1", "verse one", Group::structure },
    { "VERSE 2", "verse two", Group::structure },
    { "VERSE 3", "verse three", Group::structure },
    { "VERSE 4", "verse four", Group::structure },
    { "VERSE 5", "verse five", Group::structure },
    { "VERSE 6", "verse six", Group::structure },
    { "PRE-CHORUS", "pre chorus", Group::structure },
    { "PRE-CHORUS 1", "pre chorus one", Group::structure },
    { "PRE-CHORUS 2", "pre chorus two", Group::structure },
    { "PRE-CHORUS 3", "pre chorus three", Group::structure },
    { "PRE-CHORUS 4", "pre chorus four", Group::structure },
    { "CHORUS", "chorus", Group::structure },
    { "CHORUS 1", "chorus one", Group::structure },
    { "CHORUS 2", "chorus two", Group::structure },
    { "CHORUS 3", "chorus three", Group::structure },
    { "CHORUS 4", "chorus four", Group::structure },
    { "CHORUS 5", "chorus five", Group::structure },
    { "POST-CHORUS", "post chorus", Group::structure },
    { "REFRAIN", "refrain", Group::structure },
    { "REFRAIN 1", "refrain one", Group::structure },
    { "REFRAIN 2", "refrain two", Group::structure },
    { "REFRAIN 3", "refrain three", Group::structure },
    { "REFRAIN 4", "refrain four", Group::structure },
    { "BRIDGE", "bridge", Group::structure },
    { "BRIDGE 1", "bridge one", Group::structure },
    { "BRIDGE 2", "bridge two", Group::structure },
    { "BRIDGE 3", "bridge three", Group::structure },
    { "BRIDGE 4", "bridge four", Group::structure },
    { "BRIDGE 5", "bridge five", Group::structure },
    { "BRIDGE 6", "bridge six", Group::structure },
    { "TAG", "tag", Group::structure },
    { "TAG 1", "tag one", Group::structure },
    { "TAG 2", "tag two", Group::structure },
    { "VAMP", "vamp", Group::structure },
    { "TURNAROUND", "turnaround", Group::structure },
    { "INTERLUDE", "interlude", Group::structure },
    { "INSTRUMENTAL", "instrumental", Group::structure },
    { "BREAKDOWN", "breakdown", Group::structure },
    { "SOLO", "solo", Group::structure },
    { "OUTRO", "outro", Group::structure },
    { "ENDING", "ending", Group::structure },
    { "BIG ENDING", "big ending", Group::structure },
    { "BUILD", "build", Group::performance },
    { "BUILD MORE", "build more", Group::performance },
    { "SLOWLY BUILD", "slowly build", Group::performance },
    { "CONTINUE TO BUILD", "continue to build", Group::performance },
    { "ALL IN", "all in", Group::performance },
    { "FULL BAND", "full band", Group::performance },
    { "HITS", "hits", Group::performance },
    { "HOLD", "hold", Group::performance },
    { "SOFTLY", "softly", Group::performance },
    { "SWELL", "swell", Group::performance },
    { "BREAK", "break", Group::performance },
    { "LAST TIME", "last time", Group::performance },
    { "KEY CHANGE UP", "key change up", Group::performance },
    { "KEY CHANGE DOWN", "key change down", Group::performance },
    { "ACAPELLA", "a cappella", Group::performance },
    { "AD LIB", "ad lib", Group::performance },
    { "RAP", "rap", Group::performance },
    { "WORSHIP FREELY", "worship freely", Group::performance },
    { "EXHORTATION", "exhortation", Group::performance },
    { "DRUMS IN", "drums in", Group::instruments },
    { "DRUMS", "drums", Group::instruments },
    { "DRUM SOLO", "drum solo", Group::instruments },
    { "KICK", "kick", Group::instruments },
    { "CYMBALS", "cymbals", Group::instruments },
    { "BASS", "bass", Group::instruments },
    { "GUITAR IN", "guitar in", Group::instruments },
    { "KEYS", "keys", Group::instruments },
    { "BGVS IN", "backing vocals in", Group::instruments },
    { "ONE", "one", Group::count },
    { "TWO", "two", Group::count },
    { "THREE", "three", Group::count },
    { "FOUR", "four", Group::count },
    { "FIVE", "five", Group::count },
    { "SIX", "six", Group::count },
    { "SEVEN", "seven", Group::count },
    { "EIGHT", "eight", Group::count },
};

} // namespace

// Numbers the rows from firstGuideNote: INTRO is 36, VERSE 37, VERSE 1 38, and the 80th row,
// EIGHT, is 115. MIDI notes end at 127, so the table has room for twelve more rows.
const std::vector<Cue>& guideCues()
{
    static const std::vector<Cue> cues = [] {
        std::vector<Cue> list;
        int note = firstGuideNote;
        for (const Row& row : kRows)
            list.push_back({ row.name, row.spoken, note++, row.group });
        return list;
    }();
    return cues;
}

// Compares byte for byte, so "VERSE 1" gives 38 while "Verse 1" gives nothing. The count-in names
// give nothing either, as they are not in kRows.
std::optional<int> guideNote(std::string_view name)
{
    for (const Cue& cue : guideCues()) {
        if (cue.name == name)
            return cue.note;
    }
    return std::nullopt;
}

int groupColor(Group group)
{
    // The colours of the default cue groups.
    switch (group) {
    case Group::structure:
        return 13;
    case Group::performance:
        return 5;
    case Group::instruments:
        return 9;
    case Group::count:
        return 41;
    }
    // Reached only with a value outside the four enumerators, which then gets the structure
    // colour.
    return 13;
}

// The spoken text has as many words as the numerator, one for each beat of the bar: six for 6/8.
const std::array<CountIn, 2>& countIns()
{
    static const std::array<CountIn, 2> list { {
        { "COUNTIN 4/4", "one, two, three, four", 4, 4 },
        { "COUNTIN 6/8", "one, two, three, four, five, six", 6, 8 },
    } };
    return list;
}

QString sampleBaseName(std::string_view cue)
{
    // The view need not end in a null byte, so its length is passed along. A "/" left in the name
    // would be read as a folder separator; "COUNTIN 6/8" becomes "COUNTIN 6-8".
    return QString::fromUtf8(cue.data(), qsizetype(cue.size())).replace(QLatin1Char('/'), QLatin1Char('-'));
}

// Only the cue goes through sampleBaseName. The "/" in guideFamily stays, since it stands for two
// folder levels.
QString guideSampleRelativePath(std::string_view cue)
{
    return QStringLiteral("ZelkCore/Guide Samples/") + QString::fromUtf8(guideFamily.data(), qsizetype(guideFamily.size()))
        + QStringLiteral("/MAIN/") + sampleBaseName(cue) + QStringLiteral(".wav");
}

// These notes are written out, not counted. They overlap the guide cues' 36 to 39, so a note alone
// does not tell a click pad from a cue pad.
const std::array<ClickPad, 4>& clickPads()
{
    static const std::array<ClickPad, 4> pads { {
        { "ACCENT", 36, "accents", "Accent.wav" },
        { "QUARTER", 37, "quarter", "Quarter.wav" },
        { "EIGHTH", 38, "eighth", "Eighth.wav" },
        { "SIXTEENTH", 39, "sixteenth", "Sixteenth.wav" },
    } };
    return pads;
}

// The sample name already ends in ".wav", so no extension is added here, unlike in
// guideSampleRelativePath.
QString clickSampleRelativePath(const ClickPad& pad)
{
    return QStringLiteral("ZelkCore/Click Samples/") + QString::fromUtf8(clickFamily.data(), qsizetype(clickFamily.size()))
        + QStringLiteral("/") + QString::fromUtf8(pad.sample.data(), qsizetype(pad.sample.size()));
}

// These colours are separate from groupColor: CHORUS is 14 here, while its cue belongs to the
// structure group with 13. Kinds are unnumbered, so "VERSE 2" has no entry of its own. The array
// size is part of the return type, so a new kind needs the count changed in the header too; a
// count larger than the list would leave entries with an empty kind and colour 12.
const std::array<SectionColor, 17>& sectionPalette()
{
    static const std::array<SectionColor, 17> palette { {
        { "INTRO", 26 },
        { "VERSE", 16 },
        { "PRE-CHORUS", 3 },
        { "CHORUS", 14 },
        { "POST-CHORUS", 4 },
        { "REFRAIN", 15 },
        { "BRIDGE", 9 },
        { "BREAK", 20 },
        { "BREAKDOWN", 21 },
        { "TURNAROUND", 7 },
        { "INTERLUDE", 22 },
        { "INSTRUMENTAL", 23 },
        { "TAG", 2 },
        { "VAMP", 5 },
        { "OUTRO", 27 },
        { "ENDING", 25 },
        { "COUNT-IN", 59 },
    } };
    return palette;
}

} // namespace StockCueTable
