// Template choice, the header line, the template maps per template file, the preview and the
// refused-target pass.
#include "ModelTestSupport.h"
#include "support/LiveSetBuilder.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <atomic>

using namespace modeltest;
using ALSMerger::TemplateTarget;

namespace {

// Supplies the two inputs these tests need: a real template file that holds a group, and set items
// that only name a song file. The items' files are not written to disk, so the tests lean on paths
// and not on file contents.
class TemplateTest : public ModelTest {
protected:
    // A template set with one group track, so the preview runs.
    QString groupedTemplate(const QString& name)
    {
        // The audio track is created with the group's id as its parent, which makes it a member of
        // the group. Without a group in the file, ownTemplateHasGroups() would be false and a
        // preview refresh would start no read.
        testsupport::LiveSetBuilder b;
        auto& band = b.group("Band");
        b.audio("Bass", band.id);
        return b.write(tmp.path() + QLatin1Char('/') + name);
    }
    SetItem item(const QString& name)
    {
        // For "Two" the song's path is "Two.als" directly in the temporary folder. The same path
        // is the key of the per-song template maps, so a test that looks up a song's map has to
        // build it the same way.
        return SetItem(song(tmp.path() + QLatin1Char('/') + name + QStringLiteral(".als"), name), 0, SongTransition::gap(1), QString(), {},
            false, std::nullopt);
    }
};

// One row carries the given name as both id and name, so a test can tell which of several reads
// delivered the preview the model now holds.
ALSMerger::TemplatePreview previewNamed(const QString& name)
{
    ALSMerger::TemplatePreview p;
    ALSMerger::TemplatePreview::Row row;
    row.id = name;
    row.name = name;
    p.rows.push_back(row);
    return p;
}

// The song index counts from zero while the notices count from one, so placement(1, true) is a
// refusal in "song 2". Passing no wanted name makes the notice say "that track" in place of "Bass
// Amp".
ALSMerger::Placement placement(int64_t song, bool refused, bool perSong = false, std::optional<QString> wanted = QStringLiteral("Bass Amp"))
{
    ALSMerger::Placement p;
    p.song = song;
    p.source = QStringLiteral("Bass");
    p.name = QStringLiteral("Bass");
    p.refused = refused;
    p.perSong = perSong;
    p.wanted = wanted;
    return p;
}

} // namespace

TEST_F(TemplateTest, ChoosingAndTheHeaderLine)
{
    auto model = makeModel();
    EXPECT_EQ(model->templateHeaderText(), QStringLiteral("Choose a Live Set to build on, or a project folder with an AbleSet folder in it"));
    const QString show = tmp.path() + QStringLiteral("/Show");
    QDir().mkpath(show);
    // The fake panels answer from this queue, so chooseTemplate() gets the folder without a
    // dialog. The folder exists on disk by then.
    panels->files = { show };
    model->chooseTemplate();
    EXPECT_EQ(model->templateFolder(), show);
    EXPECT_TRUE(model->status().isEmpty()) << "no status on the bundled base";
    EXPECT_EQ(defaults->stringValue(QStringLiteral("templateFolder")), show);

    // The capital extension checks that a Live Set is recognised whatever its case. Choosing a
    // file also switches the base to the own template, while choosing a folder leaves the base
    // alone.
    panels->files = { tmp.path() + QStringLiteral("/Template.ALS") };
    model->chooseTemplate();
    EXPECT_EQ(model->ownTemplate(), tmp.path() + QStringLiteral("/Template.ALS"));
    EXPECT_EQ(model->setBase(), ZelkModel::SetBase::own);

    // With an own template in place, a chosen folder supplies only the AbleSet material. That
    // split is what the status line has to tell the user, and the reason the same choice gave no
    // status on the bundled base.
    model->setOwnTemplate(tmp.path() + QStringLiteral("/Template.als"));
    panels->files = { show };
    model->chooseTemplate();
    EXPECT_EQ(model->status(), QStringLiteral("AbleSet material now comes from Show. Sets are still built on Template.als."));
    EXPECT_EQ(model->templateHeaderText(), QStringLiteral("Sets are built on Template.als. AbleSet material comes from Show."));

    // Clearing works in two steps. The first call returns the base to the bundled one and keeps
    // the folder; the second drops the folder together with its stored value.
    model->clearTemplateFolder();
    EXPECT_EQ(model->setBase(), ZelkModel::SetBase::bundled);
    EXPECT_EQ(model->templateFolder(), show);
    model->clearTemplateFolder();
    EXPECT_EQ(model->templateFolder(), std::nullopt);
    EXPECT_FALSE(defaults->stringValue(QStringLiteral("templateFolder")));
}

TEST_F(TemplateTest, MapsFollowTheOwnTemplate)
{
    auto model = makeModel();
    model->setItems({ item("One"), item("Two") });
    // No song number means the shared map, which applies to the whole set. Here it lives in memory
    // only, because stored maps are filed under the path of the own template.
    model->setTemplateTarget(QStringLiteral("Bass"), TemplateTarget::leaveOut(), std::nullopt);
    EXPECT_EQ(model->templateMap().size(), 1);
    EXPECT_FALSE(defaults->dictionaryValue(QStringLiteral("templateMaps"))) << "nothing stored without an own template";

    const QString t1 = tmp.path() + QStringLiteral("/T1.als");
    const QString t2 = tmp.path() + QStringLiteral("/T2.als");
    model->setOwnTemplate(t1);
    // Setting an own template replaces the maps in memory with the ones stored for it. The Bass
    // entry made before there was a template is therefore not carried over into T1.
    EXPECT_TRUE(model->templateMap().isEmpty()) << "T1's stored maps, none yet";
    model->setTemplateTarget(QStringLiteral("Bass"), TemplateTarget::track(QStringLiteral("row 1")), std::nullopt);
    // Song numbers count from one, so 2 means the second item, "Two", and the entry lands under
    // the path of Two.als in the per-song maps.
    model->setTemplateTarget(QStringLiteral("Pad"), TemplateTarget::stay(), 2);
    model->setOwnTemplate(t2);
    EXPECT_TRUE(model->templateMap().isEmpty() && model->templateSongMaps().isEmpty());
    // Going to T2 and back shows that both maps of T1, the shared one and the per-song one, were
    // stored as they were changed and not lost when T2's empty maps took their place.
    model->setOwnTemplate(t1);
    EXPECT_EQ(model->templateMap(), (ZelkModel::TemplateMap { { QStringLiteral("Bass"), TemplateTarget::track(QStringLiteral("row 1")) } }));
    const QString two = tmp.path() + QStringLiteral("/Two.als");
    EXPECT_EQ(model->templateSongMaps(), (ZelkModel::TemplateSongMaps { { two, { { QStringLiteral("Pad"), TemplateTarget::stay() } } } }));
    // A later model reads them back for the same template.
    writeFile(t1);
    // The second model shares only the defaults and the template now on disk with the first, so
    // equal maps mean that both the choice of T1 and its shared map were stored.
    EXPECT_EQ(makeModel()->templateMap(), model->templateMap());

    // Song 0 or past the count changes the shared map; the last entry of a song takes the song.
    model->setTemplateTarget(QStringLiteral("Keys"), TemplateTarget::leaveOut(), 0);
    // The set has two items, so only 1 and 2 name a song. Both 0 and 3 fall back to the shared
    // map, which now holds Bass, Keys and Lead.
    model->setTemplateTarget(QStringLiteral("Lead"), TemplateTarget::leaveOut(), 3);
    EXPECT_TRUE(model->templateMap().contains(QStringLiteral("Keys")) && model->templateMap().contains(QStringLiteral("Lead")));
    // No target removes the entry. Pad was the only name in the map of "Two", so the song's own
    // key goes too and no empty map is left behind.
    model->setTemplateTarget(QStringLiteral("Pad"), std::nullopt, 2);
    EXPECT_TRUE(model->templateSongMaps().isEmpty());

    model->setOwnTemplate(std::nullopt);
    EXPECT_TRUE(model->templateMap().isEmpty());
    // The three entries are Bass, Keys and Lead. Clearing the template empties the map in memory
    // without writing that emptiness back under T1, so choosing T1 again would bring them back.
    EXPECT_EQ(model->loadTemplateMap(t1).size(), 3) << "clearing the template keeps what is stored";
}

TEST_F(TemplateTest, UnreadableStoredMapsReadAsEmpty)
{
    const QString t1 = tmp.path() + QStringLiteral("/T1.als");
    // Each value sits under the path that is looked up, so the lookup succeeds and the decoding
    // has to fail. The last one is valid JSON, but its target names two cases at once, which
    // leaves no single meaning.
    const struct {
        const char* what;
        QVariantMap stored;
    } cases[] = {
        { "a value that is not data", { { t1, QVariant(5) } } },
        { "not JSON", { { t1, QStringLiteral("{nope") } } },
        { "two case members", { { t1, QStringLiteral(R"({"Bass": {"stay": {}, "leaveOut": {}}})") } } },
    };
    for (const auto& c : cases) {
        defaults->setDictionary(QStringLiteral("templateMaps"), c.stored);
        auto model = makeModel();
        // loadTemplateMap() takes the path as an argument, so no own template has to be set for
        // this check.
        EXPECT_TRUE(model->loadTemplateMap(t1).isEmpty()) << c.what;
    }
}

TEST_F(TemplateTest, OnlyTheNewestPreviewLands)
{
    // The semaphore starts without permits, so the first read blocks until the test releases one.
    // The reader runs on another thread, hence the atomic counter, and both objects are shared so
    // that the lambda's copies stay valid however the test ends.
    auto gate = std::make_shared<QSemaphore>(0);
    auto calls = std::make_shared<std::atomic<int>>(0);
    ZelkModel::Environment env = environment();
    env.readTemplatePreview = [gate, calls](const QString&, const std::vector<ALSMerger::SongSpec>&, const ZelkModel::TemplateMap&, bool) {
        // The increment returns the old count, so the reads are numbered from zero: 0 waits at the
        // gate, 1 answers at once with "newer", and 2 reports that the template could not be read.
        const int call = (*calls)++;
        if (call == 0) {
            gate->acquire();
            return std::optional(previewNamed(QStringLiteral("older")));
        }
        if (call == 2)
            return std::optional<ALSMerger::TemplatePreview>();
        return std::optional(previewNamed(QStringLiteral("newer")));
    };
    // The model is declared before the guard below. Locals are destroyed in reverse order, so the
    // gate opens first and the model's destructor then finds no read stuck.
    ZelkModel model(env);
    // A failed check must not leave a read blocked while the model waits for its pool.
    const auto open = qScopeGuard([gate] { gate->release(2); });
    model.setOwnTemplate(groupedTemplate(QStringLiteral("Template.als")));
    model.setSetBase(ZelkModel::SetBase::own);
    // A refresh reads only when the template has groups. If this failed, the waits below would run
    // to their time limit, so the test stops here.
    ASSERT_TRUE(model.ownTemplateHasGroups());

    model.refreshTemplatePreview();
    EXPECT_TRUE(model.previewingTemplate());
    // The older read is under way before the newer one starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *calls == 1; }, 20000));
    model.refreshTemplatePreview();
    // The older read is still blocked at this point. The flag turning false shows that it follows
    // the newest request only and not the number of reads still running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *calls == 2 && !model.previewingTemplate(); }, 20000));
    // Now the older read finishes last. Waiting for all work gives its result the chance to
    // arrive, so the check that "newer" is still there means the late result was dropped.
    gate->release();
    ASSERT_TRUE(waitForWork(model));
    ASSERT_TRUE(model.templatePreview());
    EXPECT_EQ(model.templatePreview()->rows.front().name, QStringLiteral("newer"));

    // An unreadable template gives no preview.
    model.refreshTemplatePreview();
    // This is call 2, which returns nothing. The earlier "newer" preview has to go as well, or the
    // page would show rows of a template that can no longer be read.
    ASSERT_TRUE(waitForWork(model));
    EXPECT_FALSE(model.templatePreview());
    EXPECT_FALSE(model.previewingTemplate());

    // Setting the switch to its value starts nothing.
    model.setTemplateSharesTracks(true);
    EXPECT_FALSE(model.previewingTemplate());
    // Three refreshes made three reads. A fourth call would mean that setting the switch to the
    // value it already had started one.
    EXPECT_EQ(*calls, 3);
}

TEST_F(TemplateTest, ARefreshWithoutGroupsDropsTheReadUnderWay)
{
    // The gate holds the single read open while the base changes, so its result arrives after the
    // model has stopped wanting a preview.
    auto gate = std::make_shared<QSemaphore>(0);
    ZelkModel::Environment env = environment();
    env.readTemplatePreview = [gate](const QString&, const std::vector<ALSMerger::SongSpec>&, const ZelkModel::TemplateMap&, bool) {
        gate->acquire();
        return std::optional(previewNamed(QStringLiteral("stale")));
    };
    ZelkModel model(env);
    const auto open = qScopeGuard([gate] { gate->release(2); });
    model.setOwnTemplate(groupedTemplate(QStringLiteral("Template.als")));
    model.setSetBase(ZelkModel::SetBase::own);
    model.refreshTemplatePreview();
    EXPECT_TRUE(model.previewingTemplate());
    // The bundled base takes the grouped template out of use. The refresh that follows starts no
    // read, yet it must still make the blocked one outdated.
    model.setSetBase(ZelkModel::SetBase::bundled);
    model.refreshTemplatePreview();
    EXPECT_FALSE(model.previewingTemplate());
    // Only after the flag has been checked is the read let go. Its "stale" rows must not land,
    // although no newer read exists to replace them.
    gate->release();
    ASSERT_TRUE(waitForWork(model));
    EXPECT_FALSE(model.templatePreview());
}

TEST_F(TemplateTest, RefusedPlacements)
{
    // A refusal in some songs keeps the shared target and gives those songs a "stay" entry of
    // their own. A refusal in every song drops the shared target, and no song entries are needed.
    // With a single song the notice names it and does not say "every song".
    const struct {
        const char* what;
        int songs;
        std::vector<ALSMerger::Placement> placements;
        bool sharedKept;
        // Song numbers as the user sees them: refusals at indexes 1 and 3 give 2 and 4.
        QList<int> staying;
        QString notice;
    } cases[] = {
        { "songs 2 and 4 of three", 4, { placement(1, true), placement(2, false), placement(3, true) }, true, { 2, 4 },
            "Bass went back in songs 2, 4: they already have something on Bass Amp. Two parts of one song can't share a track." },
        { "every song", 3, { placement(0, true), placement(1, true), placement(2, true) }, false, {},
            "Bass went back: every song already has something on Bass Amp. Two parts of one song can't share a track." },
        { "one song", 1, { placement(0, true, false, std::nullopt) }, false, {},
            "Bass went back in song 1: it already has something on that track. Two parts of one song can't share a track." },
    };
    for (const auto& c : cases) {
        auto model = makeModel();
        std::vector<SetItem> items;
        for (int i = 0; i < c.songs; ++i)
            items.push_back(item(QStringLiteral("Song %1").arg(i + 1)));
        model->setItems(items);
        // The shared map holds the target that the placements report on, so reverting has
        // something to keep or remove.
        model->setTemplateMap({ { QStringLiteral("Bass"), TemplateTarget::track(QStringLiteral("amp")) } });
        model->revertRefusedPlacements(c.placements);
        EXPECT_EQ(model->templateMap().contains(QStringLiteral("Bass")), c.sharedKept) << c.what;
        // Looking up a missing name gives a default-made target, which could itself equal "stay".
        // The extra contains() check counts only songs that really hold an entry.
        QList<int> staying;
        for (int i = 0; i < c.songs; ++i)
            if (model->templateSongMaps().value(items[size_t(i)].song.id.toLocalFile()).value(QStringLiteral("Bass")) == TemplateTarget::stay()
                && model->templateSongMaps().value(items[size_t(i)].song.id.toLocalFile()).contains(QStringLiteral("Bass")))
                staying.append(i + 1);
        EXPECT_EQ(staying, c.staying) << c.what;
        EXPECT_EQ(model->templateNotice(), c.notice) << c.what;
    }

    // Targets from the songs' own maps leave those maps.
    auto model = makeModel();
    model->setItems({ item("One"), item("Two") });
    model->setTemplateTarget(QStringLiteral("Bass"), TemplateTarget::track(QStringLiteral("amp")), 2);
    // The refused target came from the map of song 2, so that entry is removed and not replaced by
    // "stay". The accepted placement in song 1 leaves nothing behind.
    model->revertRefusedPlacements({ placement(1, true, true), placement(0, false) });
    EXPECT_TRUE(model->templateSongMaps().isEmpty());
}
