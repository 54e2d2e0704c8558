#pragma once
// The section editor of one song of the running order: its sections as cards over its
// waveform, edited in a private draft that goes straight back into the running-order item
// through three bindings (sections, arrangement name, AbleSet flag). It keeps named
// arrangements on the song card, shows how AbleSet will play the arrangement, and hosts the
// trim popover and the add-section, seam, loop-count and click-loop sheets. As a sheet it has a
// header and a footer; inside the Live mode inspector only the editing area.
#include "card/AbleSetLayout.h"
#include "setbuild/CardBuild.h"
#include "card/ArrangementDraft.h"
#include "document/Song.h"
#include "document/TempoMap.h"
#include "ui/arrangement/ArrangementTimeline.h"
#include "ui/arrangement/AddSongSectionSheet.h"
#include "ui/arrangement/ClickLoopSheet.h"
#include "ui/arrangement/LoopCountSheet.h"
#include "ui/arrangement/SeamCrossfadeSheet.h"
#include "ui/arrangement/TrimPopover.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ZelkModel;

class SectionArrangeView : public QWidget {
    Q_OBJECT
public:
    using ArrangedSection = TemplateSongBuilder::ArrangedSection;
    using Sections = std::vector<ArrangedSection>;
    using NamedArrangement = TemplateSongBuilder::NamedArrangement;

    // The running-order item's three values as the editor reads and writes them.
    struct Bindings {
        std::function<Sections()> sections;
        std::function<QString()> chosen;
        std::function<bool()> viaAbleSet;
        // Writes the given values at once; an absent one stays.
        std::function<void(std::optional<Sections>, std::optional<QString>, std::optional<bool>)> write;
    };
    // The bindings of the model's running-order item with that id.
    static Bindings itemBindings(ZelkModel& model, const QUuid& itemId);

    struct Inputs {
        explicit Inputs(Song s) : song(std::move(s)) { }
        Song song;
        Bindings bindings;
        bool inlineMode = false;
        std::optional<int64_t> liveSectionCount;
        std::optional<AbleSetArrangement::Layout> liveBaseline;
        // Closes the sheet.
        std::function<void()> dismiss;
        // The song's stem files (the model's stem list when absent).
        std::function<QStringList(const QString& setPath)> stems;
        ClickLoopSheet::ChartHooks charts;
    };

    // What the card read gives.
    struct Loaded {
        std::optional<ArrangementDraft> draft;
        std::vector<NamedArrangement> saved;
        QString name;
        QString error;
        // Why reading the song again left its card as it was; empty when it was rebuilt.
        QString note;
    };
    // Builds and writes a missing card (the card build when absent); given the card options.
    using CardBuilder = std::function<void(const QString& setPath, const TemplateSongBuilder::CardBuildOptions& options)>;
    // Reads (or first builds) the song's card and makes the draft from the item's sections S,
    // arrangement name C and AbleSet flag V; runs off the window's thread and writes nothing
    // into the item.
    static Loaded loadDraft(const QString& setPath, const QString& chosen, const Sections& sections, bool viaAbleSet,
        const CardBuilder& buildCard = {});
    // Rebuilds the song's card from its set, then loads the draft as loadDraft does. A set that
    // cannot be read, or a card that cannot be written, leaves the card as it was and says why.
    static Loaded readSongAgain(const QString& setPath, const QString& chosen, const Sections& sections, bool viaAbleSet);
    // Why the set cannot be opened; empty when it can.
    static QString setReadError(const QString& setPath);
    static QString unreadableText(const QString& reason = {});
    static QString cardVersionText(int64_t version);
    static QString noSectionsText();
    static QString rereadText();

    enum class Dot { blue, orange, dimmed };
    struct Status {
        QString text;
        std::vector<int64_t> tints;
        Dot dot = Dot::dimmed;
    };
    // The mode row's status: the draft's summary as a sheet, the built-versus-live rules inline.
    static Status ableSetStatus(const ArrangementDraft& draft, bool inlineMode, const std::optional<AbleSetArrangement::Layout>& baseline,
        bool addOn);
    static QString ableSetHelp(bool inlineMode);
    // Inline, the live section count when the sections are the map's first ones in place.
    static std::optional<int64_t> visibleCount(bool inlineMode, std::optional<int64_t> liveSectionCount, const Sections& sections);
    // White space other than line breaks trimmed from both ends.
    static QString trimmedName(const QString& name);
    // The base followed by " 2", " 3", … : the first no saved arrangement has.
    static QString uniqueName(const QString& base, const std::vector<NamedArrangement>& saved);
    // The footer's bar summary: "28 bars", "-4 bars", "· song as built: 32 bars".
    static QStringList barSummary(const ArrangementDraft& draft);

    SectionArrangeView(ZelkModel& model, Inputs inputs, QWidget* parent = nullptr);
    ~SectionArrangeView() override;

    // Opens the editor as a window-modal sheet for a running-order item.
    static QDialog* openSheet(ZelkModel& model, const QUuid& itemId, QWidget* parent, ClickLoopSheet::ChartHooks charts = {});

    // The load that runs when the view comes on screen; tests may start it themselves.
    void load();
    bool loaded() const { return m_loaded; }
    bool loadingAudio() const { return m_loadingAudio; }
    const std::optional<ArrangementDraft>& draft() const { return m_draft; }
    const std::vector<NamedArrangement>& saved() const { return m_saved; }
    QString loadError() const { return m_loadError; }
    QString name() const { return m_name; }
    void setName(const QString& name);
    QString status() const { return m_status; }
    double zoom() const { return m_zoom; }
    const std::vector<float>& peaks() const { return *m_peaks; }
    double audioDuration() const { return m_audioDuration; }
    bool confirmSaveShown() const { return m_confirm != nullptr; }
    Status currentStatus() const;

    // ---- Edits, as the timeline, menus and sheets make them
    void add(int64_t position);
    void remove(int64_t position);
    void toggleLoop(int64_t position);
    void setLoop(int64_t position, int64_t count);
    void customLoop(int64_t position);
    void seam(int64_t position);
    void startTrim(int64_t position);
    void editClickLoop(int64_t position);
    void setCountIn(int64_t position, bool on);
    void setRestOfLyrics(int64_t position, bool on);
    void setViaAbleSetSwitch(bool on);
    void setZoom(double zoom);
    void chooseSaved(const QString& name);
    void songAsBuilt();
    void duplicateName();
    void resetToDefault();
    void saveArrangement(std::function<void()> completion = {});
    void deleteArrangement(const QString& name);
    void done();
    // Rebuilds the card from the song's set and loads again (the empty state's button).
    void rereadSong();
    void startLoad(bool again);
    // The card menu of a position, built as the menu button shows it.
    void fillCardMenu(int64_t position, QMenu* menu);

    // ---- What is open
    TrimPopover* trimPopover() const { return m_trimPopover; }
    AddSongSectionSheet* addSheet() const { return m_addSheet; }
    SeamCrossfadeSheet* seamSheet() const { return m_seamSheet; }
    LoopCountSheet* loopCountSheet() const { return m_loopSheet; }
    ClickLoopSheet* clickLoopSheet() const { return m_clickLoopSheet; }
    QDialog* saveConfirmation() const { return m_confirm; }
    ArrangementTimeline* timeline() const { return m_timeline; }
    QCheckBox* ableSetSwitch() const { return m_ableSetSwitch; }
    QSlider* zoomSlider() const { return m_zoomSlider; }
    QLabel* statusTextLabel() const { return m_statusText; }
    QLabel* emptyStateLabel() const { return m_emptyText; }
    QPushButton* rereadButton() const { return m_rereadButton; }
    QLabel* rereadNoteLabel() const { return m_rereadNote; }
    bool rereading() const { return m_rereading; }
    QWidget* loadingPanel() const { return m_loadingPanel; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* doneButton() const { return m_doneButton; }
    QPushButton* resetButton() const { return m_resetButton; }
    QToolButton* arrangementsMenuButton() const { return m_arrangementsButton; }
    QLineEdit* nameField() const { return m_nameField; }
    QLabel* footerSummary() const { return m_summary; }
    QLabel* footerStatus() const { return m_statusLabel; }
    QLabel* footerWarnings() const { return m_warnings; }
    // The positions and values the click-loop sheet and seam sheet were opened with.
    std::optional<int64_t> trimming() const { return m_trimming; }
    std::optional<int64_t> addingAt() const { return m_addingAt; }
    std::optional<int64_t> seamFor() const { return m_seamFor; }
    std::optional<int64_t> loopCountFor() const { return m_loopCountFor; }
    std::optional<int64_t> tempoFor() const { return m_tempoFor; }
    QString loopCountText() const { return m_loopCountText; }
    QString seamBefore() const { return m_seamBefore; }
    QString seamAfter() const { return m_seamAfter; }

signals:
    void loadFinished();
    void audioFinished();
    void cardWriteFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildHeader();
    void fillArrangementsMenu(QMenu* menu);
    QWidget* buildModeRow();
    QWidget* buildProgressPage();
    QWidget* buildEditingPage();
    QWidget* buildLoadingPanel();
    QWidget* buildEmptyPage();
    QWidget* buildFooter();
    void connectTimeline();
    void commit();
    void store(ArrangementDraft draft);
    void edit(const std::function<void(ArrangementDraft&)>& change);
    void bindingsChanged();
    void sectionsChanged(const Sections& sections);
    void viaAbleSetChanged(bool value);
    void closeOpenEditors();
    void loadAudio();
    void applyLoaded(Loaded result);
    void refresh();
    void refreshTimeline();
    void refreshHeaderAndFooter();
    void openAddSheet();
    void openSeamSheet();
    void openLoopCountSheet();
    void openClickLoopSheet();
    void showSaveConfirmation();
    QHBoxLayout* buildConfirmationButtons(QDialog* dialog, bool update);
    bool isUpdate() const;
    bool canSave() const;
    bool hasUnsavedChanges() const;
    QColor accent() const;
    bool ableSetAddOn() const;

    ZelkModel& m_model;
    Inputs m_inputs;

    // View state.
    std::optional<ArrangementDraft> m_draft;
    std::vector<NamedArrangement> m_saved;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_rereading = false;
    QString m_loadError;
    QString m_rereadResult;
    QString m_name;
    std::optional<int64_t> m_trimming;
    int64_t m_trimHead = 0;
    int64_t m_trimTail = 0;
    std::optional<int64_t> m_loopCountFor;
    QString m_loopCountText = QStringLiteral("2");
    std::optional<int64_t> m_tempoFor;
    ClickLoopSheet::Fields m_loopFields;
    std::optional<int64_t> m_seamFor;
    bool m_seamOn = true;
    QString m_seamBefore = QStringLiteral("0.125");
    QString m_seamAfter = QStringLiteral("1");
    QString m_status;
    std::optional<int64_t> m_addingAt;
    double m_zoom = 1.0;
    std::shared_ptr<const std::vector<float>> m_peaks;
    double m_audioDuration = 0;
    bool m_loadingAudio = false;
    TempoMap m_tempo = TempoMap::constant(120);

    // What the bindings held when last seen, to tell outside changes from our own.
    Sections m_seenSections;
    bool m_seenVia = false;
    bool m_committing = false;
    uint64_t m_generation = 0;

    // Widgets.
    QStackedWidget* m_body = nullptr;
    ArrangementTimeline* m_timeline = nullptr;
    QWidget* m_loadingPanel = nullptr;
    QLabel* m_dot = nullptr;
    QLabel* m_statusText = nullptr;
    QCheckBox* m_ableSetSwitch = nullptr;
    QObject* m_ableSetHover = nullptr;
    QWidget* m_drawingNote = nullptr;
    QSlider* m_zoomSlider = nullptr;
    QLabel* m_emptyText = nullptr;
    QPushButton* m_rereadButton = nullptr;
    QLabel* m_rereadNote = nullptr;
    QToolButton* m_arrangementsButton = nullptr;
    QLineEdit* m_nameField = nullptr;
    QLabel* m_savedOn = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_warnings = nullptr;
    QPushButton* m_resetButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_doneButton = nullptr;
    std::vector<QToolButton*> m_menuButtons;

    QPointer<TrimPopover> m_trimPopover;
    QPointer<AddSongSectionSheet> m_addSheet;
    QPointer<SeamCrossfadeSheet> m_seamSheet;
    QPointer<LoopCountSheet> m_loopSheet;
    QPointer<ClickLoopSheet> m_clickLoopSheet;
    QPointer<QDialog> m_confirm;
};
