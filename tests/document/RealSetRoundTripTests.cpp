// Sets saved by Live itself come back with their layout: only the spelling of self-closing tags,
// line ends and character references may differ.
#include "document/ALSDocument.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size())
        out.append(text, pos, hit - pos).append(to);
    out.append(text, pos, std::string::npos);
    return out;
}

TEST(RealSets, LoadSaveKeepsTheLayout)
{
    const QString folder = testsupport::realSetsFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "no real sets here";
    QTemporaryDir tmp;
    int count = 0;
    QDirIterator it(folder, { "*.als" }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        std::string expected = testsupport::readGzip(path);
        expected = replaceAll(std::move(expected), "\r\n", "\n");
        expected = replaceAll(std::move(expected), " />", "/>");
        expected = replaceAll(std::move(expected), "&#x0A;", "&#10;");

        ALSDocument doc(path);
        const QString out = tmp.filePath(QString::number(count) + ".als");
        doc.save(out);
        EXPECT_EQ(testsupport::readGzip(out) == expected, true) << path.toStdString();
        ++count;
    }
    EXPECT_GT(count, 0);
}

} // namespace
