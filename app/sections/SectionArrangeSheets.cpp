/*
 * Opens the dialogs that change the draft at one chosen position: adding a section or click loop,
 * and editing a seam, a loop count or a click loop. The position waits in an optional member while
 * the dialog is up; confirming copies it out, applies the change through edit() and clears it.
 * Closing in any other way clears it through finished, so a later dialog can't act on a stale
 * position. Text typed into the last three dialogs is mirrored into members by onEdit, and the
 * draft changes only on confirm.
 */
#include "SectionArrangeView.h"

#include "foundation/Files.h"
#include "model/ZelkModel.h"
#include "ui/arrangement/ArrangementColors.h"


// ---- Sheets -----------------------------------------------------------------------------------

void SectionArrangeView::openAddSheet()
{
    // With no draft there is nothing to insert into, so the pending position is dropped too.
    if (!m_draft) {
        m_addingAt.reset();
        return;
    }
    const std::optional<QColor> liveTint = m_draft->viaAbleSet() && ableSetAddOn() ? std::optional(ArrangementColors::ableSetBlue()) : std::nullopt;
    auto* sheet = new AddSongSectionSheet(
        m_draft->map(), m_draft->unusedMapIndexes(), accent(), liveTint,
        [this](int64_t mapIndex) {
            // The position is copied before the edit, so the lambda doesn't depend on the member
            // while edit() runs.
            if (m_addingAt) {
                const int64_t at = *m_addingAt;
                edit([&](ArrangementDraft& d) { d.insertSection(mapIndex, at); });
            }
            m_addingAt.reset();
        },
        [this] {
            edit([](ArrangementDraft& d) { d.resetToDefault(); });
            m_addingAt.reset();
        },
        this);
    sheet->setOnAddClickLoop([this] {
        if (m_addingAt) {
            const int64_t at = *m_addingAt;
            edit([&](ArrangementDraft& d) { d.insertClickLoop(at, 1); });
        }
        m_addingAt.reset();
    });
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes for accept and reject alike. The refresh hands the timeline the cleared
    // position, so it stops showing a pending insertion.
    connect(sheet, &QDialog::finished, this, [this] {
        m_addingAt.reset();
        refreshTimeline();
    });
    m_addSheet = sheet;
    sheet->open();
}

// Both flags fall back to false when there is no draft or no chosen seam.
void SectionArrangeView::openSeamSheet()
{
    const bool clickLoop = m_draft && m_seamFor && m_draft->isClickLoop(*m_seamFor);
    const bool skip = m_draft && m_seamFor && m_draft->isPhysicallySkipped(*m_seamFor, ableSetAddOn());
    auto* sheet = new SeamCrossfadeSheet(m_seamOn, m_seamBefore, m_seamAfter, clickLoop, skip,
        [this](bool on, double before, double after) {
            if (m_seamFor) {
                const int64_t at = *m_seamFor;
                edit([&](ArrangementDraft& d) { d.setCrossfade(at, on, before, after); });
            }
            m_seamFor.reset();
        },
        this);
    sheet->onEdit = [this](bool on, const QString& before, const QString& after) {
        m_seamOn = on;
        m_seamBefore = before;
        m_seamAfter = after;
    };
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { m_seamFor.reset(); });
    m_seamSheet = sheet;
    sheet->open();
}

// The count stays raw text in m_loopCountText while typing; the draft gets a number only from the
// confirm callback.
void SectionArrangeView::openLoopCountSheet()
{
    auto* sheet = new LoopCountSheet(m_loopCountText,
        [this](int64_t n) {
            if (m_loopCountFor) {
                const int64_t at = *m_loopCountFor;
                edit([&](ArrangementDraft& d) { d.setLoopCount(at, n); });
            }
            m_loopCountFor.reset();
        },
        this);
    sheet->onEdit = [this](const QString& text) { m_loopCountText = text; };
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { m_loopCountFor.reset(); });
    m_loopSheet = sheet;
    sheet->open();
}

void SectionArrangeView::openClickLoopSheet()
{
    ClickLoopSheet::Inputs inputs;
    inputs.fields = m_loopFields;
    // The key is cleared here and again after each onEdit, so it isn't carried from one opening to
    // the next.
    inputs.fields.key.reset();
    inputs.hasLyrics = true;
    for (const auto& [path, title] : m_model.lyricsSongChoices(m_inputs.song))
        inputs.lyricsSongs.push_back({ path, title });
    // The sheet may ask for arrangements later, so a model that is gone by then gives an empty
    // list.
    QPointer<ZelkModel> model(&m_model);
    inputs.lyricsArrangements = [model](const QString& path) {
        return model ? model->lyricsArrangementChoices(path) : ClickLoopSheet::Arrangements {};
    };
    const QString own = tressom::localPath(m_inputs.song.id);
    // The song's own path goes first and is skipped in the loop: song A in a set of A and B gives
    // A, B.
    inputs.lyricLaneSources << own;
    for (const SetItem& item : m_model.songItems())
        if (item.song.id.isLocalFile() && tressom::localPath(item.song.id) != own)
            inputs.lyricLaneSources << tressom::localPath(item.song.id);
    inputs.title = QStringLiteral("Click loop");
    inputs.charts = m_inputs.charts;
    // Name and lyrics come from m_loopFields, not from the arguments, so onEdit must have stored
    // them before this runs.
    inputs.onApply = [this](double bpm, std::optional<TimeSignature> meter, bool countIn, int64_t countInBars) {
        if (m_tempoFor) {
            const int64_t at = *m_tempoFor;
            edit([&](ArrangementDraft& d) { d.setClickLoop(at, m_loopFields.name, meter, bpm, countIn, countInBars); });
            const std::optional<TemplateSongBuilder::LoopLyrics> lyrics = m_loopFields.lyrics;
            edit([&](ArrangementDraft& d) { d.setLoopLyrics(at, lyrics); });
        }
        m_tempoFor.reset();
    };
    auto* sheet = new ClickLoopSheet(std::move(inputs), this);
    sheet->onEdit = [this](const ClickLoopSheet::Fields& fields) {
        m_loopFields = fields;
        m_loopFields.key.reset();
    };
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { m_tempoFor.reset(); });
    m_clickLoopSheet = sheet;
    sheet->open();
}
