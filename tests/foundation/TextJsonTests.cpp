// Trimming, canonical comparison, orders, the JSON readers and the JSON encoder.
#include "foundation/Json.h"
#include "foundation/Text.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace tressom;

// Runs the text helpers and the JSON readers and encoder on small fixed inputs and compares exact
// results. The tests stand alone apart from the collation locale, which is state that outlives a
// call: one test sets it and has to clear it again. In the JSON tests parsed text goes to typed
// readers, which answer a wrong type with the caller's default or an empty optional.
TEST(Text, TrimSpacesAndTabsOnly)
{
    // U+00A0 and U+2003 go too: a trim that knew only ASCII space and tab would stop at the
    // no-break space.
    EXPECT_EQ(trimSpacesTabs(QString::fromUtf8("\t\u00A0 Verse\u2003 \t")), "Verse");
    // Newlines stay, and the last one shields the space before it.
    EXPECT_EQ(trimSpacesTabs(QStringLiteral("\nVerse \n")), "\nVerse \n");
    EXPECT_EQ(trimSpacesTabs(QStringLiteral(" \t ")), "");
}

TEST(Text, CanonicalComparison)
{
    const QString composed = QString::fromUtf8("Caf\u00E9");
    const QString decomposed = QString::fromUtf8("Cafe\u0301");
    // Without this the checks below could pass on two identical strings; here they are 4 and 5
    // code units long.
    ASSERT_NE(composed, decomposed);
    EXPECT_TRUE(canonicallyEqual(composed, decomposed));
    EXPECT_TRUE(canonicalHasPrefix(decomposed + "!", composed));
    EXPECT_TRUE(canonicalContains(QStringLiteral("My ") + decomposed, composed));
    EXPECT_FALSE(canonicallyEqual(composed, QStringLiteral("Cafe")));
}

// The quick paths give what Qt's general case mapping and normalisation give, ASCII or not.
TEST(Text, LoweredAndComposedMatchQt)
{
    // Among the samples, A with U+030A and U+0327 has its marks out of canonical order, so they
    // must be reordered before composing, and U+212B must become U+00C5.
    const QStringList texts { "", "rock", "Song_1 Title #Live", "ÀÉÎ ß İstanbul", QString::fromUtf8("Cafe\u0301 CAFÉ"),
        QString::fromUtf8("\u01C5 \u1E9E \U0001F3B8 X"), QString::fromUtf8("A\u030A\u0327 \u212B \u00C5") };
    for (const QString& text : texts) {
        EXPECT_EQ(lowered(text), text.toLower()) << qPrintable(text);
        EXPECT_EQ(nfc(text), text.normalized(QString::NormalizationForm_C)) << qPrintable(text);
    }
}

TEST(Text, LocalizedStandardOrder)
{
    for (const QLocale& locale : { QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c() }) {
        setCollationLocale(locale);
        // Ignoring case alone would compare '2' with '1' and put cue 10 first; the digit runs have
        // to compare as 2 and 10.
        EXPECT_LT(localizedStandardCompare(QStringLiteral("Cue 2"), QStringLiteral("cue 10")), 0) << locale.name().toStdString();
        EXPECT_GT(localizedStandardCompare(QStringLiteral("cue 10"), QStringLiteral("Cue 2")), 0);
        EXPECT_EQ(localizedStandardCompare(QStringLiteral("intro"), QStringLiteral("INTRO")), 0);
        EXPECT_TRUE(localizedStandardLess(QStringLiteral("apple"), QStringLiteral("Banana")));
    }
    // Clears the override so that later tests do not inherit the C locale from the last pass.
    setCollationLocale(std::nullopt);
    EXPECT_LT(localizedStandardCompare(QStringLiteral("Cue 2"), QStringLiteral("cue 10")), 0);
}

TEST(Text, UnicodeScalarOrderAndXmlSafe)
{
    const QString privateUse = QString::fromUtf8("\uE000");
    const QString emoji = QString::fromUtf8("\U0001F600");
    ASSERT_LT(emoji, privateUse); // UTF-16 units put the surrogate pair first
    // As scalars 0xE000 is below 0x1F600, though the pair's first unit, 0xD83D, is below 0xE000.
    EXPECT_TRUE(unicodeScalarLess(privateUse, emoji));
    EXPECT_FALSE(unicodeScalarLess(emoji, privateUse));
    EXPECT_TRUE(unicodeScalarLess(QStringLiteral("a"), QStringLiteral("ab")));

    QString dirty = QStringLiteral("a\x01\tb");
    // The lone U+D800 stands right before a valid pair, so a filter that drops two units at a
    // surrogate would damage the emoji.
    dirty.append(QChar(0xD800)).append(emoji).append(QChar(0xFFFE));
    EXPECT_EQ(xmlSafe(dirty), QStringLiteral("a\tb") + emoji);
}

TEST(Text, AlphanumericsKeepLettersMarksAndNumbers)
{
    // A combining accent is a mark; "²" and a digit beyond the 16-bit range are numbers.
    const QString name = QString::fromUtf8("Pre\u0301-Chorus 2\u00b2 \U0001D7D9 / x!");
    EXPECT_EQ(GuideSpeechCues::alphanumerics(name), QString::fromUtf8("Pre\u0301Chorus2\u00b2\U0001D7D9x"));
    EXPECT_EQ(GuideSpeechCues::alphanumerics(QStringLiteral(" -/ ")), QString());
}

TEST(Json, LenientReaders)
{
    const auto o = json::parseObject(R"({"a":3.0,"b":3.5,"c":"3","d":null,"big":9223372036854775807,"t":true,"s":"x"})");
    ASSERT_TRUE(o);
    EXPECT_EQ(json::intOr(*o, "a", -1), 3);
    EXPECT_EQ(json::intOr(*o, "b", -1), -1);
    EXPECT_EQ(json::intOr(*o, "c", -1), -1);
    EXPECT_EQ(json::intOr(*o, "d", -1), -1);
    EXPECT_EQ(json::intOr(*o, "missing", -1), -1);
    // A double cannot hold this value exactly, so it passes only if kept as a 64-bit integer.
    EXPECT_EQ(json::intOr(*o, "big", -1), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(json::int32Or(*o, "big", -1), -1);
    EXPECT_EQ(json::numberOr(*o, "c", 1.5), 1.5);
    EXPECT_EQ(json::flagOr(*o, "a", false), false);
    EXPECT_EQ(json::textOr(*o, "t", "def"), "def");
    EXPECT_EQ(json::optText(*o, "s"), QStringLiteral("x"));
    EXPECT_FALSE(json::parseObject("[1]"));
    EXPECT_FALSE(json::parseObject("{bad"));
}

TEST(Json, ListFailsWhole)
{
    auto asInt = [](const QJsonValue& v) { return json::toInteger(v); };
    const auto good = json::listOf<int64_t>(*json::parseArray("[1,2,3]"), asInt);
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, (std::vector<int64_t> { 1, 2, 3 }));
    // One element of the wrong type fails the list; it is not skipped.
    EXPECT_FALSE(json::listOf<int64_t>(*json::parseArray("[1,\"2\",3]"), asInt));
    EXPECT_FALSE(json::listOf<int64_t>(QJsonValue(QStringLiteral("1")), asInt));
    EXPECT_EQ(json::toTextList(*json::parseArray(R"(["a",1])")), std::nullopt);
}

TEST(Json, EncodeCompactRefusesNonFiniteNumbers)
{
    // Qt keeps NaN as a double in memory and only writes it as null, so the check can see it.
    QJsonArray inner { 1.0, std::nan("") };
    // The NaN sits four containers deep, so the check has to descend through objects and arrays
    // alike.
    QJsonObject o { { "ok", 1 }, { "list", QJsonArray { QJsonObject { { "x", inner } } } } };
    EXPECT_EQ(json::encodeCompact(o), std::nullopt);
    EXPECT_EQ(json::encodeCompact(QJsonArray { std::numeric_limits<double>::infinity() }), std::nullopt);

    QJsonObject fine { { "b", 0.1 }, { "s", "é" } };
    EXPECT_EQ(json::encodeCompact(fine), QByteArray(R"({"b":0.1,"s":"é"})"));
}

} // namespace
