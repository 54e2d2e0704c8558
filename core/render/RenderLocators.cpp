/*
 * Replaces a set's locator list with one made from the plan. What is needed from the old locators
 * is read first: the title, the annotations by source time and the XML text of the first one as a
 * pattern. Then the old ones are removed and the new ones appended: the title at 0, the sections
 * in placed order, the song end last.
 */
#include "render/RenderLocators.h"

#include "document/LoopNames.h"
#include "document/SectionClips.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/ClipSlots.h"
#include "render/CopiedElements.h"
#include "render/RenderLaneReaders.h"
#include "render/SectionsLaneNames.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace ArrangementRenderer {

namespace {

std::optional<double> numberValue(const XMLElement& element, std::string_view child)
{
    const std::optional<std::string> text = element.value(child);
    if (!text)
        return std::nullopt;
    return tressom::parseDouble(*text);
}

// The time must equal the stored key exactly, with no tolerance; without a match the new locator
// gets an empty annotation.
QString annotationAt(const std::map<double, std::string>& annotations, double time)
{
    const auto it = annotations.find(time);
    return it == annotations.end() ? QString() : QString::fromStdString(it->second);
}

} // namespace

void rewriteLocators(XMLElement root, const Plan& plan)
{
    const XMLElement list = root.element("LiveSet/Locators/Locators");
    if (!list)
        return;
    const std::vector<XMLElement> existing = list.children("Locator");

    // The title is the first name that holds a "{" and does not start with ">".
    QString title;
    for (const XMLElement& locator : existing) {
        const QString name = QString::fromStdString(locator.value("Name").value_or(""));
        if (!name.startsWith(QLatin1Char('>')) && name.contains(QLatin1Char('{'))) {
            title = name;
            break;
        }
    }
    if (plan.titleOverride)
        title = tressom::xmlSafe(*plan.titleOverride) + QLatin1Char(' ') + clickLoopBraces(plan.titleKey.value_or(QString()), std::nullopt, std::nullopt);

    // Where two locators share a time the later annotation wins, but an empty one never replaces
    // text.
    std::map<double, std::string> annotations;
    for (const XMLElement& locator : existing) {
        const std::optional<double> time = numberValue(locator, "Time");
        const std::string annotation = locator.value("Annotation").value_or("");
        if (time && !annotation.empty())
            annotations[*time] = annotation;
    }

    if (existing.empty())
        return;
    const std::string templateText = xmlTextOf(existing.front());
    {
        // Parsed once as a trial before anything is removed: if the pattern cannot be read, the
        // old list stays whole.
        pugi::xml_document probe;
        if (!probe.load_string(templateText.c_str()))
            return;
    }
    for (const XMLElement& locator : existing)
        list.node().remove_child(locator.node());

    int64_t counter = 0;
    auto add = [&](double time, const QString& name, const QString& annotation) {
        std::optional<XMLElement> locator = appendParsed(list, templateText);
        if (!locator)
            return false;
        locator->setAttribute("Id", std::to_string(counter++));
        if (XMLElement lomId = locator->firstChild("LomId"))
            lomId.setAttribute("Value", "0");
        ALSMerger::setChildValue(*locator, "Time", TemplateSongBuilder::xmlNumber(time));
        ALSMerger::setChildValue(*locator, "Name", name.toStdString());
        ALSMerger::setChildValue(*locator, "Annotation", annotation.toStdString());
        ALSMerger::setChildValue(*locator, "IsSongStart", "false");
        return true;
    };

    if (!title.isEmpty())
        add(0, title, annotationAt(annotations, 0));

    const std::vector<std::pair<double, QString>> clips = sectionClips(root);
    // Without a SECTIONS clip at 0 nothing else keeps the first section's name in the built set.
    const bool clipAtStart = std::any_of(clips.begin(), clips.end(), [](const auto& clip) { return std::abs(clip.first) < 0.001; });
    // With sections at 0, 32 and 64 and an output end of 96, this gives locators at 32 and 64, and
    // at 0 only for the first section when no clip starts there. A section that starts at the
    // output end is dropped, since the song end takes that beat.
    for (size_t i = 0; i < plan.placed.size(); ++i) {
        const PlacedSection& placed = plan.placed[i];
        const bool opening = i == 0 && !clipAtStart && std::abs(placed.beat) <= sameBeat;
        if (!((opening || placed.beat > sameBeat) && placed.beat < plan.outputEnd - sameBeat))
            continue;
        QString name;
        bool found = false;
        for (const auto& [start, clipName] : clips)
            if (std::abs(start - placed.beat) < 0.001) {
                name = clipName;
                found = true;
                break;
            }
        if (!found)
            name = ableSetLaneName(placed);
        if (name.trimmed().isEmpty())
            continue;
        // The annotation is looked up by the source beat: a section moved from 32 to 64 keeps the
        // note written at 32, and one placed twice carries it twice.
        add(placed.beat, TemplateSongBuilder::sectionName(name), annotationAt(annotations, placed.srcBeat));
    }

    add(plan.outputEnd, QStringLiteral("SONG END"), annotationAt(annotations, plan.sourceEnd));
}

} // namespace ArrangementRenderer
