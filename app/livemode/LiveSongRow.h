#pragma once
// One song of the open set in the inspector: chevron, number, version badge, name, key line and
// status, then the sections chip, "Edit…", the transposition stepper, the group's mute and the
// remove button; under it the section area and the song's tracks. It is made once per song and
// refreshed in place; its track rows are refreshed only when their track changed.
#include "document/LiveVersion.h"
#include "document/SetItem.h"
#include "LiveMemberRow.h"
#include "live/LiveScene.h"
#include "model/ZelkModel.h"

#include <QFrame>
#include <functional>
#include <map>
#include <optional>

class LiveMuteButton;
class QLabel;
class QLayout;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TransposeControl;
class VersionBadge;

class LiveSongRow : public QFrame {
    Q_OBJECT
public:
    struct Inputs {
        LiveSongInfo song;
        int number = 1;
        std::optional<SetItem> item;
        // The group track found by the song's group index.
        std::optional<LiveTrackInfo> groupTrack;
        std::vector<LiveTrackInfo> members;
        std::vector<LiveReturnInfo> returns;
        bool expanded = false;
        bool sectionsOpen = false;
        // Why Live's sections of the song could not be read, shown above its section editor.
        std::optional<QString> sectionFailure;
        bool removed = false;
        bool unmatched = false;
        // The source folder's key of the song, when found.
        std::optional<QString> origKeyEntry;
        LiveVersion version = LiveVersion::live12;
        std::optional<ZelkModel::VersionTag> badge;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };
    struct Callbacks {
        // Each gets the song as the row now has it.
        std::function<void(const LiveSongInfo&)> toggleTracks;
        std::function<void(const LiveSongInfo&)> toggleSections;
        std::function<void(const LiveSongInfo&)> edit;
        std::function<void(const LiveSongInfo&, int64_t)> setSemitones;
        std::function<void(const LiveTrackInfo&)> groupMute;
        std::function<void(const LiveSongInfo&)> remove;
        // The section area's editor; null when there is none for the song.
        std::function<QWidget*(const LiveSongInfo&)> inlineEditor;
        LiveMemberRow::Callbacks members;
    };
    LiveSongRow(const Inputs& inputs, const QColor& accent, Callbacks callbacks, QWidget* parent = nullptr);

    // False when nothing changed; then nothing is touched.
    bool update(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }
    // Counts the times parts of the row were made or taken away (not merely refreshed).
    int partsChanged() const { return m_partsChanged; }
    // The Live version's accent, handed on to the track rows' name fields.
    void setAccent(const QColor& accent);

    // ---- Texts
    static std::optional<QString> originalKey(const LiveSongInfo& song, const std::optional<QString>& origKeyEntry);
    static QString targetKeyText(const LiveSongInfo& song, const std::optional<QString>& originalKey);
    static QString infoLine(const LiveSongInfo& song, const std::optional<SetItem>& item, const std::optional<QString>& originalKey);
    static QColor versionColor(LiveVersion version);

    // ---- Parts, for looking at
    QToolButton* chevron() const { return m_chevron; }
    QLabel* numberLabel() const { return m_number; }
    VersionBadge* badge() const { return m_badge; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* infoLabel() const { return m_info; }
    QLabel* arrowLabel() const { return m_arrow; }
    QLabel* warningLabel() const { return m_warning; }
    QLabel* statusLabel() const { return m_status; }
    QToolButton* sectionsChip() const { return m_chip; }
    bool chipHighlighted() const { return m_chipHighlighted; }
    QPushButton* editButton() const { return m_edit; }
    TransposeControl* transpose() const { return m_transpose; }
    LiveMuteButton* groupMute() const { return m_groupMute; }
    QToolButton* removeButton() const { return m_remove; }
    QWidget* sectionArea() const { return m_sectionArea; }
    QLabel* sectionFailureLabel() const { return m_sectionFailure; }
    QWidget* tracksArea() const { return m_tracks; }
    const std::map<int64_t, LiveMemberRow*>& memberRows() const { return m_members; }
    bool hasEmptyChevronFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The parts the constructor builds.
    QWidget* buildIdentity();
    QLayout* buildTitleColumn();
    QLayout* buildKeyLine();
    QWidget* buildControls();
    QWidget* buildSectionFailure();

    // Brings each part up to the inputs; previous: what they were, null the first time.
    void follow(const Inputs* previous);
    void followIdentity(const Inputs* previous);
    void followKeyLine();
    void followStatus();
    void followChip();
    void replaceTranspose();
    void followRemovedFade();
    void followSectionArea();
    void followMembers();

    Inputs m_inputs;
    QColor m_accent;
    Callbacks m_callbacks;
    QVBoxLayout* m_column;
    QToolButton* m_chevron;
    QWidget* m_chevronSpacer;
    QLabel* m_number;
    QWidget* m_badgeSlot;
    VersionBadge* m_badge = nullptr;
    QLabel* m_title;
    QLabel* m_info;
    QLabel* m_arrow;
    QLabel* m_warning;
    QLabel* m_status;
    QToolButton* m_chip;
    bool m_chipHighlighted = false;
    QPushButton* m_edit;
    QWidget* m_transposeSlot;
    TransposeControl* m_transpose = nullptr;
    LiveMuteButton* m_groupMute;
    QToolButton* m_remove;
    QWidget* m_sectionArea = nullptr;
    QLabel* m_sectionFailure;
    QWidget* m_tracks;
    QVBoxLayout* m_tracksColumn;
    std::map<int64_t, LiveMemberRow*> m_members;
    int m_partsChanged = 0;
};
