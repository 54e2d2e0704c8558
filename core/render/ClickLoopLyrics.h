#pragma once
// What the lyric lanes show while a click loop plays: an imported chart (one clip per chart
// lane, lanes created when the set lacks them, or one clip on every lyric lane), or another
// song's lyrics laid out along one of its arrangements.
#include "document/SectionRecords.h"
#include "document/XMLElement.h"
#include "render/RenderPlan.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace ArrangementRenderer {

// What one lyric lane is to show.
struct LaneText {
    QString laneName;
    QString text;
    friend bool operator==(const LaneText&, const LaneText&) = default;
};

// The "Lyrics +LYRICS" track of the tracks template that new lyric lanes are made from, read on
// first need and then kept: one render reads the template once however many lanes it makes.
class LyricLaneModel {
public:
    // The tracks template among the core resources.
    LyricLaneModel();
    explicit LyricLaneModel(QString templatePath);

    // The model track's XML text; nothing when the template cannot be read or lacks the track.
    const std::optional<std::string>& trackXml();

private:
    std::optional<QString> m_templatePath;
    bool m_read = false;
    std::optional<std::string> m_trackXml;
};

// Per lyric lane of the set at `setPath` (that has any lyrics), its name and the lyrics of the
// listed map sections in arrangement order (every section in map order when the arrangement
// lists none). Click loops, loops, count-ins and trims play no part. An unreadable set gives
// nothing.
std::vector<LaneText> songLyricLanes(const QString& setPath,
    const std::vector<TemplateSongBuilder::ArrangedSection>& sections);

// The set's track whose name holds "+LYRICS" in any case and whose key ("Chords [alt] +lyrics"
// -> "chords") is the chart lane's; else a new top-level lane made from the model, named after
// the chart lane, with no clips, one send per return (off when added), one clip slot per scene,
// fresh Ids, playing to the main output, inserted before the first group track (before the
// returns when there is none). Nothing when there is no track list or no model.
XMLElement chartLyricLane(XMLElement root, const TemplateSongBuilder::LoopLyrics::ChartLane& lane, LyricLaneModel& model);
XMLElement chartLyricLane(XMLElement root, const TemplateSongBuilder::LoopLyrics::ChartLane& lane);

// One clip over every click loop of the plan that carries loop lyrics, on its lanes.
void writeClickLoopLyrics(XMLElement root, const Plan& plan);

} // namespace ArrangementRenderer
