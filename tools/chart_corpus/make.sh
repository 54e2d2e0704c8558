#!/bin/sh
# Prints the corpus PDFs of tests/fixtures/chart/corpus: with the printers of print_corpus.cpp
# (Qt's PDF writer, QPDF), with enscript (monospace) and with groff (proportional Times), the
# PostScript of both turned into PDF by Ghostscript's ps2pdf. Then every layout of layouts.py
# (the songs of sources/songs/) through the tools musicians' charts come from: a browser engine
# (Chromium) and wkhtmltopdf printing HTML, the word processor (LibreOffice, in a monospaced and
# in a proportional font), ReportLab, LaTeX, groff with Ghostscript and Qt's PDF writer, each
# PDF beside the chart it must import as. Installs the printers it needs through
# scripts/deps.sh --chart-corpus (the build never needs them).
# Run by hand after changing a corpus source; the PDFs are committed and CI never runs this.
#   make.sh                      everything
#   make.sh LAYOUT... [-- PRINTER...]
#     only these layouts of layouts.py (the other PDFs stay as they are), by these printers
#     alone when named (chromium wkhtmltopdf lo-mono lo-sans reportlab latex groff qt)
set -eu
only_layouts="" only_printers=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do only_layouts="$only_layouts $1"; shift; done
[ $# -gt 0 ] && shift
only_printers="$*"
printing() { [ -z "$only_printers" ] || case " $only_printers " in *" $1 "*) true ;; *) false ;; esac; }
here=$(cd "$(dirname "$0")" && pwd)
corpus="$here/../../tests/fixtures/chart/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$here/../../scripts/deps.sh" --chart-corpus

g++ -std=c++17 -fPIC -O1 "$here/print_corpus.cpp" -o "$work/print_corpus" $(pkg-config --cflags --libs Qt6Gui libqpdf)
export QT_QPA_PLATFORM=offscreen
src="$here/sources"
# enscript: Courier 11, without its page header unless the chart keeps it (running headers).
enscript_pdf() { # source out [enscript options]
  e_in=$1 e_out=$2
  shift 2
  enscript -q -f Courier11 "$@" -p "$work/out.ps" "$e_in"
  ps2pdf "$work/out.ps" "$e_out"
}
# groff: the sources are groff documents of their own beside the charts they print.
groff_pdf() { # source out
  groff -Tps "$1" >"$work/out.ps"
  ps2pdf "$work/out.ps" "$2"
}
# Chromium headless, with a profile of its own: chromium_pdf <url> <out> [flags]
chromium_pdf() {
  c_url=$1 c_out=$2
  shift 2
  chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$work/chromium" "$@" \
    --print-to-pdf="$c_out" "$c_url" 2>/dev/null
}
export SOURCE_DATE_EPOCH=1700000000
if [ -z "$only_layouts" ]; then
"$work/print_corpus" qt "$corpus/lantern-road.txt" "$corpus/lantern-road.qt.pdf"
"$work/print_corpus" qt "$corpus/morning-harbor.txt" "$corpus/morning-harbor.qt.pdf"
"$work/print_corpus" qpdf "$corpus/tide-table.crd" "$corpus/tide-table.qpdf.pdf"

enscript_pdf "$corpus/tide-table.crd" "$corpus/tide-table.enscript.pdf" -B
# A running header on both pages.
enscript_pdf "$src/salt-road.txt" "$corpus/salt-road.enscript.pdf" -L 30 --header='Salt Road|Ivy Marsh|Page $% of $='
# A book: a contents page, then three songs, each file on a page of its own.
enscript -q -B -f Courier11 -p "$work/book.ps" "$src"/book/*.txt
ps2pdf "$work/book.ps" "$corpus/songs-for-the-quay.enscript.pdf"
# Section labels in the left margin; Ghostscript spaces the labels and chords with Tc and Tw.
groff_pdf "$src/quay-lights.roff" "$corpus/quay-lights.groff.pdf"
# Chord diagrams (names, string marks, drawn grids) at the page's top, above the title.
groff_pdf "$src/driftwood.roff" "$corpus/driftwood.groff.pdf"
# A guitar-voicing table beside a bar grid, on a sheet with key and tempo.
groff_pdf "$src/slack-water.roff" "$corpus/slack-water.groff.pdf"
# Pages that hold no chart: a manual and an invoice.
chromium_pdf "file://$src/kettle-manual.html" "$corpus/kettle-manual.chromium.pdf" --no-pdf-header-footer
groff_pdf "$src/tide-invoice.roff" "$corpus/tide-invoice.groff.pdf"
fi

# The layouts: documents for every printer, and the expected charts.
python=/usr/bin/python3
docs="$work/docs"
mkdir -p "$docs"
layouts=$("$python" "$here/layouts.py" "$docs" "$corpus")
for name in $layouts; do
  if [ -n "$only_layouts" ]; then
    case " $only_layouts " in *" $name "*) ;; *) continue ;; esac
  fi
  # A browser prints its own header and footer (date, title, address, page) on the running
  # layout, as a page printed from a chord site has them.
  chrome_extra="--no-pdf-header-footer"
  [ "$name" = "amazing-grace-pages" ] && chrome_extra=""
  # shellcheck disable=SC2086
  printing chromium && chromium_pdf "file://$docs/$name.html" "$corpus/$name.chromium.pdf" $chrome_extra
  if ! printing wkhtmltopdf; then
    :
  elif [ "$name" = "amazing-grace-pages" ]; then
    wkhtmltopdf -q --page-size Letter --header-left "Hymns for the Harbor" --header-right "[title]" \
      --footer-center "Page [page] of [topage]" "$docs/$name.html" "$corpus/$name.wkhtmltopdf.pdf"
  else
    wkhtmltopdf -q --page-size Letter "$docs/$name.html" "$corpus/$name.wkhtmltopdf.pdf"
  fi
  for font in mono sans; do
    printing "lo-$font" || continue
    cp "$docs/$name.$font.fodt" "$work/$name.fodt"
    soffice -env:UserInstallation="file://$work/lo-profile" --headless --convert-to pdf --outdir "$work" "$work/$name.fodt" >/dev/null 2>&1
    mv "$work/$name.pdf" "$corpus/$name.lo-$font.pdf"
  done
  printing reportlab && "$python" "$here/draw_reportlab.py" "$docs/$name.draw" "$corpus/$name.reportlab.pdf"
  printing latex && (cd "$docs" && pdflatex -interaction=batchmode "$name.tex" >/dev/null) && cp "$docs/$name.pdf" "$corpus/$name.latex.pdf"
  printing groff && groff -Tps "$docs/$name.roff" >"$work/out.ps" && ps2pdf "$work/out.ps" "$corpus/$name.groff.pdf"
  if printing qt; then "$work/print_corpus" draw "$docs/$name.draw" "$corpus/$name.qt.pdf"; fi
done

# A scanned chart: a printed page as an image only, no text.
if [ -z "$only_layouts" ]; then
  gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfimage8 -r100 -sOutputFile="$corpus/harbor-bell-scanned.ghostscript.pdf" \
    "$corpus/harbor-bell.groff.pdf"
fi
