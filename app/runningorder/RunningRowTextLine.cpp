/*
 * Draws one line of text from coloured runs, shortening it when space is tight. The label also
 * holds the joined text in full, but painting works from the runs alone. Both painting and the
 * query for the shown text go through the same fitting step, so they agree at a given width. Every
 * measurement uses the label's current font and adds up run by run.
 */
#include "RunningRowTextLine.h"

#include <QPainter>

namespace {
const QString ellipsis = QStringLiteral("\u2026");
}

RunningRowTextLine::RunningRowTextLine(QList<StyledRun> runs, const QFont& font, const QColor& color, QWidget* parent)
    : QLabel(parent)
    , m_runs(std::move(runs))
{
    // QLabel would otherwise guess the format, and a title that looks like markup could be taken
    // as rich text.
    setTextFormat(Qt::PlainText);
    setText(SongTitleText::plainText(m_runs));
    setFont(font);
    if (color.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, color);
        setPalette(p);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int RunningRowTextLine::fullWidth() const
{
    const QFontMetrics metrics(font());
    int width = 0;
    for (const StyledRun& run : m_runs)
        width += metrics.horizontalAdvance(run.text);
    return width;
}

QList<StyledRun> RunningRowTextLine::fitted(int width) const
{
    if (fullWidth() <= width)
        return m_runs;
    // Whole runs while they fit, then the first that doesn't, cut to end in the ellipsis.
    const QFontMetrics metrics(font());
    QList<StyledRun> shown;
    int used = 0;
    for (const StyledRun& run : m_runs) {
        const int advance = metrics.horizontalAdvance(run.text);
        // A run stays whole only if an ellipsis would still fit after it. With width 100, an
        // ellipsis of 10 and runs of 50 and 60, the first needs 60 and stays; the second needs
        // 120, so it is cut to the remaining 50.
        if (used + advance + metrics.horizontalAdvance(ellipsis) <= width) {
            shown.append(run);
            used += advance;
            continue;
        }
        // The clamp matters when the width given is itself negative. If nothing of the run can be
        // kept, the bare ellipsis takes its place in the run's colour.
        const QString cut = metrics.elidedText(run.text, Qt::ElideRight, std::max(0, width - used));
        shown.append({ cut.isEmpty() ? ellipsis : cut, run.color });
        break;
    }
    return shown;
}

QString RunningRowTextLine::shownText(int width) const { return SongTitleText::plainText(fitted(width < 0 ? contentsRect().width() : width)); }

bool RunningRowTextLine::isTruncated() const { return fullWidth() > contentsRect().width(); }

QSize RunningRowTextLine::sizeHint() const
{
    const QMargins m = contentsMargins();
    return { fullWidth() + m.left() + m.right(), QFontMetrics(font()).height() + m.top() + m.bottom() };
}

QSize RunningRowTextLine::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    // Text narrower than the ellipsis asks only for its own width, so an empty line asks for none
    // beyond its margins.
    const int least = std::min(fullWidth(), QFontMetrics(font()).horizontalAdvance(ellipsis));
    return { least + m.left() + m.right(), QFontMetrics(font()).height() + m.top() + m.bottom() };
}

void RunningRowTextLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    const QRect area = contentsRect();
    const QFontMetrics metrics(font());
    int x = area.left();
    for (const StyledRun& run : fitted(area.width())) {
        painter.setPen(run.color ? *run.color : palette().color(QPalette::WindowText));
        const int advance = metrics.horizontalAdvance(run.text);
        painter.drawText(QRect(x, area.top(), advance, area.height()), Qt::AlignLeft | Qt::AlignVCenter, run.text);
        x += advance;
    }
}
