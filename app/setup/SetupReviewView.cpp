/*
 * Runs the set-up window: a picker, one review page at a time, and a bar with the build buttons.
 * The chosen page is kept in m_page, but what is shown goes through page(), which allows for pages
 * no longer offered; after a change rebuildPicker() runs, then showPage(). Model signals come in
 * on two paths: follow() refreshes the bar, and followTemplate() adds or withdraws the template
 * page. Both ways of building end in startBuild(), which hands the work to the model and closes
 * the window, and closing deletes it.
 */
#include "SetupReviewView.h"

#include "common/Indicators.h"
#include "ReturnsReviewView.h"
#include "SetupPages.h"
#include "TransitionsReviewView.h"
#include "library/LibraryConverter.h"
#include "model/ZelkModel.h"
#include "ui/FocusRing.h"
#include "ui/RenderPulse.h"
#include "ui/SegmentedControl.h"
#include "ui/TextStyles.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

// The widgets created here without a parent get one when the layouts take them in. The picker, the
// page and the first follow() come at the end, since they need the column, the buttons and the
// pulse to exist.
SetupReviewView::SetupReviewView(ZelkModel& model, std::shared_ptr<ZelkModelEnvironment::Panels> panels, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_panels(std::move(panels))
    , m_pickerRow(new QWidget)
    , m_status(new QWidget)
    , m_statusText(new QLabel)
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
    , m_transfer(new QPushButton(QStringLiteral("Transfer\u2026")))
    , m_build(new QPushButton)
{
    setObjectName(QStringLiteral("setupReviewContent"));
    setWindowTitle(QStringLiteral("Set Up"));
    // Closing this window does not make the application quit, even if it is the last one open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Every opening starts afresh.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(560, 460);
    resize(860, 640);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto* pickerLayout = new QHBoxLayout(m_pickerRow);
    pickerLayout->setContentsMargins(0, 8, 0, 8);
    m_column->addWidget(m_pickerRow);
    m_column->addWidget(plainDivider());
    // The page goes in at index 2.
    m_column->addWidget(plainDivider());

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 16, 16, 16);
    bar->setSpacing(8);
    auto* group = new QHBoxLayout(m_status);
    group->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar;
    // An empty range makes the bar run as a busy indicator with no percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 8);
    group->addWidget(spinner);
    m_statusText->setFont(TextStyles::font(TextStyle::caption));
    QPalette secondary = m_statusText->palette();
    secondary.setColor(QPalette::WindowText, TextStyles::secondary(secondary));
    m_statusText->setPalette(secondary);
    group->addWidget(m_statusText);
    bar->addWidget(m_status);
    bar->addStretch(1);
    bar->addWidget(m_cancel);
    bar->addWidget(m_transfer);
    bar->addWidget(m_build);
    m_column->addLayout(bar);

    m_transfer->setObjectName(QStringLiteral("transferButton"));
    m_transfer->setToolTip(QStringLiteral("Build this set and pack it into one zip with its songs and stems, to bring in on another computer "
                                          "with Recent, Import a Transfer"));
    m_build->setObjectName(QStringLiteral("buildButton"));
    m_build->setDefault(true);
    m_pulse = new Pulsing(m_build, Qt::white);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_transfer, &QPushButton::clicked, this, &SetupReviewView::buildAndPack);
    connect(m_build, &QPushButton::clicked, this, &SetupReviewView::buildAndOpen);
    auto* escape = new QShortcut(QKeySequence::Cancel, this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // A default button answers Return only inside a QDialog, and this is a plain widget, so the
    // keys are bound here. Return and the keypad's Enter are different keys to Qt.
    for (const auto& key : { QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) }) {
        auto* enter = new QShortcut(key, this);
        connect(enter, &QShortcut::activated, this, [this] {
            // The field being typed in is committed first: the build takes what the screen shows.
            auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            // The field must belong to this window and hold valid input, the same condition under
            // which QLineEdit itself reports Return.
            if (edit && isAncestorOf(edit) && edit->hasAcceptableInput()) {
                // The shortcut has taken the key, so the field never saw it and its signals are
                // sent by hand.
                emit edit->returnPressed();
                emit edit->editingFinished();
            }
            // Asked after the commit, which may have changed the model. The shortcut also bypasses
            // the button, so its disabled state would not stop a build.
            if (buildEnabled())
                buildAndOpen();
        });
    }

    // These cover the model values follow() and buildEnabled() read; a new value read there needs
    // its signal added here.
    for (auto signal : { &ZelkModel::itemsChanged, &ZelkModel::mergingChanged, &ZelkModel::preparingReturnsChanged, &ZelkModel::liveModeChanged,
             &ZelkModel::liveVersionChanged })
        connect(&m_model, signal, this, &SetupReviewView::follow);
    for (auto signal : { &ZelkModel::setBaseChanged, &ZelkModel::ownTemplateInfoChanged })
        connect(&m_model, signal, this, &SetupReviewView::followTemplate);
    // Remembered so that followTemplate() acts only when the answer changes, not at every signal.
    m_templateOffered = m_model.ownTemplateHasGroups();
    // Such sets open on their template.
    if (m_templateOffered)
        m_page = Page::templatePage;
    rebuildPicker();
    showPage();
    follow();
    new FocusRing(this);
}

SetupReviewView::~SetupReviewView()
{
    // The page goes first, while the window's parts it may look at still stand.
    delete m_pageWidget;
    m_pageWidget = nullptr;
}

QString SetupReviewView::pageText(Page page)
{
    switch (page) {
    case Page::templatePage:
        return QStringLiteral("Template");
    case Page::returns:
        return QStringLiteral("Returns");
    case Page::control:
        return QStringLiteral("Track Lanes");
    case Page::transitions:
        return QStringLiteral("Transitions");
    }
    return {};
}

// Without Live 12 the tint is blue whatever the mode. With it, live mode gives orange and
// otherwise yellow.
QColor SetupReviewView::buildTint(bool liveMode, bool live12)
{
    if (liveMode && live12)
        return QColor::fromRgbF(1.0f, 0.42f, 0.10f);
    if (!live12)
        return QColor::fromRgbF(0.36f, 0.66f, 0.92f);
    return QColor::fromRgbF(0.96f, 0.78f, 0.29f);
}

// A name with nothing left after cleaning becomes "Setlist Transfer.zip".
QString SetupReviewView::transferFileName(const QString& setName)
{
    QString base = LibraryConverter::fileSafeName(setName);
    if (base.isEmpty())
        base = QStringLiteral("Setlist");
    return base + QStringLiteral(" Transfer.zip");
}

// The order here is the order of the picker's segments, and an index in the picker is an index
// into this list.
std::vector<SetupReviewView::Page> SetupReviewView::visiblePages() const
{
    std::vector<Page> pages;
    if (m_model.ownTemplateHasGroups())
        pages.push_back(Page::templatePage);
    pages.insert(pages.end(), { Page::returns, Page::control, Page::transitions });
    return pages;
}

// m_page can name the template page after the template has lost its groups; Returns then stands
// in, and m_page is left as it was.
SetupReviewView::Page SetupReviewView::page() const
{
    const std::vector<Page> pages = visiblePages();
    return std::find(pages.begin(), pages.end(), m_page) != pages.end() ? m_page : Page::returns;
}

void SetupReviewView::selectPage(Page page)
{
    // Set first, because both calls below read it through page().
    m_page = page;
    rebuildPicker();
    showPage();
}

void SetupReviewView::rebuildPicker()
{
    const std::vector<Page> pages = visiblePages();
    // The control is made anew only when the set of pages differs; otherwise just the selected
    // segment moves.
    if (pages != m_pickerPages) {
        m_pickerPages = pages;
        delete m_picker;
        QStringList labels;
        for (Page p : pages)
            labels << pageText(p);
        m_picker = new SegmentedControl(labels);
        m_picker->setObjectName(QStringLiteral("pagePicker"));
        m_picker->setSpokenTitle(QStringLiteral("Set Up page"));
        m_picker->setMaximumWidth(420);
        auto* row = static_cast<QHBoxLayout*>(m_pickerRow->layout());
        // Deleting the picker removed its own item, so what is left to take out are the old
        // stretches.
        while (QLayoutItem* item = row->takeAt(0))
            delete item;
        row->addStretch(1);
        row->addWidget(m_picker);
        row->addStretch(1);
        connect(m_picker, &SegmentedControl::currentIndexChanged, this, [this](int index) {
            // The sign is tested before the cast, since a negative index would turn into a huge
            // size_t.
            if (index >= 0 && size_t(index) < m_pickerPages.size())
                selectPage(m_pickerPages[size_t(index)]);
        });
    }
    const Page shown = page();
    for (size_t i = 0; i < m_pickerPages.size(); ++i)
        if (m_pickerPages[i] == shown)
            m_picker->setCurrentIndex(int(i));
}

void SetupReviewView::showPage()
{
    const Page shown = page();
    // Choosing the page already shown keeps its widget, and with it whatever state the page holds.
    if (m_pageWidgetPage == shown)
        return;
    // The old page goes before the new one is made: it saves what it must as it leaves, and a
    // page's sound stops with it.
    delete m_pageWidget;
    m_pageWidget = nullptr;
    switch (shown) {
    case Page::templatePage:
        m_pageWidget = SetupPages::makeTemplatePage(m_model);
        break;
    case Page::returns:
        m_pageWidget = new ReturnsReviewView(m_model);
        break;
    case Page::control:
        m_pageWidget = SetupPages::makeTrackLanesPage(m_model);
        break;
    case Page::transitions:
        m_pageWidget = new TransitionsReviewView(m_model);
        break;
    }
    m_pageWidgetPage = shown;
    // Index 2 lies between the two dividers, after the picker row and the first of them. Stretch 1
    // gives the page the spare height. Adding anything above it in the column means changing this
    // index.
    m_column->insertWidget(2, m_pageWidget, 1);
}

// A template that gains groups brings its page to the front from wherever the user is. One that
// loses them moves the user to Returns only if the template page was chosen; any other page stays.
void SetupReviewView::followTemplate()
{
    const bool offered = m_model.ownTemplateHasGroups();
    if (offered == m_templateOffered)
        return;
    m_templateOffered = offered;
    if (offered)
        m_page = Page::templatePage;
    else if (m_page == Page::templatePage)
        m_page = Page::returns;
    rebuildPicker();
    showPage();
}

bool SetupReviewView::buildEnabled() const { return !m_model.items().empty() && !m_model.merging() && !m_model.preparingReturns(); }

bool SetupReviewView::buildPulsing() const { return m_pulse->isActive(); }

// Visibility is asked relative to this window, so the answer holds even while the window itself is
// not on screen.
QString SetupReviewView::statusText() const { return m_status->isVisibleTo(this) ? m_statusText->text() : QString(); }

void SetupReviewView::follow()
{
    const bool busy = m_model.merging() || m_model.preparingReturns();
    m_status->setVisible(busy);
    // If both are under way, the preparation is the one named.
    m_statusText->setText(m_model.preparingReturns() ? QStringLiteral("Preparing returns\u2026") : QStringLiteral("Working\u2026"));
    m_build->setText(m_model.liveMode() ? QStringLiteral("Build & Open in Ableton") : QStringLiteral("Build"));
    const bool enabled = buildEnabled();
    m_build->setEnabled(enabled);
    m_transfer->setEnabled(enabled);
    const QColor tint = buildTint(m_model.liveMode(), m_model.liveVersion() == LiveVersion::live12);
    // HexArgb keeps the alpha of the disabled colour, which a plain name() would drop.
    m_build->setStyleSheet(QStringLiteral("QPushButton#buildButton { background: %1; color: white; border-radius: 6px; padding: 5px 16px; }"
                                          "QPushButton#buildButton:disabled { background: %2; }")
                               .arg(tint.name(), TextStyles::tertiary(palette()).name(QColor::HexArgb)));
    m_pulse->setActive(enabled);
}

void SetupReviewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event also comes when the window is shown again, and the focus and the preparation
    // belong to the first one.
    if (m_shown)
        return;
    m_shown = true;
    // The keyboard starts on the page picker: the arrow keys walk the pages, Tab goes into one.
    if (m_picker)
        m_picker->setFocus(Qt::OtherFocusReason);
    // At once, so "Build" is never offered before the preparation has begun.
    m_model.prepareReturns();
}

void SetupReviewView::buildAndOpen() { startBuild(std::nullopt); }

void SetupReviewView::buildAndPack()
{
    // Checked before the panel opens, so nobody picks a file for a build that cannot start.
    if (!m_panels || !buildEnabled())
        return;
    ZelkModelEnvironment::Panels::Request request;
    request.prompt = QStringLiteral("Build & Pack");
    request.message = QStringLiteral("Where the transfer zip goes. It holds the set, its songs and their stems.");
    request.types = { QStringLiteral("zip") };
    request.directory = m_model.outputFolder().value_or(QString());
    const std::optional<QString> zip = m_panels->chooseSaveLocation(request, transferFileName(m_model.setName()));
    // A cancelled panel builds nothing and leaves the window open.
    if (!zip || zip->isEmpty())
        return;
    startBuild(zip);
}

// Without a zip path this is the plain build. The plan stays empty when the model has no final
// returns, which is passed on as no plan at all. close() comes last because the window is set to
// delete itself on closing.
void SetupReviewView::startBuild(const std::optional<QString>& transferZip)
{
    std::optional<ALSMerger::ReturnPlan> plan;
    if (!m_model.finalReturns().empty())
        plan = ZelkModel::buildReturnPlan(m_model.finalReturns(), m_model.songReturnRows(), m_model.songTrackRows());
    m_model.build(plan, transferZip);
    close();
}
