#pragma once
// A drum rack whose pads speak guide cues, brought in as a guide family: the user picks the
// rack, sees each pad with the cue it becomes and whether its sample was found, renames or
// leaves out cues, points at folders holding lost samples, chooses where the family goes and
// imports. Reading and importing run on the pool; only the newest reading is shown.
#include "model/ModelEnvironment.h"
#include "sound/GuideRackImport.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

class GuideRackImportSheet : public QDialog {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<ZelkModelEnvironment::Panels> panels;
        std::shared_ptr<ZelkModelEnvironment::Workspace> workspace;
        // Reads a rack's pads (on a worker thread); GuideRackImport::readPads when not given.
        std::function<GuideRackImport::Report(const QString& rack, const QString& family, const QStringList& roots,
            const QHash<QString, QString>& renamed)>
            readPads;
    };
    GuideRackImportSheet(const QString& guideRoot, std::function<void(const QString& family)> onImported, Services services,
        QWidget* parent = nullptr);

    // ---- state
    const std::optional<QString>& rack() const { return m_rack; }
    const std::optional<GuideRackImport::Report>& report() const { return m_report; }
    const QStringList& searchRoots() const { return m_searchRoots; }
    const QSet<QString>& dropped() const { return m_dropped; }
    const QHash<QString, QString>& renamed() const { return m_renamed; }
    const std::optional<QString>& failure() const { return m_failure; }
    bool isWorking() const { return m_working; }
    bool isReading() const { return m_reading; }
    QString collection() const { return m_collection; }
    void setCollection(const QString& collection);
    void setLeafName(const QString& leaf);
    void setNewCollection(const QString& name);

    // ---- derived
    QString familyPath() const;
    int importableCount() const;
    int foundCount() const;
    QStringList collectionNames() const;
    bool isDropped(const GuideRackImport::Pad& pad) const;
    static QString importTitle(int importable);
    static QString summaryText(int pads, int found);
    static bool isCropped(const GuideRackImport::Pad& pad);

    // ---- actions
    void chooseRack();
    void chooseRack(const QString& rack);
    void loadPads();
    void locateSamples();
    void toggleDropped(const QString& padName);
    void runImport();
    // The typed cue name of a pad is taken as its cue (read again): on Return and on leaving
    // the field.
    void commitCueName(const QString& padName);

    // ---- views
    struct PadView {
        QWidget* row = nullptr;
        QLabel* icon = nullptr;
        QLabel* padName = nullptr;
        QLineEdit* cue = nullptr;
        QLabel* cropped = nullptr;
        QLabel* notFound = nullptr;
        QToolButton* drop = nullptr;
    };
    const PadView* padView(const QString& padName) const;
    QPushButton* chooseButton() const { return m_chooseButton; }
    QPushButton* importButton() const { return m_importButton; }
    QComboBox* collectionPicker() const { return m_collectionPicker; }
    QLineEdit* leafField() const { return m_leafField; }
    QLineEdit* newCollectionField() const { return m_newCollectionField; }
    QLabel* summaryLabel() const { return m_summaryLabel; }
    QLabel* summaryIcon() const { return m_summaryIcon; }
    QLabel* missingNote() const { return m_missingNote; }
    QLabel* sharedWarning() const { return m_sharedWarning; }
    QLabel* failureLabel() const { return m_failureLabel; }
    QLabel* familyPathLabel() const { return m_familyPathLabel; }
    QLabel* searchingLabel() const { return m_searchingLabel; }

signals:
    void padsRead();
    void importFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Reading {
        std::optional<GuideRackImport::Report> report;
        QString failure;
    };
    static QString failureText(const std::exception& e);
    void build();
    void addTitle(QVBoxLayout* column);
    QHBoxLayout* buildRackRow();
    QWidget* buildDestination();
    QWidget* buildPadsBlock();
    QHBoxLayout* buildPadsSummary();
    QWidget* buildMissingBlock();
    QWidget* buildSharedRow();
    QScrollArea* buildPadList();
    void addFooter(QVBoxLayout* column);
    void refresh();
    void refreshPads();
    void rebuildPadRows();
    void refreshCollections();
    void setFailure(const std::optional<QString>& text);

    const QString m_guideRoot;
    std::function<void(const QString&)> m_onImported;
    Services m_services;

    std::optional<QString> m_rack;
    std::optional<GuideRackImport::Report> m_report;
    QStringList m_searchRoots;
    QSet<QString> m_dropped;
    QHash<QString, QString> m_renamed;
    // What each pad's field held when it was last taken as the pad's cue.
    QHash<QString, QString> m_committed;
    std::optional<QString> m_failure;
    bool m_working = false;
    bool m_reading = false;
    QString m_collection;
    QString m_leafName;
    QString m_newCollection;
    quint64 m_readGeneration = 0;
    // Steps of readings and failed imports: a reading never clears a failure newer than itself.
    quint64 m_step = 0;
    quint64 m_failureStep = 0;
    bool m_imported = false;

    QPushButton* m_chooseButton = nullptr;
    QWidget* m_rackInfo = nullptr;
    QLabel* m_rackName = nullptr;
    QLabel* m_rackFolder = nullptr;
    QWidget* m_destination = nullptr;
    QComboBox* m_collectionPicker = nullptr;
    QLineEdit* m_newCollectionField = nullptr;
    QLabel* m_slash = nullptr;
    QLineEdit* m_leafField = nullptr;
    QLabel* m_familyPathLabel = nullptr;
    QWidget* m_padsBlock = nullptr;
    QLabel* m_summaryIcon = nullptr;
    QLabel* m_summaryLabel = nullptr;
    QLabel* m_summaryFamily = nullptr;
    QWidget* m_missingBlock = nullptr;
    QLabel* m_missingNote = nullptr;
    QLabel* m_searchingLabel = nullptr;
    QWidget* m_sharedRow = nullptr;
    QLabel* m_sharedWarning = nullptr;
    QWidget* m_renamedSection = nullptr;
    QVBoxLayout* m_renamedRows = nullptr;
    QVBoxLayout* m_padRows = nullptr;
    QLabel* m_failureLabel = nullptr;
    QPushButton* m_importButton = nullptr;
    std::vector<std::pair<QString, PadView>> m_padViews;
};
