/*
 * Opens a source set, re-cuts its tree in memory along a plan and saves the result to another
 * path. renderFile owns the document, and rewriteDocument works through a root handle into it. The
 * second half of rewriteDocument runs on values saved by the first half, so a reader moved below
 * the track loop would see output positions instead of source ones. Warnings from the click loops
 * are the only result besides the changed tree.
 */
#include "render/RenderDriver.h"

#include "document/ALSDocument.h"
#include "document/SectionSplice.h"
#include "render/ClickLoopLyrics.h"
#include "render/CopiedElements.h"
#include "render/GuideCueLanes.h"
#include "render/LyricPickups.h"
#include "render/MasterAutomation.h"
#include "render/RenderLaneReaders.h"
#include "render/RenderLocators.h"
#include "render/RenderLyricLanes.h"
#include "render/RenderTempoLanes.h"
#include "render/SectionsLaneWriters.h"
#include "render/TemplateClick.h"
#include "render/TrackRewrite.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ArrangementRenderer {

QStringList renderFile(const QString& sourcePath, const QString& outputPath, const Plan& plan)
{
    refuseOverwritingSource(sourcePath, outputPath);
    ALSDocument document(sourcePath);
    // A handle into the document's own tree, so the document has to stay alive until the save.
    const XMLElement root = document.root();
    if (!root)
        throw RenderError::unreadable(sourcePath);
    // The map from the tree just opened: what a second read of the same file would give, without
    // parsing it again.
    const TempoMap tempo = TempoMap::fromRoot(root, 120);
    QStringList warnings = rewriteDocument(plan, root, tempo);
    finishWorkFile(root, sourcePath);
    document.save(outputPath);
    return warnings;
}

QStringList rewriteDocument(const Plan& plan, XMLElement root, const TempoMap& tempo)
{
    // This also takes the returned clips off the guide lane, so the guide template below can only
    // come from a clip that stayed.
    const std::map<double, std::vector<Callout>> callouts = guideCallouts(root, plan);

    const std::optional<std::string> sectionTemplate
        = sectionClips(root).empty() ? std::nullopt : sectionClipTemplate(root);
    const std::optional<std::string> guideTemplate = guideClipTemplate(root);
    const bool restOfLyrics
        = std::any_of(plan.placed.begin(), plan.placed.end(), [](const PlacedSection& p) { return p.restOfLyrics; });
    // Stays empty when no placed section asks for it; the later lyrics.empty() test then skips the
    // writer.
    const std::vector<std::vector<ClipStartEndName>> lyrics = restOfLyrics ? lyricClips(root) : std::vector<std::vector<ClipStartEndName>> {};
    const std::vector<std::pair<double, QString>> sourceSections = sectionClips(root);
    // After the lyric clips are read: the rest of the lyrics holds the pickups too.
    const std::vector<std::map<double, LyricPickup>> pickups = lyricPickups(root);

    std::vector<SilentClickLoop> silent;
    for (const XMLElement& track : SectionSplice::trackElements(root))
        for (SilentClickLoop& loop : rewriteTrackClips(track, plan, tempo))
            silent.push_back(std::move(loop));
    // A click loop no lane of the song clicks in gets the template's MIDI click; only one that
    // cannot have it either is told of.
    QStringList warnings;
    if (std::vector<size_t> unclicked = unclickedLoops(root, plan, silent); !unclicked.empty()) {
        // A successful template click is followed by a new count, since it may not have filled
        // every loop.
        if (addTemplateClick(root, plan, unclicked, tracksTemplateClickLane()))
            unclicked = unclickedLoops(root, plan, silent);
        // Loops are matched by their placed index, so one that the template click has filled drops
        // out of the warnings.
        for (const SilentClickLoop& loop : silent)
            if (std::find(unclicked.begin(), unclicked.end(), loop.placed) != unclicked.end())
                warnings << silentClickLoopWarning(plan, loop);
    }
    rewriteMasterAutomation(root, plan);
    placeGuideCallouts(root, plan, callouts);
    if (std::any_of(plan.placed.begin(), plan.placed.end(), [](const PlacedSection& p) { return p.announce.has_value(); }))
        retargetAnnouncements(root, plan);
    rewriteTempoLane(root, plan, guideTemplate);
    placeLyricPickups(root, plan, pickups);
    if (!lyrics.empty())
        writeRestOfLyrics(root, plan, lyrics, sourceSections);
    writeClickLoopLyrics(root, plan);
    writeCountInWords(root, plan);
    addInsertedSectionClips(root, plan, sectionTemplate);
    renameSectionClips(root, plan);
    rewriteLocators(root, plan);
    return warnings;
}

} // namespace ArrangementRenderer
