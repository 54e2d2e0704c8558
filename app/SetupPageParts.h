#pragma once
// Small pieces the Track Lanes and Template pages share: symbol images, caption texts, the kind
// chip and the song-number chip.
#include <QColor>
#include <QLabel>
#include <QString>
#include <cstdint>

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
// Song number n: green with "In song n" when lit, gray with "Not in song n" otherwise.
QWidget* songChip(int64_t number, bool lit, QWidget* parent = nullptr);
// A kind's symbol name: folder for a group, piano keys for MIDI, a waveform otherwise.
QString kindSymbol(const QString& kind);

} // namespace SetupPageParts
