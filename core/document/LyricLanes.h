#pragma once
// Lyric-lane text: the clip names of "+LYRICS" tracks, holding sections separated by two
// backslashes and lines by one, each section led by a "**NAME**" marker.
#include "document/SectionRecords.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

struct LyricBlock {
    QString heading;
    QStringList lines;
};

// Chart text (chords in square brackets, headings in braces) as lane text of the lyrics, the
// chords or both.
QString lyricLaneText(const QString& chartText, LoopLyrics::ChartContent content);
QString encodeLyricLane(const std::vector<LyricBlock>& blocks);
// "**CHORUS**" for "Chorus +LOOP"; nothing when the heading names no section.
std::optional<QString> lyricLineSection(const QString& heading);
// "Lyrics [Main] +lyrics" -> "lyrics".
QString lyricLaneKey(const QString& name);

} // namespace TemplateSongBuilder
