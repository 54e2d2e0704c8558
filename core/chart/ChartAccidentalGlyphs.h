#pragma once
// Sharps and flats that chord charts draw as little filled paths rather than glyphs: every path
// is judged, at its paint, by its bounding box and by how far its left and right parts reach up.
#include <qpdf/QPDFPageObjectHelper.hh>

#include <optional>
#include <vector>

class PdfOperandStack;

namespace ChartAccidentalGlyphs {

enum class Kind { sharp, flat };

struct Mark {
    Kind kind = Kind::sharp;
    double x = 0, y = 0; // lower-left corner of the shape, default user space
    double size = 0;     // its height
};

struct Point {
    double x = 0, y = 0;
};

// Marks of one page in content-stream order. Marks whose position or size is not finite are
// dropped.
std::vector<Mark> find(QPDFPageObjectHelper page);

// The geometric test of a painted path.
std::optional<Kind> classify(const std::vector<Point>& points, double minX, double minY, double width, double height);

} // namespace ChartAccidentalGlyphs
