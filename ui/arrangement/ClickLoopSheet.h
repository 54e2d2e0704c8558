#pragma once
// The sheet that edits one click loop: its name, key (when the opener keeps one), tempo, time
// signature, count-in and lyrics (a song's in the order of one of its arrangements, or a chart
// imported from a text or PDF file). It owns no model data: edits go back through `onEdit` at
// once and the result through `onApply`; the opener writes its arrangement or item itself.
#include "chart/ParsedChart.h"
#include "chart/PdfReadLimits.h"
#include "document/SectionRecords.h"
#include "document/TimeSignature.h"

#include <QDialog>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QButtonGroup;
class QHBoxLayout;
class QVBoxLayout;
class QKeyEvent;
class PdfChartReader;

class ClickLoopSheet : public QDialog {
    Q_OBJECT
public:
    using LoopLyrics = TemplateSongBuilder::LoopLyrics;
    using ArrangedSection = TemplateSongBuilder::ArrangedSection;

    // The opener's editing state the sheet edits in place.
    struct Fields {
        QString name;
        QString bpm;
        QString meter;
        bool countIn = false;
        int64_t countInBars = 1;
        // Absent: no key field, and a chart's key is never taken.
        std::optional<QString> key;
        std::optional<LoopLyrics> lyrics;
    };

    struct LyricsSong {
        QString path;
        QString title;
    };
    using Arrangements = std::vector<std::pair<QString, std::vector<ArrangedSection>>>;

    // One opening of the chart review sheet.
    struct ChartJob {
        QUuid id = QUuid::createUuid();
        ParsedChart chart;
        std::optional<QString> url;
        std::optional<LoopLyrics> editing;
    };

    // Reading and reviewing charts, given by the application (the chart views live apart).
    struct ChartHooks {
        // The open panel for one chart file; none when cancelled.
        std::function<std::optional<QString>()> pickFile;
        // The limits a chart PDF is read under, in the helper program.
        PdfReadLimits pdfLimits;
        // Shows the chart review sheet for a job over `parent`: it calls `apply` with the new
        // lyrics, then `songInfo` (tempo, time, key) when the user takes them, then `closed`.
        std::function<void(QWidget* parent, const ChartJob& job, const QList<QString>& laneSources, bool hasKey,
            std::function<void(const LoopLyrics&)> apply,
            std::function<void(std::optional<double>, std::optional<QString>, std::optional<QString>)> songInfo,
            std::function<void()> closed)>
            presentChartSheet;
    };

    struct Inputs {
        Fields fields;
        // Present: the lyrics block is shown.
        bool hasLyrics = true;
        std::vector<LyricsSong> lyricsSongs;
        std::function<Arrangements(const QString&)> lyricsArrangements;
        QList<QString> lyricLaneSources;
        QString title = QStringLiteral("Click loop");
        // Not empty: the name and key can't change here, and this says why (their tooltip).
        QString nameLock;
        std::function<void()> onRemove;
        std::function<void(double tempo, std::optional<TimeSignature> meter, bool countIn, int64_t countInBars)> onApply;
        ChartHooks charts;
    };

    // Menu values of the lyrics menu's two special items; no file path begins with U+0001.
    static QString chartValue();
    static QString importValue();
    static const QStringList& keyNames();
    static const QStringList& meterChoices();
    // Blank is 0; commas read as points; a C-locale number from 20 to 999; none when invalid.
    static std::optional<double> readTempo(const QString& text);
    static QString countInText(bool countIn, int64_t bars);
    // "F#m" → "Gbmin"; none for a key outside the 24 names.
    static std::optional<QString> normalizedKey(const QString& text);
    // The lyrics after a choice in the lyrics menu; `changed` false when nothing changes.
    static std::optional<LoopLyrics> chooseLyricsSource(const QString& value, const std::optional<LoopLyrics>& current,
        const std::vector<LyricsSong>& songs, bool* changed = nullptr);
    static std::optional<LoopLyrics> chooseArrangement(const QString& name, const std::optional<LoopLyrics>& current, const Arrangements& offered);
    // A chart's song info taken part by part into the fields.
    static void applySongInfo(Fields& fields, std::optional<double> bpm, std::optional<QString> timeSig, std::optional<QString> key);

    explicit ClickLoopSheet(Inputs inputs, QWidget* parent = nullptr);
    ~ClickLoopSheet() override;

    // Every change of the fields, for the opener's own state.
    std::function<void(const Fields&)> onEdit;
    const Fields& fields() const { return m_fields; }

    void apply();
    // The lyrics menu's choice, as a click would make it.
    void chooseLyrics(const QString& value);
    void importChart();
    void editChart();
    // Stops a PDF read under way (its helper is killed); nothing of it is imported.
    void cancelReading();

    bool readingChart() const { return m_readingChart; }
    std::optional<QString> chartError() const { return m_chartError; }
    // The helper reading a PDF, while one reads; else 0.
    qint64 pdfReaderProcessId() const;
    const std::optional<ChartJob>& chartJob() const { return m_chartJob; }

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* tempoField() const { return m_tempo; }
    QComboBox* meterMenu() const { return m_meter; }
    QComboBox* keyMenu() const { return m_key; }
    QComboBox* lyricsMenu() const { return m_lyricsMenu; }
    QComboBox* arrangementMenu() const { return m_arrangementMenu; }
    QPushButton* countInButton(int index) const;
    QLabel* tempoWarning() const { return m_tempoWarning; }
    QLabel* chartErrorLabel() const { return m_chartErrorLabel; }
    QLabel* readingLabel() const { return m_readingLabel; }
    QPushButton* cancelReadingButton() const { return m_cancelReading; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Closing the sheet stops a PDF read under way and ends its waiting helper.
    void done(int result) override;

protected:
    // Escape while a PDF is read cancels the read and keeps the sheet.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void addHeader(QVBoxLayout* column);
    QHBoxLayout* buildNameRow();
    QComboBox* buildKeyMenu();
    QHBoxLayout* buildTempoRow();
    void addCountIn(QVBoxLayout* column);
    QVBoxLayout* buildLyricsBlock();
    QHBoxLayout* buildLyricsRow();
    void addFooter(QVBoxLayout* column);
    void connectFields();
    void edited();
    void refresh();
    void rebuildLyricsMenus();
    void readPdf(const QString& path, std::optional<LoopLyrics> editing);
    void stopReading();
    PdfChartReader& pdfReader();
    void openJob(ChartJob job);

    Inputs m_inputs;
    Fields m_fields;
    std::optional<ChartJob> m_chartJob;
    bool m_readingChart = false;
    std::optional<QString> m_chartError;
    // Only the newest chart read applies.
    uint64_t m_readGeneration = 0;
    std::unique_ptr<PdfChartReader> m_pdfReader;
    bool m_rebuilding = false;

    QLineEdit* m_name;
    QComboBox* m_key = nullptr;
    QLineEdit* m_tempo;
    QComboBox* m_meter;
    QButtonGroup* m_countIn;
    QComboBox* m_lyricsMenu = nullptr;
    QComboBox* m_arrangementMenu = nullptr;
    QPushButton* m_editChart = nullptr;
    QLabel* m_readingLabel = nullptr;
    QPushButton* m_cancelReading = nullptr;
    QLabel* m_chartErrorLabel = nullptr;
    QLabel* m_tempoWarning;
    QPushButton* m_remove = nullptr;
    QPushButton* m_cancel;
    QPushButton* m_apply;
};
