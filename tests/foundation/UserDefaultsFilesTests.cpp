// The typed user-defaults store and the UUID text form.
#include "foundation/Files.h"
#include "foundation/UserDefaults.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using tressom::UserDefaults;

// Fills a defaults store in one object and reads it back through a second one on the same path, so
// values and their types have to come from the file. The typed readers return optionals, empty
// both for a missing key and for a value of another type. The other tests check where the standard
// store keeps its file and which spellings of a UUID are accepted.
TEST(UserDefaultsTest, TypesSurviveTheFile)
{
    QTemporaryDir tmp;
    // The folder sub does not exist yet, so saving has to create it.
    const QString path = tmp.filePath("sub/defaults.json");
    // 2^53 + 1 is the first whole number a double cannot hold; stored as one it would come back as
    // 2^53.
    constexpr int64_t big = (int64_t(1) << 53) + 1;
    {
        UserDefaults d(path);
        d.setBool("flag", false);
        d.setStringList("one", { "only" });
        d.setInteger("big", big);
        d.setDouble("half", 0.5);
        d.setDouble("nan", std::nan(""));
        d.setString("text", QString::fromUtf8("Caf\u00E9"));
        // The length is given because the text constructor would stop at the zero byte and store
        // nothing.
        d.setData("data", QByteArray("\x00\xFF", 2));
        d.setDictionary("dict", QVariantMap { { "a", "b" }, { "n", 2 }, { "on", true } });
        d.setString("gone", "x");
        d.remove("gone");
    }
    UserDefaults again(path);
    EXPECT_EQ(again.boolValue("flag"), false);
    EXPECT_EQ(again.stringListValue("one"), QStringList { "only" });
    EXPECT_EQ(again.integerValue("big"), big);
    EXPECT_EQ(again.doubleValue("half"), 0.5);
    ASSERT_TRUE(again.doubleValue("nan"));
    // NaN never equals itself, so the value needs isnan.
    EXPECT_TRUE(std::isnan(*again.doubleValue("nan")));
    EXPECT_EQ(again.stringValue("text"), QString::fromUtf8("Caf\u00E9"));
    EXPECT_EQ(again.dataValue("data"), QByteArray("\x00\xFF", 2));
    EXPECT_FALSE(again.contains("gone"));
    const auto dict = again.dictionaryValue("dict");
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->value("a").typeId(), QMetaType::QString);
    EXPECT_EQ(dict->value("a").toString(), "b");
    EXPECT_EQ(dict->value("n").toDouble(), 2.0);
    EXPECT_EQ(dict->value("on").typeId(), QMetaType::Bool);
    EXPECT_EQ(again.dictionaryValue("text"), std::nullopt);

    // Another type reads as nothing; whole numbers are numbers too.
    EXPECT_EQ(again.stringValue("one"), std::nullopt);
    EXPECT_EQ(again.boolValue("big"), std::nullopt);
    EXPECT_EQ(again.integerValue("half"), std::nullopt);
    EXPECT_EQ(again.doubleValue("big"), double(big));
    EXPECT_EQ(again.stringListValue("text"), std::nullopt);
    EXPECT_EQ(again.stringValue("missing"), std::nullopt);
}

TEST(UserDefaultsTest, StandardStoreLivesInTheSandbox)
{
    EXPECT_TRUE(UserDefaults::standard().filePath().startsWith(QDir::homePath()));
}

TEST(FilesTest, UuidTextShape)
{
    const QString text = tressom::newUuidText();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(text).hasMatch()) << text.toStdString();
    EXPECT_EQ(tressom::uuidText(*tressom::parseUuidText(text)), text);
    EXPECT_TRUE(tressom::parseUuidText(text.toLower()));
    EXPECT_TRUE(tressom::parseUuidText("00000000-0000-0000-0000-000000000000"));
    // The case with a trailing newline catches a parser built on a pattern ending in $, which also
    // matches just before a final newline.
    for (const QString& bad : { "{" + text + "}", text + "\n", text.left(35), QString(text).replace('-', ""), QString("G") + text.mid(1), QString() })
        EXPECT_EQ(tressom::parseUuidText(bad), std::nullopt) << bad.toStdString();
}

} // namespace
