#pragma once
// What a built set starts from: the first song, the bundled template or the user's own, with a
// line that says what that means; on the own template, the locator-name switch, the template
// button and a warning when the template was saved by another Live than the set is for.
#include <QWidget>

class QLabel;
class QPushButton;
class SegmentedControl;
class TitledToggle;
class ZelkModel;

class SetBaseChooser : public QWidget {
    Q_OBJECT
public:
    explicit SetBaseChooser(ZelkModel& model, QWidget* parent = nullptr);

    static QString explanation(const ZelkModel& model);
    // Empty when the versions agree or there is no template information.
    static QString versionWarning(const ZelkModel& model);
    void refresh();

    SegmentedControl* picker() const { return m_picker; }
    QLabel* explanationLabel() const { return m_explanation; }
    TitledToggle* locatorSwitch() const { return m_locators; }
    QPushButton* templateButton() const { return m_choose; }
    QLabel* warningLabel() const { return m_warning; }

private:
    ZelkModel& m_model;
    SegmentedControl* m_picker;
    QLabel* m_explanation;
    QWidget* m_ownRows;
    TitledToggle* m_locators;
    QPushButton* m_choose;
    QLabel* m_warning;
};
