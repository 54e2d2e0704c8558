/*
 * Walks a page's content stream and records a mark for each painted path shaped like a sharp or
 * flat. find passes the operators in order to applyOperator, which keeps the current transform and
 * collects the open path's points, already mapped to page space. A paint operator sends them to
 * paintPath, which asks classify for a verdict and empties the list for the next path.
 */
#include "chart/ChartAccidentalGlyphs.h"

#include "chart/ChartTextScan.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ChartAccidentalGlyphs {

namespace {

struct State {
    std::vector<Point> pts;
    PdfMatrix ctm;
    std::vector<PdfMatrix> ctmStack;
    std::vector<Mark> marks;
};

void addPoint(State& s, double x, double y)
{
    s.pts.push_back({s.ctm.mapX(x, y), s.ctm.mapY(x, y)});
}

void paintPath(State& s)
{
    // A lone rectangle adds only two corner points and is therefore not judged.
    if (s.pts.size() >= 3) {
        double minX = s.pts[0].x, maxX = minX, minY = s.pts[0].y, maxY = minY;
        for (const Point& p : s.pts) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        const double width = maxX - minX, height = maxY - minY;
        if (auto kind = classify(s.pts, minX, minY, width, height)) {
            if (std::isfinite(minX) && std::isfinite(minY) && std::isfinite(height))
                s.marks.push_back(Mark{*kind, minX, minY, height});
        }
    }
    s.pts.clear();
}

bool isPaint(const std::string& op)
{
    // The stroke-only operators s and S count as paint too.
    static const char* const paints[] = {"f", "F", "f*", "b", "b*", "B", "B*", "s", "S"};
    for (const char* p : paints)
        if (op == p)
            return true;
    return false;
}

void applyOperator(State& s, const std::string& op, PdfOperandStack& st)
{
    if (op == "m" || op == "l") {
        auto v = popPDFNumbers(st, 2);
        addPoint(s, v[0], v[1]);
    } else if (op == "c") {
        // Control points are collected as if they lay on the curve, so the bounding box can be
        // larger than the drawn shape.
        auto v = popPDFNumbers(st, 6);
        addPoint(s, v[0], v[1]);
        addPoint(s, v[2], v[3]);
        addPoint(s, v[4], v[5]);
    } else if (op == "v" || op == "y") {
        auto v = popPDFNumbers(st, 4);
        addPoint(s, v[0], v[1]);
        addPoint(s, v[2], v[3]);
    } else if (op == "re") {
        auto v = popPDFNumbers(st, 4);
        addPoint(s, v[0], v[1]);
        addPoint(s, v[0] + v[2], v[1] + v[3]);
    } else if (op == "n") {
        // A path ended without painting must not leave its points to the next one.
        s.pts.clear();
    } else if (op == "cm") {
        auto v = popPDFNumbers(st, 6);
        // PDF applies the new matrix before the current one, so the order of this product matters.
        s.ctm = PdfMatrix{v[0], v[1], v[2], v[3], v[4], v[5]}.then(s.ctm);
    } else if (op == "q") {
        s.ctmStack.push_back(s.ctm);
    } else if (op == "Q") {
        if (!s.ctmStack.empty()) {
            s.ctm = s.ctmStack.back();
            s.ctmStack.pop_back();
        }
    } else if (isPaint(op)) {
        paintPath(s);
    }
}

} // namespace

std::optional<Kind> classify(const std::vector<Point>& points, double minX, double minY, double width, double height)
{
    // The negated form also rejects NaN, and the lower limits keep the divisions below away from
    // zero.
    if (!(width >= 1.0 && width <= 10.0 && height >= 2.5 && height <= 11.0))
        return std::nullopt;
    const double aspect = width / height;
    if (!(aspect >= 0.3 && aspect <= 0.95))
        return std::nullopt;
    bool anyLeft = false, anyRight = false;
    double leftMin = 0, leftMax = 0, rightMin = 0, rightMax = 0;
    for (const Point& p : points) {
        // Positions are scaled to 0–1 of the box; points in the middle, from 0.4 to 0.6, count for
        // neither side.
        const double nx = (p.x - minX) / width;
        const double ny = (p.y - minY) / height;
        if (nx < 0.4) {
            leftMin = anyLeft ? std::min(leftMin, ny) : ny;
            leftMax = anyLeft ? std::max(leftMax, ny) : ny;
            anyLeft = true;
        } else if (nx > 0.6) {
            rightMin = anyRight ? std::min(rightMin, ny) : ny;
            rightMax = anyRight ? std::max(rightMax, ny) : ny;
            anyRight = true;
        }
    }
    if (!anyLeft || !anyRight)
        return std::nullopt;
    const double L = leftMax - leftMin, R = rightMax - rightMin;
    // Flooring the divisor at 0.01 avoids dividing by zero when the left side has no extent.
    const double ratio = L <= 0.01 ? R / 0.01 : R / L;
    if (L > 0.75 && R > 0.75 && ratio > 0.8)
        return Kind::sharp;
    // A stem spanning 0 to 1 on the left and a bowl spanning 0 to 0.6 on the right give a ratio of
    // 0.6, hence a flat. With 0.9 and 0.95 the test above has already returned sharp.
    if (std::max(L, R) > 0.75 && std::min(L, R) < 0.7 && (ratio < 0.85 || ratio > 1.18))
        return Kind::flat;
    return std::nullopt;
}

std::vector<Mark> find(QPDFPageObjectHelper page)
{
    State state;
    walkPageContent(page, [&state](const std::string& op, PdfOperandStack& operands) {
        applyOperator(state, op, operands);
    });
    return std::move(state.marks);
}

} // namespace ChartAccidentalGlyphs
