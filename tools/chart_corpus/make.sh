#!/bin/sh
# Prints the corpus PDFs of tests/fixtures/chart/corpus with the printers of print_corpus.cpp.
# Run by hand after changing a corpus source; the PDFs are committed and CI never runs this.
# Needs Qt 6 (Gui), libqpdf and the DejaVu fonts (fonts-dejavu-core).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
corpus="$here/../../tests/fixtures/chart/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -fPIC -O1 "$here/print_corpus.cpp" -o "$work/print_corpus" $(pkg-config --cflags --libs Qt6Gui libqpdf)
export QT_QPA_PLATFORM=offscreen
"$work/print_corpus" qt "$corpus/lantern-road.txt" "$corpus/lantern-road.qt.pdf"
"$work/print_corpus" qt "$corpus/morning-harbor.txt" "$corpus/morning-harbor.qt.pdf"
"$work/print_corpus" qpdf "$corpus/tide-table.crd" "$corpus/tide-table.qpdf.pdf"
