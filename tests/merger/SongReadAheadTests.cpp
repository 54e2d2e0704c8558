#include "merger/SongReadAhead.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <vector>

namespace {

using ALSMerger::SongSpec;
using ALSMerger::driver::SongReadAhead;

// Songs named by their index; the ones in `broken` are not gzip.
std::vector<SongSpec> songs(const QTemporaryDir& dir, int count, const std::vector<int>& broken = {})
{
    std::vector<SongSpec> specs;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("%1.als").arg(i));
        if (std::find(broken.begin(), broken.end(), i) != broken.end())
            testsupport::writeBytes(path, "not a set");
        else
            testsupport::writeGzip(path, "<Ableton><LiveSet Song=\"" + std::to_string(i) + "\"><Tracks/></LiveSet></Ableton>");
        specs.push_back(SongSpec(path, 0, QString(), std::nullopt, SongTransition()));
    }
    return specs;
}

std::string songOf(const ALSDocument& document)
{
    return document.liveSet().attributeValue("Song").value_or("");
}

// Every depth hands each set over in order, the one asked for; a broken set fails at its turn
// only, the sets before and after it still come.
TEST(SongReadAhead, HandsOverEachSetInTurn)
{
    QTemporaryDir dir;
    const std::vector<SongSpec> specs = songs(dir, 6, {3});
    for (const size_t depth : {0u, 1u, 2u, 5u, 9u}) {
        SCOPED_TRACE(depth);
        SongReadAhead ahead(specs, 1, depth);
        for (size_t i = 1; i < specs.size(); ++i) {
            if (i == 3) {
                EXPECT_THROW(ahead.take(i), DocumentError);
                continue;
            }
            EXPECT_EQ(songOf(*ahead.take(i).document), std::to_string(i));
        }
    }
}

// Left early (a pass failed), the reads still running end with it.
TEST(SongReadAhead, StopsWithItsMerge)
{
    QTemporaryDir dir;
    const std::vector<SongSpec> specs = songs(dir, 8);
    {
        SongReadAhead ahead(specs, 0, 3);
        EXPECT_EQ(songOf(*ahead.take(0).document), "0");
    }
    // A skipped index is read where it is asked for.
    SongReadAhead ahead(specs, 0, 2);
    EXPECT_EQ(songOf(*ahead.take(4).document), "4");
    EXPECT_EQ(songOf(*ahead.take(5).document), "5");
}

} // namespace
