/*
 * Supplies the name, time, file and bar arithmetic that lane code builds on. Names are split into
 * a base and a number, and their ordering rests on that split; clip elements are ordered through
 * one shared reading of Time. The clip loaders hand a reader to withSetRoot, which opens the set,
 * runs the reader on its root and then drops the document, so a reader's result must not point
 * into the tree. The bar label sorts its own copy of the meter points on each call and keeps no
 * state.
 */
#include "document/LaneToolkit.h"

#include "document/BuildError.h"
#include "document/SectionClips.h"
#include "document/TimedOrder.h"
#include "document/TimeSignature.h"
#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <QRegularExpression>
#include <cmath>

namespace TemplateSongBuilder {

TrailingNumber splitTrailingNumber(const QString& name)
{
    // Static, so the pattern is compiled once. With Unicode properties on, other scripts' digits
    // match too: the base is cut there even though the parse below then yields no number.
    static const QRegularExpression trailing(QStringLiteral("\\s+(\\d+)$"), QRegularExpression::UseUnicodePropertiesOption);
    QRegularExpressionMatch m = trailing.match(name);
    if (!m.hasMatch())
        return { name, std::nullopt };
    TrailingNumber out;
    out.base = tressom::trimSpacesTabs(name.left(m.capturedStart(0)));
    // parseInt64 takes ASCII digits only and refuses what does not fit.
    out.number = tressom::parseInt64(m.captured(1));
    return out;
}

bool numberedNameOrder(const QString& a, const QString& b)
{
    TrailingNumber na = splitTrailingNumber(a);
    TrailingNumber nb = splitTrailingNumber(b);
    // This gives VERSE, VERSE 2, VERSE 10, where plain text order would put 10 before 2. Equal
    // numbers fall through to the text comparison, so CHORUS 2 comes before VERSE 2.
    if (!na.number && nb.number)
        return true;
    if (na.number && !nb.number)
        return false;
    if (na.number && nb.number && *na.number != *nb.number)
        return *na.number < *nb.number;
    return tressom::localizedStandardCompare(a, b) < 0;
}

namespace {
double timeOf(const XMLElement& e)
{
    return tressom::doubleOrZero(e.attributeOrNull("Time"));
}
} // namespace

bool timeAttribute(const XMLElement& a, const XMLElement& b)
{
    return beatLess(timeOf(a), timeOf(b));
}

bool timeAttributeOrder(const XMLElement& a, const XMLElement& b)
{
    // A missing attribute reads as "0": the same number as in timeAttribute.
    return beatLess(timeOf(a), timeOf(b));
}

std::unique_ptr<ALSDocument> loadSetQuietly(const QString& path)
{
    try {
        auto doc = std::make_unique<ALSDocument>(path);
        if (!doc->root())
            return nullptr;
        return doc;
    } catch (const DocumentError& e) {
        // Swallowing this kind would make a readable set look like a broken one to callers that
        // take null as "no such data".
        if (e.kind == DocumentError::Kind::memory)
            throw;
        return nullptr;
    }
}

std::vector<std::pair<double, QString>> loadClipStartsAndNames(const QString& path, const QString& prefix)
{
    return withSetRoot(path, [&](const XMLElement& root) { return clipStartsAndNames(root, prefix); });
}

std::vector<std::pair<double, QString>> loadSectionClipStartsAndNames(const QString& path)
{
    return loadClipStartsAndNames(path, QStringLiteral("SECTIONS +CC"));
}

XMLElement trackNamed(const XMLElement& root, const QString& name)
{
    if (const XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks")) {
        for (const XMLElement& track : tracks.childElements()) {
            std::optional<std::string> trackName = ALSMerger::effectiveName(track);
            if (trackName && tressom::canonicallyEqual(tressom::qs(*trackName), name))
                return track;
        }
    }
    throw BuildError::trackNotFound(name);
}

const QHash<QString, int64_t>& stemColorTable()
{
    static const QHash<QString, int64_t> table {
        { QStringLiteral("drums"), 14 }, { QStringLiteral("aux drums"), 14 }, { QStringLiteral("percussion"), 0 },
        { QStringLiteral("perc"), 0 }, { QStringLiteral("loop"), 56 }, { QStringLiteral("claps"), 56 },
        { QStringLiteral("ag"), 21 }, { QStringLiteral("eg"), 22 }, { QStringLiteral("bass"), 65 },
        { QStringLiteral("sub"), 64 }, { QStringLiteral("synth bass"), 66 }, { QStringLiteral("synth loop"), 67 },
        { QStringLiteral("synth"), 67 }, { QStringLiteral("pad"), 68 }, { QStringLiteral("keys"), 5 },
        { QStringLiteral("piano"), 19 }, { QStringLiteral("organ"), 4 }, { QStringLiteral("dulcimer"), 18 },
        { QStringLiteral("rhodes"), 5 }, { QStringLiteral("wurli"), 5 }, { QStringLiteral("strings"), 24 },
        { QStringLiteral("cello"), 24 }, { QStringLiteral("violin"), 24 }, { QStringLiteral("bells"), 10 },
        { QStringLiteral("glock"), 10 }, { QStringLiteral("chimes"), 10 }, { QStringLiteral("choir"), 1 },
        { QStringLiteral("bgvs"), 15 }, { QStringLiteral("bgv"), 17 }, { QStringLiteral("alto"), 29 },
        { QStringLiteral("tenor"), 43 }, { QStringLiteral("soprano"), 57 }, { QStringLiteral("sop"), 57 },
        { QStringLiteral("lead"), 3 }, { QStringLiteral("vox"), 3 }, { QStringLiteral("vox fx"), 16 },
    };
    return table;
}

QString barBeatLabel(const std::vector<MeterPoint>& points, double beat)
{
    std::vector<MeterPoint> meters;
    // NaN has no place in an ordering, so non-finite beats must go before the sort.
    for (const MeterPoint& point : points)
        if (std::isfinite(point.first))
            meters.push_back(point);
    if (meters.empty())
        meters.push_back({ 0, 201 });
    sortPointsByBeat(meters);
    if (!std::isfinite(beat))
        beat = 0;

    auto meterOf = [](int64_t value) {
        const TimeSignature ts = TimeSignature::fromLiveEncoded(value);
        // An undecodable meter has no denominator: its bar would be endless. The merge reads it as 4/4.
        return ts.denominator == 0 ? TimeSignature {} : ts;
    };
    auto barLength = [](const TimeSignature& ts) { return double(ts.numerator) * 4.0 / double(ts.denominator); };

    int64_t bars = 0;
    size_t segment = meters.size() - 1;
    // Adds up the bars of each segment that ends at or before the beat, and stops at the segment
    // holding it. The tolerance lets a beat a rounding error short of a meter change count as
    // being on it.
    for (size_t i = 0; i + 1 < meters.size(); ++i) {
        if (!(meters[i + 1].first <= beat + 1e-9)) {
            segment = i;
            break;
        }
        const double length = barLength(meterOf(meters[i].second));
        // Each segment counts as whole bars: 16 beats of 4/4 are 4 bars, and 9 beats (2.25 bars)
        // count as 2.
        if (length > 0)
            bars += tressom::saturatingInt64(std::round((meters[i + 1].first - meters[i].first) / length));
    }

    const TimeSignature meter = meterOf(meters[segment].second);
    const double length = barLength(meter);
    // A beat before the first meter point is held at that point, so its label is "1.1" and never
    // negative.
    const double offset = std::max(beat - meters[segment].first, 0.0);
    // The small addition keeps an offset of 7.9999999999 in 4/4 from falling into the bar before:
    // it gives 2 whole bars, and the rounding below turns the tiny negative rest into beat 1.
    const int64_t whole = length > 0 ? tressom::saturatingInt64(std::floor(offset / length + 1e-9)) : 0;
    const double beatUnit = 4.0 / double(meter.denominator < 2 ? 1 : meter.denominator);
    // Counts in the meter's own unit, to hundredths. In 6/8 from 0 a bar is 3 beats and the unit
    // 0.5, so beat 4.5 leaves 1.5 after one bar, which is 3 units, and the label is "2.4".
    const double inBar = std::round(((offset - length * double(whole)) / beatUnit + 1) * 100) / 100;
    return QString::number(bars + whole + 1) + QLatin1Char('.') + tressom::qs(tressom::formatNumber(inBar));
}

} // namespace TemplateSongBuilder
