#pragma once
// The compact tag menu beside a search field: the offered tags, a checkmark on the chosen ones,
// "Clear tags" while something is chosen. The owner keeps the chosen set and gets each new one
// through filterChanged(); with no tags offered the menu takes no space at all.
#include <QSet>
#include <QString>
#include <QStringList>
#include <QToolButton>

class QMenu;

namespace TagFilterMenu {

// "Tags", or the chosen tags in plain character order, each after "#", joined by blanks.
QString label(const QSet<QString>& filter);
// Whether the filter holds the tag, letter case aside.
bool isChosen(const QSet<QString>& filter, const QString& tag);
// A chosen tag leaves with every spelling of it; another goes in as offered.
QSet<QString> toggled(const QSet<QString>& filter, const QString& tag);

class Widget : public QToolButton {
    Q_OBJECT
public:
    explicit Widget(QWidget* parent = nullptr);

    // Offered in the given order (the owner passes them unique and sorted).
    void setTags(const QStringList& tags);
    void setFilter(const QSet<QString>& filter);
    const QStringList& tags() const { return m_tags; }
    const QSet<QString>& filter() const { return m_filter; }
    // The menu with its items up to date (they are made again when it opens).
    QMenu* tagMenu();

    static QString helpText();

signals:
    void filterChanged(const QSet<QString>& filter);

protected:
    void changeEvent(QEvent* event) override;

private:
    void followVisibility();
    void follow();
    void rebuildMenu();

    QStringList m_tags;
    QSet<QString> m_filter;
    QMenu* m_menu;
    bool m_menuStale = true;
};

} // namespace TagFilterMenu
