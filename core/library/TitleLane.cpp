/*
 * Collects the clips of the title-lane tracks into one list sorted by start, then answers range
 * queries on it by binary search. The constructor makes the one walk of the set, and forEachIn
 * relies on the order it leaves. The two free functions read and write a Name child's value, and
 * the override pass uses them on locators as well.
 */
#include "library/TitleLane.h"

#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>

namespace SetTitles {

TitleLane::TitleLane(const XMLElement& root)
{
    const XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
    if (!tracks)
        return;
    for (const XMLElement& track : tracks.childElements()) {
        // Upper-cased first, so "Song Title" matches too; a track without a name gives empty text
        // and is skipped.
        const QString name = tressom::qs(ALSMerger::effectiveName(track).value_or(std::string())).toUpper();
        if (!name.startsWith(QLatin1String("SONG TITLE")) && !name.startsWith(QLatin1String("SONG NAME")))
            continue;
        for (const char* kind : { "MidiClip", "AudioClip" })
            track.forEachDescendant(kind, [&](const XMLElement& clip) {
                const char* start = clip.firstChild("CurrentStart").attributeOrNull("Value");
                const std::optional<double> x = start ? tressom::parseDouble(std::string_view(start)) : std::nullopt;
                // A clip with an unreadable start lies in no range.
                if (x && !std::isnan(*x) && clip.firstChild("Name"))
                    m_clips.push_back({ *x, clip });
            });
    }
    // The binary search in forEachIn needs this order. Clips with equal starts stay as collected.
    std::stable_sort(m_clips.begin(), m_clips.end(), [](const Clip& a, const Clip& b) { return a.start < b.start; });
}

void TitleLane::forEachIn(double from, double to, const std::function<void(const XMLElement& clip)>& visit) const
{
    // With starts 0, 8 and 16 and the range 8 to 16, the search lands on 8 and the loop stops at
    // 16, so adjoining ranges share no clip.
    auto it = std::partition_point(m_clips.begin(), m_clips.end(), [&](const Clip& c) { return c.start < from; });
    for (; it != m_clips.end() && it->start < to; ++it)
        visit(it->element);
}

QString clipName(const XMLElement& clip)
{
    return tressom::qs(clip.firstChild("Name").attributeOrNull("Value"));
}

bool setClipName(const XMLElement& element, const QString& name)
{
    XMLElement child = element.firstChild("Name");
    if (!child)
        return false;
    // Characters XML cannot hold are dropped so the saved set still opens.
    child.setAttribute("Value", tressom::ss(tressom::xmlSafe(name)));
    return true;
}

} // namespace SetTitles
