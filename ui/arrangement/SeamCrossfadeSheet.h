#pragma once
// The sheet that turns the fade at one seam on or off and sets how many beats it reaches before
// and after: an ordinary splice, the seam around a click loop, or the jump over a section that
// AbleSet skips. It only reads and checks what was typed; the editor applies it.
#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class SeamCrossfadeSheet : public QDialog {
    Q_OBJECT
public:
    // A beat field: blank is 0; otherwise a C-locale number from 0 to 16; none when invalid.
    static std::optional<double> readBeats(const QString& text);
    static QString titleText(bool clickLoop, bool skip);
    static QString helpText(bool clickLoop, bool skip);

    SeamCrossfadeSheet(bool on, QString before, QString after, bool clickLoop, bool skip,
        std::function<void(bool, double, double)> onApply, QWidget* parent = nullptr);
    // Every edit of the switch or a field, for the opener's own copy.
    std::function<void(bool on, const QString& before, const QString& after)> onEdit;

    bool valid() const;
    QCheckBox* fadeSwitch() const { return m_switch; }
    QLineEdit* beforeField() const { return m_before; }
    QLineEdit* afterField() const { return m_after; }
    QLabel* warning() const { return m_warning; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }
    void apply();

private:
    void refresh();

    std::function<void(bool, double, double)> m_onApply;
    QCheckBox* m_switch;
    QLineEdit* m_before;
    QLineEdit* m_after;
    QLabel* m_warning;
    QPushButton* m_cancel;
    QPushButton* m_apply;
};
