#pragma once
// One item of the running order: the song card (or a click loop's card) and, under it, the
// strip that says how the next item joins this one. A row is rebuilt only when its compared
// inputs change. Until the pointer first enters it, or keyboard focus reaches it, its controls
// are look-alikes that do nothing (the crossfade switch excepted); until then the row is one
// Tab stop, and once live its controls are. Alt+Up, Alt+Down and its menu move it from any of
// its controls; a screen reader hears its place, song and key as its name.
#include "ClickLoopCard.h"
#include "RunningRowTextLine.h"
#include "document/MusicalKey.h"
#include "document/SetItem.h"
#include "model/ZelkModel.h"
#include "sound/SetGuideConflicts.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class AccentFade;
class ArrangedRowLayout;
class ArrangementChip;
class ClickLoopCard;
class Pill;
class VersionBadge;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;
class RunningRowDetailLine;
class TransitionPreviewPlayer;
class TransitionView;
class TransposeControl;

bool operator==(const ZelkModel::RowContext& a, const ZelkModel::RowContext& b);

// The popover of a row's guide conflicts.
class ConflictPopover : public QFrame {
    Q_OBJECT
public:
    ConflictPopover(const std::vector<GuideConflict>& conflicts, std::function<void()> onMatch, QWidget* parent);
    QPushButton* matchButton() const { return m_match; }

protected:
    // While shown: Escape or a press anywhere else hides it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPushButton* m_match = nullptr;
};

class RunningRow : public QWidget {
    Q_OBJECT
public:
    // What the row is compared by.
    struct Inputs {
        explicit Inputs(SetItem item) : drawn(std::move(item)) {}
        int number = 0;
        // How many items the running order holds.
        int count = 0;
        SetItem drawn;
        ZelkModel::RowContext context;
        std::optional<SetItem> next;
        std::optional<SongTransition> nextTransition;
        std::optional<ZelkModel::VersionTag> version;
        // The chosen Live can't take the song: its badge is struck through.
        bool tooNew = false;
        // Why the song's set can't be read: a red mark says it.
        std::optional<QString> unreadable;
        bool forcedAudioGuide = false;
        bool forcedAudioClick = false;
        std::vector<GuideConflict> conflicts;
        bool crossfadeAvailable = false;
        bool allowsRemove = false;
        // The version's colour takes no part.
        friend bool operator==(const Inputs& a, const Inputs& b);
    };
    struct Actions {
        ClickLoopCard::Binding item;
        std::function<void(const SongTransition&)> onPickTransition;
        std::function<void(const MusicalKey&)> onSetKey;
        std::function<void()> onRemove;
        // Moves the item up (-1) or down (+1) one place.
        std::function<void(int)> onMove;
        TransitionPreviewPlayer* preview = nullptr;
    };
    RunningRow(Inputs inputs, Actions actions, ZelkModel& model, QWidget* parent = nullptr);

    // Takes new inputs and shows them when they differ: a changed number, transposition or
    // click-loop entry in place, a changed junction by a new strip, anything else by new parts.
    // A control remade gets the focus back when its namesake had it.
    void setInputs(Inputs inputs, Actions actions);
    const Inputs& inputs() const { return m_inputs; }
    // How many times the row took changed inputs.
    int rebuildCount() const { return m_rebuilds; }
    bool isLive() const { return m_live; }
    void markLive(bool hovering);

    static QString forcedAudioNote(bool guide, bool click);
    static QString metaText(const Song& song);

    // The parts, for looking at (each may be absent).
    QLabel* titleLabel() const { return m_title; }
    QLabel* numberLabel() const { return m_number; }
    VersionBadge* versionBadge() const { return m_badge; }
    // The mark of a song whose set can't be read; its tooltip says why.
    QLabel* unreadableMark() const { return m_unreadable; }
    RunningRowTextLine* artistLine() const { return m_artist; }
    // The detail line under the title: the key line, then the forced-audio note and the
    // conflict indicator beside it or under it.
    RunningRowDetailLine* detailLine() const { return m_detailLine; }
    QString keyLine() const;
    QString transposedKeyText() const;
    QColor transposedKeyColor() const;
    QLabel* forcedNote() const { return m_forcedNote; }
    QLabel* conflictIcon() const { return m_conflictIcon; }
    QString conflictSymbol() const { return m_conflictSymbol; }
    QToolButton* keyMenuButton() const { return m_keyButton; }
    QMenu* keyMenu() const { return m_keyMenu; }
    bool showsKeyMenu() const { return m_keyShown; }
    ArrangementChip* chip() const { return m_chip; }
    Pill* meterPill() const { return m_meterPill; }
    // The layout of a song with arranged sections (none for other rows).
    ArrangedRowLayout* arrangedLayout() const { return m_arrangedLayout; }
    // The Live-version colour the row draws now, and its fade after a change of version.
    QColor shownAccent() const;
    AccentFade* accentFade() const { return m_accentFade; }
    QToolButton* removeButton() const { return m_removeButton; }
    bool showsRemoveMark() const { return m_removeShown; }
    TransposeControl* transpose() const { return m_transpose; }
    TransitionView* transition() const { return m_transition; }
    ClickLoopCard* clickLoopCard() const { return m_loopCard; }
    ConflictPopover* conflictPopover() const { return m_popover; }
    QWidget* openSheet() const { return m_sheet; }

    void setConflictsShown(bool hovering);
    void openCueMatch();
    void openSections();
    // The row's menu: move up, move down, its sections, remove; at the point given (global).
    QMenu* makeContextMenu();
    QMenu* contextMenu() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    bool showInPlace(const Inputs& old);
    void remakeStrip();
    TransitionView* makeStrip(const SetItem& item);
    QWidget* makeSongCard();
    QWidget* makeIdentity(const SetItem& item);
    // The identity's parts: the handle, number and marks, then the title over its detail line.
    void addIdentityMarks(QHBoxLayout* row);
    QWidget* makeTitleBlock(const SetItem& item);
    QWidget* makeKeyLine(const SetItem& item);
    // The forced-audio note and the conflict icon beside the key line (none without either).
    QWidget* makeDetailExtras();
    QLabel* makeForcedNote(const QString& note);
    QLabel* makeConflictIcon();
    QWidget* makeControls(const SetItem& item);
    void applyAccent(const QColor& accent);
    // Gives the focus to the row's first control (its last one going backwards).
    void focusFirstControl(bool backwards);
    // The names a screen reader says for the row and each of its controls.
    void nameParts();

    Inputs m_inputs;
    Actions m_actions;
    ZelkModel& m_model;
    bool m_live = false;
    int m_rebuilds = 0;
    AccentFade* m_accentFade = nullptr;
    QColor m_accent;
    QWidget* m_body = nullptr;
    RunningRowTextLine* m_title = nullptr;
    VersionBadge* m_badge = nullptr;
    QLabel* m_unreadable = nullptr;
    RunningRowTextLine* m_artist = nullptr;
    QLabel* m_dot = nullptr;
    QLabel* m_number = nullptr;
    QPointer<QWidget> m_pressTarget;
    QLabel* m_meta = nullptr;
    QLabel* m_transposed = nullptr;
    QLabel* m_forcedNote = nullptr;
    QLabel* m_conflictIcon = nullptr;
    QString m_conflictSymbol;
    QToolButton* m_keyButton = nullptr;
    QMenu* m_keyMenu = nullptr;
    bool m_keyShown = false;
    ArrangementChip* m_chip = nullptr;
    Pill* m_meterPill = nullptr;
    QHBoxLayout* m_controlsRow = nullptr;
    ArrangedRowLayout* m_arrangedLayout = nullptr;
    RunningRowDetailLine* m_detailLine = nullptr;
    QToolButton* m_removeButton = nullptr;
    bool m_removeShown = false;
    TransposeControl* m_transpose = nullptr;
    TransitionView* m_transition = nullptr;
    ClickLoopCard* m_loopCard = nullptr;
    QPointer<ConflictPopover> m_popover;
    // The pointer over the conflict icon or over its popover, by their Enter and Leave.
    bool m_iconHovered = false;
    bool m_popoverHovered = false;
    QPointer<QWidget> m_sheet;
    QPointer<QMenu> m_contextMenu;
};
