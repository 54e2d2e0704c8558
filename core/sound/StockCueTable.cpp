#include "sound/StockCueTable.h"

namespace StockCueTable {

namespace {

struct Row {
    std::string_view name;
    Group group;
};

// The default pad order: the cue groups of the default sound library, each numbered section
// right after its plain form, the count words last. "EXHORTAION" (a misspelling kept for old
// recordings) and the count-in clips have no pad of their own.
constexpr Row kRows[] = {
    { "INTRO", Group::structure },
    { "VERSE", Group::structure },
    { "VERSE 1", Group::structure },
    { "VERSE 2", Group::structure },
    { "VERSE 3", Group::structure },
    { "VERSE 4", Group::structure },
    { "VERSE 5", Group::structure },
    { "VERSE 6", Group::structure },
    { "PRE-CHORUS", Group::structure },
    { "PRE-CHORUS 1", Group::structure },
    { "PRE-CHORUS 2", Group::structure },
    { "PRE-CHORUS 3", Group::structure },
    { "PRE-CHORUS 4", Group::structure },
    { "CHORUS", Group::structure },
    { "CHORUS 1", Group::structure },
    { "CHORUS 2", Group::structure },
    { "CHORUS 3", Group::structure },
    { "CHORUS 4", Group::structure },
    { "CHORUS 5", Group::structure },
    { "POST-CHORUS", Group::structure },
    { "REFRAIN", Group::structure },
    { "REFRAIN 1", Group::structure },
    { "REFRAIN 2", Group::structure },
    { "REFRAIN 3", Group::structure },
    { "REFRAIN 4", Group::structure },
    { "BRIDGE", Group::structure },
    { "BRIDGE 1", Group::structure },
    { "BRIDGE 2", Group::structure },
    { "BRIDGE 3", Group::structure },
    { "BRIDGE 4", Group::structure },
    { "BRIDGE 5", Group::structure },
    { "BRIDGE 6", Group::structure },
    { "TAG", Group::structure },
    { "TAG 1", Group::structure },
    { "TAG 2", Group::structure },
    { "VAMP", Group::structure },
    { "TURNAROUND", Group::structure },
    { "INTERLUDE", Group::structure },
    { "INSTRUMENTAL", Group::structure },
    { "BREAKDOWN", Group::structure },
    { "SOLO", Group::structure },
    { "OUTRO", Group::structure },
    { "ENDING", Group::structure },
    { "BIG ENDING", Group::structure },
    { "BUILD", Group::performance },
    { "BUILD MORE", Group::performance },
    { "SLOWLY BUILD", Group::performance },
    { "CONTINUE TO BUILD", Group::performance },
    { "ALL IN", Group::performance },
    { "FULL BAND", Group::performance },
    { "HITS", Group::performance },
    { "HOLD", Group::performance },
    { "SOFTLY", Group::performance },
    { "SWELL", Group::performance },
    { "BREAK", Group::performance },
    { "LAST TIME", Group::performance },
    { "KEY CHANGE UP", Group::performance },
    { "KEY CHANGE DOWN", Group::performance },
    { "ACAPELLA", Group::performance },
    { "AD LIB", Group::performance },
    { "RAP", Group::performance },
    { "WORSHIP FREELY", Group::performance },
    { "EXHORTATION", Group::performance },
    { "DRUMS IN", Group::instruments },
    { "DRUMS", Group::instruments },
    { "DRUM SOLO", Group::instruments },
    { "KICK", Group::instruments },
    { "CYMBALS", Group::instruments },
    { "BASS", Group::instruments },
    { "GUITAR IN", Group::instruments },
    { "KEYS", Group::instruments },
    { "BGVS IN", Group::instruments },
    { "ONE", Group::count },
    { "TWO", Group::count },
    { "THREE", Group::count },
    { "FOUR", Group::count },
    { "FIVE", Group::count },
    { "SIX", Group::count },
    { "SEVEN", Group::count },
    { "EIGHT", Group::count },
};

} // namespace

const std::vector<Cue>& guideCues()
{
    static const std::vector<Cue> cues = [] {
        std::vector<Cue> list;
        int note = firstGuideNote;
        for (const Row& row : kRows)
            list.push_back({ row.name, note++, row.group });
        return list;
    }();
    return cues;
}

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
    return 13;
}

const std::array<CountIn, 2>& countIns()
{
    static const std::array<CountIn, 2> list { {
        { "COUNTIN 4/4", 4, 4 },
        { "COUNTIN 6/8", 6, 8 },
    } };
    return list;
}

QString guideSampleRelativePath(std::string_view cue)
{
    return QStringLiteral("ZelkCore/Guide Samples/") + QString::fromUtf8(guideFamily.data(), qsizetype(guideFamily.size()))
        + QStringLiteral("/MAIN/") + QString::fromUtf8(cue.data(), qsizetype(cue.size())) + QStringLiteral(".wav");
}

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

QString clickSampleRelativePath(const ClickPad& pad)
{
    return QStringLiteral("ZelkCore/Click Samples/") + QString::fromUtf8(clickFamily.data(), qsizetype(clickFamily.size()))
        + QStringLiteral("/") + QString::fromUtf8(pad.sample.data(), qsizetype(pad.sample.size()));
}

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
