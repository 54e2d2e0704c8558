#pragma once
// One click pad's line: mute, name, the click family menu (folders as submenus) and the pitch.
// It keeps no state of its own: each change writes a whole map back through its binding, keyed
// by the pad's name upper-cased.
#include "model/ZelkModel.h"
#include "settings/SettingsKit.h"
#include "sound/ClickFamilies.h"

#include <QWidget>

#include <optional>

class QLabel;
class QMenu;
class QToolButton;
class Stepper;

// One level of the family menu: the folders as submenus first, then the families.
namespace ClickPadBranch {
void fill(QMenu* menu, const GuidePack::ClickNode& node, const QString& selection, const std::function<void(const QString&)>& onPick);
}

class ClickPadControls : public QWidget {
    Q_OBJECT
public:
    using Families = ZelkModel::PadFamilies;
    using Pitches = ZelkModel::PadPitches;
    using Mutes = ZelkModel::PadMutes;

    inline static const QString defaultFamily = QStringLiteral("Classic");
    inline static const QString defaultItem = QStringLiteral("Classic (default)");

    ClickPadControls(const QString& pad, const GuidePack::ClickNode& tree, Binding<Families> families, Binding<Pitches> pitches,
        std::optional<Binding<Mutes>> mutes, int nameWidth, QWidget* parent = nullptr);

    QString padKey() const { return m_pad.toUpper(); }
    QString currentFamily() const;
    int pitch() const;
    bool isMuted() const;
    bool usesDefault() const;
    std::optional<QString> classicFamily() const;
    static QStringList allFamilies(const GuidePack::ClickNode& node);
    static QString pitchText(int pitch);

    void pick(const QString& name);
    void pickDefault();
    void setPitch(int value);
    void toggleMute();

    void setTree(const GuidePack::ClickNode& tree);
    // Reads the bindings again.
    void refresh();
    // The family menu as it would open now.
    QMenu* familyMenu();

    QToolButton* muteButton() const { return m_mute; }
    QLabel* nameLabel() const { return m_name; }
    QToolButton* familyButton() const { return m_family; }
    Stepper* pitchStepper() const { return m_pitch; }

private:
    QString m_pad;
    GuidePack::ClickNode m_tree;
    Binding<Families> m_families;
    Binding<Pitches> m_pitches;
    std::optional<Binding<Mutes>> m_mutes;
    QToolButton* m_mute = nullptr;
    QLabel* m_name;
    QToolButton* m_family;
    QMenu* m_menu;
    Stepper* m_pitch;
};
