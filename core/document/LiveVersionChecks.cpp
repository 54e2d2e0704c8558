// Read-only checks of a set file against what a Live release writes and accepts. Most rules
// are answered by one walk over the tree, so multi-megabyte sets stay cheap to check.
#include "document/LiveVersionRules.h"

#include "document/LiveTrackForm.h"

#include "document/ALSDocument.h"
#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace LiveVersionRules {

namespace {

using tressom::qs;

// pugixml also returns text, comments and other nodes as children, so these are stepped over. A
// null node has no children and gives a null result, which lets callers chain lookups without
// testing each step.
pugi::xml_node firstElementChild(pugi::xml_node node)
{
    pugi::xml_node c = node.first_child();
    while (c && c.type() != pugi::node_element)
        c = c.next_sibling();
    return c;
}

pugi::xml_node nextElementSibling(pugi::xml_node node)
{
    pugi::xml_node c = node.next_sibling();
    while (c && c.type() != pugi::node_element)
        c = c.next_sibling();
    return c;
}

// Iterative depth-first walk over the element and everything below it: `enter` runs before an
// element's children, `leave` after all of them (Live sets nest deeply).
template <class Enter, class Leave>
void walk(pugi::xml_node top, Enter&& enter, Leave&& leave)
{
    if (!top)
        return;
    enter(top);
    pugi::xml_node cur = firstElementChild(top);
    // A childless top is finished here, because the loop below starts from a node under it.
    if (!cur) {
        leave(top);
        return;
    }
    for (;;) {
        enter(cur);
        if (pugi::xml_node child = firstElementChild(cur)) {
            cur = child;
            continue;
        }
        // Climbs until an element has a next sibling. The test against top comes before the
        // sibling lookup, so the walk never strays into elements beside the one it was given. For
        // a holding b and c, with d in c, the calls are: enter a, enter b, leave b, enter c, enter
        // d, leave d, leave c, leave a.
        for (;;) {
            leave(cur);
            if (cur == top)
                return;
            if (pugi::xml_node next = nextElementSibling(cur)) {
                cur = next;
                break;
            }
            cur = cur.parent();
        }
    }
}

bool endsWith(const char* text, std::string_view suffix)
{
    size_t n = std::strlen(text);
    // The length test must come first: with a text shorter than the suffix, the pointer would
    // start before the text.
    return n >= suffix.size() && std::string_view(text + n - suffix.size(), suffix.size()) == suffix;
}

// The Id of an automation target, pointee or modulation target that counts as a pointee Id.
const char* pointeeId(pugi::xml_node node)
{
    const char* name = node.name();
    // The suffix test covers the whole family of modulation targets, such as
    // GrainSizeModulationTarget, without a list of their names.
    if (std::strcmp(name, "AutomationTarget") != 0 && std::strcmp(name, "Pointee") != 0 && !endsWith(name, "ModulationTarget"))
        return nullptr;
    pugi::xml_attribute id = node.attribute("Id");
    // An Id of "0" is treated as not set, so many elements may hold it without counting as
    // duplicates.
    if (!id || std::strcmp(id.value(), "0") == 0)
        return nullptr;
    return id.value();
}

// Whether two child elements carry the same Id (every value counts, "0" included).
bool childrenRepeatId(pugi::xml_node node, std::vector<std::string_view>& scratch)
{
    // The caller's buffer is reused, so a walk over a large set doesn't allocate for each element.
    // It holds views into the document's own text, valid while the tree is unchanged. Sorting
    // brings equal Ids together: 3, 7, 3 becomes 3, 3, 7, and the neighbouring pair is found.
    scratch.clear();
    for (pugi::xml_node c = firstElementChild(node); c; c = nextElementSibling(c))
        if (pugi::xml_attribute id = c.attribute("Id"))
            scratch.emplace_back(id.value());
    if (scratch.size() < 2)
        return false;
    std::sort(scratch.begin(), scratch.end());
    return std::adjacent_find(scratch.begin(), scratch.end()) != scratch.end();
}

// The major of a version text: the first non-empty segment before a "." as a whole number, else 0.
int64_t majorOf(const std::string& version)
{
    // For example "12.0_12402" gives 12, ".11" skips the empty first segment and gives 11, and
    // "beta" or an empty text gives 0. The comparisons that use this therefore treat an unreadable
    // version as older than either release.
    size_t start = 0;
    while (start <= version.size()) {
        size_t dot = version.find('.', start);
        if (dot == std::string::npos)
            dot = version.size();
        if (dot > start) {
            auto value = tressom::parseInt64(std::string_view(version).substr(start, dot - start));
            return value ? *value : 0;
        }
        start = dot + 1;
    }
    return 0;
}

QString joined(const std::vector<std::string>& parts, const char* separator)
{
    QString out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += QLatin1String(separator);
        out += qs(parts[i]);
    }
    return out;
}

// The first place where an envelope's event times go backwards.
struct BackwardsEnvelope {
    pugi::xml_node envelope;
    double before;
    double after;
};

// Equal times are a step; only a later event at an earlier time counts. Unreadable times are
// skipped, not guessed.
std::optional<BackwardsEnvelope> firstBackwardsEvent(pugi::xml_node envelope)
{
    pugi::xml_node events = envelope.child("Automation").child("Events");
    // Holds the last readable time, so an unreadable event between two others doesn't hide a step
    // back. Times 0, 4, 4, 2 pass the equal pair and return 4 and 2; the search ends there, giving
    // at most one result per envelope.
    std::optional<double> last;
    for (pugi::xml_node e = firstElementChild(events); e; e = nextElementSibling(e)) {
        std::optional<double> time = tressom::parseFiniteDouble(e.attribute("Time").as_string(nullptr));
        if (!time)
            continue;
        if (last && *time < *last)
            return BackwardsEnvelope { envelope, *last, *time };
        last = time;
    }
    return std::nullopt;
}

// Everything the rules need from the whole tree, gathered in one walk.
struct TreeFacts {
    // This list and the next run parallel to the rule tables for the same target: entry i counts
    // the elements matched by row i, so both sides must be indexed with the same table.
    std::vector<int> rejectedCounts;
    std::vector<int> respelledCounts;
    int live12Scales = 0;
    int live11Scales = 0;
    int selectedFlags = 0;
    int masterTracks = 0;
    // Keyed by the GrooveId value, with the number of references to it; the sorted map keeps the
    // report text in a fixed order.
    std::map<std::string, int> danglingGrooves;
    // Views into the document's text, which spares a copy of each Id. The facts must therefore not
    // outlive the document or a change to these attributes. Duplicates are copied into strings of
    // their own.
    std::unordered_set<std::string_view> pointeeSeen;
    std::set<std::string> pointeeDuplicates;
    int duplicateLists = 0;
    std::string duplicateListExample;
    std::vector<BackwardsEnvelope> backwardsEnvelopes;
};

// Collects the facts in a single pass; the check functions afterwards turn them into violations. A
// null groovePool turns the groove count off, which differs from an empty pool, against which each
// reference other than "-1" would dangle.
TreeFacts gatherFacts(const XMLElement& root, LiveVersion target, const std::set<std::string>* groovePool)
{
    const auto& rejected = rejectedElementNames(target);
    const auto& respelled = respelledElements(target);
    TreeFacts facts;
    facts.rejectedCounts.assign(rejected.size(), 0);
    facts.respelledCounts.assign(respelled.size(), 0);
    std::vector<std::string_view> scratch;
    pugi::xml_node top = root.node();

    walk(
        top,
        [&](pugi::xml_node node) {
            const char* name = node.name();
            // Stands before the return for the top element, so an Id on the root takes part in the
            // uniqueness test as well.
            if (const char* id = pointeeId(node))
                if (!facts.pointeeSeen.insert(id).second)
                    facts.pointeeDuplicates.insert(id);
            if (node == top)
                return; // the other counts are over descendants only
            for (size_t i = 0; i < rejected.size(); ++i)
                if (std::strcmp(name, rejected[i]) == 0)
                    ++facts.rejectedCounts[i];
            for (size_t i = 0; i < respelled.size(); ++i)
                if (std::strcmp(name, respelled[i].live12Name) == 0)
                    ++facts.respelledCounts[i];
            if (std::strcmp(name, "MasterTrack") == 0)
                ++facts.masterTracks;
            if (std::strcmp(name, "ScaleInformation") == 0) {
                XMLElement scale(node);
                facts.live12Scales += isLive12Scale(scale) ? 1 : 0;
                facts.live11Scales += isLive11Scale(scale) ? 1 : 0;
            } else if (std::strcmp(name, "IsContentSelectedInDocument") == 0) {
                pugi::xml_attribute v = node.attribute("Value");
                if (v && std::strcmp(v.value(), "true") == 0)
                    ++facts.selectedFlags;
            } else if (std::strcmp(name, "AutomationEnvelope") == 0 || std::strcmp(name, "ClipEnvelope") == 0) {
                // The envelope's events are read ahead from its start tag, and the walk still
                // descends into them afterwards. Only the first step back is kept, so the list's
                // size is the number of envelopes concerned, not of events.
                if (auto backwards = firstBackwardsEvent(node))
                    facts.backwardsEnvelopes.push_back(*backwards);
            } else if (groovePool && std::strcmp(name, "GrooveId") == 0) {
                pugi::xml_attribute v = node.attribute("Value");
                // A value of "-1" stands for no groove and needs no pool entry. Other values are
                // compared as text, so they must be spelled exactly as in the pool.
                if (v && std::strcmp(v.value(), "-1") != 0 && !groovePool->count(v.value()))
                    ++facts.danglingGrooves[v.value()];
            }
        },
        [&](pugi::xml_node node) {
            // Runs for the root too, since a list of children with repeated Ids matters wherever
            // it sits. Each parent counts once, however many of its children clash, and the first
            // one finished in the walk gives the example.
            if (childrenRepeatId(node, scratch)) {
                ++facts.duplicateLists;
                if (facts.duplicateListExample.empty())
                    facts.duplicateListExample = node.name();
            }
        });
    return facts;
}

Violation violation(const char* rule, QString detail, bool fatal)
{
    return Violation { QString::fromUtf8(rule), std::move(detail), fatal };
}

// Reports each differing header attribute as a violation of its own, all with one shared reason.
// The revision is not compared.
void checkHeader(const XMLElement& root, LiveVersion target, std::vector<Violation>& out)
{
    const LiveVersions::Header& expected = LiveVersions::header(target);
    const std::pair<const char*, const char*> attributes[] {
        { "MajorVersion", expected.majorVersion },
        { "MinorVersion", expected.minorVersion },
        { "SchemaChangeCount", expected.schemaChangeCount },
        { "Creator", expected.creator },
    };
    // The majors decide both reason and severity. A file at "12.0_12402" checked for Live 11 gives
    // 12 against 11, so its differences are fatal; a file at "11.0_11300" checked for Live 12 is
    // older and only gets warnings. A missing MinorVersion counts as 0, hence as older.
    int64_t fileMajor = majorOf(root.attributeValue("MinorVersion").value_or(""));
    int64_t targetMajor = majorOf(expected.minorVersion);
    QString label = LiveVersions::label(target);
    QString reason;
    if (fileMajor > targetMajor)
        reason = label + QStringLiteral(" cannot open a newer file");
    else if (fileMajor == targetMajor)
        reason = QStringLiteral("same major version, header drift");
    else
        reason = QStringLiteral("older file: ") + label + QStringLiteral(" opens it with a convert prompt, not natively");
    for (const auto& [attribute, value] : attributes) {
        std::string found = root.attributeValue(attribute).value_or("(missing)");
        if (found == value)
            continue;
        out.push_back(violation((std::string("header.") + attribute).c_str(),
            QStringLiteral("expected ") + qs(value) + QStringLiteral(", found ") + qs(found) + QStringLiteral(" — ") + reason,
            fileMajor > targetMajor));
    }
}

void checkEditorLanes(const XMLElement& liveSet, std::vector<Violation>& out)
{
    for (const char* listName : { "ExpressionLanes", "ContentLanes" }) {
        XMLElement list = liveSet.firstChild(listName);
        // A list that is absent altogether passes; only one that is present without a lane is
        // reported.
        if (!list || list.firstChild("ExpressionLane"))
            continue;
        out.push_back(violation((std::string("emptyEditorLanes.") + listName).c_str(),
            QStringLiteral("<") + qs(listName) + QStringLiteral("> holds no ExpressionLane; Live 11 crashes as soon as any MIDI clip is selected"),
            true));
    }
}

// Severity depends on the mix, not on the amount. For Live 12, three scales in the Live 11 form
// alone are a warning, but the same three beside a single Live 12 scale are fatal. For Live 11
// only the newer form is reported, never as fatal.
void checkScales(const TreeFacts& facts, LiveVersion target, std::vector<Violation>& out)
{
    if (target == LiveVersion::live11) {
        if (facts.live12Scales >= 1)
            out.push_back(violation("live12ScaleInformation",
                QString::number(facts.live12Scales) + QStringLiteral(" <ScaleInformation> in Live 12 form (numeric Name or <Root>); Live 11 writes RootNote and a scale name"),
                false));
        return;
    }
    if (facts.live11Scales < 1)
        return;
    QString detail = QString::number(facts.live11Scales) + QStringLiteral(" <ScaleInformation> in Live 11 form (<RootNote> or a scale name)");
    if (facts.live12Scales >= 1)
        detail += QStringLiteral(" next to ") + QString::number(facts.live12Scales)
            + QStringLiteral(" in Live 12 form; Live 12.4.6 refuses the mix (\"Unexpected value for int node: Major\")");
    else
        detail += QStringLiteral("; Live 12 writes Root and a scale index");
    out.push_back(violation("live11ScaleInformation", detail, facts.live12Scales >= 1));
}

void checkGrooves(const TreeFacts& facts, const std::set<std::string>& pool, std::vector<Violation>& out)
{
    if (facts.danglingGrooves.empty())
        return;
    // Builds a text such as "GrooveId 7 x3; pool holds 1,2", so the reader can see both the
    // dangling value and what it could have pointed to.
    std::vector<std::string> entries;
    for (const auto& [value, count] : facts.danglingGrooves)
        entries.push_back("GrooveId " + value + " x" + std::to_string(count));
    QString detail = joined(entries, ", ") + QStringLiteral("; pool holds ");
    if (pool.empty())
        detail += QStringLiteral("nothing");
    else
        detail += joined(std::vector<std::string>(pool.begin(), pool.end()), ",");
    detail += QStringLiteral(" — Live reports \"GroovePool corrupted\"");
    out.push_back(violation("danglingGrooveId", detail, true));
}

void checkPointees(const TreeFacts& facts, std::vector<Violation>& out)
{
    if (facts.pointeeDuplicates.empty())
        return;
    std::vector<std::string> examples;
    for (const std::string& id : facts.pointeeDuplicates) {
        // The message counts distinct repeated Ids, not their occurrences, and shows at most four.
        // The set is sorted as text, so "10" is listed before "9".
        if (examples.size() == 4)
            break;
        examples.push_back(id);
    }
    out.push_back(violation("duplicatePointeeId",
        QString::number(qsizetype(facts.pointeeDuplicates.size())) + QStringLiteral(" pointee Id(s) appear more than once (e.g. ")
            + joined(examples, ", ") + QStringLiteral(") — Live reports \"non unique pointee ids\""),
        true));
}

void checkGroupFreeze(const XMLElement& tracks, std::vector<Violation>& out)
{
    int n = 0;
    // Counts slot lists, not slots: a list holding eight ClipSlots adds one.
    for (const XMLElement& list : groupFreezeSlotLists(tracks))
        if (list.firstChild("ClipSlot"))
            ++n;
    if (n >= 1)
        out.push_back(violation("groupFreezeNotEmpty",
            QString::number(n) + QStringLiteral(" group freeze slot list(s) still hold ClipSlots; ") + LiveVersions::label(LiveVersion::live11)
                + QStringLiteral(" needs them empty"),
            true));
}

void checkEmptyGroups(const XMLElement& tracks, std::vector<Violation>& out)
{
    // Membership is recorded on the member, through TrackGroupId, so the references of all tracks
    // are gathered before a group is judged. A group whose only member is another group counts as
    // filled; the inner one is reported if nothing names it.
    std::unordered_set<std::string> referenced;
    std::vector<XMLElement> tracksList = tracks.childElements();
    for (const XMLElement& track : tracksList)
        if (auto group = track.firstChild("TrackGroupId").attributeValue("Value"))
            referenced.insert(*group);
    int empty = 0;
    std::vector<std::string> names;
    for (const XMLElement& track : tracksList) {
        if (!track.is("GroupTrack") || referenced.count(track.attributeValue("Id").value_or("")))
            continue;
        ++empty;
        // Only a missing name is left out; an empty one still takes its place in the list.
        auto name = ALSMerger::effectiveName(track);
        if (name && names.size() < 4)
            names.push_back(*name);
    }
    if (empty >= 1)
        out.push_back(violation("emptyGroup",
            QString::number(empty) + QStringLiteral(" group(s) with no track in them (") + joined(names, ", ")
                + QStringLiteral("); Live reports \"Empty track group\""),
            true));
}

// ---- Clip lanes and envelopes ----------------------------------------------------------------

bool isTrackElement(const char* name)
{
    // The main, master and pre-hear tracks belong here because envelopes can sit on them too, and
    // the climb from an envelope to its track must stop there.
    for (const char* track : { "AudioTrack", "MidiTrack", "GroupTrack", "ReturnTrack", "MainTrack", "MasterTrack", "PreHearTrack" })
        if (std::strcmp(name, track) == 0)
            return true;
    return false;
}

QString quoted(const std::string& text)
{
    return QStringLiteral("\"") + qs(text) + QStringLiteral("\"");
}

QString beats(double value)
{
    return qs(tressom::formatNumber(value));
}

// One timeline of clips of a track: its arrangement, or one of its take lanes.
struct ClipLane {
    XMLElement track;
    XMLElement events;
    XMLElement takeLane; // null for the arrangement
};

QString laneLabel(const ClipLane& lane)
{
    QString label = QStringLiteral("track ") + quoted(ALSMerger::effectiveName(lane.track).value_or(std::string()));
    if (lane.takeLane)
        label += QStringLiteral(" take lane ") + quoted(lane.takeLane.firstChild("Name").attributeValue("Value").value_or(std::string()));
    return label;
}

// The arrangement and take lanes of every audio and MIDI track; tracks inside groups sit in the
// same flat list. Freeze sequencers are left out: a frozen MIDI track keeps audio clips there.
std::vector<ClipLane> clipLanes(const XMLElement& tracks)
{
    // An arrangement and each take lane become separate entries, so clips are compared only within
    // their own timeline: a take may cover the same beats as the arrangement without counting as
    // an overlap. The entries refer to elements of the document, which must stay loaded while they
    // are used.
    std::vector<ClipLane> lanes;
    for (const XMLElement& track : tracks.childElements()) {
        if (!track.is("AudioTrack") && !track.is("MidiTrack"))
            continue;
        if (XMLElement events = track.arrangerEvents())
            lanes.push_back({ track, events, {} });
        for (const XMLElement& take : track.element("TakeLanes/TakeLanes").children("TakeLane"))
            if (XMLElement events = take.element("ClipAutomation/Events"))
                lanes.push_back({ track, events, take });
    }
    return lanes;
}

QString clipLabel(const XMLElement& clip)
{
    QString label = qs(clip.name()) + QStringLiteral(" ") + quoted(clip.firstChild("Name").attributeValue("Value").value_or(std::string()));
    auto start = ALSMerger::childNumber(clip, "CurrentStart");
    auto end = ALSMerger::childNumber(clip, "CurrentEnd");
    // The times are shown only when both can be read, as in MidiClip "Verse" 0–16; otherwise the
    // label ends with the name.
    if (start && end)
        label += QStringLiteral(" ") + beats(*start) + QStringLiteral("–") + beats(*end);
    return label;
}

QString someExamples(const std::vector<QString>& examples)
{
    QString out;
    // Limits the text only. Callers print the full count from the list's size, so a message can
    // say 30 and still show four.
    for (size_t i = 0; i < examples.size() && i < 4; ++i) {
        if (i > 0)
            out += QStringLiteral(", ");
        out += examples[i];
    }
    return out;
}

void checkClipKinds(const std::vector<ClipLane>& lanes, std::vector<Violation>& out)
{
    std::vector<QString> examples;
    for (const ClipLane& lane : lanes) {
        const bool audio = lane.track.is("AudioTrack");
        // Only the one opposite clip type is looked for, so other elements among the events are
        // not reported.
        const char* foreign = audio ? "MidiClip" : "AudioClip";
        for (const XMLElement& clip : lane.events.children(foreign))
            examples.push_back(clipLabel(clip) + QStringLiteral(" in ") + (audio ? QStringLiteral("audio ") : QStringLiteral("MIDI ")) + laneLabel(lane));
    }
    if (examples.empty())
        return;
    out.push_back(violation("clipKind",
        QString::number(qsizetype(examples.size())) + QStringLiteral(" clip(s) of the other kind on a track (") + someExamples(examples)
            + QStringLiteral("); an audio track plays only audio clips, a MIDI track only MIDI clips"),
        true));
}

void checkOverlappingClips(const std::vector<ClipLane>& lanes, std::vector<Violation>& out)
{
    struct Span {
        double start;
        double end;
        XMLElement clip;
    };
    std::vector<QString> examples;
    std::vector<Span> spans;
    for (const ClipLane& lane : lanes) {
        spans.clear();
        for (const XMLElement& clip : lane.events.childElements()) {
            if (!clip.is("AudioClip") && !clip.is("MidiClip"))
                continue;
            auto start = ALSMerger::childNumber(clip, "CurrentStart");
            auto end = ALSMerger::childNumber(clip, "CurrentEnd");
            // A clip lacking either time has no known extent and is left out, so it can neither
            // overlap nor hide another clip.
            if (start && end)
                spans.push_back({ *start, *end, clip });
        }
        // With starts in ascending order, a clip can only run into clips before it, which makes
        // one pass enough.
        std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
        // Against the clip reaching furthest so far: any earlier clip that overlaps this one by
        // more than the tolerance, that one does too.
        const Span* furthest = nullptr;
        // With clips at 0–16, 4–8 and 10–12, the third is compared with the first, not the second:
        // min(16, 12) - 10 is 2, an overlap. Clips that merely touch, such as 0–8 and 8–16, give 0
        // and pass. Each clip adds at most one example, even if it runs into several earlier ones.
        for (const Span& span : spans) {
            if (furthest && std::min(furthest->end, span.end) - span.start > 1e-6)
                examples.push_back(laneLabel(lane) + QStringLiteral(": ") + clipLabel(furthest->clip) + QStringLiteral(" and ") + clipLabel(span.clip));
            // The pointer refers into spans, so the vector must not grow or be reordered during
            // this loop.
            if (!furthest || span.end > furthest->end)
                furthest = &span;
        }
    }
    if (examples.empty())
        return;
    out.push_back(violation("overlappingClips",
        QString::number(qsizetype(examples.size())) + QStringLiteral(" overlap(s) of clips on one track (") + someExamples(examples)
            + QStringLiteral("); a track plays one clip at a time"),
        true));
}

// What an envelope automates: the element holding the automation or modulation target its
// PointeeId names (a plug-in parameter by its name), or the Id itself.
std::map<std::string, QString> envelopeTargetNames(pugi::xml_node top, const std::set<std::string>& wanted)
{
    std::map<std::string, QString> names;
    walk(
        top,
        [&](pugi::xml_node node) {
            const char* id = pointeeId(node);
            // A Pointee can carry a matching Id but is no automated parameter, so it is passed
            // over. The first target in document order wins when an Id is repeated.
            if (!id || std::strcmp(node.name(), "Pointee") == 0 || !wanted.count(id) || names.count(id))
                return;
            // The target's parent names what is automated: an AutomationTarget inside Volume gives
            // "Volume". For a plug-in that parent is the generic ParameterValue, so the name comes
            // from the ParameterName beside it, unless that is missing or empty.
            pugi::xml_node holder = node.parent();
            const char* name = holder.name();
            if (std::strcmp(name, "ParameterValue") == 0)
                if (const char* parameter = holder.parent().child("ParameterName").attribute("Value").as_string(nullptr); parameter && *parameter)
                    name = parameter;
            names[id] = qs(name);
        },
        [](pugi::xml_node) {});
    return names;
}

void checkAutomationOrder(const TreeFacts& facts, pugi::xml_node top, std::vector<Violation>& out)
{
    if (facts.backwardsEnvelopes.empty())
        return;
    auto pointeeOf = [](pugi::xml_node envelope) { return std::string(envelope.child("EnvelopeTarget").child("PointeeId").attribute("Value").as_string()); };
    std::set<std::string> wanted;
    // Only the first four envelopes are shown, so only their targets are looked up. The extra walk
    // over the tree happens only when something is being reported.
    for (size_t i = 0; i < facts.backwardsEnvelopes.size() && i < 4; ++i)
        wanted.insert(pointeeOf(facts.backwardsEnvelopes[i].envelope));
    const std::map<std::string, QString> targets = envelopeTargetNames(top, wanted);

    std::vector<QString> examples;
    for (size_t i = 0; i < facts.backwardsEnvelopes.size() && i < 4; ++i) {
        const BackwardsEnvelope& found = facts.backwardsEnvelopes[i];
        QString where;
        // Climbs from the envelope to its track and picks up the nearest clip on the way, giving a
        // text like track "Keys", clip "Verse". The clip part is stored with a leading comma so
        // that the track can be put before it.
        for (pugi::xml_node up = found.envelope.parent(); up; up = up.parent()) {
            const char* name = up.name();
            if ((std::strcmp(name, "AudioClip") == 0 || std::strcmp(name, "MidiClip") == 0) && where.isEmpty())
                where = QStringLiteral(", clip ") + quoted(XMLElement(up).firstChild("Name").attributeValue("Value").value_or(std::string()));
            if (isTrackElement(name)) {
                where = QStringLiteral("track ") + quoted(ALSMerger::effectiveName(XMLElement(up)).value_or(std::string())) + where;
                break;
            }
        }
        // No enclosing track was found, so the comma has nothing in front of it and is cut.
        if (where.startsWith(QStringLiteral(", ")))
            where.remove(0, 2);
        std::string pointee = pointeeOf(found.envelope);
        auto target = targets.find(pointee);
        // Falls back to the raw Id when no target in the tree carries it, so the envelope can
        // still be found in the file.
        QString envelope = target != targets.end() ? target->second + QStringLiteral(" envelope")
                                                   : QStringLiteral("envelope of target ") + qs(pointee);
        examples.push_back((where.isEmpty() ? QString() : where + QStringLiteral(", ")) + envelope + QStringLiteral(": ") + beats(found.before)
            + QStringLiteral(" then ") + beats(found.after));
    }
    out.push_back(violation("automationOrder",
        QString::number(qsizetype(facts.backwardsEnvelopes.size())) + QStringLiteral(" envelope(s) whose event times go backwards (")
            + someExamples(examples) + QStringLiteral("); an envelope's events run in time order"),
        true));
}

// Gathers the facts first, then runs the checks one after another; their order here is the order
// of the violations returned. Checks that need LiveSet or Tracks are skipped when that element is
// absent, while those based on the whole tree still run.
std::vector<Violation> checkRoot(const XMLElement& root, LiveVersion target)
{
    std::vector<Violation> out;
    const bool live11 = target == LiveVersion::live11;
    XMLElement liveSet = root.firstChild("LiveSet");
    XMLElement tracks = liveSet.firstChild("Tracks");
    std::set<std::string> pool;
    // Without a LiveSet there is no pool to compare with, so the null passed below disables the
    // groove count instead of making each reference dangle.
    if (liveSet)
        pool = groovePoolIds(liveSet);
    TreeFacts facts = gatherFacts(root, target, liveSet ? &pool : nullptr);

    checkHeader(root, target, out);

    const auto& rejected = rejectedElementNames(target);
    for (size_t i = 0; i < rejected.size(); ++i)
        if (int n = facts.rejectedCounts[i]; n >= 1)
            out.push_back(violation((std::string("forbidden.") + rejected[i]).c_str(),
                QString::number(n) + QStringLiteral(" ") + qs(rejected[i]) + QStringLiteral(" element(s) present; ") + LiveVersions::label(target)
                    + QStringLiteral(" rejects these as \"Unknown class\""),
                true));

    const auto& respelled = respelledElements(target);
    for (size_t i = 0; i < respelled.size(); ++i) {
        int n = facts.respelledCounts[i];
        if (n < 1)
            continue;
        const RespelledElement& row = respelled[i];
        QString detail = QString::number(n) + QStringLiteral(" <") + qs(row.live12Name) + QStringLiteral("> element(s); ") + LiveVersions::label(target)
            + QStringLiteral(" spells this <") + qs(row.live11Name) + QStringLiteral("> and ignores the other");
        if (row.fatal)
            detail += QStringLiteral(" — this element holds the tempo and time-signature automation, so the set opens with none. "
                                     "Renaming it is NOT the fix, Live crashes on open: run --conform, which transplants the envelopes "
                                     "into a native master track.");
        // The rule name is built from the Live 12 spelling and the severity comes from the table
        // row, so a new respelling needs only a row there.
        out.push_back(violation((std::string("renamed.") + row.live12Name).c_str(), detail, row.fatal));
    }

    // A set stamped 12 keeps its main track in <MainTrack>; an older <MasterTrack> beside that
    // stamp is a mixed set, whose tempo and meter automation Live 12 does not read from it.
    if (!live11 && facts.masterTracks >= 1 && majorOf(root.attributeValue("MinorVersion").value_or("")) >= 12)
        out.push_back(violation("mixedMasterTrack",
            QString::number(facts.masterTracks) + QStringLiteral(" <MasterTrack> element(s) in a set stamped ") + LiveVersions::label(target)
                + QStringLiteral(", which keeps its main track in <MainTrack>; renaming is NOT the fix: the Live 12 skeleton's native "
                                 "<MainTrack> must take its place"),
            true));

    // Tracks under that stamp in an older release's form: Live 12 reads what it knows of them.
    if (!live11 && majorOf(root.attributeValue("MinorVersion").value_or("")) >= 12) {
        // Runs its own pass over the tracks, unlike the counts above, and is reached only for a
        // set already stamped 12 or later. An honestly stamped older set gets the header's reason
        // instead.
        const LiveTrackForm::OlderForm older = LiveTrackForm::olderForm(root);
        if (older.tracks >= 1)
            out.push_back(violation("olderTrackForm",
                QString::number(older.tracks) + QStringLiteral(" track(s) in an older Live form (e.g. ") + older.example + QStringLiteral(")"),
                false));
    }

    if (live11 && liveSet)
        checkEditorLanes(liveSet, out);

    checkScales(facts, target, out);

    if (live11 && facts.selectedFlags >= 1)
        out.push_back(violation("selectionFlag",
            QString::number(facts.selectedFlags)
                + QStringLiteral(" element(s) marked selected; Live 11 can crash opening Arrangement when focus lands on a selected Live 12 clip"),
            false));

    if (liveSet)
        checkGrooves(facts, pool, out);

    checkPointees(facts, out);

    if (live11 && tracks)
        checkGroupFreeze(tracks, out);

    if (facts.duplicateLists >= 1)
        out.push_back(violation("duplicateListId",
            QString::number(facts.duplicateLists) + QStringLiteral(" list(s) hold two elements with one Id (e.g. in <") + qs(facts.duplicateListExample)
                + QStringLiteral(">); Live reports \"Non-unique list ids\""),
            true));

    if (tracks)
        checkEmptyGroups(tracks, out);

    if (tracks) {
        // The lanes are collected once and shared by both clip checks.
        const std::vector<ClipLane> lanes = clipLanes(tracks);
        checkClipKinds(lanes, out);
        checkOverlappingClips(lanes, out);
    }
    checkAutomationOrder(facts, root.node(), out);
    return out;
}

} // namespace

// Always answers with a list, never an exception from loading: a path with no file and a file that
// gives no root each yield one fatal violation, and the rule checks don't run.
std::vector<Violation> check(const QString& path, LiveVersion target)
{
    if (!QFileInfo::exists(path))
        return { violation("missing", QStringLiteral("no file at ") + path, true) };
    std::unique_ptr<ALSDocument> document;
    try {
        // Whatever loading throws leaves the pointer null, which the root test below turns into
        // "unreadable". The document must live until checkRoot returns, since the facts and
        // elements used there refer into its tree.
        document = ALSDocument::load(path);
    } catch (...) {
    }
    XMLElement root = document ? document->root() : XMLElement();
    if (!root)
        return { violation("unreadable", QStringLiteral("could not parse ") + QFileInfo(path).fileName(), true) };
    return checkRoot(root, target);
}

// Adds to the caller's sets without clearing them, so several elements can be passed in turn and
// an Id shared between them is found. The sets hold copies of the Ids and so stay usable after a
// document is gone. The element itself is included.
void collectPointeeIds(const XMLElement& element, std::unordered_set<std::string>& seen, std::set<std::string>& duplicates)
{
    walk(
        element.node(),
        [&](pugi::xml_node node) {
            if (const char* id = pointeeId(node))
                if (!seen.insert(id).second)
                    duplicates.insert(id);
        },
        [](pugi::xml_node) {});
}

// Adds to count instead of resetting it, and fills exampleName only while it is empty, so calls
// over several elements give a total and the first example. The caller must start with a set
// count. The given element's own children are tested too.
void countDuplicateListIds(const XMLElement& element, int& count, std::string& exampleName)
{
    std::vector<std::string_view> scratch;
    walk(
        element.node(), [](pugi::xml_node) {},
        [&](pugi::xml_node node) {
            if (childrenRepeatId(node, scratch)) {
                ++count;
                if (exampleName.empty())
                    exampleName = node.name();
            }
        });
}

} // namespace LiveVersionRules
