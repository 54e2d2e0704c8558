#pragma once
// The RETURNS section of the Track Rules sheet: the active place's returns, each with its name,
// its output and a remove button, then "Add Return" and where everything else goes.
#include <QWidget>

#include <QUuid>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class ZelkModel;

class ReturnPlaceSection : public QWidget {
    Q_OBJECT
public:
    explicit ReturnPlaceSection(ZelkModel& model, QWidget* parent = nullptr);

    QLabel* header() const { return m_header; }
    QLabel* hint() const { return m_hint; }
    // Per return position, while an active place shows.
    QLineEdit* nameField(int position) const { return position < int(m_names.size()) ? m_names[size_t(position)] : nullptr; }
    QComboBox* outputPicker(int position) const { return position < int(m_outputs.size()) ? m_outputs[size_t(position)] : nullptr; }
    QToolButton* removeButton(int position) const { return position < int(m_removes.size()) ? m_removes[size_t(position)] : nullptr; }
    QToolButton* addReturnButton() const { return m_addReturn; }
    QComboBox* restPicker() const { return m_rest; }

private:
    void refresh();
    void rebuild();

    ZelkModel& m_model;
    bool m_editing = false;
    QLabel* m_header;
    QLabel* m_hint = nullptr;
    QVBoxLayout* m_body;
    std::vector<QLineEdit*> m_names;
    std::vector<QComboBox*> m_outputs;
    std::vector<QToolButton*> m_removes;
    QToolButton* m_addReturn = nullptr;
    QComboBox* m_rest = nullptr;
};
