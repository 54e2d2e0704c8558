// "ClipTemplate.xml" and "AUPitch.xml", and the bundle that holds all seven resources.
#include "setbuild/SetTemplate.h"
#include "document/ALSDocument.h"
#include "document/TemplateResources.h"
#include "foundation/Numbers.h"
#include "merger/AUPitch.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Parses one element of XML text into the document; the null element when it does not parse.
XMLElement parsed(ALSDocument& doc, const std::string& text)
{
    return doc.parseElement(text);
}

// Undoes the layers of the device state from the outside in: the hex text of Buffer becomes bytes,
// the bytes are plist text, the first data element of the plist holds base64, and the decoded
// block carries the pitch in cents as a big-endian float at bytes 24 to 27.
float centsInState(const XMLElement& device)
{
    const auto bytes = ALSMerger::bytesFromHex(device.firstDescendant("Buffer").text());
    EXPECT_TRUE(bytes);
    const std::string plist = bytes->toStdString();
    // The + 6 steps over the six characters of the opening data tag, so the slice starts at the
    // first base64 character and runs up to the closing tag.
    const size_t open = plist.find("<data>") + 6;
    const QByteArray block = QByteArray::fromBase64(QByteArray::fromStdString(plist.substr(open, plist.find("</data>") - open)));
    // Bytes 24 to 27 are read next, so the block needs at least 24 + 4 = 28 bytes.
    EXPECT_GE(block.size(), 28);
    const uint32_t bits = qFromBigEndian<uint32_t>(block.constData() + 24);
    float cents;
    // Copies the bit pattern instead of converting the number: 0x43480000 must come out as 200.0f,
    // whereas a cast from the integer would give about 1.1 billion.
    std::memcpy(&cents, &bits, sizeof cents);
    return cents;
}

} // namespace

TEST(ResourceBundle, HoldsAllSevenResources)
{
    for (const char* name : { "TracksTemplate.als", "SetTemplate.als", "SetTemplate11.als", "Skeleton.als", "Skeleton11.als", "ClipTemplate.xml",
             "AUPitch.xml" })
        EXPECT_TRUE(ZelkCore::resource(QString::fromUtf8(name))) << name;
    // The name comes back without its extension; the files in the list above add ".als".
    EXPECT_EQ(SetTemplate::resourceName(LiveVersion::live11), "SetTemplate11");
    EXPECT_EQ(SetTemplate::resourceName(LiveVersion::live12), "SetTemplate");
}

// Points resource lookup at an empty bundle folder, then asks for each required resource in turn.
// Every EXPECT_DEATH runs its call in a child process, so the parent survives one fatal lookup and
// goes on to the next.
TEST(ResourceBundleDeathTest, AMissingTemplateResourceStopsTheProcessByName)
{
    // In this style the child starts the test binary afresh and runs this test up to its death
    // statement, so it makes its own temporary folder and sets its own override.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir tmp;
    const QString bundle = QDir(tmp.path()).filePath("ZelkCore_ZelkCore.bundle");
    // Asserted ahead of the override: a failure here leaves the test before any state shared with
    // other tests has changed.
    ASSERT_TRUE(QDir().mkpath(bundle));
    ZelkCore::setResourceBundleOverride(bundle);
    // The second argument is a regular expression matched against what the child writes to stderr,
    // hence the escaped dot in front of the extension.
    EXPECT_DEATH(MultiTracksImporter::tracksTemplateURL(), "ZelkCore bundle is missing its TracksTemplate\\.als resource\\.");
    EXPECT_DEATH(MultiTracksImporter::skeletonURL(LiveVersion::live11), "ZelkCore bundle is missing its Skeleton11\\.als resource\\.");
    EXPECT_DEATH(SetTemplate::bundledTemplateURL(LiveVersion::live11), "ZelkCore bundle is missing its SetTemplate11\\.als resource\\.");
    EXPECT_DEATH(SetTemplate::bundledTemplateURL(LiveVersion::live12), "ZelkCore bundle is missing its SetTemplate\\.als resource\\.");
    EXPECT_DEATH(MultiTracksImporter::clipTemplate(), "ZelkCore bundle is missing its ClipTemplate\\.xml resource\\.");
    // The AUPitch device is optional: without it no device is added.
    EXPECT_EQ(ALSMerger::loadAUPitchTemplate(), std::nullopt);
    // The override outlasts this test, so it is put back before another test in the same process
    // looks up a resource.
    ZelkCore::setResourceBundleOverride(QString());
}

// Looks at the raw text first and the parsed element second, because parsing would hide anything
// standing before or after the clip element.
TEST(ClipTemplate, IsOneAudioClipWithEveryFieldTheWritersSet)
{
    const QString text = MultiTracksImporter::clipTemplate();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<AudioClip "))) << "a declaration, comment or text before the element";
    EXPECT_TRUE(text.endsWith(QStringLiteral("</AudioClip>"))) << "text after the element";

    // The element is parsed into this document, so doc has to stay in scope for as long as clip is
    // read.
    ALSDocument doc;
    const XMLElement clip = parsed(doc, text.toStdString());
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip.attributeValue("Time"), "0");
    EXPECT_TRUE(clip.attributeValue("Id"));
    // Tests that each path leads to an element and leaves the values open; the path goes into the
    // message, so one run lists all the missing ones.
    for (const char* path : { "CurrentStart", "CurrentEnd", "Loop/LoopStart", "Loop/LoopEnd", "Loop/StartRelative", "Loop/LoopOn",
             "Loop/HiddenLoopStart", "Loop/HiddenLoopEnd", "Loop/OutMarker", "IsWarped", "SampleRef/DefaultDuration",
             "SampleRef/DefaultSampleRate", "Name", "Color", "WarpMode", "WarpMarkers", "SampleRef/FileRef/RelativePath",
             "SampleRef/FileRef/Path", "SampleRef/FileRef/OriginalFileSize", "SampleRef/FileRef/RelativePathType", "GrooveSettings/GrooveId",
             "Fades", "PitchCoarse", "PitchFine", "SampleVolume" })
        EXPECT_TRUE(clip.element(path)) << path;
    // Two absent values would compare equal as well, so this relies on the loop above having found
    // both elements.
    EXPECT_EQ(clip.value("Loop/OutMarker"), clip.value("Loop/LoopEnd"));
    EXPECT_EQ(clip.value("GrooveSettings/GrooveId"), "-1");
    // Nothing that differs between Live 11 and Live 12, nothing a meter or tempo reader takes.
    for (const char* name : { "IsSongTempoMaster", "IsSongTempoLeader", "IsInKey", "ScaleInformation", "Tempo" })
        EXPECT_FALSE(clip.firstDescendant(name) || clip.is(name)) << name;
}

// Edits one device through both setters, which cover separate places: the visible parameter value
// and the encoded state block. Each is read back on its own, so a change that reaches one and
// misses the other shows up.
TEST(AUPitch, TwoSemitonesUpSetsTheParameterAndTheStateBlock)
{
    const std::optional<std::string>& text = ALSMerger::auPitchTemplate();
    ASSERT_TRUE(text);
    ALSDocument doc;
    const XMLElement device = parsed(doc, *text);
    ASSERT_TRUE(device);
    EXPECT_TRUE(device.is("PluginDevice") || device.is("AuPluginDevice"));
    EXPECT_FALSE(device.firstDescendant("Tempo"));
    // Starts from zero, so the 200 cents read further down can come from nothing but the edit.
    EXPECT_EQ(centsInState(device), 0.0f);

    ALSMerger::setAUPitchParameter(device, 2);
    ALSMerger::setAUPitchState(device, 2);

    // Stays null until the callback meets a parameter whose ParameterName is "Pitch"; the
    // assertion after the walk catches a device that has none.
    XMLElement pitch;
    device.forEachDescendant("PluginFloatParameter", [&](const XMLElement& p) {
        if (p.value("ParameterName") == "Pitch")
            pitch = p;
    });
    ASSERT_TRUE(pitch);
    // The range runs two octaves each way, 48 semitones in all, and maps to 0 to 1: (2 + 24) / 48
    // = 26 / 48 = 0.541666. No transposition sits in the middle at 0.5. The comparison is on text,
    // so the number of digits written matters too.
    EXPECT_EQ(pitch.value("ParameterValue/Manual"), "0.5416666666666666");
    // A semitone is 100 cents, so two semitones give 200.
    EXPECT_EQ(centsInState(device), 200.0f);
    // Bytes 24-27 hold 200.0f most significant byte first: 43 48 00 00.
    const auto bytes = ALSMerger::bytesFromHex(device.firstDescendant("Buffer").text());
    const std::string plist = bytes->toStdString();
    const size_t open = plist.find("<data>") + 6;
    const QByteArray block = QByteArray::fromBase64(QByteArray::fromStdString(plist.substr(open, plist.find("</data>") - open)));
    // Compares the bytes as they stand, without the byte swap centsInState makes, which pins the
    // order in the file independently of that helper.
    EXPECT_EQ(block.mid(24, 4).toHex(), "43480000");

    // Every non-zero Id is one a transposition renews.
    device.forEachElement([](const XMLElement& e) {
        // An element without an Id passes; one that has an Id must hold a whole number that fits
        // 64 bits.
        if (auto id = e.attributeValue("Id"))
            EXPECT_TRUE(tressom::parseInt64(*id)) << e.name();
    });
}

// Feeds setAUPitchState buffers that break at successive stages of decoding and expects each to
// come back unchanged, then tests the lower clamp of setAUPitchParameter.
TEST(AUPitch, StateEditsLeaveAnUnreadableBufferAlone)
{
    struct Case {
        const char* name;
        std::string buffer;
    };
    // Well formed as hex, plist and base64, but the decoded block has 20 bytes, so there is no
    // room for the float at 24 to 27.
    const QByteArray shortBlock = QByteArray("<plist><data>") + QByteArray(20, 'A').toBase64() + "</data></plist>";
    // The cases fail one stage later each time: three hex digits make no whole number of bytes, Z
    // is no hex digit, the byte FF occurs in no UTF-8 text, the plist has no data element, and the
    // last block is too short.
    const std::vector<Case> cases {
        { "odd length", "ABC" },
        { "not hex", "ZZ" },
        { "not UTF-8", "FF" },
        { "no data", QByteArray("<plist></plist>").toHex().toStdString() },
        { "block under 28 bytes", shortBlock.toHex().toStdString() },
    };
    for (const Case& c : cases) {
        ALSDocument doc;
        const XMLElement device = doc.parseElement("<AuPluginDevice><Buffer>" + c.buffer + "</Buffer></AuPluginDevice>");
        ALSMerger::setAUPitchState(device, 3);
        // The text must match character for character, so decoding the buffer and writing it out
        // again in another form would fail as well.
        EXPECT_EQ(device.firstDescendant("Buffer").text(), c.buffer) << c.name;
    }
    // Clamped to two octaves: -30 semitones sets the parameter to its bottom.
    ALSDocument doc;
    const XMLElement device = doc.parseElement(
        "<PluginDevice><PluginFloatParameter><ParameterName Value=\"Pitch\"/><ParameterValue><Manual Value=\"0.5\"/></ParameterValue>"
        "</PluginFloatParameter></PluginDevice>");
    // The value starts at 0.5 so that the change is visible. Clamping turns -30 into -24, and (-24
    // + 24) / 48 = 0, written with its decimal point as "0.0".
    ALSMerger::setAUPitchParameter(device, -30);
    EXPECT_EQ(device.value("PluginFloatParameter/ParameterValue/Manual"), "0.0");
}
