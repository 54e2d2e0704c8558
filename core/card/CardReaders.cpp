/*
 * Pulls facts about a song out of its parsed Live set, or out of a pad map already taken from it.
 * The readers keep no results between calls and do not depend on each other, so they can run in
 * any order. Tracks, attributes or values that are missing or do not parse are skipped or lead to
 * an empty result instead of an error. Repeated beats and names collapse to one entry, and lists
 * come back sorted.
 */
#include "card/CardReaders.h"

#include "document/LaneToolkit.h"
#include "document/MasterTrackReaders.h"
#include "document/TimedOrder.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <set>

using namespace tressom;

namespace TemplateSongBuilder {

// "Ableton Live 11.3.4" matches as "Live 11" and gives 11; the minor version stays outside the
// match.
std::optional<int64_t> creatorMajorVersion(const XMLElement& root)
{
    auto creator = root.attributeValue("Creator");
    if (!creator)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("Live\\s+(\\d+)"), QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(qs(*creator));
    if (!match.hasMatch())
        return std::nullopt;
    // The last run of digit characters of the whole match.
    const QString matched = match.captured(0);
    QString lastRun;
    QString run;
    for (QChar c : matched) {
        if (c.isDigit()) {
            run.append(c);
        } else {
            if (!run.isEmpty())
                lastRun = run;
            run.clear();
        }
    }
    // A run that reaches the end of the text is not closed inside the loop, so it is taken here.
    if (!run.isEmpty())
        lastRun = run;
    if (lastRun.isEmpty())
        return std::nullopt;
    return parseInt64(lastRun);
}

std::map<double, int64_t> sectionClipColors(const QString& setPath)
{
    return loadSetDocument(setPath, [](const XMLElement& root) { return sectionClipColors(root); });
}

std::map<double, int64_t> sectionClipColors(const XMLElement& root)
{
    std::map<double, int64_t> colors;
    const XMLElement track = firstTrackWithNamePrefix(root, QStringLiteral("SECTIONS +CC"));
    if (!track)
        return colors;
    XMLElement container = track.element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
    // The second path is tried when the first container is absent, not when it is present but
    // empty.
    if (!container)
        container = track.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
    if (!container)
        return colors;
    for (pugi::xml_node node = container.node().first_child(); node; node = node.next_sibling()) {
        // Matching the ending takes MidiClip and AudioClip alike; text and comment nodes are
        // passed over.
        if (node.type() != pugi::node_element || !std::string_view(node.name()).ends_with("Clip"))
            continue;
        const XMLElement clip(node);
        const char* startText = clip.firstChild("CurrentStart").attributeOrNull("Value");
        const char* colorText = clip.firstChild("Color").attributeOrNull("Value");
        if (!startText || !colorText)
            continue;
        auto start = parseDouble(std::string_view(startText));
        auto color = parseInt64(std::string_view(colorText));
        // A NaN start can match no section and would break the map's order.
        if (!start || std::isnan(*start) || !color)
            continue;
        // When two clips share a start, the later one in document order decides the colour.
        colors[*start] = *color;
    }
    return colors;
}

std::vector<std::pair<double, double>> tempoChangePoints(const XMLElement& root)
{
    std::vector<std::pair<double, double>> points;
    std::map<double, size_t> indexOfBeat;
    for (const TempoEvent& e : readTempoEvents(root)) {
        // NaN compares false with every number, so as a map key it would look equal to any beat.
        // Such points bypass the map and are appended as they are.
        if (!std::isnan(e.time)) {
            auto [it, inserted] = indexOfBeat.try_emplace(e.time, points.size());
            if (!inserted) {
                // A later event at the same beat overwrites the tempo in place: (16, 90) followed
                // by (16, 100) leaves the single point (16, 100).
                points[it->second].second = e.bpm;
                continue;
            }
        }
        points.emplace_back(e.time, e.bpm);
    }
    // Sorting has to wait until here, because indexOfBeat holds positions in the unsorted list.
    sortTempoPointsByBeat(points);
    return points;
}

// The family is the text between the first and second hyphen: "New Click - Wood - Hi" gives
// "Wood". A sample with fewer than two hyphens is passed over, and no match at all gives an empty
// string.
QString clickFamilyOfPads(const std::map<QString, QString>& pads)
{
    // Pads are visited in pad-name order, so a rack naming several families always gives the
    // same one.
    for (const auto& entry : pads) {
        const QString& sample = entry.second;
        if (sample.isEmpty() || !sample.toLower().startsWith(QStringLiteral("new click")))
            continue;
        const qsizetype first = sample.indexOf(QLatin1Char('-'));
        if (first < 0)
            continue;
        const QString rest = trimSpacesTabs(sample.mid(first + 1));
        const qsizetype second = rest.indexOf(QLatin1Char('-'));
        if (second < 0)
            continue;
        return trimSpacesTabs(rest.left(second));
    }
    return QString();
}

QStringList guideRackPadNames(const XMLElement& root)
{
    const std::vector<XMLElement> guides = tracksWithNamePrefix(QStringLiteral("+GUIDE"), root);
    if (guides.empty())
        return {};
    QStringList names;
    std::set<QString> seen;
    // Only the first matching track is read, even when several carry the prefix.
    guides.front().forEachDescendant("DrumBranch", [&](const XMLElement& branch) {
        if (!branch.firstDescendant("ReceivingNote"))
            return;
        QString name = qs(branch.value("Name/EffectiveName").value_or(std::string()));
        // Text from the first brace on is cut before trimming and upper-casing, so "Verse {2}" and
        // "verse" both become "VERSE" and are listed once.
        const qsizetype brace = name.indexOf(QLatin1Char('{'));
        if (brace >= 0)
            name.truncate(brace);
        name = trimSpacesTabs(name).toUpper();
        // Canonically equivalent spellings count as one name.
        if (!name.isEmpty() && seen.insert(nfc(name)).second)
            names.append(name);
    });
    // Sorts by the same normal form that decides duplicates, so the order does not depend on how
    // an accented letter is encoded.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return unicodeScalarLess(nfc(a), nfc(b)); });
    return names;
}

} // namespace TemplateSongBuilder
