// Every folder the application removes may have been replaced by a link to a folder of the
// musician's own: the link goes (or the removal is refused), what it leads to stays whole.
#include "model/ModelBuildTestSupport.h"

#include "document/UserLibrary.h"
#include "lanes/AbleSetCues.h"
#include "live/ZelkLiveModel.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/ShippedPacks.h"
#include "sound/VoiceLearner.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"
#include "transfer/SetTransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace modeltest;
using testsupport::fileBytes;
using testsupport::writeBytes;

namespace {

// Puts a link to `target` where the folder was.
void replaceByLink(const QString& folder, const QString& target)
{
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    QDir().mkpath(QFileInfo(folder).absolutePath());
    ASSERT_TRUE(QFile::link(target, folder)) << folder.toStdString();
}

bool isLink(const QString& path) { return QFileInfo(path).isSymLink(); }

TEST_F(BuildTest, ALinkInPlaceOfARemovedFolderKeepsWhatItLeadsTo)
{
    const QString family = QStringLiteral("Stock/English");
    for (const char* name : { "Verse.wav", "Chorus.wav" })
        testsupport::writeTone(GuidePack::familyMainURL(userLibrary, family) + QLatin1Char('/') + QString::fromUtf8(name), 0.01);
    const std::optional<GuidePack::Pack> pack = GuidePack::Pack::init(GuidePack::guideSamplesURL(userLibrary));
    ASSERT_TRUE(pack);
    const QString project = tmp.path() + QStringLiteral("/Show Project");
    const QString cues = project + QStringLiteral("/AbleSet/Cues");

    struct Case {
        const char* caller;
        // Puts the link in place (given the outside folder), runs the caller and checks what it left.
        std::function<void(const QString& outside)> run;
    };
    const Case cases[] = {
        { "copyFamilyCueWavs: AbleSet/Cues/<family>",
            [&](const QString& outside) {
                replaceByLink(cues + QStringLiteral("/English"), outside);
                QStringList notes;
                EXPECT_EQ(TemplateSongBuilder::copyFamilyCueWavs(project, family, *pack, &notes), 2);
                EXPECT_FALSE(isLink(cues + QStringLiteral("/English")));
                EXPECT_EQ(TemplateSongBuilder::folderEntryNames(cues + QStringLiteral("/English")).size(), 2);
                EXPECT_EQ(notes, QStringList { QStringLiteral("AbleSet/Cues/English was a link; replaced by a folder of its own") });
            } },
        { "ableSetCustomCues (clean): AbleSet/Cues/Custom",
            [&](const QString& outside) {
                replaceByLink(cues + QStringLiteral("/Custom"), outside);
                QStringList notes;
                TemplateSongBuilder::ableSetCustomCues(project, { QStringLiteral("Verse") }, family, *pack, true, &notes);
                EXPECT_FALSE(isLink(cues + QStringLiteral("/Custom")));
                EXPECT_EQ(TemplateSongBuilder::folderEntryNames(cues + QStringLiteral("/Custom")), QStringList { QStringLiteral("Verse.wav") });
                EXPECT_EQ(notes, QStringList { QStringLiteral("AbleSet/Cues/Custom was a link; replaced by a folder of its own") });
            } },
        { "ableSetCustomCues (clean): a Custom [x] entry",
            [&](const QString& outside) {
                replaceByLink(cues + QStringLiteral("/Custom [Old]"), outside);
                TemplateSongBuilder::ableSetCustomCues(project, { QStringLiteral("Verse") }, family, *pack, true);
                EXPECT_FALSE(QFileInfo::exists(cues + QStringLiteral("/Custom [Old]")) || isLink(cues + QStringLiteral("/Custom [Old]")));
            } },
        { "copyCustomCueWavs: AbleSet/Cues/<family>",
            [&](const QString& outside) {
                replaceByLink(cues + QStringLiteral("/English"), outside);
                QStringList notes;
                EXPECT_EQ(TemplateSongBuilder::copyCustomCueWavs(project, family, *pack, userLibrary, &notes), 2);
                EXPECT_FALSE(QFileInfo::exists(cues + QStringLiteral("/English")) || isLink(cues + QStringLiteral("/English")));
                EXPECT_EQ(notes, QStringList { QStringLiteral("AbleSet/Cues/English was a link; removed as a link") });
            } },
        { "voice learner: its work folder",
            [&](const QString& outside) {
                int replaced = 0;
                VoiceLearner::learn(tmp.path() + QStringLiteral("/No Songs"), family, false, 3, false, userLibrary,
                    [&](int, int, const QString&) {
                        const QDir temporary(QDir::tempPath());
                        for (const QString& name : temporary.entryList({ QStringLiteral("voicelearner-*") }, QDir::Dirs | QDir::NoSymLinks)) {
                            replaceByLink(temporary.filePath(name), outside);
                            ++replaced;
                        }
                    });
                EXPECT_EQ(replaced, 1);
                EXPECT_TRUE(QDir(QDir::tempPath()).entryList({ QStringLiteral("voicelearner-*") }, QDir::AllEntries | QDir::System).isEmpty());
            } },
        { "bridge installation: __pycache__",
            [&](const QString& outside) {
                const QString resources = tmp.path() + QStringLiteral("/resources");
                for (const QString& name : ZelkLiveModel::bridgeFiles())
                    writeBytes(resources + QLatin1Char('/') + name, "VERSION = \"9\"\n");
                ZelkLiveModel::Config config;
                config.defaults = defaults.get();
                config.bridgeResourceRoot = resources;
                std::shared_ptr<ZelkLiveModel> bridge = ZelkLiveModel::create(config);
                const QString cache = bridge->installationFolder() + QStringLiteral("/__pycache__");
                replaceByLink(cache, outside);
                bridge->installBridge();
                EXPECT_TRUE(bridge->installStatus().startsWith(QStringLiteral("Installed to "))) << bridge->installStatus().toStdString();
                EXPECT_FALSE(QFileInfo::exists(cache) || isLink(cache));
            } },
        { "build pipeline: the work folder",
            [&](const QString& outside) {
                capture->fail = [&] { replaceByLink(capture->workFolder, outside); };
                auto model = buildModel();
                model->setAsProject(false);
                ASSERT_TRUE(buildAndWait(*model));
                EXPECT_TRUE(model->status().startsWith(QStringLiteral("✅"))) << model->status().toStdString();
                EXPECT_FALSE(capture->workFolder.isEmpty());
                EXPECT_FALSE(QFileInfo::exists(capture->workFolder) || isLink(capture->workFolder));
                capture->fail = nullptr;
            } },
        { "pack: the output path",
            [&](const QString& outside) {
                const QString gig = tmp.path() + QStringLiteral("/Gig Project");
                testsupport::LiveSetBuilder().write(gig + QStringLiteral("/Gig.als"));
                const QString zip = tmp.path() + QStringLiteral("/Gig.zip");
                replaceByLink(zip, outside);
                EXPECT_THROW(SetTransfer::pack(gig, {}, zip, userLibrary), SetTransfer::Failure);
                EXPECT_TRUE(isLink(zip));
                QFile::remove(zip);
            } },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        const QString outside = tmp.path() + QStringLiteral("/Outside %1").arg(++n);
        writeBytes(outside + QStringLiteral("/mine.wav"), "the musician's own");
        writeBytes(outside + QStringLiteral("/Deep/mine.wav"), "the musician's own");
        c.run(outside);
        EXPECT_EQ(fileBytes(outside + QStringLiteral("/mine.wav")), "the musician's own");
        EXPECT_EQ(fileBytes(outside + QStringLiteral("/Deep/mine.wav")), "the musician's own");
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList { QStringLiteral("Deep"), QStringLiteral("mine.wav") }));
    }
}

// The build's status says once that the family's old cue folder was a link, and the pack's
// that a song folder's link was not followed.
TEST_F(BuildTest, TheStatusNamesTheLinks)
{
    // The click samples the set plays are installed, as at the application's start.
    ASSERT_FALSE(GuidePack::installBundledClickPacks(userLibrary).isEmpty());
    const QString main = GuidePack::familyMainURL(userLibrary, QStringLiteral("Stock/English"));
    for (const char* cue : { "INTRO", "VERSE" })
        testsupport::writeTone(QDir(main).filePath(QString::fromUtf8(cue) + QStringLiteral(".wav")), 0.05, 8000);
    SoundLibrary sound;
    sound.guideVoice = QStringLiteral("Stock/English");
    ASSERT_TRUE(sound.save(userLibrary));
    capture->midiClick = true;
    const QString shared = tmp.path() + QStringLiteral("/Shared Cues");
    writeBytes(shared + QStringLiteral("/VERSE.wav"), "the musician's own");
    const QString cues = output + QStringLiteral("/Setlist Project/AbleSet/Cues");
    replaceByLink(cues + QStringLiteral("/English"), shared);
    auto model = buildModel();
    const QString songFolder = QFileInfo(model->items().front().song.id.toLocalFile()).absolutePath();
    ASSERT_TRUE(QFile::link(shared, songFolder + QStringLiteral("/Stems")));
    ASSERT_TRUE(buildAndWait(*model, std::nullopt, tmp.path() + QStringLiteral("/Setlist.zip")));
    const QString status = model->status();
    EXPECT_TRUE(status.startsWith(QStringLiteral("⚠️ Created “Setlist Project” · 2 English cues in AbleSet/Cues/Custom · AbleSet/Cues/English was a "
                                                 "link; removed as a link · transfer zip ")))
        << status.toStdString();
    EXPECT_EQ(status.count(QStringLiteral("was a link")), 1);
    EXPECT_TRUE(status.endsWith(QStringLiteral(" · A/Stems: a link outside the song folder, not packed"))) << status.toStdString();
    EXPECT_EQ(fileBytes(shared + QStringLiteral("/VERSE.wav")), "the musician's own");
}

} // namespace
