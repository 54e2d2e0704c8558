/*
 * Reads the text of a PDF page as positioned runs by interpreting its content operators.
 * walkPageContent joins the page's decoded streams within a byte limit and hands each operator
 * with its operands to a callback. In scan that callback is applyOperator, which keeps matrices,
 * spacing and the current font in one State; the show operators pass their strings through decode
 * and append runs to it. Fonts are loaded before the walk, because Tf only looks a name up.
 * Damaged streams and font entries are caught where they are read, and what came before them is
 * kept.
 */
#include "chart/ChartTextScan.h"

#include "chart/PdfFontEncoding.h"
#include "chart/PdfStandardFontWidths.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cmath>
#include <exception>

// Applies this matrix first and n second, so the order matters. A shift by 10 followed by a scale
// of 2 gives e = 20; the scale followed by the shift gives e = 10.
PdfMatrix PdfMatrix::then(const PdfMatrix& n) const
{
    PdfMatrix r;
    r.a = a * n.a + b * n.c;
    r.b = a * n.b + b * n.d;
    r.c = c * n.a + d * n.c;
    r.d = c * n.b + d * n.d;
    r.e = e * n.a + f * n.c + n.e;
    r.f = e * n.b + f * n.d + n.f;
    return r;
}

// The shift is measured in this matrix's own units: on a matrix that scales by 2, translated(5, 0)
// moves e by 10.
PdfMatrix PdfMatrix::translated(double dx, double dy) const
{
    return PdfMatrix{1, 0, 0, 1, dx, dy}.then(*this);
}

// The top operand is taken off even when it fails the test, so a wrong type uses up its place and
// the next pop sees the operand before it.
std::optional<QPDFObjectHandle> PdfOperandStack::popIf(bool (QPDFObjectHandle::*test)())
{
    if (items_.empty())
        return std::nullopt;
    QPDFObjectHandle top = items_.back();
    items_.pop_back();
    if (!(top.*test)())
        return std::nullopt;
    return top;
}

std::optional<double> PdfOperandStack::popNumber()
{
    auto o = popIf(&QPDFObjectHandle::isNumber);
    if (!o)
        return std::nullopt;
    return o->getNumericValue();
}

std::optional<std::string> PdfOperandStack::popName()
{
    auto o = popIf(&QPDFObjectHandle::isName);
    if (!o)
        return std::nullopt;
    return o->getName();
}

std::optional<std::string> PdfOperandStack::popString()
{
    auto o = popIf(&QPDFObjectHandle::isString);
    if (!o)
        return std::nullopt;
    return o->getStringValue();
}

std::optional<QPDFObjectHandle> PdfOperandStack::popArray()
{
    return popIf(&QPDFObjectHandle::isArray);
}

// The last operand lies on top, so the values are filled from the back. A missing or non-numeric
// operand leaves 0 in its place, and the result has n entries, which lets callers index it without
// a check: a lone 7 popped as two numbers gives 0 and 7.
std::vector<double> popPDFNumbers(PdfOperandStack& stack, int n)
{
    std::vector<double> values(size_t(std::max(n, 0)), 0.0);
    for (int i = n - 1; i >= 0; --i) {
        if (auto v = stack.popNumber())
            values[size_t(i)] = *v;
    }
    return values;
}

namespace {

// Collects decoded bytes and stops the decoder once the limit is passed: a compressed stream
// that would unpack to gigabytes is never unpacked further.
struct LimitReached : std::exception {};

class BoundedSink : public Pipeline {
public:
    BoundedSink(std::string& out, size_t limit) :
        Pipeline("bounded sink", nullptr), out_(out), limit_(limit)
    {
    }
    void write(unsigned char const* data, size_t len) override
    {
        // out may already hold earlier streams, so the limit covers the total. With a limit of 100
        // and 90 bytes held, 30 more bytes add 10 and then throw.
        const size_t room = limit_ > out_.size() ? limit_ - out_.size() : 0;
        if (len > room) {
            out_.append(reinterpret_cast<const char*>(data), room);
            overflowed = true;
            throw LimitReached();
        }
        out_.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}
    bool overflowed = false;

private:
    std::string& out_;
    size_t limit_;
};

// Appends a stream's decoded bytes to out, up to limit in all. False when the limit was passed
// or decoding failed (out then holds what came before the fault).
bool appendStreamData(QPDFObjectHandle stream, std::string& out, size_t limit)
{
    BoundedSink sink(out, limit);
    try {
        bool attempted = false;
        const bool ok = stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_generalized, true, false);
        return ok && !sink.overflowed;
    } catch (...) {
        return false;
    }
}

// In a content stream operands come before their operator. Objects pile up on the stack until an
// operator arrives, and the stack is emptied after it so that leftover operands never reach the
// next one. The handler is held by reference and must outlive the parse.
class OperatorCallbacks : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit OperatorCallbacks(const PdfOperatorHandler& handler) : handler_(handler) {}
    void handleObject(QPDFObjectHandle object, size_t, size_t) override
    {
        if (object.isOperator()) {
            const std::string op = object.getOperatorValue();
            handler_(op, stack_);
            stack_.clear();
        } else {
            stack_.push(std::move(object));
        }
    }
    void handleEOF() override {}

private:
    const PdfOperatorHandler& handler_;
    PdfOperandStack stack_;
};

} // namespace

// Gives all of the stream or nothing: data cut by the limit is refused here, while walkPageContent
// keeps such a beginning.
std::optional<std::string> boundedStreamData(QPDFObjectHandle stream, size_t limit)
{
    std::string data;
    try {
        if (!stream.isStream())
            return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    if (!appendStreamData(stream, data, limit))
        return std::nullopt;
    return data;
}

void walkPageContent(QPDFPageObjectHelper page, const PdfOperatorHandler& onOperator)
{
    std::string content;
    try {
        QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
        // All streams are joined before parsing, since an operator's operands may end one stream
        // and the operator begin the next.
        std::vector<QPDFObjectHandle> streams;
        if (contents.isStream()) {
            streams.push_back(contents);
        } else if (contents.isArray()) {
            for (auto& item : contents.aitems())
                if (item.isStream())
                    streams.push_back(item);
        }
        for (auto& stream : streams) {
            if (!appendStreamData(stream, content, ChartTextScan::maxPageContentBytes))
                break; // keep what came before the fault or the limit
            // Streams of one page are one content stream with white space between them.
            if (content.size() < ChartTextScan::maxPageContentBytes)
                content.push_back('\n');
        }
    } catch (...) {
        // A damaged page dictionary: whatever content was read is still walked.
    }
    if (content.empty())
        return;
    try {
        // parseAsContents needs a stream object, so the joined bytes are wrapped in one that
        // belongs to an empty scratch document; the page's own document is left as it was.
        QPDF scratch;
        scratch.setSuppressWarnings(true);
        scratch.emptyPDF();
        QPDFObjectHandle stream = scratch.newStream(content);
        OperatorCallbacks callbacks(onOperator);
        stream.parseAsContents(&callbacks);
    } catch (...) {
        // A stream that breaks mid-way: what the callbacks collected stays.
    }
}

namespace ChartTextScan {

namespace {

bool finite(double v) { return std::isfinite(v); }

// The length of the matrix's second row, so a rotated page keeps its font size: c = 3 and d = 4
// give 5.
double scaleOfY(const PdfMatrix& m) { return std::sqrt(m.c * m.c + m.d * m.d); }

void nextLine(State& s)
{
    s.tlm = s.tlm.translated(0, -s.leading);
    s.tm = s.tlm;
}

// Ligature glyphs read as the letters they join ("ﬁnds" is "finds"); each letter after the
// first starts a share of the glyph's width further on.
void expandLigatures(QString& text, std::vector<double>& offsets, double width)
{
    // Indexed by the distance from U+FB00, so the order must follow the code points; the last two
    // both read as "st".
    static const char* const letters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0xFB00 && c.unicode() <= 0xFB06; }))
        return;
    // Offsets are usable only with one per UTF-16 unit; otherwise they are not rewritten here.
    const bool placed = offsets.size() == size_t(text.size());
    QString out;
    std::vector<double> at;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const double start = placed ? offsets[size_t(i)] : 0;
        if (c < 0xFB00 || c > 0xFB06) {
            out += text.at(i);
            at.push_back(start);
            continue;
        }
        // A glyph ends where the next begins, the last one at the run's width. An "fi" glyph from
        // 10 to 16 puts f at 10 and i at 13.
        const double end = placed && size_t(i) + 1 < offsets.size() ? offsets[size_t(i) + 1] : width;
        const QString expanded = QString::fromLatin1(letters[c - 0xFB00]);
        for (qsizetype k = 0; k < expanded.size(); ++k)
            at.push_back(start + (end - start) * double(k) / double(expanded.size()));
        out += expanded;
    }
    text = out;
    if (placed)
        offsets = std::move(at);
}

void appendRun(State& s, QString text, double x, double y, double width, double effectiveSize,
    std::vector<double> offsets = {})
{
    expandLigatures(text, offsets, width);
    Run run;
    run.text = text;
    run.x = x;
    run.y = y;
    // Advances are taken in text space; a page drawn through a scaled matrix (a browser's pixels)
    // places glyphs closer or further apart than their widths, so widths follow the matrix.
    const PdfMatrix trm = s.tm.then(s.ctm);
    const double scaleX = std::hypot(trm.a, trm.b);
    run.w = width * scaleX;
    run.size = effectiveSize;
    run.measured = s.cur && s.cur->measured;
    if (run.measured && offsets.size() == size_t(text.size())) {
        run.offsets = std::move(offsets);
        for (double& o : run.offsets)
            o *= scaleX;
    }
    // Huge operands overflow to infinity; such a run has no place on the page.
    if (!finite(run.x) || !finite(run.y) || !finite(run.w) || !finite(run.size))
        return;
    s.runs.push_back(std::move(run));
}

// A gap wider than this share of the font size between two glyphs is a gap between words.
constexpr double wordGap = 0.15;
// A TJ gap wider than this share of the font size (well beyond a word space) ends the run: what
// follows stands apart, as a margin label's lyric or a chord further along does.
constexpr double runGap = 1.0;

// Where the spacing after each code of bytes leaves a gap between words: the pieces between
// such places, each with the spacing after its last code (0 for the last piece).
std::vector<std::pair<std::string, double>> spreadPieces(const State& s, const std::string& bytes)
{
    // At size 10 the gap is 1.5. With Tc 0 and Tw 4 the string "A B" splits into "A " with 4 after
    // it and "B" with 0.
    const double gap = wordGap * s.size;
    if (!s.cur || !s.cur->measured || (s.charSpace <= gap && s.charSpace + s.wordSpace <= gap))
        return {{bytes, 0.0}};
    std::vector<std::pair<std::string, double>> pieces;
    const size_t step = s.cur->twoByte ? 2 : 1;
    size_t start = 0;
    for (size_t i = 0; i + step <= bytes.size(); i += step) {
        // Word spacing applies to the single-byte code 32 only, which is the PDF rule; two-byte
        // codes get none.
        const bool space = step == 1 && bytes[i] == ' ';
        const double after = s.charSpace + (space ? s.wordSpace : 0);
        if (after > gap) {
            pieces.emplace_back(bytes.substr(start, i + step - start), after);
            start = i + step;
        }
    }
    if (start < bytes.size())
        pieces.emplace_back(bytes.substr(start), 0.0);
    return pieces;
}

// trailing: the spacing after the last glyph that belongs to the gap after the run, not to it.
void showPiece(State& s, const std::string& bytes, double trailing)
{
    double advance = 0;
    std::vector<double> offsets;
    const QString text = decode(s, bytes, advance, &offsets);
    if (text.isEmpty())
        return;
    const PdfMatrix trm = s.tm.then(s.ctm);
    for (double& o : offsets)
        o *= s.hScale;
    // The run's width stops before the trailing gap, but the text matrix then moves by the whole
    // advance, so the next piece starts beyond it.
    appendRun(s, text, trm.e, trm.f, (advance - trailing) * s.hScale, s.size * scaleOfY(trm), std::move(offsets));
    s.tm = s.tm.translated(advance * s.hScale, 0);
}

void show(State& s, const std::string& bytes)
{
    // Printers that space glyphs apart with Tc, or words with Tw, show columns and margin labels
    // in one string: the string is split where the spacing leaves a gap between words.
    for (const auto& [piece, after] : spreadPieces(s, bytes))
        showPiece(s, piece, after);
}

void showArray(State& s, QPDFObjectHandle array)
{
    // The strings of the array grow one run until a gap is wide enough to end it. Widths and
    // offsets gather in text space from the run's start, while s.tm moves on with each string and
    // number.
    QString text;
    double width = 0;
    std::vector<double> offsets;
    PdfMatrix trm = s.tm.then(s.ctm);
    double startX = trm.e, startY = trm.f;
    const auto endRun = [&] {
        if (text.isEmpty())
            return;
        const PdfMatrix now = s.tm.then(s.ctm);
        // Without widths a run is as wide as the estimate of all its characters, spaces included.
        const bool measured = s.cur && s.cur->measured;
        // Without widths each character counts as half the font size: four characters at size 10
        // with no character spacing make 20.
        const int n = characterCount(text);
        appendRun(s, text, startX, startY, measured ? width : s.charSpace * n + s.size * n * 0.5, s.size * scaleOfY(now),
            std::move(offsets));
        text.clear();
        offsets.clear();
        width = 0;
    };
    // The gap after what was shown, with the TJ numbers that follow it (a printer may take back
    // the spacing it gave): a blank past a word gap, the run's end past an em.
    double pending = 0;
    bool open = false;
    PdfMatrix gapStart = s.tm.then(s.ctm);
    const auto closeGap = [&] {
        if (!open)
            return;
        open = false;
        // The spacing and the TJ numbers are judged as one sum. At size 10 a spacing of 3 followed
        // by a TJ number of 200 leaves 1, below the 1.5 of a word gap, so no blank is added.
        const double adj = pending;
        pending = 0;
        if (adj > runGap * s.size && !text.trimmed().isEmpty()) {
            endRun();
            return;
        }
        if (adj > wordGap * s.size) {
            // A blank that opens a run is placed where the gap began; the position of the next
            // glyph would be too far along.
            if (text.isEmpty()) {
                startX = gapStart.e;
                startY = gapStart.f;
                width = 0;
                offsets.clear();
            }
            offsets.push_back(width);
            text += QLatin1Char(' ');
        }
        // Small gaps count too, negative kerning included, so the width keeps pace with the text
        // matrix. Before any text a small gap only moves the start.
        if (!text.isEmpty())
            width += adj;
    };
    for (auto& item : array.aitems()) {
        if (item.isString()) {
            for (const auto& [bytes, after] : spreadPieces(s, item.getStringValue())) {
                // The gap is settled only when more text follows, and before the start is taken,
                // because closing it may end the run or add the blank that fixes the start.
                closeGap();
                if (text.isEmpty()) {
                    trm = s.tm.then(s.ctm);
                    startX = trm.e;
                    startY = trm.f;
                    width = 0;
                    offsets.clear();
                }
                double advance = 0;
                std::vector<double> pieceOffsets;
                const QString piece = decode(s, bytes, advance, &pieceOffsets);
                for (double o : pieceOffsets)
                    offsets.push_back(width + o * s.hScale);
                text += piece;
                width += (advance - after) * s.hScale;
                gapStart = s.tm.translated((advance - after) * s.hScale, 0).then(s.ctm);
                s.tm = s.tm.translated(advance * s.hScale, 0);
                if (after > 0) {
                    pending = after * s.hScale;
                    open = true;
                }
            }
        } else if (item.isNumber()) {
            // TJ numbers are thousandths of the font size and are subtracted: -250 at size 12 with
            // no scaling moves 3 to the right.
            const double adj = item.getNumericValue() / -1000.0 * s.size * s.hScale;
            s.tm = s.tm.translated(adj, 0);
            pending += adj;
            open = true;
        }
    }
    // A gap still open at the end is not closed, so spacing after the last string neither widens
    // the run nor adds a blank.
    endRun();
}

bool hasVisibleScalar(const QString& text)
{
    for (char32_t c : text.toUcs4())
        if (c >= 32)
            return true;
    return false;
}

// The digits "000000000041" give 0x41 and "0000" gives 0, while an empty string and nine
// significant digits are refused.
bool parseHex32(const QString& digits, uint32_t& out)
{
    // Leading zeros are fine; more than eight significant digits do not fit.
    qsizetype i = 0;
    while (i < digits.size() && digits[i] == QLatin1Char('0'))
        ++i;
    if (digits.size() - i > 8 || digits.isEmpty())
        return false;
    bool ok = false;
    const qulonglong v = digits.mid(i).isEmpty() ? 0 : digits.mid(i).toULongLong(&ok, 16);
    if (!digits.mid(i).isEmpty() && !ok)
        return false;
    out = uint32_t(v);
    return true;
}

// width is written even when a number is then refused, so callers use it only after true.
bool usableWidth(QPDFObjectHandle item, double& width)
{
    if (!item.isNumber())
        return false;
    width = item.getNumericValue();
    return std::isfinite(width) && width >= 0 && width <= maxGlyphWidth;
}

std::string nameOf(QPDFObjectHandle item)
{
    return item.isName() ? item.getName() : std::string();
}

// A simple font's byte encoding: a standard one by name, or a base encoding with /Differences.
std::vector<QString> simpleEncoding(QPDFObjectHandle font, const std::string& subtype)
{
    const std::string base = nameOf(font.getKey("/BaseFont"));
    const bool symbolic = base.find("Symbol") != std::string::npos || base.find("Dingbats") != std::string::npos;
    // A Type1 font's own encoding is Standard; a TrueType font's is taken as WinAnsi.
    const PdfFontEncoding::Table* table = symbolic || subtype == "/Type3" ? nullptr
        : subtype == "/TrueType" ? &PdfFontEncoding::winAnsi() : &PdfFontEncoding::standard();
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    QPDFObjectHandle differences;
    if (encoding.isName()) {
        if (const auto* named = PdfFontEncoding::byName(encoding.getName()))
            table = named;
    } else if (encoding.isDictionary()) {
        if (const auto* named = PdfFontEncoding::byName(nameOf(encoding.getKey("/BaseEncoding"))))
            table = named;
        differences = encoding.getKey("/Differences");
    }
    std::vector<QString> codes(256);
    if (table)
        for (size_t c = 0; c < 256; ++c)
            codes[c] = (*table)[c];
    if (differences.isArray()) {
        // Codes past 255 map nothing; a name without a code before it neither.
        int64_t code = -1;
        for (auto& item : differences.aitems()) {
            // A number sets the code and each name after it takes the next one: [65 /B /C] puts B
            // at 65 and C at 66.
            if (item.isNumber()) {
                const double v = item.getNumericValue();
                code = std::isfinite(v) && v >= 0 && v <= 255 ? int64_t(v) : 256;
            } else if (item.isName()) {
                // A name that has no known text blanks the code, so the base encoding does not
                // show through with a wrong letter.
                if (code >= 0 && code <= 255)
                    codes[size_t(code)] = PdfFontEncoding::glyphText(item.getName()).value_or(QString());
                if (code >= 0 && code <= 255)
                    ++code;
            }
        }
    }
    return codes;
}

// font.twoByte must be set beforehand, as it decides between the composite and the simple layout.
// Each early return before measured is set leaves the font without widths, and decode then
// estimates the advance.
void readEncodingAndWidths(QPDFObjectHandle entry, Font& font)
{
    const std::string subtype = nameOf(entry.getKey("/Subtype"));
    if (font.twoByte) {
        QPDFObjectHandle descendants = entry.getKey("/DescendantFonts");
        QPDFObjectHandle cidFont = descendants.isArray() && descendants.getArrayNItems() > 0 ? descendants.getArrayItem(0) : QPDFObjectHandle();
        if (!cidFont.isDictionary())
            return;
        font.measured = true;
        double dw = 1000;
        font.missingWidth = usableWidth(cidFont.getKey("/DW"), dw) ? dw : 1000;
        QPDFObjectHandle w = cidFont.getKey("/W");
        if (!w.isArray())
            return;
        // Both entry forms can be mixed: [10 [500 600] 20 22 700] gives code 10 a width of 500,
        // code 11 600, and codes 20 to 22 each 700. An unusable start ends the walk, since the
        // entries after it can no longer be told apart.
        const int n = w.getArrayNItems();
        for (int i = 0; i + 1 < n && font.cidWidths.size() < maxCidWidths;) {
            QPDFObjectHandle first = w.getArrayItem(i);
            QPDFObjectHandle second = w.getArrayItem(i + 1);
            if (!first.isNumber())
                break;
            const double start = first.getNumericValue();
            if (!std::isfinite(start) || start < 0 || start > 0xFFFF)
                break;
            if (second.isArray()) {
                // c [w1 w2 ...]
                uint32_t code = uint32_t(start);
                for (auto& item : second.aitems()) {
                    if (code > 0xFFFF || font.cidWidths.size() >= maxCidWidths)
                        break;
                    double width = 0;
                    if (usableWidth(item, width))
                        font.cidWidths[code] = width;
                    // An unusable width still uses up its code, so the widths after it stay with
                    // their own codes.
                    ++code;
                }
                i += 2;
            } else if (i + 2 < n) {
                // cfirst clast w
                const double last = second.isNumber() ? second.getNumericValue() : -1;
                double width = 0;
                const bool ok = usableWidth(w.getArrayItem(i + 2), width);
                if (std::isfinite(last) && last >= start && last <= 0xFFFF && ok)
                    for (uint32_t code = uint32_t(start); code <= uint32_t(last) && font.cidWidths.size() < maxCidWidths; ++code)
                        font.cidWidths[code] = width;
                i += 3;
            } else {
                break;
            }
        }
        return;
    }
    // The encoding comes first because the standard metrics are looked up by the text each code
    // shows.
    font.encoding = simpleEncoding(entry, subtype);
    QPDFObjectHandle widths = entry.getKey("/Widths");
    if (!widths.isArray()) {
        // A standard font named without its widths: the generated metrics give them, by the
        // glyph each code shows; a code that shows nothing advances by nothing.
        const std::string base = nameOf(entry.getKey("/BaseFont"));
        const PdfStandardFontWidths::Widths* table =
            subtype == "/Type1" && base.size() > 1 ? PdfStandardFontWidths::widths(std::string_view(base).substr(1)) : nullptr;
        if (!table)
            return;
        font.measured = true;
        font.byteWidths.assign(256, 0.0);
        for (size_t code = 0; code < font.encoding.size() && code < 256; ++code) {
            // 500, half an em, is used when the metrics lack the character or the code shows more
            // than one UTF-16 unit.
            const QString& text = font.encoding[code];
            if (text.size() == 1)
                font.byteWidths[code] = table->value(text.at(0).unicode(), 500);
            else if (!text.isEmpty())
                font.byteWidths[code] = 500;
        }
        return;
    }
    QPDFObjectHandle descriptor = entry.getKey("/FontDescriptor");
    double missing = 0;
    if (descriptor.isDictionary() && usableWidth(descriptor.getKey("/MissingWidth"), missing))
        font.missingWidth = missing;
    QPDFObjectHandle firstChar = entry.getKey("/FirstChar");
    const double first = firstChar.isNumber() ? firstChar.getNumericValue() : 0;
    if (!std::isfinite(first) || first < 0 || first > 255)
        return;
    font.measured = true;
    font.byteWidths.assign(256, font.missingWidth);
    // Widths that would run past code 255 are ignored: a first code of 200 leaves room for 56.
    const int n = std::min(widths.getArrayNItems(), 256 - int(first));
    for (int i = 0; i < n; ++i) {
        double width = 0;
        if (usableWidth(widths.getArrayItem(i), width))
            font.byteWidths[size_t(int(first) + i)] = width;
    }
}

} // namespace

// Below U+0300, where the combining marks begin, UTF-16 units can be counted as they are, and the
// slower grapheme search is spared. An e followed by U+0301 takes that search and counts as one.
int characterCount(const QString& text)
{
    bool simple = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x300) {
            simple = false;
            break;
        }
    }
    if (simple)
        return int(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString decode(State& s, const std::string& bytes)
{
    double advance = 0;
    return decode(s, bytes, advance);
}

// Turns codes into text and sums the advance in text space, before horizontal scaling, which
// callers apply. offsets gets one entry per UTF-16 unit of the result, holding where its glyph
// starts; a letter pair mapped from one code shares one offset. Without a current font the text is
// empty and the advance 0.
QString decode(State& s, const std::string& bytes, double& advance, std::vector<double>* offsets)
{
    QString out;
    advance = 0;
    if (!s.cur)
        return out;
    const Font& font = *s.cur;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (font.twoByte) {
        if (bytes.size() < 2)
            return out;
        const PdfMatrix trm = s.tm.then(s.ctm);
        // The high byte comes first: bytes 01 and 41 make code 0x0141. A last odd byte is ignored.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const uint32_t code = uint32_t(p[i]) * 256 + p[i + 1];
            const QString* mapped = nullptr;
            if (!font.toUnicode.empty()) {
                auto it = font.toUnicode.find(code);
                if (it != font.toUnicode.end()) {
                    mapped = &it->second;
                    if (offsets)
                        offsets->insert(offsets->end(), size_t(it->second.size()), advance);
                    out += it->second;
                }
            }
            // Records a code that shows nothing or control characters only. The position is where
            // the string starts, as the matrix was taken before the loop.
            if (s.recordUnmapped && (!mapped || !hasVisibleScalar(*mapped)))
                s.unmapped.push_back({code, trm.e, trm.f, s.size * scaleOfY(trm)});
            if (font.measured) {
                const auto w = font.cidWidths.find(code);
                advance += (w != font.cidWidths.end() ? w->second : font.missingWidth) / 1000.0 * s.size + s.charSpace;
            }
        }
        if (!font.measured) {
            const int n = characterCount(out);
            advance = n * s.charSpace + n * s.size * 0.5;
        }
        return out;
    }
    int spaces = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char code = p[i];
        spaces += code == 32 ? 1 : 0;
        auto it = font.toUnicode.find(code);
        const QString* piece = it != font.toUnicode.end() ? &it->second : code < font.encoding.size() ? &font.encoding[code] : nullptr;
        // A space that spacing pulls back to next to nothing (a printer's kerning) parts no words.
        if (piece && code == 32 && font.measured
            && font.byteWidths[code] / 1000.0 * s.size + s.charSpace + s.wordSpace < 0.5 * wordGap * s.size)
            piece = nullptr;
        if (piece) {
            // advance gets its word spacing only after the loop, so the offset adds that of the
            // spaces passed so far. A space has just counted itself, and its own spacing lies
            // after it, so one share is taken off again.
            if (offsets)
                offsets->insert(offsets->end(), size_t(piece->size()), advance + spaces * s.wordSpace - (code == 32 ? s.wordSpace : 0));
            out += *piece;
        }
        if (font.measured)
            advance += (code < font.byteWidths.size() ? font.byteWidths[code] : font.missingWidth) / 1000.0 * s.size + s.charSpace;
    }
    if (!font.measured) {
        const int n = characterCount(out);
        advance = n * s.charSpace + n * s.size * 0.5;
    }
    // Word spacing moves every single-byte code 32, shown or not.
    advance += spaces * s.wordSpace;
    return out;
}

// The first letter sorts out operators that do not matter here; the T family goes on to the chain
// below, and what is not handled changes nothing.
void applyOperator(State& s, const std::string& op, PdfOperandStack& st)
{
    if (op.empty())
        return;
    switch (op[0]) {
    case 'B':
        if (op == "BT")
            s.tm = s.tlm = PdfMatrix{};
        return;
    case 'c':
        if (op == "cm") {
            // The new matrix is applied before the current one, so nested cm operators work in the
            // coordinates already set up.
            auto v = popPDFNumbers(st, 6);
            s.ctm = PdfMatrix{v[0], v[1], v[2], v[3], v[4], v[5]}.then(s.ctm);
        }
        return;
    case 'q':
        if (op == "q")
            s.ctmStack.push_back({s.ctm, s.leading, s.charSpace, s.wordSpace, s.hScale});
        return;
    case 'Q':
        // A Q without its q is ignored. saved refers into the stack, so the entry is popped only
        // after the fields are copied.
        if (op == "Q" && !s.ctmStack.empty()) {
            const State::Saved& saved = s.ctmStack.back();
            s.ctm = saved.ctm;
            s.leading = saved.leading;
            s.charSpace = saved.charSpace;
            s.wordSpace = saved.wordSpace;
            s.hScale = saved.hScale;
            s.ctmStack.pop_back();
        }
        return;
    case '\'':
        if (op == "'") {
            // The string is popped first, so an operator without one leaves the position where it
            // was.
            auto str = st.popString();
            if (!str)
                return;
            nextLine(s);
            show(s, *str);
        }
        return;
    case '"':
        if (op == "\"") {
            auto str = st.popString();
            if (!str)
                return;
            popPDFNumbers(st, 2); // word and character spacing are not taken over
            nextLine(s);
            show(s, *str);
        }
        return;
    case 'T':
        break;
    default:
        return;
    }
    // Both move from the start of the line, not from the last glyph. "0 -14 TD" also sets the
    // leading to 14, so a later T* goes down by 14.
    if (op == "Td" || op == "TD") {
        auto v = popPDFNumbers(st, 2);
        if (op == "TD")
            s.leading = -v[1];
        s.tlm = s.tlm.translated(v[0], v[1]);
        s.tm = s.tlm;
    } else if (op == "Tm") {
        auto v = popPDFNumbers(st, 6);
        s.tm = s.tlm = PdfMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
    } else if (op == "T*") {
        nextLine(s);
    } else if (op == "TL") {
        s.leading = popPDFNumbers(st, 1)[0];
    } else if (op == "Tc") {
        s.charSpace = popPDFNumbers(st, 1)[0];
    } else if (op == "Tw") {
        s.wordSpace = popPDFNumbers(st, 1)[0];
    } else if (op == "Tz") {
        s.hScale = popPDFNumbers(st, 1)[0] / 100.0;
    } else if (op == "Tf") {
        s.size = st.popNumber().value_or(0);
        auto name = st.popName();
        if (!name)
            return;
        // cur points into the map of the same state, so the fonts must not change during the walk.
        // A name not found gives no font, and decode then yields no text.
        auto it = s.fonts.find(*name);
        s.cur = it != s.fonts.end() ? &it->second : nullptr;
    } else if (op == "Tj") {
        if (auto str = st.popString())
            show(s, *str);
    } else if (op == "TJ") {
        if (auto arr = st.popArray())
            showArray(s, *arr);
    }
}

std::unordered_map<std::string, Font> fonts(QPDFPageObjectHelper page)
{
    std::unordered_map<std::string, Font> result;
    try {
        // Resources may be inherited from the page tree.
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        if (!resources.isDictionary())
            return result;
        QPDFObjectHandle fontDict = resources.getKey("/Font");
        if (!fontDict.isDictionary())
            return result;
        for (auto& [name, entry] : fontDict.ditems()) {
            try {
                if (!entry.isDictionary())
                    continue;
                Font font;
                QPDFObjectHandle subtype = entry.getKey("/Subtype");
                // Has to be known before readEncodingAndWidths, which chooses its branch by it.
                font.twoByte = subtype.isName() && subtype.getName() == "/Type0";
                QPDFObjectHandle toUnicode = entry.getKey("/ToUnicode");
                if (toUnicode.isStream()) {
                    if (auto data = boundedStreamData(toUnicode, maxToUnicodeBytes))
                        font.toUnicode = parseToUnicode(*data);
                }
                readEncodingAndWidths(entry, font);
                result[name] = std::move(font);
            } catch (...) {
                // A damaged font entry is left out; the others are still read.
            }
        }
    } catch (...) {
    }
    return result;
}

std::unordered_map<std::string, UnicodeMap> toUnicodeMaps(QPDFPageObjectHelper page)
{
    std::unordered_map<std::string, UnicodeMap> maps;
    for (auto& [name, font] : fonts(page))
        maps[name] = font.toUnicode;
    return maps;
}

State scan(QPDFPageObjectHelper page, bool recordUnmapped)
{
    State state;
    state.fonts = fonts(page);
    state.recordUnmapped = recordUnmapped;
    walkPageContent(page, [&state](const std::string& op, PdfOperandStack& operands) {
        applyOperator(state, op, operands);
    });
    return state;
}

// Gives the text between each begin and the next end, without the markers. A begin that is never
// closed ends the search and its text is left out.
std::vector<QString> blocks(const QString& text, const QString& begin, const QString& end)
{
    std::vector<QString> found;
    qsizetype from = 0;
    while (true) {
        const qsizetype b = text.indexOf(begin, from, Qt::CaseSensitive);
        if (b < 0)
            break;
        const qsizetype start = b + begin.size();
        const qsizetype e = text.indexOf(end, start, Qt::CaseSensitive);
        if (e < 0)
            break;
        found.push_back(text.mid(start, e - start));
        from = e + end.size();
    }
    return found;
}

// Four digits make one UTF-16 unit: "00660069" gives "fi", and the two halves of a surrogate pair
// end up side by side as one character. A short group is read as it stands, so "41" gives "A".
QString hexUTF16(const QString& digits)
{
    QString out;
    for (qsizetype i = 0; i < digits.size(); i += 4) {
        bool ok = false;
        const uint v = digits.mid(i, 4).toUInt(&ok, 16);
        if (ok && v <= 0xFFFF)
            out += QChar(char16_t(v));
    }
    return out;
}

// Reads single mappings first, then ranges, and a later write for a code replaces the earlier one.
// Once the limit of writes is reached, the map is returned as filled so far.
UnicodeMap parseToUnicode(const std::string& data)
{
    UnicodeMap map;
    const QString text = QString::fromLatin1(data.data(), qsizetype(data.size()));
    static const QRegularExpression charPair(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
    static const QRegularExpression arrayForm(
        QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*\\[([^\\]]*)\\]"));
    static const QRegularExpression hexItem(QStringLiteral("<([0-9A-Fa-f]+)>"));
    static const QRegularExpression rangeForm(
        QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));

    // False once the map has written all it may.
    size_t writes = 0;
    const auto put = [&](uint32_t code, const QString& unicode) {
        if (writes >= maxToUnicodeWrites)
            return false;
        ++writes;
        map[code] = unicode;
        return true;
    };

    for (const QString& block : blocks(text, QStringLiteral("beginbfchar"), QStringLiteral("endbfchar"))) {
        for (auto it = charPair.globalMatch(block); it.hasNext();) {
            const auto m = it.next();
            uint32_t code = 0;
            if (!parseHex32(m.captured(1), code) || code > maxToUnicodeCode)
                continue;
            if (!put(code, hexUTF16(m.captured(2))))
                return map;
        }
    }

    for (const QString& block : blocks(text, QStringLiteral("beginbfrange"), QStringLiteral("endbfrange"))) {
        std::vector<std::pair<qsizetype, qsizetype>> taken;
        for (auto it = arrayForm.globalMatch(block); it.hasNext();) {
            const auto m = it.next();
            uint32_t low = 0;
            if (!parseHex32(m.captured(1), low))
                continue;
            // Remembered so that the array form can be cut out before the plain ranges are
            // searched; three items in a row inside an array would otherwise read as a range of
            // their own.
            taken.emplace_back(m.capturedStart(0), m.capturedLength(0));
            // 64 bits, so that counting up from a high start cannot wrap round to 0 before the
            // limit test.
            uint64_t code = low;
            const QString inner = m.captured(3);
            for (auto d = hexItem.globalMatch(inner); d.hasNext(); ++code) {
                const auto dm = d.next();
                if (code > maxToUnicodeCode)
                    break;
                if (!put(uint32_t(code), hexUTF16(dm.captured(1))))
                    return map;
            }
        }
        QString rest = block;
        if (!taken.empty()) {
            // Cut from the back, so the positions of earlier pieces stay right as the text changes
            // length.
            std::sort(taken.begin(), taken.end(), [](auto& l, auto& r) { return l.first > r.first; });
            for (auto& [at, length] : taken)
                rest.replace(at, length, QStringLiteral(" "));
        }
        for (auto it = rangeForm.globalMatch(rest); it.hasNext();) {
            const auto m = it.next();
            uint32_t low = 0, high = 0, dest = 0;
            if (!parseHex32(m.captured(1), low) || !parseHex32(m.captured(2), high) || !parseHex32(m.captured(3), dest))
                continue;
            // A reversed range is skipped, and so is one of more than 5000 codes, whole and not
            // cut short.
            if (high < low || high - low > 4999)
                continue;
            for (uint32_t k = 0; k <= high - low && low + k <= maxToUnicodeCode; ++k) {
                // The destination counts up with the code: low 10, high 12 and destination 41, all
                // hexadecimal, map 10 to A, 11 to B and 12 to C.
                const uint64_t unit = uint64_t(dest) + k;
                if (unit > 0xFFFFFFFFull)
                    break; // past 32 bits the rest of the range is malformed
                if (!put(low + k, QString(QChar(char16_t(unit & 0xFFFF)))))
                    return map;
            }
        }
    }
    return map;
}

} // namespace ChartTextScan
