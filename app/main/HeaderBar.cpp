/*
 * Builds the main window's top row and keeps it in step with the model and the updater. Clicks go
 * out to them through callbacks and signals; their change signals come back to a follow method,
 * which reads the current values afresh instead of taking them from the signal. Each refresh of
 * the bar, like each resize, ends in a width pass that hides the less needed parts when the row is
 * too narrow. That pass measures the row as if nothing were hidden, so its outcome does not depend
 * on what shows at the moment.
 */
#include "HeaderBar.h"

#include "common/AppUpdater.h"
#include "common/Brand.h"
#include "model/ZelkModel.h"
#include "ui/BrandMark.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"
#include "ui/UpdatePill.h"
#include "ui/VersionAccent.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

namespace {

// Changes the one palette role that labels draw their text with and leaves the widget's other
// roles alone. The colour is then fixed on that widget, so it has to be set again when the theme
// changes.
void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    widget->setPalette(p);
}

// Trailing slashes go first because QFileInfo gives an empty file name for a path that ends in
// one: "/Music/Songs/" becomes "/Music/Songs" and yields "Songs". The root "/" keeps its single
// character, has no file name and is returned as it is.
QString lastComponent(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QString name = QFileInfo(trimmed).fileName();
    return name.isEmpty() ? trimmed : name;
}

// Scan as wide as its word needs with the usual padding: the style's 80-pixel least width for a
// text button would take room the folder names need.
class HeaderScanButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Caps only the width; the height stays the style's own. A word 30 pixels wide asks for 30 +
    // 24 = 54 instead of 80, while a style that wants less than that gets its own width.
    QSize sizeHint() const override
    {
        const QSize styled = QPushButton::sizeHint();
        return { std::min(styled.width(), fontMetrics().horizontalAdvance(text()) + 2 * 12), styled.height() };
    }
    // The same size as the hint, so a tight row cannot squeeze the button below its word.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace

// The child widgets are made without a parent and become the chip's when they join its layout. The
// first follow() comes last because it touches all of them.
FolderChip::FolderChip(const QString& label, std::function<void()> onBrowse, std::function<void()> onClear, QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(label))
    , m_name(new ElidingLabel)
    , m_clear(nullptr)
    , m_browse(new QToolButton)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);

    QFont labelFont = TextStyles::font(TextStyle::caption);
    labelFont.setBold(true);
    m_label->setFont(labelFont);
    m_label->setTextFormat(Qt::PlainText);
    row->addWidget(m_label);

    m_name->setFont(TextStyles::font(TextStyle::caption));
    // The name takes the row's spare width through its stretch, but no more than this cap; longer
    // names are elided.
    m_name->setMaximumWidth(nameMaxWidth);
    row->addWidget(m_name, 1);

    // An empty function leaves m_clear null, so clearButton() returns null for such a chip and
    // follow() has to test it.
    if (onClear) {
        m_clear = new QToolButton;
        m_clear->setAutoRaise(true);
        m_clear->setToolTip(QStringLiteral("Clear"));
        m_clear->setAccessibleName(QStringLiteral("Clear"));
        m_clear->setCursor(Qt::PointingHandCursor);
        // The lambda holds its own copy of the callback, and the chip as context ends the
        // connection when the chip is destroyed.
        connect(m_clear, &QToolButton::clicked, this, [onClear] { onClear(); });
        row->addWidget(m_clear);
    }

    m_browse->setText(QStringLiteral("Browse"));
    m_browse->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_browse->setFont(TextStyles::font(TextStyle::subheadline));
    // Calling an empty std::function throws, so without a callback the button is disabled and
    // nothing is connected to it.
    m_browse->setEnabled(bool(onBrowse));
    if (onBrowse)
        connect(m_browse, &QToolButton::clicked, this, [onBrowse] { onBrowse(); });
    row->addWidget(m_browse);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    follow();
}

// No value stands for "nothing chosen" and shows the dash. Setting the same path again only
// repeats the refresh.
void FolderChip::setPath(const std::optional<QString>& path)
{
    m_path = path;
    follow();
}

// Only a missing path gives the dash; a path that is present but empty gives an empty name.
QString FolderChip::shownText() const { return m_path ? lastComponent(*m_path) : QStringLiteral("\u2014"); }

// Derives the texts, colours and clear button from m_path and the present palette, so it serves a
// new path and a new theme alike.
void FolderChip::follow()
{
    // One line, cut at its end; the chip never grows with a long name.
    const QString full = shownText();
    m_name->setText(full);
    m_name->setAccessibleName(full);
    setTextColor(m_label, TextStyles::secondary(palette()));
    setTextColor(m_name, m_path ? palette().color(QPalette::WindowText) : TextStyles::tertiary(palette()));
    if (m_clear) {
        // There is something to clear only while a path is set. The icon is drawn anew each time
        // because a pixmap keeps the colour it was made with.
        m_clear->setVisible(m_path.has_value());
        const QPixmap mark = SymbolIcon::pixmap(
            QStringLiteral("xmark.circle.fill"), QSize(12, 12), TextStyles::tertiary(palette()));
        m_clear->setIcon(QIcon(mark));
        m_clear->setIconSize(QSize(12, 12));
    }
    // Showing or hiding the clear button changes the chip's size hint, which the header's width
    // pass relies on.
    updateGeometry();
}

// Paints only the rounded background, a faint tint of the secondary text colour. The child widgets
// are painted after their parent and so lie on top of it.
void FolderChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = TextStyles::secondary(palette());
    fill.setAlphaF(0.08f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

// The label colours and the icon are copies taken from the old palette and would not change by
// themselves. follow() sets palettes on the children only, so it does not bring this event back to
// the chip.
void FolderChip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        follow();
    QWidget::changeEvent(event);
}

LiveVersionChooser::LiveVersionChooser(ZelkModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_label(new QLabel(QStringLiteral("LIVE")))
    , m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_label->setFont(TextStyles::rounded(9, QFont::Bold));
    row->addWidget(m_label);

    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (LiveVersion version : LiveVersions::allCases) {
        auto* segment = new QToolButton;
        segment->setText(LiveVersions::majorNumber(version));
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        segment->setAccessibleName(QStringLiteral("Live ") + LiveVersions::majorNumber(version));
        // The button's id is the version's enum value, which lets a click be cast straight back to
        // a version and follow() find the button for the model's version.
        m_group->addButton(segment, int(version));
        segments->addWidget(segment);
    }
    m_group->setExclusive(true);
    row->addLayout(segments);
    setToolTip(helpText());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // idClicked comes from clicks and not from setChecked(), so follow() can check a button
    // without writing to the model again.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { m_model.setLiveVersion(LiveVersion(id)); });
    connect(&m_model, &ZelkModel::liveVersionChanged, this, &LiveVersionChooser::follow);
    follow();
}

// The index is a position in allCases, not an enum value; it goes through the version to the
// button's id. The cast holds because the constructor adds only tool buttons to the group.
QToolButton* LiveVersionChooser::segment(int index) const
{
    return static_cast<QToolButton*>(m_group->button(int(LiveVersions::allCases.at(size_t(index)))));
}

QString LiveVersionChooser::helpText()
{
    return QStringLiteral("Which Ableton version the merged set is built for. Live 11 mode converts onto the Live 11 "
                          "skeleton and applies Live 11's stricter rules; a Live 11 set still opens in Live 12, but "
                          "not the other way around.");
}

// Asks isHidden() and not isVisible(), since the latter is also false while the window itself is
// not shown. An unchanged state returns early and spares the row another layout pass.
void LiveVersionChooser::setCaptionShown(bool shown)
{
    if (shown == !m_label->isHidden())
        return;
    m_label->setVisible(shown);
    updateGeometry();
}

// Taken from the label's own hint, so the result is the same whether the caption shows or not. A
// caption 24 pixels wide counts as 24 + 5 = 29.
int LiveVersionChooser::captionWidth() const { return m_label->sizeHint().width() + layout()->spacing(); }

void LiveVersionChooser::follow()
{
    // The group is exclusive, so checking the current version's button unchecks the other.
    setTextColor(m_label, VersionAccent::of(m_model.liveVersion()));
    if (QAbstractButton* current = m_group->button(int(m_model.liveVersion())))
        current->setChecked(true);
}

HeaderBar::HeaderBar(ZelkModel& model, AppUpdater& updater, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_updater(updater)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);

    m_pill = new UpdatePill(AppUpdater::appShortVersion(), QStringLiteral("Check for Updates\u2026"));
    connect(m_pill, &UpdatePill::clicked, &m_updater, &AppUpdater::checkNow);
    connect(&m_updater, &AppUpdater::updateAvailableChanged, this,
        [this] { m_pill->setUpdateAvailable(m_updater.updateAvailable()); });
    // The signal tells only of later changes, so the state at start is read once here.
    m_pill->setUpdateAvailable(m_updater.updateAvailable());

    // The pill goes to the brand mark and not into this row, so it must exist first, and
    // fitToWidth() hides it through the brand mark.
    m_brand = new BrandMark(Brand::lead(), Brand::tail(), VersionAccent::of(m_model.liveVersion()), accessibleLabel(), m_pill);
    row->addWidget(m_brand);

    // Only the template can be cleared. The other two chips get an empty clear callback and have
    // no clear button to name below.
    m_songs = new FolderChip(QStringLiteral("SONGS"), [this] { m_model.chooseSongsFolder(); }, {});
    m_output = new FolderChip(QStringLiteral("OUTPUT"), [this] { m_model.chooseOutputFolder(); }, {});
    m_template = new FolderChip(
        QStringLiteral("TEMPLATE"), [this] { m_model.chooseTemplate(); }, [this] { m_model.clearTemplateFolder(); });
    // All three buttons read "Browse", so their accessible names have to say which folder each one
    // is for.
    m_songs->browseButton()->setAccessibleName(QStringLiteral("Browse for the songs folder"));
    m_output->browseButton()->setAccessibleName(QStringLiteral("Browse for the output folder"));
    m_template->browseButton()->setAccessibleName(QStringLiteral("Browse for the template"));
    m_template->clearButton()->setAccessibleName(QStringLiteral("Clear the template"));
    row->addWidget(m_songs);
    row->addWidget(m_output);
    row->addWidget(m_template);
    row->addStretch(1);

    m_chooser = new LiveVersionChooser(m_model);
    row->addWidget(m_chooser);
    m_scan = new HeaderScanButton(QStringLiteral("Scan"));
    m_scan->setAccessibleName(QStringLiteral("Scan the songs folder"));
    connect(m_scan, &QPushButton::clicked, this, [this] { m_model.rescanSongsFolder(); });
    row->addWidget(m_scan);

    connect(&m_model, &ZelkModel::songsFolderChanged, this, &HeaderBar::follow);
    connect(&m_model, &ZelkModel::outputFolderChanged, this, &HeaderBar::follow);
    connect(&m_model, &ZelkModel::templateFolderChanged, this, &HeaderBar::follow);
    connect(&m_model, &ZelkModel::ownTemplateChanged, this, &HeaderBar::follow);
    connect(&m_model, &ZelkModel::setBaseChanged, this, &HeaderBar::follow);
    connect(&m_model, &ZelkModel::liveVersionChanged, this, &HeaderBar::follow);
    // Has to wait until every child exists, because it reaches the chips, the brand mark, the
    // chooser and Scan.
    follow();
}

QString HeaderBar::accessibleLabel() { return QStringLiteral("Tressom, finished songs to one Ableton set"); }

void HeaderBar::follow()
{
    m_songs->setPath(m_model.songsFolder());
    m_output->setPath(m_model.outputFolder());
    // The own template set while the set is built on it, else the AbleSet template folder.
    m_template->setPath(m_model.usesOwnTemplate() ? m_model.ownTemplate() : m_model.templateFolder());
    m_template->setToolTip(m_model.templateHeaderText());
    // Without a songs folder there is nothing to scan.
    m_scan->setEnabled(m_model.songsFolder().has_value());
    m_brand->setTailColor(VersionAccent::of(m_model.liveVersion()));
    // New names or a clear button that came or went may change the width the row needs.
    fitToWidth();
}

void HeaderBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitToWidth();
}

void HeaderBar::fitToWidth()
{
    // The folder names are what the musician reads here: each keeps up to its cap before anything
    // else gives way. In a row too tight for them the wordmark's lettering goes first (the mark
    // and the window's title still name the product), then the chooser's "LIVE" caption (its
    // help still says it), then the version pill (the menu still checks for updates); only then
    // are the names cut shorter.
    int hidden = 0;
    // Parts hidden now are missing from the layout's hint. Their widths are added back, or hiding
    // a part would seem to free room and the next pass would show it again.
    if (!m_brand->letteringShown())
        hidden += m_brand->letteringWidth();
    if (!m_brand->trailingShown())
        hidden += m_brand->trailingWidth();
    if (m_chooser->liveLabel()->isHidden())
        hidden += m_chooser->captionWidth();
    // The room left with everything shown, negative when the row is too wide. Say 900 pixels are
    // needed and 780 are there, with lettering 100 and caption 29: spare is -120, so the lettering
    // goes; -20, so the caption goes too; then 9, so the pill stays.
    int spare = width() - (layout()->sizeHint().width() + hidden);
    m_brand->setLetteringShown(spare >= 0);
    spare += m_brand->letteringWidth();
    m_chooser->setCaptionShown(spare >= 0);
    spare += m_chooser->captionWidth();
    m_brand->setTrailingShown(spare >= 0);
}
