/*
 * Changes the section draft and keeps it in step with the set item in both directions. Most user
 * edits go through edit(), which changes a copy of the draft, puts it back, writes it to the item
 * with commit() and redraws. Outside changes enter through bindingsChanged(), which compares the
 * item with the values last seen and rebuilds the draft through store(). Editors that need input
 * first, such as trim, seam and loop count, keep their target position in an optional member until
 * they are applied or closed. The m_committing flag and the seen values stop the view's own writes
 * from being handled as outside changes.
 */
#include "SectionArrangeParts.h"
#include "SectionArrangeView.h"

#include <QDialog>
#include <QMenu>
#include <QSlider>
#include <QToolButton>

#include <cmath>

using SectionArrangeParts::withSections;
using TemplateSongBuilder::ArrangedSection;

namespace {

// Gives at most six significant digits and drops trailing zeros, so 4.0 reads "4" and 2.50 reads
// "2.5".
QString formatG(double value)
{
    return QString::asprintf("%g", value);
}

// What the write-back gives the item for a draft.
SectionArrangeView::Sections written(const ArrangementDraft& d)
{
    // A default draft is written as an empty list, the same form an item without sections of its
    // own has. sectionsChanged() relies on this when it compares the two.
    return d.isDefault() ? SectionArrangeView::Sections {} : d.sections();
}

} // namespace

// ---- Write-back and outside changes -----------------------------------------------------------

void SectionArrangeView::commit()
{
    // Before a load has finished, or after one that failed, the draft does not stand for the item,
    // so writing it would overwrite what the item holds.
    if (!m_loaded || !m_draft || !m_loadError.isEmpty())
        return;
    const Sections sections = written(*m_draft);
    std::optional<QString> chosen;
    // Going back to the default also clears the item's arrangement name. Otherwise chosen stays
    // unset, which tells the write to leave the name alone; an empty string and an unset value
    // therefore mean different things here.
    if (m_draft->isDefault())
        chosen = QString();
    std::optional<bool> via;
    if (m_inputs.bindings.viaAbleSet() != m_draft->viaAbleSet())
        via = m_draft->viaAbleSet();
    // If the write leads to bindingsChanged() while it runs, the flag makes that call return at
    // once instead of rebuilding the draft that is being written.
    m_committing = true;
    m_inputs.bindings.write(sections, chosen, via);
    m_committing = false;
    // The values are read back from the item, not taken from the draft, so the next
    // bindingsChanged() compares against what the item really holds after the write.
    m_seenSections = m_inputs.bindings.sections();
    m_seenVia = m_inputs.bindings.viaAbleSet();
}

// Takes over a finished draft, where edit() changes the present one. Both end in commit() and then
// refresh().
void SectionArrangeView::store(ArrangementDraft draft)
{
    m_draft = std::move(draft);
    commit();
    refresh();
}

void SectionArrangeView::edit(const std::function<void(ArrangementDraft&)>& change)
{
    if (m_draft) {
        // The change works on a copy, which replaces the draft once the change has returned.
        // Without a draft the change is not called and commit() returns early, but the view is
        // still redrawn.
        ArrangementDraft d = *m_draft;
        change(d);
        m_draft = std::move(d);
    }
    commit();
    refresh();
}

void SectionArrangeView::bindingsChanged()
{
    if (m_committing)
        return;
    const Sections sections = m_inputs.bindings.sections();
    const bool via = m_inputs.bindings.viaAbleSet();
    // Both comparisons come before the handlers run, because a handler can reach commit(), which
    // overwrites the seen values. Testing the flag after sectionsChanged() could miss that it had
    // moved.
    const bool sectionsMoved = sections != m_seenSections;
    const bool viaMoved = via != m_seenVia;
    m_seenSections = sections;
    m_seenVia = via;
    if (sectionsMoved)
        sectionsChanged(sections);
    if (viaMoved)
        viaAbleSetChanged(via);
}

void SectionArrangeView::closeOpenEditors()
{
    // A popover or sheet aims at a position; once the sections are replaced from outside that
    // position may name another section, so it closes without applying.
    m_trimming.reset();
    // The positions are cleared before the windows are closed, so code that runs during the
    // closing finds no target.
    m_seamFor.reset();
    m_loopCountFor.reset();
    m_tempoFor.reset();
    m_addingAt.reset();
    for (QWidget* open : std::initializer_list<QWidget*> { m_trimPopover, m_seamSheet, m_loopSheet, m_clickLoopSheet, m_addSheet }) {
        if (!open)
            continue;
        // The popover's callbacks are dropped before close(), so closing it can neither apply the
        // trim nor run the cancel path. Dialogs are ended with reject(), the same way their Cancel
        // would end them.
        if (auto* popover = qobject_cast<TrimPopover*>(open)) {
            popover->onApply = nullptr;
            popover->onCancel = nullptr;
            popover->onChange = nullptr;
            popover->close();
        } else if (auto* dialog = qobject_cast<QDialog*>(open)) {
            dialog->reject();
        }
    }
}

void SectionArrangeView::sectionsChanged(const Sections& sections)
{
    if (!m_loaded || !m_draft || !m_loadError.isEmpty())
        return;
    // Compares in written form: a default draft equals an empty list from the item. Returning here
    // also leaves open editors alone when nothing really changed.
    if (written(*m_draft) == sections)
        return;
    closeOpenEditors();
    ArrangementDraft d = *m_draft;
    if (!sections.empty()) {
        // Name and flag are read from the item along with the sections, so a change of several
        // values arrives in the draft as one. With the flag off, loops on ordinary sections are
        // dropped.
        d = withSections(d, sections, m_inputs.bindings.chosen(), m_inputs.bindings.viaAbleSet());
    } else {
        // An empty list from the item stands for the song as built, not for an arrangement without
        // sections.
        d.resetToDefault();
    }
    // Storing also writes back, so when withSections() has dropped loops the item receives the
    // reduced list too.
    store(std::move(d));
}

void SectionArrangeView::viaAbleSetChanged(bool value)
{
    // The flag may already be in the draft, for instance when sectionsChanged() has just taken it
    // over; then there is nothing to store.
    if (!m_loaded || !m_draft || !m_loadError.isEmpty() || m_draft->viaAbleSet() == value)
        return;
    ArrangementDraft d = *m_draft;
    d.setViaAbleSet(value);
    store(std::move(d));
}

// ---- Edits ------------------------------------------------------------------------------------

void SectionArrangeView::add(int64_t position)
{
    // Just the target position is noted here; the draft stays as it is when the sheet opens.
    m_addingAt = position;
    refresh();
    openAddSheet();
}

void SectionArrangeView::remove(int64_t position)
{
    edit([&](ArrangementDraft& d) { d.removeSection(position); });
}

void SectionArrangeView::toggleLoop(int64_t position)
{
    edit([&](ArrangementDraft& d) {
        // The range is checked inside the change because the lambda indexes the list itself. An
        // out-of-range position leaves the draft unchanged.
        if (position < 0 || size_t(position) >= d.sections().size())
            return;
        // Zero or less counts as not looping. A count of 0 becomes 1, the loop that runs until you
        // move on, while 1 or 4 becomes 0.
        d.setLoopCount(position, d.sections()[size_t(position)].loopCount <= 0 ? 1 : 0);
    });
}

void SectionArrangeView::setLoop(int64_t position, int64_t count)
{
    edit([&](ArrangementDraft& d) { d.setLoopCount(position, count); });
}

void SectionArrangeView::customLoop(int64_t position)
{
    if (!m_draft || position < 0 || size_t(position) >= m_draft->sections().size())
        return;
    const int64_t count = m_draft->sections()[size_t(position)].loopCount;
    // Counts of 0 and 1 mean off and open-ended, so a counted loop starts at 2. A section with
    // count 1 is offered "2", and one with count 5 keeps "5".
    m_loopCountText = count >= 3 ? QString::number(count) : QStringLiteral("2");
    m_loopCountFor = position;
    openLoopCountSheet();
}

void SectionArrangeView::seam(int64_t position)
{
    if (!m_draft || position < 0 || size_t(position) >= m_draft->sections().size())
        return;
    const ArrangedSection& s = m_draft->sections()[size_t(position)];
    // The sheet starts from copies of the seam's values, with the fade lengths as text; opening it
    // changes nothing in the draft.
    m_seamOn = s.crossfade;
    m_seamBefore = formatG(s.crossfadeBefore);
    m_seamAfter = formatG(s.crossfadeAfter);
    m_seamFor = position;
    openSeamSheet();
}

void SectionArrangeView::startTrim(int64_t position)
{
    if (!m_draft || position < 0 || size_t(position) >= m_draft->sections().size())
        return;
    const ArrangedSection& s = m_draft->sections()[size_t(position)];
    // While the popover is open the trim lives in m_trimHead and m_trimTail as a preview. The
    // draft and the item get it in one edit when it is applied, so cancelling needs no undo.
    m_trimHead = s.trimStartBars;
    m_trimTail = s.trimEndBars;
    m_trimming = position;
    refreshTimeline();
    auto* popover = new TrimPopover(m_draft->mapSection(position), m_trimHead, m_trimTail, accent(), this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->onChange = [this](int64_t head, int64_t tail) {
        m_trimHead = head;
        m_trimTail = tail;
        refreshTimeline();
    };
    popover->onApply = [this] {
        if (m_trimming) {
            // The position is copied and m_trimming cleared before the edit. A second apply then
            // does nothing, and the redraw inside edit() no longer sees a trim in progress.
            const int64_t at = *m_trimming;
            m_trimming.reset();
            edit([&](ArrangementDraft& d) { d.setTrim(at, m_trimHead, m_trimTail); });
        }
    };
    popover->onCancel = [this] {
        m_trimming.reset();
        refreshTimeline();
    };
    m_trimPopover = popover;
    // The view itself is the anchor when there is no menu button for this position.
    QWidget* anchor = this;
    if (size_t(position) < m_menuButtons.size() && m_menuButtons[size_t(position)])
        anchor = m_menuButtons[size_t(position)];
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    // The size must be settled before the move, which centres by width: with the anchor's middle
    // at x 500 and a popover 200 wide, the left edge lands at 400.
    popover->adjustSize();
    popover->move(below.x() - popover->width() / 2, below.y() + 4);
    popover->show();
}

void SectionArrangeView::editClickLoop(int64_t position)
{
    // The list is indexed below without a further range check, so isClickLoop() has to be false
    // for a position outside it.
    if (!m_draft || !m_draft->isClickLoop(position))
        return;
    const ArrangedSection& s = m_draft->sections()[size_t(position)];
    m_loopFields = ClickLoopSheet::Fields {};
    m_loopFields.name = s.clickLoopName;
    // A tempo or meter that is not set becomes empty text instead of "0" or "0/0". A numerator of
    // 7 and a denominator of 8 give "7/8".
    m_loopFields.bpm = s.clickLoopBPM > 0 ? formatG(s.clickLoopBPM) : QString();
    m_loopFields.meter = s.clickLoopNumerator >= 1 && s.clickLoopDenominator >= 1
        ? QStringLiteral("%1/%2").arg(s.clickLoopNumerator).arg(s.clickLoopDenominator)
        : QString();
    m_loopFields.countIn = s.clickLoopCountIn;
    m_loopFields.countInBars = s.clickLoopCountInBars;
    m_loopFields.lyrics = s.clickLoopLyrics ? std::optional(*s.clickLoopLyrics) : std::nullopt;
    m_tempoFor = position;
    openClickLoopSheet();
}

void SectionArrangeView::setCountIn(int64_t position, bool on)
{
    edit([&](ArrangementDraft& d) { d.setCountIn(position, on); });
}

void SectionArrangeView::setRestOfLyrics(int64_t position, bool on)
{
    edit([&](ArrangementDraft& d) { d.setRestOfLyrics(position, on); });
}

void SectionArrangeView::setViaAbleSetSwitch(bool on)
{
    edit([&](ArrangementDraft& d) { d.setViaAbleSet(on); });
}

void SectionArrangeView::setZoom(double zoom)
{
    // The slider works in whole percent of the zoom, so a request for 5.0 is held at 3.0 and shown
    // as 300.
    m_zoom = std::clamp(zoom, 0.4, 3.0);
    const int value = int(std::lround(m_zoom * 100));
    if (m_zoomSlider && m_zoomSlider->value() != value) {
        // Signals are blocked while the slider is set from code, so the new value does not come
        // back as another zoom request.
        const QSignalBlocker block(m_zoomSlider);
        m_zoomSlider->setValue(value);
    }
    refreshTimeline();
}

void SectionArrangeView::fillCardMenu(int64_t i, QMenu* menu)
{
    // The menu is rebuilt from the current draft. Its actions hold the index i, not the section,
    // so it must be filled again once the order has changed.
    menu->clear();
    if (!m_draft || i < 0 || size_t(i) >= m_draft->sections().size())
        return;
    const ArrangedSection s = m_draft->sections()[size_t(i)];
    const bool clickLoop = s.clickLoopBars > 0;
    if (!clickLoop) {
        QAction* trim = menu->addAction(QStringLiteral("Trim…"));
        const std::optional<TemplateSongBuilder::MapSection> m = m_draft->mapSection(i);
        // Trim is greyed out for a section without a map entry or with fewer than two bars.
        trim->setEnabled(m && m->barCount >= 2);
        connect(trim, &QAction::triggered, this, [this, i] { startTrim(i); });
    } else {
        connect(menu->addAction(QStringLiteral("Name, tempo, time signature, count-in, lyrics…")), &QAction::triggered, this,
            [this, i] { editClickLoop(i); });
    }
    // Loops on ordinary sections exist just while the flag is on, since withSections() removes
    // them otherwise; the submenu follows the same rule.
    if (ableSetAddOn() && m_draft->viaAbleSet()) {
        QMenu* loop = menu->addMenu(QStringLiteral("Loop in AbleSet"));
        if (!clickLoop)
            connect(loop->addAction(QStringLiteral("Off")), &QAction::triggered, this, [this, i] { setLoop(i, 0); });
        connect(loop->addAction(QStringLiteral("+LOOP (until you move on)")), &QAction::triggered, this, [this, i] { setLoop(i, 1); });
        connect(loop->addAction(QStringLiteral("+LOOP:N…")), &QAction::triggered, this, [this, i] { customLoop(i); });
    }
    if (!clickLoop) {
        QAction* countIn = menu->addAction(QStringLiteral("Count it in (2, 3, 4…)"));
        countIn->setCheckable(true);
        // The check mark is set before the signal is connected. The other way round, opening the
        // menu on a counted-in section would fire toggled and make an edit.
        countIn->setChecked(s.countIn);
        connect(countIn, &QAction::toggled, this, [this, i](bool on) { setCountIn(i, on); });
    }
    if (m_draft->isLoopingLast(i)) {
        QAction* rest = menu->addAction(QStringLiteral("Show the Rest of the Lyrics Here"));
        rest->setCheckable(true);
        rest->setChecked(s.restOfLyrics);
        rest->setToolTip(QStringLiteral("The lyrics of every section after this loop that doesn't play, in one clip across the loop, a line "
                                        "each, so AbleSet still shows them"));
        connect(rest, &QAction::toggled, this, [this, i](bool on) { setRestOfLyrics(i, on); });
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this, [this, i] { remove(i); });
}
