// Every folder the application removes may have been replaced by a link to a folder of the
// musician's own, or hold one: the link goes (or the removal is refused, or a folder of the
// project's own takes its place), what it leads to stays whole, byte for byte.
#include "model/ModelBuildTestSupport.h"

#include "document/UserLibrary.h"
#include "foundation/FileMoves.h"
#include "foundation/RemoveTree.h"
#include "lanes/AbleSetCues.h"
#include "live/ZelkLiveModel.h"
#include "setbuild/AbleSetFolder.h"
#include "setbuild/SetlistBuilder.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/SampleFolderUpkeep.h"
#include "sound/ShippedPacks.h"
#include "sound/SoundLibrary.h"
#include "sound/VoiceLearner.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"
#include "transfer/SetCard.h"
#include "transfer/SetTransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

using namespace modeltest;
using testsupport::fileBytes;
using testsupport::writeBytes;

namespace {

// Puts a link to `target` where the folder was.
void replaceByLink(const QString& folder, const QString& target)
{
    // The folder must not be a link already: removeRecursively lists through a link to a folder
    // and would empty what it leads to. It takes away a real folder, the remove after it takes
    // away a plain file, and mkpath then creates the parents, since QFile::link needs an existing
    // parent and a free name. So a folder that was not there before can be "replaced" as well.
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    QDir().mkpath(QFileInfo(folder).absolutePath());
    // ASSERT leaves this helper and not its caller, so a case goes on after a failed link, with
    // the failure already recorded.
    ASSERT_TRUE(QFile::link(target, folder)) << folder.toStdString();
}

// Looks at the link itself, while QFileInfo::exists follows it and reports false for a link whose
// target is gone. The checks for "nothing is left here" therefore ask both.
bool isLink(const QString& path) { return QFileInfo(path).isSymLink(); }

// Runs a table of callers that remove or replace folders. Each case gets a fresh outside folder
// with known contents, puts a link to it where its caller works and checks what that caller left;
// the loop at the end checks that the outside folder is unchanged. The cases share the temporary
// folder, the user library and the project and run in order, so one case finds what an earlier one
// left.
TEST_F(BuildTest, ALinkInPlaceOfARemovedFolderKeepsWhatItLeadsTo)
{
    const QString family = QStringLiteral("Stock/English");
    // These two recordings are the whole family, which gives the 2 the cue copies below are
    // expected to return.
    for (const char* name : { "Verse.wav", "Chorus.wav" })
        testsupport::writeTone(GuidePack::familyMainURL(userLibrary, family) + QLatin1Char('/') + QString::fromUtf8(name), 0.01);
    const std::optional<GuidePack::Pack> pack = GuidePack::Pack::init(GuidePack::guideSamplesURL(userLibrary));
    // The cases dereference the pack, so the test ends here if there is none.
    ASSERT_TRUE(pack);
    const QString project = tmp.path() + QStringLiteral("/Show Project");
    const QString cues = project + QStringLiteral("/AbleSet/Cues");

    struct Case {
        const char* caller;
        // Puts the link in place (given the outside folder), runs the caller and checks what it left.
        std::function<void(const QString& outside)> run;
    };
    // The lambdas capture the locals above by reference and are run further down in this same
    // test, while those still exist.
    const Case cases[] = {
        { "copyFamilyCueWavs: AbleSet/Cues/<family>",
            [&](const QString& outside) {
                // Cues/English takes the last part of the family name Stock/English.
                replaceByLink(cues + QStringLiteral("/English"), outside);
                QStringList notes;
                EXPECT_EQ(TemplateSongBuilder::copyFamilyCueWavs(project, family, *pack, &notes), 2);
                // Both checks are needed: a copy written through the link would also show the
                // right names under this path, but the path would still be a link.
                EXPECT_FALSE(isLink(cues + QStringLiteral("/English")));
                EXPECT_EQ(TemplateSongBuilder::folderEntryNames(cues + QStringLiteral("/English")).size(), 2);
                EXPECT_EQ(notes, QStringList { QStringLiteral("AbleSet/Cues/English was a link; replaced by a folder of its own") });
            } },
        { "ableSetCustomCues (clean): AbleSet/Cues/Custom",
            [&](const QString& outside) {
                replaceByLink(cues + QStringLiteral("/Custom"), outside);
                QStringList notes;
                // One cue is asked for out of a family of two, so Custom must end with Verse.wav
                // alone, and Chorus.wav there would mean the list of names was ignored.
                TemplateSongBuilder::ableSetCustomCues(project, { QStringLiteral("Verse") }, family, *pack, true, &notes);
                EXPECT_FALSE(isLink(cues + QStringLiteral("/Custom")));
                EXPECT_EQ(TemplateSongBuilder::folderEntryNames(cues + QStringLiteral("/Custom")), QStringList { QStringLiteral("Verse.wav") });
                EXPECT_EQ(notes, QStringList { QStringLiteral("AbleSet/Cues/Custom was a link; replaced by a folder of its own") });
            } },
        { "ableSetCustomCues (clean): a Custom [x] entry",
            [&](const QString& outside) {
                // The name has the "Custom [x]" form that the clean run clears out. No folder
                // takes its place, so neither a folder nor a link may be left.
                replaceByLink(cues + QStringLiteral("/Custom [Old]"), outside);
                TemplateSongBuilder::ableSetCustomCues(project, { QStringLiteral("Verse") }, family, *pack, true);
                EXPECT_FALSE(QFileInfo::exists(cues + QStringLiteral("/Custom [Old]")) || isLink(cues + QStringLiteral("/Custom [Old]")));
            } },
        { "copyCustomCueWavs: AbleSet/Cues/<family>",
            [&](const QString& outside) {
                // This caller puts its cues in Cues/Custom, as the linked AbleSet case below
                // counts them, so Cues/English is not needed again. The link goes without a new
                // folder, and the note says "removed" where the first case says "replaced".
                replaceByLink(cues + QStringLiteral("/English"), outside);
                QStringList notes;
                EXPECT_EQ(TemplateSongBuilder::copyCustomCueWavs(project, family, *pack, userLibrary, &notes), 2);
                EXPECT_FALSE(QFileInfo::exists(cues + QStringLiteral("/English")) || isLink(cues + QStringLiteral("/English")));
                EXPECT_EQ(notes, QStringList { QStringLiteral("AbleSet/Cues/English was a link; removed as a link") });
            } },
        { "voice learner: its work folder",
            [&](const QString& outside) {
                // Counts the swaps. Were the callback not called, or the work folder not found by
                // its name, nothing would be replaced and the checks on the outside folder would
                // pass without having tested anything.
                int replaced = 0;
                VoiceLearner::learn(tmp.path() + QStringLiteral("/No Songs"), family, false, 3, false, userLibrary,
                    [&](int, int, const QString&) {
                        const QDir temporary(QDir::tempPath());
                        // NoSymLinks makes a later callback pass over the link put here by an
                        // earlier one. Replacing it again would empty the outside folder through
                        // the link.
                        for (const QString& name : temporary.entryList({ QStringLiteral("voicelearner-*") }, QDir::Dirs | QDir::NoSymLinks)) {
                            replaceByLink(temporary.filePath(name), outside);
                            ++replaced;
                        }
                    });
                EXPECT_EQ(replaced, 1);
                // The pattern covers the system's temporary folder, so a voicelearner folder left
                // by another run would upset this check and the count above. System is in the
                // filter because QDir lists a link with a missing target under it.
                EXPECT_TRUE(QDir(QDir::tempPath()).entryList({ QStringLiteral("voicelearner-*") }, QDir::AllEntries | QDir::System).isEmpty());
            } },
        { "bridge installation: __pycache__",
            [&](const QString& outside) {
                const QString resources = tmp.path() + QStringLiteral("/resources");
                // The bridge's own list names the files, so the resource folder stays complete
                // when that list changes.
                for (const QString& name : ZelkLiveModel::bridgeFiles())
                    writeBytes(resources + QLatin1Char('/') + name, "VERSION = \"9\"\n");
                ZelkLiveModel::Config config;
                config.defaults = defaults.get();
                config.bridgeResourceRoot = resources;
                std::shared_ptr<ZelkLiveModel> bridge = ZelkLiveModel::create(config);
                // The installation folder comes from the model, and the link is in place before
                // installBridge runs. replaceByLink creates the folder if it is missing.
                const QString cache = bridge->installationFolder() + QStringLiteral("/__pycache__");
                replaceByLink(cache, outside);
                bridge->installBridge();
                // Shows that the installation went through; after one that stopped early, the
                // state of the cache folder would say little.
                EXPECT_TRUE(bridge->installStatus().startsWith(QStringLiteral("Installed to "))) << bridge->installStatus().toStdString();
                EXPECT_FALSE(QFileInfo::exists(cache) || isLink(cache));
            } },
        { "build pipeline: the work folder",
            [&](const QString& outside) {
                // Despite its name, the hook makes nothing fail here: it swaps the work folder
                // during the build, once capture knows its path. The build must still succeed.
                capture->fail = [&] { replaceByLink(capture->workFolder, outside); };
                auto model = buildModel();
                model->setAsProject(false);
                ASSERT_TRUE(buildAndWait(*model));
                EXPECT_TRUE(model->status().startsWith(QStringLiteral("✅"))) << model->status().toStdString();
                // An empty path neither exists nor is a link, so without this check the next one
                // would pass even if no work folder had been recorded.
                EXPECT_FALSE(capture->workFolder.isEmpty());
                EXPECT_FALSE(QFileInfo::exists(capture->workFolder) || isLink(capture->workFolder));
                // The hook refers to this case's outside folder, a local of the loop, and must not
                // outlive the case.
                capture->fail = nullptr;
            } },
        { "AbleSet cues: the project's AbleSet linked to a shared one",
            [&](const QString& outside) {
                // Here the link sits two levels above the cue folders, so every cue path would
                // lead through it. The project's real AbleSet, with the cues of the cases before,
                // is deleted to make room.
                replaceByLink(project + QStringLiteral("/AbleSet"), outside);
                QStringList notes;
                EXPECT_EQ(TemplateSongBuilder::copyCustomCueWavs(project, family, *pack, userLibrary, &notes), 2);
                EXPECT_FALSE(isLink(project + QStringLiteral("/AbleSet")));
                // The cues have to be in the new folder. Written before the link was replaced,
                // they would have landed in the outside folder and failed its listing at the end.
                EXPECT_EQ(TemplateSongBuilder::folderEntryNames(cues + QStringLiteral("/Custom")).size(), 2);
                EXPECT_EQ(notes, QStringList { QStringLiteral("AbleSet was a link; replaced by a folder of its own") });
            } },
        { "AbleSet carry-over: the project's AbleSet, and a part inside it",
            [&](const QString& outside) {
                const QString source = tmp.path() + QStringLiteral("/Template");
                // One file for each of two parts: Custom Styles is carried as a whole folder,
                // Canvases file by file. The second carry-over below tells the two ways apart.
                writeBytes(source + QStringLiteral("/AbleSet/Custom Styles/style.css"), "body {}");
                writeBytes(source + QStringLiteral("/AbleSet/Canvases/Main.json"), "{}");
                const QString ableSet = project + QStringLiteral("/AbleSet");
                replaceByLink(ableSet, outside);
                QStringList notes;
                EXPECT_FALSE(AbleSetFolder::carryOver(source, project, SoundLibrary::AbleSetTransfer(), &notes).isEmpty());
                EXPECT_EQ(notes, QStringList { QStringLiteral("AbleSet was a link; replaced by a folder of its own") });
                EXPECT_FALSE(isLink(ableSet));
                EXPECT_EQ(fileBytes(ableSet + QStringLiteral("/Custom Styles/style.css")), "body {}");
                // Links inside it: a part folder carried whole, and the folder of a part carried file by file.
                replaceByLink(ableSet + QStringLiteral("/Custom Styles"), outside);
                replaceByLink(ableSet + QStringLiteral("/Canvases"), outside);
                notes.clear();
                AbleSetFolder::carryOver(source, project, SoundLibrary::AbleSetTransfer(), &notes);
                // One note for two links: the folder carried whole is replaced anyway, without a
                // word about the link, while the folder filled file by file is reported. Both must
                // hold the template's file afterwards.
                EXPECT_EQ(notes, QStringList { QStringLiteral("AbleSet/Canvases was a link; replaced by a folder of its own") });
                EXPECT_EQ(fileBytes(ableSet + QStringLiteral("/Custom Styles/style.css")), "body {}");
                EXPECT_EQ(fileBytes(ableSet + QStringLiteral("/Canvases/Main.json")), "{}");
            } },
        { "set card: ZelkCore/Songs, and an old copy inside it",
            [&](const QString& outside) {
                const QString songs = project + QStringLiteral("/ZelkCore/Songs");
                replaceByLink(songs, outside);
                QStringList notes;
                // The set has no songs, so this call has nothing to copy and what it does to the
                // Songs folder itself can be seen alone.
                EXPECT_TRUE(SetCard::writeCardFile({}, QStringLiteral("Gig"), project, {}, {}, &notes));
                EXPECT_EQ(notes, QStringList { QStringLiteral("ZelkCore/Songs was a link; replaced by a folder of its own") });
                EXPECT_TRUE(QFileInfo(songs).isDir() && !isLink(songs));
                // Songs is a real folder again after the first call, so this link lies in the
                // project. No song of the set is called Old Song, so the entry is removed as an
                // old copy, with no note.
                replaceByLink(songs + QStringLiteral("/Old Song"), outside);
                notes.clear();
                EXPECT_TRUE(SetCard::writeCardFile({}, QStringLiteral("Gig"), project, {}, {}, &notes));
                EXPECT_TRUE(notes.isEmpty());
                EXPECT_FALSE(QFileInfo::exists(songs + QStringLiteral("/Old Song")) || isLink(songs + QStringLiteral("/Old Song")));
            } },
        { "sample folder upkeep: a folder emptied into MAIN, and a family that is a link",
            [&](const QString& outside) {
                const QString familyFolder = GuidePack::familyFolderURL(userLibrary, QStringLiteral("Choir"));
                // Takes holds no recording, just a .DS_Store and a hidden link, and the rescan
                // removes it as emptied. The removal has to unlink .shared and not go down into
                // it.
                writeBytes(familyFolder + QStringLiteral("/Takes/.DS_Store"), "finder");
                ASSERT_TRUE(QFile::link(outside, familyFolder + QStringLiteral("/Takes/.shared")));
                replaceByLink(GuidePack::familyFolderURL(userLibrary, QStringLiteral("Linked")), outside);
                GuidePack::rescanFamilies(userLibrary);
                EXPECT_FALSE(QFileInfo::exists(familyFolder + QStringLiteral("/Takes")));
                // A family that is itself a link is kept: the rescan neither removes it nor turns
                // it into a folder.
                EXPECT_TRUE(isLink(GuidePack::familyFolderURL(userLibrary, QStringLiteral("Linked"))));
            } },
        { "cue library: deleting a recording of a family whose _Imported is a link",
            [&](const QString& outside) {
                const QString imported = GuidePack::familyImportedURL(userLibrary, family);
                replaceByLink(imported, outside);
                const QString samples = GuidePack::guideSamplesURL(userLibrary);
                // The paths name entries that exist in the outside folder, a file and a folder
                // with a file in it, so a removal that followed _Imported would really delete
                // them. The result shows in the checks after the case.
                GuidePack::removeQuietly(imported + QStringLiteral("/mine.wav"), tressom::OwnedFolder::dataFolder(samples));
                GuidePack::removeQuietly(imported + QStringLiteral("/Deep"), tressom::OwnedFolder::dataFolder(samples));
                // Takes away the link alone, so that the later cases find no link in the family.
                QFile::remove(imported);
            } },
        { "shipped packs: a pack folder that is a link, then a link inside it",
            [&](const QString& outside) {
                // The first call gives the list of packs, and its first entry is the folder to
                // replace. The later calls must return the same list, which shows that a link did
                // not make a pack drop out.
                const QStringList installed = GuidePack::installBundledClickPacks(userLibrary, true);
                ASSERT_FALSE(installed.isEmpty());
                const QString pack = GuidePack::clickSamplesURL(userLibrary) + QLatin1Char('/') + installed[0];
                replaceByLink(pack, outside);
                EXPECT_EQ(GuidePack::installBundledClickPacks(userLibrary, true), installed);
                EXPECT_TRUE(QFileInfo(pack).isDir() && !isLink(pack));
                // The pack is a real folder again by now, so this link is a foreign entry inside
                // it, and installing anew must clear it.
                ASSERT_TRUE(QFile::link(outside, pack + QStringLiteral("/Shared")));
                EXPECT_EQ(GuidePack::installBundledClickPacks(userLibrary, true), installed);
                EXPECT_FALSE(isLink(pack + QStringLiteral("/Shared")));
            } },
        { "file moves: a copy across drives that fails, with a link in the tree",
            [&](const QString& outside) {
                const QString from = tmp.path() + QStringLiteral("/Moving Song");
                writeBytes(from + QStringLiteral("/a.wav"), "a");
                writeBytes(from + QStringLiteral("/b.wav"), "b");
                ASSERT_TRUE(QFile::link(outside, from + QStringLiteral("/Shared")));
                const QString to = tmp.path() + QStringLiteral("/Moved Song");
                // EXDEV is what a rename between two drives reports, and it sends the move on to
                // copying. The EIO then breaks the copying, so the part already copied has to be
                // cleaned up with a link in the tree.
                tressom::FileMoves::setFaults({ { tressom::FileMoves::Operation::move, 1, EXDEV }, { tressom::FileMoves::Operation::copy, 2, EIO } });
                EXPECT_FALSE(tressom::FileMoves::move(from, to).ok());
                // The faults are static state of FileMoves and would reach the later cases if they
                // stayed set.
                tressom::FileMoves::setFaults({});
                // A failed move leaves no destination and a whole source, its link included.
                EXPECT_FALSE(QFileInfo::exists(to));
                EXPECT_EQ(fileBytes(from + QStringLiteral("/b.wav")), "b");
                EXPECT_TRUE(isLink(from + QStringLiteral("/Shared")));
                // Hidden is needed because the temporary names looked for start with a dot.
                EXPECT_EQ(QDir(tmp.path()).entryList({ QStringLiteral(".*move*") }, QDir::AllEntries | QDir::Hidden | QDir::System), QStringList());
            } },
        { "set build: its own work folder, replaced by a link, and a link inside it",
            [&](const QString& outside) {
                // Nothing in this test creates the song's file, so the build has no set to read
                // and is expected to throw in both rounds.
                const std::vector<SetItem> items { SetItem(Song(QUrl::fromLocalFile(tmp.path() + QStringLiteral("/Nowhere/Nowhere.als")),
                                                               QStringLiteral("Nowhere"), QStringLiteral("Nowhere")),
                    0, SongTransition(), QString(), {}, false, std::nullopt) };
                const QDir temporary(QDir::tempPath());
                // Unlike the voice learner's listing, this one includes links, so a work folder
                // that became a link and was left behind is found too.
                const auto works = [&] { return temporary.entryList({ QStringLiteral("Tressom-Convert-*") }, QDir::AllEntries | QDir::System); };
                for (const bool replace : { false, true }) {
                    SCOPED_TRACE(replace ? "replaced" : "inside");
                    SetlistBuilder::Services services = SetlistBuilder::Services::standard();
                    services.progress = [&](int64_t, int64_t, const QString&) {
                        for (const QString& name : works()) {
                            if (replace)
                                replaceByLink(temporary.filePath(name), outside);
                            else
                                QFile::link(outside, temporary.filePath(name) + QStringLiteral("/Shared"));
                        }
                        // The round that swaps the folder returns false after the swap. works()
                        // lists links as well, so another call would hand the link to
                        // replaceByLink, which would empty the outside folder through it.
                        return !replace;
                    };
                    const MergeOptions options(QString(), OutputRouting(), false, false, std::nullopt, false, {}, false, {}, {}, {}, {}, {},
                        std::nullopt, {}, {}, false, false, true, false);
                    EXPECT_ANY_THROW(SetlistBuilder::build(items, tmp.path() + QStringLiteral("/Out.als"), options, std::nullopt,
                        std::nullopt, LiveVersion::live12, {}, std::nullopt, services));
                    // Checked in each round, after the throw: the clean-up must also happen when
                    // the build fails, and a leftover of the first round would be taken up by the
                    // second.
                    EXPECT_EQ(works(), QStringList());
                }
            } },
        { "transfer import: an abandoned import folder, one that is a link, and a link inside the import",
            [&](const QString& outside) {
                const QString gig = tmp.path() + QStringLiteral("/Import Gig Project");
                testsupport::LiveSetBuilder().write(gig + QStringLiteral("/Gig.als"));
                const QString zip = tmp.path() + QStringLiteral("/Import Gig.zip");
                SetTransfer::pack(gig, {}, zip, userLibrary);
                const QString songs = tmp.path() + QStringLiteral("/Import Songs");
                // The name has the form of an import's own folder, the prefix and a UUID, by which
                // the next import can tell that an earlier one left it.
                const QString abandoned = songs + QStringLiteral("/.Tressom Import 6F1B0C1E-1111-4222-8333-944455556666");
                writeBytes(abandoned + QStringLiteral("/Contents/half.wav"), "half");
                ASSERT_TRUE(QFile::link(outside, abandoned + QStringLiteral("/Contents/Shared")));
                // The second leftover is itself a link, with another UUID so that it stands beside
                // the first.
                replaceByLink(songs + QStringLiteral("/.Tressom Import 6F1B0C1E-2222-4222-8333-944455556666"), outside);
                SetTransfer::ImportOptions options;
                // Plants the link while the import folder is being filled. The result of
                // QFile::link is ignored, because from the second entry on the link is already
                // there. NoSymLinks keeps the loop out of the linked leftover, where it would
                // create Shared inside the outside folder and fail the final listing.
                options.afterEntry = [&](const QString&) {
                    for (const QString& name : QDir(songs).entryList({ QStringLiteral(".Tressom Import *") }, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks))
                        QFile::link(outside, songs + QLatin1Char('/') + name + QStringLiteral("/Shared"));
                };
                try {
                    SetTransfer::unpack(zip, songs, tmp.path() + QStringLiteral("/Import Out"), {}, options);
                } catch (const std::exception&) {
                    // Whether the transfer imports is not this table's question.
                }
                EXPECT_FALSE(QFileInfo::exists(abandoned));
                // Links are filtered out, so this asks for no real import folder to be left and
                // says nothing about the linked one.
                EXPECT_EQ(QDir(songs).entryList({ QStringLiteral(".Tressom Import *") }, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks), QStringList());
            } },
        { "pack: the output path",
            [&](const QString& outside) {
                const QString gig = tmp.path() + QStringLiteral("/Gig Project");
                testsupport::LiveSetBuilder().write(gig + QStringLiteral("/Gig.als"));
                const QString zip = tmp.path() + QStringLiteral("/Gig.zip");
                replaceByLink(zip, outside);
                // The zip's path leads to a folder, and pack refuses it. The link stays as it was,
                // neither replaced by a file nor written through.
                EXPECT_THROW(SetTransfer::pack(gig, {}, zip, userLibrary), SetTransfer::Failure);
                EXPECT_TRUE(isLink(zip));
                QFile::remove(zip);
            } },
    };
    // Numbers the outside folders, so damage done in one case cannot show up in another.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        const QString outside = tmp.path() + QStringLiteral("/Outside %1").arg(++n);
        writeBytes(outside + QStringLiteral("/mine.wav"), "the musician's own");
        // The second file lies one level down: a removal that enters the link and clears
        // subfolders first would reach it before the top file.
        writeBytes(outside + QStringLiteral("/Deep/mine.wav"), "the musician's own");
        c.run(outside);
        // The bytes show an overwritten file, the listing a removed or added entry, hidden ones
        // included. QDir sorts by name without regard to case, so Deep comes before mine.wav.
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
    // Two cues, which are the "2 English cues" of the status below.
    for (const char* cue : { "INTRO", "VERSE" })
        testsupport::writeTone(QDir(main).filePath(QString::fromUtf8(cue) + QStringLiteral(".wav")), 0.05, 8000);
    SoundLibrary sound;
    sound.guideVoice = QStringLiteral("Stock/English");
    // The voice is saved to the user library before the model is made and the build starts, so
    // that the build finds it there.
    ASSERT_TRUE(sound.save(userLibrary));
    capture->midiClick = true;
    const QString shared = tmp.path() + QStringLiteral("/Shared Cues");
    // It has the name of one of the family's cues, so a copy through the link would overwrite it
    // and the last check would see it.
    writeBytes(shared + QStringLiteral("/VERSE.wav"), "the musician's own");
    const QString cues = output + QStringLiteral("/Setlist Project/AbleSet/Cues");
    // The project has not been built yet; replaceByLink creates the path down to Cues, and the
    // build meets the link in a folder that is already there.
    replaceByLink(cues + QStringLiteral("/English"), shared);
    auto model = buildModel();
    const QString songFolder = QFileInfo(model->items().front().song.id.toLocalFile()).absolutePath();
    // This second link lies in the song's folder and concerns the packing, which the zip path
    // given to buildAndWait turns on.
    ASSERT_TRUE(QFile::link(shared, songFolder + QStringLiteral("/Stems")));
    ASSERT_TRUE(buildAndWait(*model, std::nullopt, tmp.path() + QStringLiteral("/Setlist.zip")));
    const QString status = model->status();
    // The start and the end of the status are checked, and what follows "transfer zip" is left
    // open.
    EXPECT_TRUE(status.startsWith(QStringLiteral("⚠️ Created “Setlist Project” · 2 English cues in AbleSet/Cues/Custom · AbleSet/Cues/English was a "
                                                 "link; removed as a link · transfer zip ")))
        << status.toStdString();
    // The prefix shows that the note is there, this that it is not repeated. The pack's message
    // reads "a link outside" and does not add to the count.
    EXPECT_EQ(status.count(QStringLiteral("was a link")), 1);
    EXPECT_TRUE(status.endsWith(QStringLiteral(" · A/Stems: a link outside the song folder, not packed"))) << status.toStdString();
    EXPECT_EQ(fileBytes(shared + QStringLiteral("/VERSE.wav")), "the musician's own");
}

// A built project whose song copies and AbleSet folder the musician replaced by links to folders
// of their own: the build makes both folders the project's own again, leaves the linked folders
// whole, and its status names each (a warning: the project no longer points where it did).
TEST_F(BuildTest, TheStatusNamesTheProjectFoldersThatWereLinks)
{
    // The underscore is there because template is a keyword.
    const QString template_ = tmp.path() + QStringLiteral("/Template");
    writeBytes(template_ + QStringLiteral("/AbleSet/Custom Styles/style.css"), "body {}");
    SoundLibrary sound;
    sound.ableSet.source = template_;
    ASSERT_TRUE(sound.save(userLibrary));
    const QString shared = tmp.path() + QStringLiteral("/Shared AbleSet");
    writeBytes(shared + QStringLiteral("/Custom Styles/my.css"), "the musician's own");
    const QString songs = tmp.path() + QStringLiteral("/My Songs");
    // A folder with a set in it looks just like a song copy that is no longer in the set, the kind
    // of entry the build clears from ZelkCore/Songs. Following the link would delete it.
    writeBytes(songs + QStringLiteral("/Other Song/Other Song.als"), "the musician's own");
    writeBytes(songs + QStringLiteral("/Notes.txt"), "the musician's own");
    const QString project = output + QStringLiteral("/Setlist Project");
    replaceByLink(project + QStringLiteral("/AbleSet"), shared);
    replaceByLink(project + QStringLiteral("/ZelkCore/Songs"), songs);

    auto model = buildModel();
    ASSERT_TRUE(buildAndWait(*model));
    const QString status = model->status();
    // The notes come in a fixed order, AbleSet before the songs. The warning sign leads although
    // the build succeeded, because links were replaced.
    EXPECT_TRUE(status.startsWith(QStringLiteral("⚠️ Created “Setlist Project” · AbleSet carried over · AbleSet was a link; replaced by a folder "
                                                 "of its own · ZelkCore/Songs was a link; replaced by a folder of its own")))
        << status.toStdString();
    EXPECT_FALSE(isLink(project + QStringLiteral("/AbleSet")));
    EXPECT_FALSE(isLink(project + QStringLiteral("/ZelkCore/Songs")));
    // The template's style is in the project's new folder, and the listing below shows that it was
    // not written into the shared one as well.
    EXPECT_EQ(fileBytes(project + QStringLiteral("/AbleSet/Custom Styles/style.css")), "body {}");
    EXPECT_EQ(fileBytes(shared + QStringLiteral("/Custom Styles/my.css")), "the musician's own");
    EXPECT_EQ(QDir(shared + QStringLiteral("/Custom Styles")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("my.css") });
    EXPECT_EQ(fileBytes(songs + QStringLiteral("/Other Song/Other Song.als")), "the musician's own");
    EXPECT_EQ(fileBytes(songs + QStringLiteral("/Notes.txt")), "the musician's own");
    // A song copied through the link would appear here as a third entry.
    EXPECT_EQ(QDir(songs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList { QStringLiteral("Notes.txt"), QStringLiteral("Other Song") }));
}

} // namespace
