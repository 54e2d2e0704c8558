#pragma once
// "Merge same audio tracks": one checkbox standing for two model settings, chosen by the base
// the set is built on (the own template's track sharing when that template has groups, else
// collapsing every song into one group), with a line explaining what the current choice does.
#include <QWidget>

class QCheckBox;
class QLabel;
class ZelkModel;

class MergeSameTracksToggle : public QWidget {
    Q_OBJECT
public:
    explicit MergeSameTracksToggle(ZelkModel& model, QWidget* parent = nullptr);

    static bool isOn(const ZelkModel& model);
    static QString explanation(bool ownTemplateWithGroups, bool on);
    static QString explanation(const ZelkModel& model);

    QCheckBox* checkBox() const { return m_check; }
    QLabel* explanationLabel() const { return m_explanation; }

private:
    void follow();

    ZelkModel& m_model;
    QCheckBox* m_check;
    QLabel* m_explanation;
};
