#pragma once
// One song of the LOWER or HIGHER group of the key results: its distance in semitones on a
// tinted chip, its version badge, its title, key and tempo pills and an add button. It has no
// too-new look: the model refuses such a song with its status line.
#include "document/Song.h"
#include "model/ZelkModel.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class Pill;
class QLabel;
class QToolButton;
class VersionBadge;

class OffsetRow : public QWidget {
    Q_OBJECT
public:
    struct Value {
        Song song;
        int offset = 0;
        QColor color;
        std::optional<ZelkModel::VersionTag> version;
        std::function<void()> onAdd;
    };
    explicit OffsetRow(Value value, QWidget* parent = nullptr);
    void setValue(Value value);
    const Value& value() const { return m_value; }

    // "+2", "-3".
    static QString offsetText(int offset);

    QLabel* chip() const { return m_chip; }
    QLabel* titleLabel() const { return m_title; }
    Pill* keyPill() const { return m_key; }
    Pill* tempoPill() const { return m_tempo; }
    QToolButton* addButton() const { return m_add; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void follow();

    Value m_value;
    QLabel* m_chip;
    VersionBadge* m_badge;
    QLabel* m_title;
    Pill* m_key;
    Pill* m_tempo;
    QToolButton* m_add;
    std::optional<QPoint> m_pressAt;
};
