// Where a song's card belongs and which existing card is found.
#include "card/CardLocation.h"

#include "card/CardIO.h"
#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "support/CardPrinters.h"
#include "support/CardTestSupport.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <unistd.h>

using namespace TemplateSongBuilder;

namespace {

// Adds nothing to the shared fixture. The tests lay out files with its helpers and then ask where
// a card belongs or is found. The lookup tests go by whether a file exists at a place, so their
// cards are empty or just "{}"; only the test that writes and reads back a card needs real
// content.
class CardLocationTest : public testsupport::CardTree {
};

// Works out the expected Cards-folder name separately from cardsFolderCardURL, so a change to the
// hashing there fails the tests instead of changing both sides. The path is cleaned, taken as
// UTF-8 and hashed with SHA-256, and the first ten hex digits (five bytes) follow the set name and
// a dash.
QString hashedName(const QString& setName, const QString& setPath)
{
    const QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(setPath).toUtf8(), QCryptographicHash::Sha256);
    return setName + QLatin1Char('-') + QString::fromLatin1(digest.toHex().left(10)) + QStringLiteral(".zelkcore.json");
}

TEST_F(CardLocationTest, PreferredPlaceFollowsProjectAndDownloadRules)
{
    struct Case {
        const char* label;
        // An entry ending in a slash becomes an empty folder, any other entry a file.
        QStringList files;
        const char* set;
        bool beside;
    };
    // Each case has its own folder because the files of earlier cases stay in the same tree. In
    // Proj6 both "Ableton Project Info" and "MultiTracks" are plain files: the first still marks a
    // project, while the second does not send the card to the Cards folder. Bass.WAV does, so the
    // extension is matched in any case.
    const std::vector<Case> cases {
        { "project folder", { "Proj/Ableton Project Info/x", "Proj/Song.als" }, "Proj/Song.als", true },
        { "MultiTracks with only hidden and non-audio files",
            { "Proj2/Ableton Project Info/x", "Proj2/Song.als", "Proj2/MultiTracks/._x.wav", "Proj2/MultiTracks/notes.txt" },
            "Proj2/Song.als", true },
        { "empty MultiTracks folder", { "Proj5/Ableton Project Info/x", "Proj5/Song.als", "Proj5/MultiTracks/" },
            "Proj5/Song.als", true },
        { "MultiTracks that is a file", { "Proj6/Ableton Project Info", "Proj6/Song.als", "Proj6/MultiTracks" },
            "Proj6/Song.als", true },
        { "upper-case stem", { "Proj3/Ableton Project Info/x", "Proj3/Song.als", "Proj3/MultiTracks/Bass.WAV" },
            "Proj3/Song.als", false },
        { "multitrack.als in any case", { "Proj4/Ableton Project Info/x", "Proj4/MULTITRACK.als" }, "Proj4/MULTITRACK.als",
            false },
        { "loose set", { "Loose/Song.als" }, "Loose/Song.als", false },
    };
    for (const Case& c : cases) {
        for (const QString& f : c.files) {
            if (f.endsWith(QLatin1Char('/')))
                mkdir(f);
            else
                touch(f);
        }
        const QString set = path(QLatin1String(c.set));
        // The decision is checked apart from the path built on it, so a failure shows which of the
        // two went wrong.
        EXPECT_EQ(keepsCardBesideSet(set), c.beside) << c.label;
        const QString expected = c.beside
            ? QFileInfo(set).path() + QLatin1Char('/') + QFileInfo(set).completeBaseName() + QStringLiteral(".zelkcore.json")
            : cards() + QLatin1Char('/') + hashedName(QFileInfo(set).completeBaseName(), set);
        EXPECT_EQ(preferredCardURL(set), expected) << c.label;
    }
}

TEST_F(CardLocationTest, CardsFolderNamesUseTenHexDigitsOfThePathHash)
{
    const QString a = touch(QStringLiteral("One/Song.als"));
    const QString b = touch(QStringLiteral("Two/Song.als"));
    const QString nameA = QFileInfo(cardsFolderCardURL(a)).fileName();
    const QString nameB = QFileInfo(cardsFolderCardURL(b)).fileName();
    static const QRegularExpression form(QStringLiteral("^Song-[0-9a-f]{10}\\.zelkcore\\.json$"));
    EXPECT_TRUE(form.match(nameA).hasMatch()) << nameA.toStdString();
    EXPECT_TRUE(form.match(nameB).hasMatch()) << nameB.toStdString();
    // Two sets of one name in different folders must not share a card file. The equal first four
    // letters, "Song", checked next leave the hash as the difference.
    EXPECT_NE(nameA, nameB);
    EXPECT_EQ(nameA.left(4), nameB.left(4));
    // "." and ".." components and doubled separators hash as the clean path.
    EXPECT_EQ(cardsFolderCardURL(path(QStringLiteral("Two/../One//./Song.als"))), cardsFolderCardURL(a));
    // Only the last extension goes.
    EXPECT_TRUE(QFileInfo(cardsFolderCardURL(path(QStringLiteral("Live.Set.als")))).fileName().startsWith(QStringLiteral("Live.Set-")));
    EXPECT_EQ(besideCardURL(path(QStringLiteral("P/Live.Set.als"))), path(QStringLiteral("P/Live.Set.zelkcore.json")));
    // Each byte gives two lower-case digits, so the leading zero byte stays as "00".
    EXPECT_EQ(hexDigest(QByteArray::fromHex("00ff0a")), QStringLiteral("00ff0a"));
}

TEST_F(CardLocationTest, CardsFolderFollowsTheUserLibraryWithoutOverride)
{
    setCardsFolderOverride(std::nullopt);
    EXPECT_EQ(cardsFolder(), userLibrary() + QStringLiteral("/ZelkCore/Cards"));
    // The check above does not end the test when it fails, so the override is put back either way.
    setCardsFolderOverride(cards());
    EXPECT_EQ(cardsFolder(), cards());
}

TEST_F(CardLocationTest, FindsPreferredThenBesideThenLegacy)
{
    // Cards are added from the lowest rank to the highest and none is removed, so each lookup
    // shows the new card winning over those already there.
    const QString loose = touch(QStringLiteral("Loose/Song.als"));
    EXPECT_FALSE(cardURL(loose).has_value());
    EXPECT_EQ(existingOrPreferredCardURL(loose), preferredCardURL(loose));

    const QString legacy = touch(QStringLiteral("Loose/Song.quarvel.json"));
    EXPECT_EQ(cardURL(loose), legacy);
    EXPECT_EQ(existingOrPreferredCardURL(loose), legacy);
    // Finding a legacy card does not change the preferred place, which for this loose set stays in
    // the Cards folder.
    EXPECT_NE(preferredCardURL(loose), legacy);
    EXPECT_EQ(legacyCardURL(loose), legacy);

    const QString beside = touch(QStringLiteral("Loose/Song.zelkcore.json"));
    EXPECT_EQ(cardURL(loose), beside);

    // The Cards-folder card wins over both.
    QDir().mkpath(cards());
    const QString preferred = testsupport::writeBytes(cardsFolderCardURL(loose), "{}");
    EXPECT_EQ(cardURL(loose), preferred);
}

// Every mix of cards, for a set in a project folder and a loose one: the preferred place first,
// then beside the set, under the legacy name, in the Cards folder.
TEST_F(CardLocationTest, FindsTheFirstPlaceOfEveryMixOfCards)
{
    QDir().mkpath(cards());
    for (const bool project : { false, true })
        for (int mix = 0; mix < 8; ++mix) {
            // Each of the sixteen rounds gets its own folder, such as Mix15 for a project with mix
            // 5. The set path then differs too, and with it the hashed name, so a card left in the
            // shared Cards folder is not found by a later round.
            const QString folder = QStringLiteral("Mix%1%2").arg(int(project)).arg(mix);
            const QString set = touch(folder + QStringLiteral("/Song.als"));
            if (project)
                touch(folder + QStringLiteral("/Ableton Project Info/x"));
            ASSERT_EQ(keepsCardBesideSet(set), project);
            // The order fixes the bits of mix: 1 is beside the set, 2 the legacy name, 4 the Cards
            // folder. Mix 6 therefore has a legacy and a Cards-folder card; the project set finds
            // the legacy one, the loose set the one in the Cards folder.
            const QStringList places { besideCardURL(set), legacyCardURL(set), cardsFolderCardURL(set) };
            for (int i = 0; i < 3; ++i)
                if (mix & (1 << i))
                    testsupport::writeBytes(places[i], "{}");
            std::optional<QString> first;
            // The preferred place is also one of the three that follow, which does no harm since
            // only the first hit is kept. With mix 0 nothing exists and the expected result stays
            // empty.
            for (const QString& place : QStringList { preferredCardURL(set) } + places)
                if (!first && QFileInfo::exists(place))
                    first = place;
            EXPECT_EQ(cardURL(set), first) << "project " << project << ", cards " << mix;
        }
}

// A set named in bytes that are not UTF-8 (a Latin-1 "é") finds the card written for it.
TEST_F(CardLocationTest, ASetNamedInBytesThatAreNotUtf8FindsItsCard)
{
    // The name is put together as raw bytes because a lone 0xE9 is not valid UTF-8, and going
    // through a QString first could change it.
    const QByteArray folder = QFile::encodeName(tmp.path()) + "/Caf\xe9";
    const QByteArray setBytes = folder + "/Caf\xe9.als";
    const QString set = testsupport::writeBytesNamed(setBytes, QByteArray());
    // The temporary folder's own removal reads names as UTF-8 and would leave these behind.
    const auto removed = qScopeGuard([&] {
        ::unlink(tressom::encodeFileName(cardsFolderCardURL(set)).constData());
        ::unlink(setBytes.constData());
        ::rmdir(folder.constData());
    });
    SongCard card;
    card.version = SongCard::currentVersion;
    // The colour serves as a mark: reading it back shows that the card found is the one written
    // here.
    card.storedColor = QStringLiteral("Red");
    ASSERT_TRUE(writeCard(*card.encoded(), set).written());
    EXPECT_EQ(cardURL(set), cardsFolderCardURL(set));
    const std::optional<SongCard> read = readCard(set);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->storedColor, QStringLiteral("Red"));
}

TEST_F(CardLocationTest, ACardsFolderCardIsStillFoundOnceTheFolderBecameAProject)
{
    // A loose song's card lies in the Cards folder; then the folder gains "Ableton Project Info".
    const QString set = touch(QStringLiteral("Song/Song.als"));
    // The Cards-folder name depends on the set's path alone, so this card keeps its name when the
    // folder turns into a project.
    const QString inCards = testsupport::writeBytes(cardsFolderCardURL(set), "{}");
    touch(QStringLiteral("Song/Ableton Project Info/x"));
    ASSERT_TRUE(keepsCardBesideSet(set));
    EXPECT_EQ(cardURL(set), inCards);
    // An existing card wins over the preferred place, which now lies beside the set and is still
    // empty.
    EXPECT_EQ(existingOrPreferredCardURL(set), inCards);
    EXPECT_NE(preferredCardURL(set), inCards);

    // Any card beside the set, under either name, comes first.
    const QString legacy = touch(QStringLiteral("Song/Song.quarvel.json"));
    EXPECT_EQ(cardURL(set), legacy);
    const QString beside = touch(QStringLiteral("Song/Song.zelkcore.json"));
    EXPECT_EQ(cardURL(set), beside);
}

} // namespace
