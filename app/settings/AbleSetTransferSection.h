#pragma once
// Which pieces of an AbleSet folder every build carries (spoken cues, canvases, custom styles,
// scripting, AbleSet's own settings) and the folder each is taken from. It copies nothing: it
// edits the carry-over record through its binding. Folders are listed when it is shown, when
// the record changes and when a picker opens, never per paint.
#include "model/ModelEnvironment.h"
#include "settings/SettingsKit.h"
#include "sound/SoundLibrary.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

class ElidingLabel;
class FilePicker;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

class AbleSetTransferSection : public QWidget {
    Q_OBJECT
public:
    using Transfer = SoundLibrary::AbleSetTransfer;
    using Part = Transfer::Part;

    AbleSetTransferSection(const std::optional<QString>& templateFolder, const QString& guideFamily, Binding<Transfer> options,
        std::shared_ptr<ZelkModelEnvironment::Panels> panels, QWidget* parent = nullptr);

    void setTemplate(const std::optional<QString>& templateFolder);
    void setGuideFamily(const QString& family);

    std::optional<QString> sourceURL() const;
    QStringList canvasChoices() const { return m_canvasChoices; }
    QStringList settingsChoices() const { return m_settingsChoices; }
    bool sourceHasAbleSetFolder() const { return m_sourceHasFolder; }
    static QString selectionSummary(bool on, const QStringList& names, const QStringList& choices);
    static std::optional<QString> settingsFileNote(const QString& name);
    static QString cuesLine(const QString& guideFamily);

    void chooseSource();
    void useAppTemplate();
    void choosePartFolder(Part part);
    void clearPartSource(Part part);
    FilePicker* openCanvasPicker();
    FilePicker* openSettingsPicker();
    // Lists the folders again and shows the record.
    void refresh();

    struct PartRow {
        QCheckBox* box = nullptr;
        QPushButton* choose = nullptr;
        QLabel* summary = nullptr;
        QLabel* from = nullptr;
        QToolButton* clear = nullptr;
        QPushButton* folder = nullptr;
    };
    const PartRow& partRow(Part part) const { return m_rows.at(part); }
    // The main source's last path component, cut in the middle when the row is short of room.
    ElidingLabel* sourceName() const { return m_sourceName; }
    QToolButton* sourceClear() const { return m_sourceClear; }
    QPushButton* sourceChoose() const { return m_sourceChoose; }
    QLabel* warning() const { return m_warning; }
    // The warning's triangle, shown with it.
    QLabel* warningIcon() const { return m_warningIcon; }
    QCheckBox* cuesBox() const { return m_cues; }
    QLabel* cuesCaption() const { return m_cuesCaption; }
    QLabel* cuesOffNote() const { return m_cuesOff; }
    QLabel* noCanvases() const { return m_noCanvases; }
    FilePicker* picker() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void update(const std::function<void(Transfer&)>& change);
    std::optional<QString> pickFolder(const QString& message);
    std::optional<QString> effectiveFolder(Part part) const;
    void showRecord(const Transfer& record);

    std::optional<QString> m_template;
    QString m_guideFamily;
    Binding<Transfer> m_options;
    std::shared_ptr<ZelkModelEnvironment::Panels> m_panels;
    QStringList m_canvasChoices;
    QStringList m_settingsChoices;
    bool m_sourceHasFolder = false;
    ElidingLabel* m_sourceName;
    QToolButton* m_sourceClear;
    QPushButton* m_sourceChoose;
    QLabel* m_warning;
    QLabel* m_warningIcon;
    QCheckBox* m_cues;
    QLabel* m_cuesCaption;
    QLabel* m_cuesOff;
    QLabel* m_noCanvases;
    std::map<Part, PartRow> m_rows;
    QPointer<FilePicker> m_picker;
    bool m_showing = false;
};
