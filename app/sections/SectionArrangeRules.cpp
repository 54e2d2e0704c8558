/*
 * Holds the editor's rules that need no widget: the link to a set item, the message texts, the
 * status line, and the rules for names and bar counts. itemBindings() returns four functions that
 * find the item by its id whenever they are called, so they follow the model as it changes. The
 * other functions work from their arguments alone and change nothing.
 */
#include "SectionArrangeView.h"

#include "model/ZelkModel.h"

#include <QPointer>

#include <algorithm>

using TemplateSongBuilder::ArrangedSection;

// ---- Values and rules ---------------------------------------------------------------------------

SectionArrangeView::Bindings SectionArrangeView::itemBindings(ZelkModel& model, const QUuid& itemId)
{
    // The returned functions can outlive the model. The guarded pointer turns null when the model
    // is destroyed, and they then read empty values and write nothing.
    QPointer<ZelkModel> guarded(&model);
    // The item is looked up anew for each call and the pointer used at once. Keeping it would be
    // wrong, since replacing the model's list can invalidate it.
    auto find = [guarded, itemId]() -> const SetItem* {
        if (!guarded)
            return nullptr;
        for (const SetItem& item : guarded->items())
            if (item.id == itemId)
                return &item;
        return nullptr;
    };
    Bindings b;
    // A removed item reads as having no sections, the same as one that plays the song as built.
    b.sections = [find] {
        const SetItem* item = find();
        return item ? item->sections : Sections {};
    };
    b.chosen = [find] {
        const SetItem* item = find();
        return item ? item->arrangement : QString();
    };
    b.viaAbleSet = [find] {
        const SetItem* item = find();
        return item && item->viaAbleSet;
    };
    // An unset argument leaves its field alone, while a set but empty one clears it: saving passes
    // just a name, and a return to the default passes an empty name.
    b.write = [guarded, itemId](std::optional<Sections> sections, std::optional<QString> chosen, std::optional<bool> via) {
        if (!guarded)
            return;
        // The change is made on a copy of the whole list, which goes back to the model in one
        // call, so sections, name and flag change together.
        std::vector<SetItem> items = guarded->items();
        bool changed = false;
        for (SetItem& item : items) {
            if (item.id != itemId)
                continue;
            if (sections && item.sections != *sections) {
                item.sections = *sections;
                changed = true;
            }
            if (chosen && item.arrangement != *chosen) {
                item.arrangement = *chosen;
                changed = true;
            }
            if (via && item.viaAbleSet != *via) {
                item.viaAbleSet = *via;
                changed = true;
            }
        }
        // Writing values the item already has does not reach the model at all.
        if (changed)
            guarded->setItems(items);
    };
    return b;
}

QString SectionArrangeView::unreadableText(const QString& reason)
{
    const QString text = QStringLiteral("This song couldn't be read, so there is no section map to edit.");
    return reason.isEmpty() ? text : text + QLatin1Char('\n') + reason;
}

QString SectionArrangeView::cardVersionText(int64_t version)
{
    return QStringLiteral("This song's card is older than the section map (v%1). Read the song again to bring its card up to date.")
        .arg(version);
}

QString SectionArrangeView::noSectionsText()
{
    return QStringLiteral("This song has no sections yet. In Live, put a locator at the start of each section (Create \u203A Add "
                          "Locator), name it after the section, add one named SONG END where the song ends, and save the set. Then "
                          "read the song again.");
}

QString SectionArrangeView::rereadText()
{
    return QStringLiteral("Read the song again");
}

// Works through the cases in order, and the first that fits gives the answer. Outside inline mode
// the draft's own summary is enough. In inline mode the draft is compared with the baseline, the
// layout the set was built with, and orange means the change needs a rebuild.
SectionArrangeView::Status SectionArrangeView::ableSetStatus(const ArrangementDraft& draft, bool inlineMode,
    const std::optional<AbleSetArrangement::Layout>& baseline, bool addOn)
{
    Status status;
    const std::vector<int64_t> tints = draft.ableSetLoopTints(addOn);
    if (!inlineMode) {
        const ArrangementDraft::AbleSetSummary summary = draft.ableSetSummary(addOn);
        status.text = summary.text;
        status.tints = summary.tints;
        status.dot = summary.style == ArrangementDraft::AbleSetStyle::blue ? Dot::blue : Dot::dimmed;
        return status;
    }
    // Both the add-on and the arrangement's flag are needed before skips and loops can be carried
    // live.
    const bool on = addOn && draft.viaAbleSet();
    std::optional<std::vector<SectionFlags>> flags;
    // The flags stay unset when there is no baseline or when sectionFlags() finds no way to
    // express the draft as flags on the built sections. Both cases end in the orange status below.
    if (baseline)
        flags = AbleSetArrangement::sectionFlags(*baseline, draft.sections());
    if (!flags) {
        status.text = on ? QStringLiteral("Needs Build & Reapply: AbleSet commands can't do this yet.") : QStringLiteral("Needs Build & Reapply.");
        status.dot = Dot::orange;
        return status;
    }
    // Tested before the live case, so a needed fade gives orange even when the skips alone could
    // go live.
    if (AbleSetArrangement::needsBuiltFades(*baseline, draft.sections())) {
        status.text = QStringLiteral("Needs Build & Reapply: fades are built into the set. Turn a skip's marker off and it goes live as a hard jump.");
        status.dot = Dot::orange;
        return status;
    }
    if (on) {
        QStringList parts;
        // Loops are counted in the draft, skips in the flags worked out against the built set. One
        // loop and two skips read "1 loop, 2 skips", and a count of zero is left out.
        const int64_t loops = std::count_if(draft.sections().begin(), draft.sections().end(), [](const ArrangedSection& s) { return s.loopCount > 0; });
        const int64_t skips = std::count_if(flags->begin(), flags->end(), [](const SectionFlags& f) { return f.skip; });
        if (loops > 0)
            parts << QStringLiteral("%1 loop%2").arg(loops).arg(loops == 1 ? QString() : QStringLiteral("s"));
        if (skips > 0)
            parts << QStringLiteral("%1 skip%2").arg(skips).arg(skips == 1 ? QString() : QStringLiteral("s"));
        status.text = parts.isEmpty() ? QStringLiteral("AbleSet plays the set as built. Skips and loops reach Live as you set them.")
                                      : QStringLiteral("AbleSet plays this live: ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
        status.dot = Dot::blue;
        status.tints = tints;
        return status;
    }
    // From here on nothing is carried live, so the skips must already match the built set. If the
    // draft drops a section that was built to play, the flags differ and a rebuild is needed.
    // Comparing up to the shorter length keeps both indexes in range.
    const size_t shorter = std::min(flags->size(), baseline->size());
    for (size_t i = 0; i < shorter; ++i) {
        if ((*flags)[i].skip != (*baseline)[i].skipped) {
            status.text = QStringLiteral("Needs Build & Reapply.");
            status.dot = Dot::orange;
            return status;
        }
    }
    status.text = QStringLiteral("Playing as the set was built. A drop or a reorder here waits for Build & Reapply.");
    status.dot = Dot::dimmed;
    return status;
}

QString SectionArrangeView::ableSetHelp(bool inlineMode)
{
    if (inlineMode)
        return QStringLiteral("On: AbleSet carries this song's skips and loops. Dropping a section puts +SKIP on it in the open set, right away, "
                              "the guide announces what comes next, and the loop button on a card sets +LOOP. Off: no loops, and a drop waits "
                              "for Build & Reapply and is really cut. A reorder, a repeat, a trim or a click loop always moves audio, so those "
                              "are always a Build & Reapply. Saved with the arrangement.");
    return QStringLiteral("On: AbleSet carries this arrangement's skips and loops. A section you drop stays in the built set with +SKIP on it, so "
                          "you can bring it back live, the guide announces what comes next, and the loop button on a card sets +LOOP. Off: no "
                          "loops, and a dropped section is really cut. Everything else, a reorder, a repeat, a trim, a click loop, is always "
                          "built into the set. Saved with the arrangement.");
}

// Returns a count when the list can simply be cut off after the live sections, and nothing when
// the whole list has to be shown.
std::optional<int64_t> SectionArrangeView::visibleCount(bool inlineMode, std::optional<int64_t> liveSectionCount, const Sections& sections)
{
    // With 5 live sections and a list of 8 the answer can be 5; with 8 or more live sections there
    // is nothing to hide.
    if (!inlineMode || !liveSectionCount || *liveSectionCount >= int64_t(sections.size()))
        return std::nullopt;
    for (size_t i = 0; i < sections.size(); ++i) {
        const ArrangedSection& s = sections[i];
        // One changed section is enough to show the full list. The order 0, 1, 2 passes, but 0, 2,
        // 1 fails at the second place, and so does a trim, a count-in or a new name.
        if (s.mapIndex != int64_t(i) || s.trimStartBars != 0 || s.trimEndBars != 0 || s.countIn || !s.renameTo.isEmpty())
            return std::nullopt;
    }
    return liveSectionCount;
}

QString SectionArrangeView::trimmedName(const QString& name)
{
    // Tabs and Unicode space separators, including the no-break space, count as blank, but line
    // breaks do not. QString::trimmed() would remove those as well, so it is no replacement here.
    auto blank = [](QChar c) { return c != QLatin1Char('\n') && c != QLatin1Char('\r') && (c == QLatin1Char('\t') || c.category() == QChar::Separator_Space); };
    qsizetype from = 0;
    qsizetype to = name.size();
    while (from < to && blank(name[from]))
        ++from;
    // Stopping at from makes a name of nothing but blanks come out empty instead of giving a
    // negative length.
    while (to > from && blank(name[to - 1]))
        --to;
    return name.mid(from, to - from);
}

QString SectionArrangeView::uniqueName(const QString& base, const std::vector<NamedArrangement>& saved)
{
    // The base is not split at a number it already ends in: "Chorus 2" becomes "Chorus 2 2".
    const QString trimmed = trimmedName(base);
    // Counting starts at 2 because the plain name stands for the first. With "Arrangement 2"
    // saved, the base "Arrangement" gives "Arrangement 3". The list is finite, so a free number is
    // found.
    for (int64_t n = 2;; ++n) {
        const QString candidate = trimmed + QLatin1Char(' ') + QString::number(n);
        if (std::none_of(saved.begin(), saved.end(), [&](const NamedArrangement& a) { return a.name == candidate; }))
            return candidate;
    }
}

QStringList SectionArrangeView::barSummary(const ArrangementDraft& draft)
{
    const int64_t total = draft.totalBars();
    const int64_t built = draft.mapTotalBars();
    QStringList out { QStringLiteral("%1 bars").arg(total) };
    // A negative difference brings its own minus sign, so just the plus is added. For a song built
    // with 64 bars, 68 reads "+4 bars" and 60 reads "-4 bars".
    if (total != built)
        out << (total > built ? QStringLiteral("+%1 bars").arg(total - built) : QStringLiteral("%1 bars").arg(total - built));
    out << QStringLiteral("· song as built: %1 bars").arg(built);
    // This is asked of the draft and not derived from the totals, since a reorder changes the
    // arrangement but not its bar count.
    if (draft.isDefault())
        out << QStringLiteral("· unchanged");
    return out;
}
