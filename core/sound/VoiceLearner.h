#pragma once
// Teaching a guide family the voice of the guide stems of existing songs: where the family's
// recordings do not confirm a cue of a song's guide-cue lane, the spoken phrase at that place is
// cut out of the guide stem and kept as an alternative recording of the cue, unless it matches
// one the cue already has or the cue has its maximum. Synchronous, heavy on audio; nothing cached.
#include "sound/GuideSampleLibrary.h"
#include "sound/GuideSlicer.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace VoiceLearner {

struct SongResult {
    QString song;
    int cues = 0;
    int unconfirmed = 0;
    int learned = 0;
    int alreadyKnown = 0;
    friend bool operator==(const SongResult&, const SongResult&) = default;
};

struct TeachResult {
    // New phrases (written as alternative recordings when saving, whether or not that worked).
    int learned = 0;
    // Phrases that matched one of the cue's known recordings.
    int alreadyKnown = 0;
    // New phrases of cues that already had the maximum of alternative recordings.
    int capped = 0;
    // Canonical cue name upper-cased -> times learned.
    QHash<QString, int> perCue;
};

struct Summary {
    // Songs that learned or already knew a cue, in processing order.
    std::vector<SongResult> songs;
    int learned = 0;
    int alreadyKnown = 0;
    int capped = 0;
    QHash<QString, int> perCue;
    // The set file of every song in `songs`.
    QStringList touched;
};

// A guide-cue lane's clip with the confidence that the guide speaks it there.
struct ScoredCue {
    double beat = 0;
    QString name;
    float score = 0;
};

using BeatConverter = std::function<double(double seconds)>;
// (songs done, song count, song folder name).
using Progress = std::function<void(int done, int count, const QString& song)>;

// The phrase whose start lies nearest the beat, within 1 beat (ends included); the earlier of
// equally near ones.
std::optional<int> nearestPhrase(const std::vector<GuideSlicer::Phrase>& phrases, const BeatConverter& toBeats, double beat);

// The cues below 0.93 of one guide stem whose phrase no confirmed cue claims; `only` limits
// them to those positions. Without a work folder one is made in the temporary folder and
// removed afterwards.
TeachResult teach(const QString& guide, const std::vector<GuideSlicer::Phrase>& phrases, const BeatConverter& toBeats,
    const std::vector<ScoredCue>& cues, const QString& family, const GuidePack::Pack& pack, const std::optional<QSet<int>>& only,
    bool sectionsOnly, int maxPerCue, const QString& userLibrary, bool save, const std::optional<QString>& workFolder);

// Every song folder (not hidden) of the songs folder, by file name: its best set's "+GUIDE"
// lane scored over its guide stem, then taught. A song that cannot be read is skipped.
Summary learn(const QString& songsFolder, const QString& family, bool sectionsOnly, int maxPerCue, bool save,
    const QString& userLibrary, const Progress& progress = {});

} // namespace VoiceLearner
