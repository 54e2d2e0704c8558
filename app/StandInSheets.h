#pragma once
// Small working sheets that stand where the section editor, the click-loop sheet, the cue
// library and the settings sheet will open. Each changes only what its caller binds to it.
#include "document/SectionRecords.h"
#include "document/TimeSignature.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace StandIn {

// Names what it was opened for, with "Done".
class NamingSheet : public QDialog {
    Q_OBJECT
public:
    NamingSheet(const QString& title, const QString& line, QWidget* parent = nullptr);
    QString line() const { return m_line; }
    QPushButton* doneButton() const { return m_done; }

private:
    QString m_line;
    QPushButton* m_done;
};

// The song and its arrangement; changes nothing.
NamingSheet* sectionArrangeView(const QString& songTitle, const QString& arrangement, QWidget* parent);
NamingSheet* cueLibrarySheet(const QString& family, const std::optional<QString>& compare, QWidget* parent);
NamingSheet* settingsView(QWidget* parent);

// A click loop's name, tempo, meter, count-in and key.
class ClickLoopSheet : public QDialog {
    Q_OBJECT
public:
    struct Fields {
        QString name;
        QString bpm;
        QString meter;
        bool countIn = false;
        int64_t countInBars = 1;
        QString key;
    };
    // Tempo (0 for blank, else 20 to 999), meter or none, count-in switch and bars.
    using Apply = std::function<void(const Fields&, double, std::optional<TimeSignature>, bool, int64_t)>;
    ClickLoopSheet(const QString& title, Fields fields, Apply onApply, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* bpmField() const { return m_bpm; }
    QLineEdit* meterField() const { return m_meter; }
    QComboBox* countInChoice() const { return m_countIn; }
    QLineEdit* keyField() const { return m_key; }
    QPushButton* applyButton() const { return m_apply; }
    // The tempo a text gives: 0 for blank, nothing when not a number or outside 20 to 999.
    static std::optional<double> parseTempo(const QString& text);
    // True when it applied and closed.
    bool apply();

private:
    Fields m_fields;
    Apply m_onApply;
    QLineEdit* m_name;
    QLineEdit* m_bpm;
    QLineEdit* m_meter;
    QComboBox* m_countIn;
    QLineEdit* m_key;
    QPushButton* m_apply;
};

} // namespace StandIn
