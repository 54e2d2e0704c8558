// The merge of small mutated song sets: the input is a song set's XML; it is merged with itself
// (the second time overlapping the first), for Live 11 or 12, on the first song or on the shipped
// set template, as a hash of the input picks. Only the merge's documented errors may come out;
// a built set loads back and passes LiveVersionRules::check without a fatal finding, unless the
// song itself already repeats pointee Ids (as texts, or as numbers the way Live reads them: "09"
// and "9"), which the merge renumbers but does not take apart, or holds a main track somewhere
// other than under its LiveSet (a pasted copy of another set, say), which the merge carries like
// any other content of a track.
#include "FuzzSupport.h"

#include "document/ALSDocument.h"
#include "document/BuildError.h"
#include "document/LiveVersionRules.h"
#include "document/MasterTrackTransplant.h"
#include "document/ElementIds.h"
#include "merger/MergeDriver.h"

#include "foundation/Numbers.h"

#include <QDir>
#include <QFileInfo>
#include <string>
#include <unordered_set>

namespace {

uint32_t hashOf(const uint8_t* data, size_t size)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

// Two pointee elements whose Ids are one number written two ways.
bool repeatsPointeeNumber(const XMLElement& root)
{
    std::unordered_set<int64_t> seen;
    bool repeated = false;
    root.forEachElement([&](const XMLElement& e) {
        const std::string_view name = e.name();
        if (name != "AutomationTarget" && name != "Pointee" && !name.ends_with("ModulationTarget"))
            return;
        const char* id = e.attributeOrNull("Id");
        if (!id || std::string_view(id) == "0")
            return;
        if (std::optional<int64_t> n = tressom::parseInt64(std::string_view(id)); n && !seen.insert(*n).second)
            repeated = true;
    });
    return repeated;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    try {
        const std::unique_ptr<ALSDocument> parsed = ALSDocument::fromXMLText(xml);
        const XMLElement root = parsed->root();
        if (!root)
            return 0;
        for (const char* name : { "MasterTrack", "MainTrack" })
            for (const XMLElement& main : root.descendants(name))
                if (!main.parent().is("LiveSet") || main.parent().parent() != root)
                    return 0;
        if (repeatsPointeeNumber(root))
            return 0;
    } catch (const DocumentError&) {
        return 0;
    }
    fuzzing::clearScratch();
    const QString song = fuzzing::writeScratchGzip(QStringLiteral("Song.als"), xml);
    const uint32_t pick = hashOf(data, size);

    ALSMerger::MergeRequest request;
    request.liveVersion = pick & 1 ? LiveVersion::live11 : LiveVersion::live12;
    request.routing = OutputRouting::standard();
    request.output = QDir(fuzzing::scratch()).filePath(QStringLiteral("Built.als"));
    request.songs.push_back(ALSMerger::SongSpec(song, 0, QStringLiteral("One"), QStringLiteral("C"), SongTransition::gap(1)));
    request.songs.push_back(ALSMerger::SongSpec(song, int64_t(pick >> 8 & 3), QStringLiteral("Two"), std::nullopt, SongTransition::overlap(1, pick & 4)));
    if (pick & 2)
        request.templatePath = ZelkCore::requiredResource(request.liveVersion == LiveVersion::live11 ? QStringLiteral("SetTemplate11.als")
                                                                                                      : QStringLiteral("SetTemplate.als"));
    try {
        ALSMerger::merge(request);
    } catch (const ALSMerger::MergeError&) {
        return 0;
    } catch (const ALSMerger::ReadRefusal&) {
        return 0;
    } catch (const DocumentError&) {
        return 0;
    } catch (const TemplateSongBuilder::BuildError&) {
        return 0;
    } catch (const MasterTrackTransplant::TransplantError&) {
        return 0;
    } catch (const ALSMerger::IdRangeError&) {
        return 0;
    }

    if (!QFileInfo::exists(request.output))
        fuzzing::violated("merge", "the merge wrote no set");
    try {
        ALSDocument built(request.output);
    } catch (const DocumentError& e) {
        fuzzing::violated("merge", std::string("the built set does not load: ") + e.what());
    }
    for (const LiveVersionRules::Violation& v : LiveVersionRules::check(song, request.liveVersion))
        if (v.rule == QLatin1String("duplicatePointeeId"))
            return 0;
    for (const LiveVersionRules::Violation& v : LiveVersionRules::check(request.output, request.liveVersion))
        if (v.fatal)
            fuzzing::violated("merge", "the built set fails the check: " + v.rule.toStdString() + ": " + v.detail.toStdString());
    return 0;
}
