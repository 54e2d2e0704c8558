// Pages into positioned fragments: scanned runs with the drawn accidentals merged in, grouped
// into lines and broken into fragments; the text engine's lines as the fallback; columns and
// lines of fragments for the layout parsers.
#include "chart/ChartPDFImport.h"

#include "chart/ChartPatterns.h"
#include "chart/ChartProParser.h"

#include "foundation/Text.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cmath>
#include <map>

using ChartTextScan::Run;

namespace ChartPDFImport {

namespace {

bool finiteFrag(const Frag& f)
{
    return std::isfinite(f.x) && std::isfinite(f.y) && std::isfinite(f.w);
}

bool finiteRun(const Run& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.size);
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool isAccidentalText(const QString& text)
{
    return text == QLatin1String("#") || text == QLatin1String("b");
}

bool startsNumeric(const QString& text)
{
    return !text.isEmpty() && text.at(0).isNumber();
}

// The fragments of one line of runs.
void lineFragments(std::vector<Run> line, PageFragments& out)
{
    std::stable_sort(line.begin(), line.end(), [](const Run& a, const Run& b) { return a.x < b.x; });
    std::vector<double> ys;
    double S = 0;
    for (const Run& r : line) {
        ys.push_back(r.y);
        S = std::max(S, r.size);
    }
    const double Y = medianOf(ys);
    const double G = std::max(0.9 * S, 6.0);
    std::vector<double> fullYs;
    for (const Run& r : line)
        if (r.size >= 0.85 * S)
            fullYs.push_back(r.y);
    const double B = fullYs.empty() ? Y : medianOf(fullYs);
    const double R = B + 0.12 * S;

    QString text;
    std::vector<double> charX;
    bool placed = true; // every run so far had measured character positions
    bool lastMeasured = false;
    double startX = 0, endX = 0, prevX = -1;
    bool lastFull = false;
    // A blank shown since the last fragment began, and whether the open fragment follows one.
    bool sawBlank = false, startsAfterBlank = false;
    auto closeFragment = [&] {
        if (!text.isEmpty())
            out.push_back(Frag{text, startX, endX - startX, Y, placed && charX.size() == size_t(text.size()) ? charX : std::vector<double>{},
                startsAfterBlank});
        text.clear();
        charX.clear();
        placed = true;
    };
    auto append = [&](const Run& r, bool full) {
        if (text.isEmpty()) {
            startX = r.x;
            startsAfterBlank = sawBlank;
        }
        sawBlank = !r.text.isEmpty() && r.text.back().isSpace();
        text += r.text;
        if (r.offsets.size() == size_t(r.text.size()))
            for (double o : r.offsets)
                charX.push_back(r.x + o);
        else
            placed = false;
        lastMeasured = r.measured;
        endX = r.x + r.w;
        if (!isAccidentalText(r.text))
            lastFull = full;
    };

    for (size_t i = 0; i < line.size(); ++i) {
        const Run& r = line[i];
        const double d = r.x - prevX;
        const bool full = r.size >= 0.85 * S;
        if (tressom::trimSpacesTabs(r.text).isEmpty()) {
            closeFragment();
            lastFull = false;
            sawBlank = sawBlank || !r.text.isEmpty();
        } else if (!full && r.y > R && d <= 2.5 * S) {
            // Raised small text: a chord extension printed above the line, or a stray "1".
            if (r.text == QLatin1String("1") && lastFull) {
                bool keep = text.endsWith(QLatin1Char('/'));
                if (!keep && i + 1 < line.size()) {
                    const Run& next = line[i + 1];
                    keep = startsNumeric(next.text) && next.size < 0.85 * S && next.x - (r.x + r.w) <= 2.5 * S;
                }
                if (keep) {
                    append(r, full);
                } else {
                    closeFragment();
                    lastFull = false;
                }
            } else {
                append(r, full);
            }
        } else {
            // With measured widths a fragment breaks where a gap opens, so a wide capital or a
            // chord over a word never splits it; estimated widths keep the distance rule.
            const bool gap = r.measured && lastMeasured ? r.x - endX > 0.2 * S : d > G;
            if (!text.isEmpty() && gap)
                closeFragment();
            append(r, full);
        }
        prevX = r.x;
    }
    closeFragment();
}

} // namespace

std::vector<Run> placeAccidentals(std::vector<Run> runs, const std::vector<ChartAccidentalGlyphs::Mark>& marks)
{
    if (marks.empty())
        return runs;
    const size_t scanned = runs.size();
    for (const auto& mark : marks) {
        if (!std::isfinite(mark.x) || !std::isfinite(mark.y) || !std::isfinite(mark.size))
            continue;
        std::optional<size_t> winner;
        double bestScore = 0;
        for (size_t i = 0; i < scanned; ++i) {
            const Run& run = runs[i];
            const double dy = std::abs(run.y - mark.y);
            const double dx = mark.x - run.x;
            if (!(dy < 2.5 * mark.size && dx > -mark.size && dx < 6 * mark.size))
                continue;
            const double score = std::abs(dx) + 3 * dy;
            if (!winner || score < bestScore) {
                winner = i;
                bestScore = score;
            }
        }
        Run added;
        added.text = mark.kind == ChartAccidentalGlyphs::Kind::sharp ? QStringLiteral("#") : QStringLiteral("b");
        added.x = mark.x;
        added.y = winner ? runs[*winner].y : mark.y;
        added.w = 0.5 * mark.size;
        added.size = winner ? runs[*winner].size : 2 * mark.size;
        runs.push_back(std::move(added));
    }
    return runs;
}

void groupRunLines(const std::vector<Run>& runs, std::vector<std::vector<Run>>& lines, std::vector<double>& lineYs,
    double tolerance)
{
    std::vector<Run> sorted = runs;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Run& a, const Run& b) { return a.y > b.y; });
    for (Run& run : sorted) {
        std::optional<size_t> choice;
        double best = tolerance;
        for (size_t i = 0; i < lineYs.size(); ++i) {
            const double dist = std::abs(lineYs[i] - run.y);
            if (dist <= best) {
                choice = i;
                best = dist;
            }
        }
        if (choice) {
            auto& line = lines[*choice];
            line.push_back(std::move(run));
            double sum = 0;
            for (const Run& r : line)
                sum += r.y;
            lineYs[*choice] = sum / double(line.size());
        } else {
            lineYs.push_back(run.y);
            lines.push_back({std::move(run)});
        }
    }
}

PageFragments fragmentsFromRuns(const std::vector<Run>& input)
{
    std::vector<Run> runs;
    runs.reserve(input.size());
    for (const Run& r : input)
        if (finiteRun(r))
            runs.push_back(r);
    PageFragments frags;
    if (runs.empty())
        return frags;

    std::vector<double> sizes;
    for (const Run& r : runs)
        sizes.push_back(r.size);
    const double M = medianOf(sizes);
    const double T = std::max(0.35 * M, 3.0);

    std::vector<Run> body, small;
    for (const Run& r : runs)
        (r.size >= 0.85 * M ? body : small).push_back(r);

    std::vector<std::vector<Run>> lines;
    std::vector<double> lineYs;
    groupRunLines(body, lines, lineYs, T);

    std::vector<Run> leftovers;
    for (const Run& r : small) {
        std::optional<size_t> choice;
        double best = 0.6 * M;
        for (size_t i = 0; i < lineYs.size(); ++i) {
            const double L = lineYs[i];
            if (L <= r.y + 1 && r.y - L <= best) {
                choice = i;
                best = r.y - L;
            }
        }
        if (choice)
            lines[*choice].push_back(r);
        else
            leftovers.push_back(r);
    }
    if (!leftovers.empty())
        groupRunLines(leftovers, lines, lineYs, T);

    for (auto& line : lines)
        lineFragments(std::move(line), frags);
    return frags;
}

PageFragments selectionFragments(PdfTextSource& source, int page)
{
    PageFragments frags;
    for (const auto& line : source.lineSelections(page)) {
        const QString text = tressom::trimSpacesTabs(line.text);
        if (text.isEmpty())
            continue;
        Frag f{text, line.bounds.x(), line.bounds.width(), line.bounds.y(), {}, false};
        if (finiteFrag(f))
            frags.push_back(std::move(f));
    }
    return frags;
}

PageFragments positionedFragments(QPDFPageObjectHelper page)
{
    try {
        auto runs = ChartTextScan::scan(page).runs;
        auto marks = ChartAccidentalGlyphs::find(page);
        return fragmentsFromRuns(placeAccidentals(std::move(runs), marks));
    } catch (...) {
        // A page QPDF cannot read is an empty page.
        return {};
    }
}

std::vector<PageFragments> pageFragments(const QString& path, PdfTextSource& source, QStringList* pageWarnings,
    std::vector<bool>* scanned)
{
    std::vector<PageFragments> pages;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.toLocal8Bit().constData());
        for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages())
            pages.push_back(positionedFragments(page));
    } catch (...) {
        // Not readable by QPDF at all (damaged, encrypted): every page from the text engine.
        pages.clear();
    }
    const int count = source.pageCount();
    if (pages.size() != size_t(std::max(count, 0)))
        pages.assign(size_t(std::max(count, 0)), {});
    if (scanned) {
        scanned->clear();
        for (const PageFragments& page : pages)
            scanned->push_back(!page.empty());
    }
    // Only a page the scanner cannot read costs the engine's line selections.
    for (int i = 0; i < count; ++i) {
        if (!pages[size_t(i)].empty() || tressom::trimSpacesTabs(source.pageText(i)).trimmed().isEmpty())
            continue;
        pages[size_t(i)] = selectionFragments(source, i);
        if (pageWarnings && !pages[size_t(i)].empty())
            *pageWarnings << QStringLiteral("Page %1: some text could not be placed; chords may stand over the wrong words.").arg(i + 1);
    }
    return pages;
}

QString fragmentText(const PageFragments& page)
{
    QStringList lines;
    for (PageFragments line : groupLines(page, 2)) {
        std::stable_sort(line.begin(), line.end(), [](const Frag& a, const Frag& b) { return a.x < b.x; });
        QStringList texts;
        for (const Frag& f : line)
            texts << f.text;
        lines << texts.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<double> columnGutter(const PageFragments& frags)
{
    if (frags.empty())
        return std::nullopt;
    double minX = frags[0].x, maxRight = frags[0].x + frags[0].w;
    for (const Frag& f : frags) {
        minX = std::min(minX, f.x);
        maxRight = std::max(maxRight, f.x + f.w);
    }
    const double span = maxRight - minX;
    if (!std::isfinite(span) || !(span > 200))
        return std::nullopt;
    // Bucket indices are kept exact in doubles; no page is anywhere near this wide.
    if (span / 6 > 4e15)
        return std::nullopt;

    // Bucket counts change only at fragment edges: count them from the sorted edges instead of
    // one counter per 6-point bucket, so a fragment far off the page costs nothing.
    const int64_t d = int64_t(std::floor(span / 6));
    std::map<int64_t, int64_t> delta;
    for (const Frag& f : frags) {
        const int64_t first = std::max<int64_t>(0, int64_t(std::floor((f.x - minX) / 6)));
        const int64_t last = std::min<int64_t>(d, int64_t(std::floor((f.x + f.w - minX) / 6)));
        if (last >= first) {
            delta[first] += 1;
            delta[last + 1] -= 1;
        }
    }
    // Constant pieces: from each edge the count up to the next edge.
    std::vector<std::pair<int64_t, int64_t>> pieces; // (first bucket, count)
    int64_t running = 0, peak = 0;
    pieces.emplace_back(0, 0);
    for (auto& [at, change] : delta) {
        running += change;
        if (at <= d) {
            if (pieces.back().first == at)
                pieces.back().second = running;
            else
                pieces.emplace_back(at, running);
            peak = std::max(peak, running);
        }
    }
    const int64_t allowance = peak < 6 ? 1 : peak / 6;

    const double lowEdge = minX + 0.3 * span, highEdge = minX + 0.7 * span;
    auto inWindow = [&](int64_t j) {
        const double left = minX + 6 * double(j);
        return left > lowEdge && left < highEdge;
    };
    int64_t jLo = std::max<int64_t>(0, int64_t(std::floor(0.3 * span / 6)) - 2);
    while (jLo <= d && !inWindow(jLo) && minX + 6 * double(jLo) <= lowEdge)
        ++jLo;
    int64_t jHi = std::min<int64_t>(d, int64_t(std::ceil(0.7 * span / 6)) + 2);
    while (jHi >= jLo && !inWindow(jHi))
        --jHi;
    if (jHi < jLo)
        return std::nullopt;

    int64_t bestStart = 0, bestLength = 0, runStart = 0, runLength = 0;
    for (size_t p = 0; p < pieces.size(); ++p) {
        const int64_t from = std::max(pieces[p].first, jLo);
        const int64_t to = std::min(p + 1 < pieces.size() ? pieces[p + 1].first - 1 : d, jHi);
        if (to < from)
            continue;
        if (pieces[p].second <= allowance) {
            if (runLength == 0)
                runStart = from;
            runLength += to - from + 1;
            if (runLength > bestLength) {
                bestLength = runLength;
                bestStart = runStart;
            }
        } else {
            runLength = 0;
        }
    }
    if (bestLength < 3)
        return std::nullopt;
    return minX + (double(bestStart) + 0.5 * double(bestLength)) * 6;
}

std::vector<PageFragments> splitColumns(const PageFragments& frags)
{
    const auto gutter = columnGutter(frags);
    if (!gutter)
        return {frags};
    // A line that runs across the gutter (words on both sides a word gap apart) is never cut:
    // such a page is one column whose lines have gaps at scattered x.
    for (const PageFragments& line : groupLines(frags, 3)) {
        double leftEnd = -1e300, rightStart = 1e300;
        for (const Frag& f : line) {
            if (f.x < *gutter)
                leftEnd = std::max(leftEnd, f.x + f.w);
            else
                rightStart = std::min(rightStart, f.x);
        }
        if (leftEnd > -1e300 && rightStart < 1e300 && rightStart - leftEnd < 18)
            return {frags};
    }
    // Nor is it when a fragment's text runs through the gutter between lines of the right side:
    // a long lyric under chords that merely stand far apart. (A title over both columns, or a
    // footer under them, stands outside the right side's lines.)
    double rightTop = -1e300, rightBottom = 1e300;
    for (const Frag& f : frags) {
        if (f.x >= *gutter) {
            rightTop = std::max(rightTop, f.y);
            rightBottom = std::min(rightBottom, f.y);
        }
    }
    for (const Frag& f : frags) {
        if (f.x >= *gutter || f.y >= rightTop || f.y <= rightBottom)
            continue;
        // Where its last non-blank character ends, trailing blanks aside.
        qsizetype last = f.text.size();
        while (last > 0 && f.text.at(last - 1).isSpace())
            --last;
        const double end = f.charX.size() == size_t(f.text.size()) && last < f.text.size() ? f.charX[size_t(last)]
            : f.x + f.w * double(last) / double(std::max<qsizetype>(f.text.size(), 1));
        if (end > *gutter + 18)
            return {frags};
    }
    // A left margin of section labels, each beside a line of the text, is no column either.
    bool besideText = false, onlyLabels = true;
    for (const PageFragments& line : groupLines(frags, 3)) {
        QStringList leftTexts;
        bool right = false;
        for (const Frag& f : line) {
            if (f.x < *gutter)
                leftTexts << f.text;
            else
                right = true;
        }
        if (leftTexts.isEmpty() || !right)
            continue;
        besideText = true;
        const QString label = tressom::trimSpacesTabs(leftTexts.join(QLatin1Char(' ')));
        if (!ChartParser::labelLineName(label) && !ChartParser::chartProSectionLabel(label)) {
            onlyLabels = false;
            break;
        }
    }
    if (besideText && onlyLabels)
        return {frags};
    PageFragments left, right;
    for (const Frag& f : frags)
        (f.x < *gutter ? left : right).push_back(f);
    // A column holds lines: a chord or two set far right of the rest make none.
    if (groupLines(left, 3).size() < 3 || groupLines(right, 3).size() < 3)
        return {frags};
    return {left, right};
}

std::vector<PageFragments> groupLines(const PageFragments& frags, double tolerance)
{
    PageFragments sorted;
    for (const Frag& f : frags)
        if (finiteFrag(f))
            sorted.push_back(f);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Frag& a, const Frag& b) { return a.y > b.y; });
    std::vector<PageFragments> lines;
    double lineY = 0;
    for (Frag& f : sorted) {
        if (!lines.empty() && std::abs(lineY - f.y) <= tolerance) {
            auto& line = lines.back();
            line.push_back(std::move(f));
            const double k = double(line.size());
            lineY = (line.back().y + lineY * (k - 1)) / k;
        } else {
            lineY = f.y;
            lines.push_back({std::move(f)});
        }
    }
    return lines;
}

} // namespace ChartPDFImport
