#!/bin/sh
# Prints the corpus PDFs of tests/fixtures/chart/corpus: with the printers of print_corpus.cpp
# (Qt's PDF writer, QPDF), with enscript (monospace) and with groff (proportional Times), the
# PostScript of both turned into PDF by Ghostscript's ps2pdf. Installs the printers it needs.
# Run by hand after changing a corpus source; the PDFs are committed and CI never runs this.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
corpus="$here/../../tests/fixtures/chart/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

need=""
for p in ghostscript enscript groff fonts-dejavu-core; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need="$need $p"
done
if [ -n "$need" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $need
fi

g++ -std=c++17 -fPIC -O1 "$here/print_corpus.cpp" -o "$work/print_corpus" $(pkg-config --cflags --libs Qt6Gui libqpdf)
export QT_QPA_PLATFORM=offscreen
"$work/print_corpus" qt "$corpus/lantern-road.txt" "$corpus/lantern-road.qt.pdf"
"$work/print_corpus" qt "$corpus/morning-harbor.txt" "$corpus/morning-harbor.qt.pdf"
"$work/print_corpus" qpdf "$corpus/tide-table.crd" "$corpus/tide-table.qpdf.pdf"

# enscript: Courier 11, without its page header unless the chart keeps it (running headers).
enscript_pdf() { # source out [enscript options]
  e_in=$1 e_out=$2
  shift 2
  enscript -q -f Courier11 "$@" -p "$work/out.ps" "$e_in"
  ps2pdf "$work/out.ps" "$e_out"
}
enscript_pdf "$corpus/tide-table.crd" "$corpus/tide-table.enscript.pdf" -B

# groff: the sources are groff documents of their own beside the charts they print.
groff_pdf() { # source out
  groff -Tps "$1" >"$work/out.ps"
  ps2pdf "$work/out.ps" "$2"
}
src="$here/sources"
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
