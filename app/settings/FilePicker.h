#pragma once
// A sheet that picks some of a folder's files by name. An empty choice means every file,
// including ones added later; ticking the last unticked name collapses the choice back to all.
#include "settings/SettingsKit.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

class FilePicker : public QDialog {
    Q_OBJECT
public:
    using Note = std::function<std::optional<QString>(const QString& name)>;

    FilePicker(const QString& title, const QString& noun, const QStringList& available, Binding<QStringList> chosen, Note note,
        QWidget* parent = nullptr);

    static bool isTicked(const QStringList& chosen, const QString& name);
    // The new choice after ticking or unticking one name.
    static QStringList setTicked(const QStringList& chosen, const QStringList& available, const QString& name, bool ticked);
    // The name without a trailing ".json".
    static QString rowName(const QString& name);

    void tickAll();
    void setTicked(const QString& name, bool ticked);

    QPushButton* allButton() const { return m_all; }
    QLabel* countLabel() const { return m_count; }
    QListWidget* list() const { return m_list; }
    QPushButton* doneButton() const { return m_done; }

private:
    void refresh();

    QStringList m_available;
    Binding<QStringList> m_chosen;
    Note m_note;
    QPushButton* m_all;
    QLabel* m_count;
    QListWidget* m_list;
    QPushButton* m_done;
    bool m_refreshing = false;
};
