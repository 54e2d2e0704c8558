#pragma once
// One arranged section on the timeline: its stretch of the waveform, title, trim and count-in
// badges, loop control, the host's menu button, a remove button, its insert dot and bar count.
// The card only reports clicks; the editor changes the arrangement.
#include "ui/arrangement/SectionWaveform.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class InsertDot;
class QToolButton;
class QMenu;

class SectionCard : public QWidget {
    Q_OBJECT
public:
    struct Values {
        // Live clip-colour index; -1 without a map section.
        int64_t color = -1;
        int64_t played = 0;
        int64_t loopCount = 0;
        bool trimmed = false;
        bool countIn = false;
        QString displayName;
        int64_t fullBars = 0;
        std::optional<std::pair<int64_t, int64_t>> preview;
        double width = 66;
        double height = 190;
        SectionWaveform waveform;
        QColor accent;
        std::optional<QColor> liveTint;
        bool addArmed = false;
        bool loopsEnabled = true;
        // The loop control is a menu (with "Other count…" when hasLoopCustom) instead of a button.
        bool hasSetLoop = false;
        bool hasLoopCustom = false;
        friend bool operator==(const Values&, const Values&) = default;
    };

    struct LoopMenuItem {
        QString text;
        // The count the item sets; -1 for "Other count…"; absent for a divider.
        std::optional<int64_t> count;
        bool checked = false;
    };

    // Fixed sizes: one bar at zoom 1, and the card's height.
    static constexpr double barWidth = 26;
    static constexpr double cardHeight = 190;
    // How far in from the card's edges "−" and "+" sit.
    static constexpr int buttonInset = 12;
    static constexpr double minimumWidth = 66;

    // max(66, max(1, bars) × 26 × zoom), no wider than a widget can be.
    static double cardWidth(int64_t bars, double zoom);
    // The full title above 96 points, the short badge label at or below.
    static QString title(double width, const QString& displayName);
    // The title and its braces part, as the title's hover help.
    static QString titleHelp(double width, const QString& displayName);
    // Room for the title beside the badges.
    static double titleBoxWidth(double width, bool trimmed, bool countIn);
    static QString barCountText(int64_t played, int64_t loopCount, bool loopsEnabled);
    static QString loopHelp(int64_t loopCount, bool menuForm);
    static std::vector<LoopMenuItem> loopMenu(int64_t loopCount, bool withCustom);

    explicit SectionCard(QWidget* parent = nullptr);
    // Repaints only what changed; an equal waveform keeps its drawing.
    void setValues(const Values& values);
    const Values& values() const { return m_values; }

    QToolButton* menuButton() const { return m_menuButton; }
    QToolButton* loopButton() const { return m_loopButton; }
    QToolButton* removeButton() const { return m_removeButton; }
    InsertDot* insertDot() const { return m_insertDot; }
    // How many times the waveform has been drawn (a cheap check that equal cards do not redraw).
    int waveformDraws() const { return m_waveformDraws; }

signals:
    void removeClicked();
    void loopClicked();
    void loopChosen(int64_t count);
    void loopCustomClicked();
    void playRequested();
    void addClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layoutChildren();
    void updateLoopControl();
    QColor baseColor() const;
    QRectF titleRect() const;

    Values m_values;
    QToolButton* m_loopButton;
    QMenu* m_loopMenu;
    QToolButton* m_menuButton;
    QToolButton* m_removeButton;
    InsertDot* m_insertDot;
    QPixmap m_waveformCache;
    bool m_waveformValid = false;
    int m_waveformDraws = 0;
};
