#pragma once
// The Transitions page of the Set Up window: the running order once more with every row control,
// its own junction preview (independent of the pane's), and the AUPitch transposition switch
// with why it is unavailable. Songs are neither added nor removed here.
#include <QWidget>

class DropIndex;
class QCheckBox;
class QLabel;
class RunningOrderList;
class TransitionPreviewPlayer;
class ZelkModel;

class TransitionsReviewView : public QWidget {
    Q_OBJECT
public:
    // The player belongs to the page; none makes the real one.
    explicit TransitionsReviewView(ZelkModel& model, TransitionPreviewPlayer* preview = nullptr, QWidget* parent = nullptr);

    // The explanation under the switch for these conditions.
    static QString transposeExplanation(bool ownTemplateHasGroups, bool collapseToOneGroup, bool useAUPitchTranspose);

    TransitionPreviewPlayer* preview() const { return m_preview; }
    RunningOrderList* list() const { return m_list; }
    QLabel* emptyText() const { return m_empty; }
    QCheckBox* transposeSwitch() const { return m_switch; }
    QLabel* explanation() const { return m_explanation; }

private:
    void follow();

    ZelkModel& m_model;
    TransitionPreviewPlayer* m_preview;
    DropIndex* m_reviewDrop;
    RunningOrderList* m_list;
    QLabel* m_empty;
    QCheckBox* m_switch;
    QLabel* m_explanation;
};
