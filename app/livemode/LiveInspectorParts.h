#pragma once
// What the Live inspector's files share: labels and buttons in its styles and the card behind a
// block.
#include "LiveMemberRow.h"
#include "ui/TextStyles.h"

#include <QPainter>
#include <QWidget>

class QLabel;
class QToolButton;
class ZelkLiveModel;
class ZelkModel;

namespace LiveInspectorParts {

QLabel* inspectorLabel(const QString& text, TextStyle style, const QColor& color, bool bold = false);

QToolButton* symbolButton(const QString& symbol, const QColor& color, const QString& help);

QString filledStyle(const QString& selector, const QColor& fill);

// A label with a symbol in front, wrapping.
QWidget* symbolLine(const QString& symbol, const QString& text, const QColor& color, QLabel** textOut = nullptr);

// A rounded card behind a block.
class Card : public QWidget {
public:
    Card(double alpha, bool dashedRed = false)
        : m_alpha(alpha)
        , m_dashed(dashedRed)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_dashed) {
            QColor red(Qt::red);
            red.setAlphaF(0.35f);
            QPen pen(red, 1);
            pen.setDashPattern({ 4, 3 });
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
        } else {
            QColor fill = TextStyles::secondary(palette());
            fill.setAlphaF(float(m_alpha));
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
        }
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    double m_alpha;
    bool m_dashed;
};

QColor accentOf(const ZelkModel& order);

// A member row's edits, sent to Live while the Live model exists.
LiveMemberRow::Callbacks memberCallbacks(ZelkLiveModel& live);

} // namespace LiveInspectorParts
