// Loading, saving and the failure modes of the Live set document.
#include "document/ALSDocument.h"
#include "document/SetHeader.h"
#include "document/SetReadWatch.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <random>
#include <sstream>
#include <stdexcept>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <vector>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr std::string_view kSmallSet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton Creator=\"\"><LiveSet><Tracks/></LiveSet></Ableton>\n";

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

DocumentError::Kind loadErrorKind(const QString& path)
{
    try {
        ALSDocument doc(path);
    } catch (const DocumentError& e) {
        EXPECT_STRNE(e.what(), "");
        return e.kind;
    }
    ADD_FAILURE() << "loaded without error: " << path.toStdString();
    return DocumentError::Kind::write;
}

TEST(ALSDocumentLoad, AcceptsGzipZlibAndPlainXml)
{
    QTemporaryDir tmp;
    const QString gz = testsupport::writeGzip(tmp.filePath("gzip.als"), kSmallSet);
    const QString zl = testsupport::writeBytes(tmp.filePath("zlib.als"), testsupport::zlibCompress(kSmallSet));
    const QString plain = testsupport::writeBytes(tmp.filePath("plain.als"), QByteArray(kSmallSet.data(), qsizetype(kSmallSet.size())));
    for (const QString& path : { gz, zl, plain }) {
        ALSDocument doc(path);
        EXPECT_STREQ(doc.root().name(), "Ableton");
        EXPECT_TRUE(doc.liveSet().firstChild("Tracks"));
        EXPECT_EQ(doc.creator(), std::string()); // present but empty
        EXPECT_EQ(doc.majorVersion(), std::nullopt);
    }

    using K = DocumentError::Kind;
    const QByteArray gzBytes = fileBytes(gz);
    EXPECT_EQ(ALSDocument(plain).storage(), ALSDocument::Storage::plainXml);
    EXPECT_EQ(ALSDocument(gz).storage(), ALSDocument::Storage::gzip);
    EXPECT_EQ(loadErrorKind(testsupport::writeBytes(tmp.filePath("junk.als"), QByteArray("junk"))), K::decompress);
    EXPECT_EQ(loadErrorKind(testsupport::writeBytes(tmp.filePath("empty.als"), QByteArray())), K::read);
    // A cut-off stream is an error, never the XML that happened to come through.
    EXPECT_EQ(loadErrorKind(testsupport::writeBytes(tmp.filePath("cut.als"), gzBytes.left(gzBytes.size() - 12))), K::decompress);
    EXPECT_EQ(loadErrorKind(testsupport::writeGzip(tmp.filePath("bad.als"), "<Ableton><LiveSet></Ableton>")), K::parse);
    EXPECT_EQ(loadErrorKind(tmp.filePath("missing.als")), K::read);
    EXPECT_EQ(loadErrorKind(tmp.path()), K::read); // a folder
}

TEST(ALSDocumentLoad, LiveSetIsOnlyADirectChildOfTheRoot)
{
    auto doc = ALSDocument::fromXMLText("<Ableton><Other><LiveSet/></Other></Ableton>");
    EXPECT_FALSE(doc->liveSet());
    EXPECT_FALSE(ALSDocument().root());
    EXPECT_EQ(ALSDocument().creator(), std::nullopt);
}

std::string loadFailure(const QString& path, DocumentError::Kind* kind)
{
    try {
        ALSDocument doc(path);
    } catch (const DocumentError& e) {
        *kind = e.kind;
        return e.what();
    }
    return "loaded";
}

TEST(ALSDocumentLoad, RunningOutOfMemoryIsTheDocumentsOwnError)
{
    QTemporaryDir tmp;
    const QString path = testsupport::writeGzip(tmp.filePath("set.als"), kSmallSet);
    DocumentError::Kind kind = DocumentError::Kind::read;
    {
        testsupport::LoadAllocationFailure failing;
        EXPECT_EQ(loadFailure(path, &kind), "not enough memory to open " + path.toStdString());
        EXPECT_EQ(kind, DocumentError::Kind::memory);
        // The failure came at the buffer for the whole inflated XML.
        EXPECT_EQ(testsupport::LoadAllocationFailure::requested(), kSmallSet.size());
        // The other failures keep their own kinds.
        EXPECT_EQ(loadErrorKind(tmp.filePath("missing.als")), DocumentError::Kind::read);
    }
    EXPECT_EQ(loadFailure(path, &kind), "loaded");
}

// A set saved as one whole gzip member is inflated straight into its parse; with bytes after the
// member, as zlib data or cut short it is read the other way. Either way it reads the same.
TEST(ALSDocumentLoad, ASetReadsTheSameWhicheverWayItInflates)
{
    QTemporaryDir tmp;
    const std::string xml = testsupport::readFixture("conform/conform-live12.xml");
    QFile written(testsupport::writeGzip(tmp.filePath("whole.als"), xml));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray member = written.readAll();
    QByteArray zlib(int(compressBound(uLong(xml.size()))), '\0');
    uLongf zlibSize = uLongf(zlib.size());
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(zlib.data()), &zlibSize, reinterpret_cast<const Bytef*>(xml.data()), uLong(xml.size())), Z_OK);
    zlib.resize(int(zlibSize));
    auto savedText = [&](const QString& path) {
        const QString plain = tmp.filePath("plain.xml");
        ALSDocument(path).save(plain, ALSDocument::Storage::plainXml);
        QFile file(plain);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray expected = savedText(written.fileName());
    ASSERT_FALSE(expected.isEmpty());
    for (const auto& [name, bytes] : std::vector<std::pair<QString, QByteArray>> {
             { "trailing.als", member + QByteArray(8, '\0') }, { "zlib.als", zlib } }) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(savedText(testsupport::writeBytes(tmp.filePath(name), bytes)), expected);
    }
    const QString cut = testsupport::writeBytes(tmp.filePath("cut.als"), member.left(member.size() / 2));
    try {
        ALSDocument document(cut);
        ADD_FAILURE() << "loaded";
    } catch (const DocumentError& e) {
        ASSERT_TRUE(e.readReason.has_value());
        EXPECT_EQ(e.readReason->kind, ReadReason::Kind::cutShort);
    }
}

// A set's text inflated before its load (as a survey of the file does) reads as the file would,
// through a cut too, and fails as it would: damaged at the same line, out of memory, no Live
// set. Only a single whole gzip member inflates so; other bytes give no text.
TEST(ALSDocumentLoad, ATextInflatedBeforeItsLoadReadsAsTheFile)
{
    QTemporaryDir tmp;
    const std::string xml = testsupport::readFixture("conform/conform-live12.xml");
    const QString path = testsupport::writeGzip(tmp.filePath("whole.als"), xml);
    const QByteArray member = fileBytes(path);
    auto inflated = [](const QByteArray& bytes) {
        std::optional<ALSDocument::InflatedSet> set = ALSDocument::inflateSet(bytes);
        if (!set)
            throw std::runtime_error("no text");
        return std::move(*set);
    };
    {
        ALSDocument::InflatedSet set = inflated(member);
        EXPECT_EQ(std::string_view(set.text.get(), set.size), xml);
        EXPECT_EQ(ALSDocument::loadLiveSet(path, {}, std::move(set))->xmlText(), ALSDocument(path).xmlText());
    }
    // A cut sees the text as a load from the file gives it.
    std::string seenByCut;
    const ALSDocument::TextCut cut = [&](ALSDocument::Text& text, size_t& size) {
        seenByCut.assign(text.get(), size);
        return std::vector<std::pair<size_t, size_t>>();
    };
    EXPECT_EQ(ALSDocument::loadLiveSet(path, cut, inflated(member))->xmlText(), ALSDocument(path).xmlText());
    EXPECT_EQ(seenByCut, xml);

    std::string damaged = xml;
    damaged.insert(damaged.find("<Tracks"), "<Broken\n");
    const QString damagedPath = testsupport::writeGzip(tmp.filePath("damaged.als"), damaged);
    const QString notSetPath = testsupport::writeGzip(tmp.filePath("preset.adg"), "<Ableton><GroupDevicePreset/></Ableton>");
    for (const QString& failing : { damagedPath, notSetPath }) {
        SCOPED_TRACE(failing.toStdString());
        std::string expected;
        try {
            ALSDocument::loadLiveSet(failing);
        } catch (const DocumentError& e) {
            expected = e.what();
        }
        ASSERT_FALSE(expected.empty());
        try {
            ALSDocument::loadLiveSet(failing, {}, inflated(fileBytes(failing)));
            ADD_FAILURE() << "loaded";
        } catch (const DocumentError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
    {
        testsupport::LoadAllocationFailure failing;
        DocumentError::Kind kind = DocumentError::Kind::read;
        try {
            ALSDocument::loadLiveSet(path, {}, inflated(member));
        } catch (const DocumentError& e) {
            kind = e.kind;
        }
        EXPECT_EQ(kind, DocumentError::Kind::memory);
        EXPECT_EQ(testsupport::LoadAllocationFailure::requested(), xml.size());
    }

    QByteArray zlib(int(compressBound(uLong(xml.size()))), '\0');
    uLongf zlibSize = uLongf(zlib.size());
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(zlib.data()), &zlibSize, reinterpret_cast<const Bytef*>(xml.data()), uLong(xml.size())), Z_OK);
    zlib.resize(int(zlibSize));
    for (const QByteArray& other : { member + QByteArray(8, '\0'), zlib, member.left(member.size() / 2), QByteArray::fromStdString(xml),
                                     member + member }) {
        EXPECT_FALSE(ALSDocument::inflateSet(other).has_value());
    }
}

// Every whole read tells the listeners how it went: the reason of a file that does not read, of
// a readable file that is no Live set when a Live set was asked for, nothing for one that reads;
// running out of memory is no property of the file and is not told. Each read comes with the
// file's stamp from before its bytes were read, so a file saved during the read is told apart.
TEST(ALSDocumentLoad, ListenersHearHowEachReadWent)
{
    QTemporaryDir tmp;
    const QString good = testsupport::writeGzip(tmp.filePath("good.als"), kSmallSet);
    const QString rack = testsupport::writeGzip(tmp.filePath("rack.als"), "<Ableton><GroupDevicePreset/></Ableton>");
    const QString empty = testsupport::writeBytes(tmp.filePath("empty.als"), QByteArray());
    const auto then = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const QString& path : { good, rack, empty })
        tressom::setModificationTime(path, then);
    struct Told {
        QString name;
        std::optional<ReadReason::Kind> failure;
        tressom::FileStamp stamp;
        bool operator==(const Told&) const = default;
    };
    std::vector<Told> told;
    const int token = SetReadWatch::listen([&told](const QString& path, const std::optional<ReadReason>& failure, const tressom::FileStamp& stamp) {
        told.push_back({ QFileInfo(path).fileName(), failure ? std::optional(failure->kind) : std::nullopt, stamp });
    });
    const tressom::FileStamp goodThen = tressom::FileStamp::of(good);
    (void)ALSDocument::load(good);
    EXPECT_THROW(ALSDocument::loadLiveSet(rack), DocumentError);
    EXPECT_THROW(ALSDocument::load(empty), DocumentError);
    {
        testsupport::LoadAllocationFailure failing;
        EXPECT_THROW(ALSDocument::load(good), DocumentError);
    }
    // Saved again while its text is parsed: the read is told with the file it read.
    ALSDocument read(good, [&](ALSDocument::Text&, size_t&) {
        testsupport::writeGzip(good, std::string(kSmallSet) + "\n");
        return std::vector<std::pair<size_t, size_t>> {};
    });
    EXPECT_NE(tressom::FileStamp::of(good), goodThen);
    SetReadWatch::stopListening(token);
    (void)ALSDocument::load(good);
    const std::vector<Told> expected {
        { "good.als", std::nullopt, goodThen },
        { "rack.als", std::nullopt, tressom::FileStamp::of(rack) },
        { "rack.als", ReadReason::Kind::notLiveSet, tressom::FileStamp::of(rack) },
        { "empty.als", ReadReason::Kind::empty, tressom::FileStamp::of(empty) },
        { "good.als", std::nullopt, goodThen },
    };
    EXPECT_EQ(told, expected);
}

// A budget in place of the machine's while it lives.
struct MemoryBudget {
    explicit MemoryBudget(size_t bytes) { ALSDocument::setMemoryBudget(bytes); }
    ~MemoryBudget() { ALSDocument::setMemoryBudget(0); }
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;
};

std::atomic<int> textBuffersAllocated { 0 };
void countTextBuffer(size_t)
{
    ++textBuffersAllocated;
}

// A set whose tree would not fit the memory budget is refused with the file's name: a set of
// many elements before anything of it is allocated, one whose attributes hold the memory while
// its tree is built. Under the machine's own budget each loads.
TEST(ALSDocumentLoad, ASetNeedingMoreThanTheMemoryBudgetIsRefused)
{
    QTemporaryDir tmp;
    std::string manyTracks = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet><Tracks>";
    for (int i = 0; i < 5000; ++i)
        manyTracks += "<AudioTrack Id=\"" + std::to_string(i) + "\" />";
    manyTracks += "</Tracks></LiveSet></Ableton>\n";
    std::string manyAttributes = "<Ableton><LiveSet><Tracks><AudioTrack";
    for (int i = 0; i < 3000; ++i)
        manyAttributes += " a" + std::to_string(i) + "=\"\"";
    manyAttributes += " /></Tracks></LiveSet></Ableton>";
    struct Case {
        const char* name;
        std::string xml;
        size_t budget;
        const char* budgetText;
        bool allocates;
    };
    const Case cases[] = {
        { "a small set", testsupport::readFixture("conform/conform-live12.xml"), 4 << 10, "4 KB", false },
        { "many elements", manyTracks, 256 << 10, "256 KB", false },
        { "many attributes", manyAttributes, 64 << 10, "64 KB", true },
    };
    ASSERT_GT(manyTracks.size(), size_t(100) << 10);
    ASSERT_LT(manyAttributes.size(), size_t(32) << 10);
    ALSDocument::setLoadAllocationHook(countTextBuffer);
    for (const Case& c : cases) {
        const QString path = testsupport::writeGzip(tmp.filePath(QString::fromUtf8(c.name) + ".als"), c.xml);
        DocumentError::Kind kind = DocumentError::Kind::read;
        textBuffersAllocated = 0;
        {
            const MemoryBudget budget(c.budget);
            EXPECT_EQ(loadFailure(path, &kind), "The file \"" + path.toStdString() + "\" needs more memory than " + c.budgetText + " to open")
                << c.name;
            EXPECT_EQ(kind, DocumentError::Kind::memory) << c.name;
            EXPECT_EQ(textBuffersAllocated.load() > 0, c.allocates) << c.name;
        }
        EXPECT_EQ(loadFailure(path, &kind), "loaded") << c.name;
    }
    ALSDocument::setLoadAllocationHook(nullptr);

    const MemoryBudget budget(4 << 10);
    try {
        ALSDocument::fromXMLText(manyTracks);
        ADD_FAILURE() << "loaded";
    } catch (const DocumentError& e) {
        EXPECT_STREQ(e.what(), "The XML text needs more memory than 4 KB to open");
    }
}

// Each load counts what it allocates itself: loads side by side, each well within the budget,
// all load though together they hold several times it; their trees are freed on another thread.
TEST(ALSDocumentLoad, LoadsSideBySideEachHaveTheWholeBudget)
{
    std::string xml = "<Ableton><LiveSet><Tracks>";
    for (int i = 0; i < 20000; ++i)
        xml += "<a/>";
    xml += "</Tracks></LiveSet></Ableton>";
    const MemoryBudget budget(size_t(2) << 20);
    ASSERT_NO_THROW(ALSDocument::fromXMLText(xml));
    std::vector<std::vector<std::unique_ptr<ALSDocument>>> loaded(8);
    std::vector<std::string> failures(loaded.size());
    std::vector<std::thread> loaders;
    for (size_t t = 0; t < loaded.size(); ++t)
        loaders.emplace_back([&, t] {
            try {
                for (int i = 0; i < 10; ++i)
                    loaded[t].push_back(ALSDocument::fromXMLText(xml));
            } catch (const DocumentError& e) {
                failures[t] = e.what();
            }
        });
    for (std::thread& loader : loaders)
        loader.join();
    for (size_t t = 0; t < loaded.size(); ++t) {
        EXPECT_EQ(failures[t], "") << "loader " << t;
        for (const auto& doc : loaded[t])
            EXPECT_EQ(doc->liveSet().firstChild("Tracks").node().last_child().name(), std::string("a"));
    }
    loaded.clear();
}

#if defined(__SANITIZE_ADDRESS__)
#define TRESSOM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRESSOM_ADDRESS_SANITIZER 1
#endif
#endif

// A real allocation failure, not the hook: a small file whose XML inflates to 96 MiB, loaded
// under an address-space limit 48 MiB above what the process already uses.
TEST(ALSDocumentLoad, ARealAllocationFailureIsTheDocumentsOwnError)
{
#ifdef TRESSOM_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves address space of its own";
#endif
    QTemporaryDir tmp;
    QString path;
    {
        std::string big = "<Ableton><LiveSet>";
        const std::string filler(1 << 20, ' ');
        while (big.size() < (size_t(96) << 20))
            big += filler;
        big += "</LiveSet></Ableton>";
        path = testsupport::writeGzip(tmp.filePath("big.als"), big);
    }
    ASSERT_LT(QFileInfo(path).size(), 2 << 20);

    long pages = 0;
    {
        QFile statm(QStringLiteral("/proc/self/statm"));
        ASSERT_TRUE(statm.open(QIODevice::ReadOnly));
        pages = statm.readLine().split(' ').value(0).toLong();
    }
    ASSERT_GT(pages, 0);
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    struct rlimit limited = old;
    limited.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(48) << 20);
    if (old.rlim_max != RLIM_INFINITY && old.rlim_max < limited.rlim_cur)
        GTEST_SKIP() << "the hard address-space limit is already lower";
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    DocumentError::Kind kind = DocumentError::Kind::read;
    const std::string message = loadFailure(path, &kind);
    setrlimit(RLIMIT_AS, &old);

    EXPECT_EQ(message, "not enough memory to open " + path.toStdString());
    EXPECT_EQ(kind, DocumentError::Kind::memory);
}

// A value holding what XML cannot hold is read as its save writes it: every reader of the tree
// sees the numbers the saved set has (a clip's end with a stray byte is the end Live will read).
TEST(ALSDocumentLoad, AValueIsReadAsItsSaveWritesIt)
{
    struct Case {
        const char* what;
        std::string raw;
        std::string read;
    };
    const std::vector<Case> cases {
        { "a byte no UTF-8 begins with", "17.\xff" "9", "17.9" },
        { "control characters", "\x01" "1\x1f" "6", "16" },
        { "a sequence cut short", "9\xC3" "6", "96" },
        { "references to characters XML cannot hold", "&#1;4&#xFFFE;8", "48" },
        { "kept: the writer's references and UTF-8", "a&#x0A;b&#9;c&#13;\xC3\xA9", "a\nb\tc\r\xC3\xA9" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A>\n\t<B Value=\"" + c.raw + "\" />\n\t<C>" + c.raw + "</C>\n</A>\n";
        auto doc = ALSDocument::fromXMLText(text);
        EXPECT_EQ(doc->root().firstChild("B").attributeValue("Value"), c.read);
        EXPECT_EQ(std::string(doc->root().firstChild("C").node().child_value()), c.read);
        // What the save writes reads back the same.
        const std::string saved = doc->xmlText();
        EXPECT_EQ(ALSDocument::fromXMLText(saved)->root().firstChild("B").attributeValue("Value"), c.read);
        EXPECT_EQ(ALSDocument::fromXMLText(saved)->xmlText(), saved);
    }
    // The look at a set's header reads its root's attributes as the load does.
    QTemporaryDir dir;
    const std::string set = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" MinorVersion=\"12.0\x01_12402\" "
                            "Creator=\"Ableton Live 1\xFF" "2.0\"><LiveSet /></Ableton>\n";
    const QString path = testsupport::writeGzip(dir.filePath("stray.als"), set);
    const SetHeader::Header header = SetHeader::check(path);
    const std::unique_ptr<ALSDocument> loaded = ALSDocument::load(path);
    EXPECT_EQ(header.minorVersion, loaded->root().attributeValue("MinorVersion"));
    EXPECT_EQ(header.creator, loaded->root().attributeValue("Creator"));
    EXPECT_EQ(header.versionLabel(), QStringLiteral("12"));
    // Values written between apostrophes are still known as such once a stray byte went.
    const std::string apostrophes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A V='say \"\x01hi\"' />\n";
    EXPECT_EQ(ALSDocument::fromXMLText(apostrophes)->xmlText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A V='say \"hi\"' />\n");
}

TEST(ALSDocumentSave, RoundTripKeepsLayoutAndWritesGzipWithOurDeclaration)
{
    QTemporaryDir tmp;
    const std::string input = testsupport::readFixture("document/pretty.xml");
    const QString in = testsupport::writeGzip(tmp.filePath("in.als"), input);
    ALSDocument doc(in);
    const QString out = tmp.filePath("out.als");
    doc.save(out);

    const QByteArray bytes = fileBytes(out);
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(uint8_t(bytes[0]), 0x1F);
    EXPECT_EQ(uint8_t(bytes[1]), 0x8B);

    std::string expected = input;
    const std::string emptyPair = "<Empty></Empty>";
    expected.replace(expected.find(emptyPair), emptyPair.size(), "<Empty />");
    const std::string saved = testsupport::readGzip(out);
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);

    // A declaration of another form is replaced by ours; an emptied element closes itself.
    auto other = ALSDocument::fromXMLText("<?xml version='1.0' encoding='ISO-8859-1' standalone='yes'?><A><B>\n\t<C/>\n</B></A>");
    XMLElement b = other->root().firstChild("B");
    while (b.node().first_child())
        b.node().remove_child(b.node().first_child());
    EXPECT_EQ(other->xmlText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A><B /></A>\n");
}

TEST(ALSDocumentSave, FailedSaveLeavesTheDestinationAsItWas)
{
    QTemporaryDir tmp;
    auto doc = ALSDocument::fromXMLText(kSmallSet);
    using K = DocumentError::Kind;
    auto saveKind = [&](const ALSDocument& d, const QString& path) {
        try {
            d.save(path);
        } catch (const DocumentError& e) {
            return e.kind;
        }
        ADD_FAILURE() << "saved without error: " << path.toStdString();
        return K::read;
    };

    EXPECT_EQ(saveKind(*doc, tmp.filePath("no such folder/set.als")), K::write);

    // A folder in the way stays a folder with its content.
    ASSERT_TRUE(QDir(tmp.path()).mkpath("blocked.als/inside"));
    EXPECT_EQ(saveKind(*doc, tmp.filePath("blocked.als")), K::write);
    EXPECT_TRUE(QDir(tmp.filePath("blocked.als/inside")).exists());

    // A write that fails half way (the file-size limit stops it; root ignores permission bits)
    // leaves the earlier file byte for byte, and no temporary file behind.
    const QString dest = tmp.filePath("set.als");
    doc->save(dest);
    const QByteArray before = fileBytes(dest);
    std::string big = "<Ableton><LiveSet>";
    uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        big += "<E V=\"" + std::to_string(x) + "\"/>";
    }
    big += "</LiveSet></Ableton>";
    auto large = ALSDocument::fromXMLText(big);

    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const K kind = saveKind(*large, dest);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(kind, K::write);
    EXPECT_EQ(fileBytes(dest), before);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList { "set.als" });

    // The same save succeeds without the limit and replaces the file whole.
    large->save(dest);
    EXPECT_EQ(ALSDocument(dest).liveSet().childElements().size(), 20000u);
}

// A set large enough to be deflated in many blocks at once: wherever the write fails (the
// file-size limit stands in for a full disk), the save fails with the system's reason and the
// earlier file stays byte for byte.
TEST(ALSDocumentSave, WriteFailureAnywhereInALargeSaveKeepsTheOldFile)
{
    QTemporaryDir tmp;
    std::string big = "<Ableton><LiveSet>";
    uint32_t x = 777;
    while (big.size() < 4000000) {
        x = x * 1103515245u + 12345u;
        big += "<E V=\"" + std::to_string(x) + "\"/>";
    }
    big += "</LiveSet></Ableton>";
    auto large = ALSDocument::fromXMLText(big);
    const QString whole = tmp.filePath("whole.als");
    large->save(whole);
    const qint64 size = QFileInfo(whole).size();
    ASSERT_GT(size, 1000000);
    EXPECT_EQ(testsupport::readGzip(whole), large->xmlText());

    const QString dest = tmp.filePath("set.als");
    ALSDocument::fromXMLText(kSmallSet)->save(dest);
    const QByteArray before = fileBytes(dest);

    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // In the header, in the first block, half way, in the last block, in the trailer.
    for (qint64 limit : { qint64(5), qint64(20000), size / 2, size - 100, size - 3 }) {
        SCOPED_TRACE(limit);
        struct rlimit limited = old;
        limited.rlim_cur = rlim_t(limit);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        std::string what;
        try {
            large->save(dest);
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.kind, DocumentError::Kind::write);
            what = e.what();
        }
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_NE(what.find("File too large"), std::string::npos) << what;
        EXPECT_EQ(fileBytes(dest), before);
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), (QStringList { "set.als", "whole.als" }));
    }
    std::signal(SIGXFSZ, oldHandler);
}

} // namespace

namespace {

std::string nodeText(const XMLElement& element)
{
    std::string out;
    livexml::writeNode(element.node(), livexml::Layout(), [&](const char* data, size_t size) { out.append(data, size); });
    return out;
}

// The elements a test made: the root's element children.
std::vector<XMLElement> madeElements(const ALSDocument& doc)
{
    return doc.root().childElements();
}

size_t heldCount(ALSDocument& doc)
{
    const XMLElement probe = doc.createElement("Probe");
    size_t count = 0;
    for (pugi::xml_node n = probe.node().parent().first_child(); n; n = n.next_sibling())
        ++count;
    probe.node().parent().remove_child(probe.node());
    return count - 1;
}

} // namespace

// Elements written as text and parsed into another document come back equal; what the writer
// would change gives no text at all.
TEST(ALSDocumentCopies, ExactTextParsesBackToEqualElements)
{
    struct Case {
        const char* what;
        std::string xml;
    };
    const std::vector<Case> exact {
        { "nested, with whitespace", "<R>\n\t<A Id=\"1\">\n\t\t<B V=\"x\" />\n\t</A>\n\t<C />\n</R>" },
        { "values needing references", "<R><A V=\"a&amp;b&lt;c&gt;d&quot;e&#9;f&#10;g&#13;h\xC3\xA9\" /></R>" },
        { "text with markup and CR", "<R><A>1 &lt; 2 &amp;&#13; 3</A></R>" },
        { "comment, instruction, CDATA", "<R><A><!-- note --><?p x?><![CDATA[a<b]]></A></R>" },
        { "value between apostrophes", "<R><A V='say \"x\"' /></R>" },
    };
    for (const Case& c : exact) {
        SCOPED_TRACE(c.what);
        auto from = ALSDocument::fromXMLText(c.xml);
        const std::vector<XMLElement> elements = madeElements(*from);
        const std::optional<std::string> text = ALSDocument::exactText(elements);
        ASSERT_TRUE(text.has_value());
        ALSDocument into;
        const std::optional<std::vector<XMLElement>> parsed = into.parseIn(*text);
        ASSERT_TRUE(parsed.has_value());
        ASSERT_EQ(parsed->size(), elements.size());
        for (size_t i = 0; i < elements.size(); ++i)
            EXPECT_EQ(nodeText((*parsed)[i]), nodeText(elements[i]));
        // Held, so not saved until placed.
        EXPECT_TRUE(into.isDetached(parsed->front()));
    }
    // Values the parse reads back as they were.
    auto values = ALSDocument::fromXMLText("<R><A V=\"a&#10;b&#13;&#9;&quot;\">x&#13;\ny</A></R>");
    ALSDocument into;
    const auto parsed = into.parseIn(*ALSDocument::exactText(madeElements(*values)));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->front().attributeValue("V"), std::optional<std::string>("a\nb\r\t\""));
    EXPECT_STREQ(parsed->front().node().first_child().value(), "x\r\ny");

    // What the writer would leave out or change.
    std::vector<std::pair<const char*, std::function<void(pugi::xml_node)>>> inexact {
        { "control character in a value", [](pugi::xml_node a) { a.append_attribute("V").set_value("a\x01" "b"); } },
        { "broken UTF-8 in text", [](pugi::xml_node a) { a.append_child(pugi::node_pcdata).set_value("a\xC3"); } },
        { "empty text", [](pugi::xml_node a) { a.append_child(pugi::node_pcdata).set_value(""); } },
        { "comment holding --", [](pugi::xml_node a) { a.append_child(pugi::node_comment).set_value("a--b"); } },
        { "CDATA holding ]]>", [](pugi::xml_node a) { a.append_child(pugi::node_cdata).set_value("x]]>y"); } },
        { "element without a name", [](pugi::xml_node a) { a.append_child(pugi::node_element); } },
    };
    for (const auto& [what, make] : inexact) {
        SCOPED_TRACE(what);
        auto doc = ALSDocument::fromXMLText("<R><Fine V=\"1\" /><A /></R>");
        make(doc->root().firstChild("A").node());
        EXPECT_FALSE(ALSDocument::exactText(madeElements(*doc)).has_value());
    }
    EXPECT_FALSE(ALSDocument::exactText({ XMLElement() }).has_value());
}

// The tree as pugixml itself prints it: another writer than the one under test, so two trees
// print alike only when they are alike.
std::string pugiText(pugi::xml_node node)
{
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

// Every element text exactText gives parses back to the element it was written from: on random
// trees of every kind of node and awkward value, and on every track of the real sets.
TEST(ALSDocumentCopies, ExactTextHoldsOnRandomTreesAndRealTracks)
{
    auto expectExact = [](const std::vector<XMLElement>& elements) {
        const std::optional<std::string> text = elements.empty() ? std::nullopt : ALSDocument::exactText(elements);
        if (!text)
            return false;
        ALSDocument into;
        const std::optional<std::vector<XMLElement>> parsed = into.parseIn(*text);
        EXPECT_TRUE(parsed && parsed->size() == elements.size()) << *text;
        if (parsed && parsed->size() == elements.size())
            for (size_t i = 0; i < elements.size(); ++i)
                EXPECT_EQ(pugiText((*parsed)[i].node()), pugiText(elements[i].node()));
        return true;
    };

    std::mt19937 random(7);
    // Every other tree only of what a parse reads back as it is, escapes and line breaks included.
    bool awkward = false;
    auto pick = [&](const auto& pool) { return pool[random() % (awkward ? pool.size() : pool.size() - 4)]; };
    const std::vector<const char*> names { "A", "Track", "x.y", "ControllerTargets.0", "_n", "a-b:c", "1bad", "\xC3\xA9t\xC3\xA9", "", "a b" };
    const std::vector<const char*> pieces { "a", "Z9", " ", "&", "<", ">", "\"", "'", "\t", "\n", "\r", "]]>", "--", "\x01", "\xC3\xA9", "\xC3", "\x7F" };
    auto value = [&] {
        std::string v;
        for (int n = int(random() % 5); n > 0; --n)
            v += pick(pieces);
        return v;
    };
    std::function<void(pugi::xml_node, int)> grow = [&](pugi::xml_node parent, int depth) {
        for (int n = int(random() % 4); n > 0; --n) {
            const unsigned kind = random() % 20;
            if (kind < 14 && depth < 4) {
                pugi::xml_node e = parent.append_child(pick(names));
                for (int a = int(random() % 3); a > 0; --a)
                    e.append_attribute(pick(names)).set_value(value().c_str());
                grow(e, depth + 1);
            } else if (kind < 18 || !awkward) {
                const std::string text = value();
                if (awkward || (!text.empty() && parent.last_child().type() != pugi::node_pcdata))
                    parent.append_child(pugi::node_pcdata).set_value(random() % 2 ? "\n\t\t" : text.c_str());
            } else {
                parent.append_child(random() % 2 ? pugi::node_comment : pugi::node_cdata).set_value(value().c_str());
            }
        }
    };
    int awkwardExact = 0;
    for (int t = 0; t < 400; ++t) {
        awkward = t % 2;
        auto doc = ALSDocument::fromXMLText("<R />");
        grow(doc->root().node(), 0);
        const std::vector<XMLElement> elements = doc->root().childElements();
        const bool exact = expectExact(elements);
        // Every plain tree comes out as text, and some awkward ones.
        if (!awkward && !elements.empty())
            EXPECT_TRUE(exact) << pugiText(doc->root().node());
        awkwardExact += awkward && exact;
    }
    EXPECT_GT(awkwardExact, 10);

    const QString folder = testsupport::realSetsFolder();
    if (folder.isEmpty())
        return;
    QDirIterator it(folder, { "*.als" }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        std::unique_ptr<ALSDocument> set;
        try {
            set = ALSDocument::loadLiveSet(path);
        } catch (const DocumentError&) {
            continue;
        }
        EXPECT_TRUE(expectExact(set->liveSet().firstChild("Tracks").childElements()));
    }
}

// Names and values lying in the text a set was parsed from are read 16 bytes at a time: the text
// and the check of what comes back are those of a tree read one byte at a time, wherever in a
// value the byte the check stops at lies. A value edited since lies elsewhere, and is read as any.
TEST(ALSDocumentCopies, ExactTextOfParsedElementsReadsThemAsAnyTree)
{
    const std::vector<std::string> stops { "&#1;", "\x7F", "\xC3\xA9", "\xC3x", "&#9;", "&#10;", "&#13;", "&amp;", "\t", "\xEF\xBF\xBE" };
    for (const std::string& stop : stops)
        for (const size_t at : { 0, 1, 15, 16, 17, 31, 40 }) {
            SCOPED_TRACE(testing::PrintToString(stop) + " after " + std::to_string(at) + " bytes");
            const std::string value = std::string(at, 'v') + stop + "tail";
            const std::string xml = "<R>\n\t<A V=\"" + value + "\" W=\"" + std::string(at, 'w') + "\">\n\t\t<B>" + value + "</B>\n\t</A>\n</R>";
            auto doc = ALSDocument::fromXMLText(xml);
            ASSERT_FALSE(doc->parsedText().empty());
            const std::vector<XMLElement> elements = madeElements(*doc);
            const std::optional<std::string> quick = ALSDocument::exactText(elements, {}, doc->parsedText());
            ASSERT_TRUE(quick.has_value());
            EXPECT_EQ(quick, ALSDocument::exactText(elements));
            XMLElement(elements.front()).setAttribute("W", std::string(at, 'w') + "\x01");
            EXPECT_FALSE(ALSDocument::exactText(elements, {}, doc->parsedText()).has_value());
        }
}

TEST(ALSDocumentCopies, TextThatIsNotARunOfElementsHoldsNothing)
{
    for (const char* text : { "<A><B></A>", "x<A />", "<A /><!-- c -->", "<A /></B>" }) {
        SCOPED_TRACE(text);
        ALSDocument doc;
        const size_t before = heldCount(doc);
        EXPECT_FALSE(doc.parseIn(text).has_value());
        EXPECT_EQ(heldCount(doc), before);
    }
    ALSDocument doc;
    const auto two = doc.parseIn("<A /><B V=\"1\" />");
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->size(), 2u);
    EXPECT_TRUE((*two)[1].is("B"));
}
