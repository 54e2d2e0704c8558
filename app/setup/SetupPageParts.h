#pragma once
// Small pieces the Set Up pages share: symbol images, caption texts, labels in a text style, the
// kind chip and the song-number chip.
#include "ui/TextStyles.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QLabel>
#include <QString>
#include <cstdint>
#include <vector>

class QBoxLayout;
class QLayout;

namespace SetupPageParts {

// A symbol drawn at the size in the colour, as a fixed-size label.
QLabel* symbol(const QString& name, int size, const QColor& color, QWidget* parent = nullptr);
// The same symbol's image alone, for a label or button that already exists.
QPixmap symbolPixmap(const QString& name, int size, const QColor& color);
// Plain text (never read as rich text) in a point size and weight and colour.
QLabel* text(const QString& text, double pointSize, QFont::Weight weight = QFont::Normal, const QColor& color = QColor(),
             QWidget* parent = nullptr);
QColor secondary();
QColor tertiary();
// Plain text (names come from the user's sets: never read as markup) in a text style, in the
// palette's secondary text colour when asked, at a weight.
QLabel* label(const QString& text, TextStyle style, bool secondary = false, QFont::Weight weight = QFont::Normal);
// "Audio" with a waveform or "MIDI" with piano keys, on a gray capsule.
QWidget* kindBadge(const QString& kind, QWidget* parent = nullptr);
// Song numbers 1 to count as chips in one painted row (3 apart): green with "In song n" where the
// lane has the song, gray with "Not in song n" otherwise; each chip's help comes up under the pointer.
class SongChipStrip : public QWidget {
public:
    SongChipStrip(int64_t count, std::vector<int64_t> lit, QWidget* parent = nullptr);
    // Shows other numbers in place; nothing when they are the same.
    void set(int64_t count, std::vector<int64_t> lit);
    // The help of each chip, in order.
    QStringList helps() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool isLit(int64_t n) const;
    QRect chipRect(int64_t n) const;
    int64_t m_count;
    std::vector<int64_t> m_lit;
    int m_width;
};

// Return and Enter in the field do nothing but stay in it: the window's Return (Build) never
// sees them.
void keepReturn(QWidget* field);

// Puts the widgets into the layout from `at` on in this order, moving only those out of place:
// lists kept by key are reordered without making anything anew.
void placeInOrder(QBoxLayout* layout, const QList<QWidget*>& widgets, int at = 0);

// Takes the widget out of the page now and deletes it once control is back in the event loop
// (it may be the sender of the signal being handled).
void discard(QWidget* widget);
// Discards every widget of the layout and its inner layouts and empties it.
void clearLayout(QLayout* layout);

// A kind's symbol name: folder for a group, piano keys for MIDI, a waveform otherwise.
QString kindSymbol(const QString& kind);

} // namespace SetupPageParts
