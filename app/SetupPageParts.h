#pragma once
// Small pieces the Track Lanes and Template pages share: symbol images, caption texts, the kind
// chip and the song-number chip.
#include <QColor>
#include <QLabel>
#include <QString>
#include <cstdint>
#include <vector>

namespace SetupPageParts {

// A symbol drawn at the size in the colour, as a fixed-size label.
QLabel* symbol(const QString& name, int size, const QColor& color, QWidget* parent = nullptr);
// Plain text (never read as rich text) in a point size and weight and colour.
QLabel* text(const QString& text, double pointSize, QFont::Weight weight = QFont::Normal, const QColor& color = QColor(),
             QWidget* parent = nullptr);
QColor secondary();
QColor tertiary();
// "Audio" with a waveform or "MIDI" with piano keys, on a gray capsule.
QWidget* kindBadge(const QString& kind, QWidget* parent = nullptr);
// Song numbers 1 to count as chips in one painted row (3 apart): green with "In song n" where the
// lane has the song, gray with "Not in song n" otherwise; each chip's help comes up under the pointer.
class SongChipStrip : public QWidget {
public:
    SongChipStrip(int64_t count, std::vector<int64_t> lit, QWidget* parent = nullptr);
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

// A kind's symbol name: folder for a group, piano keys for MIDI, a waveform otherwise.
QString kindSymbol(const QString& kind);

} // namespace SetupPageParts
