/*
 * Cuts a lender song down to one click loop and saves the result as a set of its own. A plan
 * holding just that loop is built from the lender's section map and applied to the document in
 * memory, after which the track list is thinned. Order matters there: lanes worth keeping are
 * lifted out of their groups first, because the lanes still grouped afterwards are detached, all
 * but one placeholder. The placeholder loses its slot clips, moves directly under its outermost
 * group, and both take the loop's label.
 */
#include "render/ClickLoopRender.h"

#include "document/ALSDocument.h"
#include "document/TempoMap.h"
#include "document/TrackElements.h"
#include "foundation/Text.h"
#include "merger/ClipSlots.h"
#include "merger/GroupTracks.h"
#include "render/CopiedElements.h"
#include "render/RenderDriver.h"
#include "render/RenderLaneReaders.h"

#include <QStringList>
#include <functional>
#include <set>

namespace ArrangementRenderer {

namespace {

// Tracks hold their names in a Name child; an element without one gets the two values directly.
// Both are written so that the shown name and the user's name agree.
void nameElement(XMLElement element, const QString& label)
{
    XMLElement name = element.firstChild("Name");
    if (!name)
        name = element;
    const std::string text = label.toStdString();
    ALSMerger::setChildValue(name, "EffectiveName", text);
    ALSMerger::setChildValue(name, "UserName", text);
}

// Group tracks are left out even when nested inside another group, so the placeholder is never a
// group itself; renderClickLoop deals with groups in a separate pass.
bool isGrouped(const XMLElement& track)
{
    return !track.is("GroupTrack") && !track.is("ReturnTrack") && trackGroupId(track) != "-1";
}

// A lane that leaves its group moves before the outermost group it left, so the group's block
// stays whole, and plays to the main output. Only lanes that still hold arrangement clips leave.
void liftLanes(XMLElement tracks, const std::function<bool(const XMLElement& track, const QString& name)>& leaves)
{
    std::map<std::string, XMLElement> groups;
    for (const XMLElement& t : tracks.childElements())
        if (t.is("GroupTrack"))
            if (std::optional<std::string> id = t.attributeValue("Id"))
                groups[*id] = t;
    for (XMLElement track : tracks.childElements()) {
        if (trackGroupId(track) == "-1" || !leaves(track, QString::fromStdString(ALSMerger::effectiveName(track).value_or(""))))
            continue;
        // Audio tracks hold their arrangement clips under Sample, MIDI tracks under ClipTimeable.
        XMLElement events = track.element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
        if (!events)
            events = track.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
        if (!events || events.childElements().empty())
            continue;
        // Worked out before ungrouping, which takes away the group Id that the climb starts from.
        const std::string outer = outermostGroupId(trackGroupId(track), groups);
        ALSMerger::ungroupToMain(track);
        // Several lanes leaving one group keep their order, as each lands directly before the
        // group. If the outermost Id has no track in the table, the lane is ungrouped but stays
        // where it is.
        if (const auto group = groups.find(outer); group != groups.end())
            tracks.insertBefore(track, group->second);
    }
}

} // namespace

std::string trackGroupId(const XMLElement& track)
{
    return track.value("TrackGroupId").value_or("-1");
}

// With group 7 inside group 3 and group 3 at the top, "7" gives "3". An Id that is not in the
// table comes back as it is, and the step limit ends the walk when groups point at each other in a
// circle.
std::string outermostGroupId(const std::string& groupId, const std::map<std::string, XMLElement>& groups)
{
    std::string current = groupId;
    for (int step = 0; step < 64; ++step) {
        const auto group = groups.find(current);
        if (group == groups.end())
            return current;
        const std::string parent = trackGroupId(group->second);
        if (parent == "-1")
            return current;
        current = parent;
    }
    return current;
}

// Key "D " and name "Loop {Tempo: 120 / Key: C / Time: 4/4}" give "{Click loop / Key: D / Tempo:
// 120 / Time: 4/4}": the name's own key is dropped for the one passed in. Splitting needs the
// spaces around the slash, so "4/4" stays whole.
QString clickLoopLabel(const QString& key, const QString& name)
{
    QStringList parts { QStringLiteral("Click loop") };
    const QString trimmedKey = key.trimmed();
    if (!trimmedKey.isEmpty())
        parts << QStringLiteral("Key: ") + trimmedKey;
    const qsizetype open = name.indexOf(QLatin1Char('{'));
    const qsizetype close = name.lastIndexOf(QLatin1Char('}'));
    if (open >= 0 && close > open)
        for (const QString& piece : name.mid(open + 1, close - open - 1).split(QStringLiteral(" / "))) {
            const QString trimmed = piece.trimmed();
            if (trimmed.startsWith(QStringLiteral("Tempo:")) || trimmed.startsWith(QStringLiteral("Time:")))
                parts << trimmed;
        }
    return QLatin1Char('{') + parts.join(QStringLiteral(" / ")) + QLatin1Char('}');
}

Plan renderClickLoop(const QString& lenderPath, const QString& outputPath,
    const TemplateSongBuilder::ArrangedSection& loop, const QString& label)
{
    refuseOverwritingSource(lenderPath, outputPath);
    const SectionsLaneMap lender = mapFromSectionsLane(lenderPath);
    if (!lender.readable)
        throw RenderError::unreadable(lenderPath);
    if (lender.map.empty())
        throw RenderError::emptyMap();
    const QString safeLabel = tressom::xmlSafe(label);
    Plan plan = buildPlan(lender.map, safeLabel, { loop }, false, lender.barMap, lender.endBeat, {});
    plan.titleKey = loop.clickLoopKey.trimmed();

    ALSDocument document(lenderPath);
    const XMLElement root = document.root();
    if (!root)
        throw RenderError::unreadable(lenderPath);
    const TempoMap tempo = TempoMap::read(lenderPath, 120);
    plan.warnings += rewriteDocument(plan, root, tempo);

    XMLElement tracks = root.element("LiveSet/Tracks");
    if (tracks) {
        // Lyric lanes leave their group only when the loop brings lyrics; otherwise they are
        // detached with the other grouped lanes.
        if (loop.clickLoopLyrics)
            liftLanes(tracks, [](const XMLElement& track, const QString& name) {
                return track.is("MidiTrack") && name.contains(QStringLiteral("+LYRICS"));
            });
        // A click kept among the stems (a converted download's) is what the loop plays: it must
        // not go with the stems, nor stand in for them as the placeholder the merge drops.
        liftLanes(tracks, [](const XMLElement& track, const QString& name) {
            return (track.is("AudioTrack") || track.is("MidiTrack")) && name.toUpper().startsWith(QStringLiteral("CLICK"));
        });

        // Collected after both lifts, so the lifted lanes no longer count as grouped and survive
        // the detaching below.
        std::vector<XMLElement> grouped;
        std::map<std::string, XMLElement> groups;
        for (const XMLElement& t : tracks.childElements()) {
            if (isGrouped(t))
                grouped.push_back(t);
            if (t.is("GroupTrack"))
                if (std::optional<std::string> id = t.attributeValue("Id"))
                    groups[*id] = t;
        }
        // The first grouped audio track is the placeholder; with no audio track, the first grouped
        // track of another kind serves.
        XMLElement kept;
        for (const XMLElement& t : grouped)
            if (t.is("AudioTrack")) {
                kept = t;
                break;
            }
        if (!kept && !grouped.empty())
            kept = grouped.front();
        // Taken while the group table still matches the tree, before any group is detached.
        const std::optional<std::string> keptGroup
            = kept ? std::optional<std::string>(outermostGroupId(trackGroupId(kept), groups)) : std::nullopt;
        for (const XMLElement& t : grouped)
            if (t != kept)
                document.detach(t);
        for (const XMLElement& g : tracks.children("GroupTrack")) {
            const std::optional<std::string> id = g.attributeValue("Id");
            // Nested groups go too, since only the outermost one is kept. When no track was kept,
            // each group that has an Id is removed.
            if (id ? id != keptGroup : keptGroup.has_value())
                document.detach(g);
        }
        if (kept && keptGroup) {
            // The placeholder may have sat in a nested group that was just detached, so it is
            // attached to the outermost one directly.
            ALSMerger::assignToGroup(kept, *keptGroup);
            nameElement(kept, safeLabel);
            std::vector<XMLElement> slotClips;
            for (const XMLElement& slot : kept.descendants("ClipSlot"))
                slot.forEachElement([&](const XMLElement& e) {
                    if (e.is("AudioClip") || e.is("MidiClip"))
                        slotClips.push_back(e);
                });
            // ClipSlot elements can nest, so the same clip may be found through both the outer and
            // the inner slot. The set lets each node be detached once, and clips are gathered
            // first so that the tree does not change during the walk.
            std::set<pugi::xml_node> gone;
            for (const XMLElement& clip : slotClips)
                if (gone.insert(clip.node()).second && !document.isDetached(clip))
                    document.detach(clip);
        }
        if (XMLElement group = tracks.firstChild("GroupTrack"))
            nameElement(group, safeLabel);
    }

    finishWorkFile(root, lenderPath);
    document.save(outputPath);
    return plan;
}

} // namespace ArrangementRenderer
