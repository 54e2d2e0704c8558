#pragma once
// What the Returns page does, without widgets: the output choices, the songs and their returns,
// the final returns' letters, colours and titles, every routing choice of a track row (merged or
// per song), the final returns editor and the track colours. Every call reads the model's lists
// as they are at that moment and writes straight into them; nothing is cached.
#include "model/ZelkModel.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

class ReturnsReview {
public:
    using FinalReturn = ZelkModel::FinalReturn;
    using SongReturnRow = ZelkModel::SongReturnRow;
    using SongTrackRow = ZelkModel::SongTrackRow;
    using Direct = ALSMerger::ReturnPlan::Direct;

    struct OutputChoice {
        QString target;
        QString label;
        friend bool operator==(const OutputChoice&, const OutputChoice&) = default;
    };
    struct SongEntry {
        int64_t songIndex = 0;
        QString title;
        std::vector<SongReturnRow> rows;
    };
    // What a per-song track row's chip says about its route; no colour means the secondary one.
    struct RouteSummary {
        QString text;
        std::optional<QColor> color;
    };

    explicit ReturnsReview(ZelkModel& model);
    ZelkModel& model() const { return m_model; }

    // ---- Outputs
    std::vector<OutputChoice> outputChoices() const;
    QList<AudioOutput> outputPickerChoices() const;
    void setClickOutput(const AudioOutput& output);
    void setGuideOutput(const AudioOutput& output);

    // ---- Songs and their returns
    QColor songColor(int64_t songIndex) const;
    std::vector<SongEntry> songsWithReturns() const;
    std::optional<int64_t> firstReturnIndex(int64_t songIndex) const;
    bool songRidesFirstReturn(int64_t songIndex) const;
    // The song's return rows as the song column shows them: a first return no track rides is
    // left out, unless it is the only one.
    std::vector<SongReturnRow> shownReturnRows(int64_t songIndex) const;
    std::vector<QUuid> songFinalIDs(int64_t songIndex) const;
    std::optional<QString> songFinalsSummary(int64_t songIndex) const;
    QString finalReturnTitle(const FinalReturn& final) const;
    std::vector<SongTrackRow> songTrackRowsOfSong(int64_t songIndex) const;
    // One row per merged track name, first seen first, named by its merge target.
    std::vector<SongTrackRow> mergedTrackRows() const;
    std::optional<SongTrackRow> trackRow(const QUuid& id) const;
    std::optional<SongReturnRow> songReturnRow(const QUuid& id) const;

    // ---- Final returns
    int songReturnCount(const QUuid& finalID) const;
    bool finalReturnInUse(const QUuid& finalID) const;
    QUuid addFinalReturn();
    void removeFinalReturn(const QUuid& finalID);
    // The first final return playing to the target; a new one named after the label when none.
    QUuid finalReturnForOutput(const QString& target, const QString& label);
    // The song return feeds this final return instead; nothing for a row or final that is gone.
    void setSongReturnFinal(const QUuid& rowID, const QUuid& finalID);
    // The name exactly as typed; dropped when the final return is gone.
    void setFinalReturnName(const QUuid& finalID, const QString& name);
    // The target, labelled as the first output choice with it (the target itself when none).
    void setFinalReturnOutput(const QUuid& finalID, const QString& target);
    // The remove button's tooltip; removal is offered only while no song return feeds it.
    QString removeTooltip(const QUuid& finalID) const;

    // ---- Colours, letters and anchors of final returns
    static const std::vector<QColor>& finalReturnPalette();
    QColor finalReturnColor(const QUuid& finalID) const;
    // Nothing (drawn in the secondary colour) for an id no final return has.
    std::optional<QColor> finalReturnColorByID(const std::optional<QUuid>& finalID) const;
    std::optional<QUuid> effectiveFinalID(const SongTrackRow& row) const;
    QString finalReturnLetter(const QUuid& finalID) const;
    static QString anchorID(const QUuid& id);
    static QString trackRowID(const QString& name);
    static QString routeAnchorID(int64_t songIndex);
    static QString songAnchorID(int64_t songIndex);

    // ---- Merged track rows: every song track of a name at once
    // Song tracks belong to the row of name N when their merge target is N.
    bool belongsTo(const SongTrackRow& row, const QString& name) const;
    void redirectTracksNamed(const QString& name, const QUuid& finalID);
    void setNoReturnForTracksNamed(const QString& name, Direct choice);
    QUuid routeTracksToNewReturn(const QString& name);
    void sendTracksToOutput(const QString& name, const OutputChoice& choice);
    // The merged row's checkbox: the name's own tag, else the remembered value.
    bool mergedNoShiftOn(const SongTrackRow& representative) const;
    // A name that says no shift keeps it whatever is stored: its checkbox is not a choice.
    bool mergedNoShiftEnabled(const SongTrackRow& representative) const;
    void toggleMergedNoShift(const SongTrackRow& representative);

    // ---- One song track
    RouteSummary routeSummary(const SongTrackRow& row) const;
    static QString statusText(const SongTrackRow& row);
    static QString noShiftTooltip(const SongTrackRow& row);
    static QString routeTracksText(int count);
    // The song return's name without its return letter ("A-Drums FX" shows "Drums FX").
    static QString returnShownName(const QString& name);
    void rideSongReturn(const QUuid& rowID, int64_t localIndex);
    void redirectRow(const QUuid& rowID, const QUuid& finalID);
    QUuid routeRowToNewReturn(const QUuid& rowID);
    void setRowNoReturn(const QUuid& rowID, Direct choice);
    void sendRowToOutput(const QUuid& rowID, const OutputChoice& choice);
    void toggleRowNoShift(const QUuid& rowID);

    // ---- Track colours
    int64_t trackColor(const QString& name) const;
    int64_t defaultColor(const QString& name) const;
    std::optional<int64_t> sourceColor(const QString& name) const;
    // Colour index -> the instrument keys using it; computed once per change by the caller.
    QHash<int64_t, QSet<QString>> colorUsage() const;
    bool sharesColor(const QString& name, const QHash<int64_t, QSet<QString>>& usage) const;
    QString swatchTooltip(const QString& name, const QHash<int64_t, QSet<QString>>& usage) const;
    void setTrackColor(const QString& name, int64_t color);
    void makeColorDefault(const QString& name);
    void resetTrackColor(const QString& name);

private:
    template<typename Edit>
    void editTrackRow(const QUuid& rowID, Edit edit);

    ZelkModel& m_model;
};
