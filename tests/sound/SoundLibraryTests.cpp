// The sound library file: defaults, strict decoding, foreign keys carried through a save, the
// file's form and the AbleSet transfer's lookups.
#include "sound/SoundLibrary.h"

#include "foundation/Files.h"
#include "sound/SampleTree.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>
#include <cerrno>
#include <functional>

namespace {

using Part = SoundLibrary::AbleSetTransfer::Part;

class SoundLibraryTest : public soundtest::SampleTree {
protected:
    QString file() const { return data("sound-library.json"); }
    void write(const QByteArray& bytes) { touch(data(), "sound-library.json", bytes); }
    QJsonObject onDisk() const { return QJsonDocument::fromJson(*tressom::readFile(file())).object(); }
};

TEST_F(SoundLibraryTest, MissingFileGivesDefaultsWithGuideSamplesAndWritesNothing)
{
    EXPECT_EQ(SoundLibrary::load(userLibrary()).packPath, std::nullopt);
    QDir().mkpath(guideSamples());
    const SoundLibrary library = SoundLibrary::load(userLibrary());
    EXPECT_EQ(library.packPath, guideSamples());
    ASSERT_EQ(library.guideCueGroups.size(), 4u);
    EXPECT_EQ(library.guideCueGroups[0].name, "Structure");
    EXPECT_EQ(library.guideCueGroups[3].cues.size(), 8);
    EXPECT_EQ(library.ableSet, SoundLibrary::AbleSetTransfer {});
    EXPECT_FALSE(library.ableSet.settings);
    EXPECT_TRUE(library.ableSet.cues);
    EXPECT_FALSE(QFileInfo::exists(file()));
    // Two loads in one process agree (the default groups' ids are drawn once).
    EXPECT_EQ(SoundLibrary::load(userLibrary()), library);
}

TEST_F(SoundLibraryTest, EmptyObjectAndEmptyGroupsReadAsDefaults)
{
    QDir().mkpath(guideSamples());
    write("{}");
    SoundLibrary library = SoundLibrary::load(userLibrary());
    EXPECT_EQ(library.packPath, std::nullopt);
    EXPECT_EQ(library.guideCueGroups, SoundLibrary::defaultCueGroups());

    write(R"({"guideCueGroups": [], "guideVoice": "Stock/English"})");
    library = SoundLibrary::load(userLibrary());
    EXPECT_EQ(library.guideVoice, "Stock/English");
    EXPECT_EQ(library.guideCueGroups, SoundLibrary::defaultCueGroups());
    ASSERT_TRUE(library.save(userLibrary()));
    EXPECT_EQ(onDisk().value("guideCueGroups").toArray().size(), 4);
}

TEST_F(SoundLibraryTest, UndecodableFilesGiveDefaultsAndStayUntouched)
{
    const QByteArray group = R"({"id":"6F1B0C1E-1111-4222-8333-944455556666","name":"G","color":3,"cues":["A"]})";
    const std::vector<std::pair<const char*, QByteArray>> cases {
        { "invalid JSON", "{" },
        { "not an object", "[]" },
        { "pitch not whole", R"({"clickPitches":{"ACCENT":1.5}})" },
        { "flag as text", R"({"clickPadMutes":{"ACCENT":"true"}})" },
        { "transfer flag as text", R"({"ableSet":{"cues":"yes"}})" },
        { "group without color", R"({"guideCueGroups":[{"id":"6F1B0C1E-1111-4222-8333-944455556666","name":"G","cues":[]}]})" },
        { "bad uuid", R"({"guideCueGroups":[{"id":"nope","name":"G","color":3,"cues":[]}]})" },
        { "number in a text list", R"({"guidePadOrder":["A",1]})" },
        { "group list not a list", R"({"guideCueGroups":{}})" },
    };
    SoundLibrary::FileState state = SoundLibrary::FileState::decoded;
    const SoundLibrary defaults = SoundLibrary::load(userLibrary(), state);
    EXPECT_EQ(state, SoundLibrary::FileState::missing);
    for (const auto& [label, bytes] : cases) {
        write(bytes);
        EXPECT_EQ(SoundLibrary::load(userLibrary(), state), defaults) << label;
        EXPECT_EQ(state, SoundLibrary::FileState::unreadable) << label;
        EXPECT_EQ(tressom::readFile(file()), bytes) << label;
    }
    // The well-formed group decodes, lower-case ids too.
    write("{\"guideCueGroups\":[" + group + "]}");
    const SoundLibrary library = SoundLibrary::load(userLibrary(), state);
    EXPECT_EQ(state, SoundLibrary::FileState::decoded);
    ASSERT_EQ(library.guideCueGroups.size(), 1u);
    EXPECT_EQ(library.guideCueGroups[0].color, 3);
    write("{\"guideCueGroups\":[" + group.toLower() + "]}");
    EXPECT_EQ(SoundLibrary::load(userLibrary()).guideCueGroups.size(), 1u);
    // Oversized: defaults.
    write("{\"guideVoice\":\"" + QByteArray(16 * 1024 * 1024, 'x') + "\"}");
    EXPECT_EQ(SoundLibrary::load(userLibrary(), state), defaults);
    EXPECT_EQ(state, SoundLibrary::FileState::unreadable);
}

TEST_F(SoundLibraryTest, ForeignKeysSurviveASave)
{
    write(R"({
        "future": {"a": [1, 2]},
        "packPath": null,
        "guideVoice": "Old",
        "clickPadFamilies": {"ACCENT": "Classic", "QUARTER": "Wood"},
        "ableSet": {"cues": false, "newSwitch": true},
        "guideCueGroups": [{"id": "6F1B0C1E-1111-4222-8333-944455556666", "name": "G", "color": 3, "cues": [], "tint": 1}]
    })");
    SoundLibrary library = SoundLibrary::load(userLibrary());
    EXPECT_EQ(library.packPath, std::nullopt);
    EXPECT_FALSE(library.ableSet.cues);
    library.guideVoice = "New";
    library.clickPadFamilies.erase("QUARTER");
    ASSERT_TRUE(library.save(userLibrary()));

    const QJsonObject o = onDisk();
    EXPECT_EQ(o.value("future").toObject().value("a").toArray().size(), 2);
    EXPECT_TRUE(o.contains("packPath"));
    EXPECT_TRUE(o.value("packPath").isNull());
    EXPECT_EQ(o.value("guideVoice").toString(), "New");
    EXPECT_EQ(o.value("clickPadFamilies").toObject(), (QJsonObject { { "ACCENT", "Classic" } }));
    EXPECT_TRUE(o.value("ableSet").toObject().value("newSwitch").toBool());
    EXPECT_FALSE(o.value("ableSet").toObject().value("cues").toBool(true));
    // Arrays are not looked into: a key inside a cue group is lost.
    EXPECT_FALSE(o.value("guideCueGroups").toArray().at(0).toObject().contains("tint"));
    EXPECT_EQ(SoundLibrary::load(userLibrary()), library);
}

TEST_F(SoundLibraryTest, FileIsPrettyWithSortedKeysAndUpperCaseIds)
{
    SoundLibrary library;
    library.clickPitches = { { "ACCENT", -2 } };
    library.ableSet.source = "/Shows/AbleSet";
    ASSERT_TRUE(library.save(userLibrary()));
    const QByteArray bytes = *tressom::readFile(file());
    EXPECT_TRUE(bytes.contains("\n    \"ableSet\": {"));
    EXPECT_LT(bytes.indexOf("\"ableSet\""), bytes.indexOf("\"clickFamily\""));
    EXPECT_LT(bytes.indexOf("\"clickFamily\""), bytes.indexOf("\"guideVoice\""));
    EXPECT_FALSE(bytes.contains("packPath"));
    const QString id = tressom::uuidText(SoundLibrary::defaultCueGroups()[0].id);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_TRUE(bytes.contains(id.toUtf8()));
    EXPECT_EQ(SoundLibrary::load(userLibrary()), library);
}

TEST_F(SoundLibraryTest, FailedWriteKeepsTheOldFile)
{
    SoundLibrary library;
    library.guideVoice = "Kept";
    ASSERT_TRUE(library.save(userLibrary()));
    const QByteArray before = *tressom::readFile(file());
    library.guideVoice = "Lost";
    {
        testsupport::WriteFaultScope full(tressom::WriteFault { tressom::WriteFault::Stage::write, ENOSPC, 10, 1 });
        EXPECT_FALSE(library.save(userLibrary()));
    }
    EXPECT_EQ(tressom::readFile(file()), before);
    EXPECT_EQ(SoundLibrary::load(userLibrary()).guideVoice, "Kept");
    const SoundLibrary updated = SoundLibrary::update(userLibrary(), [](SoundLibrary& l) { l.clickFamily = "Wood"; });
    EXPECT_EQ(updated.guideVoice, "Kept");
    EXPECT_EQ(SoundLibrary::load(userLibrary()).clickFamily, "Wood");
}

TEST(AbleSetTransferTest, SourcesAndAllows)
{
    SoundLibrary::AbleSetTransfer t;
    t.source = "/Main";
    t.partSources = { { "canvases", "" }, { "scripting", "/Scripts" } };
    t.canvasNames = { "Stage.json" };
    struct Case {
        const char* label;
        std::function<QVariant()> got;
        QVariant expected;
    };
    auto url = [](const std::optional<QString>& u) { return u ? QVariant(*u) : QVariant(); };
    const std::vector<Case> cases {
        { "empty own path: main source", [&] { return url(t.partSourceURL(Part::canvases)); }, "/Main" },
        { "own path wins", [&] { return url(t.partSourceURL(Part::scripting)); }, "/Scripts" },
        { "empty own path is no source", [&] { return QVariant(t.hasPartSource(Part::canvases)); }, false },
        { "own path", [&] { return QVariant(t.hasPartSource(Part::scripting)); }, true },
        { "name in any case", [&] { return QVariant(t.allowsCanvas("stage.JSON")); }, true },
        { "name not listed", [&] { return QVariant(t.allows(Part::canvases, "Other.json")); }, false },
        { "styles read the canvas list", [&] { return QVariant(t.allows(Part::customStyles, "Other.css")); }, false },
        { "settings off", [&] { return QVariant(t.allows(Part::settings, "x")); }, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got(), c.expected) << c.label;
    t.canvasNames.clear();
    EXPECT_TRUE(t.allowsCanvas("Anything"));
    t.canvases = false;
    EXPECT_FALSE(t.allowsCanvas("Anything"));
    t.source = "";
    EXPECT_FALSE(t.partSourceURL(Part::canvases));
}

} // namespace
