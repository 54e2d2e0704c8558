/*
 * Rewrites the names of title locators in a session's XML, together with the title-lane clips that
 * start in each title's span. titleLocators puts the titles in time order, songRanges turns that
 * list into spans, and LaneClips edits the clips inside one span. The passes over a whole set walk
 * locators and spans with one index, so the two lists must keep the same order and length. Changes
 * go straight into the tree, and the returned counts of changed names tell retitleFile whether
 * there is anything to save.
 */
#include "library/SetRetitling.h"

#include "document/ALSDocument.h"
#include "document/MasterTrackReaders.h"
#include "document/TempoMap.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/FolderName.h"
#include "library/TitleLane.h"
#include "library/TitleTags.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <unordered_map>

namespace SetTitles {

namespace {

// Added to a locator's time before tempo and meter are looked up, so an event on the locator's own
// beat still counts when the two stored numbers differ by rounding. A locator at 16 looks up
// 16.000001, which takes in an event at 16.0000005.
constexpr double kAfterLocator = 0.000001;

QString nameOf(const XMLElement& element)
{
    return clipName(element);
}

bool setName(const XMLElement& element, const QString& name)
{
    return setClipName(element, name);
}

// The lane passes over one song's range: clips starting in [start - 0.001, end - 0.001).
class LaneClips {
public:
    explicit LaneClips(const XMLElement& root) : m_lane(root) {}

    // newName gets the old name and answers nullopt to leave the clip alone. A clip counts only
    // when its name, read back after the write, differs from the old one.
    int64_t rename(double start, double end, const std::function<std::optional<QString>(const QString&)>& newName) const
    {
        int64_t count = 0;
        // Both ends move down by the same slack, so neighbouring spans neither overlap nor leave a
        // gap. With titles at 0 and 16, a clip at 15.9995 goes to the second song, not the first.
        m_lane.forEachIn(start - kLaneSlack, end - kLaneSlack, [&](const XMLElement& clip) {
            const QString old = nameOf(clip);
            const std::optional<QString> renamed = newName(old);
            if (renamed && *renamed != old && setName(clip, *renamed) && nameOf(clip) != old)
                ++count;
        });
        return count;
    }

    int64_t stripTags(double start, double end) const
    {
        return rename(start, end, [](const QString& old) { return std::optional<QString>(withoutTags(old)); });
    }

    // A clip without a colour attribute answers nullopt and keeps its name, so a plain lane text
    // never gains a colour here.
    int64_t recolor(const std::optional<QString>& color, double start, double end) const
    {
        return rename(start, end, [&](const QString& old) -> std::optional<QString> {
            if (!hasColorAttribute(old))
                return std::nullopt;
            return withColor(old, color);
        });
    }

    int64_t tag(bool tagsInTitles, const QStringList& tags, double start, double end) const
    {
        return rename(start, end, [&](const QString& old) { return std::optional<QString>(taggedLaneText(old, tagsInTitles, tags)); });
    }

private:
    TitleLane m_lane;
};

// The text before the first "{", trimmed, and the rest from the "{" on.
std::pair<QString, QString> headAndBraces(const QString& name)
{
    // "Blue  {Am} x" splits into "Blue" and "{Am} x". The space before the brace is lost, so
    // callers put one back when they join the parts, and a name that starts with the brace gives
    // an empty head.
    const qsizetype open = name.indexOf(QLatin1Char('{'));
    return { tressom::trimSpacesTabs(name.left(open)), name.mid(open) };
}

// A name that parseTitle cannot read answers false, so the passes below treat it as a song and not
// as a click loop.
bool isClickLoopName(const QString& name)
{
    const std::optional<TitleParts> parts = parseTitle(name);
    return parts && parts->clickLoop;
}

} // namespace

double locatorTime(const XMLElement& locator)
{
    const char* text = locator.firstChild("Time").attributeOrNull("Value");
    // A NaN is turned into 0 like unreadable text, because the sort in titleLocators and the range
    // comparisons need times that can be ordered.
    const std::optional<double> t = text ? tressom::parseDouble(std::string_view(text)) : std::nullopt;
    return t && !std::isnan(*t) ? *t : 0.0;
}

std::vector<XMLElement> titleLocators(const XMLElement& root)
{
    std::vector<std::pair<double, XMLElement>> found;
    const XMLElement locators = root.firstChild("LiveSet").firstChild("Locators").firstChild("Locators");
    if (!locators)
        return {};
    for (const XMLElement& locator : locators.children("Locator"))
        if (isTitleLocatorName(nameOf(locator)))
            found.push_back({ locatorTime(locator), locator });
    // Compares the times alone; locators at the same time keep their document order, which decides
    // which of them gets the earlier song row in retitle.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<XMLElement> out;
    out.reserve(found.size());
    for (const auto& f : found)
        out.push_back(f.second);
    return out;
}

// Expects the locators in time order, as titleLocators gives them. Titles at 8 and 40 give
// (lowest, 40) and (40, highest), so lane clips before beat 8 belong to the first song. Two titles
// at the same time leave the earlier one an empty span, unless it is the first.
std::vector<std::pair<double, double>> songRanges(const std::vector<XMLElement>& locators)
{
    std::vector<std::pair<double, double>> out;
    out.reserve(locators.size());
    for (size_t i = 0; i < locators.size(); ++i) {
        const double start = i == 0 ? std::numeric_limits<double>::lowest() : locatorTime(locators[i]);
        const double end = i + 1 < locators.size() ? locatorTime(locators[i + 1]) : std::numeric_limits<double>::max();
        out.push_back({ start, end });
    }
    return out;
}

// Takes each title apart, fills its gaps from the matching song row, looks up the tempo and meter
// at its time and composes the name again. The numbers in untagged and the keys of colors are
// indexes into songs, not into the locators.
int64_t retitle(const XMLElement& root, const SongTitleFields& fields, const std::vector<SongRow>& songs,
    bool tagsInTitles, const std::set<int64_t>& untagged, bool laneMatchesTitle, const std::map<int64_t, QString>& colors)
{
    const std::vector<XMLElement> locators = titleLocators(root);
    if (locators.empty())
        return 0;
    const std::vector<std::pair<double, double>> ranges = songRanges(locators);
    const LaneClips lane(root);

    // Read once per retitle, and only when shown.
    std::optional<TempoMap> tempoMap;
    std::vector<TemplateSongBuilder::MeterEvent> meters;
    // When neither is shown, the map and the meter list stay empty and the lookups below are
    // skipped, so composeTitle gets no tempo and no time signature.
    if (fields.tempo || fields.time) {
        TemplateSongBuilder::TempoAndMeterEvents events = TemplateSongBuilder::readTempoAndMeterEvents(root);
        tempoMap = TempoMap::fromEvents(events.tempo, TempoMap::defaultBPM);
        meters = std::move(events.meter);
    }

    // The entries still free per match key, in running order.
    std::unordered_map<QString, std::deque<int64_t>> remaining;
    // Rows with the same match key queue up, so repeated titles take them in turn. If rows 0 and 3
    // are both "Intro", the first "Intro" locator gets row 0, the second row 3, and a third finds
    // the queue empty and keeps what its name holds.
    for (size_t j = 0; j < songs.size(); ++j)
        remaining[titleMatchKey(songs[j].displayName)].push_back(int64_t(j));

    int64_t count = 0;
    for (size_t i = 0; i < locators.size(); ++i) {
        const QString name = nameOf(locators[i]);
        const std::optional<TitleParts> parts = parseTitle(name);
        // A name that cannot be parsed stays as it is, but its locator still bounds the
        // neighbouring spans.
        if (!parts)
            continue;
        QString title = parts->title;
        std::optional<QString> artist = parts->artist;
        std::optional<QString> key = parts->key;

        // Click loops take no row from the queues, so they cannot shift the rows of the songs
        // after them, and their title and lane clips stay untouched.
        if (!parts->clickLoop) {
            bool tagsOut = !tagsInTitles;
            auto found = remaining.find(titleMatchKey(title));
            if (found != remaining.end() && !found->second.empty()) {
                const int64_t j = found->second.front();
                found->second.pop_front();
                const SongRow& song = songs[size_t(j)];
                // An artist or key already in the name wins over the one in the row.
                if (!artist)
                    artist = song.artist;
                if (!key)
                    key = song.keyLabel;
                // An empty text is passed on as no colour, while a row without an entry leaves the
                // title's colour alone.
                if (auto color = colors.find(j); color != colors.end())
                    title = withColor(title, color->second.isEmpty() ? std::nullopt : std::optional<QString>(color->second));
                // One song can lose its tags while the set shows them. A title without a row
                // follows the set-wide setting alone.
                tagsOut = tagsOut || untagged.count(j) > 0;
            }
            if (tagsOut) {
                title = withoutTags(title);
                if (laneMatchesTitle)
                    count += lane.stripTags(ranges[i].first, ranges[i].second);
            }
        }

        const double t = locatorTime(locators[i]) + kAfterLocator;
        std::optional<double> tempo;
        std::optional<TimeSignature> time;
        if (tempoMap) {
            const auto& points = tempoMap->points;
            // Finds the first point after t, so the one before it is in force; ahead of the first
            // point, that first one is used. With points at 0 and 32, a locator at 32 gets the
            // second. Both branches read a point, so the map must hold at least one. The result is
            // never below 1.
            auto after = std::upper_bound(points.begin(), points.end(), t, [](double beat, const TempoMap::Point& p) { return beat < p.beat; });
            tempo = std::max(1.0, after == points.begin() ? points.front().bpm : std::prev(after)->bpm);
        }
        if (!meters.empty()) {
            auto after = std::upper_bound(meters.begin(), meters.end(), t,
                [](double beat, const TemplateSongBuilder::MeterEvent& e) { return beat < e.time; });
            time = TimeSignature::fromLiveEncoded(after == meters.begin() ? meters.front().value : std::prev(after)->value);
        }

        const QString braces = composeTitle(artist, key, tempo, time, parts->clickLoop, parts->extra, fields);
        // An empty title adds no space, so the name then starts with the braces. The text is made
        // XML-safe before it is compared, so the comparison is with what would really be stored.
        const QString renamed = tressom::xmlSafe((title.isEmpty() ? QString() : title + QLatin1Char(' ')) + braces + parts->trailing);
        if (renamed != name && setName(locators[i], renamed))
            ++count;
    }
    return count;
}

int64_t retitleFile(const QString& path, const SongTitleFields& fields, const std::vector<SongRow>& songs,
    bool tagsInTitles, const std::set<int64_t>& untagged, bool laneMatchesTitle, const std::map<int64_t, QString>& colors)
{
    ALSDocument document(path);
    const XMLElement root = document.root();
    if (!root)
        return 0;
    const int64_t count = retitle(root, fields, songs, tagsInTitles, untagged, laneMatchesTitle, colors);
    if (count > 0)
        document.save(path);
    return count;
}

int64_t stripLaneTags(const XMLElement& root, double start, double end)
{
    return LaneClips(root).stripTags(start, end);
}

int64_t recolorLaneClips(const XMLElement& root, const std::optional<QString>& color, double start, double end)
{
    return LaneClips(root).recolor(color, start, end);
}

int64_t tagLaneClips(const XMLElement& root, bool tagsInTitles, const QStringList& tags, double start, double end)
{
    return LaneClips(root).tag(tagsInTitles, tags, start, end);
}

int64_t recolorTitles(const XMLElement& root, const std::optional<QString>& color)
{
    const std::vector<XMLElement> locators = titleLocators(root);
    const std::vector<std::pair<double, double>> ranges = songRanges(locators);
    const LaneClips lane(root);
    int64_t count = 0;
    for (size_t i = 0; i < locators.size(); ++i) {
        const QString name = nameOf(locators[i]);
        if (isClickLoopName(name))
            continue;
        count += lane.recolor(color, ranges[i].first, ranges[i].second);
        const auto [head, braces] = headAndBraces(name);
        // A title made of braces alone has nothing to colour, but its lane clips were already
        // handled above.
        if (head.isEmpty())
            continue;
        const QString newHead = withColor(head, color);
        // The name is joined again only when the head changed, so a title that already has this
        // colour keeps its own spacing.
        if (newHead != head && setName(locators[i], newHead + QLatin1Char(' ') + braces))
            ++count;
    }
    return count;
}

int64_t applyTitleTags(const XMLElement& root, bool tagsInTitles, const QStringList& tags, bool laneMatchesTitle)
{
    const std::vector<XMLElement> locators = titleLocators(root);
    const std::vector<std::pair<double, double>> ranges = songRanges(locators);
    const LaneClips lane(root);
    int64_t count = 0;
    for (size_t i = 0; i < locators.size(); ++i) {
        const QString name = nameOf(locators[i]);
        if (isClickLoopName(name))
            continue;
        if (laneMatchesTitle)
            count += lane.tag(tagsInTitles, tags, ranges[i].first, ranges[i].second);
        const auto [head, braces] = headAndBraces(name);
        QString newHead = head;
        if (!tagsInTitles) {
            newHead = withoutTags(head);
        } else if (!tags.isEmpty() && LibraryScanner::extractHashtags(head).items.isEmpty()) {
            // Tags are added only to a title that has none of its own. "Blue" with the tags slow
            // and live becomes "Blue #slow #live", while "Blue #old" stays as it is.
            QStringList words;
            if (!head.isEmpty())
                words << head;
            for (const QString& tag : tags)
                words << QLatin1Char('#') + tag;
            newHead = words.join(QLatin1Char(' '));
        }
        // Taking the tags out can empty the head, and the name then starts at the brace without a
        // leading space.
        if (newHead != head && setName(locators[i], (newHead.isEmpty() ? QString() : newHead + QLatin1Char(' ')) + braces))
            ++count;
    }
    return count;
}

} // namespace SetTitles
