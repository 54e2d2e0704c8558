/*
 * Keeps a set's locators and its song end in step, working straight on the XML tree so that
 * changes land in the caller's document and saving is left to the caller. Judging and mending are
 * split: checkSongEnd only reads and gives a verdict, and ensureSongEnd acts on that verdict when
 * it is "missing", reusing the beat or audio end it carries. A full rewrite and a single mend both
 * append through addLocator, which takes the Id from a counter the caller holds. Times that do not
 * parse as finite numbers are passed over when reading, so they take no part in any comparison.
 */
#include "songbuilder/SongEnd.h"

#include "document/BuildError.h"
#include "document/SectionClips.h"
#include "document/TimedOrder.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace TemplateSongBuilder {

namespace {

using tressom::kSameBeat;
const QString kSongEnd = QStringLiteral("SONG END");

std::optional<double> finiteValue(const XMLElement& element)
{
    return tressom::parseFiniteDouble(element.attributeOrNull("Value"));
}

// Compared without case but untrimmed: "Song End" counts, " SONG END" with a leading blank does
// not. isStop trims first.
bool isSongEnd(const QString& name)
{
    return name.toUpper() == kSongEnd;
}

bool isStop(const QString& name)
{
    return tressom::trimSpacesTabs(name).toUpper() == QLatin1String("STOP");
}

QString numberText(double value)
{
    return tressom::qs(xmlNumber(value));
}

struct ReadLocator {
    double beat = 0;
    QString name;
};

// Keeps document order, which decides between locators on the same beat in checkSongEnd.
std::vector<ReadLocator> readEndLocators(const XMLElement& root)
{
    std::vector<ReadLocator> out;
    XMLElement inner = root.firstChild("LiveSet").element("Locators/Locators");
    for (XMLElement locator : inner.children("Locator"))
        if (std::optional<double> beat = finiteValue(locator.firstChild("Time")))
            out.push_back({ *beat, tressom::qs(locator.firstChild("Name").attributeOrNull("Value")) });
    return out;
}

void appendValueChild(const XMLElement& parent, const char* name, std::string_view value)
{
    // The copy into a std::string supplies the terminating zero that set_value needs and a
    // string_view does not promise.
    parent.node().append_child(name).append_attribute("Value").set_value(std::string(value).c_str());
}

} // namespace

void addLocator(const QString& name, int64_t& nextId, const XMLElement& locators, double beat)
{
    // Returning here leaves nextId as it was, so a skipped locator leaves no gap in the Ids.
    if (!locators || !std::isfinite(beat))
        return;
    XMLElement locator(locators.node().append_child("Locator"));
    locator.setAttribute("Id", std::to_string(nextId));
    appendValueChild(locator, "LomId", "0");
    appendValueChild(locator, "Time", xmlNumber(beat));
    appendValueChild(locator, "Name", tressom::ss(tressom::xmlSafe(name)));
    appendValueChild(locator, "Annotation", "");
    appendValueChild(locator, "IsSongStart", "false");
    ++nextId;
}

void writeLocators(LoadedSet& builder, std::vector<Cue> cues, const QString& title, const QString& artist,
    const QString& key, double endBeat)
{
    XMLElement inner = builder.doc().liveSet().element("Locators/Locators");
    // Thrown before anything is removed, so a failed call leaves the old locators in place.
    if (!inner)
        throw BuildError::clipContainerNotFound(QStringLiteral("Locators"));
    // Takes the first child afresh each round, since a removed node can no longer be used to step
    // to its sibling.
    while (pugi::xml_node child = inner.node().first_child())
        inner.node().remove_child(child);

    int64_t nextId = 0;
    addLocator(title + QStringLiteral(" {") + artist + QStringLiteral(" / Key: ") + key + QLatin1Char('}'), nextId, inner, 0);
    // Sorted before the Ids are handed out, so they rise with time. The list was taken by value,
    // so the caller's order is untouched.
    sortCuesByBeat(cues);
    for (const Cue& cue : cues) {
        // With an end at 64, cues at 0 and 64 are dropped because the title and SONG END already
        // stand there. The negated form also drops a NaN beat, which fails both comparisons.
        if (!(cue.beat > kSameBeat && cue.beat < endBeat - kSameBeat))
            continue;
        if (tressom::trimSpacesTabs(cue.name).isEmpty())
            continue;
        addLocator(sectionName(cue.name), nextId, inner, cue.beat);
    }
    addLocator(kSongEnd, nextId, inner, endBeat);
}

double audioEndBeat(const XMLElement& root)
{
    XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
    if (!tracks)
        return 0;
    // A TrackGroupId of "-1" means the track is in no group. A track without the element counts as
    // ungrouped too.
    auto grouped = [](const XMLElement& track) {
        if (!track.is("AudioTrack"))
            return false;
        const char* group = track.firstChild("TrackGroupId").attributeOrNull("Value");
        return group && std::string_view(group) != "-1";
    };
    auto audio = [](const XMLElement& track) { return track.is("AudioTrack"); };
    auto any = [](const XMLElement&) { return true; };

    // The latest clip end among the tracks the filter takes. It is empty when they hold no clip
    // with a readable end, and that, not the absence of tracks, moves the search on to the next
    // wider filter. Grouped stems ending at 60 beside a loose audio track ending at 72 give 60.
    auto endOf = [&](auto&& take) -> std::optional<double> {
        std::optional<double> end;
        for (XMLElement track : tracks.childElements()) {
            if (!take(track))
                continue;
            // Audio tracks keep their arrangement clips under Sample, MIDI tracks under
            // ClipTimeable.
            XMLElement container = track.element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
            if (!container)
                container = track.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
            for (XMLElement clip : container.childElements())
                if (std::optional<double> clipEnd = finiteValue(clip.firstChild("CurrentEnd")))
                    end = end ? std::max(*end, *clipEnd) : *clipEnd;
        }
        return end;
    };
    if (std::optional<double> end = endOf(grouped))
        return *end;
    if (std::optional<double> end = endOf(audio))
        return *end;
    return endOf(any).value_or(0);
}

SongEndStatus checkSongEnd(const XMLElement& root)
{
    const std::vector<ReadLocator> locators = readEndLocators(root);
    std::optional<double> songEnd;
    // The latest SONG END is the one judged: with two at 100 and 200, 200 is taken and the one at
    // 100 goes unreported.
    for (const ReadLocator& locator : locators)
        if (isSongEnd(locator.name))
            songEnd = songEnd ? std::max(*songEnd, locator.beat) : locator.beat;

    if (songEnd) {
        std::vector<Cue> later;
        for (const ReadLocator& locator : locators)
            if (locator.beat > *songEnd + kSameBeat)
                later.push_back({ locator.beat, locator.name });
        if (later.empty())
            return SongEndStatus::ok(*songEnd);
        sortCuesByBeat(later);
        QStringList texts;
        for (const Cue& cue : later)
            texts << cue.name + QStringLiteral(" at ") + numberText(cue.beat);
        return SongEndStatus::notLast(*songEnd, texts);
    }

    const ReadLocator* last = nullptr;
    // The strict comparison keeps the first in the document when several share the last beat, so a
    // STOP listed after another locator on that beat is not seen as trailing.
    for (const ReadLocator& locator : locators)
        if (!last || locator.beat > last->beat)
            last = &locator;
    std::optional<double> trailingStop;
    if (last && isStop(last->name))
        trailingStop = last->beat;
    return SongEndStatus::missing(audioEndBeat(root), trailingStop);
}

std::optional<QString> ensureSongEnd(const XMLElement& root)
{
    XMLElement liveSet = root.firstChild("LiveSet");
    if (!liveSet)
        return std::nullopt;
    const SongEndStatus status = checkSongEnd(root);
    // A SONG END with locators after it is left alone here; only a set without one is changed.
    if (status.kind != SongEndStatus::Kind::missing)
        return std::nullopt;

    // Live nests Locators inside Locators, so whichever level is absent is created before anything
    // is added.
    XMLElement inner = liveSet.element("Locators/Locators");
    if (!inner) {
        XMLElement outer = liveSet.firstChild("Locators");
        if (!outer)
            outer = liveSet.addChild("Locators");
        inner = outer.addChild("Locators");
    }

    if (status.trailingStop) {
        // The status carries only the beat, so the element is looked up again. The name is checked
        // as well because another locator may share that beat.
        for (XMLElement locator : inner.children("Locator")) {
            const std::optional<double> beat = finiteValue(locator.firstChild("Time"));
            if (!beat || std::fabs(*beat - *status.trailingStop) >= kSameBeat)
                continue;
            if (!isStop(tressom::qs(locator.firstChild("Name").attributeOrNull("Value"))))
                continue;
            locator.firstChild("Name").setAttribute("Value", tressom::ss(kSongEnd));
            return QStringLiteral("STOP at ") + numberText(*status.trailingStop) + QStringLiteral(" renamed SONG END");
        }
    }

    // The new Id must not collide with one in use: Ids 3 and 7 give 8, and no readable Id gives 0.
    std::optional<int64_t> highest;
    for (XMLElement locator : inner.children("Locator"))
        if (const char* id = locator.attributeOrNull("Id"))
            if (std::optional<int64_t> value = tressom::parseInt64(std::string_view(id)))
                highest = highest ? std::max(*highest, *value) : *value;
    // An Id at the top of the range stays there rather than wrapping round.
    int64_t nextId = !highest ? 0 : *highest == std::numeric_limits<int64_t>::max() ? *highest : *highest + 1;
    addLocator(kSongEnd, nextId, inner, status.audioEnd);
    return QStringLiteral("SONG END added at ") + numberText(status.audioEnd) + QStringLiteral(", the end of the audio");
}

} // namespace TemplateSongBuilder
