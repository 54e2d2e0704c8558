// Which folders of "Guide Samples" hold families rather than recordings.
#include "sound/GuideSampleLibrary.h"

#include "sound/SampleTree.h"

#include <vector>

namespace {

// Checks when a sample folder counts as a collection, meaning that families lie in its subfolders
// and it holds no recordings of its own. Each table row builds a small folder tree and asks about
// its top. A further test covers paths that cannot be listed as folders.
class CollectionFolderTest : public soundtest::SampleTree { };

TEST_F(CollectionFolderTest, FamiliesBelowMakeACollectionRecordingsOrMainDoNot)
{
    struct Case {
        const char* label;
        std::vector<const char*> files; // relative to the folder tested; a trailing "/" is a folder
        bool expected;
    };
    // In the first two rows a MAIN folder or a recording directly inside outweighs the family
    // below. The later rows show that hidden audio names and other files have no such effect.
    const std::vector<Case> cases {
        { "a family itself", { "MAIN/Chorus.wav", "Alto/MAIN/Chorus.wav" }, false },
        { "audio directly inside", { "Loose.aif", "Alto/MAIN/Chorus.wav" }, false },
        { "only _Imported and a hidden folder below", { "_Imported/MAIN/x.wav", ".x/MAIN/x.wav" }, false },
        { "an empty subfolder", { "Empty/" }, false },
        { "a subfolder with MAIN", { "Alto/MAIN/" }, true },
        { "a subfolder with audio directly", { "Tenor/Take.AIFF" }, true },
        { "a hidden audio name does not stop it", { "._Loose.wav", "Alto/MAIN/" }, true },
        { "other files beside the families", { "notes.txt", "Alto/MAIN/" }, true },
    };
    int n = 0;
    for (const Case& c : cases) {
        // Every row gets a new folder, C0, C1 and so on, so files of one row cannot sway the next.
        const QString folder = guideSamples() + QStringLiteral("/C%1").arg(n++);
        QDir().mkpath(folder);
        for (const char* f : c.files) {
            const QString rel = QString::fromUtf8(f);
            if (rel.endsWith(QLatin1Char('/')))
                QDir().mkpath(QDir(folder).filePath(rel));
            else
                touch(folder, rel);
        }
        EXPECT_EQ(GuidePack::isCollectionFolder(folder), c.expected) << c.label;
    }
}

TEST_F(CollectionFolderTest, WhatCannotBeListedIsNoCollection)
{
    EXPECT_FALSE(GuidePack::isCollectionFolder(guideSamples() + QStringLiteral("/Missing")));
    const QString file = touch(guideSamples(), QStringLiteral("Alto/MAIN/Chorus.wav"));
    // The path exists but is a file.
    EXPECT_FALSE(GuidePack::isCollectionFolder(file));
    // The file made above puts a family, Alto, below this folder, so the same tree also gives a
    // positive answer.
    EXPECT_TRUE(GuidePack::isCollectionFolder(guideSamples()));
}

} // namespace
