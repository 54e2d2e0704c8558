#pragma once
// Building a song's card from its Live set: the set is opened once and every reader works on
// the same document; the user's choices (arrangements, voice, guides, tags, colour) are carried
// over from the card the song already has; the card is written and returned. The set file is
// never saved.
#include "card/SongCard.h"
#include "document/ControlLanes.h"
#include "document/XMLElement.h"
#include "sound/GuideCueScan.h"
#include "sound/GuideSampleLibrary.h"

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

// One cue sample of a guide family: its cue name and sample file.
using CueSample = GuidePack::CueSample;

// The operations of neighbouring subsystems that the card build calls, so tests (and those
// subsystems once they exist) can supply them.
struct CardBuildServices {
    using CueDetector = std::function<std::vector<float>(const QString& guideRecording,
        const std::vector<std::pair<double, double>>& tempoPoints, const std::vector<std::pair<double, QString>>& clips,
        const std::vector<CueSample>& cueList, const GuidePack::Pack* pack, const QString& family, double window,
        double threshold)>;

    // Whether the set is a MultiTracks download.
    std::function<bool(const QString& setPath)> isMultiTracksSet;
    // The set's control lanes; nothing when it has no LiveSet or no Tracks.
    std::function<std::optional<std::vector<SetlistLanes::ControlLane>>(const XMLElement& root)> controlLanes;
    // The guide pack built from a "Guide Samples" folder; nothing when the folder holds no
    // samples, and then the guide family is the voice and no cue is confirmed.
    std::function<std::optional<GuidePack::Pack>(const QString& guideSamplesFolder)> guidePack;
    // The song's guide recording beside its set, or nothing.
    std::function<std::optional<QString>(const QString& setPath)> guideAudioURL;
    // One score per guide clip, in clip order: above 0 when the clip's cue was heard near the
    // clip in the recording (GuideCueScan::detectCues).
    CueDetector detectCues;

    static CardBuildServices standard();
};

// What a card build did with the card file, for the caller to show.
struct CardBuildReport {
    bool written = false;
    // Why the card was not written, when it was built but could not be.
    QString error;
    // Card files that existed but did not read: kept beside themselves under these names.
    QStringList keptAside;
    // One line per thing worth telling: each card kept aside, a failed write.
    QStringList lines() const;
};

// The card of a song's set, written to the song's card file under the card's lock. A set that
// cannot be read gives the card the song already has (unchanged, nothing written) or, without
// one, an empty card of version 0 (nothing written). A card file that exists but does not read
// is never overwritten: it is moved aside first, and the report says where. Running out of
// memory throws DocumentError (kind memory).
SongCard buildCard(const QString& setPath, const CardBuildOptions& options = {});
SongCard buildCard(const QString& setPath, const CardBuildOptions& options, const CardBuildServices& services,
    CardBuildReport* report = nullptr);

} // namespace TemplateSongBuilder
