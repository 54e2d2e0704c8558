/*
 * Computes the count-in and section names from the markers, then finds performance cues in the
 * guide recording and fits them around those. Matches against recordings and transcribed words are
 * merged into one list of hits, tied to spoken phrases, turned from seconds into beats through the
 * tempo points and added as cues. With speech on, phrases left over become nameless cues. The
 * order matters, because each step tests its candidates against the cues, hits or phrase starts
 * that earlier steps left.
 */
#include "sound/SectionCuePlacement.h"

#include "document/CueNameSets.h"
#include "document/SectionNames.h"
#include "document/TempoMap.h"
#include "document/TimeSignature.h"
#include "document/TimedOrder.h"
#include "document/UserLibrary.h"
#include "sound/AltReferences.h"
#include "sound/CueWords.h"
#include "sound/GuideCueScan.h"
#include "sound/GuideSlicer.h"
#include "sound/GuideSpeechCues.h"
#include "sound/GuideTranscriber.h"
#include "sound/PerfCueFingerprints.h"
#include "foundation/Numbers.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <optional>

namespace TemplateSongBuilder {

namespace {

using Points = std::vector<std::pair<double, double>>;

using tressom::kSameBeat;
constexpr int64_t kFourFour = 201;
constexpr double kSecondThresholdFloor = 0.92;
constexpr double kAudioApart = 0.6;
constexpr double kSpokenApart = 0.7;
// In seconds. A transcribed name carries only a time, so its hit gets this length; it matters only
// where no phrase is found to supply the end.
constexpr double kSpokenLength = 0.8;
constexpr double kNearSectionBeats = 4;
constexpr double kPhraseReach = 0.3;
constexpr double kPhraseSnap = 1.0;
constexpr double kLateInPhrase = 0.6;
constexpr double kLongestPhraseCue = 2.0;
constexpr double kShortestHit = 0.2;
constexpr double kUnnamedApart = 2.0;
constexpr double kSpeechGap = 3.0;

struct Meter {
    double numerator = 4;
    double denominator = 4;
    // Length in quarter-note beats, the unit of all beat positions here: 6/8 gives 4 * 6 / 8 = 3.
    double bar() const { return 4 * numerator / denominator; }
};

// A corrupt set can hold a meter code that decodes to a zero part; the bar would then be 0 or
// endless and every cue would pile up on one beat, so such a meter counts as 4/4, as the merge
// treats unreadable meters.
Meter meterAt(const std::vector<std::pair<double, int64_t>>& points, double beat)
{
    int64_t code = kFourFour;
    if (!points.empty()) {
        // A beat before the first point takes the first point's meter; 4/4 is assumed only when
        // there are no points at all.
        code = points.front().second;
        // Walks from the back, so the last point at or before the beat wins. This relies on the
        // points being in ascending order of beat.
        for (auto it = points.rbegin(); it != points.rend(); ++it)
            if (it->first <= beat + kSameBeat) {
                code = it->second;
                break;
            }
    }
    const TimeSignature ts = TimeSignature::fromLiveEncoded(code);
    if (ts.numerator <= 0 || ts.denominator <= 0)
        return {};
    return { double(ts.numerator), double(ts.denominator) };
}

// Rounds to the nearest half beat: 3.3 doubles to 6.6, rounds to 7 and gives 3.5.
double halfBeat(double beat) { return std::round(2 * beat) / 2; }

// Accepts a name that is itself a performance word or a translated one, and otherwise asks the
// family's aliases whether it stands for one. The alias step needs both a pack and a family.
bool isPerformanceCue(const QString& name, const QHash<QString, QString>& translated, const GuidePack::Pack* pack,
    const QString& family)
{
    const QString upper = name.toUpper();
    if (performanceCueWords().contains(upper) || translated.contains(upper))
        return true;
    if (pack && !family.isEmpty()) {
        const QString canonical = pack->inverseAliases(family).value(GuidePack::normalizedKey(name)).toUpper();
        // When the canonical form equals the name, the test at the top has already turned that
        // word down, so only a different word is worth checking.
        if (!canonical.isEmpty() && canonical != name && performanceCueWords().contains(canonical))
            return true;
    }
    return false;
}

std::vector<PlacedCue> place(const QString& guide, const Points& tempo, const std::vector<std::pair<double, QString>>& markerList,
    const std::vector<std::pair<double, int64_t>>& meterPoints, bool useSpeech, const std::vector<GuidePack::CueSample>& familyCues,
    float threshold, const std::vector<GuidePack::CueSample>& cueOverride, const QString& language, const GuidePack::Pack* pack,
    const QString& family, const CueProgress& progress)
{
    const auto report = [&](const QString& text, double fraction) {
        if (progress)
            progress(text, fraction);
    };
    report(QStringLiteral("Analyzing guide…"), 0.02);

    struct Marker {
        double beat;
        QString name;
    };
    std::vector<Marker> markers;
    // A marker at beat 0 is dropped because there is no earlier beat on which to speak its name.
    // Non-finite beats must go before the sort, since NaN has no place in an ordering.
    for (const auto& [beat, name] : markerList)
        if (std::isfinite(beat) && beat > kSameBeat && !name.trimmed().isEmpty() && name.toLower() != QLatin1String("count of"))
            markers.push_back({ beat, name });
    sortCuesByBeat(markers);

    std::vector<PlacedCue> cues;
    const QStringList& counts = GuideSpeechCues::countWords();
    if (!markers.empty()) {
        const double first = markers.front().beat;
        const Meter m = meterAt(meterPoints, first);
        const double bar = m.bar();
        // The count-in fills two bars. With the first section at beat 16 in 4/4, the first two
        // words fall on 8 and 10, and the second to fourth words on 13, 14 and 15. Beat 12 stays
        // free for the section's name, which is placed below.
        addPlacedCue(cues, counts[0], first - 2 * bar, std::nullopt, std::nullopt, QStringLiteral("count"), 0, tempo);
        addPlacedCue(cues, counts[1], first - 2 * bar + bar / 2, std::nullopt, std::nullopt, QStringLiteral("count"), 0, tempo);
        // The clamp keeps counts[i - 1] within the first seven words and gives a one-beat meter a
        // count on the second position: 12/8 counts up to seven.
        const int last = int(std::clamp(m.numerator, 2.0, 7.0));
        // One beat of the meter in quarter notes: 0.5 for a denominator of 8. The lower bound of 1
        // keeps the divisor away from zero.
        const double step = 4 / std::max(m.denominator, 1.0);
        for (int i = 2; i <= last; ++i) {
            const double b = first - bar + (i - 1) * step;
            addPlacedCue(cues, counts[i - 1], b, secondsAtBeat(tempo, b), secondsAtBeat(tempo, b + step), QStringLiteral("count"), 0,
                tempo);
        }
    }
    report(QStringLiteral("Placing section cues…"), 0.05);

    QStringList labels;
    for (size_t k = 0; k < markers.size(); ++k) {
        const QString label = sameSectionName(markers[k].name, familyCues);
        labels << label;
        // The meter is read slightly before the marker to get the bar that ends there, not the one
        // that starts there. If 3/4 ends at beat 12, the name goes to 12 - 3 = 9. This holds as
        // long as kSameBeat is smaller than the 0.001 taken off.
        const double b = markers[k].beat - meterAt(meterPoints, markers[k].beat - 0.001).bar();
        if (k > 0) {
            addPlacedCue(cues, label, b, std::nullopt, std::nullopt, QStringLiteral("section"), 0, tempo);
        } else {
            // The first name shares its bar with the counts, so it gets a span of one meter beat,
            // which ends where the next count begins if the meter does not change at the marker.
            // Later names pass no times.
            const double step = 4 / std::max(meterAt(meterPoints, b).denominator, 1.0);
            addPlacedCue(cues, label, b, secondsAtBeat(tempo, b), secondsAtBeat(tempo, b + step), QStringLiteral("section"), 0, tempo);
        }
    }
    // Taken before any heard cue is added, so placeHits keeps clear of the count and section beats
    // only. Cues it adds itself do not extend this list.
    std::vector<double> reserved;
    for (const PlacedCue& cue : cues)
        reserved.push_back(cue.beat);

    // Reference recordings: the family's performance cues, its alternative recordings that are
    // not copies of shipped templates, and the shipped templates of performance cues.
    const QHash<QString, QString> translated = translatedCueWords(language);
    std::vector<std::pair<QString, QString>> references;
    // A non-empty override replaces the family's cues as a whole; the two lists are not merged.
    for (const GuidePack::CueSample& cue : cueOverride.empty() ? familyCues : cueOverride)
        if (isPerformanceCue(cue.name, translated, pack, family))
            references.emplace_back(cue.name, cue.url);
    if (!family.isEmpty()) {
        for (const auto& [name, url] : GuidePack::altReferences(family, GuidePack::userLibraryURL())) {
            if (!isPerformanceCue(name, translated, pack, family))
                continue;
            // A recording that yields no template cannot be compared with the shipped keys, so it
            // stays in as a reference.
            if (const std::optional<std::vector<float>> mel = GuideCueMatcher::templateMel(url))
                if (GuideCueScan::shippedTemplateKeys().contains(GuideCueScan::templateKey(name, *mel)))
                    continue;
            references.emplace_back(name, url);
        }
    }
    std::vector<GuideCueMatcher::CueTemplate> shipped;
    for (const GuideCueMatcher::CueTemplate& t : PerfCueFingerprints::templates())
        if (performanceCueWords().contains(t.name.toUpper()))
            shipped.push_back(t);

    std::vector<GuideCueMatcher::Detection> detections;
    if (!references.empty() || !shipped.empty()) {
        // The second threshold follows the caller's but does not fall below the floor: a threshold
        // of 0.8 gives 0.92, one of 0.95 stays 0.95.
        const float second = std::max(float(kSecondThresholdFloor), threshold);
        // The lambda captures locals by reference, which holds because get() waits for the thread
        // before they go out of scope. get() also rethrows an exception from the thread, which
        // placeSectionCues catches.
        std::future<std::vector<GuideCueMatcher::Detection>> matching = std::async(std::launch::async,
            [&] { return matchCueRecordings(references, guide, progress, shipped, threshold, second); });
        detections = matching.get();
    }

    // Speech looks only for the cues the markers do not name.
    QSet<QString> sectionKeys;
    // A section may be spoken as marked, in the given language, or under the family's name for its
    // recording. Each form is keyed so that isSpeechCandidate can recognise it.
    for (const QString& label : labels) {
        sectionKeys.insert(sectionKey(label));
        if (!language.isEmpty() && language != QLatin1String("en"))
            sectionKeys.insert(sectionKey(GuidePack::translatedCueName(label, language)));
        if (pack && !family.isEmpty())
            sectionKeys.insert(sectionKey(pack->sampleBaseName(label, family)));
    }
    QSet<QString> candidates = performanceCueWords();
    for (const GuidePack::CueSample& cue : familyCues)
        candidates.insert(cue.name.toUpper());
    const QSet<QString> countSet(counts.begin(), counts.end());
    QSet<QString> speechNames;
    for (const QString& name : candidates)
        if (isSpeechCandidate(name, countSet, sectionKeys))
            speechNames.insert(name);

    std::vector<GuideSpeechCues::TimedName> spoken;
    if (useSpeech) {
        report(QStringLiteral("Transcribing guide…"), 0.75);
        std::vector<SpokenToken> tokens;
        // No transcriber, or a transcription without a result, leaves the tokens empty; placement
        // then goes on with the audio hits alone.
        if (const std::shared_ptr<GuideTranscriber> transcriber = GuideTranscriberFactory::make(QStringLiteral("en_US"))) {
            QStringList contextual(speechNames.begin(), speechNames.end());
            // The iteration order of a QSet can differ from run to run; sorting hands the
            // transcriber the same list each time.
            contextual.sort();
            if (std::optional<std::vector<SpokenToken>> heard = transcriber->transcribe(guide, contextual))
                tokens = std::move(*heard);
        }
        spoken = GuideSpeechCues::matchCues(tokens, speechNames, false, language, kSpeechGap);
    }
    report(QStringLiteral("Placing cues…"), 0.9);

    // Audio hits must be complete before spoken names are added, because a spoken name is judged
    // against them and gives way.
    std::vector<GuideHit> hits = audioHits(std::move(detections), threshold);
    addSpokenHits(hits, spoken, tempo);
    const std::vector<GuideSlicer::Phrase> phrases = GuideSlicer::detectPhrases(guide);
    const std::vector<double> usedStarts = placeHits(cues, reserved, std::move(hits), phrases, tempo);
    // Phrases up to 0.2 s after the first section's start get no nameless cue, which leaves out
    // talk during the count-in. Without markers the limit is 0.2 s into the guide.
    if (useSpeech)
        addUnnamedPhrases(cues, phrases, usedStarts, (markers.empty() ? 0.0 : secondsAtBeat(tempo, markers.front().beat)) + 0.2, tempo);

    report(QStringLiteral("Done"), 1.0);
    sortTimedCues(cues);
    return cues;
}

} // namespace

// Picks greedily from the best score down, so the strongest of a cluster survives. With 0.95 at
// 10.0 s, 0.93 at 10.4 s and 0.91 at 10.7 s, the second is dropped for being 0.4 s from the first,
// and the third is kept.
std::vector<GuideHit> audioHits(std::vector<GuideCueMatcher::Detection> detections, float threshold)
{
    std::vector<GuideHit> hits;
    sortDetections(detections);
    for (const GuideCueMatcher::Detection& d : detections) {
        // Written as a negation so that a NaN score is dropped as well.
        if (!(d.score >= threshold))
            continue;
        const bool apart = std::all_of(hits.begin(), hits.end(), [&](const GuideHit& h) { return std::fabs(h.seconds - d.seconds) >= kAudioApart; });
        if (apart)
            hits.push_back({ d.name, d.seconds, d.duration, QStringLiteral("audio"), d.score });
    }
    return hits;
}

void addSpokenHits(std::vector<GuideHit>& hits, const std::vector<GuideSpeechCues::TimedName>& spoken, const Points& tempo)
{
    for (const GuideSpeechCues::TimedName& entry : spoken) {
        // Plain names, not a structured binding: clang 14 cannot capture those in a lambda.
        const QString& name = entry.first;
        const double time = entry.second;
        // Tests against the growing list, so a spoken name accepted earlier also blocks the ones
        // close after it, whatever their names.
        const bool crowded = std::any_of(hits.begin(), hits.end(), [&](const GuideHit& h) { return std::fabs(h.seconds - time) < kSpokenApart; });
        if (crowded || hasAudioCueNear(hits, name, tempo, beatAtSeconds(tempo, std::max(time, 0.0))))
            continue;
        hits.push_back({ name, time, kSpokenLength, QStringLiteral("speech"), 0 });
    }
}

std::vector<double> placeHits(std::vector<PlacedCue>& cues, const std::vector<double>& reserved, std::vector<GuideHit> hits,
    const std::vector<GuideSlicer::Phrase>& phrases, const Points& tempo)
{
    std::vector<std::pair<double, double>> spans;
    for (const GuideSlicer::Phrase& p : phrases)
        spans.emplace_back(p.start, p.end);
    // Time order decides between repeats: the earlier hit of a name is placed and the later one
    // within reach is dropped, even if it scored higher.
    sortNamedSpans(hits);

    std::vector<std::pair<QString, double>> seen;
    std::vector<double> usedStarts;
    for (const GuideHit& hit : hits) {
        std::optional<std::pair<double, double>> phrase;
        // The first phrase that holds the hit, with 0.3 s of slack at both ends, is taken. For a
        // phrase from 10.0 to 11.2 s, a hit at 9.8 s matches here, while one at 9.2 s matches only
        // through the nearest start below.
        for (const auto& span : spans)
            if (span.first - kPhraseReach <= hit.seconds && hit.seconds <= span.second + kPhraseReach) {
                phrase = span;
                break;
            }
        if (!phrase)
            if (const auto nearest = nearestPoint(spans, hit.seconds); nearest && std::fabs(nearest->first - hit.seconds) <= kPhraseSnap)
                phrase = nearest;
        double anchor = phrase ? phrase->first : hit.seconds;
        // A phrase can hold several words, so an audio hit far into it keeps its own time. In a
        // phrase starting at 10.0 s, a hit at 10.5 s moves to 10.0 and one at 11.0 s stays. Spoken
        // hits take the phrase start however late they are.
        if (phrase && hit.source == QLatin1String("audio") && hit.seconds > phrase->first + kLateInPhrase)
            anchor = hit.seconds;
        const double start = std::max(anchor, 0.0);
        const double beat = beatAtSeconds(tempo, start);
        // Strictly less than one beat, so a hit exactly one beat from a reserved cue is kept.
        const bool nearReserved = std::any_of(reserved.begin(), reserved.end(), [&](double r) { return std::fabs(r - beat) < 1; });
        if (nearReserved || hasCueNear(seen, hit.name, beat))
            continue;
        // Recorded only once the hit is accepted. A dropped hit neither blocks a later one of its
        // name nor marks its phrase as used.
        seen.emplace_back(hit.name, beat);
        double end = 0;
        if (phrase) {
            end = std::min(start + kLongestPhraseCue, phrase->second);
            usedStarts.push_back(phrase->first);
        } else {
            // Without a phrase the hit's own duration counts, unless it is 0.05 s or less; then
            // one second is assumed.
            end = hit.duration > 0.05 ? start + hit.duration : start + 1;
        }
        // The slack lets a hit start after its phrase has ended, which would give a negative
        // length. For a phrase from 10.0 to 11.0 s and an audio hit at 11.2 s, the end moves from
        // 11.0 to 11.4.
        end = std::max(end, start + kShortestHit);
        addPlacedCue(cues, hit.name, beat, start, end, hit.source, hit.score, tempo);
    }
    return usedStarts;
}

void addUnnamedPhrases(std::vector<PlacedCue>& cues, const std::vector<GuideSlicer::Phrase>& phrases,
    const std::vector<double>& usedStarts, double fromSeconds, const Points& tempo)
{
    // Far enough below zero that the spacing test does not hold back the first nameless cue.
    double lastUnnamed = -100;
    for (const GuideSlicer::Phrase& phrase : phrases) {
        const double i = phrase.start;
        const double j = phrase.end;
        if (!(i > fromSeconds && j - i > 0.15))
            continue;
        // Needed besides the overlap test: with a phrase from 10.0 to 10.2 s and an audio hit at
        // 10.9 s, the cue starts too late to overlap the phrase, yet it came from it.
        if (std::any_of(usedStarts.begin(), usedStarts.end(), [&](double s) { return std::fabs(s - i) <= 0.05; }))
            continue;
        if (std::any_of(cues.begin(), cues.end(), [&](const PlacedCue& c) { return i < c.end + 0.3 && j > c.start - 0.3; }))
            continue;
        // Snapped before the distance tests, so they measure from the beat on which the cue would
        // really land.
        const double k = halfBeat(beatAtSeconds(tempo, std::max(i, 0.0)));
        if (std::any_of(cues.begin(), cues.end(), [&](const PlacedCue& c) { return std::fabs(c.beat - k) < 1; })
            || k - lastUnnamed < kUnnamedApart)
            continue;
        addPlacedCue(cues, QString(), k, i, j, QStringLiteral("none"), 0, tempo);
        lastUnnamed = k;
    }
}

// Distance is measured in beats, so the reach in seconds follows the tempo: 4 s at 60 BPM, 2 s at
// 120. It therefore catches repeats that the fixed gap in addSpokenHits lets through.
bool hasAudioCueNear(const std::vector<GuideHit>& hits, const QString& name, const Points& tempoPoints, double beat)
{
    for (const GuideHit& hit : hits)
        if (hit.source == QLatin1String("audio") && leadingWordsMatch(hit.name, name)
            && std::fabs(beatAtSeconds(tempoPoints, std::max(hit.seconds, 0.0)) - beat) <= kNearSectionBeats)
            return true;
    return false;
}

std::vector<PlacedCue> placeSectionCues(const QString& guide, const Points& tempoPoints,
    const std::vector<std::pair<double, QString>>& markers, const std::vector<std::pair<double, int64_t>>& meterPoints,
    bool useSpeech, const std::vector<GuidePack::CueSample>& familyCues, float threshold,
    const std::vector<GuidePack::CueSample>& cueOverride, const QString& language, const GuidePack::Pack* pack,
    const QString& family, const CueProgress& progress)
{
    // The whole list is built inside place, so an exception from any step gives an empty result,
    // without even the count and section cues.
    try {
        return place(guide, tempoPoints, markers, meterPoints, useSpeech, familyCues, threshold, cueOverride, language, pack,
            family, progress);
    } catch (const std::exception&) {
        // Nothing is reported as an error; what cannot be worked out is simply not placed.
        return {};
    }
}

} // namespace TemplateSongBuilder
