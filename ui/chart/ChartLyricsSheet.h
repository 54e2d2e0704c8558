#pragma once
// The sheet that turns a chart read from a text or PDF file into a click loop's lyrics: the
// user reviews the text, chooses the lyric lanes it fills and may take the chart's tempo, time
// and key for the loop. It writes no file; "Import" hands back one LoopLyrics record.
#include "card/NamedArrangements.h"
#include "chart/ParsedChart.h"
#include "document/SectionRecords.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class ChartImportHeader;
class ChartImportPanesView;
class HighlightingTextEditor;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

class ChartLyricsSheet : public QDialog {
    Q_OBJECT
public:
    using LoopLyrics = TemplateSongBuilder::LoopLyrics;
    using ChartContent = LoopLyrics::ChartContent;
    using SongInfo = std::function<void(std::optional<double> bpm, std::optional<QString> timeSig,
        std::optional<QString> key)>;
    using Apply = std::function<void(const LoopLyrics&)>;

    ChartLyricsSheet(ParsedChart parsed, std::optional<QString> sourcePath, std::optional<LoopLyrics> editing,
        QStringList laneSources, bool songInfoHasKey, SongInfo onSongInfo, Apply onApply, QWidget* parent = nullptr);
    ~ChartLyricsSheet() override;

    // ---- rules over plain values
    // "Lyrics", "Chords" or "Numbers", by the bracketed chords of the text.
    static QString suggestedLane(const QString& text);
    // A lane whose key names neither chords nor numbers.
    static bool isLyricsLane(const QString& name);
    // The three standard lanes, then the lanes of a re-opened import that neither they nor the
    // set already have.
    static QStringList newLaneChoices(const std::optional<LoopLyrics>& editing, const QStringList& existing);
    // The tooltip of a new-lane row the set does not have yet.
    static QString newLaneHelp(const QString& name);
    // The tooltip of a new-lane row the set already has.
    static QString existingLaneHelp(const QString& name);
    // The first name of existing with the same lane key as name.
    static std::optional<QString> existingLaneFor(const QString& name, const QStringList& existing);

    struct LaneChoice {
        QSet<QString> selectedTracks;
        QSet<QString> newLanes;
        bool operator==(const LaneChoice&) const = default;
    };
    // What is checked once the set's lanes are known, starting from what the user checked while
    // they were read: a first import replaces the new lanes (no lanes in the set) or the chosen
    // lanes with its one name; a re-opened import adds its lanes to both.
    static LaneChoice defaultChoice(const std::optional<LoopLyrics>& editing, const QStringList& existing,
        const QString& bodyText, LaneChoice current = {});
    // The names of every source's lanes in order, the first spelling of a lane key kept.
    static QStringList mergedLaneNames(const std::vector<QStringList>& namesPerSource);
    // Reads each distinct file once; unreadable files give no lanes. Runs off the GUI thread.
    static QStringList readLaneNames(const QStringList& laneSources);

    // The text the editor starts with: a re-opened import's chart text (even an empty one),
    // else the chart's body.
    static QString initialBody(const ParsedChart& parsed, const std::optional<LoopLyrics>& editing);
    static QString importTitle(const std::optional<QString>& chartTitle, const std::optional<LoopLyrics>& editing,
        const std::optional<QString>& sourcePath);
    // The title the meta box shows.
    static std::optional<QString> shownTitle(const ParsedChart& parsed, const std::optional<LoopLyrics>& editing);
    static bool canImport(const QString& bodyText, const QSet<QString>& selectedTracks, const QSet<QString>& newLanes);

    struct ImportInput {
        QString bodyText;
        QString title;
        std::optional<QString> sourcePath;
        std::optional<LoopLyrics> editing;
        QStringList existing;
        QSet<QString> selectedTracks;
        QSet<QString> newLanes;
    };
    static LoopLyrics importResult(const ImportInput& input);

    static bool showsSongInfo(const ParsedChart& parsed, bool hasCallback, bool songInfoHasKey);
    static QString songInfoLabel(bool songInfoHasKey);

    static bool isPdfPath(const std::optional<QString>& path);

    // ---- the open sheet
    QString bodyText() const { return m_bodyText; }
    int caretLine() const { return m_caretLine; }
    bool showOriginal() const { return m_showOriginal; }
    bool applySongInfo() const { return m_applySongInfo; }
    bool readingLanes() const { return m_readingLanes; }
    const QStringList& existing() const { return m_existing; }
    const QSet<QString>& selectedTracks() const { return m_selectedTracks; }
    const QSet<QString>& newLanes() const { return m_newLanes; }

    ChartImportHeader* header() const { return m_header; }
    ChartImportPanesView* panes() const { return m_panes; }
    HighlightingTextEditor* editor() const { return m_editor; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The checkbox of an existing or new lane row; none when there is no such row.
    QCheckBox* existingLaneBox(const QString& name) const;
    QCheckBox* newLaneBox(const QString& name) const;
    QCheckBox* songInfoBox() const { return m_songInfoBox; }
    QLabel* songInfoText() const { return m_songInfoText; }
    QLabel* laneStatusLabel() const { return m_laneStatus; }

    // The smallest and the first size, by whether the PDF shows.
    QSize minimumSheetSize() const;
    QSize idealSheetSize() const;

    void importChart();

Q_SIGNALS:
    // The lanes arrived and the default choice is made.
    void lanesRead();

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lanesArrived(const QStringList& names);
    void rebuildLaneRows();
    void setBodyText(const QString& text);
    void setShowOriginal(bool on);
    void updatePdfTarget();
    void updateImportEnabled();
    void applySize();

    ParsedChart m_parsed;
    std::optional<QString> m_sourcePath;
    std::optional<LoopLyrics> m_editing;
    QStringList m_laneSources;
    bool m_songInfoHasKey;
    SongInfo m_onSongInfo;
    Apply m_onApply;

    QString m_bodyText;
    int m_caretLine = 0;
    bool m_showOriginal = true;
    bool m_applySongInfo = false;
    QStringList m_existing;
    bool m_readingLanes = true;
    QSet<QString> m_selectedTracks;
    QSet<QString> m_newLanes;
    bool m_closed = false;

    // The PDF search text of every line, kept per text so a caret move looks up one line.
    QString m_queriesText;
    std::vector<std::optional<QString>> m_queries;
    QHash<QString, std::optional<QString>> m_queryOfLine;

    QFutureWatcher<QStringList> m_laneReading;
    ChartImportHeader* m_header = nullptr;
    ChartImportPanesView* m_panes = nullptr;
    HighlightingTextEditor* m_editor = nullptr;
    QWidget* m_laneRows = nullptr;
    QVBoxLayout* m_laneLayout = nullptr;
    QLabel* m_laneStatus = nullptr;
    QCheckBox* m_songInfoBox = nullptr;
    QLabel* m_songInfoText = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_cancel = nullptr;
    std::vector<std::pair<QString, QCheckBox*>> m_existingBoxes;
    std::vector<std::pair<QString, QCheckBox*>> m_newBoxes;
};
