#pragma once
// Which voice the AbleSet Cues plugin speaks with: its own generated voice, or the family's
// recordings copied into the project.
#include <QWidget>

class QComboBox;

class CuesVoicePicker : public QWidget {
    Q_OBJECT
public:
    explicit CuesVoicePicker(bool generate, QWidget* parent = nullptr);

    bool generate() const { return m_generate; }
    void setGenerate(bool generate);
    QComboBox* picker() const { return m_picker; }

signals:
    void generateChanged(bool generate);

private:
    bool m_generate;
    QComboBox* m_picker;
};
