#pragma once
// A guide lane's arrangement rebuilt from a song's sections and cue entries: copies of the lane's
// session clips a quarter beat long at each place, recordings without a clip given a pad of the
// lane's drum rack and a clip of their own, every clip coloured by its cue group. The guide test
// set plays every cue of the tracks template's guide lane once through the same writer.
#include "document/LaneToolkit.h"
#include "document/LiveVersion.h"
#include "document/SectionNames.h"
#include "document/XMLElement.h"
#include "lanes/GuideEntry.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/SoundLibrary.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace TemplateSongBuilder {

// A section start in beats and its name.
struct SectionRecord {
    double beat = 0;
    QString name;
};


// The lane's session MIDI clips by name as written, the first clip of each name; clips without a
// Name are passed over.
CueClipMap sessionClipNames(const XMLElement& track);

// Bar starts from 0 up to the limit across the meter points (4/4 without points); a meter change
// restarts the bar count.
std::vector<double> barStarts(std::vector<MeterPoint> points, double limit);
// The last bar start before the beat; without one, one bar of the first point's meter before the
// beat, not below 0.
double previousBarStart(const std::vector<MeterPoint>& points, double beat, double endBeat);

// Trimmed, upper-cased, a final run of white space and digits cut off.
QString cueGroupKey(const QString& name);
// The colour of the first group that lists the cue.
std::optional<int> cueGroupColor(const QString& name, const std::vector<SoundLibrary::CueGroup>& groups);

// The recordings of the guide test set, in the order they are placed after the lane's own cues.
using CueRecordings = std::vector<GuidePack::CueSample>;

// Writes a set that plays every cue of the template's "+GUIDE" lane once, two beats apart from
// beat 4, then the recordings; returns the path written. Missing samples are relinked to the
// voice (the User Library's default voice when empty) and the blank tempo file, and a Live 11
// set is brought into Live 11's form. Throws DocumentError and BuildError.
QString buildGuideTestSet(const QString& templatePath, const QString& outputPath, const CueRecordings& recordings,
    LiveVersion version = LiveVersion::live12);
QString buildGuideTestSet(const QString& templatePath, const QString& outputPath, const CueRecordings& recordings,
    LiveVersion version, const QString& userLibrary, const QString& voice);

} // namespace TemplateSongBuilder
