#pragma once
// The guide and click refresh of a finished build: every "+GUIDE", "+LOOPGUIDE" and "CLICK" lane
// gets fresh copies of the tracks template's devices, the guide racks are filled with the user's
// guide voice, and the guide samples, Simpler volumes and click pads are set from the sound
// library. Cue names spelled in another guide family are brought to the voice's spelling first.
#include "document/XMLElement.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/SoundLibrary.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <vector>

class ALSDocument;

namespace TemplateSongBuilder {

struct RackCue {
    QString name;
    QString url;
    int64_t g = 0;
    int64_t c = 0;
    int64_t v = 0;
    int color = 13;
};

// Where the refresh reads from; the defaults are the User Library and the shipped template.
struct GuideRefreshSources {
    QString userLibrary;
    QString tracksTemplate;
    static GuideRefreshSources standard();
};

// Returns how many lanes had their devices replaced; 0 leaves the set unchanged.
int64_t updateGuideRacks(ALSDocument& doc, const QString& voice, const QStringList& padOrder,
    const std::map<QString, QString>& clickPadFamilies, const std::map<QString, int>& clickPitches,
    const std::map<QString, bool>& clickPadMutes, const QStringList& families);
int64_t updateGuideRacks(ALSDocument& doc, const QString& voice, const QStringList& padOrder,
    const std::map<QString, QString>& clickPadFamilies, const std::map<QString, int>& clickPitches,
    const std::map<QString, bool>& clickPadMutes, const QStringList& families, const GuideRefreshSources& sources);

// The lane's automation envelopes whose target is no longer an element of the lane leave with
// it (a device replaced takes its parameters away).
void dropDanglingEnvelopes(const XMLElement& lane);

// Fills the guide drum racks with the voice's cues; returns how many rack lanes it handled.
int64_t fillGuideDrumRacks(ALSDocument& doc, const GuidePack::Pack& pack, const QString& voice,
    const std::vector<SoundLibrary::CueGroup>& cueGroups, const QString& userLibrary);

// The trailing number after white space ("Verse 12" is 12); 0 otherwise.
int64_t variantNumber(const QString& name);
void sortGuideCues(std::vector<RackCue>& cues);
void setClipName(const XMLElement& element, const QString& name);
void setClipColor(const XMLElement& element, int color);
XMLElement clipSlotHolder(const XMLElement& slot);

// Rewrites section and guide clip names and section locators spelled in another family's words
// to the voice's spelling; returns how many names changed.
int64_t translateGuideCueNames(const XMLElement& root, const QStringList& families, const QString& voice,
    const GuidePack::Pack& pack);
QString cueNameInVoice(const QString& name, const QStringList& otherFamilies, const GuidePack::Pack& pack, const QString& voice);

} // namespace TemplateSongBuilder
