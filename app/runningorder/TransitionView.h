#pragma once
// The strip under a running row: how the next item joins this one (a gap of bars, gapless
// AutoLink, or an overlap with or without a crossfade), a preview of the junction and a note
// when the meter changes. It keeps no state: every choice goes to `onPick` as a new transition.
// Until its row has been entered it draws look-alikes; only the crossfade switch always works.
#include "document/SetItem.h"
#include "model/ZelkModel.h"

#include <QColor>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class TransitionPreviewPlayer;

// A small turning arc: a preview whose audio is being read.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 14, 14 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_angle = 0;
    int m_timer = 0;
};

// The merge mark, the summary and a chevron; the label of the transition menu.
class TransitionChip : public QToolButton {
    Q_OBJECT
public:
    TransitionChip(const QString& summary, const QColor& color, QWidget* parent = nullptr);
    QString summary() const { return m_summary; }
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_summary;
    QColor m_color;
};

class TransitionView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        Inputs(SetItem from, SetItem to) : from(std::move(from)), to(std::move(to)) {}
        SetItem from;
        SetItem to;
        SongTransition transition;
        std::function<void(const SongTransition&)> onPick;
        TransitionPreviewPlayer* preview = nullptr;
        bool crossfadeAvailable = false;
        ZelkModel::RowContext context;
        bool live = false;
    };
    explicit TransitionView(Inputs inputs, QWidget* parent = nullptr);

    static QString summaryText(const SongTransition& transition, const ZelkModel::RowContext& context, bool crossfadeAvailable);
    static bool touchesClickLoop(const SetItem& from, const SetItem& to);
    // The junction's meter note, or empty.
    static QString meterNote(const SetItem& from, const SetItem& to);

    TransitionChip* chip() const { return m_chip; }
    // Present only while live.
    QMenu* menu() const { return m_menu; }
    // The bar field: a line edit while live, none otherwise.
    QLineEdit* barsField() const { return m_barsEdit; }
    // Its look-alike before the row goes live.
    QLabel* barsBox() const { return m_barsBox; }
    QString barsShown() const;
    QString unitText() const;
    QToolButton* crossfadeButton() const { return m_crossfade; }
    // "play.circle", "stop.circle.fill", "spinner", or empty without a preview.
    QString previewFace() const;
    QToolButton* previewButton() const { return m_previewButton; }
    // "No audio output: the preview can't play." after a preview of this junction found none.
    QLabel* noOutputNote() const { return m_noOutputNote; }
    QString meterNoteShown() const;
    const Inputs& inputs() const { return m_inputs; }
    // The Live-version colour, while the row fades it; the parts drawn in it follow.
    QColor accent() const { return m_accent; }
    void setAccent(const QColor& accent);

private:
    // The strip's parts, left to right.
    QWidget* makeLead();
    QWidget* makeChip();
    QMenu* makeKindMenu();
    void addGapControls();
    void addOverlapControls();
    // The bar field, named for the screen reader, and its unit after it.
    void addBarsControls(int64_t bars, const QString& help, const QString& spokenName, std::function<void(int64_t)> commit);
    QWidget* makeCrossfadeSwitch();
    void addPreviewSlot();
    // The two songs as a screen reader names their junction.
    QString junction() const;
    void refreshPreview();
    QWidget* makeBarsField(int64_t bars, const QString& help, std::function<void(int64_t)> commit);

    Inputs m_inputs;
    QColor m_accent;
    QHBoxLayout* m_row = nullptr;
    TransitionChip* m_chip = nullptr;
    QMenu* m_menu = nullptr;
    QLineEdit* m_barsEdit = nullptr;
    QLabel* m_barsBox = nullptr;
    QLabel* m_unit = nullptr;
    QToolButton* m_crossfade = nullptr;
    QWidget* m_previewSlot = nullptr;
    QToolButton* m_previewButton = nullptr;
    QLabel* m_previewImage = nullptr;
    QLabel* m_noOutputNote = nullptr;
    QString m_previewFace;
    QLabel* m_meterNote = nullptr;
};
