/*
 * Works out whether a new section order can be played by flags in the names Live already shows.
 * The order is turned into flags against the baseline, and the flags are written into the lane's
 * names by position. Callouts go the other way: they parse the flags back out of a lane's names,
 * so they need the lane as it reads after the renaming. Nothing is kept between calls.
 */
#include "live/LiveSectionEdits.h"

namespace LiveSectionEdits {

namespace {
const QString notRead = QStringLiteral("Live's sections haven't been read yet.");
const QString notAsBuilt = QStringLiteral("the sections in Live aren't how this song was last built.");
const QString noCommands = QStringLiteral("AbleSet commands can't do this yet.");
const QString builtFades = QStringLiteral("fades are built into the set.");
const QString underOverlap = QStringLiteral("the last section sits under the next song's overlap in Live, so it can't carry a flag.");
} // namespace

std::variant<RenamePlan, Refusal> renamePlan(const PlanInput& input)
{
    // An empty reason is still a refusal; statusText then shows its line without an explanation.
    if (!input.ableSetAddOn)
        return Refusal {};
    if (!input.liveSections || input.liveSections->empty())
        return Refusal { notRead };
    if (!input.baseline)
        return Refusal { notAsBuilt };
    const auto& lane = *input.liveSections;
    const auto& baseline = *input.baseline;

    // An unchanged song is spelled out as one section per card label, because the flags are worked
    // out from a list of sections.
    AbleSetArrangement::Sections arranged = input.sections;
    if (arranged.empty())
        for (int64_t i = 0; i < input.cardLabelCount; ++i)
            arranged.push_back(TemplateSongBuilder::ArrangedSection(i, 0, 0, false, 0, QString(), true, 0.125, 1.0));
    const bool viaAbleSet = input.viaAbleSet;

    const auto flags = AbleSetArrangement::sectionFlags(baseline, arranged);
    if (!flags)
        return Refusal { viaAbleSet ? noCommands : QString() };
    if (AbleSetArrangement::needsBuiltFades(baseline, arranged))
        return Refusal { builtFades };
    // Without AbleSet each section's skip must stay as built; one difference refuses the whole
    // plan.
    if (!viaAbleSet)
        for (size_t i = 0; i < flags->size() && i < baseline.size(); ++i)
            if ((*flags)[i].skip != baseline[i].skipped)
                return Refusal {};

    RenamePlan plan;
    // With four sections in the lane and five flags, positions 0 to 3 get names, changed or not,
    // and position 4 must match the baseline.
    for (size_t i = 0; i < flags->size(); ++i) {
        const SectionFlags& flag = (*flags)[i];
        if (i < lane.size()) {
            plan[int64_t(i)] = AbleSetName::applyFlags(lane[i].n, flag.loopCount, flag.skip, flag.jump);
            continue;
        }
        // A section Live doesn't show as its own locator can only keep what it was built with.
        const bool skipped = i < baseline.size() && baseline[i].skipped;
        const int64_t loops = i < baseline.size() ? baseline[i].instance.loopCount : 0;
        if (flag.skip != skipped || flag.loopCount != loops)
            return Refusal { underOverlap };
    }
    return plan;
}

QString statusText(const QString& reason)
{
    if (reason.isEmpty())
        return QStringLiteral("Needs Build & Reapply.");
    return QStringLiteral("Needs Build & Reapply: ") + reason;
}

QStringList labels(const std::vector<LiveSectionInfo>& lane)
{
    QStringList names;
    for (const LiveSectionInfo& section : lane)
        names.append(AbleSetName::baseName(section.n));
    return names;
}

std::vector<OSCClient::CalloutItem> calloutItems(const std::vector<LiveSectionInfo>& lane)
{
    std::vector<SectionFlags> flags;
    for (const LiveSectionInfo& section : lane)
        flags.push_back(SectionFlags::parse(section.n));
    std::vector<OSCClient::CalloutItem> items;
    for (const auto& [at, target] : AbleSetArrangement::jumpTargets(flags, labels(lane))) {
        if (at < 0 || size_t(at) >= lane.size())
            continue;
        // For sections at 0 to 16 and 16 to 32, a jump at position 0 gets 16 and one at position 1
        // gets its own end, 32.
        const size_t next = size_t(at) + 1;
        items.push_back({ next < lane.size() ? lane[next].s : lane[size_t(at)].e, target });
    }
    return items;
}

double beatsPerBar(const std::optional<TimeSignature>& meter)
{
    if (!meter || meter->denominator == 0)
        return 4;
    // 6/8 gives 4 * 6 / 8 = 3 and 7/8 gives 3.5; dividing as doubles keeps the half.
    return 4.0 * double(meter->numerator) / double(meter->denominator);
}

} // namespace LiveSectionEdits
