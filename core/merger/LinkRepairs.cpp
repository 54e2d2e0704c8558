// The passes that keep a built set's Id links whole once the songs are laid in: the main track's
// envelopes and their parameters, clips and the grooves of the pool, tracks and their linked
// track groups; and the no-shift tags of track names.
#include "document/ElementIds.h"
#include "document/ElementPieces.h"
#include "document/TrackElements.h"
#include "foundation/Text.h"
#include "merger/MergePasses.h"
#include "merger/TrackNames.h"

#include <unordered_map>

namespace ALSMerger {

namespace {

XMLElement pointeeOf(const XMLElement& envelope)
{
    return envelope.firstChild("EnvelopeTarget").firstChild("PointeeId");
}

// Where Live keeps the pool: after HighlightedTrackIndex, else before AutomationMode, else last.
XMLElement groovesOf(XMLElement liveSet)
{
    XMLElement pool = liveSet.firstChild("GroovePool");
    if (!pool) {
        pool = XMLElement(liveSet.node().append_child("GroovePool"));
        if (XMLElement before = liveSet.firstChild("HighlightedTrackIndex"))
            liveSet.insertAfter(pool, before);
        else if (XMLElement after = liveSet.firstChild("AutomationMode"))
            liveSet.insertBefore(pool, after);
        pool.addChild("LomId").setAttribute("Value", "0");
    }
    XMLElement grooves = pool.firstChild("Grooves");
    return grooves ? grooves : pool.addChild("Grooves");
}

// A copy of a Groove from its XML text; nothing when the text does not hold one element.
bool appendGrooveText(const XMLElement& grooves, const std::string& text)
{
    pugi::xml_document scratch;
    const unsigned flags = pugi::parse_default | pugi::parse_ws_pcdata;
    if (scratch.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8).status != pugi::status_ok)
        return false;
    const pugi::xml_node groove = scratch.document_element();
    if (!groove)
        return false;
    grooves.node().append_copy(groove);
    return true;
}

} // namespace

std::vector<EnvelopePair> mainTrackEnvelopeTargets(const XMLElement& root)
{
    std::vector<EnvelopePair> pairs;
    const XMLElement main = mainTrackOf(root.firstChild("LiveSet"));
    if (!main)
        return pairs;
    std::unordered_map<std::string, XMLElement> byId;
    indexElementsById(main, byId);
    main.forEachDescendant("AutomationEnvelope", [&](const XMLElement& envelope) {
        const char* pointee = pointeeOf(envelope).attributeOrNull("Value");
        if (!pointee)
            return;
        auto it = byId.find(pointee);
        if (it != byId.end())
            pairs.push_back({ envelope, it->second });
    });
    return pairs;
}

void repointMainTrackEnvelopes(const std::vector<EnvelopePair>& pairs)
{
    for (const EnvelopePair& pair : pairs) {
        XMLElement pointee = pointeeOf(pair.envelope);
        const char* id = pair.target.attributeOrNull("Id");
        if (pointee && id)
            pointee.setAttribute("Value", id);
    }
}

std::set<std::string> grooveIds(const XMLElement& grooves)
{
    std::set<std::string> ids;
    for (const XMLElement& groove : grooves.children("Groove"))
        if (const char* id = groove.attributeOrNull("Id"))
            ids.insert(id);
    return ids;
}

void mergeGroovePools(const XMLElement& root, const GrooveIndex& index)
{
    XMLElement liveSet = root.firstChild("LiveSet");
    if (!liveSet)
        return;
    // Without a pool the songs' grooves would have nowhere to go and every reference would dangle.
    const XMLElement grooves = groovesOf(liveSet);

    // The set is read in pieces on a few threads, the pool's new grooves and the cleared references
    // written after, on this thread. Reading writes nothing and a reference keeps its value until
    // it is cleared, so this is what one walk over the set gave.
    struct Found {
        std::vector<XMLElement> references; // those naming a groove, the only ones that may change
        std::set<std::string> used;
    };
    const std::vector<Found> pieces = collectInPieces<Found>(root, [&](Found& found, const XMLElement& e) {
        if (!xml_detail::nameIs(e.name(), "GrooveId") || e == root) // below root only
            return;
        if (const char* value = e.attributeOrNull("Value"))
            if (std::string_view(value) != "-1") {
                found.references.push_back(e);
                found.used.insert(value);
            }
    });
    std::set<std::string> used;
    for (const Found& piece : pieces)
        used.insert(piece.used.begin(), piece.used.end());

    std::set<std::string> present = grooveIds(grooves);
    // In plain text order ("10" before "9"), each taken from the first song that brought it.
    for (const std::string& id : used) {
        if (present.count(id))
            continue;
        auto it = index.find(id);
        if (it != index.end())
            appendGrooveText(grooves, it->second);
    }

    present = grooveIds(grooves);
    for (const Found& piece : pieces)
        for (const XMLElement& reference : piece.references)
            if (!present.count(reference.attributeOrNull("Value")))
                reference.node().attribute("Value").set_value("-1");
}

void mergeLinkedTrackGroups(const XMLElement& songRoot, XMLElement liveSet, int64_t offset)
{
    const std::vector<XMLElement> groups = songRoot.firstChild("LiveSet").firstChild("LinkedTrackGroups").children("LinkedTrackGroup");
    if (groups.empty() || !liveSet)
        return;
    XMLElement target = liveSet.firstChild("LinkedTrackGroups");
    if (!target)
        target = liveSet.addChild("LinkedTrackGroups");
    // The song's tracks were shifted by the same offset, so their references meet these Ids.
    for (const XMLElement& group : groups)
        offsetIds(XMLElement(target.node().append_copy(group.node())), offset);
}

void applyNoShiftTags(const XMLElement& tracks, const QMap<QString, bool>& noShiftTag)
{
    if (noShiftTag.isEmpty())
        return;
    for (const XMLElement& track : tracks.childElements()) {
        if (!track.is("MidiTrack") && !track.is("AudioTrack"))
            continue;
        const std::optional<std::string> name = effectiveName(track);
        XMLElement nameElement = track.firstChild("Name");
        if (!name || !nameElement)
            continue;
        const QString current = tressom::qs(*name);
        const QString stripped = stripNoShiftTag(current);
        auto it = noShiftTag.constFind(stripped);
        if (it == noShiftTag.constEnd())
            continue;
        const QString desired = *it ? stripped + QStringLiteral(" [noshift]") : stripped;
        if (desired == current)
            continue;
        const std::string text = tressom::ss(desired);
        nameElement.setValue("EffectiveName", text);
        nameElement.setValue("UserName", text);
    }
}

} // namespace ALSMerger
