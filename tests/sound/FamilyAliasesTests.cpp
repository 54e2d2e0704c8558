// Family aliases on disk, the inverse maps and canonical cue names.
#include "sound/FamilyAliases.h"

#include "foundation/Files.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/SampleTree.h"
#include "support/TestSupport.h"

#include <cerrno>

namespace {

using namespace GuidePack;

class FamilyAliasesTest : public soundtest::SampleTree {
protected:
    QString aliasFile(const char* family) const { return guide(family) + "/aliases.json"; }
    QString aliasFile(const QByteArray& family) const { return aliasFile(family.constData()); }
    QString guide(const QByteArray& family) const { return SampleTree::guide(family.constData()); }
    using SampleTree::guide;
};

TEST_F(FamilyAliasesTest, SaveTrimsUpperCasesAndRemovesTheFileWithTheLastMember)
{
    EXPECT_TRUE(saveAliases("Stock/Spanish", " chorus", QStringLiteral("  Coro 1 "), userLibrary()));
    EXPECT_EQ(tressom::readFile(aliasFile("Stock/Spanish")), QByteArray(R"({"CHORUS":"Coro 1"})"));
    EXPECT_TRUE(saveAliases("Stock/Spanish", "Verse", QStringLiteral("Verso"), userLibrary()));
    EXPECT_EQ(aliases("Stock/Spanish", userLibrary()), (QHash<QString, QString> { { "CHORUS", "Coro 1" }, { "VERSE", "Verso" } }));

    EXPECT_TRUE(saveAliases("Stock/Spanish", "chorus ", QStringLiteral(" \t"), userLibrary()));
    EXPECT_EQ(aliases("Stock/Spanish", userLibrary()), (QHash<QString, QString> { { "VERSE", "Verso" } }));
    EXPECT_TRUE(saveAliases("Stock/Spanish", "VERSE", std::nullopt, userLibrary()));
    EXPECT_FALSE(QFileInfo::exists(aliasFile("Stock/Spanish")));
    // Removing from a family without a file leaves no file.
    EXPECT_TRUE(saveAliases("Other", "VERSE", std::nullopt, userLibrary()));
    EXPECT_FALSE(QFileInfo::exists(aliasFile("Other")));
}

TEST_F(FamilyAliasesTest, SaveRefusesPathsOutsideTheTreeAndKeepsTheOldFileOnAFailedWrite)
{
    for (const char* bad : { "/etc", "../Outside", "A/./B", "A//B", "" })
        EXPECT_FALSE(saveAliases(QString::fromLatin1(bad), "CHORUS", QStringLiteral("x"), userLibrary())) << bad;
    EXPECT_FALSE(QFileInfo::exists(data("Outside")));

    ASSERT_TRUE(saveAliases("Fam", "CHORUS", QStringLiteral("Coro"), userLibrary()));
    const QByteArray before = *tressom::readFile(aliasFile("Fam"));
    {
        // The disk fills up halfway through the write: the old file must survive whole.
        testsupport::WriteFaultScope full(tressom::WriteFault { tressom::WriteFault::Stage::write, ENOSPC, 5, 1 });
        QString error;
        EXPECT_FALSE(saveAliases("Fam", "VERSE", QStringLiteral("Verso"), userLibrary(), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(tressom::readFile(aliasFile("Fam")), before);

    // A folder where the file should be: nothing is written, nothing thrown.
    QFile::remove(aliasFile("Fam"));
    QDir().mkpath(aliasFile("Fam"));
    EXPECT_FALSE(saveAliases("Fam", "VERSE", QStringLiteral("Verso"), userLibrary()));
    EXPECT_TRUE(QFileInfo(aliasFile("Fam")).isDir());
}

// A file that does not read (not an object of texts, or larger than any aliases file) is the
// user's: saving or removing an alias moves it aside whole, never writes it over or deletes it.
TEST_F(FamilyAliasesTest, AFileThatDoesNotReadIsKeptAsideByASave)
{
    const QByteArray rows[] = { "{\"CHORUS\":", R"(["CHORUS","Coro"])", R"({"CHORUS":"Coro","VERSE":2})",
        QByteArray(R"({"CHORUS":"Coro"})") + QByteArray(2 << 20, ' ') };
    int n = 0;
    for (const QByteArray& bytes : rows) {
        for (const bool save : { true, false }) {
            SCOPED_TRACE(bytes.left(30).toStdString() + (save ? " / saved" : " / removed"));
            const QString family = QStringLiteral("Fam%1").arg(++n);
            const QByteArray name = family.toUtf8();
            QDir().mkpath(guide(name));
            testsupport::writeBytes(aliasFile(name), bytes);
            EXPECT_TRUE(saveAliases(family, "BRIDGE", save ? std::optional<QString>("Puente") : std::nullopt, userLibrary()));
            const QStringList aside = QDir(guide(name)).entryList({ "aliases.unreadable-*.json" }, QDir::Files);
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(tressom::readFile(guide(name) + "/" + aside.first()), bytes);
            const QHash<QString, QString> expected = save ? QHash<QString, QString> { { "BRIDGE", "Puente" } } : QHash<QString, QString> {};
            EXPECT_EQ(aliases(family, userLibrary()), expected);
        }
    }
}

TEST_F(FamilyAliasesTest, CanonicalCueNames)
{
    guides({ "Stock/Spanish/MAIN/CORO.wav", "Stock/English/MAIN/CHORUS.wav", "Stock/English/MAIN/VERSE 1.wav",
        "Two/MAIN/Coro.wav" });
    // CHORUS and CHORUS 1 both speak 'Coro': the smaller name wins.
    ASSERT_TRUE(saveAliases("Two", "CHORUS 1", QStringLiteral("Coro"), userLibrary()));
    ASSERT_TRUE(saveAliases("Two", "CHORUS", QStringLiteral("coro"), userLibrary()));
    const auto pack = GuidePack::init(guideSamples());
    ASSERT_TRUE(pack);
    for (const char* name : { "coro", "CORO", "Coro" })
        EXPECT_EQ(pack->canonicalCueName(name, "Stock/Spanish"), "CHORUS") << name;
    EXPECT_EQ(pack->canonicalCueName("Puente", "Stock/Spanish"), "Puente");
    EXPECT_EQ(pack->buildInverseAliases("Two"), (QHash<QString, QString> { { "coro", "CHORUS" } }));
    EXPECT_EQ(pack->sampleBaseName("CHORUS 1", "Two"), "Coro");
    EXPECT_EQ(pack->sampleBaseName("Bridge", "Two"), "Bridge");
    // Self-named recordings map nothing.
    EXPECT_TRUE(pack->buildInverseAliases("Stock/English").isEmpty());
    EXPECT_TRUE(pack->buildInverseAliases("Missing").isEmpty());
}

TEST_F(FamilyAliasesTest, InverseMapsAreCachedPerFamilyTextAndSharedByCopies)
{
    guides({ "Stock/English/MAIN/Coro.wav" });
    ASSERT_TRUE(saveAliases("Stock/English", "CHORUS", QStringLiteral("Coro"), userLibrary()));
    const auto pack = GuidePack::init(guideSamples());
    ASSERT_TRUE(pack);
    const GuidePack::Pack copy = *pack;
    const auto upper = pack->inverseAliases("Stock/English");
    // The file changes after the pack was built: the pack keeps answering as built.
    ASSERT_TRUE(saveAliases("Stock/English", "CHORUS", std::nullopt, userLibrary()));
    EXPECT_EQ(copy.inverseAliases("Stock/English"), upper);
    EXPECT_EQ(copy.inverseAliases("stock/english"), upper);
    EXPECT_EQ(upper, (QHash<QString, QString> { { "coro", "CHORUS" } }));
}

} // namespace
