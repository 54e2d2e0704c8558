#pragma once
// A small swatch of a song's AbleSet colour; a click opens a grid of the 18 colours and
// "No color". The button keeps no choice: it reports the pick and its owner passes the new
// colour back in.
#include "PressButton.h"

#include <QFrame>
#include <QPointer>
#include <functional>
#include <optional>

class QPushButton;

class SongColorButton : public PressButton {
    Q_OBJECT
public:
    using Pick = std::function<void(const std::optional<QString>&)>;
    SongColorButton(std::optional<QString> color, Pick onPick, QWidget* parent = nullptr);

    void setColorName(std::optional<QString> color);
    const std::optional<QString>& colorName() const { return m_color; }
    // Opens the grid below the button.
    void openPicker();
    bool picking() const { return m_popup; }
    // The open grid, while it shows.
    QFrame* picker() const { return m_popup; }

    static QString helpText(const std::optional<QString>& color);
    static QString accessibleText(const std::optional<QString>& color);

    QSize sizeHint() const override { return { 20, 20 }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    void choose(const std::optional<QString>& color);

    std::optional<QString> m_color;
    Pick m_onPick;
    QPointer<QFrame> m_popup;
};

// One cell of the grid: an 18-px disc in the colour, with a white checkmark when it is the
// song's colour.
class ColorCell : public PressButton {
    Q_OBJECT
public:
    ColorCell(const QString& name, bool checked, QWidget* parent = nullptr);
    const QString& name() const { return m_name; }
    bool showsCheckmark() const { return m_checked; }
    QSize sizeHint() const override { return { 22, 22 }; }

protected:
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString m_name;
    bool m_checked;
};
