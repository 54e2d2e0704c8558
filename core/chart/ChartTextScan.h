#pragma once
// Positioned text of one PDF page, read straight from its content stream: a small text state
// machine (matrices, leading, character, word and horizontal spacing, font and size), strings
// decoded through the fonts' ToUnicode maps and, for simple fonts, their byte encodings, one run
// per text-showing operator. Advances come from the fonts' width tables, or for a standard font
// that leaves them out from the generated standard metrics; any other font without a table
// (Symbol, ZapfDingbats, a Type3 font) is estimated at half an em per character.
#include <QString>

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// A row-vector affine transform [a b c d e f]: a point (x, y) becomes
// (a x + c y + e, b x + d y + f). a.then(b) applies a first, then b.
struct PdfMatrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    PdfMatrix then(const PdfMatrix& next) const;
    // [1 0 0 1 dx dy] then this: the offset is taken in this matrix's own space.
    PdfMatrix translated(double dx, double dy) const;
    double mapX(double x, double y) const { return a * x + c * y + e; }
    double mapY(double x, double y) const { return b * x + d * y + f; }
    bool operator==(const PdfMatrix&) const = default;
};

// The operands read so far for the next operator, popped from the end.
class PdfOperandStack {
public:
    void push(QPDFObjectHandle object) { items_.push_back(std::move(object)); }
    void clear() { items_.clear(); }
    bool empty() const { return items_.empty(); }

    std::optional<double> popNumber();
    std::optional<std::string> popName();   // with its leading "/"
    std::optional<std::string> popString(); // the raw bytes
    std::optional<QPDFObjectHandle> popArray();

private:
    std::optional<QPDFObjectHandle> popIf(bool (QPDFObjectHandle::*test)());
    std::vector<QPDFObjectHandle> items_;
};

// n numbers in operand order (the first operand at index 0), popped last first. A failed pop
// (no operand, or not a number) leaves its entry 0 and the next pop goes on.
std::vector<double> popPDFNumbers(PdfOperandStack& stack, int n);

// Walks a page's own content (its stream or array of streams, no form XObjects) and calls
// onOperator with each operator and the operands before it; the stack is cleared after every
// operator. At most maxBytes of decoded content are read; a stream that breaks off or fails to
// parse ends the walk, and whatever the callbacks collected stays. Never throws.
using PdfOperatorHandler = std::function<void(const std::string& op, PdfOperandStack& operands)>;
void walkPageContent(QPDFPageObjectHelper page, const PdfOperatorHandler& onOperator);

// Decoded stream bytes, at most limit of them. Returns nothing when the stream holds more than
// limit bytes once decoded or cannot be decoded at all.
std::optional<std::string> boundedStreamData(QPDFObjectHandle stream, size_t limit);

namespace ChartTextScan {

// Content read per page, and per ToUnicode map: beyond these the page keeps what was read and
// the font has no map.
inline constexpr size_t maxPageContentBytes = size_t(64) << 20;
inline constexpr size_t maxToUnicodeBytes = size_t(1) << 20;
// Codes are looked up by one byte, or two for a Type0 font: a map keeps no code above this.
inline constexpr uint32_t maxToUnicodeCode = 0xFFFF;
// Entries one map may write: a real map writes each of its codes about once; one that repeats
// its ranges stops here with what it has.
inline constexpr size_t maxToUnicodeWrites = size_t(1) << 18;

using UnicodeMap = std::unordered_map<uint32_t, QString>;

// Widths accepted from a font's tables, in thousandths of an em; anything else is the missing width.
inline constexpr double maxGlyphWidth = 10000;
// Codes a Type0 font's "/W" array may give widths for.
inline constexpr size_t maxCidWidths = size_t(1) << 16;

struct Font {
    bool twoByte = false; // a Type0 font: two bytes per code
    UnicodeMap toUnicode;
    // A simple font's byte encoding, for codes its ToUnicode map leaves out; empty when none.
    std::vector<QString> encoding;
    // Advances in thousandths of an em: by byte for simple fonts ("/Widths"), by code for Type0
    // fonts ("/W"); codes without an entry take missingWidth. Without any table (measured false)
    // advances are estimated.
    bool measured = false;
    std::vector<double> byteWidths;
    std::unordered_map<uint32_t, double> cidWidths;
    double missingWidth = 0;
};

struct Run {
    QString text;
    double x = 0, y = 0; // text origin in default user space
    double w = 0;        // advance in default user space (text space scaled by the matrices)
    double size = 0;     // effective font size
    bool measured = false; // w comes from the font's widths, not from the estimate
    // With measured widths: where each UTF-16 unit of text starts, from x; empty otherwise.
    std::vector<double> offsets;
};

struct UnmappedCode {
    uint32_t code = 0;
    double x = 0, y = 0, size = 0;
};

struct State {
    State() = default;
    State(State&&) = default;
    State& operator=(State&&) = default;
    State(const State&) = delete; // cur points into fonts

    std::unordered_map<std::string, Font> fonts; // by resource name with its "/"
    const Font* cur = nullptr; // points into fonts
    double size = 0;
    PdfMatrix tm, tlm, ctm;
    // What q saves and Q restores: the matrix and the text spacing (not the font, which a
    // careless writer sets once inside a q and keeps using after it).
    struct Saved {
        PdfMatrix ctm;
        double leading = 0, charSpace = 0, wordSpace = 0, hScale = 1;
    };
    std::vector<Saved> ctmStack;
    double leading = 0;
    double charSpace = 0;
    double wordSpace = 0;
    double hScale = 1; // Tz / 100
    std::vector<Run> runs;
    bool recordUnmapped = false;
    std::vector<UnmappedCode> unmapped;
};

// Scans one page. Runs whose position or size is not finite are dropped.
State scan(QPDFPageObjectHelper page, bool recordUnmapped = false);

// Applies one operator to the state (the scanner's operator table).
void applyOperator(State& state, const std::string& op, PdfOperandStack& operands);

// The page's font resources by name, read with the resources inherited from the page tree.
std::unordered_map<std::string, Font> fonts(QPDFPageObjectHelper page);
std::unordered_map<std::string, UnicodeMap> toUnicodeMaps(QPDFPageObjectHelper page);

UnicodeMap parseToUnicode(const std::string& cmapData);
// Hex digits four at a time, each group one UTF-16 unit.
QString hexUTF16(const QString& hexDigits);
// The texts between begin and end markers; an unterminated last block is dropped.
std::vector<QString> blocks(const QString& text, const QString& begin, const QString& end);

QString decode(State& state, const std::string& bytes);
// The decoded text and, in advance, how far the string moves the text matrix (before the
// horizontal scaling): measured widths with character and word spacing, or the estimate.
// offsets, when given, gets the advance at which each UTF-16 unit of the text starts.
QString decode(State& state, const std::string& bytes, double& advance, std::vector<double>* offsets = nullptr);

// User-perceived characters of a text.
int characterCount(const QString& text);

} // namespace ChartTextScan
