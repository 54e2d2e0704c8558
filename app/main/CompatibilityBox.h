#pragma once
// The key and tempo filter box of the library: a Key row (switch, target key, tolerance in
// semitones) and a BPM row (switch, target tempo with its stepper, tolerance). Every control
// writes the model at once; the fields commit finite numbers only.
#include <QWidget>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class ZelkModel;

class CompatibilityBox : public QWidget {
    Q_OBJECT
public:
    explicit CompatibilityBox(ZelkModel& model, QWidget* parent = nullptr);

    // A number in the user's locale that is finite; nothing otherwise ("inf", "nan", junk).
    static std::optional<double> parseNumber(const QString& text);
    static QString numberText(double value);
    // The stepper's step: one beat per minute up or down, kept within 0…300.
    static double stepped(double bpm, int direction);

    QCheckBox* keyCheck() const { return m_keyOn; }
    QComboBox* keyPicker() const { return m_key; }
    QToolButton* minusButton() const { return m_minus; }
    QToolButton* plusButton() const { return m_plus; }
    QLabel* toleranceLabel() const { return m_tol; }
    QCheckBox* bpmCheck() const { return m_bpmOn; }
    QLineEdit* bpmField() const { return m_bpm; }
    QToolButton* stepUp() const { return m_up; }
    QToolButton* stepDown() const { return m_down; }
    QLineEdit* bpmTolField() const { return m_bpmTol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void commitBPM();
    void commitBPMTol();

    ZelkModel& m_model;
    QLabel* m_scope;
    QCheckBox* m_keyOn;
    QComboBox* m_key;
    QToolButton* m_minus;
    QLabel* m_tol;
    QToolButton* m_plus;
    QCheckBox* m_bpmOn;
    QLineEdit* m_bpm;
    QToolButton* m_up;
    QToolButton* m_down;
    QLineEdit* m_bpmTol;
};
