// Repairs that bring a set's XML into the form the target Live release writes itself.
#include "document/LiveVersionRules.h"

#include "document/ALSDocument.h"
#include "document/ElementPieces.h"
#include "document/LiveTrackForm.h"
#include "document/LiveXmlWriter.h"
#include "document/MasterTrackTransplant.h"
#include "foundation/Text.h"

#include <cstring>
#include <exception>

namespace LiveVersionRules {

namespace {

using tressom::qs;

// One lane of a note-editor list. The fields stay text because they are compared with, and written
// straight into, XML attributes. A row's position in its table is the lane's order and also
// becomes its Id.
struct LaneRow {
    const char* type;
    const char* size;
    const char* minimized;
};

// Live 11's own note-editor lanes, as it writes them into a fresh set.
const std::vector<LaneRow>& laneRows(std::string_view list)
{
    static const std::vector<LaneRow> expression {
        { "0", "41", "false" },
        { "1", "41", "false" },
        { "2", "41", "true" },
        { "3", "41", "true" },
    };
    static const std::vector<LaneRow> content {
        { "4", "41", "false" },
        { "5", "25", "true" },
    };
    // Any name other than ExpressionLanes gets the content table, so a new list name needs its own
    // table and a case here.
    return list == "ExpressionLanes" ? expression : content;
}

// Checks only the number of lanes, their order and each Type. Differing Size or IsMinimized values
// still match, so lanes that are merely resized or folded are left as they are. For the content
// table, Types 4, 5 match, while 5, 4 or a lone 4 do not.
bool lanesMatch(const XMLElement& list, const std::vector<LaneRow>& rows)
{
    std::vector<XMLElement> lanes = list.childElements();
    if (lanes.size() != rows.size())
        return false;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!lanes[i].is("ExpressionLane"))
            return false;
        // A lane with no Type value counts as a mismatch, which makes the caller rebuild the whole
        // list.
        const char* type = lanes[i].firstChild("Type").attributeOrNull("Value");
        if (!type || std::strcmp(type, rows[i].type) != 0)
            return false;
    }
    return true;
}

void removeChildElements(const XMLElement& parent)
{
    for (const XMLElement& child : parent.childElements())
        parent.node().remove_child(child.node());
}

} // namespace

// Returns how many lists were written, not how many lanes, so the result is 0 to 2. A second run
// finds both lists matching and returns 0.
int writeExpressionLanes(const XMLElement& root)
{
    XMLElement liveSet = root.firstChild("LiveSet");
    if (!liveSet)
        return 0;
    int written = 0;
    for (const char* listName : { "ExpressionLanes", "ContentLanes" }) {
        const std::vector<LaneRow>& rows = laneRows(listName);
        XMLElement list = liveSet.firstChild(listName);
        // A list created here has no lanes, so it fails the match below and is filled like a wrong
        // one.
        if (!list)
            list = liveSet.addChild(listName);
        if (lanesMatch(list, rows))
            continue;
        // Old lanes go first, since appending to a partial list would leave duplicates. Ids
        // restart at 0 in each list: the content lanes get Ids 0 and 1 for Types 4 and 5.
        removeChildElements(list);
        for (size_t i = 0; i < rows.size(); ++i) {
            XMLElement lane = list.addChild("ExpressionLane");
            lane.setAttribute("Id", std::to_string(i));
            lane.addChild("Type").setAttribute("Value", rows[i].type);
            lane.addChild("Size").setAttribute("Value", rows[i].size);
            lane.addChild("IsMinimized").setAttribute("Value", rows[i].minimized);
        }
        ++written;
    }
    return written;
}

// Gives each scale entry the root element name and a scale name the target accepts. In the counts,
// rewritten covers every changed entry, and nonDefault is the part of those whose scale choice was
// lost.
ScaleCounts resetScales(const XMLElement& element, LiveVersion target)
{
    const bool live11 = target == LiveVersion::live11;
    const char* rootName = live11 ? "RootNote" : "Root";
    const char* otherName = live11 ? "Root" : "RootNote";
    const char* defaultName = live11 ? "Major" : "0";
    ScaleCounts counts;
    // The entries below element are found in pieces on a few threads and rewritten after, on this
    // thread, in document order: every entry is found before the first is rewritten, so the
    // pieces find what one walk found.
    std::vector<XMLElement> scales;
    for (std::vector<XMLElement>& piece : collectInPieces<std::vector<XMLElement>>(element, [&](std::vector<XMLElement>& found, const XMLElement& e) {
             if (xml_detail::nameIs(e.name(), "ScaleInformation") && e != element)
                 found.push_back(e);
         }))
        scales.insert(scales.end(), piece.begin(), piece.end());
    for (XMLElement scale : scales) {
        bool changed = false;
        // The other release's root element is renamed when it stands alone, which keeps its value:
        // for Live 11, Root 5 becomes RootNote 5. When both exist, the target's own element wins
        // and the other is removed, so an entry never ends up with two roots.
        if (XMLElement other = scale.firstChild(otherName)) {
            if (scale.firstChild(rootName))
                scale.node().remove_child(other.node());
            else
                other.node().set_name(rootName);
            changed = true;
        }
        // Reached only when the entry had neither root element. The new one is put first, ahead of
        // Name.
        if (!scale.firstChild(rootName)) {
            XMLElement created(scale.node().prepend_child(rootName));
            created.setAttribute("Value", "0");
            changed = true;
        }
        XMLElement name = scale.firstChild("Name");
        if (!name)
            name = scale.addChild("Name");
        std::string value = name.attributeValue("Value").value_or("");
        // A name the target accepts is kept even if it is not the default. Such an entry counts as
        // rewritten only if its root element changed above.
        if (!value.empty() && scaleNameFitsTarget(value, target)) {
            counts.rewritten += changed ? 1 : 0;
            continue;
        }
        // "Major" and "0" are the defaults of the two forms, so swapping one for the other loses
        // nothing and is not counted here. A missing or empty name is not counted either, though
        // the entry still counts as rewritten.
        if (!value.empty() && value != "Major" && value != "0")
            ++counts.nonDefault;
        name.setAttribute("Value", defaultName);
        ++counts.rewritten;
    }
    return counts;
}

// Changes attribute values only, so the tree keeps its shape during the walk. Flags without a
// Value are passed over.
int clearSelectionFlags(const XMLElement& element)
{
    int cleared = 0;
    element.forEachDescendant("IsContentSelectedInDocument", [&](const XMLElement& flag) {
        const char* v = flag.attributeOrNull("Value");
        // A value that reads "true" once the characters a save leaves out are gone is one too.
        if (v && (std::strcmp(v, "true") == 0 || (std::strcmp(v, "false") != 0 && livexml::keptText(v) == "true"))) {
            flag.node().attribute("Value").set_value("false");
            ++cleared;
        }
    });
    return cleared;
}

// Changes the document in place and returns one readable line per kind of change. The order
// matters: elements are dropped before scales are reset, and groove references are checked last,
// on the tree the other steps leave behind.
QStringList repair(ALSDocument& document, LiveVersion target, bool transplantMaster)
{
    QStringList report;
    XMLElement root = document.root();
    if (!root)
        return report;
    const bool live11 = target == LiveVersion::live11;
    const QString label = LiveVersions::label(target);

    // Read before stamping, which may overwrite it. A missing attribute shows up in the report as
    // "(none)".
    std::string before = root.attributeValue("MinorVersion").value_or("(none)");
    LiveVersions::stamp(document, target);
    std::string after = root.attributeValue("MinorVersion").value_or("");
    if (before != after)
        report << QStringLiteral("header restamped ") + qs(before) + QStringLiteral(" -> ") + qs(after);

    if (live11) {
        if (int n = writeExpressionLanes(root); n >= 1)
            report << QStringLiteral("wrote Live 11's MIDI note editor lanes into ") + QString::number(n)
                    + QStringLiteral(" list(s) (empty lanes crash Live 11 on any MIDI clip)");
    }

    for (const char* name : rejectedElementNames(target)) {
        // All matches are gathered before any is detached, so the count includes nested ones: an
        // outer element holding one of the same name reports 2.
        std::vector<XMLElement> found = root.descendants(name);
        if (found.empty())
            continue;
        // Detached rather than destroyed: a nested match stays a valid handle after its outer one goes.
        for (const XMLElement& e : found)
            document.detach(e);
        report << QStringLiteral("dropped ") + QString::number(qsizetype(found.size())) + QStringLiteral(" <") + qs(name) + QStringLiteral("> element(s)");
    }

    // Runs after the drop above, so entries inside dropped elements are neither rewritten nor
    // counted.
    ScaleCounts scales = resetScales(root, target);
    if (scales.rewritten >= 1) {
        QString line = QStringLiteral("rewrote ") + QString::number(scales.rewritten) + QStringLiteral(" scale entr")
            + (scales.rewritten == 1 ? QStringLiteral("y") : QStringLiteral("ies")) + QStringLiteral(" as ") + label + QStringLiteral(" writes them");
        if (scales.nonDefault >= 1)
            line += QStringLiteral("; ") + QString::number(scales.nonDefault) + QStringLiteral(" non-default scale(s) reset to the default");
        report << line;
    }

    if (!live11) {
        // A Live 10 or 11 set gets Live 12's native main track and Live 12's form of its tracks.
        if (transplantMaster) {
            // A failed transplant becomes a report line instead of ending the repair, so the later
            // steps still run.
            try {
                report << MasterTrackTransplant::transplant(document, target);
            } catch (const std::exception& failure) {
                report << QStringLiteral("master track NOT transplanted: ") + qs(failure.what());
            }
        }
        // Has its own try block, so tracks are converted even when the transplant failed or was
        // not asked for.
        try {
            if (int n = LiveTrackForm::convert(document); n >= 1)
                report << QStringLiteral("brought ") + QString::number(n) + QStringLiteral(" track(s) into ") + label + QStringLiteral("'s form");
        } catch (const std::exception& failure) {
            report << QStringLiteral("tracks NOT brought into ") + label + QStringLiteral("'s form: ") + qs(failure.what());
        }
    }

    if (live11) {
        if (int n = clearSelectionFlags(root); n >= 1)
            report << QStringLiteral("cleared ") + QString::number(n) + QStringLiteral(" selection flag(s)");

        if (transplantMaster) {
            try {
                report << MasterTrackTransplant::transplant(document);
            } catch (const std::exception& failure) {
                report << QStringLiteral("master track NOT transplanted: ") + qs(failure.what());
            }
        }

        XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
        if (tracks) {
            int emptied = 0;
            // Only the ClipSlot children go; the list element itself stays. The count is of lists
            // that held something: lists with 8, 0 and 8 slots report 2.
            for (const XMLElement& list : groupFreezeSlotLists(tracks)) {
                std::vector<XMLElement> clipSlots = list.children("ClipSlot");
                for (const XMLElement& slot : clipSlots)
                    document.detach(slot);
                emptied += clipSlots.empty() ? 0 : 1;
            }
            if (emptied >= 1)
                report << QStringLiteral("emptied ") + QString::number(emptied) + QStringLiteral(" group freeze slot list(s)");
        }
    }

    // Without a LiveSet there is no groove pool to check against, so the lines gathered so far are
    // returned.
    XMLElement liveSet = root.firstChild("LiveSet");
    if (!liveSet)
        return report;
    std::set<std::string> pool = groovePoolIds(liveSet);
    int neutralized = 0;
    root.forEachDescendant("GrooveId", [&](const XMLElement& groove) {
        pugi::xml_attribute v = groove.node().attribute("Value");
        // Ids are compared as text, and "-1" already refers to no groove. With a pool of "0" and
        // "2", a GrooveId of "2" stays and "5" becomes "-1".
        if (!v || std::strcmp(v.value(), "-1") == 0 || pool.count(v.value()))
            return;
        v.set_value("-1");
        ++neutralized;
    });
    if (neutralized >= 1)
        report << QStringLiteral("neutralized ") + QString::number(neutralized) + QStringLiteral(" dangling GrooveId reference(s)");
    return report;
}

} // namespace LiveVersionRules
