#pragma once
// The settings sheet: how every built set comes out, in nine sections under a fixed header
// (Layout, Song titles, Cues, Click, AbleSet, Transpose, Previews, Add-ons, Live bridge). It
// keeps only view state; every control writes the model at once. The guide families, click pads,
// default family and click tree are read off the GUI thread when it opens and when the family
// folders change; of overlapping reads only the newest is applied.
#include "cues/CueFamilyControls.h"
#include "model/ModelEnvironment.h"
#include "settings/OrderCuesView.h"
#include "sound/ClickFamilies.h"
#include "sound/GuideLaneReport.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AbleSetTransferSection;
class AddOnsSettings;
class BridgeSettings;
class ClickPadControls;
class PreviewSkipWordsField;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SetBaseChooser;
class SettingsSection;
class SongTitleSettings;
class SourceSwitch;
class Stepper;
class TitledToggle;
class ZelkLiveModel;
class ZelkModel;

class SettingsView : public QDialog {
    Q_OBJECT
public:
    struct GuideChoices {
        QStringList families;
        QStringList pads;
        QString defaultFamily;
        GuidePack::ClickNode tree;
    };
    struct Services {
        std::shared_ptr<ZelkModelEnvironment::Panels> panels;
        std::shared_ptr<ZelkModelEnvironment::Workspace> workspace;
        // The Live model of the model's link when null.
        std::shared_ptr<ZelkLiveModel> live;
        // Run on the pool. Families (the fallback when the User Library has none), pads, the
        // default family and the click tree.
        std::function<GuideChoices(const QStringList& fallbackFamilies)> readGuideChoices;
        std::function<GuidePack::ClickNode()> readClickTree;
        std::function<std::optional<GuideLaneReport>(const QString& setPath)> loadGuideLanes;
        // The guide test set from the template into the destination; gives the file written.
        std::function<QString(const QString& templatePath, const QString& destination)> buildTestSet;
        // The user's Desktop folder, when there is one.
        std::function<std::optional<QString>()> desktopFolder;
        OrderCuesView::Confirm confirm;
        CueFamilyControls::Services cues;
    };
    static Services defaultServices();
    static GuideChoices readGuideChoicesFromDisk(const QStringList& fallbackFamilies);
    static GuidePack::ClickNode readClickTreeFromDisk();
    static const QStringList& defaultPads();

    SettingsView(ZelkModel& model, Services services = defaultServices(), QWidget* parent = nullptr);
    ~SettingsView() override;

    // Opens the sheet window-modal over the window on the desktop's services; it deletes itself
    // when closed.
    static SettingsView* present(ZelkModel& model, QWidget* parent);

    // ---- view state
    const GuidePack::ClickNode& tree() const { return m_tree; }
    const QString& guideStatus() const { return m_guideStatus; }
    const QStringList& familyList() const { return m_familyList; }
    bool familyHasNoRack() const { return m_familyHasNoRack; }
    const QString& defaultFam() const { return m_defaultFam; }
    const QStringList& padList() const { return m_padList; }

    // ---- operations
    void loadGuideChoices();
    QString effectiveGuideFamily() const;
    void rescanClickTree();
    void revealClickFolder();
    void checkTemplateRack();
    void chooseGuideFamily(const QString& family);
    void guideFamiliesChanged(const std::optional<QString>& family);
    void buildGuideTestSet();
    OrderCuesView* openOrderCues();
    static QString gapLabel(int bars);
    // The Transpose note and whether it is drawn in the accent.
    QString transposeNote() const;

    // ---- parts, for tests
    QScrollArea* scrollArea() const { return m_scroll; }
    QPushButton* doneButton() const { return m_done; }
    const std::vector<SettingsSection*>& sections() const { return m_sections; }
    SetBaseChooser* setBaseChooser() const { return m_setBase; }
    Stepper* gapStepper() const { return m_gap; }
    TitledToggle* colorsSwitch() const { return m_colors; }
    SongTitleSettings* songTitles() const { return m_titles; }
    QLabel* cuesNotice() const { return m_cuesNotice; }
    CueFamilyControls* familyControls() const { return m_familyControls; }
    SourceSwitch* sourceSwitch() const { return m_source; }
    QLabel* audioCaption() const { return m_audioCaption; }
    QWidget* midiBlock() const { return m_midiBlock; }
    QToolButton* rescanButton() const { return m_rescan; }
    QPushButton* clickFolderButton() const { return m_clickFolder; }
    std::vector<ClickPadControls*> padRows() const;
    AbleSetTransferSection* ableSet() const { return m_ableSet; }
    TitledToggle* auPitchSwitch() const { return m_auPitch; }
    QLabel* transposeNoteLabel() const { return m_transposeNote; }
    PreviewSkipWordsField* skipWords() const { return m_skipWords; }
    AddOnsSettings* addOns() const { return m_addOns; }
    BridgeSettings* bridge() const { return m_bridge; }
    OrderCuesView* orderCuesView() const { return m_orderCues; }

signals:
    // A guide-choice read was applied (tests wait on it).
    void guideChoicesApplied();
    void rackCheckApplied();
    void testSetSettled();

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsSection* addSection(const QString& title, const QString& symbol);
    void buildLayoutSection();
    void buildSongTitlesSection();
    void buildCuesSection();
    void buildClickSection();
    void buildAbleSetSection();
    void buildTransposeSection();
    void buildPreviewsSection();
    void buildAddOnsSection();
    void buildBridgeSection();
    void refreshLayout();
    void refreshCues();
    void refreshClick();
    void rebuildPadRows();
    void refreshAbleSet();
    void refreshTranspose();
    void refreshAccent();
    std::optional<QString> libraryRoot() const;
    QColor accent() const;

    ZelkModel& m_model;
    Services m_services;
    std::shared_ptr<ZelkLiveModel> m_live;

    GuidePack::ClickNode m_tree;
    QString m_guideStatus;
    QStringList m_familyList;
    bool m_familyHasNoRack = false;
    QString m_defaultFam;
    QStringList m_padList;
    uint64_t m_loadGeneration = 0;
    uint64_t m_treeGeneration = 0;
    uint64_t m_rackGeneration = 0;
    std::optional<QString> m_rackKey;
    bool m_rackChecked = false;
    bool m_shownOnce = false;

    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    QPushButton* m_done = nullptr;
    std::vector<SettingsSection*> m_sections;
    SetBaseChooser* m_setBase = nullptr;
    Stepper* m_gap = nullptr;
    TitledToggle* m_colors = nullptr;
    SongTitleSettings* m_titles = nullptr;
    QLabel* m_cuesNotice = nullptr;
    CueFamilyControls* m_familyControls = nullptr;
    SourceSwitch* m_source = nullptr;
    QLabel* m_audioCaption = nullptr;
    QWidget* m_midiBlock = nullptr;
    QVBoxLayout* m_padColumn = nullptr;
    QToolButton* m_rescan = nullptr;
    QPushButton* m_clickFolder = nullptr;
    AbleSetTransferSection* m_ableSet = nullptr;
    TitledToggle* m_auPitch = nullptr;
    QLabel* m_transposeNote = nullptr;
    PreviewSkipWordsField* m_skipWords = nullptr;
    AddOnsSettings* m_addOns = nullptr;
    BridgeSettings* m_bridge = nullptr;
    QPointer<OrderCuesView> m_orderCues;
};
