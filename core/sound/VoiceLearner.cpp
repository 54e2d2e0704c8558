/*
 * Collects new recordings of a guide voice's cues from finished songs and adds them to the family
 * as alternate references. For each song folder, learn takes the first ranked set, scores its
 * guide clips against the family, splits the guide audio into phrases and hands both to teach.
 * There, cues that scored high claim their phrases, and each remaining cue is paired with the
 * nearest unclaimed phrase, which is saved unless the family already knows it or the cue is full.
 * Saved references stay on disk between songs, so the order of songs can affect what is learned.
 */
#include "sound/VoiceLearner.h"

#include "document/ALSDocument.h"
#include "document/MasterTrackReaders.h"
#include "document/SectionClips.h"
#include "document/SectionKinds.h"
#include "document/TempoMap.h"
#include "document/UserLibrary.h"
#include "foundation/RemoveTree.h"
#include "library/LibraryScanner.h"
#include "library/SongFolderLayout.h"
#include "sound/AltReferences.h"
#include "sound/GuideCueMatcher.h"
#include "sound/GuideCueScan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cmath>
#include <exception>

namespace VoiceLearner {

namespace {

// Used twice: as the score from which a cue counts as recognised, and as the match threshold that
// decides whether a phrase is already known.
constexpr float kConfirmed = 0.93f;
// In beats, not seconds, so the reach in time shrinks as the tempo rises.
constexpr double kPhraseReach = 1.0;
constexpr double kSpacing = 0.5;
constexpr double kWindowBeats = 4.0;
// Lower than kConfirmed, so a cue scored 0.85 passes this value and is still treated as
// unconfirmed.
constexpr float kScanThreshold = 0.8f;

QString uuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// Each call makes a folder with a fresh name, so runs at the same time do not share files. The
// caller must hand it to removeFolder.
QString newWorkFolder()
{
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("voicelearner-") + uuidText());
    QDir().mkpath(folder);
    return folder;
}

// The learner's own folder in the temporary folder; a link found in its place goes as a link.
void removeFolder(const QString& folder) { tressom::removeWorkFolder(tressom::OwnedFolder::workFolder(folder)); }

bool isConfirmed(float score) { return score >= kConfirmed; }
// Not quite the negation of isConfirmed: a NaN score fails both tests, so such a cue neither
// claims a phrase nor teaches one.
bool isUnconfirmed(float score) { return score < kConfirmed; }

// A reference that yields no mel data is left out, so the result can be shorter than the list, or
// empty.
std::vector<GuideCueMatcher::CueTemplate> templatesOf(const QStringList& references, const QString& name)
{
    std::vector<GuideCueMatcher::CueTemplate> templates;
    for (const QString& path : references)
        if (std::optional<std::vector<float>> mel = GuideCueMatcher::templateMel(path))
            templates.push_back({ name, std::move(*mel) });
    return templates;
}

} // namespace

// Returns an index into phrases, judged by phrase starts converted to beats. For a cue at beat 16
// and phrases starting at 15.25 and 16.5, the distances are 0.75 and 0.5, so the second wins.
std::optional<int> nearestPhrase(const std::vector<GuideSlicer::Phrase>& phrases, const BeatConverter& toBeats, double beat)
{
    std::optional<int> best;
    double bestDistance = 0;
    for (size_t p = 0; p < phrases.size(); ++p) {
        const double distance = std::fabs(toBeats(phrases[p].start) - beat);
        // Written as a negation so that a NaN distance is dropped too; with a plain "greater than"
        // test it could become the first best.
        if (!(distance <= kPhraseReach))
            continue;
        // The strict comparison keeps the earlier phrase on a tie.
        if (!best || distance < bestDistance) {
            best = int(p);
            bestDistance = distance;
        }
    }
    return best;
}

TeachResult teach(const QString& guide, const std::vector<GuideSlicer::Phrase>& phrases, const BeatConverter& toBeats,
    const std::vector<ScoredCue>& cues, const QString& family, const GuidePack::Pack& pack, const std::optional<QSet<int>>& only,
    bool sectionsOnly, int maxPerCue, const QString& userLibrary, bool save, const std::optional<QString>& workFolder)
{
    // Claims are gathered over all cues first, even those outside only, so a confirmed cue late in
    // the list still keeps its phrase from an unconfirmed one before it.
    QSet<int> claimed;
    for (const ScoredCue& cue : cues)
        if (isConfirmed(cue.score))
            if (const std::optional<int> p = nearestPhrase(phrases, toBeats, cue.beat))
                claimed.insert(*p);

    const QString work = workFolder ? *workFolder : newWorkFolder();
    if (workFolder)
        QDir().mkpath(work);

    TeachResult result;
    for (size_t i = 0; i < cues.size(); ++i) {
        const ScoredCue& cue = cues[i];
        if (!isUnconfirmed(cue.score))
            continue;
        // The set holds indexes into cues. No set means every cue, an empty set means none.
        if (only && !only->contains(int(i)))
            continue;
        const QString canonical = pack.canonicalCueName(cue.name, family);
        if (sectionsOnly) {
            const QString kind = TemplateSongBuilder::canonicalSectionKind(canonical);
            if (kind.isEmpty() || kind == QLatin1String("COUNT-IN"))
                continue;
        }
        // A cue dropped here enters none of the tallies, so learned, alreadyKnown and capped can
        // add up to less than the number of unconfirmed cues.
        const std::optional<int> p = nearestPhrase(phrases, toBeats, cue.beat);
        if (!p || claimed.contains(*p))
            continue;
        const GuideSlicer::Phrase& phrase = phrases[size_t(*p)];

        const QString candidate = QDir(work).filePath(uuidText() + QStringLiteral(".wav"));
        try {
            GuideSlicer::writeSlice(guide, candidate, phrase.start, phrase.end);
        } catch (const std::exception&) {
            // No candidate: no fingerprint below, so the phrase counts as new.
        }

        const QString folderName = GuidePack::altReferenceFolderName(canonical);
        QStringList known;
        // Listed again for each cue, so references saved earlier in this call can be compared and
        // counted too. With save off, teach adds nothing to the family.
        for (const auto& [cueFolder, url] : GuidePack::altReferences(family, userLibrary))
            if (cueFolder == folderName)
                known << url;
        QStringList references;
        // The stock sample takes part in the comparison but not in the count against maxPerCue,
        // which looks at known alone.
        if (const std::optional<QString> stock = pack.sampleURL(canonical, family))
            references << *stock;
        references << known;

        bool matched = false;
        if (const std::optional<GuideCueMatcher::GuideFingerprint> print = GuideCueMatcher::fingerprint(candidate))
            matched = !GuideCueMatcher::match(*print, templatesOf(references, canonical), nullptr, kConfirmed, kSpacing).empty();

        // Known is tested before the limit, so a familiar phrase counts as alreadyKnown even when
        // the cue is full. With maxPerCue 3 and three references on disk, a new phrase is capped.
        if (matched) {
            ++result.alreadyKnown;
        } else if (known.size() >= maxPerCue) {
            ++result.capped;
        } else {
            if (save) {
                try {
                    // Cut from the guide itself with the same bounds as the candidate, which
                    // serves only for the comparison.
                    GuidePack::saveAltReference(family, canonical, guide, userLibrary, phrase.start, phrase.end);
                } catch (const std::exception&) {
                    // Counted all the same: the phrase was new to the family.
                }
            }
            ++result.learned;
            ++result.perCue[canonical.toUpper()];
        }
        QFile::remove(candidate);
    }

    // A folder passed in belongs to the caller and stays, so learn can use one folder for all
    // songs.
    if (!workFolder)
        removeFolder(work);
    return result;
}

Summary learn(const QString& songsFolder, const QString& family, bool sectionsOnly, int maxPerCue, bool save,
    const QString& userLibrary, const Progress& progress)
{
    const QString samples = QDir(GuidePack::dataFolder(userLibrary)).filePath(QStringLiteral("Guide Samples"));
    const std::optional<GuidePack::Pack> pack0 = GuidePack::init(samples);
    // Without a pack there is nothing to compare with; the summary is empty and progress is never
    // called.
    if (!pack0)
        return {};

    QStringList songs;
    // Hidden folders are listed on purpose and only dot names dropped, so a folder hidden by an
    // attribute alone still counts as a song.
    for (const QFileInfo& entry : QDir(songsFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        if (entry.isDir() && !entry.fileName().startsWith(QLatin1Char('.')))
            songs << entry.filePath();
    SongLayout::sortByFileName(songs);

    const QString work = newWorkFolder();
    Summary summary;
    const int n = int(songs.size());
    for (int i = 0; i < n; ++i) {
        const QString& folder = songs[i];
        const QString name = QFileInfo(folder).fileName();
        // Called before the song is examined, so songs that are skipped below are reported as
        // well.
        if (progress)
            progress(i, n, name);
        try {
            const QStringList sets = LibraryScanner::rankedSessions(folder);
            if (sets.isEmpty())
                continue;
            const QString set = sets.front();
            ALSDocument document(set);
            const XMLElement root = document.root();
            if (!root)
                continue;
            const std::optional<QString> guide = GuideCueScan::guideAudioURL(set);
            if (!guide)
                continue;
            const std::vector<std::pair<double, QString>> clips = TemplateSongBuilder::clipStartsAndNames(root, QStringLiteral("+GUIDE"));
            if (clips.empty())
                continue;
            std::vector<std::pair<double, double>> tempo;
            for (const TemplateSongBuilder::TempoEvent& event : TemplateSongBuilder::readTempoEvents(root))
                tempo.emplace_back(event.time, event.bpm);
            // Opened anew for each song to read the samples folder as it is now; the pack from the
            // start stands in when that fails.
            const std::optional<GuidePack::Pack> songPack = GuidePack::init(samples);
            const GuidePack::Pack& pack = songPack ? *songPack : *pack0;

            const std::vector<float> scores = GuideCueScan::detectCues(*guide, tempo, clips, pack.cueList(family), &pack, family,
                kWindowBeats, kScanThreshold);
            const std::vector<GuideSlicer::Phrase> phrases = GuideSlicer::detectPhrases(*guide, GuideSlicer::PhraseSettings {});
            std::vector<ScoredCue> cues;
            int unconfirmed = 0;
            for (size_t c = 0; c < clips.size(); ++c) {
                // Scores are paired with clips by index. A clip without a score gets 0 and so
                // counts as unconfirmed.
                const float score = c < scores.size() ? scores[c] : 0.0f;
                cues.push_back({ clips[c].first, clips[c].second, score });
                if (isUnconfirmed(score))
                    ++unconfirmed;
            }
            // The beats come from the same tempo list the scan used, so phrase starts and clip
            // positions share one time scale.
            const TeachResult r = teach(*guide, phrases,
                [&](double seconds) { return TemplateSongBuilder::beatAtSeconds(tempo, seconds); }, cues, family, pack, std::nullopt,
                sectionsOnly, maxPerCue, userLibrary, save, work);
            summary.learned += r.learned;
            summary.alreadyKnown += r.alreadyKnown;
            summary.capped += r.capped;
            for (auto it = r.perCue.constBegin(); it != r.perCue.constEnd(); ++it)
                summary.perCue[it.key()] += it.value();
            // A song whose new phrases were all capped is not listed, though its capped count is
            // in the totals.
            if (r.learned > 0 || r.alreadyKnown > 0) {
                summary.touched << set;
                summary.songs.push_back({ name, int(clips.size()), unconfirmed, r.learned, r.alreadyKnown });
            }
        } catch (const std::exception&) {
            // An unreadable set skips its song.
        }
    }
    // The closing call has index equal to count and an empty name; it comes even when there were
    // no songs.
    if (progress)
        progress(n, n, QString());
    removeFolder(work);
    return summary;
}

} // namespace VoiceLearner
