#pragma once
// Small pieces the section editor's sheets share: dimmed and coloured labels, the round close
// button and flat row buttons.
#include <QColor>
#include <QPushButton>
#include <QString>

class QLabel;
class QLayout;

namespace SheetParts {

QLabel* label(const QString& text, int style, const QColor& color = QColor(), bool wrap = false);
// Secondary or tertiary text colour of the default palette.
QColor secondary();
QColor tertiary();
// The 27 × 27 "xmark" button on a faint circle.
QPushButton* closeButton(QWidget* parent = nullptr);
// A flat button whose content is a layout of labels; the whole rectangle takes the click.
class RowButton : public QPushButton {
public:
    explicit RowButton(QWidget* parent = nullptr);
protected:
    void paintEvent(QPaintEvent* event) override;
};
// A filled circle with a short white label.
QLabel* badge(const QString& text, const QColor& fill);
// Sets a label's text colour.
void tint(QWidget* widget, const QColor& color);

} // namespace SheetParts
