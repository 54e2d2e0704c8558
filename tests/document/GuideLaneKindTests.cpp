// Guide and click lane kinds of a set, and the AbleSet cues plug-in test.
#include "document/GuideLaneKind.h"

#include "document/ALSDocument.h"
#include "document/ClickLanes.h"
#include "document/Compression.h"
#include "document/GuideLaneScan.h"
#include "foundation/Crc32.h"
#include "support/ReaderFixtures.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace TemplateSongBuilder;

std::string plugin(const std::string& inner)
{
    return "<PluginDevice Id=\"0\">" + inner + "</PluginDevice>";
}

std::string track(const char* element, const char* name, const std::string& inner = "")
{
    return std::string("<") + element + "><Name><EffectiveName Value=\"" + name + "\" /></Name>" + inner + "</" + element + ">";
}

const std::string withClip
    = "<DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events><AudioClip /></Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain>";
const std::string drumRack = "<DeviceChain><DrumGroupDevice /></DeviceChain>";

QByteArray setFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

GuideLaneKind kindOf(const std::string& tracks)
{
    auto doc = readerfixtures::parse("<Ableton><LiveSet><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>");
    return detectGuideLaneKind(doc->root());
}

TEST(LaneKindsTest, RawValues)
{
    for (auto kind : { GuideLaneKind::none, GuideLaneKind::audioEmpty, GuideLaneKind::audio, GuideLaneKind::drumRack, GuideLaneKind::ableSetCues })
        EXPECT_EQ(guideLaneKindFromRawValue(rawValue(kind)), kind);
    for (auto kind : { ClickLaneKind::none, ClickLaneKind::audioEmpty, ClickLaneKind::audio, ClickLaneKind::drumRack })
        EXPECT_EQ(clickLaneKindFromRawValue(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(GuideLaneKind::ableSetCues), "ableSetCues");
    EXPECT_EQ(rawValue(ClickLaneKind::audioEmpty), "audioEmpty");
    EXPECT_FALSE(guideLaneKindFromRawValue("DrumRack"));
    EXPECT_FALSE(clickLaneKindFromRawValue("AUDIO"));
    EXPECT_FALSE(clickLaneKindFromRawValue("ableSetCues"));
}

TEST(GuideLaneKindTest, PluginNames)
{
    struct Case {
        const char* label;
        std::string element;
        bool expected;
    };
    const std::vector<Case> cases {
        { "browser path with %20", plugin(R"(<BrowserContentPath Value="query:Plugins#VST3:AbleSet%20Cues" />)"), true },
        { "plug name, other order", plugin(R"(<PluginDesc><Vst3PluginInfo><Name Value="Cues for ABLESET" /></Vst3PluginInfo></PluginDesc>)"), true },
        { "PlugName", plugin(R"(<PluginDesc><AuPluginInfo><PlugName Value="AbleSet Cues" /></AuPluginInfo></PluginDesc>)"), true },
        { "only AbleSet", plugin(R"(<PluginDesc><Name Value="AbleSet" /></PluginDesc>)"), false },
        { "only Cues", plugin(R"(<BrowserContentPath Value="Cues" />)"), false },
        { "a Name outside the description", plugin(R"(<Name Value="AbleSet Cues" />)"), false },
        { "not a plug-in device", R"(<AuPluginDevice><BrowserContentPath Value="AbleSet Cues" /></AuPluginDevice>)", false },
    };
    for (const auto& c : cases) {
        auto doc = readerfixtures::parse("<Devices>" + c.element + "</Devices>");
        EXPECT_EQ(hasAbleSetCuesPlugin(doc->root()), c.expected) << c.label;
    }
}

TEST(GuideLaneKindTest, Precedence)
{
    const std::string cues = "<DeviceChain>" + plugin(R"(<BrowserContentPath Value="AbleSet%20Cues" />)") + "</DeviceChain>";
    struct Case {
        const char* label;
        std::string tracks;
        GuideLaneKind expected;
    };
    const std::vector<Case> cases {
        { "plug-in on any track beats a guide drum rack", track("MidiTrack", "+GUIDE", drumRack) + track("AudioTrack", "Keys", cues),
            GuideLaneKind::ableSetCues },
        { "guide drum rack", track("AudioTrack", "Guide", withClip) + track("MidiTrack", "+GUIDE 2", drumRack), GuideLaneKind::drumRack },
        { "+GUIDE without rack falls to the audio test", track("AudioTrack", "+GUIDE", withClip), GuideLaneKind::audio },
        { "a MIDI track named Guide is no guide audio", track("MidiTrack", "Guide", withClip), GuideLaneKind::none },
        { "Click Guide Mix is guide audio", track("AudioTrack", "Click Guide Mix"), GuideLaneKind::audioEmpty },
        { "the first guide audio track decides", track("AudioTrack", "Guide A") + track("AudioTrack", "Guide B", withClip),
            GuideLaneKind::audioEmpty },
        { "lower-case +guide is no guide lane", track("MidiTrack", "+guide", drumRack), GuideLaneKind::none },
        { "no tracks", "", GuideLaneKind::none },
    };
    for (const auto& c : cases)
        EXPECT_EQ(kindOf(c.tracks), c.expected) << c.label;
    auto noLiveSet = readerfixtures::parse("<Ableton><Tracks /></Ableton>");
    EXPECT_EQ(detectGuideLaneKind(noLiveSet->root()), GuideLaneKind::none);
}

TEST(GuideLaneKindTest, SharedSongSetAndItsPluginVariant)
{
    auto doc = readerfixtures::load("song-set");
    EXPECT_EQ(detectGuideLaneKind(doc->root()), GuideLaneKind::drumRack);
    EXPECT_EQ(clickLaneKind(doc->root()), ClickLaneKind::drumRack);

    // The same set with the AbleSet cues plug-in on the guide audio track.
    XMLElement guide = doc->root().element("LiveSet/Tracks").childElements()[5];
    auto snippet = readerfixtures::parse(plugin(R"(<BrowserContentPath Value="query:Plugins#AU:AbleSet%20Cues" />)"));
    guide.append(doc->copyIn(snippet->root()));
    EXPECT_EQ(detectGuideLaneKind(doc->root()), GuideLaneKind::ableSetCues);
}

TEST(GuideLaneKindTest, SetFiles)
{
    QTemporaryDir dir;
    const QString set = readerfixtures::writeSet(dir.path(), "Song.als", "song-set");
    EXPECT_EQ(guideLaneKindOfSet(set), GuideLaneKind::drumRack);
    EXPECT_EQ(scannedGuideLaneKindOfSet(set), GuideLaneKind::drumRack);
    EXPECT_EQ(clickLaneKindOfSet(set), ClickLaneKind::drumRack);
    const QString plain = testsupport::writeBytes(dir.filePath("plain.als"), "<Ableton><LiveSet /></Ableton>");
    const QString zlib = testsupport::writeBytes(dir.filePath("zlib.als"), testsupport::zlibCompress(readerfixtures::xml("song-set")));
    const QByteArray gzip = setFileBytes(set);
    const QString cut = testsupport::writeBytes(dir.filePath("cut.als"), gzip.left(gzip.size() / 2));
    QByteArray wrongSum = gzip;
    wrongSum[wrongSum.size() - 8] = char(wrongSum[wrongSum.size() - 8] ^ 1);
    const QString damaged = testsupport::writeBytes(dir.filePath("damaged.als"), wrongSum);
    for (const QString& path : { plain, dir.filePath("missing.als"), cut, damaged }) {
        EXPECT_EQ(guideLaneKindOfSet(path), GuideLaneKind::none);
        EXPECT_EQ(scannedGuideLaneKindOfSet(path), GuideLaneKind::none);
        EXPECT_EQ(clickLaneKindOfSet(path), ClickLaneKind::none);
    }
    EXPECT_EQ(guideLaneKindOfSet(zlib), GuideLaneKind::drumRack);
    EXPECT_EQ(scannedGuideLaneKindOfSet(zlib), GuideLaneKind::drumRack);
}

} // namespace

namespace {

// The text laid out as Live lays out a set: each tag (and each run of text) on a line of its
// own, indented by tabs as deep as it lies, lines ending as given.
std::string laidOut(const std::string& compact, const std::string& lineEnd = "\n")
{
    std::string out;
    int depth = 0;
    const auto line = [&](std::string_view piece, int at) {
        if (!out.empty())
            out += lineEnd;
        out.append(size_t(std::max(at, 0)), '\t');
        out += piece;
    };
    for (size_t at = 0; at < compact.size();) {
        if (compact[at] != '<') {
            const size_t end = compact.find('<', at);
            const std::string_view piece = std::string_view(compact).substr(at, end - at);
            if (piece.find_first_not_of(" \t\r\n") != std::string_view::npos)
                line(piece, depth);
            at = end;
            continue;
        }
        const std::string closing = compact.compare(at, 4, "<!--") == 0 ? "-->" : compact.compare(at, 9, "<![CDATA[") == 0 ? "]]>" : ">";
        const size_t end = compact.find(closing, at) + closing.size();
        const std::string_view tag = std::string_view(compact).substr(at, end - at);
        if (tag[1] == '/') {
            line(tag, --depth);
        } else {
            line(tag, depth);
            if (tag[1] != '!' && tag[1] != '?' && !tag.ends_with("/>"))
                ++depth;
        }
        at = end;
    }
    return out + lineEnd;
}

// The kind the scan of the text gives, and the kind of the text parsed, which it must equal;
// the same for the text laid out as Live lays it out, with LF and with CR LF line ends, and for
// each the look with the text summed along it.
void expectScannedAsParsed(const std::string& text, const std::string& label, bool layouts = true)
{
    SCOPED_TRACE(label);
    const auto doc = ALSDocument::fromXMLText(text);
    const GuideLaneKind parsed = detectGuideLaneKind(doc->root());
    for (const std::string& lineEnd : { std::string(), std::string("\n"), std::string("\r\n") }) {
        if (!lineEnd.empty() && !layouts)
            break;
        SCOPED_TRACE(lineEnd.empty() ? "as written" : lineEnd == "\n" ? "laid out" : "laid out with CR LF");
        const std::string scannedText = lineEnd.empty() ? text : laidOut(text, lineEnd);
        const std::optional<GuideLaneKind> scanned = scanGuideLaneKind(scannedText);
        if (!scanned) {
            ADD_FAILURE() << "the scan passed the text over";
            continue;
        }
        EXPECT_EQ(*scanned, parsed);
        // The same with the text summed along the look, as a set's file is scanned.
        GuideLaneScan::TextChecksum sum;
        EXPECT_EQ(GuideLaneScan::scanLaidOut(scannedText, &sum), GuideLaneScan::scanLaidOut(scannedText));
        sum.upTo(scannedText.data(), scannedText.size());
        EXPECT_EQ(sum.crc, tressom::Crc32::of(scannedText.data(), scannedText.size()));
    }
}

std::string inSet(const std::string& tracks, const std::string& after = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet><Tracks>" + tracks + "</Tracks>" + after + "</LiveSet></Ableton>\n";
}

} // namespace

// The scan over a set's text finds what the tree gives: each rule of the kind, on the paths the
// tree reads (first children only), with names and values read as the parse reads them.
TEST(GuideLaneKindTest, ScanFindsWhatTheTreeGives)
{
    const std::string cues = "<DeviceChain>" + plugin(R"(<BrowserContentPath Value="AbleSet%20Cues" />)") + "</DeviceChain>";
    const std::string inDescription = plugin(R"(<PluginDesc><Vst3PluginInfo><Name Value="Cues for ABLESET" /></Vst3PluginInfo></PluginDesc>)");
    const std::string emptySample
        = "<DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events /></ArrangerAutomation></Sample><ClipTimeable><ArrangerAutomation>"
          "<Events><MidiClip /></Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain>";
    const std::string timeableClip = "<DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events><MidiClip Id=\"1\" /></Events>"
                                     "</ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain>";
    const std::string secondSample = "<DeviceChain><MainSequencer><Sample /><Sample><ArrangerAutomation><Events><AudioClip /></Events>"
                                     "</ArrangerAutomation></Sample></MainSequencer></DeviceChain>";
    const struct {
        const char* label;
        std::string text;
    } rows[] = {
        { "a plug-in on any track", inSet(track("MidiTrack", "+GUIDE", drumRack) + track("AudioTrack", "Keys", cues)) },
        { "the plug-in named in its description", inSet(track("AudioTrack", "Keys", "<DeviceChain>" + inDescription + "</DeviceChain>")) },
        { "a plug-in in a rack in a rack", inSet(track("AudioTrack", "Keys", "<DeviceChain><Rack>" + plugin("<Branch>" + inDescription + "</Branch>")
                                                                      + "</Rack></DeviceChain>")) },
        { "a description's name outside a plug-in", inSet(track("AudioTrack", "Keys", R"(<PluginDesc><Name Value="AbleSet Cues" /></PluginDesc>)")) },
        { "a name outside the description", inSet(track("AudioTrack", "Keys", plugin(R"(<Name Value="AbleSet Cues" />)"))) },
        { "a plug-in on the main track", inSet(track("AudioTrack", "Keys"), "<MainTrack>" + cues + "</MainTrack>") },
        { "a plug-in named with a byte XML cannot hold",
          inSet(track("AudioTrack", "Keys", "<DeviceChain>" + plugin("<BrowserContentPath Value=\"Able\x01Set Cues\" />") + "</DeviceChain>")) },
        { "a plug-in named with references", inSet(track("AudioTrack", "Keys", plugin(R"(<BrowserContentPath Value="Able&#83;et&#x20;Cues" />)"))) },
        { "a guide drum rack", inSet(track("AudioTrack", "Guide", withClip) + track("MidiTrack", "+GUIDE 2", drumRack)) },
        { "+GUIDE with a combining accent", inSet(track("MidiTrack", "+GUIDE\xCC\x81", drumRack)) },
        { "a name made of references", inSet(track("MidiTrack", "&#43;GUIDE&amp;x", drumRack)) },
        { "a name with a line break", inSet(track("AudioTrack", "Gui\nde", withClip) + track("AudioTrack", "Guide")) },
        { "names holding what XML cannot hold", inSet(track("AudioTrack", "Gu\x01ide", withClip) + track("MidiTrack", "+GU\xFFIDE", drumRack)) },
        { "guide audio with its clips", inSet(track("AudioTrack", "Lead Guide", withClip)) },
        { "guide audio in a MIDI clip's place", inSet(track("AudioTrack", "Guide", timeableClip)) },
        { "an empty sample lane before a clip lane", inSet(track("AudioTrack", "Guide", emptySample)) },
        { "a second sample lane", inSet(track("AudioTrack", "Guide", secondSample)) },
        { "the first guide audio track decides", inSet(track("AudioTrack", "Guide A") + track("AudioTrack", "Guide B", withClip)) },
        { "a second name", inSet("<AudioTrack><Name><EffectiveName Value=\"Keys\" /></Name><Name><EffectiveName Value=\"Guide\" /></Name>"
                                 + withClip + "</AudioTrack>") },
        { "a name without its value", inSet("<AudioTrack><Name><EffectiveName /><EffectiveName Value=\"Guide\" /></Name></AudioTrack>") },
        { "a second track list", "<Ableton><LiveSet><Tracks>" + track("AudioTrack", "Keys") + "</Tracks><Tracks>" + track("AudioTrack", "Guide")
                                     + "</Tracks></LiveSet></Ableton>" },
        { "no live set", "<Ableton><Tracks>" + track("AudioTrack", "Guide") + "</Tracks></Ableton>" },
        { "another root", "<Set><LiveSet><Tracks>" + track("AudioTrack", "Guide") + "</Tracks></LiveSet></Set>" },
        { "an empty root", "<Ableton />" },
        { "comments, instructions, character data and apostrophes",
          "<?xml version=\"1.0\"?>\n<!-- a <Tracks> -->\n<Ableton><LiveSet><?x <Tracks>?><Tracks><AudioTrack><Name><EffectiveName Value = 'Guide' />"
          "</Name><![CDATA[<DrumGroupDevice/>]]></AudioTrack ></Tracks></LiveSet></Ableton>\n<!-- end -->\n" },
    };
    for (const auto& row : rows)
        expectScannedAsParsed(row.text, row.label);
    // In a long plug-in, the name or a reference on either side of each width the look at its
    // text steps by; a name cut by a letter is no name.
    for (size_t pad : { 0, 1, 9, 15, 16, 25, 31, 32, 33, 63, 64, 65, 100 })
        for (const char* value : { "xABLEseT Cues", "Able&#83;et Cues", "AbleSe Cues" }) {
            const std::string inner = "<Data Value=\"" + std::string(pad, 'a') + "\" /><BrowserContentPath Value=\"" + value + "\" /><Tail Value=\""
                + std::string(40, 'b') + "\" />";
            expectScannedAsParsed(inSet(track("AudioTrack", "Keys", "<DeviceChain>" + plugin(inner) + "</DeviceChain>")),
                std::string(value) + " after " + std::to_string(pad));
        }

    // Each byte a value may hold as it is between the name's letters, where the look reads 64
    // places at a time: one the load leaves out joins them.
    for (size_t pad : { 3, 40 })
        for (int byte = 1; byte < 256; ++byte) {
            if (byte == '"' || byte == '<' || byte == '&')
                continue;
            const std::string value = "Able" + std::string(1, char(byte)) + "Set Cues";
            const std::string inner = "<Data Value=\"" + std::string(pad, 'a') + "\" /><BrowserContentPath Value=\"" + value + "\" /><Tail Value=\""
                + std::string(100, 'b') + "\" />";
            expectScannedAsParsed(inSet(track("AudioTrack", "Keys", "<DeviceChain>" + plugin(inner) + "</DeviceChain>")),
                "byte " + std::to_string(byte) + " after " + std::to_string(pad));
        }

    const QString real = testsupport::realSetsFolder();
    if (!real.isEmpty())
        for (const char* file : { "live12/group.als", "live11/Fascination.als", "live10/example-120.als", "live12/clips.als" })
        {
            const QByteArray bytes = setFileBytes(real + "/" + file);
            expectScannedAsParsed(tressom::inflateAuto(bytes.constData(), size_t(bytes.size())), file, false);
        }
    expectScannedAsParsed(readerfixtures::xml("song-set"), "the shared song set", false);

    // Laid out otherwise on the guide's clip path: a line's indent holding other blanks, two
    // tags on a line, a tag after text.
    const std::string guide = laidOut(inSet(track("AudioTrack", "Guide", withClip)));
    const size_t arranger = guide.find("<ArrangerAutomation>");
    std::string blank = guide;
    blank[arranger - 2] = '\v';
    std::string joined = guide;
    joined.erase(guide.rfind('\n', arranger), arranger - guide.rfind('\n', arranger));
    std::string afterText = guide;
    afterText.insert(arranger, "x");
    // And on the track's name, after a first child: its line's indent holding a byte the parse
    // reads as text, and a text before it on its line.
    const std::string named = laidOut(inSet("<AudioTrack><LomId Value=\"0\" />" + track("AudioTrack", "Guide", withClip).substr(12)));
    const size_t name = named.find("\n\t\t\t\t<Name>");
    EXPECT_NE(name, std::string::npos);
    std::string nameIndent = named;
    nameIndent[name + 1] = '\x08';
    std::string nameAfterText = named;
    nameAfterText.insert(name + 5, "x");
    for (const auto& [text, label] : { std::pair { blank, "a vertical tab in an indent" }, std::pair { joined, "two tags on a line" },
             std::pair { afterText, "a tag after text" }, std::pair { nameIndent, "a name's indent holding another byte" },
             std::pair { nameAfterText, "a name after text" } })
        expectScannedAsParsed(text, label, false);
}

// What the scan does not take as the parse would is passed over, for a whole read to judge.
namespace {

// Text copied to the very end of readable memory, an unreadable page after it: a read past the
// text's end faults.
class AtMemoryEnd {
public:
    explicit AtMemoryEnd(size_t capacity)
        : m_page(size_t(sysconf(_SC_PAGESIZE))), m_bytes((capacity + m_page - 1) / m_page * m_page + m_page)
    {
        m_memory = static_cast<char*>(mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (m_memory == MAP_FAILED || mprotect(m_memory + m_bytes - m_page, m_page, PROT_NONE) != 0)
            throw std::runtime_error("no guarded memory");
    }
    ~AtMemoryEnd() { munmap(m_memory, m_bytes); }
    std::string_view place(const std::string& text)
    {
        char* const at = m_memory + m_bytes - m_page - text.size();
        std::memcpy(at, text.data(), text.size());
        return { at, text.size() };
    }

private:
    size_t m_page;
    size_t m_bytes;
    char* m_memory = nullptr;
};

} // namespace

// Each row lies at the very end of readable memory: the scan gives up without reading past it.
TEST(GuideLaneKindTest, ScanPassesOverWhatItDoesNotTake)
{
    const std::string good = inSet(track("AudioTrack", "Guide", withClip));
    ASSERT_TRUE(scanGuideLaneKind(good));
    const struct {
        const char* label;
        std::string text;
    } rows[] = {
        { "a set cut short", good.substr(0, good.size() / 2) },
        { "a laid-out set cut short", laidOut(good).substr(0, laidOut(good).size() / 2) },
        { "a laid-out set cut in its track list", laidOut(good).substr(0, laidOut(good).find("</AudioTrack>")) },
        { "a laid-out set cut in a track's name", laidOut(good).substr(0, laidOut(good).find("<AudioTrack") + 8) + std::string(100, 'A') },
        { "a laid-out set cut after a track's <", laidOut(good).substr(0, laidOut(good).find("<AudioTrack") + 1) },
        { "an end tag of another element", inSet("<AudioTrack></MidiTrack>") },
        { "text after the root", good + "x" },
        { "a second root", good + "<Ableton />" },
        { "character data outside the root", "<![CDATA[x]]>" + good },
        { "a document type", "<!DOCTYPE x>" + good },
        { "a name starting with a digit", inSet("<1Track />") },
        { "a raw < in a value", inSet(track("AudioTrack", "Gui<de")) },
        { "attributes run together", inSet("<AudioTrack a=\"1\"b=\"2\" />") },
        { "no text", "" },
    };
    AtMemoryEnd memory(1 << 16);
    for (const auto& row : rows)
        EXPECT_FALSE(scanGuideLaneKind(memory.place(row.text))) << row.label;
}

namespace {

// The sets read whole while a test looks: each names itself in a warning.
QStringList wholeReads;

void noteWholeRead(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg && message.contains(QStringLiteral("is read whole")))
        wholeReads << message;
}

} // namespace

// A large laid-out set, its text summed along the scan a block at a time (the head before the
// track list, many blocks of tracks, the rest after them), is taken from the scan when its CRC
// holds; with one byte of its text changed where the kind does not look (in the middle of the
// track list, or after it) but its stated CRC kept, the sum fails and the set is read whole.
TEST(GuideLaneKindTest, LargeSetsAreScannedOnlyWhenTheirSumHolds)
{
    // Values of letters at random, so the text deflates about as a set's does.
    unsigned seed = 1;
    const auto letters = [&seed](size_t size) {
        std::string value(size, ' ');
        for (char& c : value)
            c = char('a' + (seed = seed * 1103515245u + 12345u) % 26);
        return value;
    };
    std::string keys;
    for (int k = 0; k < 300; ++k)
        keys += track("MidiTrack", "Keys", "<DeviceChain><Devices><Data Value=\"" + letters(900) + "\" /></Devices></DeviceChain>");
    const std::string middle = letters(900);
    keys += track("MidiTrack", "Keys", "<DeviceChain><Devices><Data Value=\"" + middle + "\" /></Devices></DeviceChain>");
    const std::string text = laidOut(inSet(keys + track("MidiTrack", "+GUIDE", drumRack), "<Scenes>" + letters(70000) + "</Scenes>"));
    ASSERT_EQ(GuideLaneScan::scanLaidOut(text), GuideLaneKind::drumRack);
    const QByteArray good = tressom::deflateGzip(text.data(), text.size());
    std::string inflated;
    ASSERT_TRUE(tressom::inflateGzipUnchecked(inflated, good.constData(), size_t(good.size())));
    QTemporaryDir dir;
    const QtMessageHandler before = qInstallMessageHandler(noteWholeRead);
    wholeReads.clear();
    EXPECT_EQ(scannedGuideLaneKindOfSet(testsupport::writeBytes(dir.filePath("good.als"), good)), GuideLaneKind::drumRack);
    EXPECT_TRUE(wholeReads.isEmpty()) << wholeReads.join('\n').toStdString();
    for (const size_t at : { text.find(middle) + 450, text.find("<Scenes>") + 5000 }) {
        std::string changed = text;
        changed[at] ^= 1;
        QByteArray bad = tressom::deflateGzip(changed.data(), changed.size());
        bad.replace(bad.size() - 8, 4, good.right(8).left(4));
        wholeReads.clear();
        EXPECT_EQ(scannedGuideLaneKindOfSet(testsupport::writeBytes(dir.filePath("bad.als"), bad)), GuideLaneKind::none) << at;
        EXPECT_EQ(wholeReads.size(), 1) << at;
    }
    qInstallMessageHandler(before);
}
