/*
 * Shows a set of chosen tags as a button text and a menu, with the set logic in free functions
 * that leave their input unchanged. A click in the menu only emits the set it would lead to; the
 * shown state changes when the owner hands that set back through setFilter(). New tags or a new
 * filter go through follow(), which updates the button at once but merely marks the menu stale.
 * The items are then rebuilt when the menu opens or tagMenu() is called.
 */
#include "TagFilterMenu.h"

#include "MenuText.h"
#include "SymbolIcon.h"
#include "TextStyles.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <algorithm>

namespace TagFilterMenu {

QString label(const QSet<QString>& filter)
{
    if (filter.isEmpty())
        return QStringLiteral("Tags");
    // A QSet has no dependable order, so the names are sorted to keep the text the same for the
    // same set.
    QStringList chosen(filter.begin(), filter.end());
    // Plain character order: capitals before lower case.
    std::sort(chosen.begin(), chosen.end());
    for (QString& tag : chosen)
        tag.prepend(QLatin1Char('#'));
    return chosen.join(QLatin1Char(' '));
}

bool isChosen(const QSet<QString>& filter, const QString& tag)
{
    // The set's own lookup is case-sensitive, so the entries are compared one by one.
    return std::any_of(filter.begin(), filter.end(),
        [&](const QString& entry) { return entry.compare(tag, Qt::CaseInsensitive) == 0; });
}

QSet<QString> toggled(const QSet<QString>& filter, const QString& tag)
{
    if (!isChosen(filter, tag)) {
        QSet<QString> next = filter;
        next.insert(tag);
        return next;
    }
    // With "Rock" and "rock" in the filter, toggling "ROCK" removes both.
    QSet<QString> next;
    for (const QString& entry : filter)
        if (entry.compare(tag, Qt::CaseInsensitive) != 0)
            next.insert(entry);
    return next;
}

Widget::Widget(QWidget* parent)
    : QToolButton(parent)
    , m_menu(new QMenu(this))
{
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setMenu(m_menu);
    setToolTip(helpText());
    setFont(TextStyles::font(TextStyle::callout));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Made when it opens: an item's own click changes the filter, and its menu must not be
    // emptied while that click is still being delivered.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        if (m_menuStale)
            rebuildMenu();
    });
    // No tags are offered yet, so this hides the button and gives it the text "Tags".
    follow();
}

QMenu* Widget::tagMenu()
{
    if (m_menuStale)
        rebuildMenu();
    return m_menu;
}

QString Widget::helpText() { return QStringLiteral("Show only songs with these AbleSet tags"); }

void Widget::setTags(const QStringList& tags)
{
    if (tags == m_tags)
        return;
    m_tags = tags;
    follow();
}

void Widget::setFilter(const QSet<QString>& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    follow();
}

// With tags but no parent the visibility is left alone; changeEvent() calls this again once a
// parent is set.
void Widget::followVisibility()
{
    // A widget without a parent would show as a window of its own.
    if (parentWidget() || m_tags.isEmpty())
        setVisible(!m_tags.isEmpty());
}

void Widget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        followVisibility();
    QToolButton::changeEvent(event);
}

void Widget::follow()
{
    followVisibility();
    setText(MenuText::shownAsIs(label(m_filter)));
    // Only marked here, since this may run from within a click on one of the menu's own items.
    m_menuStale = true;
    updateGeometry();
}

void Widget::rebuildMenu()
{
    m_menuStale = false;
    // Deletes the menu's own actions, and their connections go with them.
    m_menu->clear();
    const QIcon check(SymbolIcon::pixmap(QStringLiteral("checkmark"), QSize(14, 14), palette().color(QPalette::WindowText)));
    for (const QString& tag : std::as_const(m_tags)) {
        const bool chosen = TagFilterMenu::isChosen(m_filter, tag);
        QAction* action = m_menu->addAction(MenuText::shownAsIs(QStringLiteral("#") + tag));
        action->setData(tag);
        action->setCheckable(true);
        action->setChecked(chosen);
        if (chosen)
            action->setIcon(check);
        // The tag is captured by value because the loop variable is gone by the time of the click;
        // m_filter is read at that moment.
        connect(action, &QAction::triggered, this, [this, tag] { emit filterChanged(TagFilterMenu::toggled(m_filter, tag)); });
    }
    // The filter may hold tags that are not offered and so have no item here; this entry removes
    // those as well.
    if (!m_filter.isEmpty()) {
        m_menu->addSeparator();
        QAction* clear = m_menu->addAction(QStringLiteral("Clear tags"));
        connect(clear, &QAction::triggered, this, [this] { emit filterChanged({}); });
    }
}

} // namespace TagFilterMenu
