#pragma once
// Small pieces the section editor's files share.
#include "SectionArrangeView.h"

#include <QString>

namespace SectionArrangeParts {

// The line, followed by why the card write failed when that is known.
inline QString withReason(const QString& line, const QString& reason)
{
    return reason.isEmpty() ? line : line + QLatin1Char(' ') + reason;
}

// A draft with other sections, name and AbleSet flag; off AbleSet only click loops loop.
inline ArrangementDraft withSections(const ArrangementDraft& d, const SectionArrangeView::Sections& sections, const QString& name, bool via)
{
    return ArrangementDraft(d.map(), d.barMap(), d.songEnd(), d.guidePads(),
        via ? sections : AbleSetArrangement::loopsOnlyOnClickLoops(sections), name, via);
}

} // namespace SectionArrangeParts
