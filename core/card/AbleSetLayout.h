#pragma once
// How an arrangement of a song lies in a built set when AbleSet plays it by section flags
// (dropped sections stay in the set, marked "+SKIP"), which orders AbleSet can play from such a
// layout, and what it will play under a set of flags.
#include "card/AbleSetFlags.h"
#include "document/SectionRecords.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// One section as laid into a built set.
struct PhysicalSection {
    TemplateSongBuilder::ArrangedSection instance;
    // Stays in the set but carries "+SKIP".
    bool skipped = false;

    friend bool operator==(const PhysicalSection&, const PhysicalSection&) = default;
};

namespace AbleSetArrangement {

using Sections = std::vector<TemplateSongBuilder::ArrangedSection>;
using Layout = std::vector<PhysicalSection>;

// Click loops loop at least once (a click loop that plays once would end the song in AbleSet).
Sections clickLoopsAtLeastOnce(const Sections& sections);
// Map sections lose their loop counts; click loops keep looping.
Sections loopsOnlyOnClickLoops(const Sections& sections);

struct LoopFlags {
    Sections sections;
    // The item goes via AbleSet only when the add-on is on as well.
    bool viaAbleSet = false;
};
LoopFlags loopFlagSections(const Sections& sections, bool viaAbleSet, bool addOnOn);

// The sections as physical sections (empty means every map section once, in map order); with
// `includeDropped`, every map section no section plays is put in, skipped, after its nearest
// earlier map section.
Layout physicalSections(const Sections& sections, int64_t mapCount, bool includeDropped);
Layout physicalLayout(const Sections& sections, bool viaAbleSet, bool addOnOn, int64_t mapCount);

// The same section as far as the set is concerned (loops, fades and lyrics aside).
bool sameSection(const TemplateSongBuilder::ArrangedSection& a, const TemplateSongBuilder::ArrangedSection& b);

struct PhysicalMatch {
    std::vector<int64_t> positions;
    bool complete = false;
};
// Places each requested section at the next physical section that is the same section,
// forward only.
PhysicalMatch matchPhysicalOrder(const Layout& layout, const Sections& requested);

// One record per physical section, or absent when the order cannot be played by skips and loops.
std::optional<std::vector<SectionFlags>> sectionFlags(const Layout& layout, const Sections& requested);
// Whether playing the requested order from the layout needs fades that only a build makes.
bool needsBuiltFades(const Layout& layout, const Sections& requested);

// The section each played section leads to, by name: (position, name) pairs.
std::vector<std::pair<int64_t, QString>> jumpTargets(const std::vector<SectionFlags>& flags, const QStringList& names);
// Flags that make AbleSet play the order over the map sections laid out once each in map order.
std::optional<std::vector<SectionFlags>> jumpPlan(const Sections& sections, const QStringList& names);
// The order AbleSet plays under the flags; empty for the song unchanged.
Sections playedOrder(const std::vector<SectionFlags>& flags, const QStringList& names);
// The physical sections that play under the flags, with the flags' loop counts.
Sections playedSections(const Layout& layout, const std::vector<SectionFlags>& flags);

// The reason AbleSet cannot play the order, or absent when it can.
std::optional<QString> whyNotPlayable(const Sections& sections, const QStringList& names);
// How a reason text names a map section ("CHORUS", "the 2nd CHORUS", "a section").
QString sectionLabel(int64_t mapIndex, const QStringList& names);
bool nameIsUnique(int64_t mapIndex, const QStringList& names);

} // namespace AbleSetArrangement
