#pragma once
// Chart PDFs read with positions: the pages as text fragments (scanned runs with the drawn
// sharps and flats merged in, or the text engine's lines when no font can be decoded), columns
// and lines of fragments, the layout parsers (song maps, Chart Pro chord charts) and the import
// entry that combines them with the plain-text parse.
#include "chart/ChartAccidentalGlyphs.h"
#include "chart/ChartTextScan.h"
#include "chart/ParsedChart.h"
#include "chart/PdfTextSource.h"

#include <QString>

#include <optional>
#include <vector>

// One piece of text on one line of a page (default user space, y upwards).
struct Frag {
    QString text;
    double x = 0;
    double w = 0;
    double y = 0;
    // Where each UTF-16 unit of text starts, when every run of the fragment had measured widths;
    // empty otherwise (characters are then spread evenly over w).
    std::vector<double> charX;
    // A blank was shown right before it: the word before it ends there, however close it stands.
    bool afterBlank = false;
    bool operator==(const Frag&) const = default;
};

using PageFragments = std::vector<Frag>;

namespace ChartPDFImport {

// Every page of the PDF at path, with positions; the text engine's line selections when no
// page yields a positioned fragment. A file QPDF cannot open (or that has no pages) goes to the
// text engine directly.
// A page the positioned reading gives nothing, while the text engine finds text on it, is read
// from the engine's lines and noted in pageWarnings ("Page 2: some text could not be placed; …").
// scanned, when given, tells for each page whether its fragments are the scanner's.
std::vector<PageFragments> pageFragments(const QString& path, PdfTextSource& source, QStringList* pageWarnings = nullptr,
    std::vector<bool>* scanned = nullptr);
// A page's fragments as plain text: line by line across the page, fragments a blank apart.
QString fragmentText(const PageFragments& page);
// One page's fragments from its scanned runs and drawn accidentals, as the positioned reading
// makes them.
PageFragments positionedFragments(QPDFPageObjectHelper page);

std::vector<ChartTextScan::Run> placeAccidentals(std::vector<ChartTextScan::Run> runs,
    const std::vector<ChartAccidentalGlyphs::Mark>& marks);
PageFragments fragmentsFromRuns(const std::vector<ChartTextScan::Run>& runs);
void groupRunLines(const std::vector<ChartTextScan::Run>& runs, std::vector<std::vector<ChartTextScan::Run>>& lines,
    std::vector<double>& lineYs, double tolerance);
PageFragments selectionFragments(PdfTextSource& source, int page);

std::optional<double> columnGutter(const PageFragments& frags);
std::vector<PageFragments> splitColumns(const PageFragments& frags);
std::vector<PageFragments> groupLines(const PageFragments& frags, double tolerance);

// The pages with what a printer adds around a chart taken off, the plain texts (one per page)
// alike: running headers and footers, chord diagrams at a page's top, guitar-voicing tables
// and, in a book whose first page lists its songs, every page but the first song's.
struct PrintedPages {
    QStringList texts;
    std::vector<PageFragments> pages;
    int songs = 1; // songs a book holds
    QString firstTitle; // the first song's title in a book's contents
};
PrintedPages tidyPrintedPages(QStringList texts, std::vector<PageFragments> pages);

// Layout parsers.

// The section cues of a song map (section codes, each with its notes further right, and no
// spelled-out heading), or nothing when the pages are no song map.
std::optional<QList<ChartSectionCue>> parseSongMap(const std::vector<PageFragments>& pages);
// "V1" -> "Verse 1" for the codes a song map uses as labels.
std::optional<QString> sectionCodeName(const QString& text);

struct Layout {
    QString body;
    QList<ChartSectionCue> cues;
};
// A Chart Pro chord chart rebuilt from its layout: chords placed over the lyric characters they
// stand above, notes under headings kept as the headings' cues.
Layout parseChartProLayout(const std::vector<PageFragments>& pages);

struct PositionedChord {
    QString text;
    double x = 0;
    bool operator==(const PositionedChord&) const = default;
};
std::vector<PositionedChord> positionedChords(PageFragments line);
// With atColumn and measured positions a chord keeps the place it was printed at: over a blank
// it stands before the blank, past the lyric's end it follows it after one space.
QString placeChordsOverLyric(PageFragments line, std::vector<PositionedChord> pending, bool atColumn = false);
void flushPendingChords(std::vector<PositionedChord>& pending, QStringList& bodyLines);

// A chart printed with rows of chords above its lyric rows (SongSelect sheets, chords over
// lyrics, printed ChordPro): headings as printed, chord rows merged into the lyric row below by
// x, footers and the title block left out. Sections before the first heading are "Verse".
struct ChordLayout {
    QString body;
    QStringList sections; // names in order
};
ChordLayout parseChordRowLayout(const std::vector<PageFragments>& pages, const ParsedChart& textChart);

// What the positioned lines show of a chord sheet: chord rows standing over a lyric row, and
// lines with chords in brackets inside them ("[G]Amazing grace").
struct SheetEvidence {
    int chordRowsOverLyrics = 0;
    int bracketLines = 0;
};
SheetEvidence chordSheetEvidence(const std::vector<PageFragments>& pages);

// Bracket tokens that are no chords removed (number chords only from a chart mostly of them).
QString cleanChordBrackets(const QString& body);
// "Check chord [E1]: “…”" for every token a user should look at, once each.
QStringList chordWarnings(const QString& body);

// Import entry.

// The chart of an open document: its plain text through the chart text parse, then, for charts
// read as Chart Pro, the body and cues from the positioned layout.
ParsedChart parseDocument(const QString& path, PdfTextSource& source);
// Nothing when the file cannot be opened as a PDF.
std::optional<ParsedChart> parseFile(const QString& path, const PdfTextOpener& open);

// Developer aids for checking imported charts; nothing in the application calls them.
enum class ChordRootKind { letter, number, roman, solfege, other };
ChordRootKind chordRootKind(const QString& token);
// "OK  name" or "DEFECTS(n)  name" with one indented line per defect; "OPEN-FAIL name".
QString defectReport(const QString& path, const PdfTextOpener& open);

// Reports over a file read with QPDF, pages numbered from 1; each is "cannot open" when QPDF
// cannot open the file, and a page number outside the document gives "".
// Per page its drawn sharps and flats: "PAGE 1: 2 marks  (♯ 1, ♭ 1)" and one line per mark.
QString accidentalMarksReport(const QString& path);
// The page's fragments in reading order (top line first, left to right), one per line.
QString fragmentsReport(const QString& path, int page);
// The page's scanned runs in content-stream order, one per line.
QString runsReport(const QString& path, int page);
// Per page each font's ToUnicode map (its size, the accidental and symbol texts it maps to, the
// codes mapped to nothing visible), then the codes shown without a visible mapping.
QString fontMapReport(const QString& path);
// The mapped texts that are one character, neither letter nor number; sorted, once each.
QStringList symbolTargets(const ChartTextScan::UnicodeMap& map);

} // namespace ChartPDFImport
