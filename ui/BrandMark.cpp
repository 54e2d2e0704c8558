/*
 * Builds the header's mark with its two-coloured wordmark, and the content of an about view.
 * BrandMark lays out its row once and leaves whatever depends on the palette or the tail colour to
 * follow(), which runs at the end of construction, on a new tail colour and on a palette change.
 * The lettering and the trailing view are hidden separately, and their widths come from size hints
 * rather than current geometry. AppAboutView paints its own dark ground and uses fixed colours, so
 * it needs no such refresh.
 */
#include "BrandMark.h"

#include "SymbolIcon.h"
#include "TextStyles.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace BrandColors {
QColor ink() { return QColor(22, 23, 27); }
QColor paper() { return QColor(244, 243, 238); }
} // namespace BrandColors

namespace {

QString span(const QString& text, const QColor& color)
{
    // Escaped because the label reads rich text: a "&" or "<" in a name must not become markup.
    // Both values go in with a single arg() call, so a "%1" inside the text stays as it is.
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color.name(QColor::HexRgb), text.toHtmlEscaped());
}

// Returned without a parent; the layout it is added to gives it one.
QLabel* wordmarkLabel(double pointSize)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::RichText);
    label->setFont(TextStyles::rounded(pointSize, QFont::Bold));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setWordWrap(false);
    return label;
}

} // namespace

BrandMark::BrandMark(const QString& lead, const QString& tail, const QColor& tailColor, const QString& accessibleLabel,
    QWidget* trailing, QWidget* parent)
    : QWidget(parent)
    , m_lead(lead)
    , m_tail(tail)
    , m_tailColor(tailColor)
    , m_mark(new QLabel)
    , m_wordmark(wordmarkLabel(26))
    , m_trailing(trailing)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    row->addWidget(m_wordmark, 0, Qt::AlignVCenter);
    // Without a trailing view the holder stays null, and the trailing methods below then report
    // hidden and a width of 0.
    if (m_trailing) {
        auto* holder = new QWidget;
        auto* column = new QVBoxLayout(holder);
        // The margin counts in the centring: a view 20 px high makes a holder of 28, so the view's
        // middle sits 4 px below the row's.
        column->setContentsMargins(0, 8, 0, 0);
        column->addWidget(m_trailing);
        holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(holder, 0, Qt::AlignVCenter);
        m_trailingHolder = holder;
    }
    // Never squeezed: the header gives the mark its full width.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(accessibleLabel);
    m_mark->setAccessibleName(accessibleLabel);
    m_wordmark->setAccessibleName(accessibleLabel);
    // Fills both labels, which are empty until here; a palette change that would do it may never
    // come.
    follow();
}

void BrandMark::setLetteringShown(bool shown)
{
    if (shown == letteringShown())
        return;
    m_wordmark->setVisible(shown);
    // Has the layout around this widget read its size hint again; with a Fixed policy that hint is
    // the size it gets.
    updateGeometry();
}

// isHidden() tells only whether the label itself was hidden. isVisible() is also false before the
// window is shown, and setLetteringShown(false) would then return early without hiding anything.
bool BrandMark::letteringShown() const { return !m_wordmark->isHidden(); }

int BrandMark::letteringWidth() const { return m_wordmark->sizeHint().width() + layout()->spacing(); }

void BrandMark::setTrailingShown(bool shown)
{
    if (!m_trailingHolder || shown == trailingShown())
        return;
    // Hides the holder, not the caller's view, so the 8 px margin goes with it and the view's own
    // hidden state is left alone.
    m_trailingHolder->setVisible(shown);
    updateGeometry();
}

bool BrandMark::trailingShown() const { return m_trailingHolder && !m_trailingHolder->isHidden(); }

int BrandMark::trailingWidth() const
{
    return m_trailingHolder ? m_trailingHolder->sizeHint().width() + layout()->spacing() : 0;
}

void BrandMark::setTailColor(const QColor& color)
{
    m_tailColor = color;
    follow();
}

// Worked out from the palette on each call, so there is no stored colour to go stale.
QColor BrandMark::leadColor() const { return TextStyles::isDark(palette()) ? BrandColors::paper() : BrandColors::ink(); }

QString BrandMark::markImageName() const
{
    return TextStyles::isDark(palette()) ? QStringLiteral("AppMarkColor") : QStringLiteral("AppMarkColorLight");
}

QString BrandMark::wordmarkText() const { return m_lead + m_tail; }

void BrandMark::follow()
{
    const double ratio = AssetImage::aspectRatio(markImageName());
    // The height is fixed at 44 and the width follows the picture: a ratio of 1.25 gives 55 by 44.
    m_mark->setPixmap(AssetImage::pixmap(markImageName(), QSize(int(std::round(44 * ratio)), 44)));
    // The colours are written into the markup, so a colour change has to rebuild the text. It must
    // be set before the minimum size, which is measured from it.
    m_wordmark->setText(span(m_lead, leadColor()) + span(m_tail, m_tailColor));
    // The wordmark is never cut: the row around it gives way instead.
    m_wordmark->setMinimumSize(m_wordmark->sizeHint());
}

void BrandMark::changeEvent(QEvent* event)
{
    // follow() leaves this widget's palette alone, so it cannot set off another palette change.
    if (event->type() == QEvent::PaletteChange)
        follow();
    QWidget::changeEvent(event);
}

AppAboutView::AppAboutView(const QString& lead, const QString& tail, const QColor& tailColor, const QString& tagline,
    const QString& blurb, QWidget* parent)
    : QWidget(parent)
    , m_version(new QLabel)
{
    setFixedSize(420, 470);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(18);
    // Together with the equal stretch at the end, this centres the content vertically.
    column->addStretch(1);

    auto* logo = new QLabel;
    logo->setPixmap(AssetImage::pixmap(QStringLiteral("LogoLockupStacked"), QSize(100, 100)));
    logo->setFixedSize(100, 100);
    logo->setAlignment(Qt::AlignCenter);
    logo->setAccessibleName(lead + tail);
    column->addWidget(logo, 0, Qt::AlignHCenter);

    auto* wordmark = wordmarkLabel(32);
    // Paper whatever the palette, because the ground painted below is always ink.
    wordmark->setText(span(lead, BrandColors::paper()) + span(tail, tailColor));
    wordmark->setAccessibleName(lead + tail);
    column->addWidget(wordmark, 0, Qt::AlignHCenter);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    auto* taglineLabel = new QLabel(tagline);
    taglineLabel->setTextFormat(Qt::PlainText);
    taglineLabel->setFont(TextStyles::font(TextStyle::headline));
    taglineLabel->setStyleSheet(QStringLiteral("color: %1").arg(BrandColors::paper().name()));
    lines->addWidget(taglineLabel, 0, Qt::AlignHCenter);
    m_version->setTextFormat(Qt::PlainText);
    // Read once, here: the application's version and build number must be set before this view is
    // made.
    m_version->setText(versionLine());
    m_version->setFont(TextStyles::font(TextStyle::subheadline));
    // The numbers repeat BrandColors::paper() with an opacity, here and for the blurb; a change to
    // that colour must be made in all three places.
    m_version->setStyleSheet(QStringLiteral("color: rgba(244, 243, 238, 0.6)"));
    lines->addWidget(m_version, 0, Qt::AlignHCenter);
    column->addLayout(lines);

    auto* blurbLabel = new QLabel(blurb);
    blurbLabel->setTextFormat(Qt::PlainText);
    blurbLabel->setAlignment(Qt::AlignHCenter);
    blurbLabel->setWordWrap(true);
    blurbLabel->setFont(TextStyles::font(TextStyle::callout));
    blurbLabel->setStyleSheet(QStringLiteral("color: rgba(244, 243, 238, 0.7)"));
    // Added without an alignment, unlike the labels above, so it gets the full 340 px between the
    // margins to wrap in.
    column->addWidget(blurbLabel);
    column->addStretch(1);
}

QString AppAboutView::versionLine(const std::optional<QString>& shortVersion, const QString& build)
{
    // Only a missing version becomes "1.0"; an empty one would be shown as empty, so the overload
    // below passes nullopt for it.
    const QString version = shortVersion ? *shortVersion : QStringLiteral("1.0");
    if (build.isEmpty())
        return QStringLiteral("Version ") + version;
    return QStringLiteral("Version ") + version + QStringLiteral(" (") + build + QLatin1Char(')');
}

QString AppAboutView::versionLine()
{
    const QString version = QCoreApplication::applicationVersion();
    const QCoreApplication* app = QCoreApplication::instance();
    // An unset property gives an empty string, which drops the parentheses, as does having no
    // application object.
    const QString build = app ? app->property(buildNumberProperty).toString() : QString();
    return versionLine(version.isEmpty() ? std::nullopt : std::optional<QString>(version), build);
}

QString AppAboutView::versionText() const { return m_version->text(); }

void AppAboutView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Children paint over this; their light text relies on the ground staying dark in a light
    // appearance too.
    painter.fillRect(rect(), BrandColors::ink());
}
