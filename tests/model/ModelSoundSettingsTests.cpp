// The sound settings mirrored from the shared sound library: writes of the model's changes, the
// watcher's changes from other programs, the echo guard, the guide families and the file that
// does not decode.
#include "ModelTestSupport.h"

#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QSignalSpy>

using namespace modeltest;

namespace {

// Puts counters around two of the model's core functions, so tests can tell that nothing was saved
// or checked, which the files alone would not show. Its environment and makeModel take the place
// of the base fixture's in these tests.
class SoundSettingsTest : public ModelTest {
protected:
    ZelkModel::Environment environment()
    {
        ZelkModel::Environment env = ModelTest::environment();
        // Saving still happens for real; the wrapper only counts it. The lambda captures the
        // fixture, so a model must not outlive the test that made it.
        env.core.saveSoundLibrary = [this](const SoundLibrary& library, const QString& userLibrary, QString* error) {
            ++saves;
            return library.save(userLibrary, error);
        };
        // Stands in for the real check and reports no conflicts, so the number of calls is all the
        // tests learn from it. The model passes one profile per call, and the tests here set a
        // single one.
        env.core.checkGuideConflicts = [this](const SongGuideProfile&, const QString&, const GuidePack::Pack*) {
            ++checks;
            return std::vector<GuideConflict> {};
        };
        return env;
    }
    std::unique_ptr<ZelkModel> makeModel() { return std::make_unique<ZelkModel>(environment()); }

    QString libraryFile() const { return SoundLibrary::fileURL(userLibrary()); }
    // A missing file and an empty one both come back as empty bytes.
    QByteArray fileBytes() const { return tressom::readFile(libraryFile()).value_or(QByteArray()); }
    QJsonObject onDisk() const { return QJsonDocument::fromJson(fileBytes()).object(); }
    // Writes the file directly, as another program would. It does not pass through the counted
    // save, so the counter still stands for the model's writes alone.
    void writeLibrary(const QJsonObject& object) { writeFile(libraryFile(), QJsonDocument(object).toJson()); }

    // A family folder appearing under "Guide Samples": the watcher's next batch ends with it, so
    // waiting for the announcement waits for every batch before it too.
    bool addFamilyAndWait(ZelkModel& model, const QString& family)
    {
        // The spy has to exist before the folder does, or a quick announcement could be missed.
        // Each call within a test needs a family that is not there yet, as known folders are not
        // announced again and the wait would end in false after two seconds.
        QSignalSpy families(&model, &ZelkModel::guideFamiliesChanged);
        QDir().mkpath(GuidePack::familyFolderURL(userLibrary(), family) + QStringLiteral("/MAIN"));
        return QTest::qWaitFor([&] { return families.count() > 0; }, 2000);
    }

    int saves = 0;
    // Atomic, so the check may count from a thread other than the one the test waits on.
    std::atomic<int> checks { 0 };
};

// Mixes settings the model mirrors with a key it does not know and with cue groups, which have no
// property in the model. The last two must survive the model's saves.
const QJsonObject foreignLibrary {
    { "clickFamily", "Wood" },
    { "guideVoice", "Stock/English" },
    { "someOtherTool", QJsonObject { { "keep", true } } },
    { "guideCueGroups", QJsonArray { QJsonObject { { "id", "6F1B0C1E-1111-4222-8333-944455556666" }, { "name", "Mine" }, { "color", 2 }, { "cues", QJsonArray { "Intro" } } } } },
};

} // namespace

TEST_F(SoundSettingsTest, FirstStartCreatesTheLibraryInOneWrite)
{
    auto model = makeModel();
    // The new library is written as a whole; one write per setting would show as a higher count.
    EXPECT_EQ(saves, 1);
    ASSERT_TRUE(QFileInfo::exists(libraryFile()));
    const SoundLibrary written = SoundLibrary::load(userLibrary());
    EXPECT_EQ(written, model->soundSettingsSnapshot());
    EXPECT_EQ(model->ableSetTransfer(), SoundLibrary::AbleSetTransfer {});
    EXPECT_EQ(model->clickDefault(), ZelkModel::Source::midi);
    // The sound settings live in the library, not in the user defaults.
    EXPECT_EQ(storedKeys(), QStringList({ "collapseToOneGroup", "preserveColors", "trackOrder", "useAUPitchTranspose" }));
    ASSERT_TRUE(model->soundWatcher());
}

TEST_F(SoundSettingsTest, AChangeKeepsForeignKeysAndCueGroupsAndIsNotEchoed)
{
    writeLibrary(foreignLibrary);
    auto model = makeModel();
    EXPECT_EQ(model->clickFamily(), "Wood");
    // Lets the watcher finish with what was there before, so the spies made next count what
    // follows from the setter.
    ASSERT_TRUE(addFamilyAndWait(*model, "Stock/English"));

    QSignalSpy family(model.get(), &ZelkModel::clickFamilyChanged);
    QSignalSpy voice(model.get(), &ZelkModel::guideVoiceChanged);
    const int savesBefore = saves;
    model->setClickFamily("Metal");
    EXPECT_EQ(saves, savesBefore + 1);
    const QJsonObject disk = onDisk();
    EXPECT_EQ(disk.value("clickFamily").toString(), "Metal");
    // The save keeps what it does not know instead of writing the file from the model's values
    // alone.
    EXPECT_EQ(disk.value("someOtherTool"), foreignLibrary.value("someOtherTool"));
    EXPECT_EQ(disk.value("guideCueGroups").toArray().size(), 1);
    const QByteArray bytes = fileBytes();

    // The watcher reads the model's own write back and finds nothing new.
    ASSERT_TRUE(addFamilyAndWait(*model, "Stock/French"));
    // The one signal is the setter's own. Had the watcher taken the model's write for news, there
    // would be a second signal or another save.
    EXPECT_EQ(family.count(), 1);
    EXPECT_EQ(voice.count(), 0);
    EXPECT_EQ(saves, savesBefore + 1);
    EXPECT_EQ(fileBytes(), bytes);
}

TEST_F(SoundSettingsTest, AnotherWritersChangesArriveWithoutWriteBack)
{
    writeLibrary(foreignLibrary);
    auto model = makeModel();
    model->setGuideProfiles({ { "file:///song.als", SongGuideProfile {} } });
    model->recomputeGuideConflicts();
    // The first pass must have been counted before the library changes, so that the later count of
    // 2 can be put down to the new voice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks == 1; }, 2000));
    const int savesBefore = saves;
    QSignalSpy voice(model.get(), &ZelkModel::guideVoiceChanged);
    QSignalSpy family(model.get(), &ZelkModel::clickFamilyChanged);

    // Only the cue groups change: no property, no write.
    QJsonObject groupsOnly = onDisk();
    groupsOnly.insert("guideCueGroups", QJsonArray {});
    writeLibrary(groupsOnly);
    // That nothing happened can be asserted only once the watcher has handled the write. The
    // family's announcement marks that moment.
    ASSERT_TRUE(addFamilyAndWait(*model, "Stock/English"));
    EXPECT_EQ(voice.count(), 0);
    EXPECT_EQ(family.count(), 0);
    EXPECT_EQ(saves, savesBefore);

    // A new guide voice: taken, conflicts checked again, the other writer's bytes kept.
    QJsonObject voiced = onDisk();
    voiced.insert("guideVoice", "Stock/French");
    writeLibrary(voiced);
    const QByteArray bytes = fileBytes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->guideVoice() == "Stock/French"; }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks == 2; }, 2000));
    ASSERT_TRUE(addFamilyAndWait(*model, "Stock/French"));
    EXPECT_EQ(voice.count(), 1);
    EXPECT_EQ(family.count(), 0);
    // Taking over a foreign value must not save it again: two programs answering each other's
    // writes would never come to rest.
    EXPECT_EQ(saves, savesBefore);
    EXPECT_EQ(fileBytes(), bytes);
}

TEST_F(SoundSettingsTest, APackPathChangeIsWrittenAndChecksNothing)
{
    auto model = makeModel();
    model->setGuideProfiles({ { "file:///song.als", SongGuideProfile {} } });
    model->recomputeGuideConflicts();
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks == 1; }, 2000));
    const QString pack = tmp.path() + "/Pack";
    model->setSoundPackPath(pack);
    EXPECT_EQ(SoundLibrary::load(userLibrary()).packPath, pack);
    // The path is used as it is, although no such folder was created.
    EXPECT_EQ(model->guideSamplesRoot(), pack);
    // Gives an unwanted check time to start; without the wait a late one would go unnoticed.
    QTest::qWait(50);
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(model->conflictsPassUnderWay());

    // Without a pack path the data folder's "Guide Samples" is the root, there or not.
    model->setSoundPackPath(std::nullopt);
    EXPECT_EQ(model->guideSamplesRoot(), GuidePack::guideSamplesURL(userLibrary()));
    EXPECT_FALSE(QFileInfo::exists(model->guideSamplesRoot()));
    EXPECT_FALSE(model->guidePack());
}

TEST_F(SoundSettingsTest, GuideFamiliesAreAnnouncedOncePerChange)
{
    auto model = makeModel();
    QSignalSpy families(model.get(), &ZelkModel::guideFamiliesChanged);
    ASSERT_TRUE(addFamilyAndWait(*model, "Stock/English"));
    // Creating the path makes at least two folders, the family's and "MAIN" inside it, yet one
    // announcement comes.
    EXPECT_EQ(families.count(), 1);
    // The same folders again: nothing.
    model->refreshGuideFamilies();
    EXPECT_EQ(families.count(), 1);
}

// The click default is kept in the user defaults, not in the library. Anything but the exact
// spelling, such as "Audio" or an empty text, gives midi.
TEST_F(SoundSettingsTest, ClickDefaultTakesOnlyItsRawValues)
{
    const std::vector<std::pair<QString, ZelkModel::Source>> rows {
        { "audio", ZelkModel::Source::audio },
        { "Audio", ZelkModel::Source::midi },
        { "midi", ZelkModel::Source::midi },
        { "", ZelkModel::Source::midi },
    };
    for (const auto& [stored, expected] : rows) {
        SCOPED_TRACE(stored.toStdString());
        defaults->setString("clickDefault", stored);
        auto model = makeModel();
        EXPECT_EQ(model->clickDefault(), expected);
    }
}

TEST_F(SoundSettingsTest, ALibraryThatDoesNotDecodeIsKeptAsideBeforeTheFirstChange)
{
    const QByteArray garbage = "{ \"guideVoice\": ";
    writeFile(libraryFile(), garbage);
    // An older backup is already there, so the test also shows that it gives way to the file being
    // replaced.
    writeFile(libraryFile() + ".bak", "older");
    auto model = makeModel();
    // Start-up leaves another program's file alone.
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(fileBytes(), garbage);

    model->setClickFamily("Metal");
    // The unreadable bytes reach the backup before the new library takes their place.
    EXPECT_EQ(tressom::readFile(libraryFile() + ".bak"), garbage);
    EXPECT_EQ(SoundLibrary::load(userLibrary()).clickFamily, "Metal");
    SoundLibrary::FileState state;
    SoundLibrary::load(userLibrary(), state);
    EXPECT_EQ(state, SoundLibrary::FileState::decoded);
}

TEST_F(SoundSettingsTest, ABadValueIsResetAloneNamedAndTheCueGroupsSurviveTheNextChange)
{
    QJsonObject library = foreignLibrary;
    library.insert("clickPitches", QJsonObject { { "QUARTER", 2 }, { "ACCENT", "@pitch@" } });
    // Qt's JSON writer cannot put out a bare NaN, so a marker text goes in first and is replaced
    // together with its quotes.
    const QByteArray original = QJsonDocument(library).toJson().replace("\"@pitch@\"", "NaN");
    writeFile(libraryFile(), original);
    auto model = makeModel();
    EXPECT_EQ(model->status(), QString::fromUtf8("⚠️ Sound library: \"clickPitches.ACCENT\" was not valid; reset"));
    // The rest of the file is the model's; start-up writes nothing over it.
    EXPECT_EQ(model->clickFamily(), "Wood");
    EXPECT_EQ(model->guideVoice(), "Stock/English");
    // Only the bad entry is dropped; its neighbour in the same object stays.
    EXPECT_EQ(model->clickPitches(), (ZelkModel::PadPitches { { "QUARTER", 2 } }));
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(fileBytes(), original);

    model->setClickFamily("Metal");
    // The first change keeps the untouched original as a backup, because the save writes the file
    // without the bad value.
    EXPECT_EQ(tressom::readFile(libraryFile() + ".bak"), original);
    const QJsonObject disk = onDisk();
    EXPECT_EQ(disk.value("clickFamily").toString(), "Metal");
    EXPECT_EQ(disk.value("guideCueGroups"), foreignLibrary.value("guideCueGroups"));
    EXPECT_EQ(disk.value("someOtherTool"), foreignLibrary.value("someOtherTool"));
    EXPECT_EQ(disk.value("clickPitches").toObject(), (QJsonObject { { "QUARTER", 2 } }));
}

TEST_F(SoundSettingsTest, ALibraryThatCannotBeSavedSaysWhyAndTheModelKeepsTheValue)
{
    auto model = makeModel();
    {
        // Makes the write stage fail with ENOSPC for this block alone, so the library can be read
        // normally afterwards.
        testsupport::WriteFaultScope full(tressom::WriteFault { tressom::WriteFault::Stage::write, ENOSPC, 0, 1 });
        model->setClickFamily("Metal");
    }
    EXPECT_EQ(model->status(), QString::fromUtf8("⚠️ Couldn't save settings: No space left on device"));
    EXPECT_EQ(model->clickFamily(), "Metal");
    // The file still has the empty family from the first start, while the model holds "Metal".
    EXPECT_EQ(SoundLibrary::load(userLibrary()).clickFamily, "");
}
