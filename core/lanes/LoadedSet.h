#pragma once
// A set loaded for editing: the builder whose members write the control lanes of its document.
// Members edit the document in memory; only fixTemplateSamplePaths writes a file.
#include "document/ALSDocument.h"
#include "document/LaneToolkit.h"
#include "document/XMLElement.h"
#include "lanes/GuideSectionClips.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace TemplateSongBuilder {

// How tempo points are read: each holding to the next (steps), or as Live plays events (two at
// one beat a step, two at different beats a ramp; TempoCurve).
enum class TempoShape { steps, curve };

class LoadedSet {
public:
    // Throws DocumentError when the file cannot be read, inflated or parsed.
    explicit LoadedSet(const QString& path);
    explicit LoadedSet(std::unique_ptr<ALSDocument> doc);

    ALSDocument& doc() { return *m_doc; }
    const ALSDocument& doc() const { return *m_doc; }

    // The first track of LiveSet/Tracks whose Name/EffectiveName Value equals the name exactly;
    // throws BuildError::trackNotFound.
    XMLElement trackNamed(const QString& name) const;

    // ---- Tempo and meter lanes (TempoLanes.cpp) --------------------------------------------------
    // Points come in ascending beat order; points whose beat or value is not a finite number are
    // left out, so no NaN or infinity reaches the set.

    // One TEMPO clip per tempo segment (with `clips`), the master tempo, its automation and the
    // template's sample paths. Throws BuildError before it changes anything.
    void fillTempoTrack(const std::vector<TempoPoint>& points, bool clips, double endBeat, double tempo);
    // The master meter and its automation, then one TIME SIG clip per meter segment (with
    // `clips`). A missing TIME SIG track or container throws after the master meter is written.
    void fillTimeSigTrack(const std::vector<MeterPoint>& points, bool clips, double endBeat);
    // fillTempoTrack, then fillTimeSigTrack, with one walk of the set where the two make three.
    // A curve is written as it plays: its ramps as ramps, one TEMPO clip from each of its points.
    void fillTempoAndTimeSigTracks(const std::vector<TempoPoint>& tempoPoints, bool tempoClips, double tempo,
        const std::vector<MeterPoint>& meterPoints, bool meterClips, double endBeat, TempoShape shape = TempoShape::steps);
    // The Manual value of the first Tempo element of the set.
    void setMasterTempo(double tempo);
    // The master tempo envelope: the first tempo from far before the start, a step at every
    // change, the last tempo at the end beat.
    void writeTempoAutomation(const std::vector<TempoPoint>& points, double endBeat, double tempo);
    // The master meter envelope: the first meter from far before the start, then each change.
    void writeTimeSigAutomation(const std::vector<MeterPoint>& points);

    // ---- Guide section clips (GuideSectionClips.cpp) ---------------------------------------------

    // Rebuilds the arrangement of the first track whose name starts with `laneName` from the
    // sections (with `loop`, each section's name goes to the last bar before the next one) and the
    // entries. With `padClips` an entry that has a recording but no session clip gets a pad of the
    // lane's rack and a clip of its own. Names in `disabled` (upper-case) are placed disabled.
    // Throws BuildError without a lane or a clip container, before anything changes.
    void writeGuideSectionClips(const QString& laneName, const std::vector<SectionRecord>& sections,
        const std::vector<MeterPoint>& meters, bool loop, const std::vector<GuideEntry>& entries, double endBeat,
        bool padClips, const QSet<QString>& disabled, const std::optional<GuidePack::Pack>& pack, const QString& family);
    // The same with the User Library whose sound library gives the cue groups.
    void writeGuideSectionClips(const QString& laneName, const std::vector<SectionRecord>& sections,
        const std::vector<MeterPoint>& meters, bool loop, const std::vector<GuideEntry>& entries, double endBeat,
        bool padClips, const QSet<QString>& disabled, const std::optional<GuidePack::Pack>& pack, const QString& family,
        const QString& userLibrary);

    // ---- Template sample paths (TemplateSamplePaths.cpp) -----------------------------------------

    // Makes the absolute references into the template project ("…/LIVE PLAYING/Tracks Template
    // Project/…", RelativePathType 3) relative to it, three folders up.
    void relinkSampleRef();
    // Clears the click grooves, takes one folder level off the template paths when the output
    // lies in no project folder, and saves the set there (atomically). Throws DocumentError.
    void fixTemplateSamplePaths(const QString& outputPath);
    // ---- Relinking guide and click samples (SampleRelinking.cpp) ---------------------------------

    // Points every sample reference whose file is missing at the local copy in the User Library:
    // the guide sample of the same cue (the voice's first, `voice` relative to "Guide Samples"),
    // the blank tempo file, or the click sound of the same pad kind. Paths without "/" are never
    // touched. Returns how many references changed; 0 without a root.
    int64_t relinkGuideAndClickSamples(const QString& voice, const QString& userLibrary);

    // Runs a root-element operation with three fixed arguments; 0 without a root.
    template <class A, class B, class C, class Operation>
    int64_t onDocumentRoot(const A& a, const B& b, const C& c, Operation&& operation)
    {
        const XMLElement root = m_doc->root();
        if (!root)
            return 0;
        return operation(root, a, b, c);
    }

private:
    std::unique_ptr<ALSDocument> m_doc;
};

// What relinkSampleRef does to one FileRef, for a walk that has other work.
void relinkTemplateFileRef(const XMLElement& fileRef);

} // namespace TemplateSongBuilder
