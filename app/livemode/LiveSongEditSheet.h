#pragma once
// The sheet for one song of the open set: its name in the set and, when it has tracks, how its
// stems are transposed. It hands both back on "Apply"; "Cancel" and Escape hand back nothing.
#include "live/LiveScene.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class LiveSongEditSheet : public QDialog {
    Q_OBJECT
public:
    // `liveRenamesLocators` false: the running Live refuses a script's locator names, so the
    // name is left to Live.
    LiveSongEditSheet(const LiveSongInfo& song, bool canRename, bool hasTracks, std::function<void(const QString&, bool)> onApply,
        QWidget* parent = nullptr, bool liveRenamesLocators = true);

    void applyEdit();

    const LiveSongInfo& song() const { return m_song; }
    QLabel* title() const { return m_title; }
    QLineEdit* nameField() const { return m_name; }
    QLabel* explanation() const { return m_explanation; }
    // Present only when the song has tracks.
    QRadioButton* warpSegment() const { return m_warp; }
    QRadioButton* auPitchSegment() const { return m_auPitch; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* applyButton() const { return m_apply; }

private:
    LiveSongInfo m_song;
    std::function<void(const QString&, bool)> m_onApply;
    QLabel* m_title;
    QLineEdit* m_name;
    QLabel* m_explanation;
    QRadioButton* m_warp = nullptr;
    QRadioButton* m_auPitch = nullptr;
    QPushButton* m_cancel;
    QPushButton* m_apply;
};
