#pragma once
// The places you play in the Track Rules sheet's header: the active place, switching between
// places, and adding, renaming and deleting one. The naming question and the delete
// confirmation go through `PlacePrompts`, which tests replace.
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

class ZelkModel;

class PlacePrompts {
public:
    struct Naming {
        QString title;
        QString placeholder;
        QString message; // empty for none
        QString confirm;
        QString initial;
    };
    virtual ~PlacePrompts() = default;
    // The text confirmed; nothing when cancelled.
    virtual std::optional<QString> askText(QWidget* parent, const Naming& naming) = 0;
    // True when the destructive button was chosen.
    virtual bool confirmDestructive(QWidget* parent, const QString& title, const QString& message, const QString& confirm) = 0;

    // The prompts the views use: real dialogs unless a test set others.
    static std::shared_ptr<PlacePrompts>& current();
};

class ReturnPlaceMenu : public QToolButton {
    Q_OBJECT
public:
    enum class Naming { add, rename };
    explicit ReturnPlaceMenu(ZelkModel& model, QWidget* parent = nullptr);

    // The menu's items as they are now (rebuilt on each change).
    QMenu* placeMenu() const { return m_menu; }
    // Opens the naming question and commits its answer.
    void startNaming(Naming naming);
    // Trims spaces and tabs; a blank name changes nothing.
    void commitName(Naming naming, const QString& name);
    void startDeleting();

private:
    void refresh();

    ZelkModel& m_model;
    QMenu* m_menu;
};
