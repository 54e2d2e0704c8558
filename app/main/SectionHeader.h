#pragma once
// The small coloured caption above a group of songs: an optional dot, an optional symbol, the text.
#include <QColor>
#include <QWidget>
#include <optional>

class QLabel;

class SectionHeader : public QWidget {
    Q_OBJECT
public:
    SectionHeader(const QString& text, const QColor& color, bool dot, const std::optional<QString>& symbol,
        QWidget* parent = nullptr);

    void setText(const QString& text);
    void setColor(const QColor& color);
    QString text() const;
    QColor color() const { return m_color; }
    bool hasDot() const { return m_dot != nullptr; }
    bool hasSymbol() const { return m_symbol != nullptr; }

private:
    void follow();

    QColor m_color;
    std::optional<QString> m_symbolName;
    QWidget* m_dot = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_text;
};
