#pragma once
// Building a song's card from its Live set: the set is opened once and every reader works on
// the same document; the user's choices (arrangements, voice, guides, tags, colour) are carried
// over from the card the song already has; the card is written and returned. The set file is
// never saved.
#include "build/SetlistLanes.h"
#include "card/SongCard.h"
#include "document/XMLElement.h"
#include "sound/GuideCueScan.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

// The choices a caller passes; empty texts and absent values mean "not given".
struct CardBuildOptions {
    QString voice;
    std::optional<bool> loopGuide;
    std::optional<bool> jumpGuide;
    // Stored unchanged, also when empty.
    QString updated;
    QString source;
    QString sourceSig;
    std::optional<QStringList> tags;
    std::optional<bool> tagsInTitle;
};

// One cue sample of a guide family: (cue name, sample file).
using CueSample = std::pair<QString, QString>;

// The guide sample pack of the User Library as the card build uses it: its families (for the
// family choice) and each family's cues with their sample files.
class CardGuidePack : public GuideCueScan::FamilyCues {
public:
    // The family's cues sorted by cue name; empty for a family the pack does not have.
    virtual std::vector<CueSample> cueList(const QString& family) const = 0;
    // The names of cueList.
    QStringList cueNames(const QString& family) const override;
};

// The operations of neighbouring subsystems that the card build calls, so tests (and those
// subsystems once they exist) can supply them.
struct CardBuildServices {
    using CueDetector = std::function<std::vector<float>(const QString& guideRecording,
        const std::vector<std::pair<double, double>>& tempoPoints, const std::vector<std::pair<double, QString>>& clips,
        const std::vector<CueSample>& cueList, const CardGuidePack* pack, const QString& family, double window,
        double threshold)>;

    // Whether the set is a MultiTracks download.
    std::function<bool(const QString& setPath)> isMultiTracksSet;
    // The set's control lanes; nothing when it has no LiveSet or no Tracks.
    std::function<std::optional<std::vector<SetlistLanes::ControlLane>>(const XMLElement& root)> controlLanes;
    // The guide pack built from a "Guide Samples" folder; null when the folder holds no samples.
    // The standard one finds no pack until the guide sample library exists, so the guide family
    // is the voice and no cue is confirmed.
    std::function<std::shared_ptr<const CardGuidePack>(const QString& guideSamplesFolder)> guidePack;
    // The song's guide recording beside its set, or nothing.
    std::function<std::optional<QString>(const QString& setPath)> guideAudioURL;
    // One score per guide clip, in clip order: above 0 when the clip's cue was heard near the
    // clip in the recording. The standard one hears nothing (all zeros) until the cue analysis
    // exists.
    CueDetector detectCues;

    static CardBuildServices standard();
};

// The card of a song's set, written to the song's card file. A set that cannot be read gives
// the card the song already has (unchanged, nothing written) or, without one, an empty card of
// version 0 (nothing written). Running out of memory throws DocumentError (kind memory).
SongCard buildCard(const QString& setPath, const CardBuildOptions& options = {});
SongCard buildCard(const QString& setPath, const CardBuildOptions& options, const CardBuildServices& services);

} // namespace TemplateSongBuilder
