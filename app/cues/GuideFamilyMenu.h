#pragma once
// The picker of one guide family: a flat list of family paths ("Stock/English") shown as nested
// menus, one submenu per folder level, in the order given. It reads no files; choosing a family
// sets the selection and says so.
#include <QString>
#include <QStringList>
#include <QToolButton>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QMenu;

// One node of the family tree.
struct FamNode {
    // The pieces from the top down to this node joined with "/".
    QString id;
    QString name;
    // The caller's path of the first family that ends here; none for a folder only.
    std::optional<QString> path;
    std::vector<FamNode> children;
    bool operator==(const FamNode&) const = default;
};

// Fills one level of the open menu.
namespace GuideFamilyBranch {
// A node with children or without a path is a submenu; the others are items, the selection's
// (exact letter case) checked. Picking an item calls `pick` with its path.
void fill(QMenu* menu, const std::vector<FamNode>& nodes, const QString& selection, const std::function<void(const QString&)>& pick);
}

class GuideFamilyMenu : public QToolButton {
    Q_OBJECT
public:
    explicit GuideFamilyMenu(QWidget* parent = nullptr);

    void setFamilies(const QStringList& families);
    const QStringList& families() const { return m_families; }
    // Sets the shown selection without telling anyone.
    void setSelection(const QString& family);
    const QString& selection() const { return m_selection; }

    // The menu as it opens now (built afresh from the families).
    QMenu* openMenu();

    static std::vector<FamNode> buildTree(const QStringList& families);
    // Entries are (family path, pieces still to place).
    static std::vector<FamNode> buildLevel(const std::vector<std::pair<QString, QStringList>>& entries, const QString& prefix);
    static QString familyLabel(const QString& family);

    // Room for the menu's arrow beside the label, which the style draws over the text.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The user picked a family.
    void selectionChanged(const QString& family);

private:
    void refresh();
    void rebuild();

    QStringList m_families;
    QString m_selection;
    QMenu* m_menu;
};
