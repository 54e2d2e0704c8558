/*
 * Checks how ZelkModel takes its settings from a UserDefaults store when it is built, and how its
 * setters signal, clamp and write back. Tests usually fill the store first, then build the model,
 * then compare both the model's getters and the stored keys, because the two can differ by design.
 * A second model on the same store stands for the next start of the program. The later tests make
 * writing fail, through a broken file, a read-only folder and a full disk, and check that the
 * model keeps the new value while the file on disk stays as it was.
 */
#include "ModelTestSupport.h"

#include "document/LaneToolkit.h"
#include "foundation/Files.h"
#include "support/ReadOnlyFolder.h"
#include "support/SmallDisk.h"

#include <QSignalSpy>
#include <fcntl.h>
#include <unistd.h>

using namespace modeltest;
using tressom::UserDefaults;

namespace {

// The 36 stem names by category, then by the category's word order; "vox fx" has none.
QStringList builtInOrder()
{
    // Order matters here: the tests compare this list element by element with the model's initial
    // track order and with the stored "trackOrder". A stem added to the model has to be added at
    // the same position, and the size checks of 36 in this file change with it.
    return { "drums", "aux drums", "perc", "percussion", "claps", "loop", "ag", "eg", "bass", "sub", "dulcimer", "organ", "piano",
        "rhodes", "wurli", "keys", "synth", "synth bass", "synth loop", "pad", "strings", "cello", "violin", "bells", "glock", "chimes",
        "soprano", "sop", "alto", "tenor", "bgv", "bgvs", "lead", "vox", "choir", "vox fx" };
}

// Serves as the expected initial family order, and as the order in which categories missing from a
// stored list are appended to it.
const QStringList categories { "Drums / Perc", "Guitars", "Keyboards", "Synth / Aux", "Vocals" };

} // namespace

// Builds a model on a store without values, so each getter shows its built-in initial value. The
// stored keys are compared as a complete list: a setting that began to write its initial value at
// start-up would fail here even if its getter were right.
TEST_F(ModelTest, FirstStartHoldsTheInitialValuesAndWritesFourKeys)
{
    auto model = makeModel();
    EXPECT_TRUE(model->asProject());
    EXPECT_EQ(model->liveVersion(), LiveVersion::live12);
    EXPECT_EQ(model->setBase(), ZelkModel::SetBase::bundled);
    EXPECT_TRUE(model->keepLocatorNames());
    EXPECT_TRUE(model->tagsInTitles());
    EXPECT_TRUE(model->templateSharesTracks());
    EXPECT_EQ(model->defaultGapBars(), 1);
    EXPECT_FALSE(model->collapseToOneGroup());
    EXPECT_EQ(model->stemsOutput(), AudioOutput::main());
    // Click and guide start on two different mono outputs, apart from the stems on main. The
    // routing test further down relies on these same two values.
    EXPECT_EQ(model->clickOutput(), AudioOutput::mono(2));
    EXPECT_EQ(model->guideOutput(), AudioOutput::mono(3));
    EXPECT_EQ(model->outputCount(), 16);
    EXPECT_EQ(model->clickDefault(), ZelkModel::Source::midi);
    EXPECT_EQ(model->familyOrderPref(), categories);
    EXPECT_EQ(model->targetBPM(), 72.0);
    EXPECT_EQ(model->bpmTol(), 5.0);
    EXPECT_EQ(model->keyTol(), 2);
    EXPECT_EQ(model->trackOrder().size(), 36);
    EXPECT_EQ(model->trackOrder(), builtInOrder());
    EXPECT_TRUE(model->items().empty());
    EXPECT_TRUE(model->status().isEmpty());
    EXPECT_TRUE(model->recents().empty());

    // Most initial values stay in memory; these four keys alone are written at start-up. Their
    // values are checked below, so the store must agree with the model as well as contain the key.
    EXPECT_EQ(storedKeys(), QStringList({ "collapseToOneGroup", "preserveColors", "trackOrder", "useAUPitchTranspose" }));
    EXPECT_EQ(defaults->boolValue("useAUPitchTranspose"), false);
    EXPECT_EQ(defaults->boolValue("preserveColors"), false);
    EXPECT_EQ(defaults->boolValue("collapseToOneGroup"), false);
    EXPECT_EQ(defaults->stringListValue("trackOrder"), builtInOrder());
}

// Runs one table of stored values through the same steps: store, build a model, check. A value of
// the wrong type or outside the accepted set leaves the initial value in place, while some values
// are corrected and the correction is stored.
TEST_F(ModelTest, StoredValuesAreReadBackOrIgnored)
{
    // One case of the table. The store function runs before the model exists, and the check
    // function receives the store too, so a row can tell a value corrected only in memory from one
    // that was also written back.
    struct Row {
        const char* name;
        std::function<void(UserDefaults&)> store;
        std::function<void(const ZelkModel&, const UserDefaults&)> check;
    };
    // This folder is not created, so the path stands for a songs folder deleted since the last
    // run.
    const QString gone = tmp.path() + "/gone";
    const std::vector<Row> rows {
        { "keepLocatorNames as a text",
            [](UserDefaults& d) { d.setString("keepLocatorNames", "false"); },
            [](const ZelkModel& m, const UserDefaults&) { EXPECT_TRUE(m.keepLocatorNames()); } },
        { "keepLocatorNames false",
            [](UserDefaults& d) { d.setBool("keepLocatorNames", false); },
            [](const ZelkModel& m, const UserDefaults&) { EXPECT_FALSE(m.keepLocatorNames()); } },
        { "defaultGapBars negative",
            [](UserDefaults& d) { d.setInteger("defaultGapBars", -3); },
            [](const ZelkModel& m, const UserDefaults& d) {
                // A negative gap is a valid integer, so it is clamped rather than ignored: -3
                // becomes 0, not the initial value 1. The text "2" in the next row has the wrong
                // type and does fall back to 1.
                EXPECT_EQ(m.defaultGapBars(), 0);
                // The clamped value replaces -3 in the store during start-up, without a setter
                // being called.
                EXPECT_EQ(d.integerValue("defaultGapBars"), 0);
            } },
        { "defaultGapBars as a text",
            [](UserDefaults& d) { d.setString("defaultGapBars", "2"); },
            [](const ZelkModel& m, const UserDefaults&) { EXPECT_EQ(m.defaultGapBars(), 1); } },
        { "outputCount 24",
            [](UserDefaults& d) { d.setInteger("outputCount", 24); },
            [](const ZelkModel& m, const UserDefaults&) { EXPECT_EQ(m.outputCount(), 16); } },
        { "outputCount 128",
            [](UserDefaults& d) { d.setInteger("outputCount", 128); },
            [](const ZelkModel& m, const UserDefaults&) { EXPECT_EQ(m.outputCount(), 128); } },
        { "liveVersion and setBase in other spellings",
            [](UserDefaults& d) {
                // The stored names are matched with their case. "Own" is not taken for "own", so
                // the set base stays at bundled; the next row shows the spellings that count.
                d.setString("liveVersion", "Live12");
                d.setString("setBase", "Own");
            },
            [](const ZelkModel& m, const UserDefaults&) {
                EXPECT_EQ(m.liveVersion(), LiveVersion::live12);
                EXPECT_EQ(m.setBase(), ZelkModel::SetBase::bundled);
            } },
        { "liveVersion live11 and setBase own",
            [](UserDefaults& d) {
                d.setString("liveVersion", "live11");
                d.setString("setBase", "own");
            },
            [](const ZelkModel& m, const UserDefaults&) {
                EXPECT_EQ(m.liveVersion(), LiveVersion::live11);
                EXPECT_EQ(m.setBase(), ZelkModel::SetBase::own);
            } },
        { "stemsOutput s3",
            [](UserDefaults& d) { d.setString("stemsOutput", "s3"); },
            [](const ZelkModel& m, const UserDefaults&) { EXPECT_EQ(m.stemsOutput(), AudioOutput::stereo(3)); } },
        { "stemsOutput x1",
            [](UserDefaults& d) { d.setString("stemsOutput", "x1"); },
            [](const ZelkModel& m, const UserDefaults&) { EXPECT_EQ(m.stemsOutput(), AudioOutput::main()); } },
        { "stemsOutput m-1",
            [](UserDefaults& d) { d.setString("stemsOutput", "m-1"); },
            [](const ZelkModel& m, const UserDefaults&) { EXPECT_EQ(m.stemsOutput(), AudioOutput::main()); } },
        { "familyOrderPref with a twin and an own name",
            [](UserDefaults& d) { d.setStringList("familyOrderPref", { "Vocals", "Mine", "Vocals" }); },
            [](const ZelkModel& m, const UserDefaults& d) {
                // The first "Vocals" keeps its place, the second is dropped and the unknown "Mine"
                // stays. The four categories not named are then appended in their built-in order,
                // which makes six entries out of three.
                const QStringList merged { "Vocals", "Mine", "Drums / Perc", "Guitars", "Keyboards", "Synth / Aux" };
                EXPECT_EQ(m.familyOrderPref(), merged);
                // The merged list is also written back, so the store holds the completed order
                // from now on.
                EXPECT_EQ(d.stringListValue("familyOrderPref"), merged);
            } },
        { "familyOrderPref empty",
            [](UserDefaults& d) { d.setStringList("familyOrderPref", {}); },
            [](const ZelkModel& m, const UserDefaults& d) {
                EXPECT_EQ(m.familyOrderPref(), categories);
                // An empty list reads as the built-in order, but unlike the merged list above it
                // is left empty in the store.
                EXPECT_EQ(d.stringListValue("familyOrderPref"), QStringList());
            } },
        { "trackOrder empty",
            [](UserDefaults& d) { d.setStringList("trackOrder", {}); },
            [](const ZelkModel& m, const UserDefaults&) { EXPECT_EQ(m.trackOrder(), builtInOrder()); } },
        { "trackOrder and rules of the user",
            [](UserDefaults& d) {
                // A track order that is not empty is taken as it stands. The built-in stems are
                // not appended to it, in contrast to the family order.
                d.setStringList("trackOrder", { "Click", "Drums" });
                // The two maps are stored as JSON bytes, which lets a row supply content of the
                // wrong type inside a well-formed document.
                d.setData("nameColorDefault", R"({"Bass":12})");
                d.setData("noShiftByName", R"({"Bass":"yes"})");
            },
            [](const ZelkModel& m, const UserDefaults&) {
                EXPECT_EQ(m.trackOrder(), QStringList({ "Click", "Drums" }));
                EXPECT_EQ(m.nameColorDefault().value("Bass"), 12);
                // "yes" is text, not a boolean, so the map is refused and reads as empty. The
                // colour map beside it is still read, since the two are decoded apart.
                EXPECT_TRUE(m.noShiftByName().isEmpty());
            } },
        // A colour must be a whole number that int64 holds; one past it refuses the map whole
        // (and is never cast out of range on the way).
        { "nameColorDefault at and past the int64 range",
            [](UserDefaults& d) { d.setData("nameColorDefault", R"({"Bass":12,"Keys":9223372036854775807})"); },
            [](const ZelkModel& m, const UserDefaults&) {
                // 9223372036854775807 is the largest int64, and it has to arrive exactly. Reading
                // it through a double would round it up to 2^63, one more than int64 holds.
                EXPECT_EQ(m.nameColorDefault(), (ZelkModel::NameNumbers { { "Bass", 12 }, { "Keys", INT64_MAX } }));
            } },
        { "nameColorDefault past the int64 range",
            [](UserDefaults& d) { d.setData("nameColorDefault", R"({"Bass":12,"Lead Vox":333333333333333333335,"Pad":1e300})"); },
            [](const ZelkModel& m, const UserDefaults&) { EXPECT_TRUE(m.nameColorDefault().isEmpty()); } },
        { "songsFolder of a deleted folder",
            [gone](UserDefaults& d) { d.setString("songsFolder", gone); },
            [gone](const ZelkModel& m, const UserDefaults& d) {
                // A missing folder gives no songs and leaves no scan running, but its path is kept
                // both in the model and in the store instead of being cleared.
                EXPECT_TRUE(m.songs().empty());
                EXPECT_EQ(m.songsFolder(), gone);
                EXPECT_FALSE(m.scanning());
                EXPECT_EQ(d.stringValue("songsFolder"), gone);
            } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one store file. Removing it keeps a previous row's value, or the keys its
        // model wrote at start-up, from deciding this row.
        QFile::remove(defaults->filePath());
        // This has to come before the model is built, because the checks look at what start-up
        // made of the stored value.
        row.store(*defaults);
        auto model = makeModel();
        row.check(*model, *defaults);
    }
}

// Assigns each listed property once and expects its own change signal exactly once. A new
// published property needs a row here, as nothing else makes the table complete.
TEST_F(ModelTest, EveryPublishedPropertySignalsItsAssignment)
{
    using Signal = void (ZelkModel::*)();
    // Pairs a setter call with the signal that belongs to it. The signal is held as a member
    // pointer, so a renamed or removed one breaks the build instead of silently matching nothing.
    struct Row {
        const char* name;
        std::function<void(ZelkModel&)> assign;
        Signal signal;
    };
    // Shared by the rows that need a song or its id. Their lambdas capture it by copy, so the maps
    // and the set item refer to the same id.
    const Song s = song("/songs/A/A.als", "A");
    const std::vector<Row> rows {
        { "liveMode", [](ZelkModel& m) { m.setLiveMode(true); }, &ZelkModel::liveModeChanged },
        { "liveRebuildItems", [](ZelkModel& m) { m.setLiveRebuildItems({ QUuid::createUuid() }); }, &ZelkModel::liveRebuildItemsChanged },
        { "songs", [s](ZelkModel& m) { m.setSongs({ s }); }, &ZelkModel::songsChanged },
        { "versionTags", [s](ZelkModel& m) { m.setVersionTags({ { s.id, "12" } }); }, &ZelkModel::versionTagsChanged },
        { "guideKinds", [s](ZelkModel& m) { m.setGuideKinds({ { s.id, ZelkModel::GuideLaneKind::audio } }); }, &ZelkModel::guideKindsChanged },
        { "mtFlags", [s](ZelkModel& m) { m.setMtFlags({ { s.id, true } }); }, &ZelkModel::mtFlagsChanged },
        { "items", [s](ZelkModel& m) { m.setItems({ SetItem(s, 0, SongTransition::gap(1), {}, {}, false, std::nullopt) }); }, &ZelkModel::itemsChanged },
        { "addingSong", [](ZelkModel& m) { m.setAddingSong(true); }, &ZelkModel::addingSongChanged },
        { "setName", [](ZelkModel& m) { m.setSetName("Gig"); }, &ZelkModel::setNameChanged },
        { "status", [](ZelkModel& m) { m.setStatus("x"); }, &ZelkModel::statusChanged },
        { "merging", [](ZelkModel& m) { m.setMerging(true); }, &ZelkModel::mergingChanged },
        { "preparingReturns", [](ZelkModel& m) { m.setPreparingReturns(true); }, &ZelkModel::preparingReturnsChanged },
        { "songsFolder", [](ZelkModel& m) { m.setSongsFolder(QString("/x")); }, &ZelkModel::songsFolderChanged },
        { "outputFolder", [](ZelkModel& m) { m.setOutputFolder(QString("/x")); }, &ZelkModel::outputFolderChanged },
        { "templateFolder", [](ZelkModel& m) { m.setTemplateFolder(QString("/x")); }, &ZelkModel::templateFolderChanged },
        { "recents", [](ZelkModel& m) { m.setRecents({ Draft {} }); }, &ZelkModel::recentsChanged },
        { "hasCreatedSet", [](ZelkModel& m) { m.setHasCreatedSet(true); }, &ZelkModel::hasCreatedSetChanged },
        { "asProject", [](ZelkModel& m) { m.setAsProject(false); }, &ZelkModel::asProjectChanged },
        { "liveVersion", [](ZelkModel& m) { m.setLiveVersion(LiveVersion::live11); }, &ZelkModel::liveVersionChanged },
        { "useAUPitchTranspose", [](ZelkModel& m) { m.setUseAUPitchTranspose(true); }, &ZelkModel::useAUPitchTransposeChanged },
        { "preserveColors", [](ZelkModel& m) { m.setPreserveColors(true); }, &ZelkModel::preserveColorsChanged },
        { "setBase", [](ZelkModel& m) { m.setSetBase(ZelkModel::SetBase::own); }, &ZelkModel::setBaseChanged },
        { "keepLocatorNames", [](ZelkModel& m) { m.setKeepLocatorNames(false); }, &ZelkModel::keepLocatorNamesChanged },
        { "tagsInTitles", [](ZelkModel& m) { m.setTagsInTitles(false); }, &ZelkModel::tagsInTitlesChanged },
        { "defaultGapBars", [](ZelkModel& m) { m.setDefaultGapBars(3); }, &ZelkModel::defaultGapBarsChanged },
        { "templateSharesTracks", [](ZelkModel& m) { m.setTemplateSharesTracks(false); }, &ZelkModel::templateSharesTracksChanged },
        { "trackMerge", [](ZelkModel& m) { m.setTrackMerge({ { "a", "b" } }); }, &ZelkModel::trackMergeChanged },
        { "controlMerge", [](ZelkModel& m) { m.setControlMerge({ { "a", "b" } }); }, &ZelkModel::controlMergeChanged },
        { "controlOrder", [](ZelkModel& m) { m.setControlOrder({ "a" }); }, &ZelkModel::controlOrderChanged },
        { "keepSeparate", [](ZelkModel& m) { m.setKeepSeparate({ "a" }); }, &ZelkModel::keepSeparateChanged },
        { "noShiftByName", [](ZelkModel& m) { m.setNoShiftByName({ { "a", true } }); }, &ZelkModel::noShiftByNameChanged },
        { "promote", [](ZelkModel& m) { m.setPromote({ "a" }); }, &ZelkModel::promoteChanged },
        { "trackColors", [](ZelkModel& m) { m.setTrackColors({ { "a", 3 } }); }, &ZelkModel::trackColorsChanged },
        { "nameColorDefault", [](ZelkModel& m) { m.setNameColorDefault({ { "a", 3 } }); }, &ZelkModel::nameColorDefaultChanged },
        { "trackOrder", [](ZelkModel& m) { m.setTrackOrder({ "a" }); }, &ZelkModel::trackOrderChanged },
        { "familyOrderPref", [](ZelkModel& m) { m.setFamilyOrderPref({ "a" }); }, &ZelkModel::familyOrderPrefChanged },
        { "trackGroupAssign", [](ZelkModel& m) { m.setTrackGroupAssign({ { "a", "b" } }); }, &ZelkModel::trackGroupAssignChanged },
        { "memberOrderPref", [](ZelkModel& m) { m.setMemberOrderPref({ "a" }); }, &ZelkModel::memberOrderPrefChanged },
        { "collapseToOneGroup", [](ZelkModel& m) { m.setCollapseToOneGroup(true); }, &ZelkModel::collapseToOneGroupChanged },
        { "stemsOutput", [](ZelkModel& m) { m.setStemsOutput(AudioOutput::stereo(1)); }, &ZelkModel::stemsOutputChanged },
        { "clickOutput", [](ZelkModel& m) { m.setClickOutput(AudioOutput::stereo(1)); }, &ZelkModel::clickOutputChanged },
        { "guideOutput", [](ZelkModel& m) { m.setGuideOutput(AudioOutput::stereo(1)); }, &ZelkModel::guideOutputChanged },
        { "outputCount", [](ZelkModel& m) { m.setOutputCount(32); }, &ZelkModel::outputCountChanged },
        { "clickDefault", [](ZelkModel& m) { m.setClickDefault(ZelkModel::Source::audio); }, &ZelkModel::clickDefaultChanged },
        { "search", [](ZelkModel& m) { m.setSearch("a"); }, &ZelkModel::searchChanged },
        { "keyFilterOn", [](ZelkModel& m) { m.setKeyFilterOn(true); }, &ZelkModel::keyFilterOnChanged },
        { "targetPC", [](ZelkModel& m) { m.setTargetPC(4); }, &ZelkModel::targetPCChanged },
        { "keyTol", [](ZelkModel& m) { m.setKeyTol(4); }, &ZelkModel::keyTolChanged },
        { "bpmFilterOn", [](ZelkModel& m) { m.setBpmFilterOn(true); }, &ZelkModel::bpmFilterOnChanged },
        { "tagFilter", [](ZelkModel& m) { m.setTagFilter({ "a" }); }, &ZelkModel::tagFilterChanged },
        { "targetBPM", [](ZelkModel& m) { m.setTargetBPM(100); }, &ZelkModel::targetBPMChanged },
        { "bpmTol", [](ZelkModel& m) { m.setBpmTol(3); }, &ZelkModel::bpmTolChanged },
        { "controlIssue", [](ZelkModel& m) { m.setControlIssue(true); }, &ZelkModel::controlIssueChanged },
    };
    // One model serves the whole table, so assignments pile up from row to row. A row should
    // assign a value the model does not hold yet, such as 32 outputs against the initial 16,
    // because a setter may stay silent on an equal value, as the gap setter does in a later test.
    auto model = makeModel();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The spy is made anew for each row and listens to that row's signal alone. Signals from
        // building the model, from earlier rows or for other properties changed on the way are not
        // counted.
        QSignalSpy spy(model.get(), row.signal);
        row.assign(*model);
        // The count is read without running the event loop, so the signal has to be sent from
        // within the setter. A signal sent later would count as 0, one sent twice as 2.
        EXPECT_EQ(spy.count(), 1);
    }
}

// The first model lives in an inner scope and is gone before the second one is built, so the store
// is the one thing that carries the values across. Each value differs from the initial one; a
// setting that was not saved would show up as its initial value.
TEST_F(ModelTest, SettingsAreWrittenOnEveryAssignmentAndReadByTheNextModel)
{
    {
        auto model = makeModel();
        model->setAsProject(false);
        model->setLiveVersion(LiveVersion::live11);
        model->setSetBase(ZelkModel::SetBase::song1);
        model->setClickOutput(AudioOutput::stereo(5));
        model->setOutputCount(64);
        model->setClickDefault(ZelkModel::Source::audio);
        model->setTagsInTitles(false);
        model->setControlOrder({ "CLICK", "GUIDE" });
    }
    // This key is not the property's name: tagsInTitles is stored as "titles.tags". Renaming it
    // would lose what users have already stored.
    EXPECT_EQ(defaults->boolValue("titles.tags"), false);
    // An output is stored as a letter and a number, so stereo(5) becomes "s5". It is the same form
    // as the "s3" read in the table above.
    EXPECT_EQ(defaults->stringValue("clickOutput"), "s5");
    auto model = makeModel();
    EXPECT_FALSE(model->asProject());
    EXPECT_EQ(model->liveVersion(), LiveVersion::live11);
    EXPECT_EQ(model->setBase(), ZelkModel::SetBase::song1);
    EXPECT_EQ(model->clickOutput(), AudioOutput::stereo(5));
    EXPECT_EQ(model->outputCount(), 64);
    EXPECT_EQ(model->clickDefault(), ZelkModel::Source::audio);
    EXPECT_FALSE(model->tagsInTitles());
    EXPECT_EQ(model->controlOrder(), QStringList({ "CLICK", "GUIDE" }));
}

// Changing the default gap also changes set items that still carry the old default, and leaves the
// others alone. The second half checks that an assignment which ends at the current value does
// nothing.
TEST_F(ModelTest, DefaultGapChangesOnlyTheGapsThatHadTheOldDefault)
{
    auto model = makeModel();
    // The items differ in title, path and transition only, so the transition and the position in
    // the set are what can decide which one changes.
    auto item = [](const QString& title, SongTransition t) {
        return SetItem(song("/songs/" + title + ".als", title), 0, t, {}, {}, false, std::nullopt);
    };
    // The old default is 1. A and B both have it, with A first in the set; C has a gap of its own,
    // and D has the number 1 too, but as an overlap.
    model->setItems({ item("A", SongTransition::gap(1)), item("B", SongTransition::gap(1)), item("C", SongTransition::gap(2)),
        item("D", SongTransition::overlap(1, true)) });
    QSignalSpy itemsSpy(model.get(), &ZelkModel::itemsChanged);
    model->setDefaultGapBars(4);
    // The items are replaced in one step, so views hear of one change however many gaps were
    // adjusted.
    EXPECT_EQ(itemsSpy.count(), 1);
    // Only B moves from 1 to 4. A keeps its 1 although it equals the old default, because the
    // first item of the set is left out.
    const std::vector<SongTransition> expected { SongTransition::gap(1), SongTransition::gap(4), SongTransition::gap(2),
        SongTransition::overlap(1, true) };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(model->items()[i].transition, expected[i]) << i;
    EXPECT_EQ(defaults->integerValue("defaultGapBars"), 4);

    model->setDefaultGapBars(0);
    // With the key removed, a write by the next call would bring it back. That makes "nothing was
    // written" something the test can see.
    defaults->remove("defaultGapBars");
    QSignalSpy gapSpy(model.get(), &ZelkModel::defaultGapBarsChanged);
    QSignalSpy itemsSpy2(model.get(), &ZelkModel::itemsChanged);
    // -2 is clamped to 0, which the model already holds. The comparison therefore has to come
    // after the clamping, or this call would signal and write.
    model->setDefaultGapBars(-2);
    EXPECT_EQ(gapSpy.count(), 0);
    EXPECT_EQ(itemsSpy2.count(), 0);
    EXPECT_FALSE(defaults->contains("defaultGapBars"));
    EXPECT_EQ(model->defaultGapBars(), 0);
}

// Checks two values the model derives from its settings: the routing put together from three
// outputs, and whether locator names are really kept.
TEST_F(ModelTest, OutputRoutingAndLocatorNames)
{
    auto model = makeModel();
    model->setStemsOutput(AudioOutput::stereo(2));
    // Only the stems were moved; click and guide still have their initial outputs. The three stand
    // in the order stems, click, guide.
    EXPECT_EQ(model->outputRouting(), (OutputRouting { AudioOutput::stereo(2), AudioOutput::mono(2), AudioOutput::mono(3) }));
    // The setting itself is on from the start, but it has no effect with the bundled set base.
    // Switching to the own base makes it count, and turning the setting off then wins again.
    EXPECT_FALSE(model->effectiveKeepLocatorNames());
    model->setSetBase(ZelkModel::SetBase::own);
    EXPECT_TRUE(model->effectiveKeepLocatorNames());
    model->setKeepLocatorNames(false);
    EXPECT_FALSE(model->effectiveKeepLocatorNames());
}

// A store file that does not parse is set aside under a new name rather than overwritten, so its
// content can still be recovered, and the model starts with its initial values.
TEST_F(ModelTest, AnUnreadableDefaultsFileIsKeptBesideTheNewOne)
{
    writeFile(defaults->filePath(), "{ not json");
    auto model = makeModel();
    // The full list can be read again, so start-up has put a readable file in the place of the
    // broken one.
    EXPECT_EQ(defaults->stringListValue("trackOrder")->size(), 36);
    const QDir folder = QFileInfo(defaults->filePath()).dir();
    // The part of the name after "unreadable-" varies, hence the pattern. Exactly one match is
    // required before the first entry is used below.
    const QStringList aside = folder.entryList({ "user-defaults.unreadable-*.json" });
    ASSERT_EQ(aside.size(), 1);
    QFile kept(folder.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "{ not json");
}

namespace {

// Builds the whole status line, so the tests compare the prefix and the system's reason together.
// The text holds characters outside ASCII and is therefore decoded as UTF-8.
QString notSaved(const QString& reason) { return QString::fromUtf8("⚠️ Couldn't save settings: ") + reason; }

} // namespace

// Follows the store in a folder that refuses writes: reading still works, a failed write shows its
// reason in the status, and changed values hold in memory only.
TEST_F(ModelTest, AReadOnlySettingsFolderSaysWhyOnceAndTheValuesLastTheRun)
{
    const QString folder = QFileInfo(defaults->filePath()).absolutePath();
    QByteArray stored;
    // The callback prepares the file while the folder still accepts writes, which its two
    // assertions on the setters demand. It also keeps the exact bytes for the comparison below.
    const testsupport::ReadOnlyFolder readOnly(folder, [&] {
        ASSERT_TRUE(defaults->setBool("asProject", false));
        ASSERT_TRUE(defaults->setInteger("outputCount", 32));
        stored = *tressom::readFile(defaults->filePath());
    });
    // Where the folder cannot be made read-only the writes would succeed, so the test is skipped
    // instead of failing for a reason outside the model.
    if (!readOnly.ready())
        GTEST_SKIP() << "no read-only folder can be made here";

    // Start-up reads the stored values and fails to write its own: one line says why.
    auto model = makeModel();
    EXPECT_FALSE(model->asProject());
    EXPECT_EQ(model->outputCount(), 32);
    EXPECT_EQ(model->status(), notSaved(readOnly.reason()));

    // A change the folder does not take holds for this run; the file is as it was.
    model->setStatus(QString());
    // The status was cleared just before, so the message expected below must come from these two
    // assignments and not be left over from start-up.
    model->setPreserveColors(true);
    model->setOutputCount(64);
    EXPECT_TRUE(model->preserveColors());
    EXPECT_EQ(model->outputCount(), 64);
    EXPECT_EQ(model->status(), notSaved(readOnly.reason()));
    EXPECT_EQ(*tressom::readFile(defaults->filePath()), stored);
    // A new store object reads the file itself. It finds 32 while the model says 64, so the change
    // was kept in memory alone.
    EXPECT_EQ(UserDefaults(defaults->filePath()).integerValue("outputCount"), 32);

    // A view's own key in the model's store reports the same way.
    model->setStatus(QStringLiteral("✅ Created"));
    // This write goes straight to the store, past the model's setters. The model still learns that
    // it failed, and the message replaces the "Created" status.
    EXPECT_FALSE(model->defaults().setString("recentsWindow", "week"));
    EXPECT_EQ(model->status(), notSaved(readOnly.reason()));
}

// Same promise as with the read-only folder, but here the first writes succeed and the disk fills
// up afterwards. A save that emptied the file before writing would lose the old settings, and the
// byte comparison at the end would show it.
TEST_F(ModelTest, AFullDiskSaysWhyAndTheValueLastsTheRun)
{
    const QString folder = tmp.path() + QStringLiteral("/small disk");
    // Declared before the store and the model on purpose: locals are destroyed in reverse order,
    // so the disk goes last, after both users of its files.
    const testsupport::SmallDisk disk(folder, "256k");
    if (!disk.mounted())
        GTEST_SKIP() << "no small disk can be mounted here: " << disk.error().toStdString();
    UserDefaults store(folder + QStringLiteral("/tressom/user-defaults.json"));
    // Takes the fixture's environment and swaps the store alone. The environment holds a plain
    // pointer, so the store has to outlive the model.
    ZelkModel::Environment env = environment();
    env.defaults = &store;
    ZelkModel model(env);
    // An empty status shows that the start-up writes succeeded. The next line depends on it, since
    // it dereferences the content of the file they created.
    EXPECT_TRUE(model.status().isEmpty());
    const QByteArray before = *tressom::readFile(store.filePath());

    // Fill the disk to its last byte.
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/filler")).constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray block(4096, 'f');
    // A write may take just part of a block when little space is left, so the loop goes on until a
    // call writes nothing or fails. Stopping at the first short write could leave room for a small
    // settings file.
    while (::write(fd, block.constData(), size_t(block.size())) > 0) { }
    ::close(fd);

    model.setAsProject(false);
    model.setTrackOrder({ "drums", "bass" });
    EXPECT_FALSE(model.asProject());
    EXPECT_EQ(model.trackOrder(), QStringList({ "drums", "bass" }));
    // The reason is the system's text for ENOSPC, passed on unchanged behind the usual prefix.
    EXPECT_EQ(model.status(), notSaved(QStringLiteral("No space left on device")));
    EXPECT_EQ(*tressom::readFile(store.filePath()), before);
    // Read afresh from the file, the store has no "asProject" at all: the failed write left
    // neither a new key nor a partly written file.
    EXPECT_FALSE(UserDefaults(store.filePath()).contains("asProject"));
}
