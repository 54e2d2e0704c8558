// Track Lanes: the page's frame, the reading of the songs and the renames written into them.
#include "ControlTracksReviewView.h"

#include "SetupPageParts.h"
#include "library/LaneRenames.h"
#include "settings/SetBaseChooser.h"
#include "ui/VersionAccent.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

using SetupPageParts::secondary;

namespace {

QFrame* sunkenDivider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

bool blankOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Strips spaces and tabs at both ends and nothing else, unlike QString::trimmed(), which also
// removes line breaks and other white space. Text made of blanks alone comes back empty.
QString trimmedBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blankOrTab(text.at(begin)))
        ++begin;
    while (end > begin && blankOrTab(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

// The widgets are all made before followModel() and load(), because a refresh shows and hides them
// and updates the apply bar.
ControlTracksReviewView::ControlTracksReviewView(ZelkModel& model, Readers readers, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_readers(std::move(readers))
{
    // A reader left empty falls back to the one in SetlistLanes, so a caller can replace just the
    // ones it wants.
    if (!m_readers.review)
        m_readers.review = &SetlistLanes::review;
    if (!m_readers.songGroups)
        m_readers.songGroups = &SetlistLanes::songGroups;
    if (!m_readers.renameLanes)
        m_readers.renameLanes = &SetlistLanes::renameLanes;

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(makeHeader());
    col->addWidget(sunkenDivider());
    col->addWidget(makeBuildSettings());
    col->addWidget(sunkenDivider());
    makeReadingState();
    // The reading state and the lanes list both stretch to fill the same space; the list starts
    // hidden and refresh() swaps the two.
    col->addWidget(m_reading, 1);
    makeLanesList();
    col->addWidget(m_scroll, 1);
    makeApplyBar();
    col->addWidget(m_applyBar);
    followModel();
    load();
}

// The page's title and what it is for.
QWidget* ControlTracksReviewView::makeHeader()
{
    auto* header = new QWidget;
    auto* hcol = new QVBoxLayout(header);
    hcol->setContentsMargins(12, 12, 12, 12);
    hcol->setSpacing(2);
    hcol->addWidget(SetupPageParts::text(QStringLiteral("Track Lanes"), 17, QFont::DemiBold));
    QLabel* explain = SetupPageParts::text(QStringLiteral("How the songs' lanes and tracks come together in the set. Lanes merge into one "
                                                          "across songs when the name and type match; rename typo'd variants so they line up."),
        9, QFont::Normal, secondary());
    explain->setWordWrap(true);
    hcol->addWidget(explain);
    return header;
}

// The set's base and whether song titles carry their tags.
QWidget* ControlTracksReviewView::makeBuildSettings()
{
    auto* settings = new QWidget;
    settings->setObjectName(QStringLiteral("buildSettings"));
    auto* scol = new QVBoxLayout(settings);
    scol->setContentsMargins(16, 10, 16, 10);
    scol->setSpacing(10);
    m_chooser = new SetBaseChooser(m_model, settings);
    scol->addWidget(m_chooser);
    auto* tagsBox = new QWidget;
    auto* tcol = new QVBoxLayout(tagsBox);
    tcol->setContentsMargins(0, 0, 0, 0);
    tcol->setSpacing(2);
    m_tags = new QCheckBox(QStringLiteral("Tags in song titles"));
    m_tags->setObjectName(QStringLiteral("tagsInTitles"));
    m_tags->setChecked(m_model.tagsInTitles());
    connect(m_tags, &QCheckBox::toggled, this, [this](bool on) { m_model.setTagsInTitles(on); });
    // Follows changes made elsewhere. The comparison ends the round trip: a click sets the model,
    // the model signals back, and the box already agrees.
    connect(&m_model, &ZelkModel::tagsInTitlesChanged, this, [this] {
        if (m_tags->isChecked() != m_model.tagsInTitles())
            m_tags->setChecked(m_model.tagsInTitles());
    });
    tcol->addWidget(m_tags);
    QLabel* tagsExplain = SetupPageParts::text(
        QStringLiteral("Song titles in the set carry their #tags. Off leaves them out; Live mode matches songs either way."), 9,
        QFont::Normal, secondary());
    tagsExplain->setWordWrap(true);
    tcol->addWidget(tagsExplain);
    scol->addWidget(tagsBox);
    return settings;
}

void ControlTracksReviewView::makeReadingState()
{
    m_reading = new QWidget;
    m_reading->setObjectName(QStringLiteral("reading"));
    auto* rcol = new QVBoxLayout(m_reading);
    rcol->addStretch(1);
    auto* busy = new QProgressBar;
    // An empty range makes the bar show activity without a percentage.
    busy->setRange(0, 0);
    busy->setMaximumWidth(160);
    busy->setTextVisible(false);
    rcol->addWidget(busy, 0, Qt::AlignHCenter);
    rcol->addWidget(SetupPageParts::text(QStringLiteral("Reading songs…"), 9, QFont::Normal, secondary()), 0, Qt::AlignHCenter);
    rcol->addStretch(1);
}

void ControlTracksReviewView::makeLanesList()
{
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("lanesList"));
    m_scroll->setAccessibleName(QStringLiteral("Track lanes"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->hide();
}

// The renames' status and Apply Renames, shown while renames are pending.
void ControlTracksReviewView::makeApplyBar()
{
    m_applyBar = new QWidget;
    auto* arow = new QVBoxLayout(m_applyBar);
    arow->setContentsMargins(0, 0, 0, 0);
    arow->setSpacing(0);
    arow->addWidget(sunkenDivider());
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    m_statusLabel = SetupPageParts::text(QString(), 9, QFont::Normal, secondary());
    m_statusLabel->setObjectName(QStringLiteral("renameStatus"));
    m_statusLabel->hide();
    bar->addWidget(m_statusLabel);
    bar->addStretch(1);
    m_apply = new QPushButton(QStringLiteral("Apply Renames"));
    m_apply->setObjectName(QStringLiteral("applyRenames"));
    m_apply->setEnabled(false);
    connect(m_apply, &QPushButton::clicked, this, &ControlTracksReviewView::applyRenames);
    bar->addWidget(m_apply);
    arow->addLayout(bar);
    // Hidden until the first refresh(), which shows it for good. After that the button's enabled
    // state is what tells whether renames are pending.
    m_applyBar->hide();
}

void ControlTracksReviewView::followModel()
{
    // What the sections show lives in the model; a change updates the parts it concerns.
    const auto on = [this](auto signal, unsigned parts) { connect(&m_model, signal, this, [this, parts] { schedule(parts); }); };
    // A new order or merge touches the control rows alone, so the other two sections are left as
    // they are.
    on(&ZelkModel::controlOrderChanged, controlPart);
    on(&ZelkModel::controlMergeChanged, controlPart);
    for (auto signal : { &ZelkModel::trackMergeChanged, &ZelkModel::keepSeparateChanged, &ZelkModel::noShiftByNameChanged,
             &ZelkModel::trackOrderChanged, &ZelkModel::songTrackRowsChanged, &ZelkModel::setBaseChanged, &ZelkModel::ownTemplateInfoChanged })
        on(signal, sharedPart);
    // These affect the shared lanes and the song entries alike, so both bits are queued together.
    for (auto signal : { &ZelkModel::familyOrderPrefChanged, &ZelkModel::trackGroupAssignChanged, &ZelkModel::collapseToOneGroupChanged,
             &ZelkModel::itemsChanged })
        on(signal, sharedPart | songsPart);
    on(&ZelkModel::promoteChanged, songsPart);
    // The accent colours every part: all of it is made anew.
    connect(&m_model, &ZelkModel::liveVersionChanged, this, [this] {
        // Before the first review there is nothing to recolour; the content is made later with the
        // accent of that time.
        if (!m_content)
            return;
        // The reset has to come first, as it clears m_dirty and would wipe out a request queued
        // before it.
        resetContent();
        schedule(allParts);
    });
}

// Covers the time between the report that the renames are written and the end of the reading that
// follows. Outside it at least one of the two flags is false and nothing is scheduled.
ControlTracksReviewView::~ControlTracksReviewView()
{
    // Renames written but the page closed before reading them back: the check is still owed.
    if (m_applying && m_renamesWritten)
        m_model.scheduleControlIssuePass();
}

QColor ControlTracksReviewView::accent() const
{
    return VersionAccent::of(m_model.liveVersion());
}

// Despite the name these are local file paths, in the order of the model's song items.
QStringList ControlTracksReviewView::songURLs() const
{
    QStringList out;
    for (const SetItem& item : m_model.songItems())
        out << item.song.id.toLocalFile();
    return out;
}

// Starts a reading that reports in two steps, the control review and the song groups. loaded() is
// emitted from the second step alone, and runRenames() waits for it.
void ControlTracksReviewView::load()
{
    // The model runs the reading; it drops a reading a newer one has overtaken, and anything for
    // a page that has closed.
    m_model.readControlLanes(songURLs(), m_readers.review, m_readers.songGroups, this,
        [this](SetlistLanes::ControlReview result) {
            m_review = std::move(result);
            // The rows were built from the previous review, and their badges, typo marks and song
            // chips aren't updated in place, so they are made anew.
            for (const ControlRow& row : std::as_const(m_controlRows))
                SetupPageParts::discard(row.row);
            m_controlRows.clear();
            refresh(controlPart);
        },
        [this](std::vector<SetlistLanes::SongGroup> read) {
            m_songGroups = std::move(read);
            for (const SongEntryWidgets& entry : std::as_const(m_songEntryWidgets))
                SetupPageParts::discard(entry.entry);
            m_songEntryWidgets.clear();
            // refresh() is called directly, not queued, so the entries are updated before loaded()
            // goes out.
            refresh(songsPart);
            emit loaded();
        });
}

// Tells whether a lane's typed name amounts to a rename. For lane "Clik", the text " Click " gives
// Clik to Click, while an emptied field or "Clik " gives nothing. Both collectRenames() and
// hasPendingRenames() go through here, so the button and the work it starts agree.
std::optional<ControlTracksReviewView::Rename> ControlTracksReviewView::pendingRename(const Lane& lane,
                                                                                    const QMap<QString, QString>& edits)
{
    const QString typed = trimmedBlanks(edits.value(lane.id(), lane.name));
    if (typed.isEmpty() || typed == lane.name)
        return std::nullopt;
    return Rename { lane.name, typed, lane.kind };
}

// Walks the merged lanes first and then the per-song ones, looking up the typed text by lane id.
std::vector<ControlTracksReviewView::Rename> ControlTracksReviewView::collectRenames(const SetlistLanes::ControlReview& review,
                                                                                    const QMap<QString, QString>& edits)
{
    std::vector<Rename> out;
    for (const auto* lanes : { &review.unioned, &review.perSong })
        for (const Lane& lane : *lanes)
            if (auto rename = pendingRename(lane, edits))
                out.push_back(*rename);
    return out;
}

// The count is of song files, not lanes: 1 gives "1 song file", 3 gives "3 song files", and zero
// or less gives the message that nothing changed.
QString ControlTracksReviewView::renameStatus(int64_t count)
{
    if (count <= 0)
        return QStringLiteral("No matching tracks changed");
    return QStringLiteral("Renamed across ") + QString::number(count) + (count == 1 ? QStringLiteral(" song file") : QStringLiteral(" song files"))
        + QStringLiteral(" · originals kept as .bak");
}

// The same walk as collectRenames(), but it stops at the first hit, since it runs on each edit of
// a name field.
bool ControlTracksReviewView::hasPendingRenames() const
{
    if (!m_review)
        return false;
    for (const auto* lanes : { &m_review->unioned, &m_review->perSong })
        for (const Lane& lane : *lanes)
            if (pendingRename(lane, m_edits))
                return true;
    return false;
}

// Text typed back to the original stays in the map; pendingRename() then finds no difference. The
// apply bar is updated and the rows are left alone, so the field keeps its cursor.
void ControlTracksReviewView::setEdit(const QString& laneId, const QString& text)
{
    m_edits.insert(laneId, text);
    updateApplyBar();
}

// m_applying stays set until the songs have been read again, so a second press can't start another
// run on names that are about to change.
void ControlTracksReviewView::applyRenames()
{
    if (!m_review || m_applying)
        return;
    std::vector<Rename> renames = collectRenames(*m_review, m_edits);
    if (renames.empty())
        return;
    // Set before the bar is updated, so the button reads "Applying…" and is disabled while the
    // files are written.
    m_applying = true;
    updateApplyBar();
    runRenames(std::move(renames), songURLs());
}

// Hands the renames to the model and, once they are written, reads the songs again. The run ends
// with the loaded() that follows, not with the writing, so renamesApplied() goes out when the page
// shows the new names.
void ControlTracksReviewView::runRenames(std::vector<Rename> renames, QStringList urls)
{
    // The model writes them and finishes even when the page has gone; the control check runs
    // either way.
    std::vector<ZelkModel::LaneRename> writes;
    writes.reserve(renames.size());
    for (const Rename& r : renames)
        writes.push_back({ r.from, r.to, r.kind });
    m_model.renameControlLanes(urls, std::move(writes), m_readers.renameLanes, this, [this](int64_t count) {
        // From here until the new reading is in, the destructor takes over the control check if
        // the page closes.
        m_renamesWritten = true;
        // Cleared before load(), because rows made for the new review take their text from this
        // map first and would show the old edits.
        m_edits.clear();
        m_status = renameStatus(count);
        // Connected before load() starts so the signal can't be missed, and for one delivery, so
        // later readings don't finish a run again.
        connect(this, &ControlTracksReviewView::loaded, this, [this] {
            if (!m_applying)
                return;
            // Scheduled while the flags are still set; clearing them afterwards keeps the
            // destructor from scheduling the check a second time.
            m_model.scheduleControlIssuePass();
            m_applying = false;
            m_renamesWritten = false;
            updateApplyBar();
            emit renamesApplied();
        }, Qt::SingleShotConnection);
        load();
    });
}

// Derives the label, enabled state, colour and status from the page's current state, so it has to
// be called after a change to m_applying, m_edits or m_status.
void ControlTracksReviewView::updateApplyBar()
{
    m_apply->setText(m_applying ? QStringLiteral("Applying…") : QStringLiteral("Apply Renames"));
    m_apply->setEnabled(!m_applying && hasPendingRenames());
    const QColor tint = accent();
    // The tint is for the enabled button; an empty style sheet gives the disabled one its ordinary
    // look back.
    m_apply->setStyleSheet(m_apply->isEnabled()
            ? QStringLiteral("QPushButton { background: %1; color: black; border-radius: 5px; padding: 4px 12px; }").arg(tint.name())
            : QString());
    m_statusLabel->setText(m_status);
    m_statusLabel->setVisible(!m_status.isEmpty());
}

// Gathers update requests into one refresh. If a control change and a songs change arrive in the
// same turn of the event loop, the first starts the timer, the second adds its bit, and a single
// refresh handles both. While m_selfChange is set a request is dropped, not postponed.
void ControlTracksReviewView::schedule(unsigned parts)
{
    if (m_selfChange)
        return;
    const bool queued = m_dirty != 0;
    m_dirty |= parts;
    if (queued)
        return;
    // The mask is emptied before the refresh, so a request made during it starts a new timer. If
    // resetContent() has cleared the mask in the meantime, the timer does nothing.
    QTimer::singleShot(0, this, [this] {
        if (const unsigned parts = std::exchange(m_dirty, 0u))
            refresh(parts);
    });
}

// Throws away the scrolled content and clears the pointers into it, so that refresh() builds it
// again. A member that points at a widget inside m_content has to be cleared here too, or it would
// dangle. The review, song groups and typed names are kept, so nothing has to be read again.
void ControlTracksReviewView::resetContent()
{
    closeMergeWith();
    m_dirty = 0;
    if (m_content) {
        // Taking the widget out first ends the scroll area's ownership, leaving a single owner to
        // dispose of it.
        m_scroll->takeWidget();
        SetupPageParts::discard(m_content);
    }
    m_content = nullptr;
    m_contentLayout = nullptr;
    m_controlSection = nullptr;
    m_controlChevron = nullptr;
    m_controlTitle = nullptr;
    m_laneCount = nullptr;
    m_controlRowsBox = nullptr;
    m_controlRowsLayout = nullptr;
    m_noControlLanes = nullptr;
    m_controlFooter = nullptr;
    m_controlRows.clear();
    m_sharedSection = nullptr;
    m_sharedHeader = nullptr;
    m_mergeSame = nullptr;
    m_noSongTracks = nullptr;
    m_sharedList = nullptr;
    m_sharedListLayout = nullptr;
    m_addCategory = nullptr;
    m_sharedExplain = nullptr;
    m_categories.clear();
    m_lanes.clear();
    m_songsSection = nullptr;
    m_songsLayout = nullptr;
    m_songEntryWidgets.clear();
}

// Updates the sections named by the bits in `parts`, building the content first if there is none.
// Without a review it does nothing, so the reading state stays on screen until one arrives.
void ControlTracksReviewView::refresh(unsigned parts)
{
    if (!m_review)
        return;
    m_songEntries = int64_t(m_model.songItems().size());
    if (!m_content) {
        m_content = new QWidget;
        m_content->setObjectName(QStringLiteral("lanesContent"));
        m_contentLayout = new QVBoxLayout(m_content);
        m_contentLayout->setContentsMargins(16, 10, 16, 10);
        m_contentLayout->setSpacing(14);
        // The stretch at the end takes up spare height and keeps the sections together at the top.
        m_contentLayout->addStretch(1);
        m_scroll->setWidget(m_content);
        // New content has no sections yet, so all of them are updated, whatever was asked for.
        parts = allParts;
    }
    if (parts & controlPart)
        updateControlSection();
    if (parts & sharedPart)
        updateSharedSection();
    if (parts & songsPart)
        updateSongsSection();
    m_reading->hide();
    m_scroll->show();
    m_applyBar->show();
    updateApplyBar();
    emit refreshed();
}

void ControlTracksReviewView::keyPressEvent(QKeyEvent* event)
{
    // Alt+Up/Down moves the focused control lane one place.
    if (m_review && (event->modifiers() & Qt::AltModifier) && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        // The focus may be in a name field or a button inside a row, so the search climbs through
        // the parents to the row itself. Elsewhere it ends at null and the key is passed on.
        QWidget* focused = focusWidget();
        while (focused && !focused->property("laneId").isValid())
            focused = focused->parentWidget();
        if (focused) {
            const QString id = focused->property("laneId").toString();
            const std::vector<Lane> ordered = orderedControlLanes(m_review->unioned, m_model.controlOrder());
            for (int i = 0; i < int(ordered.size()); ++i) {
                if (ordered[size_t(i)].id() != id)
                    continue;
                // The target is a gap counted before the move, hence i - 1 going up but i + 2
                // going down: lane 1 moved to gap 3 ends at index 2.
                if (event->key() == Qt::Key_Up && i > 0)
                    moveControlLanes({ i }, i - 1);
                else if (event->key() == Qt::Key_Down && i + 1 < int(ordered.size()))
                    moveControlLanes({ i }, i + 2);
                // At either end nothing moves, but the key is still taken, so it doesn't act on
                // something else.
                event->accept();
                return;
            }
        }
    }
    // Escape is used up here just while m_mergeWithFor is set; otherwise it goes on to the base
    // class, which leaves it for the parent.
    if (event->key() == Qt::Key_Escape && m_mergeWithFor) {
        closeMergeWith();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
