#pragma once
// The lyric lanes ("+LYRICS" tracks) of a re-cut song: the song's sections as its SECTIONS lane
// marks them, the lyric lines of each section, one clip laid over a span of a lane, and the
// rest-of-lyrics clip: when the arrangement ends looping a section, that clip shows the lyrics
// of the section and of every later section the arrangement leaves out, so the singer can stay
// in the loop and still sing the song to its end.
#include "document/LyricLanes.h"
#include "document/XMLElement.h"
#include "render/ClipWindows.h"
#include "render/RenderPlan.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace pugi {
class xml_document;
}

namespace ArrangementRenderer {

// One section of the song as its SECTIONS lane marks it, in source beats.
struct SectionSpan {
    QString name;
    double start = 0;
    double end = 0;
    friend bool operator==(const SectionSpan&, const SectionSpan&) = default;
};

// The SECTIONS clips (start, name) by start, SONG END left out; each span ends where the next
// begins, the last at `defaultEnd`.
std::vector<SectionSpan> sectionSpans(const std::vector<std::pair<double, QString>>& sectionClips, double defaultEnd);

// Per span, its name and the lines of the clips (sorted by start) that belong to it. A clip
// across a boundary goes to the side holding more of it (a tie to the earlier side), unless
// its first marker says otherwise: "[<]" keeps it with the section before, "[>]" gives it to the
// section after. Markers never reach the lines; lines left empty are dropped.
std::vector<TemplateSongBuilder::LyricBlock> lyricsBySection(const std::vector<ClipStartEndName>& clips,
    const std::vector<SectionSpan>& spans);

// An empty 4/4 MIDI clip of 4 beats at 0, parsed into `holder`; nothing when it does not parse.
std::optional<XMLElement> blankMidiClip(pugi::xml_document& holder);

// Lays one clip named `text` over [start, end) of the track's arrangement: clips starting in
// that span are removed, a clip running into it is cut at its start. The new clip copies the
// lane's first clip, else any MIDI clip of the track, else the blank clip.
void placeLaneClip(XMLElement track, const QString& text, double start, double end);

// The rest-of-lyrics clip over the last played section, on every lyric lane, when that section
// is looped (or a click loop) and asks for it. `lyricClips` and `sectionClips` are read from
// the source before the rewrite.
void writeRestOfLyrics(XMLElement root, const Plan& plan, const std::vector<std::vector<ClipStartEndName>>& lyricClips,
    const std::vector<std::pair<double, QString>>& sectionClips);

} // namespace ArrangementRenderer
