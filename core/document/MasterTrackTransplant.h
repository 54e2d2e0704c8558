#pragma once
// Live 11 cannot open a Live 12 "MainTrack", not even renamed: the transplant replaces it with
// the native Live 11 master track of the shipped skeleton set, carrying over what it can (mixer
// values, tempo and meter automation, output routing, colour). A set built for Live 12 from a
// Live 10 or 11 set gets the native "MainTrack" of the Live 12 skeleton the same way.
#include "document/LiveVersion.h"
#include "document/XMLElement.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

class ALSDocument;

namespace MasterTrackTransplant {

// A failure of the transplant: domain "MasterTrackTransplant", a code and a description.
class TransplantError : public std::runtime_error {
public:
    enum Code : int {
        noSkeletonMaster = 1, // "Skeleton11 has no <MasterTrack> to transplant"
        noMixer = 2,          // "a master track has no Mixer"
        noSkeletonMain = 3,   // "Skeleton has no <MainTrack> to transplant"
    };
    explicit TransplantError(Code code);

    static const char* domain() { return "MasterTrackTransplant"; }
    int code() const { return m_code; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    int m_code;
};

// Elements whose Ids are list positions rather than pointees; a copy keeps them.
const std::vector<const char*>& keptIdElements();

// The shipped skeleton set of the target ("Skeleton11.als" for Live 11, "Skeleton.als" for
// Live 12, among the core resources; a missing resource stops the process).
QString defaultSkeletonLocation(LiveVersion target = LiveVersion::live11);

// Replaces the LiveSet's MainTrack of the document with a renumbered copy of the skeleton's
// MasterTrack whose Pan, Volume, Tempo (and its modulation), TimeSignature and CrossFade targets
// keep the Ids 3, 5, 8 (9), 10 and 13 that Live always gives them; returns the report lines, or nothing when there is no MainTrack (the skeleton is
// then not read). Throws TransplantError, or DocumentError when the skeleton cannot be loaded;
// the set is unchanged on every failure. The skeleton defaults to defaultSkeletonLocation().
QStringList transplant(ALSDocument& document, const std::optional<QString>& skeletonLocation = std::nullopt);
// The same for the target: for Live 12 a Live 10 or 11 "MasterTrack" becomes the native
// "MainTrack" of the Live 12 skeleton (reported as "transplanted <MasterTrack> into a native
// Live 12 <MainTrack>"); nothing when the set has no MasterTrack.
QStringList transplant(ALSDocument& document, LiveVersion target, const std::optional<QString>& skeletonLocation = std::nullopt);

// Gives the element and everything below it fresh Ids from `nextId` (advanced), recording
// old → new in `idMap`. Ids of "0" and of the kept elements stay.
void renumberIds(const XMLElement& element, int64_t& nextId, std::unordered_map<std::string, std::string>& idMap);

} // namespace MasterTrackTransplant
