#pragma once
// Small hostile PDFs written byte by byte (no PDF library, so nothing repairs them on the way):
// a page tree that leads back into itself, and a content stream that inflates past any memory a
// chart may take.
#include <QByteArray>

#include <vector>

namespace testsupport {

// A PDF of the given objects (numbered from 1, the first the catalog) with a correct cross
// reference table.
QByteArray pdfOfObjects(const std::vector<QByteArray>& objects);

// One real page under a root whose other kid is a pages node listing itself twice, with counts
// that promise pages the tree never reaches: the text engine walks it without end.
QByteArray cyclicPageTreePdf();

// One page whose content stream is Flate inside Flate: a few kilobytes that inflate to
// inflatedMiB mebibytes of zeros.
QByteArray flateBombPdf(int inflatedMiB);

} // namespace testsupport
