// The Build command before its task: refusals, the output folder, the names of what is written,
// and the options the set build receives.
#include "model/ModelBuildTestSupport.h"

#include "setbuild/SetTemplate.h"
#include "document/SetTitles.h"

using namespace modeltest;

namespace {

// A reported Live version against the chooser; Live mode and the connection must both be on
// for the check to be made.
TEST_F(BuildTest, LiveVersionCheck)
{
    // An empty refusal means the build has to go through; otherwise it is the exact status the
    // refused build leaves.
    struct Case {
        bool liveMode;
        bool connected;
        std::optional<QString> reported;
        LiveVersion chooser;
        QString refusal;
    };
    const QString to11 = QStringLiteral("⚠️ You're connected to Live 12 but the chooser is on Live 11. Switch the chooser, then build.");
    const QString to12 = QStringLiteral("⚠️ You're connected to Live 11 but the chooser is on Live 12. Switch the chooser, then build.");
    // The first three rows pair a mismatch with its refusal. A reported "10.1" gets the Live 11
    // text, so versions below 12 are named as Live 11. "Live 12" and no reported version let the
    // build go ahead even though the chooser is on Live 11: a version that can't be read as a
    // number refuses nothing. The last two rows repeat the first mismatch with Live mode or the
    // connection off.
    const Case cases[] = {
        { true, true, QStringLiteral("12.1.5"), LiveVersion::live11, to11 },
        { true, true, QStringLiteral("10.1"), LiveVersion::live12, to12 },
        { true, true, QStringLiteral("11.3.2"), LiveVersion::live12, to12 },
        { true, true, QStringLiteral("12.0"), LiveVersion::live12, QString() },
        { true, true, QStringLiteral("Live 12"), LiveVersion::live11, QString() },
        { true, true, QStringLiteral(""), LiveVersion::live11, QString() },
        { true, true, std::nullopt, LiveVersion::live11, QString() },
        { false, true, QStringLiteral("12.1.5"), LiveVersion::live11, QString() },
        { true, false, QStringLiteral("12.1.5"), LiveVersion::live11, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported.value_or(QStringLiteral("(none)")).toStdString() + (c.liveMode ? " live mode" : "")
            + (c.connected ? " connected" : ""));
        // The Live double belongs to the fixture and outlives each case, so the connection and the
        // reported version are both set afresh here.
        live->isConnected = c.connected;
        live->heldScene = ZelkModelEnvironment::LiveLink::Scene { c.reported, std::nullopt };
        // The builder double is not renewed between cases and its call count keeps growing, so
        // each case compares with the count it started from.
        const int before = capture->calls;
        auto model = buildModel();
        model->setLiveVersion(c.chooser);
        model->setLiveMode(c.liveMode);
        // Set last, after the setters above, so a refusal found later can only have been written
        // by the build itself.
        model->setStatus(QStringLiteral("before"));
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(buildAndWait(*model));
            EXPECT_EQ(capture->calls, before + 1);
        } else {
            // A refusal is decided before build() returns: the status is read straight away
            // without waiting, no merge is running and the set build was not called.
            model->build();
            EXPECT_EQ(model->status(), c.refusal);
            EXPECT_FALSE(model->merging());
            EXPECT_EQ(capture->calls, before);
        }
    }
}

// An own template is checked when the set is based on it: first that it is there and its details
// are known, then that its Live version agrees with the chooser. Both refusals come from build()
// itself, before any task starts.
TEST_F(BuildTest, OwnTemplateCheck)
{
    const QString missing = QStringLiteral("⚠️ Your template isn't where it was. Choose it again in Settings, Layout.");
    const QString template12 = tmp.path() + QStringLiteral("/Template.als");
    // A real set is written so that the rows using this path get past the check that the file
    // exists.
    testsupport::LiveSetBuilder().write(template12);
    struct Case {
        ZelkModel::SetBase base;
        std::optional<QString> path;
        std::optional<LiveVersion> saved;
        LiveVersion chooser;
        QString refusal;
    };
    // The third row has its file but no stored details, and that counts as missing too. Rows four
    // and five use the same file with different stored versions and get different texts, so the
    // version comes from the stored details and not from the file. The last two rows keep a path
    // to a file that is gone, which does no harm because the set is not based on the own template.
    const Case cases[] = {
        { ZelkModel::SetBase::own, std::nullopt, std::nullopt, LiveVersion::live12, missing },
        { ZelkModel::SetBase::own, tmp.path() + QStringLiteral("/Gone.als"), LiveVersion::live12, LiveVersion::live12, missing },
        { ZelkModel::SetBase::own, template12, std::nullopt, LiveVersion::live12, missing },
        { ZelkModel::SetBase::own, template12, LiveVersion::live11, LiveVersion::live12,
            QStringLiteral("⚠️ Your template was saved by Live 11 and this set is for Live 12. Switch the chooser, or choose a "
                           "template saved by that Live.") },
        { ZelkModel::SetBase::own, template12, LiveVersion::live12, LiveVersion::live11,
            QStringLiteral("⚠️ Your template was saved by Live 12 and this set is for Live 11. Switch the chooser, or choose a "
                           "template saved by that Live.") },
        { ZelkModel::SetBase::own, template12, LiveVersion::live12, LiveVersion::live12, QString() },
        { ZelkModel::SetBase::song1, tmp.path() + QStringLiteral("/Gone.als"), std::nullopt, LiveVersion::live12, QString() },
        { ZelkModel::SetBase::bundled, tmp.path() + QStringLiteral("/Gone.als"), std::nullopt, LiveVersion::live11, QString() },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        auto model = buildModel();
        model->setLiveVersion(c.chooser);
        model->setSetBase(c.base);
        model->setOwnTemplate(c.path);
        // The second member of the details is the list of the template's groups. It is left empty
        // because this check depends on the version alone.
        model->setOwnTemplateInfo(c.saved ? std::optional<SetTemplate::Info>(SetTemplate::Info { *c.saved, {} }) : std::nullopt);
        model->setStatus(QStringLiteral("before"));
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(buildAndWait(*model));
            // The success mark is tested as well as the end of the build, since buildAndWait also
            // returns true for a build that ended in a failure.
            EXPECT_TRUE(model->status().startsWith(QStringLiteral("✅"))) << model->status().toStdString();
        } else {
            model->build();
            EXPECT_EQ(model->status(), c.refusal);
            EXPECT_FALSE(model->merging());
        }
    }
}

// A Live 11 set refuses the Live 12 songs of the running order by name, after the template
// checks, and writes nothing; a song whose version is not known yet has its root tag read then.
TEST_F(BuildTest, ALive11SetRefusesLive12Songs)
{
    // A and C get real Live 12 sets on disk. The second case needs the one for C, whose version
    // has to be read from the file during the build.
    for (const QString& title : { QStringLiteral("A"), QStringLiteral("C") }) {
        const QString set = tmp.path() + QStringLiteral("/Songs/%1/%1.als").arg(title);
        QDir().mkpath(QFileInfo(set).absolutePath());
        testsupport::LiveSetBuilder(testsupport::Spelling::live12).write(set);
    }
    const QString refusal
        = QStringLiteral("⚠️ A and C are Live 12 songs. A Live 11 set can't take them: remove them or switch to Live 12.");
    const QStringList nothingWritten;

    struct Case {
        const char* what;
        // The songs whose versions the library knows before the build.
        QStringList known;
    };
    // Both cases must end in the same refusal. They differ in what the model can say before the
    // build: with C unknown, the switch to Live 11 can name A alone.
    const Case cases[] = { { "all known", { "A", "B", "C" } }, { "C not known yet", { "A", "B" } } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = buildModel({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
        // The tags are keyed by song id and hold the major version as text: "11" for B and "12"
        // for the others. A song that is not in the map counts as not known yet.
        ZelkModel::UrlTexts tags;
        for (const SetItem& item : model->items())
            if (c.known.contains(item.song.title))
                tags.insert(item.song.id, item.song.title == QStringLiteral("B") ? QStringLiteral("11") : QStringLiteral("12"));
        model->setVersionTags(tags);

        // Taken before the refusal, to show afterwards that a refused build adds nothing to the
        // recent drafts.
        const std::vector<Draft> recents = model->recents();
        model->setLiveVersion(LiveVersion::live11);
        // Before the build the list holds just the songs whose stored tag says they are too new.
        // With C known that is A and C, without it A alone, and the status written by the switch
        // follows the same list.
        const QStringList tooNew = c.known.contains(QStringLiteral("C")) ? QStringList { "A", "C" } : QStringList { "A" };
        EXPECT_EQ(model->tooNewItemTitles(), tooNew);
        EXPECT_EQ(model->status(), ZelkModel::tooNewItemsText(tooNew)) << "the switch names them";
        model->build();
        // The text names A and C in both cases, so in the second one the build must have looked up
        // the version of C before it refused.
        EXPECT_EQ(model->status(), refusal);
        EXPECT_FALSE(model->merging());
        EXPECT_EQ(capture->calls, 0);
        // Neither the output folder nor the work folders hold anything, so the refusal comes
        // before the build creates its first folder.
        EXPECT_EQ(QDir(output).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), nothingWritten);
        EXPECT_TRUE(workFolders().isEmpty());
        EXPECT_EQ(model->recents(), recents);
        // Item 2 is C. Its version is stored in the model by the refused build, so from here on
        // the model knows it is too new without another build.
        EXPECT_EQ(model->versionTags().value(model->items()[2].song.id), QStringLiteral("12"));
        EXPECT_TRUE(model->isTooNew(model->items()[2].song));

        // The same model builds once the chooser is on Live 12, which shows that the refusal left
        // no state behind that blocks a later build.
        model->setLiveVersion(LiveVersion::live12);
        EXPECT_TRUE(model->tooNewItemTitles().isEmpty());
        EXPECT_TRUE(buildAndWait(*model));
        EXPECT_TRUE(model->status().startsWith(QStringLiteral("✅"))) << model->status().toStdString();
        // The builder double and the output folder are shared by both cases. Without this reset
        // the second case would fail its checks for zero calls and an empty folder.
        capture->calls = 0;
        QDir(output).removeRecursively();
        QDir().mkpath(output);
    }

    // An own template of another Live is named first.
    auto model = buildModel({ QStringLiteral("A") });
    // Song A is too new for the Live 11 chooser and, a few lines on, the own template is missing
    // as well. Both refusals apply, so the status shows which check runs first.
    model->setVersionTags({ { model->items()[0].song.id, QStringLiteral("12") } });
    model->setLiveVersion(LiveVersion::live11);
    model->setSetBase(ZelkModel::SetBase::own);
    model->build();
    EXPECT_EQ(model->status(), QStringLiteral("⚠️ Your template isn't where it was. Choose it again in Settings, Layout."));
}

// Names are joined with commas and a final "and", without a comma before it: A, C and D. The
// refusal built on them switches between "is a Live 12 song" with "it" and "are Live 12 songs"
// with "them" according to the number of names.
TEST(BuildText, NamesInProse)
{
    const struct {
        QStringList names;
        QString prose;
        QString tooNew;
    } cases[] = {
        { {}, "", "" },
        { { "A" }, "A", "⚠️ A is a Live 12 song. A Live 11 set can't take it: remove it or switch to Live 12." },
        { { "A", "C" }, "A and C", "⚠️ A and C are Live 12 songs. A Live 11 set can't take them: remove them or switch to Live 12." },
        { { "A", "C", "D" }, "A, C and D",
            "⚠️ A, C and D are Live 12 songs. A Live 11 set can't take them: remove them or switch to Live 12." },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZelkModel::namesInProse(c.names), c.prose);
        // With no names only the prose is checked; the refusal has no meaning for an empty list,
        // so its text is not pinned here.
        if (!c.names.isEmpty())
            EXPECT_EQ(ZelkModel::tooNewItemsText(c.names), c.tooNew);
    }
}

// An empty running order, and a second click while a build runs, report nothing and start nothing.
TEST_F(BuildTest, NothingToBuildOrAlreadyBuilding)
{
    // The model has no items. The status set beforehand must survive, because an empty running
    // order is passed over silently and is not an error.
    auto empty = buildModel({});
    empty->setStatus(QStringLiteral("before"));
    empty->build();
    EXPECT_EQ(empty->status(), QStringLiteral("before"));
    EXPECT_FALSE(empty->merging());

    // The builder double stops inside the set build until it is released, and its holding flag
    // tells the test that it got there. This keeps the first build running for as long as the
    // second click needs.
    capture->hold = true;
    auto model = buildModel();
    model->build();
    ASSERT_TRUE(testsupport::waitUntil([&] { return capture->holding.load(); }, 20000));
    // The progress text of the running build. The second click must not replace it with anything,
    // not even a refusal.
    const QString status = model->status();
    model->build();
    EXPECT_EQ(model->status(), status);
    capture->release = true;
    ASSERT_TRUE(testsupport::waitUntil([&] { return !model->merging(); }, 20000));
    // Counted after the first build has ended, so a second build that had been queued behind it
    // and run would show up as well.
    EXPECT_EQ(capture->calls, 1);
}

// A deleted output folder is asked for again; cancelling keeps the old path and reports nothing,
// while the return plan was remembered before the question.
TEST_F(BuildTest, MissingOutputFolderIsAskedFor)
{
    auto model = buildModel();
    const QString gone = tmp.path() + QStringLiteral("/Deleted");
    // The folder is set on the model but never created on disk, which is the state after the user
    // deleted it.
    model->setOutputFolder(gone);
    // The signature is the key under which the return plan is remembered; the same text is used
    // below to read the plan back.
    model->setCurrentReturnSignature(QStringLiteral("A.als|;B.als|"));
    model->setFinalReturns({ ZelkModel::FinalReturn { QUuid::createUuid(), QStringLiteral("A-Reverb"), QStringLiteral("AudioOut/Main"),
        QStringLiteral("Main"), false } });
    model->setStatus(QStringLiteral("before"));
    // No folder is queued in the panels double, so the question it is asked counts as cancelled.
    // The plan is passed explicitly, which is what makes the build remember it.
    model->build(ALSMerger::ReturnPlan {});
    EXPECT_EQ(panels->messages, QStringList { QStringLiteral("Choose where merged sets are saved") });
    EXPECT_EQ(model->outputFolder(), std::optional<QString>(gone));
    EXPECT_EQ(model->status(), QStringLiteral("before"));
    EXPECT_FALSE(model->merging());
    EXPECT_TRUE(model->savedReturnPlan(QStringLiteral("A.als|;B.als|")).has_value());

    const QString chosen = tmp.path() + QStringLiteral("/Chosen");
    QDir().mkpath(chosen);
    // The queued folder is the answer to the next question. One answered build then has to store
    // the folder in the model and in the user defaults, and already write its own set there.
    panels->folders.push_back(chosen);
    ASSERT_TRUE(buildAndWait(*model));
    EXPECT_EQ(model->outputFolder(), std::optional<QString>(chosen));
    EXPECT_EQ(defaults->stringValue(QStringLiteral("outputFolder")), std::optional<QString>(chosen));
    EXPECT_TRUE(QFileInfo::exists(chosen + QStringLiteral("/Setlist Project/Setlist.als")));
}

// The set name as typed goes into the status and the set build; the files are named after its
// file-safe form.
TEST_F(BuildTest, NamesOfWhatIsWritten)
{
    // Progress is the status during the build, file is the path below the output folder, and
    // merged is the name the set build receives. Packing stands for a build that was given a zip
    // path.
    struct Case {
        QString setName;
        bool asProject;
        bool packing;
        int entries;
        QString progress;
        QString file;
        QString merged;
    };
    // Blanks are a typed name, so the status and the set build keep them as they are. They leave
    // nothing to name a file after, so the files fall back to "Setlist".
    const QString blanks = QStringLiteral("   ");
    // A slash becomes an underscore in the file name, while control characters are dropped: "Gig",
    // a control character, a tab, "Night" and a null give GigNight.als. With the project option
    // off the progress counts songs instead of naming a project. The last row has that option off
    // too, but packing builds a project all the same.
    const Case cases[] = {
        { QStringLiteral("Encore / Late"), true, false, 2, QStringLiteral("Building “Encore / Late Project”…"),
            QStringLiteral("Encore _ Late Project/Encore _ Late.als"), QStringLiteral("Encore / Late") },
        { QString(), true, false, 2, QStringLiteral("Building “Setlist Project”…"), QStringLiteral("Setlist Project/Setlist.als"),
            QStringLiteral("Setlist") },
        { blanks, true, false, 2, QStringLiteral("Building “") + blanks + QStringLiteral(" Project”…"),
            QStringLiteral("Setlist Project/Setlist.als"), blanks },
        { QStringLiteral("Gig\u0001\tNight\u0000"), false, false, 2, QStringLiteral("Zelking 2 songs…"), QStringLiteral("GigNight.als"),
            QStringLiteral("Gig\u0001\tNight\u0000") },
        { QStringLiteral("Gig"), false, false, 5, QStringLiteral("Zelking 5 songs…"), QStringLiteral("Gig.als"), QStringLiteral("Gig") },
        { QStringLiteral("Gig"), false, true, 2, QStringLiteral("Building “Gig Project”…"), QStringLiteral("Gig Project/Gig.als"),
            QStringLiteral("Gig") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        QStringList titles;
        for (int i = 0; i < c.entries; ++i)
            titles.append(QStringLiteral("S%1").arg(i));
        auto model = buildModel(titles);
        model->setSetName(c.setName);
        model->setAsProject(c.asProject);
        // All three flags are set again because the double is shared. A holding flag left true by
        // the case before would end the wait below at once, before this build had handed over its
        // path and options.
        capture->hold = true;
        capture->release = false;
        capture->holding = false;
        model->build(std::nullopt, c.packing ? std::optional<QString>(tmp.path() + QStringLiteral("/Gig.zip")) : std::nullopt);
        // The progress text is in place when build() returns, so it can be read before waiting for
        // the builder.
        EXPECT_EQ(model->status(), c.progress);
        ASSERT_TRUE(testsupport::waitUntil([&] { return capture->holding.load(); }, 20000));
        EXPECT_EQ(capture->output, output + QLatin1Char('/') + c.file);
        ASSERT_TRUE(capture->options.has_value());
        EXPECT_EQ(capture->options->setName, c.merged);
        capture->release = true;
        ASSERT_TRUE(testsupport::waitUntil([&] { return !model->merging(); }, 20000));
    }
}

// Each case changes the model or the stored defaults, runs a whole build, and checks the options
// that reached the builder double. The first case pins the values of an untouched model, so the
// others show what their own change did.
TEST_F(BuildTest, MergeOptionsFromTheSettings)
{
    const QString ownTemplate = tmp.path() + QStringLiteral("/Own.als");
    testsupport::LiveSetBuilder().write(ownTemplate);
    // The same map is set in both own template cases. It reaches the options only where the
    // template's details name a group.
    const ZelkModel::TemplateMap map { { QStringLiteral("key"), ALSMerger::TemplateTarget::leaveOut() } };
    struct Case {
        const char* name;
        std::function<void(ZelkModel&)> setUp;
        std::function<void(const MergeOptions&)> check;
    };
    const Case cases[] = {
        { "defaults",
            [](ZelkModel&) {},
            [](const MergeOptions& o) {
                EXPECT_TRUE(o.matchTrackOrder);
                EXPECT_TRUE(o.noShiftTag.isEmpty());
                EXPECT_TRUE(o.trackOrder.isEmpty());
                EXPECT_FALSE(o.consolidation.has_value());
                EXPECT_EQ(o.setTemplate, std::optional<QString>(SetTemplate::bundledTemplateURL(LiveVersion::live12)));
                EXPECT_TRUE(o.templateMap.isEmpty());
                EXPECT_FALSE(o.keepLocatorNames);
                EXPECT_TRUE(o.laneMatchesTitle);
                EXPECT_EQ(o.setName, QStringLiteral("Setlist"));
                EXPECT_FALSE(o.preserveColors);
            } },
        { "collapsed into one group",
            [](ZelkModel& m) {
                m.setTrackOrder({ QStringLiteral("Bass"), QStringLiteral("Drums") });
                // Both songs get a row for an audio track named Bass. Drums is in the track order
                // without a row and still arrives in the options.
                std::vector<ZelkModel::SongTrackRow> rows(2);
                for (int64_t song = 0; song < 2; ++song) {
                    rows[size_t(song)].songIndex = song;
                    rows[size_t(song)].trackName = QStringLiteral("Bass");
                    rows[size_t(song)].kind = QStringLiteral("AudioTrack");
                }
                m.setSongTrackRows(rows);
                m.setCollapseToOneGroup(true);
            },
            [](const MergeOptions& o) {
                EXPECT_EQ(o.trackOrder, (QStringList { QStringLiteral("Bass"), QStringLiteral("Drums") }));
                EXPECT_TRUE(o.consolidation.has_value());
                EXPECT_TRUE(o.collapseToOneGroup);
            } },
        { "first song", [](ZelkModel& m) { m.setSetBase(ZelkModel::SetBase::song1); },
            [](const MergeOptions& o) { EXPECT_FALSE(o.setTemplate.has_value()); } },
        { "bundled for Live 11", [](ZelkModel& m) { m.setLiveVersion(LiveVersion::live11); },
            [](const MergeOptions& o) {
                EXPECT_EQ(o.setTemplate, std::optional<QString>(SetTemplate::bundledTemplateURL(LiveVersion::live11)));
            } },
        { "own template without groups",
            [&](ZelkModel& m) {
                m.setSetBase(ZelkModel::SetBase::own);
                m.setOwnTemplate(ownTemplate);
                m.setOwnTemplateInfo(SetTemplate::Info { LiveVersion::live12, {} });
                // The map is set on the model, but the template has no groups it could point to,
                // so the options must come out with an empty map.
                m.setTemplateMap(map);
            },
            [&](const MergeOptions& o) {
                EXPECT_EQ(o.setTemplate, std::optional<QString>(ownTemplate));
                EXPECT_TRUE(o.templateMap.isEmpty());
                // Locator names are kept with an own template unless that is switched off, as the
                // next case does. The untouched model above, on the bundled template, gives false.
                EXPECT_TRUE(o.keepLocatorNames);
            } },
        { "own template with groups",
            [&](ZelkModel& m) {
                m.setSetBase(ZelkModel::SetBase::own);
                m.setOwnTemplate(ownTemplate);
                m.setOwnTemplateInfo(SetTemplate::Info { LiveVersion::live12, { QStringLiteral("Band") } });
                m.setTemplateMap(map);
                m.setKeepLocatorNames(false);
            },
            [&](const MergeOptions& o) {
                EXPECT_EQ(o.templateMap, map);
                EXPECT_FALSE(o.keepLocatorNames);
            } },
        { "lane titles stored off",
            [&](ZelkModel&) { defaults->setBool(SetTitles::laneMatchesTitleKey, false); },
            [](const MergeOptions& o) { EXPECT_FALSE(o.laneMatchesTitle); } },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing stored.
        defaults = std::make_unique<tressom::UserDefaults>(tmp.path() + QStringLiteral("/defaults/options-%1.json").arg(index++));
        auto model = buildModel();
        c.setUp(*model);
        ASSERT_TRUE(buildAndWait(*model));
        // The options are held as an optional that stays empty if the set build was never reached;
        // without this stop the next line would read an empty optional.
        ASSERT_TRUE(capture->options.has_value());
        c.check(*capture->options);
    }
}

// The settings the task reads at its merge are read when it gets there: a change made after the
// command returned reaches the set build.
TEST_F(BuildTest, SettingsChangedBeforeTheMergeReachIt)
{
    auto model = buildModel();
    model->build();
    ASSERT_TRUE(model->merging());
    // An untouched model gives false for this option, so a true value in the captured options can
    // only come from this late change.
    model->setPreserveColors(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !model->merging(); }, 20000));
    ASSERT_TRUE(capture->options.has_value());
    EXPECT_TRUE(capture->options->preserveColors);
}

TEST(BuildNames, PlannedTrackNames)
{
    // The outer keys are song indexes and the inner ones track names. Names from the overrides and
    // the direct routes of all songs go into one lower-case set, so "Bass" of song 0 and "BASS" of
    // song 1 become a single "bass". A track with the direct route "nothing" counts as planned
    // too.
    ALSMerger::ReturnPlan plan;
    plan.trackOverrides[0] = { { QStringLiteral("Bass"), 1 } };
    plan.trackDirect[1] = { { QStringLiteral("BASS"), ALSMerger::ReturnPlan::Direct::nothing },
        { QStringLiteral("Keys"), ALSMerger::ReturnPlan::Direct::songGroup } };
    EXPECT_EQ(ZelkModel::plannedTrackNames(plan), (QSet<QString> { QStringLiteral("bass"), QStringLiteral("keys") }));
    EXPECT_TRUE(ZelkModel::plannedTrackNames(std::nullopt).isEmpty());
}

} // namespace
