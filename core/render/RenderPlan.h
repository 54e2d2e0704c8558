#pragma once
// The render plan of one song in a new section order: which windows of the song set's timeline
// (source beats) go where in the rendered set (output beats), which sections stand where and
// under which names, the crossfades across skipped sections and what the user is told. The
// section editor shows the same plan that the build renders.
#include "card/AbleSetFlags.h"
#include "card/ArrangementPlanning.h"
#include "document/BarMap.h"
#include "document/SectionRecords.h"
#include "document/TimeSignature.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ArrangementRenderer {

// How far a crossfade reaches before and after its seam, in beats; never below 0.
struct SeamCrossfade {
    double before = 0;
    double after = 0;
    friend bool operator==(const SeamCrossfade&, const SeamCrossfade&) = default;
};

// One window of the source copied to the output.
struct Segment {
    double srcStart = 0;
    // Exclusive; infinity for the tail window.
    double srcEnd = 0;
    double dstStart = 0;
    // A click-loop window: it feeds the control lanes only.
    bool controlOnly = false;
    std::optional<double> tempoOverride;
    std::optional<TimeSignature> meterOverride;
    // The seam before this window stays a cut: never joined onto the window before.
    bool hardEdge = false;
    friend bool operator==(const Segment&, const Segment&) = default;
};

// One section as it stands in the output.
struct PlacedSection {
    QString name;
    // -1 for click loops and their count-ins.
    int64_t mapIndex = -1;
    double beat = 0;
    double endBeat = 0;
    // Source start of the map section before trimming; -1 for click loops and count-ins.
    double srcBeat = -1;
    int64_t loopCount = 0;
    // Adds no beats: the count-in is spoken over the bar before.
    bool countIn = false;
    std::optional<SeamCrossfade> crossfade;
    SectionFlags flags;
    // What the guide says before the next played section; only before a skipped one.
    std::optional<QString> announce;
    // Meter of a "COUNT-IN" bar.
    std::optional<TimeSignature> countBar;
    bool restOfLyrics = false;
    TemplateSongBuilder::IndirectOptional<TemplateSongBuilder::LoopLyrics> loopLyrics;
    friend bool operator==(const PlacedSection&, const PlacedSection&) = default;
};

// A crossfade across a run of skipped sections, in output beats.
struct SkipFade {
    double start = 0;
    double end = 0;
    SeamCrossfade crossfade;
    friend bool operator==(const SkipFade&, const SkipFade&) = default;
};

struct Plan {
    // After joining, in output order.
    std::vector<Segment> segments;
    std::vector<PlacedSection> placed;
    BarMap barMap;
    // SONG END of the source; 0 without locators.
    double sourceEnd = 0;
    // Where the last placed section ends (the tail window may copy more).
    double outputEnd = 0;
    bool isIdentity = false;
    QStringList warnings;
    bool viaAbleSet = false;
    // The arrangement's name; only for a plan of click loops alone.
    std::optional<QString> titleOverride;
    // Filled by the click-loop render.
    std::optional<QString> titleKey;
    std::vector<SkipFade> skipFades;
    friend bool operator==(const Plan&, const Plan&) = default;
};

class RenderError : public std::runtime_error {
public:
    enum class Kind { unreadable, emptyMap, emptyArrangement, overwritesSource };

    static RenderError unreadable(const QString& path) { return RenderError(Kind::unreadable, path); }
    // Names the card's age only when the card is older than the section map.
    static RenderError emptyMap(bool olderCard = false) { return RenderError(Kind::emptyMap, QString(), olderCard); }
    static RenderError emptyArrangement() { return RenderError(Kind::emptyArrangement, QString()); }
    // A render asked to write over the set it reads.
    static RenderError overwritesSource(const QString& path) { return RenderError(Kind::overwritesSource, path); }

    Kind kind() const { return m_kind; }
    // The file an unreadable or overwritesSource error names; empty otherwise.
    const QString& path() const { return m_path; }
    // An emptyMap error of a card older than version 12.
    bool olderCard() const { return m_olderCard; }
    QString description() const;

private:
    RenderError(Kind kind, const QString& path, bool olderCard = false);
    static QString describe(Kind kind, const QString& path, bool olderCard);

    Kind m_kind;
    QString m_path;
    bool m_olderCard = false;
};

// A window or section this short or shorter is empty.
inline constexpr double emptyLength = 1.0 / 64;
// Beats this close are the same beat.
inline constexpr double sameBeat = 1e-6;
// A placed section's start, or the clip at it, is looked up this close (strictly).
inline constexpr double sectionLookup = 0.001;
// Longest click loop a plan lays out, in bars (with its count-in); a longer one is cut to it.
inline constexpr int64_t maxClickLoopBars = 10000;

// The plan from values alone (no file is read). Throws RenderError::emptyMap for an empty map
// and emptyArrangement for no sections, or when the map sections left nothing to copy.
Plan buildPlan(const std::vector<TemplateSongBuilder::MapSection>& map, const QString& name,
    const std::vector<TemplateSongBuilder::ArrangedSection>& sections, bool viaAbleSet, const BarMap& barMap,
    double sourceEnd, const QStringList& guidePads);

// buildPlan as the arrangement draft asks for it: no plan when it throws RenderError.
std::shared_ptr<const Plan> buildSharedPlan(const std::vector<TemplateSongBuilder::MapSection>& map,
    const QString& name, const std::vector<TemplateSongBuilder::ArrangedSection>& sections, bool viaAbleSet,
    const BarMap& barMap, double sourceEnd, const QStringList& guidePads);

// Joins each window onto the one before when it continues it in source and output alike.
std::vector<Segment> mergeSegments(const std::vector<Segment>& segments);

} // namespace ArrangementRenderer
