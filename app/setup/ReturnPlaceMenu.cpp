/*
 * Shows the active place on a tool button and lists all places in its menu, together with the
 * commands to add, rename and delete one. The menu is rebuilt from the model whenever the places
 * or the active one change, so no item state is kept between changes. Naming runs from startNaming
 * through the prompts to commitName, which does the trimming and the model call; deleting asks
 * first and then calls the model directly. The prompts sit behind one shared, replaceable object,
 * so neither path depends on real dialogs.
 */
#include "ReturnPlaceMenu.h"

#include "ReturnPlaces.h"
#include "foundation/Text.h"
#include "model/ZelkModel.h"
#include "ui/MenuText.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class DialogPrompts final : public PlacePrompts {
public:
    // Blocks in a nested event loop until the dialog closes. The text comes back untrimmed and may
    // be empty; only cancelling gives nullopt, so a caller has to check for a blank answer itself.
    std::optional<QString> askText(QWidget* parent, const Naming& naming) override
    {
        QDialog dialog(parent);
        dialog.setWindowTitle(naming.title);
        auto* column = new QVBoxLayout(&dialog);
        auto* title = new QLabel(naming.title);
        // Plain text keeps a title containing something like "<b>" from being rendered as markup,
        // which a label's automatic format detection would do.
        title->setTextFormat(Qt::PlainText);
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        column->addWidget(title);
        if (!naming.message.isEmpty()) {
            auto* message = new QLabel(naming.message);
            message->setTextFormat(Qt::PlainText);
            message->setWordWrap(true);
            column->addWidget(message);
        }
        auto* field = new QLineEdit(naming.initial);
        field->setPlaceholderText(naming.placeholder);
        column->addWidget(field);
        auto* buttons = new QDialogButtonBox;
        QPushButton* confirm = buttons->addButton(naming.confirm, QDialogButtonBox::AcceptRole);
        // Return in the field confirms, since this is the dialog's default button.
        confirm->setDefault(true);
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        column->addWidget(buttons);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return field->text();
    }

    // Only a click on the destructive button gives true. Closing the box or pressing Escape counts
    // as Cancel, because that is the one button with the reject role.
    bool confirmDestructive(QWidget* parent, const QString& title, const QString& message, const QString& confirm) override
    {
        QMessageBox box(parent);
        box.setIcon(QMessageBox::Warning);
        box.setText(title);
        box.setInformativeText(message);
        // The title can hold a place name as the user typed it, so it must not be read as rich
        // text.
        box.setTextFormat(Qt::PlainText);
        QPushButton* destroy = box.addButton(confirm, QMessageBox::DestructiveRole);
        box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == destroy;
    }
};

} // namespace

// Returns a reference to the shared pointer itself, so assigning to the result replaces the
// prompts for every later call. The real dialogs are created on the first call.
std::shared_ptr<PlacePrompts>& PlacePrompts::current()
{
    static std::shared_ptr<PlacePrompts> prompts = std::make_shared<DialogPrompts>();
    return prompts;
}

ReturnPlaceMenu::ReturnPlaceMenu(ZelkModel& model, QWidget* parent)
    : QToolButton(parent)
    , m_model(model)
    , m_menu(new QMenu(this))
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setToolTip(QStringLiteral("The place you play whose returns these are"));
    setMenu(m_menu);
    for (auto signal : { &ZelkModel::returnDefaultsChanged, &ZelkModel::activeReturnDefaultIDChanged })
        connect(&m_model, signal, this, &ReturnPlaceMenu::refresh);
    refresh();
}

// Clearing the menu deletes the actions it owns, so a QAction pointer taken from it doesn't
// outlive the next refresh.
void ReturnPlaceMenu::refresh()
{
    const auto active = m_model.activeReturnDefault();
    setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("building.columns"), QSize(12, 12), palette().color(QPalette::ButtonText))));
    // Place names are shown as typed; "&" is not a mnemonic.
    setText(MenuText::shownAsIs(active ? active->name : QStringLiteral("Add a place")));
    setAccessibleName(active ? QStringLiteral("Place: ") + active->name : QStringLiteral("Add a place"));

    m_menu->clear();
    for (const auto& place : m_model.returnDefaults()) {
        // The action keeps a copy of the id, not the loop's reference, because it runs long after
        // this loop and the list may have changed by then.
        const QUuid id = place.id;
        QAction* item = m_menu->addAction(MenuText::shownAsIs(place.name), this,
            [this, id] { ReturnPlaces::choosePlace(m_model, id); });
        if (active && active->id == place.id)
            item->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("checkmark"), QSize(12, 12), palette().color(QPalette::WindowText))));
    }
    if (!m_model.returnDefaults().empty())
        m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Add a Place\u2026"), this, [this] { startNaming(Naming::add); });
    // Rename and Delete act on the active place, so they are offered only while there is one.
    if (active) {
        const QString name = MenuText::shownAsIs(active->name);
        m_menu->addAction(QStringLiteral("Rename \u201c") + name + QStringLiteral("\u201d\u2026"), this, [this] { startNaming(Naming::rename); });
        m_menu->addAction(QStringLiteral("Delete \u201c") + name + QStringLiteral("\u201d\u2026"), this, &ReturnPlaceMenu::startDeleting);
    }
}

void ReturnPlaceMenu::startNaming(Naming naming)
{
    const auto active = m_model.activeReturnDefault();
    PlacePrompts::Naming question;
    question.title = naming == Naming::rename ? QStringLiteral("Rename") : QStringLiteral("Add a place you play");
    question.placeholder = QStringLiteral("Name, like the church");
    question.confirm = naming == Naming::rename ? QStringLiteral("Rename") : QStringLiteral("Add");
    // Adding explains where the new place's returns come from and starts with an empty field;
    // renaming starts from the present name and shows no message.
    if (naming == Naming::add)
        question.message = QStringLiteral("It starts from the returns on the Returns page now.");
    else if (active)
        question.initial = active->name;
    if (const auto answer = PlacePrompts::current()->askText(window(), question))
        commitName(naming, *answer);
}

// Also usable without the prompt. A name of "  Hall " is stored as "Hall", and one of only spaces
// and tabs returns before the model is touched.
void ReturnPlaceMenu::commitName(Naming naming, const QString& name)
{
    const QString trimmed = tressom::trimSpacesTabs(name);
    if (trimmed.isEmpty())
        return;
    const auto active = m_model.activeReturnDefault();
    if (naming == Naming::rename && active)
        ReturnPlaces::renamePlace(m_model, active->id, trimmed);
    else
        m_model.addReturnDefault(trimmed);
}

// The active place is read before the question, and that same value supplies both the title and
// the id deleted afterwards.
void ReturnPlaceMenu::startDeleting()
{
    const auto active = m_model.activeReturnDefault();
    const QString title = active ? QStringLiteral("Delete \u201c") + active->name + QStringLiteral("\u201d?") : QString();
    if (!PlacePrompts::current()->confirmDestructive(window(), title,
            QStringLiteral("Its returns and where its tracks go. Groups, order and colors stay."), QStringLiteral("Delete")))
        return;
    // The place asked about, even if the list changed meanwhile.
    if (active)
        m_model.deleteReturnDefault(active->id);
}
