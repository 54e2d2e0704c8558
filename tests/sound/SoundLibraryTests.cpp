// The sound library file: defaults, strict decoding, foreign keys carried through a save, the
// file's form and the AbleSet transfer's lookups.
#include "sound/SoundLibrary.h"

#include "foundation/Files.h"
#include "sound/SampleTree.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>
#include <cerrno>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

using Part = SoundLibrary::AbleSetTransfer::Part;

// Tests the sound library through its file. A test writes raw text, loads it and compares the
// library, the reported file state and the list of reset values; then it often saves and reads the
// result back, both through SoundLibrary and as plain JSON. The loads tell four cases apart: no
// file, a file read whole, a file read with some values reset, and one that cannot be read. The
// state found also decides whether a save first puts a copy aside.
class SoundLibraryTest : public soundtest::SampleTree {
protected:
    QString file() const { return data("sound-library.json"); }
    // Takes bytes and not a JSON object, so that a test can store text no JSON writer would
    // produce.
    void write(const QByteArray& bytes) { touch(data(), "sound-library.json", bytes); }
    // Goes round SoundLibrary, so that keys it has no field for can be seen. The file must exist,
    // as the result of the read is dereferenced.
    QJsonObject onDisk() const { return QJsonDocument::fromJson(*tressom::readFile(file())).object(); }
};

TEST_F(SoundLibraryTest, MissingFileGivesDefaultsWithGuideSamplesAndWritesNothing)
{
    // With neither a file nor a guide folder there is no pack path. Once the folder exists, a
    // missing file makes it the default.
    EXPECT_EQ(SoundLibrary::load(userLibrary()).packPath, std::nullopt);
    QDir().mkpath(guideSamples());
    const SoundLibrary library = SoundLibrary::load(userLibrary());
    EXPECT_EQ(library.packPath, guideSamples());
    ASSERT_EQ(library.guideCueGroups.size(), 4u);
    EXPECT_EQ(library.guideCueGroups[0].name, "Structure");
    EXPECT_EQ(library.guideCueGroups[3].cues.size(), 8);
    EXPECT_EQ(library.ableSet, SoundLibrary::AbleSetTransfer {});
    // The switches do not all start alike: settings are off, cues are on.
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
    // The guide folder exists here as well, but a file that is there and names no pack path means
    // none. The folder is the default for a missing file, not for a missing key.
    EXPECT_EQ(library.packPath, std::nullopt);
    EXPECT_EQ(library.guideCueGroups, SoundLibrary::defaultCueGroups());

    write(R"({"guideCueGroups": [], "guideVoice": "Stock/English"})");
    library = SoundLibrary::load(userLibrary());
    EXPECT_EQ(library.guideVoice, "Stock/English");
    // A list without groups reads like no list at all, so the save below writes the four default
    // groups into the file.
    EXPECT_EQ(library.guideCueGroups, SoundLibrary::defaultCueGroups());
    ASSERT_TRUE(library.save(userLibrary()));
    EXPECT_EQ(onDisk().value("guideCueGroups").toArray().size(), 4);
}

TEST_F(SoundLibraryTest, UndecodableFilesGiveDefaultsAndStayUntouched)
{
    const QByteArray group = R"({"id":"6F1B0C1E-1111-4222-8333-944455556666","name":"G","color":3,"cues":["A"]})";
    // Text that does not parse cannot be repaired key by key, so these files give full defaults.
    // The bare word undefined belongs here, while NaN is let through by the parser and costs just
    // the value it stands for, as the bad-value cases show.
    const std::vector<std::pair<const char*, QByteArray>> cases {
        { "invalid JSON", "{" },
        { "not an object", "[]" },
        { "a bare word that is no number", R"({"guideVoice": undefined})" },
    };
    // Starts at a value the load has to replace, so missing is known to come from the load.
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
    // Lowering the text changes the id, the name and the cue; the keys are in small letters
    // already, so the group still decodes.
    write("{\"guideCueGroups\":[" + group.toLower() + "]}");
    EXPECT_EQ(SoundLibrary::load(userLibrary()).guideCueGroups.size(), 1u);
    // Oversized: defaults.
    write("{\"guideVoice\":\"" + QByteArray(16 * 1024 * 1024, 'x') + "\"}");
    // The JSON is well formed, but 16 MiB of text plus the key around it is more than the loader
    // accepts, so it counts as unreadable.
    EXPECT_EQ(SoundLibrary::load(userLibrary(), state), defaults);
    EXPECT_EQ(state, SoundLibrary::FileState::unreadable);
}

// The musician's file, top-level key by key, as raw JSON text: a case puts its bad value in.
const std::map<QString, QByteArray> goodKeys {
    { "future", R"({"keep": 1})" },
    { "guideVoice", R"("Stock/English")" },
    { "clickFamily", R"("Wood")" },
    { "clickPitches", R"({"QUARTER": 2})" },
    { "clickPadMutes", R"({"QUARTER": true})" },
    { "guidePadOrder", R"(["INTRO", "VERSE"])" },
    { "guideCueGroups", R"([{"id": "6F1B0C1E-1111-4222-8333-944455556666", "name": "Mine", "color": 7, "cues": ["INTRO"]},
        {"id": "6F1B0C1E-2222-4222-8333-944455556666", "name": "Other", "color": 9, "cues": []}])" },
    { "ableSet", R"({"cues": false, "partSources": {"scripting": "/Scripts"}})" },
};

// Joins the good keys and a case's changes into one file. A change replaces the value of its key
// or adds a key the good file lacks, such as packPath. Values go in as text without being parsed,
// so NaN or 1e400 reaches the loader just as written.
QByteArray libraryText(const std::map<QString, QByteArray>& changes)
{
    std::map<QString, QByteArray> keys = goodKeys;
    for (const auto& [key, value] : changes)
        keys[key] = value;
    QByteArrayList members;
    for (const auto& [key, value] : keys)
        members << "\"" + key.toUtf8() + "\": " + value;
    return "{\n" + members.join(",\n") + "\n}\n";
}

// What the good file reads as.
SoundLibrary goodLibrary()
{
    // packPath stays unset because the good file does not name it, and the key future leaves no
    // trace because the library has no field for it. Expected results start from here and change
    // just what the bad value costs.
    SoundLibrary l;
    l.guideVoice = "Stock/English";
    l.clickFamily = "Wood";
    l.clickPitches = { { "QUARTER", 2 } };
    l.clickPadMutes = { { "QUARTER", true } };
    l.guidePadOrder = { "INTRO", "VERSE" };
    l.guideCueGroups = { { QUuid::fromString(QStringLiteral("6F1B0C1E-1111-4222-8333-944455556666")), "Mine", 7, { "INTRO" } },
        { QUuid::fromString(QStringLiteral("6F1B0C1E-2222-4222-8333-944455556666")), "Other", 9, {} } };
    l.ableSet.cues = false;
    l.ableSet.partSources = { { "scripting", "/Scripts" } };
    return l;
}

// A case swaps bad values into the good file and names the paths that must be reset. Besides the
// library itself, the load has to give the state repaired, since the rest of the file was kept,
// and has to leave the file's bytes alone.
TEST_F(SoundLibraryTest, AWrongValueResetsItsKeyAloneAndNamesIt)
{
    struct Case {
        const char* label;
        std::map<QString, QByteArray> changes;
        QStringList resets;
        std::function<void(SoundLibrary&)> expected;
    };
    // The bad pitch is the one for ACCENT; QUARTER stands beside it and must survive, whichever of
    // the two comes first in the file.
    const auto pitchGone = [](SoundLibrary& l) { l.clickPitches = { { "QUARTER", 2 } }; };
    // Where a case changes nothing in the expected library, the bad entry is dropped from among
    // good ones, or the field was at its default already, as with packPath. A reset field takes
    // its default: the cues switch turns true and a group's colour 13. Paths count places in the
    // file, so the text between two groups is guideCueGroups[1], although the group after it then
    // moves up to that index. 3000000000 is whole, but it is above 2147483647 and does not fit a
    // 32-bit int.
    const std::vector<Case> cases {
        { "pitch NaN", { { "clickPitches", R"({"QUARTER": 2, "ACCENT": NaN})" } }, { "clickPitches.ACCENT" }, pitchGone },
        { "pitch not whole", { { "clickPitches", R"({"QUARTER": 2, "ACCENT": 3.5})" } }, { "clickPitches.ACCENT" }, pitchGone },
        { "pitch beyond any number", { { "clickPitches", R"({"QUARTER": 2, "ACCENT": 1e400})" } }, { "clickPitches.ACCENT" }, pitchGone },
        { "pitch minus infinity", { { "clickPitches", R"({"ACCENT": -Infinity, "QUARTER": 2})" } }, { "clickPitches.ACCENT" }, pitchGone },
        { "pitch beyond a whole number", { { "clickPitches", R"({"QUARTER": 2, "ACCENT": 3000000000})" } }, { "clickPitches.ACCENT" }, pitchGone },
        { "pitches not a map", { { "clickPitches", "12" } }, { "clickPitches" }, [](SoundLibrary& l) { l.clickPitches.clear(); } },
        { "guide voice as a number", { { "guideVoice", "7" } }, { "guideVoice" }, [](SoundLibrary& l) { l.guideVoice.clear(); } },
        { "guide voice NaN", { { "guideVoice", "NaN" } }, { "guideVoice" }, [](SoundLibrary& l) { l.guideVoice.clear(); } },
        { "pack path as a flag", { { "packPath", "true" } }, { "packPath" }, [](SoundLibrary&) {} },
        { "mute as text", { { "clickPadMutes", R"({"QUARTER": true, "ACCENT": "true"})" } }, { "clickPadMutes.ACCENT" },
            [](SoundLibrary&) {} },
        { "a number in the pad order", { { "guidePadOrder", R"(["INTRO", 1, "VERSE"])" } }, { "guidePadOrder[1]" }, [](SoundLibrary&) {} },
        { "transfer switch as text", { { "ableSet", R"({"cues": "yes", "partSources": {"scripting": "/Scripts"}})" } }, { "ableSet.cues" },
            [](SoundLibrary& l) { l.ableSet.cues = true; } },
        { "transfer source as a number", { { "ableSet", R"({"cues": false, "partSources": {"scripting": 5}})" } },
            { "ableSet.partSources.scripting" }, [](SoundLibrary& l) { l.ableSet.partSources.clear(); } },
        { "transfer not an object", { { "ableSet", R"("all")" } }, { "ableSet" }, [](SoundLibrary& l) { l.ableSet = {}; } },
        // A wrong field of a cue group is reset alone; the group keeps its other fields.
        { "a group without its colour",
            { { "guideCueGroups", R"([{"id": "6F1B0C1E-1111-4222-8333-944455556666", "name": "Mine", "color": 7, "cues": ["INTRO"]},
                {"id": "6F1B0C1E-2222-4222-8333-944455556666", "name": "Other", "cues": []}])" } },
            { "guideCueGroups[1].color" }, [](SoundLibrary& l) { l.guideCueGroups[1].color = 13; } },
        { "a group colour NaN",
            { { "guideCueGroups", R"([{"id": "6F1B0C1E-1111-4222-8333-944455556666", "name": "Mine", "color": NaN, "cues": ["INTRO"]},
                {"id": "6F1B0C1E-2222-4222-8333-944455556666", "name": "Other", "color": 9, "cues": []}])" } },
            { "guideCueGroups[0].color" }, [](SoundLibrary& l) { l.guideCueGroups[0].color = 13; } },
        { "a group name as a number and a cue as a flag",
            { { "guideCueGroups", R"([{"id": "6F1B0C1E-1111-4222-8333-944455556666", "name": 5, "color": 7, "cues": [true, "INTRO"]},
                {"id": "6F1B0C1E-2222-4222-8333-944455556666", "name": "Other", "color": 9, "cues": []}])" } },
            { "guideCueGroups[0].name", "guideCueGroups[0].cues[0]" }, [](SoundLibrary& l) { l.guideCueGroups[0].name.clear(); } },
        { "a group's cues not a list",
            { { "guideCueGroups", R"([{"id": "6F1B0C1E-1111-4222-8333-944455556666", "name": "Mine", "color": 7, "cues": "INTRO"},
                {"id": "6F1B0C1E-2222-4222-8333-944455556666", "name": "Other", "color": 9, "cues": []}])" } },
            { "guideCueGroups[0].cues" }, [](SoundLibrary& l) { l.guideCueGroups[0].cues.clear(); } },
        { "a group entry that is no object",
            { { "guideCueGroups", R"([{"id": "6F1B0C1E-1111-4222-8333-944455556666", "name": "Mine", "color": 7, "cues": ["INTRO"]},
                "Other", {"id": "6F1B0C1E-2222-4222-8333-944455556666", "name": "Other", "color": 9, "cues": []}])" } },
            { "guideCueGroups[1]" }, [](SoundLibrary&) {} },
        { "groups not a list", { { "guideCueGroups", "{}" } }, { "guideCueGroups" },
            [](SoundLibrary& l) { l.guideCueGroups = SoundLibrary::defaultCueGroups(); } },
        { "two bad values", { { "guideVoice", "[]" }, { "clickFamily", "null" }, { "clickPitches", R"({"QUARTER": 2, "ACCENT": NaN})" } },
            { "guideVoice", "clickPitches.ACCENT" }, [](SoundLibrary& l) {
                // Three fields end up empty or shorter, but the null click family is not listed,
                // so null counts as not set and not as a wrong value. The resets also name
                // guideVoice before clickPitches, while the file has them the other way round, so
                // a caller must not read the list as file order.
                l.guideVoice.clear();
                l.clickFamily.clear();
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray bytes = libraryText(c.changes);
        write(bytes);
        SoundLibrary expected = goodLibrary();
        c.expected(expected);
        SoundLibrary::FileState state = SoundLibrary::FileState::missing;
        QStringList resets;
        EXPECT_EQ(SoundLibrary::load(userLibrary(), state, &resets), expected);
        EXPECT_EQ(state, SoundLibrary::FileState::repaired);
        EXPECT_EQ(resets, c.resets);
        // Loading writes nothing.
        EXPECT_EQ(tressom::readFile(file()), bytes);
    }
    write(libraryText({}));
    SoundLibrary::FileState state = SoundLibrary::FileState::missing;
    // The old entry shows that a load clears the caller's list and does not add to it.
    QStringList resets { "stale" };
    EXPECT_EQ(SoundLibrary::load(userLibrary(), state, &resets), goodLibrary());
    EXPECT_EQ(state, SoundLibrary::FileState::decoded);
    EXPECT_TRUE(resets.isEmpty());
}

// A group whose id does not read keeps its name, colour and cues under an id drawn from its
// place: every load of the file gives the same one, and a save keeps it.
TEST_F(SoundLibraryTest, AGroupWithoutItsIdKeepsTheRestUnderAStableId)
{
    write(libraryText({ { "guideCueGroups", R"([{"id": "6F1B0C1E-1111-4222-8333-944455556666", "name": "Mine", "color": 7, "cues": ["INTRO"]},
        {"id": "nope", "name": "Other", "color": 9, "cues": ["VERSE", "CHORUS"]}])" } }));
    SoundLibrary::FileState state = SoundLibrary::FileState::missing;
    QStringList resets;
    SoundLibrary library = SoundLibrary::load(userLibrary(), state, &resets);
    EXPECT_EQ(resets, QStringList { "guideCueGroups[1].id" });
    ASSERT_EQ(library.guideCueGroups.size(), 2u);
    const SoundLibrary::CueGroup& other = library.guideCueGroups[1];
    EXPECT_EQ(other.name, "Other");
    EXPECT_EQ(other.color, 9);
    EXPECT_EQ(other.cues, (QStringList { "VERSE", "CHORUS" }));
    // A random id would pass this check and the next, but not the second load below, which must
    // give an equal library.
    EXPECT_FALSE(other.id.isNull());
    EXPECT_NE(other.id, library.guideCueGroups[0].id);
    EXPECT_EQ(SoundLibrary::load(userLibrary()), library);

    // The save writes the drawn id out in proper form, so the load after it has nothing left to
    // reset.
    ASSERT_TRUE(library.save(userLibrary()));
    EXPECT_EQ(SoundLibrary::load(userLibrary(), state, &resets), library);
    EXPECT_EQ(state, SoundLibrary::FileState::decoded);
    EXPECT_TRUE(resets.isEmpty());
}

TEST_F(SoundLibraryTest, ASaveAfterABadValueKeepsTheRestAndACopyOfTheFile)
{
    // Two numbers JSON cannot hold: one under a key the library reads, one inside another
    // program's key. They take different ways through the save.
    const QByteArray original = libraryText({ { "clickPitches", R"({"QUARTER": 2, "ACCENT": NaN})" },
        { "future", R"({"keep": 1, "odd": Infinity})" } });
    write(original);
    SoundLibrary library = SoundLibrary::load(userLibrary());
    library.clickFamily = "Metal";
    // The file on disk still holds a value that had to be reset, so the save copies it aside
    // before writing the new one.
    ASSERT_TRUE(library.save(userLibrary()));

    // The copy holds the bytes as they were; the new file reads whole.
    EXPECT_EQ(tressom::readFile(file() + ".bak"), original);
    SoundLibrary::FileState state = SoundLibrary::FileState::missing;
    QStringList resets;
    SoundLibrary expected = goodLibrary();
    expected.clickFamily = "Metal";
    EXPECT_EQ(SoundLibrary::load(userLibrary(), state, &resets), expected);
    EXPECT_EQ(state, SoundLibrary::FileState::decoded);
    EXPECT_TRUE(resets.isEmpty());
    // The musician's cue groups and another program's key stay; the bad pitch is not carried
    // back, and a number JSON cannot hold in a foreign key goes back as null.
    const QJsonObject o = onDisk();
    EXPECT_EQ(o.value("guideCueGroups").toArray().size(), 2);
    EXPECT_EQ(o.value("guideCueGroups").toArray().at(0).toObject().value("name").toString(), "Mine");
    // Just the pitch that was read is written. Bringing ACCENT back from the old file would make
    // the next load reset it again.
    EXPECT_EQ(o.value("clickPitches").toObject(), (QJsonObject { { "QUARTER", 2 } }));
    EXPECT_EQ(o.value("future").toObject().value("keep").toInt(), 1);
    EXPECT_TRUE(o.value("future").toObject().contains("odd"));
    EXPECT_TRUE(o.value("future").toObject().value("odd").isNull());

    // A file that reads whole is rewritten without a new copy: the copy keeps the original.
    library.clickFamily = "Wood";
    // Without the state check this save would put the repaired file over the copy, and the
    // musician's original bytes would be gone.
    ASSERT_TRUE(library.save(userLibrary()));
    EXPECT_EQ(tressom::readFile(file() + ".bak"), original);
}

// A reset value of a key the library may leave out is not carried back by the save as another
// program's key: the saved file reads whole, where it once named the same reset on every load
// and was copied aside again on every save. Other programs' keys beside it stay.
TEST_F(SoundLibraryTest, AResetValueIsNotWrittenBack)
{
    // The last case has a bad source beside a switch the library has no field for: the first must
    // go and the second must stay, though both sit in one object.
    const std::vector<std::pair<QString, QByteArray>> cases {
        { "packPath", "true" },
        { "packPath", "NaN" },
        { "ableSet", R"({"source": 5, "cues": false, "newSwitch": true})" },
    };
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key.toStdString() + ": " + value.toStdString());
        write(libraryText({ { key, value } }));
        // Takes away the copy made by the case before, so that each case saves from the same
        // start.
        QFile::remove(file() + ".bak");
        const SoundLibrary library = SoundLibrary::load(userLibrary());
        ASSERT_TRUE(library.save(userLibrary()));
        SoundLibrary::FileState state = SoundLibrary::FileState::missing;
        QStringList resets;
        EXPECT_EQ(SoundLibrary::load(userLibrary(), state, &resets), library);
        EXPECT_EQ(state, SoundLibrary::FileState::decoded);
        EXPECT_TRUE(resets.isEmpty()) << resets.join(", ").toStdString();
        // A switch that is absent reads as false, so this one line also covers the packPath cases,
        // whose ableSet has none.
        EXPECT_EQ(onDisk().value("ableSet").toObject().value("newSwitch").toBool(), key == "ableSet");
    }
}

TEST_F(SoundLibraryTest, ASaveOverAnUnreadableFileKeepsItsBytesAsACopy)
{
    // The text breaks off inside a group. The name Mine can still be seen in it, but the loader
    // gets nothing out, so the copy is the one place where it survives the save.
    const QByteArray garbage = "{ \"guideCueGroups\": [ {\"name\": \"Mine\"";
    write(garbage);
    SoundLibrary library = SoundLibrary::load(userLibrary());
    library.guideVoice = "Stock/French";
    ASSERT_TRUE(library.save(userLibrary()));
    EXPECT_EQ(tressom::readFile(file() + ".bak"), garbage);
    EXPECT_EQ(SoundLibrary::load(userLibrary()).guideVoice, "Stock/French");

    // When no copy can be made, nothing is written: a folder stands where the copy would go.
    write(garbage);
    QFile::remove(file() + ".bak");
    QDir().mkpath(file() + ".bak/in the way");
    QString error;
    EXPECT_FALSE(library.save(userLibrary(), &error));
    EXPECT_TRUE(error.contains("sound-library.json")) << error.toStdString();
    // The error names the library file and ends with the system's own text for what stood in the
    // way. The old bytes are intact because the copy has to succeed before the file is written.
    EXPECT_TRUE(error.endsWith("Is a directory")) << error.toStdString();
    EXPECT_EQ(tressom::readFile(file()), garbage);
}

// A save has to merge: what the library knows comes from memory, what it does not know comes from
// the file being replaced, both at the top level and inside ableSet.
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
    // A removed pad must not come back from the old file. Pads are entries of a map the library
    // owns, so an entry missing from memory is a deletion and not a foreign key to be carried
    // over.
    library.clickPadFamilies.erase("QUARTER");
    ASSERT_TRUE(library.save(userLibrary()));

    const QJsonObject o = onDisk();
    EXPECT_EQ(o.value("future").toObject().value("a").toArray().size(), 2);
    EXPECT_TRUE(o.contains("packPath"));
    // The library has no pack path to write, yet the null already in the file stays and the key is
    // not dropped.
    EXPECT_TRUE(o.value("packPath").isNull());
    EXPECT_EQ(o.value("guideVoice").toString(), "New");
    EXPECT_EQ(o.value("clickPadFamilies").toObject(), (QJsonObject { { "ACCENT", "Classic" } }));
    EXPECT_TRUE(o.value("ableSet").toObject().value("newSwitch").toBool());
    // The fallback of true makes a missing key fail here; a plain toBool would give false for it
    // and pass.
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
    // The searched text includes the line break and four spaces, so it fixes the indentation as
    // well as the key.
    EXPECT_TRUE(bytes.contains("\n    \"ableSet\": {"));
    EXPECT_LT(bytes.indexOf("\"ableSet\""), bytes.indexOf("\"clickFamily\""));
    EXPECT_LT(bytes.indexOf("\"clickFamily\""), bytes.indexOf("\"guideVoice\""));
    // No file existed before this save, so there is no old null to keep, and an unset pack path
    // writes no key.
    EXPECT_FALSE(bytes.contains("packPath"));
    // A new library holds the default groups, so the first of their ids must stand in the file, in
    // the same capitals uuidText gives.
    const QString id = tressom::uuidText(SoundLibrary::defaultCueGroups()[0].id);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_TRUE(bytes.contains(id.toUtf8()));
    EXPECT_EQ(SoundLibrary::load(userLibrary()), library);
}

// A save that fails must cost nothing but the change itself: the old file stays whole and can
// still be loaded and updated.
TEST_F(SoundLibraryTest, FailedWriteKeepsTheOldFile)
{
    SoundLibrary library;
    library.guideVoice = "Kept";
    ASSERT_TRUE(library.save(userLibrary()));
    const QByteArray before = *tressom::readFile(file());
    library.guideVoice = "Lost";
    {
        // The fault strikes during the writing, so the new text must not go straight into the old
        // file, or half of it would stand there now.
        testsupport::WriteFaultScope full(tressom::WriteFault { tressom::WriteFault::Stage::write, ENOSPC, 10, 1 });
        EXPECT_FALSE(library.save(userLibrary()));
    }
    EXPECT_EQ(tressom::readFile(file()), before);
    EXPECT_EQ(SoundLibrary::load(userLibrary()).guideVoice, "Kept");
    // The update works on what it loads from disk, so it keeps the voice Kept; the voice Lost is
    // still in the other object in memory and must not slip in.
    const SoundLibrary updated = SoundLibrary::update(userLibrary(), [](SoundLibrary& l) { l.clickFamily = "Wood"; });
    EXPECT_EQ(updated.guideVoice, "Kept");
    EXPECT_EQ(SoundLibrary::load(userLibrary()).clickFamily, "Wood");
}

TEST(AbleSetTransferTest, SourcesAndAllows)
{
    SoundLibrary::AbleSetTransfer t;
    t.source = "/Main";
    // Canvases have an entry with an empty path, which counts as no path of their own; scripting
    // has a real one.
    t.partSources = { { "canvases", "" }, { "scripting", "/Scripts" } };
    t.canvasNames = { "Stage.json" };
    struct Case {
        const char* label;
        std::function<QVariant()> got;
        QVariant expected;
    };
    // An invalid QVariant stands for no source, so that it cannot be mistaken for an empty path.
    auto url = [](const std::optional<QString>& u) { return u ? QVariant(*u) : QVariant(); };
    // The calls are kept as functions on t and run in the loop below, before t is changed further
    // down. Custom styles go by the canvas names, where just Stage.json is listed, so Other.css is
    // refused. Settings are refused whatever the name, because that switch is off by default.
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
    // An empty list of names allows any canvas, but the canvases switch comes first and shuts them
    // all out.
    t.canvasNames.clear();
    EXPECT_TRUE(t.allowsCanvas("Anything"));
    t.canvases = false;
    EXPECT_FALSE(t.allowsCanvas("Anything"));
    // With the main source empty as well, canvases have neither a path of their own nor one to
    // fall back on.
    t.source = "";
    EXPECT_FALSE(t.partSourceURL(Part::canvases));
}

} // namespace
