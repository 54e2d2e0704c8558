#pragma once
// Audio or MIDI: two segments on a capsule, the chosen one green. Pressing a segment sets the
// bound value, also when it is already chosen.
#include "model/ZelkModel.h"
#include "settings/SettingsKit.h"

#include <QWidget>

class QToolButton;

class SourceSwitch : public QWidget {
    Q_OBJECT
public:
    SourceSwitch(Binding<ZelkModel::Source> value, QWidget* parent = nullptr);

    QToolButton* segmentButton(ZelkModel::Source source) const;
    static QString segmentLabel(ZelkModel::Source source);
    // Reads the binding again.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(ZelkModel::Source source);

    Binding<ZelkModel::Source> m_value;
    QToolButton* m_audio;
    QToolButton* m_midi;
};
