// Nothing the user made is lost: one case per way it used to be, each with its own fixture.
// Full disks and read-only folders are injected into the atomic writer (the tests run as root,
// where permissions stop nothing); two writers are two threads or two copies of this program
// (it runs itself again with a child test selected).
#include "setbuild/CardBuild.h"
#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "card/NamedArrangements.h"
#include "setbuild/SongColorAndTags.h"
#include "document/ALSDocument.h"
#include "document/Compression.h"
#include "foundation/Files.h"
#include "foundation/UserDefaults.h"
#include "library/LibraryScanner.h"
#include "support/CardPrinters.h"
#include "support/CardTestSupport.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Provokes failed, damaged and competing writes of settings, song cards and sets, and checks that
// the earlier data survives. The cases are plain functions that take the fixture; a table near the
// end names them, and a single parameterized test runs the one it is given. Where a write is made
// to fail, the case first keeps the bytes of a good file and compares them afterwards. The process
// cases start this program twice, pass paths and tags through environment variables to the
// disabled tests at the bottom, wait for both, and then look for the entries of both writers.
extern char** environ;

using namespace TemplateSongBuilder;
using tressom::UserDefaults;
using tressom::WriteFault;

namespace {

// Used by the parent and by its children alike, since they are the same program, so the names a
// child saves match those that expectedNames() lists.
constexpr int kPerWriter = 50;

// The arrangements differ in name only, because the cases count names and do not look at the
// sections.
NamedArrangement arrangementNamed(const QString& name)
{
    NamedArrangement a;
    a.name = name;
    a.sections = { ArrangedSection(0, 0, 0, false, 0, QString(), true, 0.125, 1.0) };
    return a;
}

// Runs this test program again with one child test and extra environment; gives its exit code.
struct Child {
    // Stays -1 when the program could not be started.
    pid_t pid = -1;
    QString log;
};

// Returns as soon as the child is started, so two children can run side by side. The caller has to
// pass the result to expectFinishedWell(), which waits for the child and reads its exit code.
Child startChild(const char* test, const QStringList& environment, const QString& log)
{
    // All strings are collected before any pointer to them is taken. Adding to env later could
    // move the strings and leave envp pointing at freed memory.
    std::vector<std::string> env;
    // The child gets a full copy of this program's environment, because the list passed to
    // posix_spawn replaces the environment instead of adding to it.
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const QString& e : environment)
        env.push_back(e.toStdString());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    // The list has no length of its own; the null pointer marks its end.
    envp.push_back(nullptr);
    std::string filter = std::string("--gtest_filter=DISABLED_NothingLostChild.") + test;
    std::string self = "/proc/self/exe";
    // Without this flag the filter would select the child test, but GoogleTest would still skip it
    // because of its DISABLED_ prefix.
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    char* argv[] = { self.data(), alsoDisabled.data(), filter.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray logPath = QFile::encodeName(log);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Error output goes to the same log as normal output, so a failed child can be explained from
    // one file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Child child;
    child.log = log;
    // /proc/self/exe is resolved in the new process before it loads another program, when it still
    // refers to this test program. On failure the pid is not dependable, so it is set back to -1.
    if (posix_spawn(&child.pid, "/proc/self/exe", &actions, nullptr, argv, envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// Waits for the child to end, which also removes its process entry, and accepts nothing but a
// normal exit with code 0. A child killed by a signal counts as failed too.
void expectFinishedWell(const Child& child)
{
    // waitpid() takes -1 to mean any child, so a failed start has to stop here or it could collect
    // the exit code of the other one.
    ASSERT_GT(child.pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testsupport::fileBytes(child.log).toStdString();
}

// Joins a folder and a name as bytes. The names used here are partly not valid UTF-8, and a
// QString could not carry them unchanged.
QByteArray rawPath(const QString& folder, const QByteArray& name)
{
    return tressom::encodeFileName(folder) + '/' + name;
}

void makeFile(const QByteArray& path)
{
    testsupport::writeBytesNamed(path, QByteArray());
}

// FaultCase mentions the fixture and the fixture's base mentions FaultCase, so one of them has to
// be declared ahead.
class NothingLost;

// One row of the table: the name becomes part of the test's name, and run gets the fixture of the
// test that is running.
struct FaultCase {
    const char* name;
    std::function<void(NothingLost&)> run;
};

// GoogleTest finds this by its name and prints the case's name; otherwise a failure would show the
// raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// The cases are functions outside the class, so the helpers they need are public here, including
// two that are taken over from CardTree.
class NothingLost : public testsupport::CardTree, public ::testing::WithParamInterface<FaultCase> {
public:
    using CardTree::path;
    using CardTree::touch;
    // A file inside the test's own folder, so these cases do not write to the standard settings.
    QString defaultsPath() const { return path(QStringLiteral("config/tressom/user-defaults.json")); }

    // A song in a Live project of its own: its card lies beside the set, where another process
    // finds it without this process's Cards folder.
    QString projectSong()
    {
        // This folder beside the set is what makes it a Live project.
        touch(QStringLiteral("Songs/Song Project/Ableton Project Info/.keep"));
        const QString set = testsupport::writeGzip(path(QStringLiteral("Songs/Song Project/Song.als")),
            testsupport::readFixture(QStringLiteral("card/song.xml")));
        SongCard card;
        card.version = SongCard::currentVersion;
        // Later cases look for "Alto" to see whether a rewrite of the card kept the fields it was
        // not meant to change.
        card.voice = QStringLiteral("Alto");
        card.songMap.push_back(MapSection { QStringLiteral("Intro"), 0, 16, 1, 4, 3 });
        EXPECT_TRUE(writeCard(*card.encoded(), set));
        // The process cases depend on this: a child is told only the path of the set and has to
        // arrive at the same card.
        EXPECT_EQ(preferredCardURL(set), besideCardURL(set));
        return set;
    }

    QSet<QString> arrangementNames(const QString& set)
    {
        QSet<QString> names;
        for (const NamedArrangement& a : namedArrangements(set))
            names.insert(a.name);
        return names;
    }

    // Lists what a complete run leaves behind: for the tags "a" and "b" that is a-0 to a-49 and
    // b-0 to b-49, 100 names in all.
    static QSet<QString> expectedNames(const QStringList& tags)
    {
        QSet<QString> names;
        for (const QString& tag : tags)
            for (int i = 0; i < kPerWriter; ++i)
                names.insert(QStringLiteral("%1-%2").arg(tag).arg(i));
        return names;
    }
};

// ---- The cases ----------------------------------------------------------------------------

void defaultsOnAFullDisk(NothingLost& t)
{
    UserDefaults store(t.defaultsPath());
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(store.setString(QStringLiteral("setting%1").arg(i), QStringLiteral("value %1").arg(i)));
    const QByteArray good = testsupport::fileBytes(t.defaultsPath());

    QString error;
    {
        // The disk fills halfway through the file.
        testsupport::WriteFaultScope full({ WriteFault::Stage::write, ENOSPC, good.size() / 2 });
        // The fault lasts as long as the scope object, so the checks after the block run with
        // writing back to normal.
        EXPECT_FALSE(store.setString(QStringLiteral("setting7"), QStringLiteral("changed"), &error));
    }
    EXPECT_EQ(error, QStringLiteral("No space left on device"));
    EXPECT_EQ(testsupport::fileBytes(t.defaultsPath()), good);
    // The open store has to go back to the old value as well. If it kept "changed" in memory, the
    // application would show a setting that the disk does not have.
    EXPECT_EQ(store.stringValue(QStringLiteral("setting7")), QStringLiteral("value 7"));
    // A second store reads the file afresh, so this checks the disk and not what the first one
    // remembers.
    UserDefaults reopened(t.defaultsPath());
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(reopened.stringValue(QStringLiteral("setting%1").arg(i)), QStringLiteral("value %1").arg(i));
}

void defaultsInAReadOnlyFolder(NothingLost& t)
{
    UserDefaults store(t.defaultsPath());
    ASSERT_TRUE(store.setBool(QStringLiteral("titles.showKey"), true));
    const QByteArray good = testsupport::fileBytes(t.defaultsPath());
    QString error;
    {
        // This time the failure comes when the file is opened, before a byte is written.
        testsupport::WriteFaultScope readOnly({ WriteFault::Stage::open, EACCES });
        EXPECT_FALSE(store.setBool(QStringLiteral("titles.showKey"), false, &error));
    }
    EXPECT_EQ(error, QStringLiteral("Permission denied"));
    EXPECT_EQ(testsupport::fileBytes(t.defaultsPath()), good);
    EXPECT_EQ(store.boolValue(QStringLiteral("titles.showKey")), true);
}

void cardOnAFullDisk(NothingLost& t)
{
    const QString set = t.projectSong();
    // Gives the card something to lose before the disk fills.
    ASSERT_TRUE(saveNamedArrangement(set, arrangementNamed(QStringLiteral("Short"))));
    const QString cardPath = *cardURL(set);
    const QByteArray good = testsupport::fileBytes(cardPath);
    {
        // The fault has to last through three separate writes: the arrangement, the tags and the
        // full build.
        testsupport::WriteFaultScope full({ WriteFault::Stage::write, ENOSPC, 10, 3 });
        EXPECT_FALSE(saveNamedArrangement(set, arrangementNamed(QStringLiteral("Long"))));
        EXPECT_FALSE(setCardTags(set, { QStringLiteral("acoustic") }, false));
        CardBuildReport report;
        // A build returns a card even when the write fails, so the failure has to be read from the
        // report.
        buildCard(set, CardBuildOptions {}, CardBuildServices::standard(), &report);
        EXPECT_FALSE(report.written);
        // The reason names the card file.
        const QString reason = QStringLiteral("\u201C") + cardPath + QStringLiteral("\u201D: No space left on device");
        EXPECT_EQ(report.error, reason);
        EXPECT_EQ(report.lines(), QStringList { QStringLiteral("The song card could not be written: ") + reason });
    }
    EXPECT_EQ(testsupport::fileBytes(cardPath), good);
    EXPECT_EQ(t.arrangementNames(set), QSet<QString> { QStringLiteral("Short") });
}

void cardWithNumbersJsonCannotHold(NothingLost& t)
{
    const QString set = t.projectSong();
    ASSERT_TRUE(saveNamedArrangement(set, arrangementNamed(QStringLiteral("Short"))));
    QByteArray text = testsupport::fileBytes(*cardURL(set));
    // Makes sure that the text to replace is there. Without it, the next line could change nothing
    // and the case would pass on an undamaged number.
    ASSERT_TRUE(text.contains("\"alsTempo\":0"));
    text.replace("\"alsTempo\":0", "\"alsTempo\":NaN");
    // 1e400 is beyond the largest double, which is about 1.8e308, so it cannot be read as a finite
    // number.
    text.replace("\"missingMedia\":0", "\"missingMedia\":1e400");
    testsupport::writeBytes(*cardURL(set), text);

    ASSERT_TRUE(readCard(set));
    EXPECT_EQ(t.arrangementNames(set), QSet<QString> { QStringLiteral("Short") });
    CardBuildReport report;
    const SongCard rebuilt = buildCard(set, CardBuildOptions {}, CardBuildServices::standard(), &report);
    EXPECT_TRUE(report.written);
    // The card still counts as readable, so it is rewritten in place and no copy is put aside.
    EXPECT_TRUE(report.keptAside.isEmpty());
    EXPECT_EQ(rebuilt.voice, QStringLiteral("Alto"));
    EXPECT_EQ(t.arrangementNames(set), QSet<QString> { QStringLiteral("Short") });
}

void unreadableCardKeptAside(NothingLost& t)
{
    const QString set = t.projectSong();
    const QString cardPath = *cardURL(set);
    // A card that breaks off in the middle of a key, as an interrupted write would leave it.
    const QByteArray damaged = "{\"version\":18,\"voice\":\"Alto\",\"songMap\":[{\"na";
    testsupport::writeBytes(cardPath, damaged);

    // Writers that change one field leave a card they cannot read alone.
    EXPECT_FALSE(saveNamedArrangement(set, arrangementNamed(QStringLiteral("Short"))));
    EXPECT_FALSE(setCardTags(set, { QStringLiteral("live") }, std::nullopt));
    EXPECT_EQ(testsupport::fileBytes(cardPath), damaged);

    CardBuildReport report;
    // A full build does not need the old card to write a new one, so it goes ahead where the two
    // calls above refuse. The damaged bytes have to be moved out of the way first, or the new card
    // would replace them.
    buildCard(set, CardBuildOptions {}, CardBuildServices::standard(), &report);
    EXPECT_TRUE(report.written);
    ASSERT_EQ(report.keptAside.size(), 1);
    const QString aside = report.keptAside.first();
    EXPECT_EQ(QFileInfo(aside).path(), QFileInfo(cardPath).path());
    // Only the start of the name is checked, because the rest is chosen when the card is put
    // aside.
    EXPECT_TRUE(QFileInfo(aside).fileName().startsWith(QStringLiteral("Song.zelkcore.unreadable-"))) << aside.toStdString();
    EXPECT_EQ(testsupport::fileBytes(aside), damaged);
    EXPECT_EQ(report.lines(), QStringList { QStringLiteral("The song card that could not be read was kept as \u201C%1\u201D.").arg(QFileInfo(aside).fileName()) });
    EXPECT_TRUE(readCard(set));
}

void twoThreadsChangeOneCard(NothingLost& t)
{
    const QString set = t.projectSong();
    // Atomic, because three threads count their failures in it.
    std::atomic<int> failures { 0 };
    auto saver = [&](const QString& tag) {
        // Each save has to read the card, add one entry and write the card back as a single step.
        // If two threads read the same card first, the later write would drop the entry of the
        // earlier one, and a name would be gone from the 100 expected.
        for (int i = 0; i < kPerWriter; ++i)
            if (!saveNamedArrangement(set, arrangementNamed(QStringLiteral("%1-%2").arg(tag).arg(i))))
                ++failures;
    };
    // A third writer changes another field of the same card all the while.
    auto tagger = [&] {
        for (int i = 0; i < kPerWriter; ++i)
            if (!setCardTags(set, { QStringLiteral("tag%1").arg(i) }, std::nullopt))
                ++failures;
    };
    std::thread a(saver, QStringLiteral("a"));
    std::thread b(saver, QStringLiteral("b"));
    std::thread c(tagger);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(t.arrangementNames(set), NothingLost::expectedNames({ QStringLiteral("a"), QStringLiteral("b") }));
    const std::optional<SongCard> card = readCard(set);
    ASSERT_TRUE(card);
    // setCardTags() replaces the tags instead of adding to them, and one thread alone calls it, so
    // the last value has to win: with 50 rounds that is "tag49".
    EXPECT_EQ(card->storedTags, QStringList { QStringLiteral("tag%1").arg(kPerWriter - 1) });
    EXPECT_EQ(card->voice, QStringLiteral("Alto"));
}

void twoThreadsChangeTheDefaults(NothingLost& t)
{
    // Two stores on one file, as two parts of the application would have.
    UserDefaults first(t.defaultsPath());
    // Each store may hold its own copy of the settings. A write has to take in what the other
    // store has put in the file since, or it would write old contents over it.
    UserDefaults second(t.defaultsPath());
    std::atomic<int> failures { 0 };
    auto setter = [&](UserDefaults* store, const QString& tag) {
        for (int i = 0; i < 100; ++i)
            if (!store->setInteger(QStringLiteral("%1-%2").arg(tag).arg(i), i))
                ++failures;
    };
    std::thread a(setter, &first, QStringLiteral("a"));
    std::thread b(setter, &second, QStringLiteral("b"));
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
    // Reads the result through a third store, which has to find all 200 values in the file.
    UserDefaults reopened(t.defaultsPath());
    for (const char* tag : { "a", "b" })
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(reopened.integerValue(QStringLiteral("%1-%2").arg(QLatin1String(tag)).arg(i)), i) << tag << i;
}

void twoProcessesChangeOneCard(NothingLost& t)
{
    const QString set = t.projectSong();
    const QStringList env { QStringLiteral("TRESSOM_CHILD_SET=") + set };
    const Child a = startChild("SavesArrangements", env + QStringList { QStringLiteral("TRESSOM_CHILD_TAG=p1") }, t.path(QStringLiteral("p1.log")));
    // Started before the first child is waited for, so that the two write at the same time.
    // Separate tags keep their entries apart, and separate logs keep their output apart.
    const Child b = startChild("SavesArrangements", env + QStringList { QStringLiteral("TRESSOM_CHILD_TAG=p2") }, t.path(QStringLiteral("p2.log")));
    expectFinishedWell(a);
    expectFinishedWell(b);
    EXPECT_EQ(t.arrangementNames(set), NothingLost::expectedNames({ QStringLiteral("p1"), QStringLiteral("p2") }));
    // Once both children are done, no lock file may be left beside the card.
    EXPECT_FALSE(QFile::exists(*cardURL(set) + QStringLiteral(".lock")));
}

void twoProcessesChangeTheDefaults(NothingLost& t)
{
    // The children get the path of the test's own settings file, so they write to the same file as
    // each other and as the store opened below.
    const QStringList env { QStringLiteral("TRESSOM_CHILD_DEFAULTS=") + t.defaultsPath() };
    const Child a = startChild("SetsDefaults", env + QStringList { QStringLiteral("TRESSOM_CHILD_TAG=p1") }, t.path(QStringLiteral("p1.log")));
    const Child b = startChild("SetsDefaults", env + QStringList { QStringLiteral("TRESSOM_CHILD_TAG=p2") }, t.path(QStringLiteral("p2.log")));
    expectFinishedWell(a);
    expectFinishedWell(b);
    UserDefaults reopened(t.defaultsPath());
    for (const char* tag : { "p1", "p2" })
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(reopened.integerValue(QStringLiteral("%1-%2").arg(QLatin1String(tag)).arg(i)), i) << tag << i;
}

void unusualNamesInTheLibrary(NothingLost& t)
{
    const QString songs = t.path(QStringLiteral("Library"));
    QDir().mkpath(songs);
    // The byte E9 is an accented e in Latin-1, but followed by a space or a dot it is not valid
    // UTF-8.
    makeFile(rawPath(songs, "Caf\xE9 - G - 120bpm/Caf\xE9.als"));
    // EF BB BF is the UTF-8 byte order mark. At the start of a name it is an ordinary part of that
    // name and has to be kept.
    makeFile(rawPath(songs, "\xEF\xBB\xBFMorning - C/Morning.als"));
    // FF and FE never occur in valid UTF-8, so each is shown as a replacement character of its
    // own.
    makeFile(rawPath(songs, "Loose \xFF\xFE.als"));
    makeFile(rawPath(songs, "Plain/Plain.als"));
    makeFile(rawPath(songs, "\xEF\xBB\xBFLoose.als"));

    const std::vector<Song> library = LibraryScanner::scanFolder(songs);
    QStringList shown;
    for (const Song& song : library) {
        const QString file = tressom::localPath(song.id);
        // Goes from the song's id back to a path that must exist. A path rebuilt from the shown
        // name would fail here, because a replacement character no longer says which byte it
        // stands for.
        EXPECT_TRUE(std::filesystem::exists(tressom::fsPath(file))) << tressom::encodeFileName(file).toStdString();
        shown << song.folderName;
    }
    const QString bom(QChar(0xFEFF));
    const QString replacement(QChar(0xFFFD));
    // Both lists are sorted, so the order in which the folder is read does not matter.
    shown.sort();
    QStringList expected { QStringLiteral("Caf") + replacement + QStringLiteral(" - G - 120bpm"), QStringLiteral("Loose ") + replacement + replacement,
        QStringLiteral("Plain"), bom + QStringLiteral("Loose"), bom + QStringLiteral("Morning - C") };
    expected.sort();
    EXPECT_EQ(shown, expected);

    for (const Song& song : library) {
        if (song.folderName.startsWith(QStringLiteral("Caf"))) {
            EXPECT_EQ(song.title, QStringLiteral("Caf") + replacement);
            // The G in the folder name lies seven semitones above C, hence the 7.
            EXPECT_EQ(song.key, MusicalKey(7, MusicalKey::Mode::major));
            EXPECT_EQ(song.bpm, 120.0);
            EXPECT_EQ(tressom::encodeFileName(tressom::localPath(song.id)), rawPath(songs, "Caf\xE9 - G - 120bpm/Caf\xE9.als"));
        }
    }

    // The other operations that return paths keep the bytes too.
    const QString latin = tressom::decodeFileName(rawPath(songs, "Caf\xE9 - G - 120bpm"));
    const QStringList ranked = LibraryScanner::rankedSessions(latin);
    ASSERT_EQ(ranked.size(), 1);
    EXPECT_EQ(tressom::encodeFileName(ranked.first()), rawPath(songs, "Caf\xE9 - G - 120bpm/Caf\xE9.als"));
    const QStringList expanded = LibraryScanner::expandSessions({ songs });
    // One session for each of the five files made above, the loose ones included.
    EXPECT_EQ(expanded.size(), 5);
    for (const QString& session : expanded)
        EXPECT_TRUE(std::filesystem::exists(tressom::fsPath(session))) << tressom::encodeFileName(session).toStdString();
}

// The set save fills a real small disk: the file stays as it was and the message says why.
void setSaveOnAFullDiskSaysWhy(NothingLost& t)
{
    const QString disk = t.path(QStringLiteral("small disk"));
    const testsupport::SmallDisk mounted(disk, "320k");
    if (!mounted.mounted())
        GTEST_SKIP() << "no small disk can be mounted here: " << mounted.error().toStdString();

    // Random text compresses poorly, so the set is larger than one write of the save; the
    // repeated elements pack to little but make the set long enough to be deflated in blocks.
    std::string noise;
    // Each character is one of 16 random digits and so carries 4 bits. 60000 of them cannot be
    // packed below about 30000 bytes.
    for (int i = 0; i < 60000; ++i)
        noise += "0123456789abcdef"[QRandomGenerator::global()->bounded(16)];
    std::string repeated;
    while (repeated.size() < 3 * tressom::GzipStream::kBlockBytes)
        repeated += "<Pad Value=\"1\"/>";
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet>" + repeated + "<Noise Value=\"" + noise + "\"/></LiveSet></Ableton>";
    const QString set = disk + QStringLiteral("/Song.als");
    ALSDocument::fromXMLText(xml)->save(set);
    const QByteArray good = testsupport::fileBytes(set);
    const QString small = disk + QStringLiteral("/Small.als");
    ALSDocument::fromXMLText("<Ableton><LiveSet><A Value=\"1\" /></LiveSet></Ableton>")->save(small);
    const QByteArray smallBefore = testsupport::fileBytes(small);

    // Leave a little room, so the save's first write comes back short rather than failing.
    const QByteArray slack = QFile::encodeName(disk + QStringLiteral("/slack"));
    {
        // The order matters: slack takes 8192 bytes first, the filler then uses up the rest, and
        // deleting slack frees those bytes again. The set needs about 30000 bytes, so the save can
        // begin but not finish.
        QFile f(disk + QStringLiteral("/slack"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 's'));
    }
    const int fd = ::open(QFile::encodeName(disk + QStringLiteral("/filler")).constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray block(4096, 'f');
    // Stops at the first write that stores nothing, which means that the disk is full.
    while (::write(fd, block.constData(), size_t(block.size())) > 0) { }
    ::close(fd);
    ::unlink(slack.constData());

    // The same digits in reverse make a different file that packs about as poorly, so the new set
    // needs as much room as the old one.
    std::string noise2 = noise;
    std::reverse(noise2.begin(), noise2.end());
    const std::string changed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet>" + repeated + "<Noise Value=\"" + noise2 + "\"/></LiveSet></Ableton>";
    try {
        ALSDocument::fromXMLText(changed)->save(set);
        // Reached only if save() returns normally, which would mean that the failure was
        // swallowed.
        ADD_FAILURE() << "the save reported no error";
    } catch (const DocumentError& e) {
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
    }
    EXPECT_EQ(testsupport::fileBytes(set), good);

    // A save small enough to sit in a write buffer must fail too, not only at the commit.
    const int more = ::open(QFile::encodeName(disk + QStringLiteral("/filler2")).constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(more, 0);
    // Single bytes also fill a remainder that is too small for a whole block, so that not even the
    // tiny set below finds room.
    while (::write(more, block.constData(), 1) > 0) { }
    ::close(more);
    EXPECT_THROW(ALSDocument::fromXMLText("<Ableton><LiveSet /></Ableton>")->save(small), DocumentError);
    EXPECT_EQ(testsupport::fileBytes(small), smallBefore);
}

// The one test behind all the cases. A new fixture is made for each row of the table, so no case
// sees files of another.
TEST_P(NothingLost, Holds)
{
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(UserData, NothingLost,
    ::testing::Values(FaultCase { "defaultsOnAFullDisk", defaultsOnAFullDisk },
        FaultCase { "defaultsInAReadOnlyFolder", defaultsInAReadOnlyFolder },
        FaultCase { "cardOnAFullDisk", cardOnAFullDisk },
        FaultCase { "cardWithNumbersJsonCannotHold", cardWithNumbersJsonCannotHold },
        FaultCase { "unreadableCardKeptAside", unreadableCardKeptAside },
        FaultCase { "twoThreadsChangeOneCard", twoThreadsChangeOneCard },
        FaultCase { "twoThreadsChangeTheDefaults", twoThreadsChangeTheDefaults },
        FaultCase { "twoProcessesChangeOneCard", twoProcessesChangeOneCard },
        FaultCase { "twoProcessesChangeTheDefaults", twoProcessesChangeTheDefaults },
        FaultCase { "unusualNamesInTheLibrary", unusualNamesInTheLibrary },
        FaultCase { "setSaveOnAFullDiskSaysWhy", setSaveOnAFullDiskSaysWhy }),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// ---- What the second program does ----------------------------------------------------------

QString childSetting(const char* name)
{
    // A variable that is not set gives an empty string, which the child tests reject at their
    // start.
    return QString::fromLocal8Bit(qgetenv(name));
}

// Runs as one of the two writers that twoProcessesChangeOneCard starts. The prefix keeps it out of
// normal runs, and a failed check gives the program a non-zero exit code, which is what the parent
// looks at.
TEST(DISABLED_NothingLostChild, SavesArrangements)
{
    const QString set = childSetting("TRESSOM_CHILD_SET");
    const QString tag = childSetting("TRESSOM_CHILD_TAG");
    ASSERT_FALSE(set.isEmpty());
    for (int i = 0; i < kPerWriter; ++i)
        ASSERT_TRUE(saveNamedArrangement(set, arrangementNamed(QStringLiteral("%1-%2").arg(tag).arg(i)))) << i;
}

TEST(DISABLED_NothingLostChild, SetsDefaults)
{
    const QString path = childSetting("TRESSOM_CHILD_DEFAULTS");
    const QString tag = childSetting("TRESSOM_CHILD_TAG");
    // Started without its environment, the test stops here before it opens a store.
    ASSERT_FALSE(path.isEmpty());
    UserDefaults store(path);
    // The parent looks for the same 100 numbers under each tag, so the two loops have to change
    // together.
    for (int i = 0; i < 100; ++i) {
        QString error;
        // The reason ends up in the child's log, which the parent prints when the exit code is not
        // 0.
        ASSERT_TRUE(store.setInteger(QStringLiteral("%1-%2").arg(tag).arg(i), i, &error)) << error.toStdString();
    }
}

} // namespace
