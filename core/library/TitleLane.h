#pragma once
// The clips of a built set's title lane (tracks named "SONG TITLE…" or "SONG NAME…"), indexed
// once by start so each song's clips are found by binary search, not by a walk of the lane.
#include "document/XMLElement.h"

#include <QString>
#include <functional>
#include <vector>

namespace SetTitles {

// How far before a song's start or end a title clip is still taken as its own.
inline constexpr double kLaneSlack = 0.001;

class TitleLane {
public:
    explicit TitleLane(const XMLElement& root);
    // Clips with a Name child whose start reads as x with from <= x < to, by start.
    void forEachIn(double from, double to, const std::function<void(const XMLElement& clip)>& visit) const;

private:
    struct Clip {
        double start;
        XMLElement element;
    };
    std::vector<Clip> m_clips;
};

QString clipName(const XMLElement& clip);
// Sets the Name child's Value, XML-safe; false when there is no Name child.
bool setClipName(const XMLElement& element, const QString& name);

} // namespace SetTitles
