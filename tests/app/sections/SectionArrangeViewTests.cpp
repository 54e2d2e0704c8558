// The section editor on a real model with the song "Harbor" in the running order: loading,
// the write-back, outside changes, saving and deleting named arrangements, the AbleSet status
// and the card menu, the sheets it opens and its waveform.
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "sections/SectionArrangeView.h"
#include "ui/DefaultsNotifier.h"
#include "card/AddOns.h"
#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "card/NamedArrangements.h"
#include "foundation/Files.h"
#include "foundation/UserDefaults.h"
#include "model/ZelkModel.h"
#include "ui/HoverInfo.h"
#include "ui/ResizableSheet.h"
#include "ui/arrangement/AddSongSectionSheet.h"
#include "ui/arrangement/ArrangementColors.h"
#include "ui/arrangement/LoopCountSheet.h"
#include "ui/arrangement/SeamCrossfadeSheet.h"
#include "ui/arrangement/TrimPopover.h"
#include "ui/arrangement/SectionCard.h"
#include "document/ALSDocument.h"
#include "document/MasterTrackReaders.h"
#include "document/SectionClips.h"
#include "document/UserLibrary.h"
#include "setbuild/CardBuild.h"
#include "support/HarborLane.h"
#include "support/LiveSetBuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QTimer>
#include <QWindow>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sndfile.h>

using TemplateSongBuilder::ArrangedSection;
using TemplateSongBuilder::MapSection;
using TemplateSongBuilder::NamedArrangement;
using Sections = std::vector<ArrangedSection>;

namespace {

// Named apart from the shared fixture's mapSection, which a unity batch can make visible here.
MapSection cardSection(const QString& name, double beat, int64_t bar, int64_t bars, int64_t color)
{
    MapSection m;
    m.name = name;
    m.beat = beat;
    // Four beats are counted to a bar, so this helper fits 4/4 maps only. "Verse 1" from beat 16
    // with 8 bars ends at 16 + 32 = 48, which is where Harbor's Chorus starts.
    m.endBeat = beat + double(bars) * 4;
    m.bar = bar;
    m.barCount = bars;
    m.color = color;
    return m;
}

// Sets nothing but the map index, so the other fields keep their defaults. That lets a test
// compare a whole item against such sections and so prove that no loop, trim or fade slipped in.
ArrangedSection at(int64_t mapIndex)
{
    ArrangedSection s;
    s.mapIndex = mapIndex;
    return s;
}

// The list is the playing order, given as positions in the card's map: { 0, 2, 3 } on Bravo is
// Intro, Chorus, Outro with the Verse left out.
Sections indexes(std::initializer_list<int64_t> list)
{
    Sections out;
    for (int64_t i : list)
        out.push_back(at(i));
    return out;
}

// A mono 16-bit WAV of one level, at a low rate so the file stays small.
QString writeStem(const QString& path, double seconds, float level)
{
    // Opening the file for writing does not create its folders, so they have to be there first.
    QDir().mkpath(QFileInfo(path).path());
    SF_INFO info {};
    // At 1000 frames a second the length in seconds comes out exactly: 64 s is 64000 frames, which
    // is why the tests can compare the duration with 64.0.
    info.samplerate = 1000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    std::vector<float> frames(size_t(seconds * 1000));
    // The sine is shifted to run from 0 to `level` and never goes negative; a full swing takes
    // about 2513 frames, or 2.5 s. The level at a chosen time can therefore be worked out by hand.
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = level * float(0.5 + 0.5 * std::sin(double(i) / 400.0));
    sf_writef_float(file, frames.data(), sf_count_t(frames.size()));
    // Closing completes the header and the data on disk, so the file can be read as soon as the
    // path is returned.
    sf_close(file);
    return path;
}

// Harbor: 120 bpm, 4/4; Intro 4 bars, "Verse 1" 8, Chorus 8, "Verse 2" 8, "> Outro {fade}" 4;
// 32 bars, 64 s; "Short" saved (Intro, Verse 1, Chorus, Outro).
// A model on defaults and a support folder of its own inside the test's temporary folder.
std::unique_ptr<ZelkModel> folderModel(const QTemporaryDir& tmp, std::unique_ptr<tressom::UserDefaults>& defaults)
{
    // The standard defaults are shared by the whole test process. A value that an earlier test
    // left for the add-on switch, for instance because it stopped at a failed check, would
    // otherwise decide what the editor shows here.
    tressom::UserDefaults::standard().remove(AddOns::ableSetKey);
    // The environment takes only a raw pointer to the defaults, so the caller owns them through
    // this out parameter and must keep them alive for as long as the model.
    defaults = std::make_unique<tressom::UserDefaults>(tmp.filePath("defaults/user-defaults.json"));
    ZelkModel::Environment env;
    env.defaults = defaults.get();
    // What the model stores for itself goes below the temporary folder; the waveform test looks
    // for its cache under this path.
    env.applicationSupport = tmp.filePath("support");
    env.warmer = std::make_shared<ZelkModelEnvironment::NoWarming>();
    // The delays are scaled to a hundredth so that the model's own waiting does not stretch the
    // tests.
    env.delays = ZelkModelEnvironment::Delays {}.scaled(0.01);
    return std::make_unique<ZelkModel>(env);
}

// The set file this fixture writes holds no real set, so the sections can come only from the card.
// With `writeTheCard` false there is neither a card nor a readable set, which is the case the
// unreadable-song test needs.
struct Harbor {
    // The order of these members matters: they are destroyed from the bottom up, so the model goes
    // before the defaults it points to, and the temporary folder goes last.
    QTemporaryDir tmp;
    std::unique_ptr<tressom::UserDefaults> defaults;
    std::unique_ptr<ZelkModel> model;
    QString setPath;
    QUuid itemId;
    QStringList stems;
    // Written into the card by writeCard(). The tests use 12 for a card the editor accepts and 11
    // for one it calls older than the section map.
    int64_t version = 12;

    // The version is set in the initialiser list because writeCard(), called from the body,
    // already reads it.
    explicit Harbor(int64_t cardVersion = 12, bool writeTheCard = true)
        : version(cardVersion)
    {
        // This has to come before the first writeCard(), or the card would not land in this
        // fixture's folder. The setting is not tied to the object; the next fixture simply points
        // it at its own folder.
        TemplateSongBuilder::setCardsFolderOverride(tmp.filePath("Cards"));
        model = folderModel(tmp, defaults);
        setPath = tmp.filePath("songs/Harbor/Harbor.als");
        QDir().mkpath(QFileInfo(setPath).path());
        QFile set(setPath);
        set.open(QIODevice::WriteOnly);
        // The text stands in for a set that exists but can't be parsed, so the error tests get a
        // real reason from setReadError().
        set.write("not a set");
        set.close();
        if (writeTheCard)
            writeCard();
        // Drums lasts as long as the song: 32 bars of 4 beats at 120 bpm are 64 s. Bass stops at
        // 40 s, so a duration of 64 shows that the longest stem counts and not the last one.
        stems << writeStem(tmp.filePath("songs/Harbor/Samples/Drums.wav"), 64, 0.8f)
              << writeStem(tmp.filePath("songs/Harbor/Samples/Bass.wav"), 40, 0.5f);
        // The item starts with no arrangement name, no sections and AbleSet off. The tests treat
        // an empty section list as the song as built, not as a song with nothing in it.
        SetItem item(Song(QUrl::fromLocalFile(setPath), "Harbor", "Harbor"), 0, SongTransition::gap(1), QString(), {}, false, std::nullopt);
        itemId = item.id;
        model->setItems({ item });
    }

    // Replaces the map the card is written with.
    std::optional<std::vector<MapSection>> mapOverride;

    // Used both for the card and for drafts that tests build directly, so the two agree. An
    // override has to be set before writeCard() is called to have an effect on the card.
    std::vector<MapSection> map() const
    {
        if (mapOverride)
            return *mapOverride;
        // Each start beat is (bar - 1) × 4: Chorus at bar 13 starts on beat 48. The last section
        // ends at 112 + 16 = 128, the number the tests pass when they build an ArrangementDraft by
        // hand.
        return { cardSection("Intro", 0, 1, 4, 12), cardSection("Verse 1", 16, 5, 8, 3), cardSection("Chorus", 48, 13, 8, 20),
            cardSection("Verse 2", 80, 21, 8, 3), cardSection("> Outro {fade}", 112, 29, 4, 40) };
    }

    // Writes the card anew from map() and the given list, so arrangements that were there before
    // are gone. An empty list means the default "Short", so a card without arrangements can't be
    // made this way.
    void writeCard(std::vector<NamedArrangement> arrangements = {}) const
    {
        TemplateSongBuilder::SongCard card;
        card.version = version;
        card.songMap = map();
        TemplateSongBuilder::MeterRec meter;
        // One meter from beat 0 on, matching the four beats a bar that cardSection() assumes.
        meter.beat = 0;
        meter.label = "4/4";
        card.mapMeter = { meter };
        if (arrangements.empty()) {
            NamedArrangement shortOne;
            shortOne.name = "Short";
            // Leaves out index 3, "Verse 2", so an editor that loaded "Short" can be told from the
            // song as built by its count of four sections.
            shortOne.sections = indexes({ 0, 1, 2, 4 });
            arrangements.push_back(shortOne);
        }
        card.arrangements = arrangements;
        // A failed check inside a helper returns from the helper only. The test is marked as
        // failed, yet its next lines still run.
        QVERIFY(TemplateSongBuilder::writeCard(*card.encoded(), setPath));
    }

    // The song is alone in the running order, so the front item is it. Call this again after a
    // change instead of keeping the reference, since setItems() replaces the items.
    const SetItem& item() const { return model->items().front(); }

    // Builds the editor without its sheet and does not show it; showAndLoad() does that. Several
    // editors may be open on the same item at once, as some tests do to compare a fresh one.
    std::unique_ptr<SectionArrangeView> open(bool inlineMode = false, std::optional<int64_t> liveCount = std::nullopt,
        std::optional<AbleSetArrangement::Layout> baseline = std::nullopt, int* dismissed = nullptr)
    {
        SectionArrangeView::Inputs inputs(item().song);
        inputs.bindings = SectionArrangeView::itemBindings(*model, itemId);
        inputs.inlineMode = inlineMode;
        inputs.liveSectionCount = liveCount;
        inputs.liveBaseline = baseline;
        // Being dismissed is only counted and closes nothing, so a test can go on using the view
        // after Done. The counter is held by pointer and must outlive the view.
        inputs.dismiss = [dismissed] {
            if (dismissed)
                ++*dismissed;
        };
        // The list is copied when the editor is opened, so changing `stems` afterwards has no
        // effect on it. A test that wants no waveform has to clear the list first.
        const QStringList files = stems;
        inputs.stems = [files](const QString&) { return files; };
        auto view = std::make_unique<SectionArrangeView>(*model, std::move(inputs));
        view->resize(1180, 680);
        return view;
    }
};

// Bravo of the Harbor Lane songs: a real set at 90 bpm, 4/4, whose card maps Intro 2, Verse 4,
// Chorus 4 and Outro 2 bars, alone in the running order with the given sections, arrangement
// name and AbleSet flag.
struct Bravo {
    // As in Harbor, the order makes the model go before its defaults and the temporary folder
    // last.
    QTemporaryDir tmp;
    std::unique_ptr<tressom::UserDefaults> defaults;
    std::unique_ptr<ZelkModel> model;
    QString setPath;
    QUuid itemId;
    // Writes through the editor's bindings, equal values included.
    int bindingWrites = 0;

    // Unlike Harbor's, this set can be read and built, so it serves the tests that build the set
    // or read the song again. The arguments go unchanged into the item, as if an earlier session
    // had left them there.
    explicit Bravo(const Sections& sections = {}, const QString& arrangement = {}, bool viaAbleSet = false)
    {
        TemplateSongBuilder::setCardsFolderOverride(tmp.filePath("Cards"));
        GuidePack::setUserLibraryOverride(tmp.filePath("User Library"));
        model = folderModel(tmp, defaults);
        testsupport::writeHarborLane(tmp.filePath("Songs"));
        // The folder and file names have to match what writeHarborLane() puts on disk; the card is
        // looked up by this path too.
        setPath = tmp.filePath("Songs/Bravo - Harbor Lane - D - 90bpm/Bravo.als");
        SetItem item(Song(QUrl::fromLocalFile(setPath), "Bravo", "Bravo"), 0, SongTransition::gap(1), arrangement, sections, viaAbleSet,
            std::nullopt);
        itemId = item.id;
        model->setItems({ item });
    }
    // The override points into this fixture's temporary folder, which is about to be removed, so
    // it is cleared instead of being left for the tests that follow.
    ~Bravo() { GuidePack::setUserLibraryOverride(QString()); }

    const SetItem& item() const { return model->items().front(); }

    // Another song alone in the running order.
    void play(const QString& path, const QString& title)
    {
        // The path and the id move to the new song together, so saveOnCard() and open() act on it.
        // An editor opened earlier stays bound to the old item's id, so close it before calling
        // this.
        setPath = path;
        SetItem item(Song(QUrl::fromLocalFile(path), title, title), 0, SongTransition::gap(1), QString(), {}, false, std::nullopt);
        itemId = item.id;
        model->setItems({ item });
    }

    void saveOnCard(const NamedArrangement& arrangement) const
    {
        // The card is read, extended and written back, so its map and the arrangements already
        // there survive. It must exist by now. The new entry is appended even if its name is
        // already taken.
        std::optional<TemplateSongBuilder::SongCard> card = TemplateSongBuilder::readCard(setPath);
        QVERIFY(card);
        card->arrangements.push_back(arrangement);
        QVERIFY(TemplateSongBuilder::writeCard(*card->encoded(), setPath));
    }

    // The editor as a plain view whose bindings count their writes.
    std::unique_ptr<SectionArrangeView> open(int* dismissed = nullptr, bool inlineMode = false)
    {
        // The editor keeps a pointer to this fixture through the counting binding, so the fixture
        // has to outlive the view.
        SectionArrangeView::Inputs inputs(item().song);
        inputs.inlineMode = inlineMode;
        inputs.bindings = SectionArrangeView::itemBindings(*model, itemId);
        // The original function is copied before the field is replaced. Without the copy the new
        // binding would have nothing to forward to.
        const auto write = inputs.bindings.write;
        inputs.bindings.write = [this, write](std::optional<Sections> sections, std::optional<QString> chosen, std::optional<bool> via) {
            // Counted before forwarding, so a write that leaves the item equal still shows up here
            // even if nobody could tell from the item's values.
            ++bindingWrites;
            write(std::move(sections), std::move(chosen), std::move(via));
        };
        inputs.dismiss = [dismissed] {
            if (dismissed)
                ++*dismissed;
        };
        // Without stems no waveform comes into play; the tests on this fixture are about sections
        // and cards and wait for the load only.
        inputs.stems = [](const QString&) { return QStringList(); };
        auto view = std::make_unique<SectionArrangeView>(*model, std::move(inputs));
        if (inlineMode)
            view->resize(700, 300);
        else
            view->resize(1180, 680);
        return view;
    }
};

// The label shows all its lines.
bool unclipped(const QLabel* label)
{
    // heightForWidth() is the height the wrapped text needs at the label's present width; anything
    // less cuts off lines. A hidden label passes, since it shows nothing. The layout must have
    // settled, hence the short waits before the calls.
    return label->isHidden() || label->height() >= label->heightForWidth(label->width());
}

// A set of 24 beats at 120 bpm, 4/4, with a bass clip, no section lane and these locators.
QString writeSet(const QString& path, const std::vector<std::pair<double, std::string>>& locators)
{
    QDir().mkpath(QFileInfo(path).path());
    testsupport::LiveSetBuilder set;
    set.tempo(120).meter(201);
    // The locators are what the section map is read from. Intro at 0, Verse at 8 and "SONG END" at
    // 24 give two sections of 2 and 4 bars, 6 in all.
    for (const auto& [beat, name] : locators)
        set.locator(beat, name);
    set.audio("Bass").withClip(testsupport::ClipSpec::spanning(0, 24, "Bass"));
    // Writing to a path that is already in use replaces the set, which is how a test plays the
    // musician who adds locators and saves.
    return set.write(path);
}

// A card of that version with a section map, arrangements, a tag and a colour to keep.
void writeOldCard(const QString& setPath, int64_t version)
{
    TemplateSongBuilder::SongCard card;
    card.version = version;
    // One section over all 6 bars. After the song is read again the map has two sections, so a
    // test can tell a rebuilt map from this one.
    card.songMap = { cardSection("Old", 0, 1, 6, -1) };
    NamedArrangement kept;
    kept.name = "Kept";
    // Index 1 lies outside the one-section map above but inside the two-section map the tests get
    // from the set. The arrangement is expected to be carried over as it is.
    kept.sections = indexes({ 0, 1 });
    card.arrangements = { kept };
    card.setTags({ QStringLiteral("Opener") });
    card.setColor(QStringLiteral("#D94B3A"));
    QVERIFY(TemplateSongBuilder::writeCard(*card.encoded(), setPath));
}

// Sections [Intro, Verse, Chorus looped `loops` times, Outro].
Sections chorusLooped(int64_t loops)
{
    // Index 2 is the Chorus in Bravo's map; the other three sections stay plain, so a comparison
    // with this list checks them as well.
    Sections s = indexes({ 0, 1, 2, 3 });
    s[2].loopCount = loops;
    return s;
}

// The load the last press started has finished (the spy is emptied for the next one).
bool loadedAgain(QSignalSpy& spy)
{
    // The signal may have arrived before this call, and wait() reacts only to new ones, so the spy
    // is looked at first. Clearing it makes the next call wait for the next load instead of
    // passing on this one.
    const bool done = !spy.isEmpty() || spy.wait(20000);
    spy.clear();
    return done;
}

// Shows a sheet and waits until its editor has loaded.
SectionArrangeView* showSheet(QDialog* sheet)
{
    // Returns null when the sheet has no editor, isn't shown in time or doesn't load in time, so
    // the caller needs a single check before using the view.
    auto* view = sheet->findChild<SectionArrangeView*>();
    if (!view)
        return nullptr;
    // The spy is attached before the sheet is shown, since showing may start the load and a signal
    // sent before the spy exists is lost. The loaded() test below covers a load that was done even
    // earlier.
    QSignalSpy loaded(view, &SectionArrangeView::loadFinished);
    sheet->show();
    if (!QTest::qWaitForWindowExposed(sheet) || (!view->loaded() && !loaded.wait(10000)))
        return nullptr;
    // The sheet must be the active window for keys such as Escape to reach a widget inside it.
    QApplication::setActiveWindow(sheet);
    return view;
}

// The sheet has closed (it deletes itself on close).
bool closed(const QPointer<QDialog>& sheet)
{
    // The QPointer turns null when the sheet has deleted itself, so either a hidden sheet or one
    // that is gone counts as closed. A plain pointer would dangle here.
    return QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 5000);
}

// The names of a set's locators and SECTIONS clips.
QStringList locatorAndSectionNames(const QString& setPath)
{
    // Both kinds of name go into one list because a caller only asks whether a name occurs in the
    // set at all, whichever way the section is marked.
    QStringList names;
    const ALSDocument set(setPath);
    for (const TemplateSongBuilder::LocatorEntry& l : TemplateSongBuilder::readLocators(set.root()))
        names << l.name;
    for (const auto& [start, name] : TemplateSongBuilder::clipStartsAndNames(set.root(), QStringLiteral("SECTIONS +CC")))
        names << name;
    return names;
}

// Shows the editor and waits for its load and, with `audio` true, for its waveform. Pass false
// when a test looks at sections only. It returns false on a timeout instead of failing itself, so
// wrap it in QVERIFY.
bool showAndLoad(SectionArrangeView& view, bool audio = true)
{
    // Both spies exist before show(), so neither signal can slip by between showing the view and
    // waiting for it.
    QSignalSpy loaded(&view, &SectionArrangeView::loadFinished);
    QSignalSpy drawn(&view, &SectionArrangeView::audioFinished);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    if (!view.loaded() && !loaded.wait(10000))
        return false;
    // The waveform is awaited only when there is a draft and no error. An editor in its empty
    // state is not expected to send audioFinished, and waiting for it would cost 20 s and fail the
    // test.
    if (audio && view.draft() && view.loadError().isEmpty() && drawn.isEmpty() && !drawn.wait(20000))
        return false;
    return true;
}

bool waitForCardWrite(SectionArrangeView& view)
{
    // The spy starts when this is called, so call it right after the action, before anything runs
    // the event loop. Each call takes the next signal, so two writes need two calls. The signal
    // comes after a failed write as well.
    QSignalSpy written(&view, &SectionArrangeView::cardWriteFinished);
    return written.wait(10000);
}

} // namespace

// Each test builds its own fixture, so no model, card or item carries over. What the tests do
// share is process-wide: the standard defaults, the folder overrides and the write fault. A test
// that changes one of the last two kinds of switch for a moment has to put it back before a check
// can return early.
class SectionArrangeViewTests : public QObject {
    Q_OBJECT
private slots:
    void loadsTheSongAsBuiltAndWritesNothing()
    {
        Harbor harbor;
        int itemWrites = 0;
        // Connected after the fixture has filled the running order, so only changes made from here
        // on are counted.
        connect(harbor.model.get(), &ZelkModel::itemsChanged, this, [&] { ++itemWrites; });
        auto view = harbor.open();
        QVERIFY(showAndLoad(*view));
        QVERIFY(view->draft());
        QCOMPARE(view->draft()->sections().size(), size_t(5));
        QVERIFY(view->draft()->isDefault());
        QCOMPARE(itemWrites, 0);
        // The draft holds five sections while the item still holds none: loading expands the empty
        // list for the view but must not store that back.
        QVERIFY(harbor.item().sections.empty());
        QCOMPARE(view->timeline()->cards().size(), size_t(5));
        QCOMPARE(view->footerSummary()->accessibleName(), QStringLiteral("32 bars · song as built: 32 bars · unchanged"));
        QVERIFY(!view->resetButton()->isEnabled());
        QCOMPARE(view->arrangementsMenuButton()->text(), QStringLiteral("1 saved"));
        QCOMPARE(view->saved().size(), size_t(1));

        // The waveform: the longest stem's 64 s, 1800 bins; the loading panel goes.
        QCOMPARE(view->audioDuration(), 64.0);
        QCOMPARE(view->peaks().size(), size_t(1800));
        QVERIFY(view->loadingPanel()->isHidden());
        // With 64 s spread evenly over 1800 bins, bin 100 lies near 3.56 s, frame 3556. There the
        // drums formula gives 0.8 × (0.5 + 0.5 × sin 8.89), about 0.6, well above the limit.
        QVERIFY(view->peaks()[100] > 0.3f);
        QVERIFY(QFileInfo::exists(harbor.tmp.filePath("support/ZelkCore/Waveforms")));
        ViewTests::saveScreenshot(view.get(), QStringLiteral("section-editor"));

        // Done on the song as built closes without asking.
        int dismissed = 0;
        // A second editor on the same untouched item, with a counter, so that Done can be tried
        // without giving up the first one.
        auto again = harbor.open(false, std::nullopt, std::nullopt, &dismissed);
        QVERIFY(showAndLoad(*again, false));
        again->done();
        QCOMPARE(dismissed, 1);
        QVERIFY(!again->confirmSaveShown());
    }

    // Opening and closing the editor with no edit leaves the item as it was and writes nothing
    // through the bindings, whatever the card holds under the item's arrangement name.
    void openingAndClosingChangesNothing_data()
    {
        QTest::addColumn<bool>("viaAbleSet");
        QTest::addColumn<QString>("arrangement");
        // -1: nothing on the card; 0: saved without AbleSet; 1: saved with it.
        QTest::addColumn<int>("onCard");
        // The Chorus loop the draft should show. The item holds 4 in each row; with AbleSet off
        // the draft shows 0, since only click loops keep looping then. Even so the item must keep
        // its 4.
        QTest::addColumn<int>("draftLoops");
        QTest::newRow("AbleSet on, no name") << true << QString() << -1 << 4;
        QTest::newRow("AbleSet on, saved without AbleSet") << true << QStringLiteral("Live") << 0 << 4;
        QTest::newRow("AbleSet on, saved with AbleSet") << true << QStringLiteral("Cut") << 1 << 4;
        QTest::newRow("AbleSet off, no name") << false << QString() << -1 << 0;
    }
    void openingAndClosingChangesNothing()
    {
        QFETCH(bool, viaAbleSet);
        QFETCH(QString, arrangement);
        QFETCH(int, onCard);
        QFETCH(int, draftLoops);
        Bravo bravo(chorusLooped(4), arrangement, viaAbleSet);
        // For -1 the card gets no arrangement from here. Otherwise its sections equal the item's,
        // so the two rows differ only in whether the AbleSet flag on the card agrees with the
        // item's.
        if (onCard >= 0) {
            NamedArrangement saved;
            saved.name = arrangement;
            saved.sections = chorusLooped(4);
            saved.viaAbleSet = onCard == 1;
            bravo.saveOnCard(saved);
        }
        // Copies, not references, so the comparison at the end is with the state from before the
        // editor existed.
        const SetItem before = bravo.item();
        const std::vector<NamedArrangement> cardBefore = TemplateSongBuilder::namedArrangements(bravo.setPath);
        int itemChanges = 0;
        connect(bravo.model.get(), &ZelkModel::itemsChanged, this, [&] { ++itemChanges; });
        int dismissed = 0;
        auto view = bravo.open(&dismissed);
        QVERIFY(showAndLoad(*view, false));
        QVERIFY(view->draft());
        QCOMPARE(view->draft()->map().size(), size_t(4));
        // Intro 2, Verse 4, Chorus 4 and Outro 2 bars, read from Bravo's own card.
        QCOMPARE(view->draft()->mapTotalBars(), int64_t(12));
        QCOMPARE(view->draft()->sections()[2].loopCount, int64_t(draftLoops));
        QCOMPARE(view->draft()->viaAbleSet(), viaAbleSet);
        QCOMPARE(view->name(), arrangement);

        // Done by mouse; when it offers to save, "Don't Save".
        QTest::mouseClick(view->doneButton(), Qt::LeftButton);
        // Whether Done asks depends on the row, so both ways are allowed here; what counts is that
        // each ends in exactly one dismissal with nothing written.
        if (view->confirmSaveShown())
            QTest::mouseClick(view->saveConfirmation()->findChild<QPushButton*>("dontSave"), Qt::LeftButton);
        QCOMPARE(dismissed, 1);
        // Stricter than the item checks below: even writing back the same values would count as a
        // write.
        QCOMPARE(bravo.bindingWrites, 0);
        QCOMPARE(itemChanges, 0);
        QCOMPARE(bravo.item().sections, before.sections);
        QCOMPARE(bravo.item().arrangement, before.arrangement);
        QCOMPARE(bravo.item().viaAbleSet, before.viaAbleSet);
        QCOMPARE(TemplateSongBuilder::namedArrangements(bravo.setPath), cardBefore);
    }

    // AbleSet on, Chorus looped four times, Escape: the save offer; "Don't Save" keeps the loop
    // in the running order, the editor shows it again, and the built set carries it.
    void escapeOffersToSaveAndTheLoopIsBuilt()
    {
        Bravo bravo;
        QWidget parent;
        parent.resize(400, 300);
        parent.show();
        // The sheet deletes itself on close, so it is watched through a QPointer.
        QPointer<QDialog> sheet = SectionArrangeView::openSheet(*bravo.model, bravo.itemId, &parent);
        SectionArrangeView* view = showSheet(sheet);
        QVERIFY(view);
        QVERIFY(view->draft()->isDefault());

        QTest::mouseClick(view->ableSetSwitch(), Qt::LeftButton);
        // The switch writes into the item at once, without a save. The same holds for the edits
        // further down.
        QVERIFY(bravo.item().viaAbleSet);
        SectionCard* chorus = view->timeline()->cards()[2];
        // The loop button belongs to AbleSet mode, so it appears only after the switch is on, and
        // maybe not in the same instant.
        QTRY_VERIFY(chorus->loopButton()->isVisible());
        // The choice is set up before the click, because it has to be made in the popup that the
        // click opens.
        ViewTests::chooseInPopup(QStringLiteral("×4  (+LOOP:4)"));
        QTest::mouseClick(chorus->loopButton(), Qt::LeftButton);
        // The item went from an empty list to all four sections: one looped section is enough for
        // the order no longer to be the song as built, so it is written out in full.
        QTRY_COMPARE(bravo.item().sections.size(), size_t(4));
        QCOMPARE(bravo.item().sections[2].loopCount, int64_t(4));

        // The key goes to the focused widget, as a real key press would, and travels up to the
        // sheet from there. The sheet itself is the fallback when nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet.data(), Qt::Key_Escape);
        QVERIFY(view->confirmSaveShown());
        QVERIFY(sheet->isVisible());
        QTest::mouseClick(view->saveConfirmation()->findChild<QPushButton*>("dontSave"), Qt::LeftButton);
        QVERIFY(closed(sheet));
        // "Don't Save" declines only the named arrangement on the card. The loop was already
        // written to the item when it was chosen, so it stays in the running order.
        QCOMPARE(bravo.item().sections, chorusLooped(4));
        QVERIFY(bravo.item().viaAbleSet);

        QPointer<QDialog> again = SectionArrangeView::openSheet(*bravo.model, bravo.itemId, &parent);
        view = showSheet(again);
        QVERIFY(view);
        // The reopened editor takes the loop from the item, as nothing was saved on the card.
        QCOMPARE(view->draft()->sections()[2].loopCount, int64_t(4));
        QCOMPARE(view->timeline()->cards()[2]->values().loopCount, int64_t(4));
        QCOMPARE(bravo.item().sections, chorusLooped(4));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : again.data(), Qt::Key_Escape);
        // No edit was made this time, yet the offer comes again, since the item's sections are
        // still not saved under a name.
        QVERIFY(view->confirmSaveShown());
        QTest::mouseClick(view->saveConfirmation()->findChild<QPushButton*>("dontSave"), Qt::LeftButton);
        QVERIFY(closed(again));
        QCOMPARE(bravo.item().sections, chorusLooped(4));

        // The model's own build.
        const QString output = bravo.tmp.filePath("Built");
        QDir().mkpath(output);
        bravo.model->setOutputFolder(output);
        bravo.model->build();
        // build() returns while the work is still going on, so this proves that it started.
        // Without this check the wait below could pass at once on a build that never ran.
        QVERIFY(bravo.model->merging());
        QVERIFY(QTest::qWaitFor([&] { return !bravo.model->merging(); }, 120000));
        QVERIFY2(bravo.model->status().startsWith(QStringLiteral("\u2705")), qPrintable(bravo.model->status()));
        // The build chooses its own folder and file name below the output folder, so the set is
        // searched for in the subfolders too.
        QDirIterator sets(output, { QStringLiteral("*.als") }, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(sets.hasNext());
        const QStringList names = locatorAndSectionNames(sets.next());
        // Looks for the loop command as part of a name and in either case, so the check does not
        // depend on what else the build puts around the section name.
        QVERIFY2(std::any_of(names.begin(), names.end(), [](const QString& n) { return n.contains(QStringLiteral("CHORUS +LOOP:4"), Qt::CaseInsensitive); }),
            qPrintable(names.join(QStringLiteral(" | "))));
    }

    // The window's close button does what Done does: it closes at once when nothing is unsaved,
    // and otherwise offers to save, where Cancel keeps the editor open.
    void theCloseButtonGoesThroughDone()
    {
        Bravo bravo;
        QWidget parent;
        parent.resize(400, 300);
        parent.show();
        QPointer<QDialog> sheet = SectionArrangeView::openSheet(*bravo.model, bravo.itemId, &parent);
        SectionArrangeView* view = showSheet(sheet);
        QVERIFY(view);
        // Closing through the window handle takes the way of the title bar's button and reaches
        // the sheet as a close event. Calling done() on the view would skip the part under test.
        sheet->windowHandle()->close();
        QVERIFY(closed(sheet));
        QVERIFY(bravo.item().sections.empty());

        sheet = SectionArrangeView::openSheet(*bravo.model, bravo.itemId, &parent);
        view = showSheet(sheet);
        QVERIFY(view);
        QTest::mouseClick(view->timeline()->cards()[1]->removeButton(), Qt::LeftButton);
        // Position 1 was the Verse. The removal is in the item before any question is asked, so
        // the offer that follows is about the card only.
        QCOMPARE(bravo.item().sections, indexes({ 0, 2, 3 }));
        sheet->windowHandle()->close();
        QVERIFY(view->confirmSaveShown());
        QTest::mouseClick(view->saveConfirmation()->findChild<QPushButton*>("cancel"), Qt::LeftButton);
        // A close or deletion that was merely postponed gets time to happen here, so the next
        // check would notice it.
        QTest::qWait(50);
        QVERIFY(sheet && sheet->isVisible());
        QVERIFY(!view->confirmSaveShown());
        // After Cancel the close button must ask again instead of closing on the second try.
        sheet->windowHandle()->close();
        QVERIFY(view->confirmSaveShown());
        QTest::mouseClick(view->saveConfirmation()->findChild<QPushButton*>("dontSave"), Qt::LeftButton);
        QVERIFY(closed(sheet));
        QCOMPARE(bravo.item().sections, indexes({ 0, 2, 3 }));
    }

    // An old card names its version and a song without locators says how to mark sections in
    // Live; both offer to read the song again, which rebuilds the card from the set, keeping the
    // arrangements, tags and colour; the sections then appear.
    void emptyStatesReadTheSongAgain()
    {
        Bravo songs;
        // A card older than the section map, read again by keyboard.
        const QString echo = writeSet(songs.tmp.filePath("Songs/Echo/Echo.als"), { { 0, "Intro" }, { 8, "Verse" }, { 24, "SONG END" } });
        writeOldCard(echo, 11);
        songs.play(echo, "Echo");
        {
            auto view = songs.open();
            QVERIFY(showAndLoad(*view, false));
            // There is no draft because the card is too old, although the set beside it can be
            // read. The editor doesn't rebuild the card by itself; it waits for the button.
            QVERIFY(!view->draft());
            QCOMPARE(view->emptyStateLabel()->text(), SectionArrangeView::cardVersionText(11));
            QVERIFY(view->emptyStateLabel()->text().contains(QStringLiteral("(v11)")));
            QVERIFY(!view->emptyStateLabel()->text().contains(QStringLiteral("Quarvel")));
            QVERIFY(view->rereadButton()->isVisible());
            QCOMPARE(view->rereadButton()->text(), QStringLiteral("Read the song again"));
            QTest::qWait(50);
        ViewTests::saveScreenshot(view.get(), QStringLiteral("section-editor-old-card"));
            QApplication::setActiveWindow(view.get());
            // Tab is pressed until the button has the focus, which proves that the keyboard can
            // reach it. The limit of 20 ends the loop when it can't, and the check below then
            // fails.
            for (int i = 0; i < 20 && !view->rereadButton()->hasFocus(); ++i)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view.get(), Qt::Key_Tab);
            QVERIFY(view->rereadButton()->hasFocus());
            // Created after the first load, so the only signal it can hold is that of the reading
            // started here.
            QSignalSpy loaded(view.get(), &SectionArrangeView::loadFinished);
            QTest::keyClick(view->rereadButton(), Qt::Key_Space);
            // Checked straight after the key, before the event loop runs: the editor must know
            // that it is reading from the moment of the press.
            QVERIFY(view->rereading());
            QVERIFY(loadedAgain(loaded));
            QVERIFY(view->draft());
            // Three locators give two sections, as "SONG END" only closes the Verse.
            QCOMPARE(view->draft()->map().size(), size_t(2));
            QCOMPARE(view->draft()->map()[1].name, QStringLiteral("Verse"));
            QCOMPARE(view->timeline()->cards().size(), size_t(2));
            QVERIFY(view->rereadNoteLabel()->text().isEmpty());
            const auto card = TemplateSongBuilder::readCard(echo);
            QVERIFY(card && card->version >= 12);
            // What the set can't supply, the arrangements, tags and colour, has to be taken over
            // from the old card when the new one is written.
            QCOMPARE(card->arrangements.size(), size_t(1));
            QCOMPARE(card->arrangements[0].name, QStringLiteral("Kept"));
            QCOMPARE(card->tags(), QStringList { QStringLiteral("Opener") });
            QCOMPARE(card->color(), std::optional<QString>(QStringLiteral("#D94B3A")));
            // Reading the song again changes the card and the view but not the running order.
            QCOMPARE(songs.bindingWrites, 0);
        }

        // A song without locators: its first card is current but maps nothing.
        const QString foxtrot = writeSet(songs.tmp.filePath("Songs/Foxtrot/Foxtrot.als"), {});
        songs.play(foxtrot, "Foxtrot");
        auto view = songs.open();
        QVERIFY(showAndLoad(*view, false));
        QVERIFY(!view->draft());
        QCOMPARE(view->emptyStateLabel()->text(), SectionArrangeView::noSectionsText());
        QVERIFY(view->emptyStateLabel()->text().contains(QStringLiteral("locator")));
        QVERIFY(!view->emptyStateLabel()->text().contains(QStringLiteral("older")));
        QVERIFY(view->rereadButton()->isVisible());
        QTest::qWait(50);
        ViewTests::saveScreenshot(view.get(), QStringLiteral("section-editor-no-sections"));
        // The message has to fit at the sheet's size; the inline view below repeats this in a much
        // smaller space.
        QVERIFY(unclipped(view->emptyStateLabel()));
        {
            // Inline in the Live inspector, at its tallest.
            auto inlined = songs.open(nullptr, true);
            QVERIFY(showAndLoad(*inlined, false));
            QCOMPARE(inlined->emptyStateLabel()->text(), SectionArrangeView::noSectionsText());
            QTest::qWait(50);
            ViewTests::saveScreenshot(inlined.get(), QStringLiteral("section-editor-inline-no-sections"));
            QVERIFY(unclipped(inlined->emptyStateLabel()));
            // The button's geometry is relative to its parent, so it is moved into the editor's
            // coordinates before being compared with the editor's own area.
            QVERIFY(inlined->rect().contains(inlined->rereadButton()->geometry().translated(inlined->rereadButton()->parentWidget()->mapTo(inlined.get(), QPoint()))));
        }
        // Pressed before any locator is there: still no sections, and no complaint.
        QSignalSpy loaded(view.get(), &SectionArrangeView::loadFinished);
        // Reading works but finds no locators, so the same text stays and the note for failures
        // stays hidden: finding no sections is not an error.
        QTest::mouseClick(view->rereadButton(), Qt::LeftButton);
        QVERIFY(loadedAgain(loaded));
        QCOMPARE(view->emptyStateLabel()->text(), SectionArrangeView::noSectionsText());
        QVERIFY(view->rereadNoteLabel()->isHidden());
        // The musician marks the sections in Live and saves.
        writeSet(foxtrot, { { 0, "Intro" }, { 8, "Chorus" }, { 24, "SONG END" } });
        QTest::mouseClick(view->rereadButton(), Qt::LeftButton);
        QVERIFY(loadedAgain(loaded));
        QVERIFY(view->draft());
        QCOMPARE(view->draft()->map().size(), size_t(2));
        QCOMPARE(view->draft()->map()[1].name, QStringLiteral("Chorus"));
        // 8 beats of Intro and 16 of Chorus are 2 + 4 bars.
        QCOMPARE(view->draft()->mapTotalBars(), int64_t(6));
        QCOMPARE(songs.bindingWrites, 0);
    }

    // Reading the song again fails without losing anything: a set it cannot read, or a card it
    // cannot write, leaves the card as it was, and the editor says why.
    void readingTheSongAgainFailsSafely()
    {
        Bravo songs;
        const QString golf = songs.tmp.filePath("Songs/Golf/Golf.als");
        QDir().mkpath(QFileInfo(golf).path());
        {
            QFile set(golf);
            QVERIFY(set.open(QIODevice::WriteOnly));
            set.write("not a set");
        }
        writeOldCard(golf, 11);
        // The whole encoded card is kept, so the comparisons below catch a change in any field and
        // not only in the ones a test would think of.
        const QByteArray before = *TemplateSongBuilder::readCard(golf)->encoded();
        songs.play(golf, "Golf");
        auto view = songs.open();
        QVERIFY(showAndLoad(*view, false));
        QSignalSpy loaded(view.get(), &SectionArrangeView::loadFinished);
        QTest::mouseClick(view->rereadButton(), Qt::LeftButton);
        QVERIFY(loadedAgain(loaded));
        const QStringList note = view->rereadNoteLabel()->text().split(QLatin1Char('\n'));
        // One line says what it means for the song, the other gives the reason, taken from
        // setReadError() for the same file.
        QCOMPARE(note.size(), 2);
        QCOMPARE(note[0], QStringLiteral("The song's set couldn't be read, so its card stays as it was."));
        QCOMPARE(note[1], SectionArrangeView::setReadError(golf));
        QVERIFY(!note[1].isEmpty());
        QVERIFY(!view->rereadNoteLabel()->isHidden());
        QCOMPARE(view->emptyStateLabel()->text(), SectionArrangeView::cardVersionText(11));
        QCOMPARE(*TemplateSongBuilder::readCard(golf)->encoded(), before);
        QTest::qWait(50);
        ViewTests::saveScreenshot(view.get(), QStringLiteral("section-editor-unreadable-set"));
        QVERIFY(unclipped(view->rereadNoteLabel()));

        // A readable set whose card cannot be written.
        writeSet(golf, { { 0, "Intro" }, { 8, "Verse" }, { 24, "SONG END" } });
        tressom::setWriteFault(tressom::WriteFault { tressom::WriteFault::Stage::write, ENOSPC, 0, 1 });
        QTest::mouseClick(view->rereadButton(), Qt::LeftButton);
        // The result is stored and the fault removed before the first check. A failing QVERIFY
        // leaves the function at once and would otherwise leave the fault on for the tests that
        // follow.
        const bool ended = loadedAgain(loaded);
        tressom::setWriteFault(std::nullopt);
        QVERIFY(ended);
        QVERIFY2(view->rereadNoteLabel()->text().startsWith(QStringLiteral("Could not write the song card. \u201C")),
            qPrintable(view->rereadNoteLabel()->text()));
        QVERIFY(view->rereadNoteLabel()->text().endsWith(QStringLiteral(": No space left on device")));
        QCOMPARE(*TemplateSongBuilder::readCard(golf)->encoded(), before);
        // The new map was read but could not be stored, and the editor does not go on with a map
        // that is not on the card.
        QVERIFY(!view->draft());
        QTest::qWait(50);
        ViewTests::saveScreenshot(view.get(), QStringLiteral("section-editor-card-not-written"));
        QVERIFY(unclipped(view->rereadNoteLabel()));
        // Once the disk has room, the same button brings the sections.
        QTest::mouseClick(view->rereadButton(), Qt::LeftButton);
        QVERIFY(loadedAgain(loaded));
        QVERIFY(view->draft());
        QCOMPARE(view->draft()->map().size(), size_t(2));
    }

    void removingAndInsertingWriteTheItem()
    {
        Harbor harbor;
        auto view = harbor.open();
        QVERIFY(showAndLoad(*view, false));
        view->remove(2);
        QCOMPARE(harbor.item().sections.size(), size_t(4));
        // The entries keep their map index when others go, so position 2 now holds index 3, "Verse
        // 2". Code that mixes up position and index would fail here.
        QCOMPARE(harbor.item().sections[2].mapIndex, 3LL);
        // Without the 8-bar Chorus, 32 bars become 24.
        QCOMPARE(view->footerSummary()->accessibleName(), QStringLiteral("24 bars -8 bars · song as built: 32 bars"));
        QVERIFY(view->resetButton()->isEnabled());

        // Back through the add-section sheet at position 2: the song as built again.
        view->add(2);
        QVERIFY(view->addSheet());
        // The sheet offers the five sections of the map, including those already in the order, and
        // not just the one that was removed.
        QCOMPARE(view->addSheet()->rowButtons().size(), size_t(5));
        ViewTests::saveScreenshot(view->addSheet(), QStringLiteral("section-editor-add-section"));
        // Row 2 is the Chorus, put back at the position it came from.
        view->addSheet()->rowButtons()[2]->click();
        QVERIFY(!view->addingAt());
        // Once the order equals the map again, the item goes back to an empty list instead of
        // listing five plain sections. That keeps an undone change from looking like an edit.
        QVERIFY(harbor.item().sections.empty());
        QVERIFY(harbor.item().arrangement.isEmpty());
    }

    void loopToggleCustomCountAndSeamTexts()
    {
        Harbor harbor;
        auto view = harbor.open();
        QVERIFY(showAndLoad(*view, false));
        // Loops on ordinary sections need AbleSet; with the switch off the draft would drop them.
        view->setViaAbleSetSwitch(true);
        QVERIFY(harbor.item().viaAbleSet);
        view->toggleLoop(0);
        QCOMPARE(view->draft()->sections()[0].loopCount, 1LL);
        QCOMPARE(harbor.item().sections[0].loopCount, 1LL);
        // The toggle doesn't step through counts: from 0 it goes to 1, while from 2 and from 5 it
        // goes straight back to 0.
        view->setLoop(1, 2);
        view->toggleLoop(1);
        QCOMPARE(view->draft()->sections()[1].loopCount, 0LL);
        view->setLoop(1, 5);
        view->toggleLoop(1);
        QCOMPARE(view->draft()->sections()[1].loopCount, 0LL);

        // Pairs of the present count and what the sheet's field starts with. Counts of 0, 1 and 2
        // all propose 2; a larger one such as 7 is kept.
        const QList<std::pair<int64_t, QString>> custom { { 0, "2" }, { 1, "2" }, { 2, "2" }, { 7, "7" } };
        for (const auto& [count, text] : custom) {
            view->setLoop(2, count);
            view->customLoop(2);
            QCOMPARE(view->loopCountText(), text);
            QVERIFY(view->loopCountSheet());
            // The sheet is rejected in each round so that the next one opens with a fresh
            // proposal.
            view->loopCountSheet()->reject();
        }
        view->customLoop(2);
        view->loopCountSheet()->field()->setText("4");
        view->loopCountSheet()->applyButton()->click();
        QCOMPARE(harbor.item().sections[2].loopCount, 4LL);
        // The editor remembers which section the sheet is for; after Apply that has to be empty
        // again.
        QVERIFY(!view->loopCountFor());

        // The seam sheet of 0.25 / 2.
        Sections faded = harbor.item().sections;
        faded[3].crossfadeBefore = 0.25;
        faded[3].crossfadeAfter = 2;
        // The fades are put in from outside, through the model, so this also shows that an open
        // editor takes them over before the seam sheet reads them.
        harbor.model->setItems([&] {
            auto items = harbor.model->items();
            items[0].sections = faded;
            return items;
        }());
        view->seam(3);
        QVERIFY(view->seamSheet());
        // Numbers appear without needless decimals: 0.25 stays as it is, and 2 is not shown as
        // 2.0.
        QCOMPARE(view->seamSheet()->beforeField()->text(), QStringLiteral("0.25"));
        QCOMPARE(view->seamSheet()->afterField()->text(), QStringLiteral("2"));
        view->seamSheet()->afterField()->setText("16.5");
        ViewTests::saveScreenshot(view->seamSheet(), QStringLiteral("section-editor-seam-sheet"));
        // The 16.5 typed before served only the picture. It is replaced before Apply, so only the
        // 1 can reach the item.
        view->seamSheet()->afterField()->setText("1");
        view->seamSheet()->applyButton()->click();
        QCOMPARE(harbor.item().sections[3].crossfadeAfter, 1.0);
    }

    void outsideChanges()
    {
        Harbor harbor;
        auto view = harbor.open();
        QVERIFY(showAndLoad(*view, false));
        view->setViaAbleSetSwitch(true);
        view->remove(1);
        view->setLoop(0, 3);
        // A click loop is a section of its own kind that keeps its count when AbleSet is off,
        // which the last checks below compare with a looped ordinary section.
        ArrangedSection loop = ArrangedSection::makeClickLoop(1);
        loop.loopCount = 1;
        // Changes the item through the model, as another window would. Without `via` the item's
        // AbleSet flag stays as it is.
        auto setSections = [&](Sections sections, std::optional<bool> via = std::nullopt) {
            auto items = harbor.model->items();
            items[0].sections = std::move(sections);
            if (via)
                items[0].viaAbleSet = *via;
            harbor.model->setItems(items);
        };
        // What the editor would write itself changes nothing: the editor writes nothing back.
        int writes = 0;
        connect(harbor.model.get(), &ZelkModel::itemsChanged, this, [&] { ++writes; });
        const ArrangementDraft kept = *view->draft();
        setSections(harbor.item().sections);
        // The one change counted is the test's own setItems(). A second would mean that the editor
        // had answered with a write, and two open windows could then keep answering each other.
        QCOMPARE(writes, 1);
        QVERIFY(*view->draft() == kept);
        // Empty sections reset the draft.
        setSections({});
        QVERIFY(view->draft()->isDefault());
        // Off AbleSet from outside: only click loops keep looping.
        Sections withLoop = indexes({ 0, 1 });
        withLoop[0].loopCount = 2;
        withLoop.push_back(loop);
        setSections(withLoop);
        // The flag is still on from above, so the loop of 2 on the Intro is taken over.
        QCOMPARE(view->draft()->sections()[0].loopCount, 2LL);
        setSections(withLoop, false);
        // The same sections with the flag off: the Intro's loop goes from 2 to 0 while the click
        // loop at position 2 keeps its 1.
        QCOMPARE(view->draft()->sections()[0].loopCount, 0LL);
        QCOMPARE(view->draft()->sections()[2].loopCount, 1LL);
        QVERIFY(!view->draft()->viaAbleSet());
    }

    void anOutsideChangeClosesTheTrimPopover()
    {
        Harbor harbor;
        auto view = harbor.open();
        QVERIFY(showAndLoad(*view, false));
        view->startTrim(2);
        QVERIFY(view->trimPopover());
        view->trimPopover()->headStepper()->setValue(2);
        // The stepper only fills a preview on the card, two bars off the head and none off the
        // tail. Nothing reaches the item before Apply.
        QCOMPARE(view->timeline()->cards()[2]->values().preview, std::optional(std::make_pair(int64_t(2), int64_t(0))));
        QTest::qWait(50);
        ViewTests::saveScreenshot(view.get(), QStringLiteral("section-editor-trimming"));
        // Held by QPointer because the popover may be deleted while it closes.
        QPointer<TrimPopover> popover = view->trimPopover();
        // Another window replaces the sections: the popover closes and nothing is trimmed.
        auto items = harbor.model->items();
        // Position 2 holds the Chorus in the new order as well, so a trim that was applied by
        // mistake would find a section to land on and show up in the loop below.
        items[0].sections = indexes({ 4, 3, 2, 1 });
        harbor.model->setItems(items);
        QTRY_VERIFY(!popover || !popover->isVisible());
        QVERIFY(!view->trimming());
        for (const ArrangedSection& s : harbor.item().sections)
            QCOMPARE(s.trimStartBars, 0LL);

        // Applied normally, the trim lands.
        view->startTrim(1);
        // Position 1 is now "Verse 2" with 8 bars, which leaves room for a trim of 3.
        view->trimPopover()->headStepper()->setValue(3);
        view->trimPopover()->applyButton()->click();
        QCOMPARE(harbor.item().sections[1].trimStartBars, 3LL);
    }

    void loadPrefersTheItemsSections()
    {
        Harbor harbor;
        auto items = harbor.model->items();
        // The item has only the name and no sections, so the editor takes the four sections from
        // the card's arrangement of that name.
        items[0].arrangement = "Short";
        harbor.model->setItems(items);
        {
            auto view = harbor.open();
            QVERIFY(showAndLoad(*view, false));
            QCOMPARE(view->draft()->sections().size(), size_t(4));
            QCOMPARE(view->name(), QStringLiteral("Short"));
            // An unchanged saved arrangement closes without asking; its flag alone asks.
            int dismissed = 0;
            auto second = harbor.open(false, std::nullopt, std::nullopt, &dismissed);
            QVERIFY(showAndLoad(*second, false));
            second->done();
            QCOMPARE(dismissed, 1);
            second->setViaAbleSetSwitch(true);
            second->done();
            QVERIFY(second->confirmSaveShown());
            // The question speaks of updating because the card already has an arrangement with
            // this name; an unsaved one gets the other title.
            QCOMPARE(second->saveConfirmation()->windowTitle(), QStringLiteral("Update \u201cShort\u201d on this song?"));
            ViewTests::saveScreenshot(second->saveConfirmation(), QStringLiteral("section-editor-save-confirmation"));
            second->saveConfirmation()->reject();
        }
        // Read again from the model, because the second editor's switch has changed the item since
        // the first copy. Putting the old copy back would undo that.
        items = harbor.model->items();
        items[0].sections = indexes({ 0, 2 });
        harbor.model->setItems(items);
        auto view = harbor.open();
        QVERIFY(showAndLoad(*view, false));
        // The item now has both the name "Short", worth four sections, and two sections of its
        // own. The two win, so edits that were never saved are not lost on reopening.
        QCOMPARE(view->draft()->sections().size(), size_t(2));
    }

    void errorsShowTheEmptyState()
    {
        {
            Harbor old(11);
            auto view = old.open();
            // This returns without waiting for a waveform, because the editor has no draft.
            QVERIFY(showAndLoad(*view));
            QVERIFY(!view->draft());
            QCOMPARE(view->emptyStateLabel()->text(),
                QStringLiteral("This song's card is older than the section map (v11). Read the song again to bring its card up to date."));
            QVERIFY(!view->loadingAudio());
            ViewTests::saveScreenshot(view.get(), QStringLiteral("section-editor-empty-state"));
            int dismissed = 0;
            auto again = old.open(false, std::nullopt, std::nullopt, &dismissed);
            QVERIFY(showAndLoad(*again));
            // There is nothing to save without a draft, so Done has to close without a question.
            again->done();
            QCOMPARE(dismissed, 1);
        }
        // With no card and a set that can't be parsed, the attempt to build a card has nothing to
        // work from.
        Harbor unreadable(12, false);
        auto view = unreadable.open();
        QVERIFY(showAndLoad(*view));
        // The reason follows on its own line.
        const QStringList lines = view->emptyStateLabel()->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("This song couldn't be read, so there is no section map to edit."));
        QCOMPARE(lines[1], SectionArrangeView::setReadError(unreadable.setPath));
        QVERIFY(!lines[1].isEmpty());
        QVERIFY(!view->saveButton()->isEnabled());
        QTest::qWait(50);
        ViewTests::saveScreenshot(view.get(), QStringLiteral("section-editor-unreadable-no-card"));
    }

    void aMissingCardIsBuiltFirst()
    {
        // A MultiTracks download ("multitrack.als") without a card gets one built map-only; an
        // ordinary set gets the plain build.
        for (const QString& name : { QStringLiteral("multitrack.als"), QStringLiteral("Harbor.als") }) {
            // A fresh fixture for each name, without a card, as a card left by the first round
            // would keep the second from building one.
            Harbor harbor(12, false);
            const QString setPath = harbor.tmp.filePath("songs/Download/") + name;
            QDir().mkpath(QFileInfo(setPath).path());
            QFile set(setPath);
            QVERIFY(set.open(QIODevice::WriteOnly));
            set.close();
            // The fixture is pointed at the new file so that the writeCard() in the callback below
            // writes the card that belongs to this path.
            harbor.setPath = setPath;
            QStringList built;
            const SectionArrangeView::Loaded loaded = SectionArrangeView::loadDraft(setPath, QString(), {}, false,
                [&](const QString& path, const TemplateSongBuilder::CardBuildOptions& options) {
                    built << options.sourceSig;
                    harbor.writeCard();
                    QCOMPARE(path, setPath);
                });
            QCOMPARE(built, QStringList({ name == "multitrack.als" ? QStringLiteral("map-only") : QString() }));
            QVERIFY(loaded.draft);
            QVERIFY(loaded.error.isEmpty());
            // With a card there, nothing is built.
            built.clear();
            // The card written by the first call is still there. The callback here only records,
            // so an unwanted build would show as an entry in the list.
            SectionArrangeView::loadDraft(setPath, QString(), {}, false,
                [&](const QString&, const TemplateSongBuilder::CardBuildOptions& options) { built << options.sourceSig; });
            QVERIFY(built.isEmpty());
        }
    }

    void noStemsNoWaveform()
    {
        Harbor harbor;
        harbor.stems.clear();
        auto view = harbor.open();
        // The full wait is used here too: the editor reports its audio as finished even when there
        // are no stems, and the loading panel depends on that.
        QVERIFY(showAndLoad(*view));
        QVERIFY(view->peaks().empty());
        QCOMPARE(view->audioDuration(), 0.0);
        QVERIFY(view->loadingPanel()->isHidden());
        QVERIFY(!view->loadingAudio());
    }

    void namesAndSaving()
    {
        Harbor harbor;
        NamedArrangement a;
        a.name = "Arrangement";
        a.sections = indexes({ 0, 1 });
        NamedArrangement b = a;
        b.name = "Arrangement 2";
        NamedArrangement take = a;
        take.name = "Take 2";
        // This replaces the default "Short", so the card has exactly three arrangements at the
        // start.
        harbor.writeCard({ a, b, take });
        int dismissed = 0;
        auto view = harbor.open(false, std::nullopt, std::nullopt, &dismissed);
        QVERIFY(showAndLoad(*view, false));

        // A taken name gets a number appended, even when it already ends in one: "Take 2" becomes
        // "Take 2 2", not "Take 3".
        QCOMPARE(SectionArrangeView::uniqueName("Take 2", view->saved()), QStringLiteral("Take 2 2"));
        // The menu's mark compares the field as typed, untrimmed.
        auto menuTexts = [&] {
            QMenu* menu = view->arrangementsMenuButton()->menu();
            // The menu's entries are renewed on aboutToShow. Emitting it by hand gives the current
            // list without opening a popup that would block the test.
            emit menu->aboutToShow();
            QStringList out;
            for (QAction* a : menu->actions())
                out << a->text();
            return out;
        };
        view->setName("Take 2");
        QVERIFY(menuTexts().contains(QStringLiteral("\u2713 Take 2")));
        view->setName(" Take 2");
        QVERIFY(menuTexts().contains(QStringLiteral("Take 2")));
        QVERIFY(menuTexts().contains(QStringLiteral("Duplicate as a new name")));
        // The no-break space in front and the tab at the end are trimmed, while the space between
        // the words stays.
        QCOMPARE(SectionArrangeView::trimmedName(QStringLiteral("\u00a0 Verse cut \t")), QStringLiteral("Verse cut"));
        view->setName("Take 2");
        view->duplicateName();
        QCOMPARE(view->name(), QStringLiteral("Take 2 2"));

        // An empty name with "Arrangement" and "Arrangement 2" saved proposes "Arrangement 3".
        view->setName(QString());
        // An edit is needed here, since Done on the song as built would close without proposing a
        // name.
        view->remove(4);
        view->done();
        QCOMPARE(view->name(), QStringLiteral("Arrangement 3"));
        QVERIFY(view->confirmSaveShown());
        QCOMPARE(view->saveConfirmation()->windowTitle(), QStringLiteral("Save this arrangement on the song?"));
        // "Don't Save" closes and writes nothing.
        view->saveConfirmation()->findChild<QPushButton*>("dontSave")->click();
        // The view is still usable after this, because the fixture's dismiss only counts. The rest
        // of the test relies on that.
        QCOMPARE(dismissed, 1);
        QCOMPARE(TemplateSongBuilder::namedArrangements(harbor.setPath).size(), size_t(3));

        // Footer save: stored, chosen set, still open. "Verse" and "verse" are two.
        view->setName(" Verse ");
        QCOMPARE(view->saveButton()->text(), QStringLiteral("Save for later"));
        view->saveButton()->click();
        QVERIFY(waitForCardWrite(*view));
        QCOMPARE(view->status(), QStringLiteral("Saved \u201cVerse\u201d"));
        QCOMPARE(harbor.item().arrangement, QStringLiteral("Verse"));
        QCOMPARE(view->saveButton()->text(), QStringLiteral("Update \u201cVerse\u201d"));
        view->setName("verse");
        // Names are compared with their case, so "verse" is not yet saved and the button offers a
        // new save instead of an update.
        QCOMPARE(view->saveButton()->text(), QStringLiteral("Save for later"));
        view->saveArrangement();
        QVERIFY(waitForCardWrite(*view));
        // The three from the start plus "Verse" and "verse".
        QCOMPARE(TemplateSongBuilder::namedArrangements(harbor.setPath).size(), size_t(5));
        QCOMPARE(dismissed, 1);

        // Deleting another name leaves the draft; deleting the field's name resets it.
        const Sections before = view->draft()->sections();
        view->deleteArrangement("Take 2");
        QVERIFY(waitForCardWrite(*view));
        QCOMPARE(view->status(), QStringLiteral("Deleted \u201cTake 2\u201d"));
        QCOMPARE(view->draft()->sections(), before);
        view->deleteArrangement("verse");
        QVERIFY(waitForCardWrite(*view));
        QVERIFY(view->name().isEmpty());
        QVERIFY(view->draft()->isDefault());
        // Deleting the chosen one empties it.
        view->deleteArrangement("Verse");
        QVERIFY(waitForCardWrite(*view));
        QVERIFY(harbor.item().arrangement.isEmpty());
        // A name that is not there: the card is not updated.
        view->deleteArrangement("Nothing");
        // The signal comes even though nothing was found to delete, so a caller waiting for the
        // end of the write is not left hanging.
        QVERIFY(waitForCardWrite(*view));
        QCOMPARE(view->status(), QStringLiteral("Could not update the song card."));
    }

    void quickSavesKeepEachOther()
    {
        // Two saves started back to back read, change and write the card one after the other.
        Harbor harbor;
        auto view = harbor.open();
        QVERIFY(showAndLoad(*view, false));
        // One spy for all three operations, set up before the first. A new spy for each would miss
        // a write that finished in between.
        QSignalSpy written(view.get(), &SectionArrangeView::cardWriteFinished);
        view->setName("A");
        view->saveArrangement();
        // The edit makes the sections of "B" differ from those of "A" while the first save may
        // still be under way.
        view->remove(0);
        view->setName("B");
        view->saveArrangement();
        view->deleteArrangement("Short");
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 3, 10000);
        QStringList names;
        for (const NamedArrangement& a : TemplateSongBuilder::namedArrangements(harbor.setPath))
            names << a.name;
        // The two tasks may reach the card in either order.
        names.sort();
        // Had two of the operations read the card at the same time, the later write would have
        // undone the earlier one: "A" or "B" would be missing, or "Short" would be back.
        QCOMPARE(names, QStringList({ "A", "B" }));
    }

    void failedSaveKeepsTheEditorOpen()
    {
        Harbor harbor;
        int dismissed = 0;
        auto view = harbor.open(false, std::nullopt, std::nullopt, &dismissed);
        // The waveform's cache file is written first, so the fault meets the card.
        QVERIFY(showAndLoad(*view));
        view->remove(0);
        view->setName("Broken");
        view->done();
        QVERIFY(view->confirmSaveShown());
        // The fault is switched on only after the question is up, so nothing before the save can
        // run into it, and it is removed before the next check can return.
        tressom::setWriteFault(tressom::WriteFault { tressom::WriteFault::Stage::write, ENOSPC, 0, 1 });
        view->saveConfirmation()->findChild<QPushButton*>("save")->click();
        QVERIFY(waitForCardWrite(*view));
        tressom::setWriteFault(std::nullopt);
        // The line names the card file and the system's reason.
        QVERIFY(view->status().startsWith(QString::fromUtf8("Could not write the song card. \u201C")));
        QVERIFY(view->status().contains(QStringLiteral(".zelkcore.json")));
        QVERIFY(view->status().endsWith(QString::fromUtf8("\u201D: No space left on device")));
        QCOMPARE(dismissed, 0);
        // The item must not name an arrangement that the card does not have, so the name is
        // written only after the card was.
        QVERIFY(harbor.item().arrangement.isEmpty());
        // The alert's Save with a good card closes after the write.
        view->done();
        view->saveConfirmation()->findChild<QPushButton*>("save")->click();
        QVERIFY(waitForCardWrite(*view));
        QCOMPARE(dismissed, 1);
    }

    void footerSummaryAndMenuMark()
    {
        Harbor harbor;
        auto view = harbor.open();
        QVERIFY(showAndLoad(*view, false));
        view->remove(4);
        // The summary comes in pieces: the present length, the difference and the length as built.
        // Without the 4-bar outro, 32 bars become 28.
        QCOMPARE(SectionArrangeView::barSummary(*view->draft()), QStringList({ "28 bars", "-4 bars", "· song as built: 32 bars" }));
        ArrangementDraft one(harbor.map(), BarMap(), 128, {}, indexes({ 0 }), QString(), false);
        // Three bars off the head of the 4-bar Intro leave one. The word stays "bars" even then.
        one.setTrim(0, 3, 0);
        QCOMPARE(SectionArrangeView::barSummary(one).front(), QStringLiteral("1 bars"));
    }

    void modeStatusInline_data()
    {
        QTest::addColumn<bool>("moved");
        QTest::addColumn<bool>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("dot");
        QTest::newRow("one dropped, two looped, on") << false << true << "AbleSet plays this live: 2 loops, 1 skip." << int(SectionArrangeView::Dot::blue);
        QTest::newRow("the same, off") << false << false << "Needs Build & Reapply." << int(SectionArrangeView::Dot::orange);
        QTest::newRow("moved earlier, on") << true << true << "Needs Build & Reapply: AbleSet commands can't do this yet."
                                           << int(SectionArrangeView::Dot::orange);
        QTest::newRow("moved earlier, off") << true << false << "Needs Build & Reapply." << int(SectionArrangeView::Dot::orange);
    }
    void modeStatusInline()
    {
        QFETCH(bool, moved);
        QFETCH(bool, mode);
        QFETCH(QString, text);
        QFETCH(int, dot);
        Harbor harbor;
        // The layout the loaded set was built with: all five sections in the map's order. The
        // status depends on how far the draft has moved away from it.
        AbleSetArrangement::Layout baseline;
        for (int64_t i = 0; i < 5; ++i)
            baseline.push_back(PhysicalSection { at(i), false });
        // The moved row puts the Chorus before "Verse 1". The other row keeps the order and drops
        // the Chorus, which AbleSet can do live by skipping.
        Sections order = moved ? indexes({ 0, 2, 1, 3, 4 }) : indexes({ 0, 1, 3, 4 });
        if (!moved) {
            // Loops on the Intro and on "Verse 2", which is at position 2 now that the Chorus is
            // gone. With the Chorus skipped this makes the "2 loops, 1 skip" of the expected text.
            order[0].loopCount = 1;
            order[2].loopCount = 2;
            // The jump over the dropped section is a hard one, as the set was built.
            order[2].crossfade = false;
        }
        const ArrangementDraft d(harbor.map(), BarMap(), 128, {}, order, QString(), mode);
        const SectionArrangeView::Status status = SectionArrangeView::ableSetStatus(d, true, baseline, true);
        QCOMPARE(status.text, text);
        QCOMPARE(int(status.dot), dot);
        if (!moved && mode)
            QCOMPARE(status.tints, std::vector<int64_t>({ 0, 2 }));
        // No sections at all means the song as built, which matches the baseline and needs no
        // action.
        const ArrangementDraft unchanged(harbor.map(), BarMap(), 128, {}, std::nullopt, QString(), false);
        const auto plain = SectionArrangeView::ableSetStatus(unchanged, true, baseline, true);
        QCOMPARE(plain.text, QStringLiteral("Playing as the set was built. A drop or a reorder here waits for Build & Reapply."));
        QCOMPARE(plain.dot, SectionArrangeView::Dot::dimmed);
        // The same unchanged draft without a baseline: with nothing to compare against, the editor
        // can't claim that the set plays as built.
        QCOMPARE(SectionArrangeView::ableSetStatus(unchanged, true, std::nullopt, true).dot, SectionArrangeView::Dot::orange);
    }

    void sheetStatusAndSwitch()
    {
        Harbor harbor;
        auto view = harbor.open();
        QVERIFY(showAndLoad(*view, false));
        view->setViaAbleSetSwitch(true);
        view->remove(1);
        QCOMPARE(view->statusTextLabel()->text(),
            QStringLiteral("1 dropped section stays in the set with +SKIP, ready to bring back live. Everything else is built."));
        QVERIFY(!view->ableSetSwitch()->isHidden());
        // The hover card shows while the keyboard is on the switch, and goes (hidden, not left as
        // an invisible window) when the keyboard leaves it and when its window closes; the
        // widget under where it was takes the pointer again.
        view->activateWindow();
        // A widget gets the keyboard focus only in an active window, and the hover card depends on
        // that focus.
        QVERIFY(QTest::qWaitForWindowActive(view->window()));
        QWidget* panel = nullptr;
        QPoint place;
        // The first round leaves the switch with Tab, the second closes the window while the
        // switch still has the focus.
        for (const bool closing : { false, true }) {
            view->ableSetSwitch()->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(HoverInfoPanel::shared().isShowing());
            panel = HoverInfoPanel::shared().panel();
            QVERIFY(panel->isVisible());
            QCOMPARE(HoverInfoPanel::shared().shownContent().detail, SectionArrangeView::ableSetHelp(false));
            // Taken while the panel is visible, as the place is needed after it has gone.
            place = panel->geometry().center();
            if (closing)
                view->close();
            else
                QTest::keyClick(view->ableSetSwitch(), Qt::Key_Tab);
            QVERIFY(!view->ableSetSwitch()->hasFocus());
            QVERIFY(!HoverInfoPanel::shared().isShowing());
            QVERIFY(!panel->isVisible());
            QWidget* hit = QApplication::widgetAt(place);
            // No widget at that place is fine too. The check is that the panel's window, though no
            // longer seen, does not still catch the pointer.
            QVERIFY(!hit || hit->window() != panel);
        }
        // The last round closed the view, so it has to be shown again for the checks below.
        QVERIFY(showAndLoad(*view, false));

        // The settings' add-on switch reaches an open editor at once.
        DefaultsNotifier::setBool(AddOns::ableSetKey, false);
        QVERIFY(view->ableSetSwitch()->isHidden());
        DefaultsNotifier::setBool(AddOns::ableSetKey, true);
        QVERIFY(!view->ableSetSwitch()->isHidden());

        // Add-on off: the switch and "Loop in AbleSet" go, loops show no control.
        tressom::UserDefaults::standard().setBool(AddOns::ableSetKey, false);
        auto off = harbor.open();
        QVERIFY(showAndLoad(*off, false));
        QVERIFY(off->ableSetSwitch()->isHidden());
        QMenu menu;
        off->fillCardMenu(0, &menu);
        for (QAction* a : menu.actions())
            QVERIFY(a->text() != QStringLiteral("Loop in AbleSet"));
        QVERIFY(off->timeline()->cards()[0]->loopButton()->isHidden());
        // The standard defaults outlive this test, so the switch is put back to unset.
        tressom::UserDefaults::standard().remove(AddOns::ableSetKey);
    }

    void cardMenus()
    {
        Harbor harbor;
        // The outro made one bar long: it cannot be trimmed.
        std::vector<MapSection> map = harbor.map();
        map[4] = cardSection("> Outro {fade}", 112, 29, 1, 40);
        // The fixture has already written its card with the full outro, so the override has to be
        // set and the card written again before an editor opens.
        harbor.mapOverride = map;
        harbor.writeCard([&] {
            NamedArrangement one;
            one.name = "Short";
            one.sections = indexes({ 0, 1, 2, 4 });
            return std::vector<NamedArrangement> { one };
        }());
        auto view = harbor.open();
        QVERIFY(showAndLoad(*view, false));
        view->setViaAbleSetSwitch(true);
        // Position 5 is behind the last of the five sections, so the click loop is added at the
        // end.
        view->add(5);
        view->addSheet()->clickLoopButton()->click();
        QVERIFY(view->draft()->isClickLoop(5));
        auto texts = [&](int64_t i) {
            QMenu menu;
            view->fillCardMenu(i, &menu);
            QStringList out;
            // Entries of submenus are added with a "> " in front, so the tests can tell a choice
            // inside a submenu from an entry of the menu itself.
            for (QAction* a : menu.actions()) {
                out << a->text();
                if (a->menu())
                    for (QAction* sub : a->menu()->actions())
                        out << QStringLiteral("> ") + sub->text();
            }
            return out;
        };
        const QStringList loop = texts(5);
        // A click loop has no bars to trim, can't have its loop switched off and has no entry for
        // counting in; its own settings and the lyrics entry take their place.
        QVERIFY(!loop.contains("Trim…"));
        QVERIFY(!loop.contains("> Off"));
        QVERIFY(!loop.contains("Count it in (2, 3, 4…)"));
        QVERIFY(loop.contains("Show the Rest of the Lyrics Here"));
        QVERIFY(loop.contains("Name, tempo, time signature, count-in, lyrics…"));
        const QStringList chorus = texts(2);
        QVERIFY(chorus.contains("> Off"));
        QVERIFY(!chorus.contains("Show the Rest of the Lyrics Here"));
        // "Trim…" is off for a one-bar section only.
        QMenu chorusMenu;
        view->fillCardMenu(2, &chorusMenu);
        QCOMPARE(chorusMenu.actions().front()->text(), QStringLiteral("Trim…"));
        QVERIFY(chorusMenu.actions().front()->isEnabled());
        QMenu outroMenu;
        view->fillCardMenu(4, &outroMenu);
        // The menu still lists the entry but greys it out: trimming a one-bar section would leave
        // nothing.
        QVERIFY(!outroMenu.actions().front()->isEnabled());
        QTest::qWait(50);
        ViewTests::saveScreenshot(view.get(), QStringLiteral("section-editor-ableset"));

        // The click loop's sheet: Apply writes into the item; Cancel writes nothing.
        view->editClickLoop(5);
        QVERIFY(view->clickLoopSheet());
        QVERIFY(!view->clickLoopSheet()->keyMenu());
        view->clickLoopSheet()->nameField()->setText("Walk");
        view->clickLoopSheet()->tempoField()->setText("128");
        ViewTests::saveScreenshot(view->clickLoopSheet(), QStringLiteral("section-editor-click-loop"));
        view->clickLoopSheet()->cancelButton()->click();
        // The 128 typed before Cancel has not reached the item.
        QCOMPARE(harbor.item().sections[5].clickLoopBPM, 0.0);
        view->editClickLoop(5);
        // The keys are typed into the field as the sheet opened it. The result is exactly "Walk",
        // so the name typed before Cancel was not kept and the spaces around this one are trimmed.
        QTest::keyClicks(view->clickLoopSheet()->nameField(), "  Walk ");
        view->clickLoopSheet()->tempoField()->setText("128");
        view->clickLoopSheet()->chooseLyrics(harbor.setPath);
        view->clickLoopSheet()->applyButton()->click();
        const ArrangedSection written = harbor.item().sections[5];
        QCOMPARE(written.clickLoopName, QStringLiteral("Walk"));
        QCOMPARE(written.clickLoopBPM, 128.0);
        QVERIFY(written.clickLoopLyrics && written.clickLoopLyrics->song == harbor.setPath);
        QVERIFY(!view->tempoFor());

        // "+LOOP:N…" starts at 5 from 5.
        view->setLoop(1, 5);
        view->customLoop(1);
        QCOMPARE(view->loopCountText(), QStringLiteral("5"));
        view->loopCountSheet()->reject();
    }

    void inlineVisibleCount()
    {
        const Sections inPlace = indexes({ 0, 1, 2, 3, 4 });
        // Five sections are in their places and three of them are live, so an inline editor shows
        // three. It needs no limit when it isn't inline or when all five are live.
        QCOMPARE(SectionArrangeView::visibleCount(true, 3, inPlace), std::optional<int64_t>(3));
        QCOMPARE(SectionArrangeView::visibleCount(false, 3, inPlace), std::nullopt);
        QCOMPARE(SectionArrangeView::visibleCount(true, 5, inPlace), std::nullopt);
        Sections looped = inPlace;
        // Loops and hard jumps leave the content of the set as it was, so the limit still holds.
        looped[1].loopCount = 4;
        looped[2].crossfade = false;
        QCOMPARE(SectionArrangeView::visibleCount(true, 3, looped), std::optional<int64_t>(3));
        // Each of these changes what a section contains or which one it is. After any of them the
        // limit is lifted and the inline editor shows all the sections.
        for (auto change : std::vector<std::function<void(ArrangedSection&)>> { [](ArrangedSection& s) { s.trimEndBars = 1; },
                 [](ArrangedSection& s) { s.renameTo = "Hook"; }, [](ArrangedSection& s) { s.countIn = true; },
                 [](ArrangedSection& s) { s.mapIndex = 4; } }) {
            // A fresh copy for each change, so one change alone has to lift the limit.
            Sections changed = inPlace;
            change(changed[2]);
            QCOMPARE(SectionArrangeView::visibleCount(true, 3, changed), std::nullopt);
        }

        Harbor harbor;
        auto items = harbor.model->items();
        items[0].sections = inPlace;
        items[0].sections[0].loopCount = 1;
        items[0].viaAbleSet = true;
        harbor.model->setItems(items);
        auto view = harbor.open(true, 3);
        QVERIFY(showAndLoad(*view, false));
        QCOMPARE(view->timeline()->cards().size(), size_t(3));
        // The inline editor has no footer button for saving, so the accessor gives null. Code that
        // handles both modes has to check for that.
        QVERIFY(!view->saveButton());
    }

    void sheetSizeIsRemembered()
    {
        Harbor harbor;
        QWidget parent;
        QDialog* sheet = SectionArrangeView::openSheet(*harbor.model, harbor.itemId, &parent);
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<SectionArrangeView*>()->minimumSize(), QSize(820, 520));
        auto* resizable = sheet->findChild<ResizableSheet*>();
        QVERIFY(resizable);
        // The key under which the sheet's size is remembered. A different key would lose the size
        // people have set.
        QCOMPARE(resizable->autosave(), QStringLiteral("sectionArrange"));
        // The sheet was never shown, so it can't delete itself on closing. It is deleted here
        // while the model it works on still exists.
        delete sheet;
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the generated
// moc code has to be included below it to be compiled.
TRESSOM_VIEW_TEST(SectionArrangeViewTests)
#include "SectionArrangeViewTests.moc"
