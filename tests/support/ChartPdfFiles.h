#pragma once
// Chart PDFs written to files, for tests that cannot include QPDF's headers (clang reads those
// only as C++17): pages of Helvetica text lines, and a locked copy.
#include <QString>
#include <QStringList>

#include <vector>

namespace testsupport {

// Each page's lines from the top, 20 points apart; with a password the file is encrypted.
bool writeTextPdf(const QString& path, const std::vector<QStringList>& pages, const QString& userPassword = {});

} // namespace testsupport
