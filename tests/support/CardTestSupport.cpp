/*
 * Points the application's User Library and Cards folders into a temporary tree for the length of
 * one test, and offers helpers that create files there and set or read their modification times.
 */
#include "support/CardTestSupport.h"

#include "card/CardLocation.h"
#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "support/TestSupport.h"

#include <QDir>
#include <chrono>

namespace testsupport {

void CardTree::SetUp()
{
    // A failure here leaves SetUp before either override is set.
    ASSERT_TRUE(tmp.isValid());
    GuidePack::setUserLibraryOverride(userLibrary());
    TemplateSongBuilder::setCardsFolderOverride(cards());
}

void CardTree::TearDown()
{
    // The overrides outlive the fixture object, so without this reset later code would look in a
    // temporary folder that is already deleted.
    TemplateSongBuilder::setCardsFolderOverride(std::nullopt);
    GuidePack::setUserLibraryOverride(QString());
}

QString CardTree::path(const QString& relative) const
{
    return QDir::cleanPath(tmp.path() + QLatin1Char('/') + relative);
}

QString CardTree::touch(const QString& relative, const QByteArray& bytes)
{
    return writeBytes(path(relative), bytes);
}

QString CardTree::mkdir(const QString& relative)
{
    QDir().mkpath(path(relative));
    return path(relative);
}

void setTimeRelative(const QString& file, const QString& reference, double seconds)
{
    auto base = tressom::modificationTime(reference);
    ASSERT_TRUE(base.has_value()) << reference.toStdString();
    // Converts to the file clock's own ticks, so fractions such as -0.5 seconds survive as far as
    // that clock can hold them.
    auto delta = std::chrono::duration_cast<std::filesystem::file_time_type::duration>(std::chrono::duration<double>(seconds));
    ASSERT_TRUE(tressom::setModificationTime(file, *base + delta)) << file.toStdString();
}

std::filesystem::file_time_type fileTime(const QString& file)
{
    auto t = tressom::modificationTime(file);
    EXPECT_TRUE(t.has_value()) << file.toStdString();
    return t.value_or(std::filesystem::file_time_type());
}

} // namespace testsupport
