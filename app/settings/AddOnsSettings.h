#pragma once
// The add-ons: the AbleSet switch, stored under "addon.ableSet" (on while nothing is stored),
// and the Ableton Extensions row, locked.
#include <QColor>
#include <QWidget>

class QLabel;
class SwitchToggle;

class AddOnsSettings : public QWidget {
    Q_OBJECT
public:
    explicit AddOnsSettings(const QColor& accent, QWidget* parent = nullptr);

    SwitchToggle* ableSetSwitch() const { return m_switch; }
    QLabel* lockLabel() const { return m_lock; }
    QLabel* extensionsHelp() const { return m_extensionsHelp; }
    void setAccent(const QColor& accent);
    // Reads the stored value again.
    void refresh();

private:
    SwitchToggle* m_switch;
    QLabel* m_lock;
    QLabel* m_extensionsHelp;
};
