#pragma once
// The sheet that sets how many times AbleSet repeats a section (+LOOP:N); the editor applies it.
#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class LoopCountSheet : public QDialog {
    Q_OBJECT
public:
    // Blank is 0; otherwise an optional sign and digits, within 64 bits, not negative.
    static std::optional<int64_t> readCount(const QString& text);

    LoopCountSheet(QString text, std::function<void(int64_t)> onApply, QWidget* parent = nullptr);
    std::function<void(const QString&)> onEdit;

    QLineEdit* field() const { return m_field; }
    QLabel* note() const { return m_note; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }
    void apply();

private:
    void refresh();

    std::function<void(int64_t)> m_onApply;
    QLineEdit* m_field;
    QLabel* m_note;
    QPushButton* m_cancel;
    QPushButton* m_apply;
};
