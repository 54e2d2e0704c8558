/*
 * Builds the import dialog and holds its state: the edited text, the checked lanes and the caret
 * line. The constructor lays everything out, then starts reading the set's lanes on another
 * thread; lanesArrived takes the result, picks the default lanes and rebuilds the rows. Edits and
 * checks update the state, which in turn enables the Import button and, for text and caret, moves
 * the PDF pane. importChart hands the result to the callbacks and closes the dialog, after which
 * m_closed stops late results and a second import.
 */
#include "ui/chart/ChartLyricsSheet.h"

#include "chart/ChartImportPanes.h"
#include "ui/MenuText.h"
#include "ui/ResizableSheet.h"
#include "ui/TextStyles.h"
#include "ui/chart/ChartEditing.h"
#include "ui/chart/ChartImportHeader.h"
#include "ui/chart/ChartImportPanesView.h"
#include "ui/chart/ChartMetaBox.h"
#include "ui/chart/ChartWarningsBox.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Plain text format keeps angle brackets in a string from being read as markup.
QLabel* quietLabel(const QString& text, TextStyle style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(TextStyles::font(style));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, TextStyles::secondary(p));
    label->setPalette(p);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Tooltips read rich text: a lane name must not turn into markup.
QString plainTip(const QString& text) { return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal); }

} // namespace

// The body text is worked out from m_parsed and m_editing, because the parameters have been moved
// from by then. Members are initialised in the order they are declared, so m_bodyText has to be
// declared after both.
ChartLyricsSheet::ChartLyricsSheet(ParsedChart parsed, std::optional<QString> sourcePath,
    std::optional<LoopLyrics> editing, QStringList laneSources, bool songInfoHasKey, SongInfo onSongInfo, Apply onApply,
    QWidget* parent)
    : QDialog(parent)
    , m_parsed(std::move(parsed))
    , m_sourcePath(std::move(sourcePath))
    , m_editing(std::move(editing))
    , m_laneSources(std::move(laneSources))
    , m_songInfoHasKey(songInfoHasKey)
    , m_onSongInfo(std::move(onSongInfo))
    , m_onApply(std::move(onApply))
    , m_bodyText(initialBody(m_parsed, m_editing))
{
    setWindowTitle(QStringLiteral("Import Chart"));
    setModal(true);
    setSizeGripEnabled(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    const bool pdf = isPdfPath(m_sourcePath);
    m_header = new ChartImportHeader(m_parsed.format, pdf, m_showOriginal, this);
    connect(m_header, &ChartImportHeader::showOriginalChanged, this, &ChartLyricsSheet::setShowOriginal);
    root->addWidget(m_header);
    root->addWidget(divider(this));

    // Sidebar: what the chart says, the lanes, the song info and the warnings.
    auto* sidebar = new QScrollArea;
    sidebar->setWidgetResizable(true);
    sidebar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sidebar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sidebar->setFrameShape(QFrame::NoFrame);
    auto* sideColumn = new QWidget;
    auto* side = new QVBoxLayout(sideColumn);
    side->setContentsMargins(12, 12, 12, 12);
    side->setSpacing(14);
    side->addWidget(new ChartMetaBox(m_parsed, shownTitle(m_parsed, m_editing), sideColumn));

    auto* lanes = new QGroupBox(QStringLiteral("Apply to lanes"), sideColumn);
    auto* lanesLayout = new QVBoxLayout(lanes);
    // The rows get a widget and layout of their own, so rebuildLaneRows can empty that layout
    // completely and leave the group box alone.
    m_laneRows = new QWidget(lanes);
    m_laneLayout = new QVBoxLayout(m_laneRows);
    m_laneLayout->setContentsMargins(0, 0, 0, 0);
    m_laneLayout->setSpacing(6);
    lanesLayout->addWidget(m_laneRows);
    side->addWidget(lanes);

    if (showsSongInfo(m_parsed, bool(m_onSongInfo), m_songInfoHasKey)) {
        auto* info = new QGroupBox(QStringLiteral("Song info"), sideColumn);
        auto* infoLayout = new QVBoxLayout(info);
        // The label wraps beside the box: the sidebar is narrower than the sentence.
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        m_songInfoBox = new QCheckBox(info);
        // The box has no text of its own, so a screen reader needs the sentence given here.
        m_songInfoBox->setAccessibleName(songInfoLabel(m_songInfoHasKey));
        connect(m_songInfoBox, &QCheckBox::toggled, this, [this](bool on) { m_applySongInfo = on; });
        m_songInfoText = new QLabel(songInfoLabel(m_songInfoHasKey), info);
        m_songInfoText->setTextFormat(Qt::PlainText);
        m_songInfoText->setWordWrap(true);
        m_songInfoText->setFont(TextStyles::font(TextStyle::caption));
        // A separate label does not pass clicks to the box; eventFilter does that.
        m_songInfoText->installEventFilter(this);
        row->addWidget(m_songInfoBox, 0, Qt::AlignTop);
        row->addWidget(m_songInfoText, 1);
        infoLayout->addLayout(row);
        side->addWidget(info);
    }
    side->addWidget(new ChartWarningsBox(m_parsed.warnings, sideColumn));
    side->addStretch(1);
    sidebar->setWidget(sideColumn);

    // Editor column.
    auto* editorColumn = new QWidget;
    auto* column = new QVBoxLayout(editorColumn);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* review = new QLabel(QStringLiteral("Review lyrics & chords"), editorColumn);
    QFont reviewFont = TextStyles::font(TextStyle::subheadline);
    reviewFont.setWeight(QFont::DemiBold);
    review->setFont(reviewFont);
    column->addWidget(review);
    column->addWidget(quietLabel(QStringLiteral("Edit anything below before importing: `{Section}` headers and "
                                                "`[chord]` chords. Nothing is timed: each lane gets one clip "
                                                "across the loop, a line each."),
        TextStyle::caption2, editorColumn));
    m_editor = new HighlightingTextEditor(false, {}, editorColumn);
    m_editor->setMinimumHeight(420);
    // Filled before the caret hook and textEdited are connected, so the first text does not come
    // back as an edit. The hook is set before m_panes is made, and updatePdfTarget tests for that.
    m_editor->setText(m_bodyText);
    m_editor->onCaretLine = [this](int line) {
        m_caretLine = line;
        updatePdfTarget();
    };
    connect(m_editor, &HighlightingTextEditor::textEdited, this, &ChartLyricsSheet::setBodyText);
    column->addWidget(m_editor, 1);

    // The sidebar and editor column get their parents here. No target is given yet;
    // updatePdfTarget below supplies it once the rest is built.
    m_panes = new ChartImportPanesView(m_sourcePath, m_showOriginal, std::nullopt, sidebar, editorColumn, this);
    root->addWidget(m_panes, 1);
    root->addWidget(divider(this));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 10, 10, 10);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a dialog are auto-default, so without this Enter would press Cancel whenever
    // it had the focus.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_import = new QPushButton(QStringLiteral("Import"), this);
    m_import->setDefault(true);
    connect(m_import, &QPushButton::clicked, this, &ChartLyricsSheet::importChart);
    bar->addWidget(m_cancel);
    bar->addStretch(1);
    bar->addWidget(m_import);
    root->addLayout(bar);

    // These calls need the lane layout, m_import and m_panes, so they come after all the building.
    // The rows drawn now are those shown until the reading ends.
    rebuildLaneRows();
    updateImportEnabled();
    updatePdfTarget();
    applySize();

    // The sets are read whole: never on this thread.
    connect(&m_laneReading, &QFutureWatcher<QStringList>::finished, this,
        [this] { lanesArrived(m_laneReading.result()); });
    // Started only after finished is connected, so a quick reading cannot be missed. The call
    // takes its own copy of the paths, so the worker does not reach into the sheet.
    m_laneReading.setFuture(QtConcurrent::run(&ChartLyricsSheet::readLaneNames, m_laneSources));
    m_editor->setFocus();
}

// Does not wait for the reading: readLaneNames is static and works on copies, so it can outlive
// the sheet.
ChartLyricsSheet::~ChartLyricsSheet()
{
    // The reading may still run; its result then goes nowhere.
    m_laneReading.disconnect(this);
}

// Compares the exact name, not the key, and gives null when there is no such row. The box is valid
// only until the next rebuildLaneRows.
QCheckBox* ChartLyricsSheet::existingLaneBox(const QString& name) const
{
    for (const auto& [lane, box] : m_existingBoxes)
        if (lane == name)
            return box;
    return nullptr;
}

QCheckBox* ChartLyricsSheet::newLaneBox(const QString& name) const
{
    for (const auto& [lane, box] : m_newBoxes)
        if (lane == name)
            return box;
    return nullptr;
}

// The width depends on what the panes show now, so a caller must switch the PDF on or off before
// asking.
QSize ChartLyricsSheet::minimumSheetSize() const
{
    return QSize(m_panes && m_panes->showsPdf() ? 1120 : 820, 560);
}

QSize ChartLyricsSheet::idealSheetSize() const
{
    return QSize(m_panes && m_panes->showsPdf() ? 1240 : 960, 720);
}

void ChartLyricsSheet::applySize()
{
    // Comes before the attach, so that a remembered size can take the place of the ideal one.
    resize(idealSheetSize());
    // Opens at the size last dragged to; the PDF's wider minimum is laid on top when shown.
    ResizableSheet::attach(this, QStringLiteral("chartLyrics"), QSize(820, 560));
    setMinimumSize(minimumSheetSize());
}

// Sets the minimum again at each showing, so that the width the PDF needs holds from the start.
void ChartLyricsSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    setMinimumSize(minimumSheetSize());
}

// Takes the finished reading on the sheet's own thread. The defaults are worked out from the text
// as it is now and from the boxes checked so far, so what was typed during the reading counts. The
// new state must be stored before the rows are rebuilt, because they are drawn from it.
void ChartLyricsSheet::lanesArrived(const QStringList& names)
{
    if (m_closed)
        return;
    m_existing = names;
    m_readingLanes = false;
    const LaneChoice choice = defaultChoice(m_editing, m_existing, m_bodyText, { m_selectedTracks, m_newLanes });
    m_selectedTracks = choice.selectedTracks;
    m_newLanes = choice.newLanes;
    rebuildLaneRows();
    updateImportEnabled();
    Q_EMIT lanesRead();
}

// Draws the rows afresh from m_readingLanes, m_existing and the two sets of checked names. There
// are three states: reading, lanes found and no lanes. The new-lane rows follow in all three, so a
// lane can be chosen before the reading ends.
void ChartLyricsSheet::rebuildLaneRows()
{
    // The lists hold plain pointers to boxes that are about to go, so they are emptied first.
    m_existingBoxes.clear();
    m_newBoxes.clear();
    // takeAt hands the item over, so it is deleted here; its widget is a separate object and is
    // left to the event loop. The spacings are items without a widget.
    while (QLayoutItem* item = m_laneLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    m_laneStatus = nullptr;

    const auto box = [this](const QString& text) {
        auto* check = new QCheckBox(text, m_laneRows);
        check->setFont(TextStyles::font(TextStyle::caption2));
        return check;
    };

    if (m_readingLanes) {
        auto* row = new QWidget(m_laneRows);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto* spinner = new QProgressBar(row);
        // Equal ends make the bar show activity without a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(24, 8);
        layout->addWidget(spinner);
        m_laneStatus = quietLabel(QStringLiteral("Reading the set's lyric lanes…"), TextStyle::caption2, row);
        layout->addWidget(m_laneStatus, 1);
        m_laneLayout->addWidget(row);
    } else if (!m_existing.isEmpty()) {
        m_laneStatus = quietLabel(QStringLiteral("Check every lane this chart should fill:"), TextStyle::caption2,
            m_laneRows);
        m_laneLayout->addWidget(m_laneStatus);
        for (const QString& name : m_existing) {
            auto* row = new QWidget(m_laneRows);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(6);
            // Only the label uses the converted text. The handler and m_existingBoxes keep the raw
            // name, which is what the sets and importResult compare.
            auto* check = box(MenuText::shownAsIs(name));
            const bool lyrics = isLyricsLane(name);
            check->setToolTip(plainTip(lyrics ? QStringLiteral("Lyrics only, chords are stripped.")
                                              : QStringLiteral("Chords kept inline with the words.")));
            // Checked before the handler is connected, so drawing the row does not change the
            // selection.
            check->setChecked(m_selectedTracks.contains(name));
            connect(check, &QCheckBox::toggled, this, [this, name](bool on) {
                if (on)
                    m_selectedTracks.insert(name);
                else
                    m_selectedTracks.remove(name);
                updateImportEnabled();
            });
            layout->addWidget(check);
            if (lyrics)
                layout->addWidget(quietLabel(QStringLiteral("· lyrics"), TextStyle::caption2, row));
            layout->addStretch(1);
            m_laneLayout->addWidget(row);
            m_existingBoxes.emplace_back(name, check);
        }
    } else {
        m_laneStatus = quietLabel(QStringLiteral("The set's songs have no lyric lanes yet. Create one below."),
            TextStyle::caption2, m_laneRows);
        m_laneLayout->addWidget(m_laneStatus);
    }

    auto* line = divider(m_laneRows);
    m_laneLayout->addSpacing(2);
    m_laneLayout->addWidget(line);
    m_laneLayout->addSpacing(2);
    m_laneLayout->addWidget(quietLabel(QStringLiteral("Create new lane"), TextStyle::caption2, m_laneRows));
    for (const QString& name : newLaneChoices(m_editing, m_existing)) {
        auto* check = box(MenuText::shownAsIs(QStringLiteral("New “") + name + QStringLiteral("” lane")));
        // Matched by key, so a set lane that differs only in spelling also blocks the new one.
        // During the reading m_existing is still empty and nothing is taken.
        const bool taken = existingLaneFor(name, m_existing).has_value();
        check->setEnabled(!taken);
        check->setToolTip(plainTip(taken ? existingLaneHelp(name) : newLaneHelp(name)));
        check->setChecked(m_newLanes.contains(name));
        connect(check, &QCheckBox::toggled, this, [this, name](bool on) {
            if (on)
                m_newLanes.insert(name);
            else
                m_newLanes.remove(name);
            updateImportEnabled();
        });
        m_laneLayout->addWidget(check);
        m_newBoxes.emplace_back(name, check);
    }
}

// Receives the editor's edits and does not write back to it. The early return spares the checks
// when the text is unchanged.
void ChartLyricsSheet::setBodyText(const QString& text)
{
    if (text == m_bodyText)
        return;
    m_bodyText = text;
    updateImportEnabled();
    updatePdfTarget();
}

void ChartLyricsSheet::setShowOriginal(bool on)
{
    m_showOriginal = on;
    // The panes go first: both the target and the minimum size below depend on whether the PDF is
    // now showing.
    m_panes->setShowOriginal(on);
    updatePdfTarget();
    setMinimumSize(minimumSheetSize());
    if (width() < minimumSheetSize().width())
        resize(idealSheetSize().width(), height());
}

// Tells the PDF pane which words to find for the caret's line, and which of their occurrences is
// meant. Does nothing while no PDF shows, so it must be called again when one appears, as
// setShowOriginal does.
void ChartLyricsSheet::updatePdfTarget()
{
    if (!m_panes || !m_panes->showsPdf())
        return;
    // A caret move alone keeps the queries. The empty test forces the first pass even when the
    // text equals the initial m_queriesText; splitting gives at least one line, so later the list
    // is never empty.
    if (m_queriesText != m_bodyText || m_queries.empty()) {
        // One edit changes a line or two: the others' queries are looked up, not worked out.
        m_queriesText = m_bodyText;
        m_queries.clear();
        QHash<QString, std::optional<QString>> known;
        for (const QString& line : m_bodyText.split(QLatin1Char('\n'))) {
            auto it = m_queryOfLine.constFind(line);
            std::optional<QString> query = it != m_queryOfLine.cend() ? *it : ChartImportPanes::pdfQuery(line);
            known.insert(line, query);
            m_queries.push_back(std::move(query));
        }
        // Keeps only lines of the present text, so the lookup does not grow with each edit. Lines
        // without a query are remembered too.
        m_queryOfLine = std::move(known);
    }
    std::optional<ChartImportPanes::PdfTarget> target;
    // A caret outside the text, or on a line with no query, leaves the target empty, and that
    // clears the pane's previous one.
    if (m_caretLine >= 0 && size_t(m_caretLine) < m_queries.size() && m_queries[size_t(m_caretLine)]) {
        const QString& query = *m_queries[size_t(m_caretLine)];
        int occ = 0;
        // Counts earlier lines with the same query. With queries A, B, A and the caret on the
        // third line, occ is 1: the second A.
        for (size_t i = 0; i < size_t(m_caretLine); ++i)
            if (m_queries[i] == query)
                ++occ;
        target = ChartImportPanes::PdfTarget { query, occ };
    }
    m_panes->setPdfTarget(target);
}

void ChartLyricsSheet::updateImportEnabled()
{
    m_import->setEnabled(canImport(m_bodyText, m_selectedTracks, m_newLanes));
}

// Checks again what the button's enabled state already shows, as the method can be called without
// the button. The callbacks run before accept, while the sheet is still open.
void ChartLyricsSheet::importChart()
{
    if (m_closed || !canImport(m_bodyText, m_selectedTracks, m_newLanes))
        return;
    ImportInput input { m_bodyText, importTitle(m_parsed.title, m_editing, m_sourcePath), m_sourcePath, m_editing,
        m_existing, m_selectedTracks, m_newLanes };
    const LoopLyrics result = importResult(input);
    if (m_onApply)
        m_onApply(result);
    // Passes the values parsed from the chart; edits to the text do not change them.
    if (m_applySongInfo && m_onSongInfo)
        m_onSongInfo(m_parsed.bpm, m_parsed.timeSig, m_parsed.key);
    accept();
}

// A mouse release on the sentence toggles the box beside it, and toggled then updates
// m_applySongInfo. The event is still passed on.
bool ChartLyricsSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_songInfoText && event->type() == QEvent::MouseButtonRelease)
        m_songInfoBox->toggle();
    return QDialog::eventFilter(watched, event);
}

// Both accept and reject end here, so this one place marks the sheet closed for importChart and
// lanesArrived. The flag is set first, so it already holds for whatever reacts to the dialog
// finishing.
void ChartLyricsSheet::done(int result)
{
    m_closed = true;
    QDialog::done(result);
}
