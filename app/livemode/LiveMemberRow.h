#pragma once
// One track of the open set under its song: mute, level, fader, the no-shift badge, colour,
// name and sends, each edit handed on with the track's index. The row is made once per track
// and refreshed in place only when its track or the return list changed.
#include "live/LiveScene.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <vector>

class DbField;
class LiveMuteButton;
class LiveRoutingChip;
class NameField;
class QLabel;
class QMenu;
class QToolButton;
class VolumeSlider;

class LiveMemberRow : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(int64_t, bool)> onMute;
        std::function<void(int64_t, double)> onDb;
        std::function<void(int64_t, double)> onVolume;
        std::function<void(int64_t, const QString&)> onRename;
        std::function<void(int64_t, int64_t)> onToggleSend;
    };
    LiveMemberRow(const LiveTrackInfo& track, const std::vector<LiveReturnInfo>& returns, const QColor& accent, Callbacks callbacks,
        QWidget* parent = nullptr);

    // Takes a new reading; false (and nothing touched) when track and returns are as before.
    bool update(const LiveTrackInfo& track, const std::vector<LiveReturnInfo>& returns);
    const LiveTrackInfo& track() const { return m_track; }
    void setAccent(const QColor& accent);
    int refreshes() const { return m_refreshes; }

    // The colour of a Live colour index (13 in turn, gray for none).
    static QColor indexColor(int64_t index);

    // ---- Names and sends
    // The name without its no-shift tags, double blanks made single once, trimmed.
    static QString displayName(const QString& name);
    // Letters and digits of the name, lower-cased, contain "noshift".
    static bool nameSaysNoShift(const QString& name);
    // The name the badge sends: the tags taken off, or " [noshift]" added.
    static QString noShiftToggled(const QString& name);
    // The full name a rename sends: a no-shift track keeps its tag.
    static QString renamed(const QString& current, const QString& edited);
    static bool sendsTo(const LiveTrackInfo& track, int64_t returnIndex);
    static QString returnLabel(const QString& name);
    static QString routingSummary(const LiveTrackInfo& track, const std::vector<LiveReturnInfo>& returns);

    // ---- Parts, for looking at
    LiveMuteButton* muteButton() const { return m_mute; }
    DbField* dbField() const { return m_db; }
    VolumeSlider* slider() const { return m_slider; }
    QToolButton* noShiftBadge() const { return m_badge; }
    NameField* nameField() const { return m_name; }
    QToolButton* sendsButton() const { return m_sends; }
    LiveRoutingChip* routingChip() const { return m_chip; }
    // Made when the sends are first opened.
    QMenu* sendsMenu() const { return m_menu; }
    // Fills the sends menu from the current reading.
    void buildSendsMenu();

private:
    void follow();

    LiveTrackInfo m_track;
    std::vector<LiveReturnInfo> m_returns;
    Callbacks m_callbacks;
    int m_refreshes = 0;

    LiveMuteButton* m_mute;
    DbField* m_db;
    VolumeSlider* m_slider;
    QToolButton* m_badge;
    QLabel* m_dot;
    NameField* m_name;
    QToolButton* m_sends;
    LiveRoutingChip* m_chip;
    QMenu* m_menu = nullptr;
};
