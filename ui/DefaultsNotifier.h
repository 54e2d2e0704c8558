#pragma once
// One application-wide word that a user-defaults key was written from a view, so other views
// bound to the same key (running-order rows, the section editor) read it again at once.
#include <QObject>
#include <QString>

class DefaultsNotifier : public QObject {
    Q_OBJECT
public:
    static DefaultsNotifier& instance();
    // Writes the Boolean into the standard user defaults and tells everyone listening.
    static bool setBool(const QString& key, bool value);

signals:
    void defaultsChanged(const QString& key);
};
