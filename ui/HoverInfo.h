#pragma once
// Hover cards: a small card with a coloured title line and a paragraph of detail that shows
// beside a marked widget while the pointer rests on it (or, where asked, while it has keyboard
// focus). One shared floating panel serves every marked widget, so at most one card shows at a
// time. A card that goes is hidden, never left as an invisible window: it goes when the pointer
// leaves, focus leaves, a menu opens, its window moves, hides or closes, or another window is
// activated. It never takes a click: the pointer reaches what lies under it.
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QTimer;

struct HoverInfoContent {
    QString title;
    QString icon; // symbol name, before the title and as the info glyph
    QColor color; // title line and glyph
    QString detail;
    bool operator==(const HoverInfoContent&) const = default;
};

enum class HoverEdge { top, leading, bottom, trailing };

// Where the card goes: y grows downward. `frame` is the whole screen, `visible` the part
// windows may use.
struct HoverScreen {
    QRect frame;
    QRect visible;
};

class HoverInfoPanel : public QObject {
    Q_OBJECT
public:
    static HoverInfoPanel& shared();

    // Card of the content beside the anchor rectangle (global coordinates), belonging to the
    // anchor's window.
    void show(const HoverInfoContent& content, HoverEdge edge, const QUuid& owner, const QRect& anchor, QWidget* anchorWindow = nullptr);
    // Only the owner of the showing card can hide it.
    void hide(const QUuid& owner);

    std::optional<QUuid> owner() const { return m_owner; }
    bool menuOpen() const { return m_menuOpen; }
    bool isShowing() const { return m_owner.has_value(); }
    // The floating window; made at the first show and kept.
    QWidget* panel() const { return m_panel; }
    HoverInfoContent shownContent() const { return m_content; }

    // 2 px beside the anchor on the given side (leading is always the left), then kept inside
    // the visible frame of the first screen meeting the anchor (else `fallback`), flipping to
    // the other side when it would leave it at the bottom or the top.
    static QPoint placement(const QRect& anchor, const QSize& card, HoverEdge edge,
        const QList<HoverScreen>& screens, const std::optional<HoverScreen>& fallback);

    static constexpr int cardWidth = 320;
    static constexpr int clearPadding = 8;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HoverInfoPanel();
    void makePanel();
    // Whoever owns it, the card goes.
    void dismiss();

    QPointer<QWidget> m_panel;
    // The window of the widget the card belongs to.
    QPointer<QWidget> m_anchorWindow;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    std::optional<QUuid> m_owner;
    bool m_menuOpen = false;
    int m_openMenus = 0;
    HoverInfoContent m_content;
};

// Marks a widget: after `delay` seconds of the pointer resting on it, the shared panel shows
// the card on `edge`; leaving, hiding or destroying the widget hides it again.
class HoverInfo : public QObject {
    Q_OBJECT
public:
    HoverInfo(QWidget* anchor, std::optional<HoverInfoContent> content, double delay = 0, HoverEdge edge = HoverEdge::bottom);
    ~HoverInfo() override;

    void setContent(std::optional<HoverInfoContent> content) { m_content = std::move(content); }
    const std::optional<HoverInfoContent>& content() const { return m_content; }
    const QUuid& id() const { return m_id; }
    bool hovering() const { return m_hovering; }
    bool pending() const;

    void hoverChanged(bool hovering);
    void showNow();
    // The card also shows while the anchor has keyboard focus it did not get by a click, and goes
    // when the focus leaves.
    void setShowsOnFocus(bool on) { m_showsOnFocus = on; }

    // Where the pressed mouse buttons are read; tests put their own in.
    static void setMouseButtonsSource(std::function<Qt::MouseButtons()> source);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_anchor;
    std::optional<HoverInfoContent> m_content;
    double m_delay;
    HoverEdge m_edge;
    QUuid m_id;
    bool m_hovering = false;
    bool m_showsOnFocus = false;
    QTimer* m_pending;
};

// A small info symbol in the content's colour carrying its card: 0.12 s delay, below.
class InfoGlyph : public QWidget {
    Q_OBJECT
public:
    explicit InfoGlyph(const HoverInfoContent& content, QWidget* parent = nullptr);

    void setContent(const HoverInfoContent& content);
    const HoverInfoContent& content() const { return m_content; }
    HoverInfo* hoverInfo() const { return m_hover; }
    QSize sizeHint() const override;

    static constexpr double delay = 0.12;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HoverInfoContent m_content;
    HoverInfo* m_hover;
};
