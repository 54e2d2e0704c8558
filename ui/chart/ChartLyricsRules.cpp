// The chart lyrics sheet's rules over plain values: which lanes it suggests, offers, checks and
// hands back.
#include "ui/chart/ChartLyricsSheet.h"

#include "chart/ChartPatterns.h"
#include "document/LyricLanes.h"
#include "lanes/LyricClips.h"

#include <QFileInfo>
#include <QRegularExpression>

using TemplateSongBuilder::lyricLaneKey;

namespace {

const QString lyricsName = QStringLiteral("Lyrics");
const QString chordsName = QStringLiteral("Chords");
const QString numbersName = QStringLiteral("Numbers");

// Returns the name as the list spells it, not the key, since callers go on to compare or store
// exact names. The first match wins.
std::optional<QString> firstWithKey(const QStringList& names, const QString& key)
{
    for (const QString& name : names)
        if (lyricLaneKey(name) == key)
            return name;
    return std::nullopt;
}

// A new lane checked while the lanes were read whose row the set's own lane now disables: it
// could no longer be unchecked, and would make a second lane of one name.
ChartLyricsSheet::LaneChoice withoutTakenNewLanes(ChartLyricsSheet::LaneChoice choice, const QStringList& existing)
{
    for (auto it = choice.newLanes.begin(); it != choice.newLanes.end();)
        if (firstWithKey(existing, lyricLaneKey(*it)))
            it = choice.newLanes.erase(it);
        else
            ++it;
    return choice;
}

} // namespace

// Decides by majority among the bracketed chords, with the arrow tokens left out of the count. No
// chords at all gives the lyrics lane. Letters need more than half: [G] [C] [1] has 3 tokens and 2
// letters, 3 < 4, so Chords; [G] [1] is a tie, 2 < 2 fails, so Numbers.
QString ChartLyricsSheet::suggestedLane(const QString& text)
{
    static const QRegularExpression letterChord(QStringLiteral("^[A-G]"));
    qsizetype tokens = 0;
    qsizetype letters = 0;
    for (const QString& token : ChartParser::bracketedChords(text)) {
        if (token == QLatin1String(">") || token == QLatin1String("<"))
            continue;
        ++tokens;
        if (letterChord.match(token).hasMatch())
            ++letters;
    }
    if (tokens == 0)
        return lyricsName;
    return tokens < 2 * letters ? chordsName : numbersName;
}

// Lyrics is the fallback kind: a custom name with neither word in its key counts as a lyrics lane,
// and importResult then strips its chords unless an earlier import says otherwise.
bool ChartLyricsSheet::isLyricsLane(const QString& name)
{
    const QString key = lyricLaneKey(name);
    return !key.contains(QLatin1String("chord")) && !key.contains(QLatin1String("number"));
}

// The three standard names are offered even when the set has them; the sheet disables those rows.
// An edited chart adds its earlier lanes that are neither standard nor in the set, so an earlier
// "Harmony" lane missing from the set gives Lyrics, Chords, Numbers, Harmony.
QStringList ChartLyricsSheet::newLaneChoices(const std::optional<LoopLyrics>& editing, const QStringList& existing)
{
    QStringList choices { lyricsName, chordsName, numbersName };
    if (!editing)
        return choices;
    for (const auto& lane : editing->chartLanes) {
        const QString key = lyricLaneKey(lane.name);
        if (!firstWithKey(choices, key) && !firstWithKey(existing, key))
            choices << lane.name;
    }
    return choices;
}

QString ChartLyricsSheet::newLaneHelp(const QString& name)
{
    const QString key = lyricLaneKey(name);
    if (key == QLatin1String("lyrics"))
        return QStringLiteral("Lyrics only, chords are stripped. Made in the set as “Lyrics +LYRICS”.");
    if (key == QLatin1String("chords"))
        return QStringLiteral("Letter chords kept inline (e.g. [G], [F#m]). Made in the set as “Chords +LYRICS”.");
    if (key == QLatin1String("numbers"))
        return QStringLiteral(
            "Nashville number chords kept inline (e.g. [1], [4/1]). Made in the set as “Numbers +LYRICS”.");
    // This lane is built only to ask for the track name it would get; it is not kept.
    const LoopLyrics::ChartLane lane(name, ChartContent::lyrics);
    return QStringLiteral("Made in the set as “") + TemplateSongBuilder::trackName(lane) + QStringLiteral("”.");
}

QString ChartLyricsSheet::existingLaneHelp(const QString& name)
{
    return QStringLiteral("A “") + name + QStringLiteral("” lane already exists. Check it above.");
}

std::optional<QString> ChartLyricsSheet::existingLaneFor(const QString& name, const QStringList& existing)
{
    return firstWithKey(existing, lyricLaneKey(name));
}

// Works out which boxes start checked once the set's lanes are known. An edit brings back its
// earlier lanes on top of the current choice. Otherwise one lane is picked from the text: the
// suggested new lane when the set has none, else the best match among the existing ones.
ChartLyricsSheet::LaneChoice ChartLyricsSheet::defaultChoice(const std::optional<LoopLyrics>& editing,
    const QStringList& existing, const QString& bodyText, LaneChoice current)
{
    if (editing && !editing->chartLanes.empty()) {
        const QStringList choices = newLaneChoices(editing, existing);
        for (const auto& lane : editing->chartLanes) {
            const QString key = lyricLaneKey(lane.name);
            if (auto name = firstWithKey(existing, key))
                current.selectedTracks.insert(*name);
            else
                current.newLanes.insert(firstWithKey(choices, key).value_or(lane.name));
        }
        return withoutTakenNewLanes(current, existing);
    }
    const QString suggestion = suggestedLane(bodyText);
    if (existing.isEmpty()) {
        current.newLanes = { suggestion };
        return current;
    }
    current = withoutTakenNewLanes(current, existing);
    const QString wanted = suggestion.toLower();
    std::optional<QString> chosen;
    // A partial match is enough: a suggestion of Chords picks an existing "Piano Chords".
    for (const QString& name : existing)
        if (lyricLaneKey(name).contains(wanted)) {
            chosen = name;
            break;
        }
    // A lyrics suggestion also accepts a lane of another name, as long as it is not a chord or
    // number lane.
    if (!chosen && suggestion == lyricsName)
        for (const QString& name : existing)
            if (isLyricsLane(name)) {
                chosen = name;
                break;
            }
    // The first lane is the last resort; the empty list has already returned above, so constFirst
    // has something to give.
    current.selectedTracks = { chosen.value_or(existing.constFirst()) };
    return current;
}

// Names with the same key collapse into one, keeping the first spelling and the order of first
// appearance.
QStringList ChartLyricsSheet::mergedLaneNames(const std::vector<QStringList>& namesPerSource)
{
    QStringList names;
    QSet<QString> keys;
    for (const QStringList& source : namesPerSource)
        for (const QString& name : source) {
            const QString key = lyricLaneKey(name);
            if (keys.contains(key))
                continue;
            keys.insert(key);
            names << name;
        }
    return names;
}

// Runs on a worker thread, so it is given its paths and touches no member of the sheet. Repeats
// are found by absolute path, which also catches one file named in two ways.
QStringList ChartLyricsSheet::readLaneNames(const QStringList& laneSources)
{
    std::vector<QStringList> perSource;
    QSet<QString> seen;
    for (const QString& path : laneSources) {
        const QString file = QFileInfo(path).absoluteFilePath();
        if (seen.contains(file))
            continue; // the running order names one song's set once per appearance
        seen.insert(file);
        QStringList names;
        for (const auto& lane : TemplateSongBuilder::readLyricClips(path))
            names << lane.name;
        perSource.push_back(names);
    }
    return mergedLaneNames(perSource);
}

// An edit starts from its stored chart text, so earlier corrections are not replaced by a fresh
// parse.
QString ChartLyricsSheet::initialBody(const ParsedChart& parsed, const std::optional<LoopLyrics>& editing)
{
    if (editing && editing->chart)
        return *editing->chart;
    return parsed.body;
}

// Falls from the chart's own title to the edited loop's, then to the file name without its last
// extension ("My.Song.pdf" gives "My.Song"), then to a fixed word. A title of blanks counts as
// none.
QString ChartLyricsSheet::importTitle(const std::optional<QString>& chartTitle,
    const std::optional<LoopLyrics>& editing, const std::optional<QString>& sourcePath)
{
    const QString own = chartTitle.value_or(QString()).trimmed();
    if (!own.isEmpty())
        return own;
    if (editing)
        return editing->title;
    if (!sourcePath)
        return QStringLiteral("Chart");
    return QFileInfo(*sourcePath).completeBaseName();
}

// Unlike importTitle it does not fall back to the file name, so the result can be empty.
std::optional<QString> ChartLyricsSheet::shownTitle(const ParsedChart& parsed,
    const std::optional<LoopLyrics>& editing)
{
    if (parsed.title && !parsed.title->trimmed().isEmpty())
        return parsed.title;
    if (editing)
        return editing->title;
    return parsed.title;
}

bool ChartLyricsSheet::canImport(const QString& bodyText, const QSet<QString>& selectedTracks,
    const QSet<QString>& newLanes)
{
    return !bodyText.trimmed().isEmpty() && !(selectedTracks.isEmpty() && newLanes.isEmpty());
}

// Walks the ordered lists and uses the sets only for membership, since a QSet has no order of its
// own. Existing lanes come first, then new ones; a checked name that is in neither list is
// dropped.
TemplateSongBuilder::LoopLyrics ChartLyricsSheet::importResult(const ImportInput& input)
{
    const std::vector<LoopLyrics::ChartLane> old = input.editing ? input.editing->chartLanes
                                                                 : std::vector<LoopLyrics::ChartLane> {};
    // A lane the earlier import already filled keeps its content setting, matched by key; the
    // name's kind decides only for the others.
    const auto lane = [&old](const QString& name) {
        const QString key = lyricLaneKey(name);
        for (const auto& before : old)
            if (lyricLaneKey(before.name) == key)
                return LoopLyrics::ChartLane(name, before.content);
        return LoopLyrics::ChartLane(name, isLyricsLane(name) ? ChartContent::lyrics : ChartContent::both);
    };
    std::vector<LoopLyrics::ChartLane> lanes;
    for (const QString& name : input.existing)
        if (input.selectedTracks.contains(name))
            lanes.push_back(lane(name));
    for (const QString& name : newLaneChoices(input.editing, input.existing))
        if (input.newLanes.contains(name))
            lanes.push_back(lane(name));
    // The chart's overall content follows its first lane: with Chords first and no earlier setting
    // it is both, with no lanes it is lyrics.
    const ChartContent content = lanes.empty() ? ChartContent::lyrics : lanes.front().content;
    return LoopLyrics(input.bodyText, input.title, content, std::move(lanes), input.sourcePath);
}

// A chart that gives only a key shows the option only when the receiver can take a key.
bool ChartLyricsSheet::showsSongInfo(const ParsedChart& parsed, bool hasCallback, bool songInfoHasKey)
{
    return hasCallback && (parsed.bpm || parsed.timeSig || (songInfoHasKey && parsed.key));
}

QString ChartLyricsSheet::songInfoLabel(bool songInfoHasKey)
{
    return songInfoHasKey ? QStringLiteral("Set the loop's tempo, time & key from the chart")
                          : QStringLiteral("Set the loop's tempo & time from the chart");
}

// Must agree with ChartImportPanesView::isPdf: this one decides whether the header has the switch,
// that one whether the switch can show a pane.
bool ChartLyricsSheet::isPdfPath(const std::optional<QString>& path)
{
    return path && QFileInfo(*path).suffix().toLower() == QLatin1String("pdf");
}
