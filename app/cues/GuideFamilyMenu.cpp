/*
 * Turns a flat list of slash-separated family paths into nested menus on a tool button. The paths
 * are split into pieces, grouped level by level into FamNode trees, and walked recursively to make
 * submenus and actions. The button's label follows the selection at once, while the menu itself is
 * rebuilt from the stored families and selection whenever it is about to open.
 */
#include "cues/GuideFamilyMenu.h"

#include "cues/CueLibraryModel.h"
#include "ui/MenuText.h"
#include "ui/SymbolIcon.h"

#include <QMenu>

#include <functional>

namespace GuideFamilyBranch {

void fill(QMenu* menu, const std::vector<FamNode>& nodes, const QString& selection, const std::function<void(const QString&)>& pick)
{
    for (const FamNode& node : nodes) {
        if (!node.path || !node.children.empty()) {
            QMenu* sub = menu->addMenu(MenuText::shownAsIs(node.name));
            sub->setObjectName(node.id);
            fill(sub, node.children, selection, pick);
            continue;
        }
        QAction* item = menu->addAction(MenuText::shownAsIs(node.name));
        item->setObjectName(node.id);
        // Checked only for the exact path: a selection in other letter case is no match.
        if (selection == *node.path) {
            // Just the selected entry is made checkable, so the others carry no check box.
            item->setCheckable(true);
            item->setChecked(true);
        }
        // Copied because the nodes are a temporary tree that is gone once the menu is filled, long
        // before the action is triggered.
        const QString path = *node.path;
        QObject::connect(item, &QAction::triggered, menu, [pick, path] { pick(path); });
    }
}

} // namespace GuideFamilyBranch

GuideFamilyMenu::GuideFamilyMenu(QWidget* parent)
    : QToolButton(parent)
    , m_menu(new QMenu(this))
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMenu(m_menu);
    // Built as it opens, so the list shown is always the current one.
    connect(m_menu, &QMenu::aboutToShow, this, &GuideFamilyMenu::rebuild);
    refresh();
}

void GuideFamilyMenu::setFamilies(const QStringList& families)
{
    m_families = families;
    refresh();
}

// Emits nothing, so an owner can set the selection from its own state without getting
// selectionChanged back.
void GuideFamilyMenu::setSelection(const QString& family)
{
    m_selection = family;
    refresh();
}

// Fills the menu without popping it up, for callers that need its actions directly.
QMenu* GuideFamilyMenu::openMenu()
{
    rebuild();
    return m_menu;
}

void GuideFamilyMenu::refresh()
{
    setText(MenuText::shownAsIs(familyLabel(m_selection)));
    // With no families the button is disabled but still shows the selection's label.
    setEnabled(!m_families.isEmpty());
}

void GuideFamilyMenu::rebuild()
{
    m_menu->clear();
    // The selection and label are updated before the signal goes out, so a receiver asking this
    // button sees the new family.
    GuideFamilyBranch::fill(m_menu, buildTree(m_families), m_selection, [this](const QString& path) {
        m_selection = path;
        refresh();
        emit selectionChanged(path);
    });
}

std::vector<FamNode> GuideFamilyMenu::buildTree(const QStringList& families)
{
    std::vector<std::pair<QString, QStringList>> entries;
    entries.reserve(size_t(families.size()));
    // Empty pieces are skipped, so "Rock//Loud" sorts in as Rock then Loud, while the entry keeps
    // the path as given for the selection to report.
    for (const QString& family : families)
        entries.emplace_back(family, family.split(QLatin1Char('/'), Qt::SkipEmptyParts));
    return buildLevel(entries, QString());
}

// Groups the entries by first piece and recurses on the rest. For "Rock/Loud", "Pop", "Rock/Soft"
// the heads are Rock and Pop; Rock gets no path of its own and the children Loud and Soft, with
// the ids "Rock/Loud" and "Rock/Soft".
std::vector<FamNode> GuideFamilyMenu::buildLevel(const std::vector<std::pair<QString, QStringList>>& entries, const QString& prefix)
{
    // Keeps the heads in order of first appearance, which the hash alone would lose.
    QStringList heads;
    QHash<QString, std::vector<std::pair<QString, QStringList>>> groups;
    for (const auto& [path, pieces] : entries) {
        // A path such as "" or "/" has no pieces, and first() below needs at least one.
        if (pieces.isEmpty())
            continue;
        const QString& head = pieces.first();
        if (!groups.contains(head))
            heads << head;
        groups[head].emplace_back(path, pieces.mid(1));
    }
    std::vector<FamNode> nodes;
    for (const QString& head : heads) {
        FamNode node;
        node.name = head;
        node.id = prefix + head;
        std::vector<std::pair<QString, QStringList>> deeper;
        for (const auto& [path, rest] : groups.value(head)) {
            if (rest.isEmpty()) {
                // Paths that differ just in extra slashes, such as "Rock" and "Rock/", meet in one
                // node, and the first one listed is kept.
                if (!node.path)
                    node.path = path;
            } else {
                deeper.emplace_back(path, rest);
            }
        }
        // Each level takes one piece off, so the recursion ends with an empty list, which gives no
        // children.
        node.children = buildLevel(deeper, node.id + QLatin1Char('/'));
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// The Fixed size policy makes a layout use this hint as it is, so the button is 14 pixels wider
// than the standard one.
QSize GuideFamilyMenu::sizeHint() const { return QToolButton::sizeHint() + QSize(14, 0); }

QString GuideFamilyMenu::familyLabel(const QString& family) { return CueLibraryModel::familyLabel(family); }
