/*
 * Checks a JSON file that maps artists to initials inside a user library folder, from lookup by
 * loosely spelled name through caching, editing and recovery to its use in song short names. The
 * fixture gives a test its own temporary library, makes it the current one, and writes the file
 * with a chosen modification date. That date drives the order of steps: a lookup loads and caches
 * the map, and a later hand edit is seen only when its date differs. Edits through setInitials go
 * to disk, where the tests read them back past the cache.
 */
#include "QtPrinters.h"
#include "library/ArtistInitials.h"
#include "library/LibraryConverter.h"

#include "FolderTree.h"
#include "document/UserLibrary.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace foldertree;

namespace {

class ArtistInitialsFile : public ::testing::Test {
protected:
    // Needed for the short-name calls, which take no library path; the ArtistInitials calls are
    // given the path themselves.
    void SetUp() override { GuidePack::setUserLibraryOverride(library.path()); }
    void TearDown() override { GuidePack::setUserLibraryOverride(QString()); }

    QString file() const { return library.path() + "/ZelkCore/artist-initials.json"; }
    // The date is set after the write, because writing gives the file the current time. Two writes
    // with the same age look unchanged to the cache.
    void write(const QByteArray& bytes, int age)
    {
        touch(library.path(), "ZelkCore/artist-initials.json", bytes);
        setAge(file(), age);
    }
    // Parses the file directly instead of asking ArtistInitials, so the cache can't hide what was
    // written. A missing file gives an empty object, which is why deletion is checked with
    // QFile::exists.
    QJsonObject stored() const
    {
        QFile f(file());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    QTemporaryDir library;
};

} // namespace

TEST_F(ArtistInitialsFile, LooksArtistsUpInNormalForm)
{
    EXPECT_EQ(ArtistInitials::fileURL(library.path()), file());
    EXPECT_FALSE(ArtistInitials::lookup("Harbor Lane", library.path())) << "no file";

    // The \t is a JSON escape inside a raw string, so the parser makes it a tab and the value is
    // trimmed to S.
    write(R"({"Harbor Lane":"HL","Reed & Vale":"  ","Sky":" S \t"})", 1);
    for (const char* artist : { "Harbor Lane", "harbor lane", "Harbor  Lane", "Harbor Lane\n", "\tHARBOR\n lane " })
        EXPECT_EQ(ArtistInitials::lookup(artist, library.path()), QString("HL")) << artist;
    EXPECT_FALSE(ArtistInitials::lookup("Reed & Vale", library.path())) << "a blank value";
    EXPECT_EQ(ArtistInitials::lookup("sky", library.path()), QString("S"));
    EXPECT_FALSE(ArtistInitials::lookup("  ", library.path()));
    EXPECT_FALSE(ArtistInitials::lookup("Harbor", library.path()));

    // A decomposed name (from a macOS folder) finds the composed key the user typed.
    write(QStringLiteral(R"({"Beyonc\u00e9":"B"})").toUtf8(), 8);
    EXPECT_EQ(ArtistInitials::lookup(QStringLiteral("Beyonce\u0301"), library.path()), QString("B"));
}

TEST_F(ArtistInitialsFile, MalformedFilesAreEmptyUntilTheyChange)
{
    // An array, no JSON at all, and an object with a number for a value: one value of the wrong
    // type is enough to reject the file.
    for (const QByteArray& bytes : { QByteArray(R"(["Harbor Lane","HL"])"), QByteArray("not json"), QByteArray(R"({"Harbor Lane":1})") }) {
        write(bytes, 2);
        EXPECT_FALSE(ArtistInitials::lookup("Harbor Lane", library.path())) << bytes.constData();
        EXPECT_TRUE(ArtistInitials::load(library.path()).isEmpty());
    }
    // A hand edit with a new modification date is seen on the next lookup.
    write(R"({"Harbor Lane":"HL"})", 3);
    EXPECT_EQ(ArtistInitials::lookup("Harbor Lane", library.path()), QString("HL"));
    write(R"({"Harbor Lane":"H.L."})", 4);
    EXPECT_EQ(ArtistInitials::lookup("Harbor Lane", library.path()), QString("H.L."));
}

TEST_F(ArtistInitialsFile, CachesUntilTheDateChanges)
{
    write(R"({"Harbor Lane":"HL"})", 5);
    EXPECT_EQ(ArtistInitials::lookup("Harbor Lane", library.path()), QString("HL"));
    // Same date, other content: the cached map answers.
    write(R"({"Harbor Lane":"XX"})", 5);
    EXPECT_EQ(ArtistInitials::lookup("Harbor Lane", library.path()), QString("HL"));
    // Another User Library's file is never answered from this cache.
    QTemporaryDir other;
    touch(other.path(), "ZelkCore/artist-initials.json", R"({"Harbor Lane":"O"})");
    // The same date as the first library's file, so only the path can tell the two files apart.
    setAge(other.path() + "/ZelkCore/artist-initials.json", 5);
    EXPECT_EQ(ArtistInitials::lookup("Harbor Lane", other.path()), QString("O"));
}

TEST_F(ArtistInitialsFile, WritesAndDeletesEntries)
{
    // Two spellings of one artist. The next set replaces both with a single key in the spelling it
    // was given, trimmed.
    write(R"({"HARBOR LANE":"X","harbor  lane":"Y","Sky":"S"})", 6);
    ArtistInitials::lookup("Sky", library.path());

    ArtistInitials::setInitials("  Harbor Lane ", QString(" HL "), library.path());
    EXPECT_EQ(stored(), (QJsonObject { { "Harbor Lane", "HL" }, { "Sky", "S" } }));
    EXPECT_EQ(ArtistInitials::lookup("harbor lane", library.path()), QString("HL"));

    ArtistInitials::setInitials("   ", QString("Z"), library.path());
    EXPECT_EQ(stored(), (QJsonObject { { "Harbor Lane", "HL" }, { "Sky", "S" } }));

    ArtistInitials::setInitials("harbor lane", std::nullopt, library.path());
    EXPECT_EQ(stored(), (QJsonObject { { "Sky", "S" } }));
    ArtistInitials::setInitials(QStringLiteral("Beyonc\u00e9"), QString("B"), library.path());
    ArtistInitials::setInitials(QStringLiteral("beyonce\u0301"), std::nullopt, library.path());
    EXPECT_EQ(stored(), (QJsonObject { { "Sky", "S" } })) << "any spelling of the same name is removed";
    // Sky is the last entry, so its removal deletes the file instead of leaving an empty object.
    ArtistInitials::setInitials("SKY", QString(""), library.path());
    EXPECT_FALSE(QFile::exists(file())) << "nothing left";
    EXPECT_FALSE(ArtistInitials::lookup("Sky", library.path()));

    // The data folder is made when it is missing.
    QTemporaryDir fresh;
    ArtistInitials::setInitials("Reed & Vale", QString("RV"), fresh.path());
    EXPECT_EQ(ArtistInitials::lookup("reed & vale", fresh.path()), QString("RV"));
}

// A file that does not read (not an object of texts, or larger than any initials file) is the
// user's: setting or removing an artist's initials moves it aside whole, never writes it over or
// deletes it.
TEST_F(ArtistInitialsFile, AFileThatDoesNotReadIsKeptAsideByAWrite)
{
    // The last row is a valid object followed by 2 << 20 = 2,097,152 spaces, so its size alone
    // makes it count as unreadable.
    const QByteArray rows[] = { "not json", R"(["Harbor Lane","HL"])", R"({"Harbor Lane":1,"Sky":"S"})",
        QByteArray(R"({"Sky":"S"})") + QByteArray(2 << 20, ' ') };
    for (const QByteArray& bytes : rows) {
        for (const bool set : { true, false }) {
            SCOPED_TRACE(bytes.left(30).toStdString() + (set ? " / set" : " / removed"));
            QDir(library.path()).removeRecursively();
            write(bytes, 7);
            ArtistInitials::setInitials("Reed & Vale", set ? std::optional<QString>("RV") : std::nullopt, library.path());
            const QStringList aside = QDir(library.path() + "/ZelkCore").entryList({ "artist-initials.unreadable-*.json" }, QDir::Files);
            ASSERT_EQ(aside.size(), 1);
            QFile kept(library.path() + "/ZelkCore/" + aside.first());
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), bytes);
            EXPECT_EQ(QFile::exists(file()), set);
            // Entries of the unreadable file are not carried over, not even the well-formed Sky.
            if (set)
                EXPECT_EQ(stored(), (QJsonObject { { "Reed & Vale", "RV" } }));
        }
    }
}

TEST_F(ArtistInitialsFile, ShortNamesUseTheFileThenComputedInitials)
{
    using LibraryConverter::Meta;
    EXPECT_EQ((Meta { "Morning Light", "Harbor Lane", "", 0, "" }.shortName()), "Morning Light - HL");
    write(R"({"Harbor Lane":"HaLa"})", 7);
    EXPECT_EQ((Meta { "Morning Light", "Harbor Lane", "", 0, "" }.shortName()), "Morning Light - HaLa");
    // The lower-case name gets the file's HaLa too, so initials asks the file before it computes
    // anything, and under the same normal form.
    EXPECT_EQ(LibraryConverter::initials("harbor lane"), "HaLa");
    // Reed & Vale isn't in the file, so the first character of each word is taken, the ampersand
    // included.
    EXPECT_EQ((Meta { "Tide", "Reed & Vale", "", 0, "" }.shortName()), "Tide - R&V");
    EXPECT_EQ((Meta { "Tide", "", "", 0, "" }.shortName()), "Tide");
    EXPECT_EQ((Meta { "Tide", " \t", "", 0, "" }.shortName()), "Tide");
}
