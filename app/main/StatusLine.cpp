/*
 * Draws a status text in a limited number of lines and offers the whole of it in a dialog.
 * setStatus() passes the text to StatusText, keeps the notes and runs follow(), which decides
 * whether the details button shows; a resize runs it again. Height, painting and the cut test all
 * rest on wrapped(), so they agree for the same width and font.
 */
#include "StatusLine.h"

#include "ui/TextStyles.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The text broken into lines at that width: at words, and anywhere inside a word (a path) that
// is wider than the line. Every line, however many.
QStringList wrapped(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    // No text or no width gives an empty list, which heightForWidth() has to allow for.
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it must be set before the start and
        // length are read and before the next line is created.
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

} // namespace

StatusText::StatusText(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StatusText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // Another text can need another number of lines, so the layout has to ask for the height
    // again; update() alone would only repaint in the old space.
    updateGeometry();
    update();
}

// With maxLines at 2, a text that wraps to five lines keeps its first line, while lines two to
// five are joined again and elided into the second.
QStringList StatusText::linesAt(int width) const
{
    QStringList lines = wrapped(m_text, font(), width);
    if (lines.size() <= maxLines)
        return lines;
    // The last line shown holds the rest, cut at the width.
    QString rest = lines.mid(maxLines - 1).join(QString());
    lines = lines.mid(0, maxLines - 1);
    lines << fontMetrics().elidedText(rest, Qt::ElideRight, width);
    return lines;
}

// Counts the lines before any cutting, since linesAt() never returns more than maxLines.
bool StatusText::cutAt(int width) const { return wrapped(m_text, font(), width).size() > maxLines; }

int StatusText::heightForWidth(int width) const
{
    // An empty text still takes the height of one line, so the row does not collapse.
    const auto count = std::max<qsizetype>(1, linesAt(width).size());
    return int(count) * fontMetrics().lineSpacing();
}

QSize StatusText::sizeHint() const
{
    // As wide as the text on one line; the layout gives what it has and asks heightForWidth.
    const QFontMetrics metrics = fontMetrics();
    // A text 200 pixels wide asks for 201, one of 900 for the cap of 480.
    return { std::min(metrics.horizontalAdvance(m_text) + 1, 480), metrics.lineSpacing() };
}

// Independent of the text, so a long status does not keep the window from being made narrow.
QSize StatusText::minimumSizeHint() const { return { fontMetrics().horizontalAdvance(QStringLiteral("⚠️ M…")), fontMetrics().lineSpacing() }; }

void StatusText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const int spacing = fontMetrics().lineSpacing();
    int y = 0;
    for (const QString& line : linesAt(width())) {
        painter.drawText(QRect(0, y, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += spacing;
    }
}

StatusLine::StatusLine(QWidget* parent)
    : QWidget(parent)
    , m_text(new StatusText)
    , m_details(new QToolButton)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_text, 1);
    m_details->setText(QStringLiteral("Details…"));
    m_details->setAccessibleName(QStringLiteral("Details of the status line"));
    m_details->setAutoRaise(true);
    // Tab reaches the button, but a click on it does not take the focus from where the user was.
    m_details->setFocusPolicy(Qt::TabFocus);
    m_details->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(m_details, &QToolButton::clicked, this, &StatusLine::openDetails);
    row->addWidget(m_details, 0, Qt::AlignTop);
    m_details->hide();
}

// follow() reads both the text and the notes, so it runs after both are stored.
void StatusLine::setStatus(const QString& text, const QStringList& notes)
{
    m_text->setText(text);
    m_notes = notes;
    const QString details = detailsText(text, notes);
    setToolTip(details);
    m_text->setToolTip(details);
    follow();
}

QString StatusLine::detailsText(const QString& text, const QStringList& notes)
{
    QString out = text;
    if (!notes.isEmpty())
        out += QStringLiteral("\n\n") + notes.join(QLatin1Char('\n'));
    return out;
}

QString StatusLine::shownText() const { return m_text->linesAt(m_text->width()).join(QLatin1Char('\n')); }

bool StatusLine::isCut() const { return m_text->cutAt(m_text->width()); }

void StatusLine::follow()
{
    // The button's own room counts: shown, the text has less.
    const int room = width() - (m_details->sizeHint().width() + layout()->spacing());
    // The text is measured at the width it has with the button beside it. At 400 wide, with a
    // button of 70 and spacing of 6, a hidden button leaves room for 324. Measuring at the full
    // 400 could call a text uncut that is cut as soon as the button appears, and the button would
    // come and go.
    const bool wanted = !m_notes.isEmpty() || m_text->cutAt(m_details->isVisible() ? m_text->width() : room);
    if (wanted != m_details->isVisible())
        m_details->setVisible(wanted);
    updateGeometry();
}

void StatusLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    follow();
}

void StatusLine::openDetails()
{
    // The dialog deletes itself on closing and the QPointer then turns null, so an open view is
    // brought forward and a closed one is built anew.
    if (m_view) {
        m_view->raise();
        m_view->activateWindow();
        return;
    }
    auto* view = new QDialog(window());
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(QStringLiteral("Build status"));
    view->resize(560, 320);
    auto* column = new QVBoxLayout(view);
    // The text is copied in once: a later setStatus() does not change a view that is already open.
    auto* text = new QPlainTextEdit(detailsText(m_text->text(), m_notes));
    text->setReadOnly(true);
    text->setAccessibleName(QStringLiteral("Status and notes"));
    text->setFont(TextStyles::font(TextStyle::body));
    text->setTabChangesFocus(true);
    column->addWidget(text, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, view, &QDialog::reject);
    column->addWidget(buttons);
    m_view = view;
    // open() returns at once, unlike exec(), so the focus can still be set below.
    view->open();
    text->setFocus(Qt::OtherFocusReason);
}
