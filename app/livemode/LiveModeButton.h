#pragma once
// The "Live" button of the running order's header: turns Live mode on and off through the
// model, and starts the Live model's polling the first time it is shown. Its image pulses while
// Live mode is off and Ableton's bridge answers.
#include "document/LiveVersion.h"

#include <QColor>
#include <QPushButton>

class QVariantAnimation;
class ZelkLiveModel;
class ZelkModel;

class LiveModeButton : public QPushButton {
    Q_OBJECT
public:
    LiveModeButton(ZelkModel& model, ZelkLiveModel* live, QWidget* parent = nullptr);

    static QColor accent(LiveVersion version);
    QString imageName() const;
    QColor tint() const;
    QColor foreground() const;
    bool imagePulsing() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPalette basePalette() const;
    void follow();
    void takePreferredMajor();

    ZelkModel& m_model;
    ZelkLiveModel* m_live;
    QVariantAnimation* m_pulse;
    double m_imageOpacity = 1;
};
