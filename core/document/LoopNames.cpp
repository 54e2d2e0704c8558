/*
 * Reads the loop count out of a section name by scanning it, and builds the names shown for click
 * loops and renamed sections. The functions keep no state between calls and don't call each other;
 * what ties them together is the form of a name: text first, then flags such as "+LOOP:4" and a
 * tag part in braces.
 */
#include "document/LoopNames.h"

#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <QStringList>
#include <cmath>

namespace ArrangementRenderer {

// "Chorus +LOOP:4" has the marker at 7 and the colon at 12, so the run starts at 13 and gives 4.
// Whatever follows the run is ignored.
int64_t loopCount(const QString& sectionName)
{
    static const QString marker = QStringLiteral("+LOOP");
    const qsizetype at = sectionName.indexOf(marker);
    if (at < 0)
        return 0;
    qsizetype pos = at + marker.size();
    if (pos >= sectionName.size() || sectionName.at(pos) != QLatin1Char(':'))
        return 1;
    ++pos;
    // The run of numeric characters (any script) right after the colon; only ASCII digits read.
    qsizetype end = pos;
    while (end < sectionName.size()) {
        char32_t c = sectionName.at(end).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && end + 1 < sectionName.size() && sectionName.at(end + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(sectionName.at(end), sectionName.at(end + 1));
            width = 2;
        }
        // Numeric characters of other scripts stay in the run, so "+LOOP:4²" has the run "4²",
        // fails the ASCII test below and counts as 1, not 4.
        if (!QChar::isNumber(c))
            break;
        end += width;
    }
    const QString run = sectionName.mid(pos, end - pos);
    bool asciiDigits = !run.isEmpty();
    for (QChar ch : run)
        asciiDigits = asciiDigits && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
    if (!asciiDigits)
        return 1;
    auto value = tressom::parseInt64(run);
    if (!value || *value < 2)
        return 1;
    return *value;
}

QString loopName(const TemplateSongBuilder::ArrangedSection& loop)
{
    QString name = loop.clickLoopName;
    // Without these characters the name can neither open a tag part, which baseName would cut at,
    // nor hold a marker that loopCount would find.
    name.remove(QLatin1Char('{'));
    name.remove(QLatin1Char('}'));
    name.remove(QLatin1Char('+'));
    name.remove(QLatin1Char('>'));
    name = tressom::trimSpacesTabs(name);
    return name.isEmpty() ? QStringLiteral("LOOP") : name;
}

QString baseName(const QString& name, const QString& rename)
{
    const QString trimmedRename = tressom::trimSpacesTabs(rename);
    if (trimmedRename.isEmpty())
        return name;
    // "Verse {Key: E}" renamed to " Intro " becomes "Intro {Key: E}".
    const qsizetype brace = name.indexOf(QLatin1Char('{'));
    if (brace < 0)
        return trimmedRename;
    return trimmedRename + QLatin1Char(' ') + tressom::trimSpacesTabs(name.mid(brace));
}

QString clickLoopBraces(const QString& key, std::optional<double> tempo, std::optional<TimeSignature> meter)
{
    QStringList parts { QStringLiteral("Click loop") };
    const QString trimmedKey = tressom::trimSpacesTabs(key);
    if (!trimmedKey.isEmpty())
        parts << QStringLiteral("Key: ") + trimmedKey;
    // A tempo that is zero, negative or NaN fails this test and is left out; 120.456 is shown as
    // 120.46.
    if (tempo && *tempo > 0) {
        // std::round takes halves away from zero.
        const double rounded = std::round(*tempo * 100) / 100;
        parts << QStringLiteral("Tempo: ") + tressom::qs(tressom::formatNumber(rounded)) + QStringLiteral(" BPM");
    }
    if (meter)
        parts << QStringLiteral("Time: ") + QString::number(meter->numerator) + QLatin1Char('/')
                + QString::number(meter->denominator);
    return QLatin1Char('{') + parts.join(QStringLiteral(" / ")) + QLatin1Char('}');
}

} // namespace ArrangementRenderer
