#pragma once
// A song's editable section arrangement: the section map and bar map from its song card, and the
// sections the user reorders, loops, trims, renames, crossfades and fills with click loops. Every
// edit checks its position and section kind and clamps its values; an edit that does not apply
// leaves the draft as it was.
#include "card/AbleSetLayout.h"
#include "card/ArrangementPlanning.h"
#include "document/BarMap.h"
#include "document/SectionRecords.h"
#include "document/TimeSignature.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class ArrangementDraft {
public:
    // How the editor paints an AbleSet note: in the mode's blue, or dimmed.
    enum class AbleSetStyle { blue, dimmed };
    struct AbleSetSummary {
        QString text;
        // Positions of the looped sections, ringed in blue.
        std::vector<int64_t> tints;
        AbleSetStyle style = AbleSetStyle::dimmed;
    };

    using MapSection = TemplateSongBuilder::MapSection;
    using ArrangedSection = TemplateSongBuilder::ArrangedSection;
    using Sections = std::vector<ArrangedSection>;

    // Click-loop tempi, inclusive; a tempo outside is stored as 0 ("not set").
    static constexpr std::pair<double, double> bpmRange { 20.0, 999.0 };

    // Absent sections become the default section of every map index, in map order.
    ArrangementDraft(std::vector<MapSection> map, BarMap barMap, double songEnd, QStringList guidePads,
        std::optional<Sections> sections, QString name, bool viaAbleSet);

    // The draft kept on the song's card under that name (the default sections when the card has
    // no such arrangement); absent without a readable card of version 12 or later with a map.
    static std::optional<ArrangementDraft> load(const QString& setPath, const QString& arrangementName);

    const std::vector<MapSection>& map() const { return m_map; }
    const BarMap& barMap() const { return m_barMap; }
    double songEnd() const { return m_songEnd; }
    const QStringList& guidePads() const { return m_guidePads; }
    const Sections& sections() const { return m_sections; }
    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    bool viaAbleSet() const { return m_viaAbleSet; }
    // Turning AbleSet off takes loops off map sections (click loops keep looping).
    void setViaAbleSet(bool on);

    // Reading.
    bool isDefault() const;
    int64_t sectionBars(const ArrangedSection& section) const;
    int64_t totalBars() const;
    int64_t mapTotalBars() const;
    std::optional<MapSection> mapSection(int64_t position) const;
    std::optional<std::pair<double, double>> mapBeatRange(int64_t mapIndex) const;
    std::optional<std::pair<double, double>> sourceBeatRange(int64_t position) const;
    // The title the section shows; empty for an invalid position.
    QString clickLoopDetail(int64_t position) const;
    bool isClickLoop(int64_t position) const;
    bool isLoopingLast(int64_t position) const;
    std::set<int64_t> unusedMapIndexes() const;
    int64_t unusedCount() const;
    bool hasGuidePads() const { return !m_guidePads.isEmpty(); }
    QStringList mapBaseNames() const;
    // The plan the build renders, made by the builder the caller hands in (the renderer's
    // buildSharedPlan); null when the map or the arrangement is empty or no plan can be made.
    std::shared_ptr<const ArrangementRenderer::Plan> plan(const ArrangementRenderer::PlanBuilder& build) const;

    // AbleSet layout questions; the add-on state comes from the caller.
    AbleSetArrangement::Layout physicalLayout(bool addOnOn) const;
    std::optional<std::pair<AbleSetArrangement::Layout, int64_t>> physicalIndex(int64_t played, bool addOnOn) const;
    // A dropped section lies right before the section in the set.
    bool isPhysicallySkipped(int64_t position, bool addOnOn) const;
    // A seam lies before the section in the set.
    bool needsJumpBefore(int64_t position, bool addOnOn) const;
    std::optional<std::vector<SectionFlags>> flagsAgainst(const AbleSetArrangement::Layout& baseline) const;
    TemplateSongBuilder::NamedArrangement asNamedArrangement() const;
    // The looping positions when the add-on and the draft both go via AbleSet; else none.
    std::vector<int64_t> ableSetLoopTints(bool addOnOn) const;
    // What the built set will do with the dropped sections, for the editor's mode row.
    AbleSetSummary ableSetSummary(bool addOnOn) const;

    // Editing. Absent positions, and positions past the end, insert at the end; positions below
    // 1 at the front.
    void insertSection(int64_t mapIndex, std::optional<int64_t> position);
    void insertClickLoop(std::optional<int64_t> position, int64_t bars);
    void duplicateSection(int64_t position);
    void moveSections(const std::set<int64_t>& positions, int64_t destination);
    void removeSection(int64_t position);
    void setClickLoop(int64_t position, const std::optional<QString>& name, const std::optional<TimeSignature>& meter,
        double bpm, bool countIn, int64_t countInBars);
    void setClickLoopBPM(int64_t position, double bpm);
    void setLoopLyrics(int64_t position, const std::optional<TemplateSongBuilder::LoopLyrics>& lyrics);
    void setTrim(int64_t position, int64_t startBars, int64_t endBars);
    // False when the position is no map section or the name is none of the song's guide pads.
    bool setRename(int64_t position, const QString& text);
    void setLoopCount(int64_t position, int64_t count);
    void setCountIn(int64_t position, bool on);
    void setRestOfLyrics(int64_t position, bool on);
    void setCrossfade(int64_t position, bool on, double before, double after);
    void resetToDefault();
    void applyNamed(const TemplateSongBuilder::NamedArrangement& arrangement);

    friend bool operator==(const ArrangementDraft& a, const ArrangementDraft& b);

private:
    bool isValid(int64_t position) const { return position >= 0 && position < int64_t(m_sections.size()); }
    bool inMap(int64_t mapIndex) const { return mapIndex >= 0 && mapIndex < int64_t(m_map.size()); }
    size_t insertionIndex(std::optional<int64_t> position) const;
    Sections defaultSections() const;

    std::vector<MapSection> m_map;
    BarMap m_barMap;
    double m_songEnd = 0;
    QStringList m_guidePads;
    Sections m_sections;
    QString m_name;
    bool m_viaAbleSet = false;
};
