/*
 * Checks that a song key stands in for the song's location: two keys compare equal just when their
 * two URLs do, and equal keys hash alike. A table of URL pairs drives the first test, which takes
 * each pair through the URL's own equality, then key comparison, then hashing, then a lookup in a
 * hash table. The second test checks that a song hands out the key of its own id and that a copy
 * of the song carries the same key.
 */
#include "document/Song.h"
#include "document/SongKey.h"

#include <QHash>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

QUrl local(const char* path) { return QUrl::fromLocalFile(QString::fromUtf8(path)); }
QUrl parsed(const char* text) { return QUrl(QString::fromUtf8(text)); }

} // namespace

// Keys are equal exactly when their locations are, and equal keys hash alike, so a table keyed
// by songs finds what a table keyed by locations found.
TEST(SongKey, EqualExactlyWhenLocationsAre)
{
    const QUrl loop = Song::clickLoopLocation(QUuid::fromString(QStringLiteral("{0b7f3c9e-1a2b-4c3d-8e9f-001122334455}")));
    const struct {
        const char* what;
        QUrl a;
        QUrl b;
        bool equal;
    } cases[] = {
        { "same file", local("/songs/A/A.als"), local("/songs/A/A.als"), true },
        { "file written out", local("/songs/A/A.als"), parsed("file:///songs/A/A.als"), true },
        { "file without the empty host", parsed("file:/songs/A.als"), parsed("file:///songs/A.als"), true },
        { "file on another host", parsed("file://box/songs/A.als"), parsed("file:///songs/A.als"), false },
        { "trailing slash", parsed("file:///songs/A"), parsed("file:///songs/A/"), false },
        { "space encoded", local("/songs/A B/A B.als"), parsed("file:///songs/A%20B/A%20B.als"), true },
        { "letter encoded", parsed("file:///songs/%41.als"), parsed("file:///songs/A.als"), true },
        { "encoded lower and upper", parsed("file:///songs/%C3%A9.als"), parsed("file:///songs/%c3%a9.als"), true },
        { "letter case of path", local("/songs/a.als"), local("/songs/A.als"), false },
        { "letter case of scheme", parsed("FILE:///songs/A.als"), parsed("file:///songs/A.als"), true },
        { "file and other scheme", parsed("file:///songs/A.als"), parsed("tressom:///songs/A.als"), false },
        { "click loop and its copy", loop, QUrl(loop.toString()), true },
        { "click loop and a file", loop, local("/songs/A.als"), false },
        { "empty and unset", QUrl(), QUrl(QString()), true },
        { "empty and parsed empty", QUrl(), parsed(""), true },
        { "empty and a file", QUrl(), local("/songs/A.als"), false },
    };
    // The trace names the row in failure output, since the expectations inside the loop mostly
    // don't print it themselves.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Tests the row itself before the keys. If the URL class disagrees with the expected
        // value, the assertion leaves the whole test, so later rows don't run.
        ASSERT_EQ(c.a == c.b, c.equal) << "the location's own equality";
        const SongKey a(c.a);
        const SongKey b(c.b);
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(b == a, c.equal);
        EXPECT_EQ(a != b, !c.equal);
        // Unequal keys may share a hash, so only equal ones are compared. Both calls need the same
        // seed, here 7, because the seed feeds the result.
        if (c.equal)
            EXPECT_EQ(qHash(a, 7), qHash(b, 7));
        QHash<SongKey, int> table;
        table.insert(a, 1);
        EXPECT_EQ(table.contains(b), c.equal);
        // The lookup passes a URL, not a key, so callers that hold only a location can still query
        // a table keyed by songs.
        EXPECT_EQ(table.value(c.a), 1) << "asked with the location itself";
    }
}

TEST(SongKey, SongKeepsTheKeyOfItsId)
{
    const Song song(local("/songs/A/A.als"), QStringLiteral("A"), QStringLiteral("A"));
    const Song copy = song;
    EXPECT_EQ(song.songKey().url(), song.id);
    EXPECT_EQ(song.songKey(), SongKey(local("/songs/A/A.als")));
    EXPECT_EQ(copy.songKey(), song.songKey());
    EXPECT_NE(song.songKey(), SongKey(local("/songs/B/B.als")));
}
