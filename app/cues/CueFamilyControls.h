#pragma once
// The settings' guide family block: which family builds use, the cue library and cue order of
// it, the families in the file manager, imports from a folder, a zip or a drum rack, and the
// test set that plays every cue. The import from a folder or zip runs on the pool; its result
// reaches the block only while the block is there.
#include "cues/CueLibrarySheet.h"
#include "cues/GuideRackImportSheet.h"
#include "model/ModelEnvironment.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class GuideFamilyMenu;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

class CueFamilyControls : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<ZelkModelEnvironment::Panels> panels;
        std::shared_ptr<ZelkModelEnvironment::Workspace> workspace;
        // What the sheets it opens get.
        CueLibrarySheet::Services library;
        // GuidePack::importCuePack into the User Library when empty; runs on the pool.
        std::function<QStringList(const QString& source)> importPack;
        // One panel that takes a folder or a zip file; a file dialog doing both when empty.
        std::function<std::optional<QString>(QWidget* parent, const QString& message)> chooseFolderOrZip;
    };
    static Services defaultServices();

    CueFamilyControls(Services services, QWidget* parent = nullptr);

    // The settings hand these in.
    void setFamilies(const QStringList& families);
    void setFamily(const QString& family);
    void setLibraryRoot(const std::optional<QString>& root);
    void setBuildingTest(bool building);
    void setStatus(const QString& status);
    std::function<void()> onOrderCues;
    std::function<void()> onBuildTestSet;
    std::function<void(const std::optional<QString>&)> onFamiliesChanged;

    const QString& family() const { return m_family; }
    bool isImporting() const { return m_importing; }
    const std::optional<QString>& importError() const { return m_importError; }
    // The data folder's "Guide Samples", worked out afresh.
    static QString guideSamplesFolder();
    // The line shown for an import failure.
    static QString importErrorText(const std::exception& error);

    void revealGuideSamples();
    void importFromFolderOrZip();
    CueLibrarySheet* openCueLibrary();
    GuideRackImportSheet* openRackImport();

    GuideFamilyMenu* familyMenu() const { return m_familyMenu; }
    QLabel* installingLabel() const { return m_installing; }
    QPushButton* cueLibraryButton() const { return m_cueLibrary; }
    QPushButton* orderCuesButton() const { return m_orderCues; }
    QToolButton* finderButton() const { return m_finder; }
    QToolButton* importMenuButton() const { return m_importMenu; }
    QProgressBar* importSpinner() const { return m_importSpinner; }
    QPushButton* testSetButton() const { return m_testSet; }
    QProgressBar* testSpinner() const { return m_testSpinner; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QLabel* statusLabel() const { return m_statusLabel; }
    CueLibrarySheet* cueLibrarySheet() const { return m_librarySheet; }
    GuideRackImportSheet* rackImportSheet() const { return m_rackSheet; }

signals:
    // The family menu's choice.
    void familyChosen(const QString& family);
    void importSettled();

private:
    void refresh();

    Services m_services;
    QStringList m_families;
    QString m_family;
    std::optional<QString> m_libraryRoot;
    bool m_buildingTest = false;
    QString m_status;
    bool m_importing = false;
    std::optional<QString> m_importError;
    QPointer<CueLibrarySheet> m_librarySheet;
    QPointer<GuideRackImportSheet> m_rackSheet;

    GuideFamilyMenu* m_familyMenu = nullptr;
    QLabel* m_installing = nullptr;
    QPushButton* m_cueLibrary = nullptr;
    QPushButton* m_orderCues = nullptr;
    QToolButton* m_finder = nullptr;
    QToolButton* m_importMenu = nullptr;
    QProgressBar* m_importSpinner = nullptr;
    QPushButton* m_testSet = nullptr;
    QProgressBar* m_testSpinner = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
};
