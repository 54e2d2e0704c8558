/*
 * Answers what the returns review shows and carries out its edits, keeping no state but a
 * reference to the model. Song tracks ride a return of their song, that return feeds a final
 * return, and a track may instead be redirected straight to a final return or sent to no return at
 * all. Edits to rows and final returns copy the model's list, change the copy and set it whole.
 * Tracks are edited either one by one by row id, or together by the merged name they share.
 */
#include "ReturnsReview.h"

#include "library/StemNames.h"
#include "merger/SongReaders.h"
#include "ui/AbletonPalette.h"

#include <algorithm>
#include <map>

ReturnsReview::ReturnsReview(ZelkModel& model)
    : m_model(model)
{
}

// ---- Outputs

std::vector<ReturnsReview::OutputChoice> ReturnsReview::outputChoices() const
{
    // Gathers the outputs the device offers first, then those that song returns and final returns
    // already use, so a stored output stays selectable even when the current output count no
    // longer covers it. The first label seen for a target wins, and later duplicates are dropped.
    std::vector<OutputChoice> choices;
    QSet<QString> seen;
    auto add = [&](const QString& target, const QString& label) {
        if (seen.contains(target))
            return;
        seen.insert(target);
        choices.push_back({ target, label });
    };
    const int64_t count = std::max<int64_t>(m_model.outputCount(), 0);
    // Integer division leaves an odd last output without a pair: 5 outputs ask for 2 pairs and 5
    // singles.
    for (const AudioOutput& output : AudioOutput::choices(count / 2, count))
        add(output.routingTarget(), output.label());
    for (const SongReturnRow& row : m_model.songReturnRows())
        add(row.output, row.outputLabel);
    for (const FinalReturn& final : m_model.finalReturns())
        add(final.output, final.outputLabel);
    return choices;
}

QList<AudioOutput> ReturnsReview::outputPickerChoices() const
{
    const int64_t count = std::max<int64_t>(m_model.outputCount(), 0);
    QList<AudioOutput> choices = AudioOutput::choices(count / 2, count);
    // The current click and guide outputs are added when the output count does not offer them, so
    // a picker can still show its present value. Testing against the growing list keeps an extra
    // output shared by both from appearing twice.
    for (const AudioOutput& extra : { m_model.clickOutput(), m_model.guideOutput() })
        if (!choices.contains(extra))
            choices << extra;
    return choices;
}

void ReturnsReview::setClickOutput(const AudioOutput& output) { m_model.setClickOutput(output); }

void ReturnsReview::setGuideOutput(const AudioOutput& output) { m_model.setGuideOutput(output); }

// ---- Songs and their returns

QColor ReturnsReview::songColor(int64_t songIndex) const
{
    // At least 1, so an empty set list does not divide by zero.
    const int64_t n = std::max<int64_t>(int64_t(m_model.items().size()), 1);
    // The remainder of a negative number is negative in C++, so n is added and the remainder taken
    // again. With 4 songs, index -1 gives -1, then 3, and a hue of 0.75; index 5 gives 1 and a hue
    // of 0.25.
    const int64_t position = ((songIndex % n) + n) % n;
    return QColor::fromHsvF(float(double(position) / double(n)), 0.7f, 0.95f);
}

std::vector<ReturnsReview::SongEntry> ReturnsReview::songsWithReturns() const
{
    // The ordered map yields the songs by ascending index, whatever order the model's rows come
    // in.
    std::map<int64_t, std::vector<SongReturnRow>> bySong;
    for (const SongReturnRow& row : m_model.songReturnRows())
        bySong[row.songIndex].push_back(row);
    std::vector<SongEntry> entries;
    for (auto& [song, rows] : bySong) {
        // Sorted by local index, so the front row is the song's first return; shownReturnRows
        // relies on this.
        std::stable_sort(rows.begin(), rows.end(), [](const SongReturnRow& a, const SongReturnRow& b) { return a.localIndex < b.localIndex; });
        SongEntry entry;
        entry.songIndex = song;
        // The title must be read before the rows are moved into the entry below.
        entry.title = rows.empty() ? QStringLiteral("Song") : rows.front().songTitle;
        entry.rows = std::move(rows);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Finds the lowest local index among the song's rows, not the row that happens to come first.
// Empty when the song has no returns.
std::optional<int64_t> ReturnsReview::firstReturnIndex(int64_t songIndex) const
{
    std::optional<int64_t> first;
    for (const SongReturnRow& row : m_model.songReturnRows())
        if (row.songIndex == songIndex && (!first || row.localIndex < *first))
            first = row.localIndex;
    return first;
}

// Counts only tracks that really go through the first return. A redirected track, or one set to no
// return, may still hold that returnLocal, but it does not ride it.
bool ReturnsReview::songRidesFirstReturn(int64_t songIndex) const
{
    const std::optional<int64_t> first = firstReturnIndex(songIndex);
    if (!first)
        return false;
    for (const SongTrackRow& row : m_model.songTrackRows())
        if (row.songIndex == songIndex && !row.redirectFinalID && !row.direct && row.returnLocal == *first)
            return true;
    return false;
}

std::vector<ReturnsReview::SongReturnRow> ReturnsReview::shownReturnRows(int64_t songIndex) const
{
    std::vector<SongReturnRow> rows;
    for (const SongEntry& entry : songsWithReturns())
        if (entry.songIndex == songIndex)
            rows = entry.rows;
    // The first return is hidden when no track rides it, but a song's only return stays, so a song
    // that has returns never shows an empty list. With returns 0, 1 and 2 and tracks riding just 1
    // and 2, rows 1 and 2 are shown.
    if (rows.size() > 1 && !songRidesFirstReturn(songIndex))
        rows.erase(rows.begin());
    return rows;
}

// Each final return is listed once, in the order the song's rows first mention it, even when
// several of them feed it.
std::vector<QUuid> ReturnsReview::songFinalIDs(int64_t songIndex) const
{
    std::vector<QUuid> ids;
    for (const SongReturnRow& row : m_model.songReturnRows())
        if (row.songIndex == songIndex && std::find(ids.begin(), ids.end(), row.finalID) == ids.end())
            ids.push_back(row.finalID);
    return ids;
}

// Ids that match no final return are left out, and the result is empty when nothing remains. Two
// matches read like "→ A · Drums, C · Vox".
std::optional<QString> ReturnsReview::songFinalsSummary(int64_t songIndex) const
{
    QStringList titles;
    for (const QUuid& id : songFinalIDs(songIndex))
        for (const FinalReturn& final : m_model.finalReturns())
            if (final.id == id) {
                titles << finalReturnTitle(final);
                break;
            }
    if (titles.isEmpty())
        return std::nullopt;
    return QStringLiteral("\u2192 ") + titles.join(QStringLiteral(", "));
}

QString ReturnsReview::finalReturnTitle(const FinalReturn& final) const
{
    return finalReturnLetter(final.id) + QStringLiteral(" \u00B7 ") + (final.name.isEmpty() ? QStringLiteral("(unnamed)") : final.name);
}

std::vector<ReturnsReview::SongTrackRow> ReturnsReview::songTrackRowsOfSong(int64_t songIndex) const
{
    std::vector<SongTrackRow> rows;
    for (const SongTrackRow& row : m_model.songTrackRows())
        if (row.songIndex == songIndex)
            rows.push_back(row);
    return rows;
}

// One row for each merge target, taken from the first track that merges into it. Only the name is
// replaced; id, song and routing remain those of that first track, so the row stands for the group
// without describing every member.
std::vector<ReturnsReview::SongTrackRow> ReturnsReview::mergedTrackRows() const
{
    std::vector<SongTrackRow> rows;
    QSet<QString> seen;
    for (const SongTrackRow& row : m_model.songTrackRows()) {
        const QString target = m_model.mergeTargetName(row.trackName);
        if (seen.contains(target))
            continue;
        seen.insert(target);
        SongTrackRow copy = row;
        copy.trackName = target;
        rows.push_back(std::move(copy));
    }
    return rows;
}

std::optional<ReturnsReview::SongTrackRow> ReturnsReview::trackRow(const QUuid& id) const
{
    for (const SongTrackRow& row : m_model.songTrackRows())
        if (row.id == id)
            return row;
    return std::nullopt;
}

std::optional<ReturnsReview::SongReturnRow> ReturnsReview::songReturnRow(const QUuid& id) const
{
    for (const SongReturnRow& row : m_model.songReturnRows())
        if (row.id == id)
            return row;
    return std::nullopt;
}

// ---- Final returns

int ReturnsReview::songReturnCount(const QUuid& finalID) const
{
    return int(std::count_if(m_model.songReturnRows().begin(), m_model.songReturnRows().end(),
        [&](const SongReturnRow& row) { return row.finalID == finalID; }));
}

// A final return is in use when a song return feeds it or when a track is redirected to it, so
// both lists have to be searched.
bool ReturnsReview::finalReturnInUse(const QUuid& finalID) const
{
    if (songReturnCount(finalID) > 0)
        return true;
    for (const SongTrackRow& row : m_model.songTrackRows())
        if (row.redirectFinalID == finalID)
            return true;
    return false;
}

QUuid ReturnsReview::addFinalReturn()
{
    // A new return starts on the first output choice, the same list the pickers draw from.
    const OutputChoice first = outputChoices().front();
    FinalReturn final;
    final.id = QUuid::createUuid();
    final.name = QStringLiteral("Return");
    final.output = first.target;
    final.outputLabel = first.label;
    std::vector<FinalReturn> finals = m_model.finalReturns();
    finals.push_back(final);
    m_model.setFinalReturns(finals);
    return final.id;
}

// Does not look at whether rows still point to the return; finalReturnInUse answers that. An
// unknown id leaves the model untouched.
void ReturnsReview::removeFinalReturn(const QUuid& finalID)
{
    std::vector<FinalReturn> finals = m_model.finalReturns();
    const auto end = std::remove_if(finals.begin(), finals.end(), [&](const FinalReturn& f) { return f.id == finalID; });
    if (end == finals.end())
        return;
    finals.erase(end, finals.end());
    m_model.setFinalReturns(finals);
}

// Reuses the first final return already on this output, whatever its name, so sending several
// tracks to one output in turn does not pile up returns. Only when there is none is a new one
// made, named after the output.
QUuid ReturnsReview::finalReturnForOutput(const QString& target, const QString& label)
{
    for (const FinalReturn& final : m_model.finalReturns())
        if (final.output == target)
            return final.id;
    FinalReturn final;
    final.id = QUuid::createUuid();
    final.name = label;
    final.output = target;
    final.outputLabel = label;
    std::vector<FinalReturn> finals = m_model.finalReturns();
    finals.push_back(final);
    m_model.setFinalReturns(finals);
    return final.id;
}

void ReturnsReview::setSongReturnFinal(const QUuid& rowID, const QUuid& finalID)
{
    std::vector<SongReturnRow> rows = m_model.songReturnRows();
    for (SongReturnRow& row : rows)
        if (row.id == rowID) {
            // Choosing the return the row already feeds writes nothing to the model.
            if (row.finalID == finalID)
                return;
            row.finalID = finalID;
            m_model.setSongReturnRows(rows);
            return;
        }
}

void ReturnsReview::setFinalReturnName(const QUuid& finalID, const QString& name)
{
    std::vector<FinalReturn> finals = m_model.finalReturns();
    for (FinalReturn& final : finals)
        if (final.id == finalID) {
            // An unchanged name is not written back.
            if (final.name == name)
                return;
            final.name = name;
            m_model.setFinalReturns(finals);
            return;
        }
}

void ReturnsReview::setFinalReturnOutput(const QUuid& finalID, const QString& target)
{
    std::vector<FinalReturn> finals = m_model.finalReturns();
    // The label starts as the bare target and is replaced by the first matching choice, so an
    // output unknown to the list still gets readable text.
    QString label = target;
    for (const OutputChoice& choice : outputChoices())
        if (choice.target == target) {
            label = choice.label;
            break;
        }
    for (FinalReturn& final : finals)
        if (final.id == finalID) {
            final.output = target;
            final.outputLabel = label;
            m_model.setFinalReturns(finals);
            return;
        }
}

QString ReturnsReview::removeTooltip(const QUuid& finalID) const
{
    return songReturnCount(finalID) > 0 ? QStringLiteral("Re-assign its songs first") : QStringLiteral("Remove this return");
}

// ---- Colours, letters and anchors

const std::vector<QColor>& ReturnsReview::finalReturnPalette()
{
    // Built on the first call and shared afterwards, which lets the function return a reference.
    // The order matters: finalReturnColor takes a colour by the return's position.
    static const std::vector<QColor> palette = [] {
        std::vector<QColor> colors;
        for (int index : { 14, 1, 17, 19, 20, 22, 24, 26, 16, 6, 11, 2 })
            colors.push_back(AbletonPalette::color(index));
        return colors;
    }();
    return palette;
}

QColor ReturnsReview::finalReturnColor(const QUuid& finalID) const
{
    const auto& finals = m_model.finalReturns();
    // An id that is not found keeps position 0 and gets the first colour; finalReturnColorByID is
    // the variant that reports a missing return.
    size_t position = 0;
    for (size_t i = 0; i < finals.size(); ++i)
        if (finals[i].id == finalID) {
            position = i;
            break;
        }
    // Wraps around when there are more returns than colours: the palette has 12, so the return at
    // position 12 shares the colour of position 0.
    return finalReturnPalette()[position % finalReturnPalette().size()];
}

std::optional<QColor> ReturnsReview::finalReturnColorByID(const std::optional<QUuid>& finalID) const
{
    if (!finalID)
        return std::nullopt;
    // Existence is checked first because finalReturnColor would give the first colour to an
    // unknown id.
    for (const FinalReturn& final : m_model.finalReturns())
        if (final.id == *finalID)
            return finalReturnColor(*finalID);
    return std::nullopt;
}

// Where the track ends up, decided in order: a redirect beats everything, then a no-return choice
// gives no final return, and only then does the song return it rides decide. That return is
// matched by song and local index together, as local indexes repeat between songs.
std::optional<QUuid> ReturnsReview::effectiveFinalID(const SongTrackRow& row) const
{
    if (row.redirectFinalID)
        return row.redirectFinalID;
    if (row.direct)
        return std::nullopt;
    for (const SongReturnRow& ret : m_model.songReturnRows())
        if (ret.songIndex == row.songIndex && ret.localIndex == row.returnLocal)
            return ret.finalID;
    return std::nullopt;
}

// The letter follows the return's current position, so it changes when an earlier return is
// removed. An unknown id gets the letter of position 0.
QString ReturnsReview::finalReturnLetter(const QUuid& finalID) const
{
    const auto& finals = m_model.finalReturns();
    for (size_t i = 0; i < finals.size(); ++i)
        if (finals[i].id == finalID)
            return ZelkModel::returnLabel(int64_t(i));
    return ZelkModel::returnLabel(0);
}

QString ReturnsReview::anchorID(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

QString ReturnsReview::trackRowID(const QString& name) { return QStringLiteral("ctk-") + name; }

// The prefix keeps the anchors of one song apart: song 2 has "route-2" here and "song-2" in
// songAnchorID.
QString ReturnsReview::routeAnchorID(int64_t songIndex) { return QStringLiteral("route-") + QString::number(songIndex); }

QString ReturnsReview::songAnchorID(int64_t songIndex) { return QStringLiteral("song-") + QString::number(songIndex); }

// ---- Merged track rows

bool ReturnsReview::belongsTo(const SongTrackRow& row, const QString& name) const
{
    // The merge target, so a name kept separate (tags and all) still finds its own tracks.
    return m_model.mergeTargetName(row.trackName) == name;
}

// Points every track that merges into the name at the final return, across all songs. The rows are
// written back once after the loop, and not at all when no track matches.
void ReturnsReview::redirectTracksNamed(const QString& name, const QUuid& finalID)
{
    std::vector<SongTrackRow> rows = m_model.songTrackRows();
    bool changed = false;
    for (SongTrackRow& row : rows)
        if (belongsTo(row, name)) {
            row.setRedirectFinalID(finalID);
            changed = true;
        }
    if (changed)
        m_model.setSongTrackRows(rows);
}

void ReturnsReview::setNoReturnForTracksNamed(const QString& name, Direct choice)
{
    std::vector<SongTrackRow> rows = m_model.songTrackRows();
    bool changed = false;
    for (SongTrackRow& row : rows)
        if (belongsTo(row, name)) {
            // The redirect is cleared first because it outranks direct wherever the route is read.
            // Putting returnLocal back to its default means no earlier choice of another song
            // return lingers under the no-return setting.
            row.setRedirectFinalID(std::nullopt);
            row.returnLocal = row.defaultReturnLocal;
            row.direct = choice;
            changed = true;
        }
    if (changed)
        m_model.setSongTrackRows(rows);
}

QUuid ReturnsReview::routeTracksToNewReturn(const QString& name)
{
    const QUuid id = addFinalReturn();
    // The return has to exist before the tracks are redirected, since they refer to it by the id
    // made here.
    redirectTracksNamed(name, id);
    return id;
}

void ReturnsReview::sendTracksToOutput(const QString& name, const OutputChoice& choice)
{
    redirectTracksNamed(name, finalReturnForOutput(choice.target, choice.label));
}

// On when the name itself says so or when the model has it switched on for that name. The name
// cannot be overruled, so mergedNoShiftEnabled turns the switch off for such tracks and the toggle
// does nothing.
bool ReturnsReview::mergedNoShiftOn(const SongTrackRow& representative) const
{
    return representative.nameSaysNoShift() || m_model.isNoShift(representative.trackName);
}

bool ReturnsReview::mergedNoShiftEnabled(const SongTrackRow& representative) const { return !representative.nameSaysNoShift(); }

void ReturnsReview::toggleMergedNoShift(const SongTrackRow& representative)
{
    if (!mergedNoShiftEnabled(representative))
        return;
    // Stores the opposite of what is shown now. Past the check above the name says nothing, so
    // that is simply the model's own setting reversed.
    m_model.setNoShift(representative.trackName, !mergedNoShiftOn(representative));
}

// ---- One song track

ReturnsReview::RouteSummary ReturnsReview::routeSummary(const SongTrackRow& row) const
{
    // Checks in the same order as effectiveFinalID: redirect, no return, then the song return. A
    // redirect whose final return is not in the list falls through to the later checks, and "?"
    // remains when none of them finds a route.
    if (row.redirectFinalID)
        for (const FinalReturn& final : m_model.finalReturns())
            if (final.id == *row.redirectFinalID)
                return { QStringLiteral("\u2192 ") + finalReturnLetter(final.id), finalReturnColor(final.id) };
    if (row.direct == Direct::nothing)
        return { QStringLiteral("Nothing"), std::nullopt };
    if (row.direct == Direct::songGroup)
        return { QStringLiteral("Song group"), std::nullopt };
    for (const SongReturnRow& ret : m_model.songReturnRows())
        if (ret.songIndex == row.songIndex && ret.localIndex == row.returnLocal)
            return { returnShownName(ret.name), finalReturnColorByID(ret.finalID) };
    return { QStringLiteral("?"), std::nullopt };
}

// The redirect and no-return texts come before the default test, so the last two only describe
// tracks that ride a song return.
QString ReturnsReview::statusText(const SongTrackRow& row)
{
    if (row.redirectFinalID)
        return QStringLiteral("Skipped, straight to a return");
    if (row.direct == Direct::nothing)
        return QStringLiteral("No return: in the set, silent");
    if (row.direct == Direct::songGroup)
        return QStringLiteral("No return: into the song's group, which plays out to Main");
    if (row.isDefaultRouting())
        return QStringLiteral("Rides its own return");
    return QStringLiteral("Riding a different return");
}

QString ReturnsReview::noShiftTooltip(const SongTrackRow& row)
{
    if (row.nameSaysNoShift())
        return QStringLiteral("Tagged [noshift] in the project, always kept at its original pitch.");
    // Reached only when the name carries no tag, so the texts from here on describe a setting the
    // user can change.
    if (row.noShift)
        return QStringLiteral("No shift is ON: this instrument stays at its original pitch even when the song is transposed.");
    return QStringLiteral("No shift is OFF: this instrument transposes with the song. Turn on to keep its original pitch (e.g. drums, percussion, 808s).");
}

QString ReturnsReview::routeTracksText(int count)
{
    // A count of 1 gives "Route 1 track…"; other counts, 0 included, take the plural, as in "Route
    // 3 tracks…".
    return QStringLiteral("Route ") + QString::number(count) + QStringLiteral(" track") + (count == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral("\u2026");
}

QString ReturnsReview::returnShownName(const QString& name) { return ZelkModel::stripReturnLetter(name).rest; }

// Runs the edit on the row with this id and writes the list back only if the row compares
// different afterwards. Edits can therefore set values freely without checking for change, and an
// unknown id does nothing.
template<typename Edit>
void ReturnsReview::editTrackRow(const QUuid& rowID, Edit edit)
{
    std::vector<SongTrackRow> rows = m_model.songTrackRows();
    for (SongTrackRow& row : rows)
        if (row.id == rowID) {
            const SongTrackRow before = row;
            edit(row);
            if (!(row == before))
                m_model.setSongTrackRows(rows);
            return;
        }
}

void ReturnsReview::rideSongReturn(const QUuid& rowID, int64_t localIndex)
{
    editTrackRow(rowID, [&](SongTrackRow& row) {
        row.returnLocal = localIndex;
        // Both the no-return choice and the redirect outrank returnLocal, so they have to go or
        // the track would not ride the chosen return.
        row.direct.reset();
        row.setRedirectFinalID(std::nullopt);
    });
}

void ReturnsReview::redirectRow(const QUuid& rowID, const QUuid& finalID)
{
    editTrackRow(rowID, [&](SongTrackRow& row) { row.setRedirectFinalID(finalID); });
}

QUuid ReturnsReview::routeRowToNewReturn(const QUuid& rowID)
{
    // Checked before the return is created; otherwise a row that is gone would leave behind a new
    // return that nothing uses.
    if (!trackRow(rowID))
        return {};
    const QUuid id = addFinalReturn();
    redirectRow(rowID, id);
    return id;
}

void ReturnsReview::setRowNoReturn(const QUuid& rowID, Direct choice)
{
    editTrackRow(rowID, [&](SongTrackRow& row) {
        row.setRedirectFinalID(std::nullopt);
        // Same steps as setNoReturnForTracksNamed, for a single row.
        row.returnLocal = row.defaultReturnLocal;
        row.direct = choice;
    });
}

void ReturnsReview::sendRowToOutput(const QUuid& rowID, const OutputChoice& choice)
{
    // finalReturnForOutput may add a return, so a missing row has to stop here first.
    if (!trackRow(rowID))
        return;
    redirectRow(rowID, finalReturnForOutput(choice.target, choice.label));
}

void ReturnsReview::toggleRowNoShift(const QUuid& rowID)
{
    editTrackRow(rowID, [](SongTrackRow& row) {
        // A name that already says no shift decides by itself. The row then stays equal to its
        // copy, and editTrackRow writes nothing.
        if (!row.nameSaysNoShift())
            row.noShift = !row.noShift;
    });
}

// ---- Track colours

int64_t ReturnsReview::trackColor(const QString& name) const
{
    const QString key = ZelkModel::normalTrackName(name);
    const auto it = m_model.trackColors().constFind(key);
    // A colour set for the track wins; without one the default applies. The lookup uses the
    // normalised name, the same key setTrackColor and resetTrackColor use.
    return it != m_model.trackColors().constEnd() ? *it : defaultColor(name);
}

// Tries the sources from most to least specific: the default remembered for this name, the
// built-in colour when the set collapses to one group, the colour from the songs, and a fixed
// index when none of them answers.
int64_t ReturnsReview::defaultColor(const QString& name) const
{
    const QString key = ZelkModel::normalTrackName(name);
    const auto remembered = m_model.nameColorDefault().constFind(key);
    if (remembered != m_model.nameColorDefault().constEnd())
        return *remembered;
    if (m_model.collapseToOneGroup())
        if (const auto builtIn = ALSMerger::defaultColorIndex(name))
            return *builtIn;
    if (const auto source = sourceColor(name))
        return *source;
    return 13;
}

std::optional<int64_t> ReturnsReview::sourceColor(const QString& name) const
{
    const QString key = ZelkModel::normalTrackName(name);
    for (const SongTrackRow& row : m_model.songTrackRows()) {
        const QString merged = m_model.trackMerge().value(row.trackName, row.trackName);
        // The track's merged name is compared, so a merged row finds the colour of any track that
        // went into it. Negative source colours are passed over, and the first usable one in row
        // order wins.
        if (ZelkModel::normalTrackName(merged) == key && row.sourceColor >= 0)
            return row.sourceColor;
    }
    return std::nullopt;
}

QHash<int64_t, QSet<QString>> ReturnsReview::colorUsage() const
{
    QHash<int64_t, QSet<QString>> usage;
    // Maps each colour to the instruments that have it. Names are normalised and kept in a set, so
    // two tracks that normalise to the same stem name count as one instrument and do not make the
    // colour look shared.
    for (const SongTrackRow& row : mergedTrackRows())
        usage[trackColor(row.trackName)].insert(MultiTracksImporter::normalizedStemName(row.trackName));
    return usage;
}

bool ReturnsReview::sharesColor(const QString& name, const QHash<int64_t, QSet<QString>>& usage) const
{
    // A colour missing from the usage table yields an empty set, which counts as not shared.
    return usage.value(trackColor(name)).size() > 1;
}

QString ReturnsReview::swatchTooltip(const QString& name, const QHash<int64_t, QSet<QString>>& usage) const
{
    // Sharing is reported ahead of a changed colour, so a track with both gets the sharing text.
    if (sharesColor(name, usage))
        return QStringLiteral("Another instrument shares this color");
    if (trackColor(name) != defaultColor(name))
        return QStringLiteral("Color differs from this track's default");
    return QStringLiteral("Track color in the merged set");
}

void ReturnsReview::setTrackColor(const QString& name, int64_t color)
{
    ZelkModel::NameNumbers colors = m_model.trackColors();
    colors.insert(ZelkModel::normalTrackName(name), color);
    m_model.setTrackColors(colors);
}

void ReturnsReview::makeColorDefault(const QString& name)
{
    // The current colour must be read before the reset. Once the track's own colour is removed,
    // trackColor answers with the old default, and that would be stored instead.
    m_model.setNameColorDefault(name, trackColor(name));
    resetTrackColor(name);
}

void ReturnsReview::resetTrackColor(const QString& name)
{
    ZelkModel::NameNumbers colors = m_model.trackColors();
    // Writes back only when there was a colour to remove. Afterwards trackColor falls through to
    // defaultColor.
    if (colors.remove(ZelkModel::normalTrackName(name)) > 0)
        m_model.setTrackColors(colors);
}
