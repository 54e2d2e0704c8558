/*
 * Scores how clearly each cue of a guide lane is heard in the song's guide recording, and also
 * finds that recording on disk and picks the best-fitting guide family. detectCues runs the whole
 * scan: scanTemplates gathers the recordings to look for, searchWindows limits where to look, and
 * scoreCues calls the matcher and turns its detections into one score per cue. Templates, windows
 * and detections are joined by the text of cueKey, so each of them has to be named through it.
 * Times come as seconds from the matcher and are compared with cues in beats, converted through
 * the tempo points.
 */
#include "sound/GuideCueScan.h"

#include "document/TempoMap.h"
#include "foundation/Text.h"
#include "library/SongFolderLayout.h"
#include "sound/AltReferences.h"
#include "sound/PerfCueFingerprints.h"
#include "document/UserLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

namespace GuideCueScan {

void sortCueList(std::vector<GuidePack::CueSample>& cues)
{
    const QCollator collator = tressom::localizedCollator();
    std::stable_sort(cues.begin(), cues.end(),
        [&](const GuidePack::CueSample& a, const GuidePack::CueSample& b) { return collator.compare(a.name, b.name) < 0; });
}

namespace {

// The word must stand before the last dot and the extension after it, both in any case: "Hope
// Guide.WAV" passes, while "Hope.guide" and "guide.txt" do not. A leading dot rules a file out
// first, so a companion such as "._Guide.wav" is not taken for audio.
bool isGuideStem(const QString& fileName)
{
    static const QSet<QString> extensions { QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("caf") };
    if (fileName.startsWith(QLatin1Char('.')))
        return false;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return extensions.contains(fileName.mid(dot + 1).toLower()) && fileName.left(dot).toLower().contains(QStringLiteral("guide"));
}

// A looser key than cueKey, used for comparing families: hyphens count as blanks. They are
// replaced before runs of blanks are collapsed, so "Pre - Chorus" passes through "PRE   CHORUS"
// and ends as "PRE CHORUS", equal to the key of "pre-chorus".
QString familyKey(const QString& name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString key = name.trimmed().toUpper();
    key.replace(QLatin1Char('-'), QLatin1Char(' '));
    key.replace(spaces, QStringLiteral(" "));
    return key;
}

} // namespace

// The order of the folders outranks the order of names: a later folder is read only when no
// earlier one holds a stem. A folder that does not exist lists no entries and is passed over.
std::optional<QString> firstGuideStem(const QStringList& folders)
{
    for (const QString& candidate : folders) {
        // Sorted by name, so the same folder always gives the same stem.
        const QDir dir(candidate);
        const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString& entry : entries)
            if (isGuideStem(entry))
                return dir.filePath(entry);
    }
    return std::nullopt;
}

std::optional<QString> guideAudioURL(const QString& setPath)
{
    const QString folder = QDir::cleanPath(QFileInfo(setPath).absolutePath());
    const bool inProject = SongLayout::isInProjectFolder(QFileInfo(setPath).absoluteFilePath());
    const QString parent = QFileInfo(folder).absolutePath();
    // A set in a project folder has its song root one level up; otherwise its own folder is the
    // root. For /Songs/Hope/Hope Project/Hope.als, when the layout counts that as a project
    // folder, the root is /Songs/Hope, and "MultiTracks" is looked for there and not beside the
    // set.
    const QString songRoot = inProject ? parent : folder;

    QStringList candidates { QDir(folder).filePath(SongLayout::multiTracksName) };
    if (inProject)
        candidates << QDir(parent).filePath(SongLayout::multiTracksName);
    candidates << QDir(songRoot).filePath(QStringLiteral("MultiTracks"));
    return firstGuideStem(candidates);
}

std::optional<QString> guideAudioURLInFolder(const QString& songFolder)
{
    QStringList candidates = SongLayout::multiTracksFolders(songFolder);
    candidates << QDir(songFolder).filePath(QStringLiteral("MultiTracks"));
    return firstGuideStem(candidates);
}

// Counts, for each family, how many distinct song keys its cue list contains, and keeps the
// families with the highest count. A tie goes to the current family, then to a family of the same
// group (the path before the last slash), then to the first name in scalar order, so the result
// does not depend on the order of the list.
QString bestFamily(const QStringList& cueNames, const QString& currentFamily, const std::optional<QStringList>& families,
    const GuidePack::Pack& pack)
{
    // A set, so a cue repeated along the song weighs once: "Verse 1", "VERSE-1" and "Chorus" make
    // two keys, and a family holding both covers 2.
    QSet<QString> songKeys;
    for (const QString& name : cueNames)
        if (QString key = familyKey(name); !key.isEmpty())
            songKeys.insert(key);
    if (songKeys.isEmpty())
        return currentFamily;

    auto coverage = [&](const QString& family) {
        QSet<QString> familyKeys;
        for (const GuidePack::CueSample& cue : pack.cueList(family))
            familyKeys.insert(familyKey(cue.name));
        int covered = 0;
        for (const QString& key : songKeys)
            if (familyKeys.contains(key))
                ++covered;
        return covered;
    };

    QStringList list;
    for (const QString& f : families ? *families : pack.familyNames())
        if (!f.isEmpty())
            list << f;
    std::vector<int> covered;
    int best = 0;
    for (const QString& f : list) {
        covered.push_back(coverage(f));
        best = std::max(best, covered.back());
    }
    if (list.isEmpty() || best < 1)
        return currentFamily;
    // The current family may be absent from the list, so its coverage is counted here on its own
    // instead of being looked up in `covered`.
    if (!currentFamily.isEmpty() && coverage(currentFamily) == best)
        return currentFamily;

    QStringList candidates;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (covered[size_t(i)] == best)
            candidates << list.at(i);
    if (candidates.isEmpty())
        return currentFamily;

    // Needs a list with at least one name, since first() is called without a test; both callers
    // check that beforehand.
    auto firstSorted = [](QStringList names) {
        std::stable_sort(names.begin(), names.end(), tressom::unicodeScalarLess);
        return names.first();
    };
    if (qsizetype slash = currentFamily.lastIndexOf(QLatin1Char('/')); slash >= 0) {
        const QString prefix = currentFamily.left(slash);
        if (!prefix.isEmpty()) {
            QStringList sameGroup;
            // The slash is part of the comparison so that a group matches whole: with the current
            // family "A/One", "A/Two" is in the group and "AB/Two" is not.
            for (const QString& c : candidates)
                if (c.startsWith(prefix + QLatin1Char('/')))
                    sameGroup << c;
            if (!sameGroup.isEmpty())
                return firstSorted(sameGroup);
        }
    }
    return firstSorted(candidates);
}

// Blanks and hyphens inside the name stay as they are, so "PRE-CHORUS" and "PRE CHORUS" are two
// different keys here, unlike in familyKey.
QString cueKey(const QString& name)
{
    return name.trimmed().toUpper();
}

// The values {0.5, 1} under the name "Verse" give "VERSE|2|0.5,1.0". Templates with equal name,
// length and first eight values count as the same even if later values differ. The name is not
// trimmed here, so callers that compare keys must pass it in the same form.
QString templateKey(const QString& name, const std::vector<float>& mel)
{
    QString key = name.toUpper() + QLatin1Char('|') + QString::number(mel.size()) + QLatin1Char('|');
    char text[32];
    for (size_t i = 0; i < std::min<size_t>(8, mel.size()); ++i) {
        if (i > 0)
            key += QLatin1Char(',');
        // The shortest text that reads back as the same float; whole values keep a ".0".
        const auto end = std::to_chars(text, text + sizeof text, mel[i]).ptr;
        QString number = QString::fromLatin1(text, end - text);
        // Infinity, NaN and texts with an exponent such as "1e+20" are left as written; the suffix
        // is for plain whole numbers.
        if (std::isfinite(mel[i]) && !number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e')))
            number += QStringLiteral(".0");
        key += number;
    }
    return key;
}

const QSet<QString>& shippedTemplateKeys()
{
    static const QSet<QString> keys = [] {
        QSet<QString> set;
        for (const GuideCueMatcher::CueTemplate& t : PerfCueFingerprints::templates())
            set.insert(templateKey(t.name, t.mel));
        return set;
    }();
    return keys;
}

bool isShippedTemplate(const QString& name, const std::vector<float>& mel)
{
    return shippedTemplateKeys().contains(templateKey(name, mel));
}

// Expects `samplesByKey` to be keyed by cueKey. A hit there wins over the pack and needs neither
// pack nor family, which is why that lookup comes before their test.
std::optional<QString> cueSampleURL(const QString& name, const QHash<QString, QString>& samplesByKey,
    const GuidePack::Pack* pack, const QString& family)
{
    const QString key = cueKey(name);
    if (key.isEmpty())
        return std::nullopt;
    if (const auto it = samplesByKey.constFind(key); it != samplesByKey.cend())
        return *it;
    if (!pack || family.isEmpty())
        return std::nullopt;
    if (std::optional<QString> url = pack->sampleURL(name, family))
        return url;
    const QString canonical = pack->canonicalCueName(name, family);
    // When the canonical name equals the written one, a second lookup would repeat the one that
    // has just found nothing.
    if (canonical != name)
        return pack->sampleURL(canonical, family);
    return std::nullopt;
}

// A template is a flat list with `bands` values per frame, and a frame lasts 0.01 s, so 80 frames
// make 0.8 s. Containers are left out because scoreCues builds separate windows for them from
// their own lengths. Without templates the result is 0.
double ScanTemplates::longestSeconds() const
{
    size_t frames = 0;
    for (const auto* list : { &own, &shipped })
        for (const GuideCueMatcher::CueTemplate& t : *list)
            frames = std::max(frames, t.mel.size() / GuideCueMatcher::bands);
    return double(frames) * 0.01;
}

// Goes through the distinct cue keys in lane order and collects what can be matched for each.
// Whatever name a recording was found under, its template is named by the lane cue's key; under
// its canonical name, its detections would not be found again when the cues are scored. A
// recording that yields no template is skipped and the others still count.
ScanTemplates scanTemplates(const std::vector<Cue>& cues, const std::vector<GuidePack::CueSample>& samples,
    const GuidePack::Pack* pack, const QString& family, const std::vector<std::pair<QString, QString>>& altReferences,
    const std::vector<GuideCueMatcher::CueTemplate>& shipped, const QSet<QString>& shippedKeys)
{
    // The first sample of a key counts.
    QHash<QString, QString> samplesByKey;
    for (const GuidePack::CueSample& sample : samples)
        if (const QString key = cueKey(sample.name); !samplesByKey.contains(key))
            samplesByKey.insert(key, sample.url);
    QHash<QString, QStringList> altByKey;
    for (const auto& [name, file] : altReferences)
        altByKey[cueKey(name)].append(file);
    // Holds pointers into `shipped`, which stays unchanged during the call; the values are copied
    // when a template goes into the result.
    QHash<QString, std::vector<const GuideCueMatcher::CueTemplate*>> shippedByKey;
    for (const GuideCueMatcher::CueTemplate& t : shipped)
        shippedByKey[cueKey(t.name)].push_back(&t);

    ScanTemplates out;
    QSet<QString> seen;
    for (const auto& [beat, name] : cues) {
        const QString key = cueKey(name);
        // "Verse" and "verse " share a key, so their recordings are loaded once, using the
        // spelling that comes first in the lane.
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        if (const std::optional<QString> url = cueSampleURL(name, samplesByKey, pack, family))
            if (std::optional<std::vector<float>> mel = GuideCueMatcher::templateMel(*url))
                out.own.push_back({ key, std::move(*mel) });
        // Alternatives and shipped templates may be filed under the canonical name instead of the
        // written one. Alternatives of both names are joined, with the cue's own first and no file
        // twice. For shipped templates the canonical name is tried first and the written key is
        // the fallback.
        const QString canonical = pack ? cueKey(pack->canonicalCueName(name, family)) : key;
        QStringList files = altByKey.value(key);
        if (canonical != key)
            for (const QString& file : altByKey.value(canonical))
                if (!files.contains(file))
                    files.append(file);
        for (const QString& file : files) {
            std::optional<std::vector<float>> mel = GuideCueMatcher::templateMel(file);
            // The same recording as a shipped template is matched once, as the shipped one.
            if (!mel || shippedKeys.contains(templateKey(canonical, *mel)))
                continue;
            out.own.push_back({ key, std::move(*mel) });
        }
        auto list = shippedByKey.constFind(canonical);
        if (list == shippedByKey.cend() || list->empty())
            list = shippedByKey.constFind(key);
        if (list != shippedByKey.cend())
            for (const GuideCueMatcher::CueTemplate* t : *list)
                out.shipped.push_back({ key, t->mel });
    }
    // The family's longer cues holding a lane cue, each once: its own recording, else the
    // shipped ones of its name.
    QSet<QString> containerKeys;
    // Candidates for longer cues are the given samples, whether or not the lane uses them: a lane
    // with CHORUS and a sample PRE-CHORUS makes PRE-CHORUS a container.
    for (const QString& key : seen)
        for (auto it = samplesByKey.cbegin(); it != samplesByKey.cend(); ++it)
            if (it.key() != key && holdsAsWords(it.key(), key))
                containerKeys.insert(it.key());
    // A QSet has no dependable order; sorting makes the templates reach the matcher in the same
    // order on each run.
    QStringList sortedContainers(containerKeys.begin(), containerKeys.end());
    sortedContainers.sort();
    for (const QString& container : sortedContainers) {
        if (std::optional<std::vector<float>> mel = GuideCueMatcher::templateMel(samplesByKey.value(container))) {
            out.containers.push_back({ container, std::move(*mel) });
            continue;
        }
        if (const auto list = shippedByKey.constFind(container); list != shippedByKey.cend())
            for (const GuideCueMatcher::CueTemplate* t : *list)
                out.containers.push_back({ container, t->mel });
    }
    return out;
}

// Compares whole words in order and with case, so the names should be in one case, as cue keys
// are. "VERSE 2" holds "VERSE", but "VERSE 12" does not hold "VERSE 1". Names with equally many
// words do not hold each other, so "PRE-CHORUS" and "PRE CHORUS" are not containers of one
// another.
bool holdsAsWords(const QString& longer, const QString& shorter)
{
    static const QRegularExpression split(QStringLiteral("[\\s-]+"));
    const QStringList whole = longer.split(split, Qt::SkipEmptyParts);
    const QStringList part = shorter.split(split, Qt::SkipEmptyParts);
    if (part.isEmpty() || part.size() >= whole.size())
        return false;
    for (qsizetype at = 0; at + part.size() <= whole.size(); ++at)
        if (whole.mid(at, part.size()) == part)
            return true;
    return false;
}

// With a steady 120 BPM from 0 s, a cue at beat 16, a window of 4 beats and a longest template of
// 1.2 s give 6 - 1.2 = 4.8 s to 10 + 0.5 = 10.5 s. Cues of the same key add their windows to one
// list, so a detection may belong to another cue of that name; scoreCues therefore checks the
// distance to the beat again.
GuideCueMatcher::Windows searchWindows(const std::vector<Cue>& cues, const TempoPoints& tempo, double window, double longestSeconds)
{
    GuideCueMatcher::Windows windows;
    for (const auto& [beat, name] : cues) {
        const QString key = cueKey(name);
        if (key.isEmpty())
            continue;
        // std::max(0.0, NaN) yields 0.0, so a start that is not a number can look valid after this
        // line; the test of the end below matters for that reason too.
        const double start = std::max(0.0, TemplateSongBuilder::secondsAtBeat(tempo, beat - window) - longestSeconds);
        const double end = TemplateSongBuilder::secondsAtBeat(tempo, beat + window) + 0.5;
        // A window of no positions: without any window the name would search the whole guide.
        const bool usable = std::isfinite(start) && std::isfinite(end) && end >= start;
        const double nothing = std::numeric_limits<double>::quiet_NaN();
        windows[key].emplace_back(usable ? start : nothing, usable ? end : nothing);
    }
    return windows;
}

// Converts to beats here because the scan's tolerance is given in beats and its length in seconds
// changes with the tempo.
Grouped groupDetections(const std::vector<GuideCueMatcher::Detection>& detections, const TempoPoints& tempo)
{
    Grouped groups;
    for (const GuideCueMatcher::Detection& d : detections)
        groups[d.name].emplace_back(TemplateSongBuilder::beatAtSeconds(tempo, d.seconds), d.score);
    return groups;
}

float bestScoreNear(const Grouped& groups, const QString& name, double beat, double window)
{
    const auto it = groups.constFind(name);
    if (it == groups.cend())
        return 0.0f;
    // Optional instead of starting at 0, so a negative score would be returned as it is; 0 stands
    // for no detection near the beat.
    std::optional<float> best;
    for (const auto& [at, score] : *it)
        if (std::fabs(at - beat) <= window && (!best || score > *best))
            best = score;
    return best.value_or(0.0f);
}

namespace {

double templateSeconds(const GuideCueMatcher::CueTemplate& t)
{
    return double(t.mel.size() / GuideCueMatcher::bands) * 0.01;
}

// The name's detections within `window` beats of the beat, best first.
std::vector<std::pair<double, float>> detectionsNear(const Grouped& groups, const QString& name, double beat, double window)
{
    std::vector<std::pair<double, float>> near;
    if (const auto it = groups.constFind(name); it != groups.cend())
        for (const auto& [at, score] : *it)
            if (std::fabs(at - beat) <= window)
                near.emplace_back(at, score);
    // scoreCues relies on this descending order to stop at the first detection that counts. Equal
    // scores keep their detection order.
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return near;
}

} // namespace

// Calls the matcher at most three times: own templates, shipped templates for weak cues, then
// longer cues. The grouped detections of the first two passes are kept because the last pass has
// to judge them one by one. `progress` goes to the first pass alone. Every template name must be a
// cue key, or its detections match no cue.
std::vector<float> scoreCues(const std::vector<Cue>& cues, const TempoPoints& tempo, double window, float threshold,
    const ScanTemplates& templates, const GuideCueMatcher::Windows& windows, const Matcher& matcher,
    const GuideCueMatcher::Progress& progress)
{
    std::vector<float> scores(cues.size(), 0.0f);
    Grouped own;
    if (!templates.own.empty()) {
        own = groupDetections(matcher(templates.own, windows, threshold, progress), tempo);
        for (size_t i = 0; i < cues.size(); ++i)
            scores[i] = bestScoreNear(own, cueKey(cues[i].second), cues[i].first, window);
    }
    constexpr float weak = 0.93f;
    // Weakness is noted per cue and also per key. If one VERSE scores 0.95 and another 0.5, the
    // shipped VERSE templates are matched, but the first cue keeps its 0.95 untouched.
    std::vector<bool> weakCue(cues.size(), false);
    QSet<QString> weakKeys;
    for (size_t i = 0; i < cues.size(); ++i)
        if (scores[i] < weak) {
            weakCue[i] = true;
            weakKeys.insert(cueKey(cues[i].second));
        }
    std::vector<GuideCueMatcher::CueTemplate> second;
    for (const GuideCueMatcher::CueTemplate& t : templates.shipped)
        if (weakKeys.contains(t.name))
            second.push_back(t);
    Grouped shipped;
    if (!second.empty()) {
        // A threshold of 0.85 is raised to 0.92 for this pass, while 0.95 stays. The larger score
        // is kept below, so this pass cannot lower a cue.
        shipped = groupDetections(matcher(second, windows, std::max(0.92f, threshold), {}), tempo);
        for (size_t i = 0; i < cues.size(); ++i)
            if (weakCue[i])
                scores[i] = std::max(scores[i], bestScoreNear(shipped, cueKey(cues[i].second), cues[i].first, window));
    }
    if (templates.containers.empty())
        return scores;

    // Each scored cue's detections, best first, and the longer cues of the family that hold it.
    struct Held {
        std::vector<std::pair<double, float>> detections;
        std::vector<const GuideCueMatcher::CueTemplate*> longer;
    };
    std::vector<Held> held(cues.size());
    GuideCueMatcher::Windows around;
    std::vector<GuideCueMatcher::CueTemplate> longer;
    QSet<QString> taken;
    for (size_t i = 0; i < cues.size(); ++i) {
        // A cue at 0 has nothing left to lose, and the negated test also leaves out a score that
        // is not a number.
        if (!(scores[i] > 0))
            continue;
        const QString key = cueKey(cues[i].second);
        for (const GuideCueMatcher::CueTemplate& t : templates.containers)
            if (holdsAsWords(t.name, key))
                held[i].longer.push_back(&t);
        if (held[i].longer.empty())
            continue;
        held[i].detections = detectionsNear(own, key, cues[i].first, window);
        // Shipped detections count for weak cues alone, as in the scoring above. Two sorted lists
        // put end to end are not sorted, hence the second sort.
        if (weakCue[i]) {
            const auto more = detectionsNear(shipped, key, cues[i].first, window);
            held[i].detections.insert(held[i].detections.end(), more.begin(), more.end());
            std::stable_sort(held[i].detections.begin(), held[i].detections.end(),
                [](const auto& a, const auto& b) { return a.second > b.second; });
        }
        for (const GuideCueMatcher::CueTemplate* t : held[i].longer) {
            const double length = templateSeconds(*t);
            for (const auto& [beat, score] : held[i].detections) {
                const double at = TemplateSongBuilder::secondsAtBeat(tempo, beat);
                // For a detection at 30 s and a longer cue of 0.8 s, the search runs from 28.7 to
                // 31.3 s, enough for the longer cue to begin before the shorter word or end after
                // it.
                around[t->name].emplace_back(std::max(0.0, at - length - 0.5), at + length + 0.5);
            }
            // Several cues can share a longer cue. Its template is listed once, while its windows
            // add up over all cues, so the matcher must run after this loop has ended.
            if (!taken.contains(templateKey(t->name, t->mel))) {
                taken.insert(templateKey(t->name, t->mel));
                longer.push_back(*t);
            }
        }
    }
    if (longer.empty())
        return scores;
    const std::vector<GuideCueMatcher::Detection> found = matcher(longer, around, threshold, {});
    for (size_t i = 0; i < cues.size(); ++i) {
        if (held[i].longer.empty())
            continue;
        // Stays 0 when a longer cue accounts for each of the detections, and the cue then counts
        // as not heard.
        float kept = 0.0f;
        for (const auto& [beat, score] : held[i].detections) {
            const double at = TemplateSongBuilder::secondsAtBeat(tempo, beat);
            bool heldByLonger = false;
            for (const GuideCueMatcher::Detection& d : found)
                for (const GuideCueMatcher::CueTemplate* t : held[i].longer)
                    if (d.name == t->name && d.score >= score && std::fabs(d.seconds - at) <= templateSeconds(*t) + 0.5)
                        heldByLonger = true;
            if (!heldByLonger) {
                kept = score;
                break;
            }
        }
        scores[i] = kept;
    }
    return scores;
}

// The templates come before the guide's fingerprint, so a scan with nothing to match ends without
// reading the guide. They also come before the windows, which need the longest template. A guide
// without a fingerprint gives zeros, which the caller cannot tell from cues that were not heard.
std::vector<float> detectCues(const QString& guide, const TempoPoints& tempo, const std::vector<Cue>& cues,
    const std::vector<GuidePack::CueSample>& samples, const GuidePack::Pack* pack, const QString& family, double window,
    float threshold, const GuideCueMatcher::Progress& progress)
{
    if (cues.empty())
        return {};
    const std::vector<std::pair<QString, QString>> alternatives =
        family.isEmpty() ? std::vector<std::pair<QString, QString>> {} : GuidePack::altReferences(family, GuidePack::userLibraryURL());
    const ScanTemplates templates =
        scanTemplates(cues, samples, pack, family, alternatives, PerfCueFingerprints::templates(), shippedTemplateKeys());
    // Containers are not asked about: they can only take detections away, so on their own they
    // leave nothing to score.
    if (templates.own.empty() && templates.shipped.empty())
        return std::vector<float>(cues.size(), 0.0f);
    const std::optional<GuideCueMatcher::GuideFingerprint> print = GuideCueMatcher::fingerprint(guide);
    if (!print)
        return std::vector<float>(cues.size(), 0.0f);
    const GuideCueMatcher::Windows windows = searchWindows(cues, tempo, window, templates.longestSeconds());
    // Borrows the fingerprint by reference, so this matcher must not outlive the call.
    const Matcher matcher = [&](const std::vector<GuideCueMatcher::CueTemplate>& list, const GuideCueMatcher::Windows& w,
                                float theta, const GuideCueMatcher::Progress& report) {
        return GuideCueMatcher::match(*print, list, &w, theta, 0.5, report);
    };
    return scoreCues(cues, tempo, window, threshold, templates, windows, matcher, progress);
}

} // namespace GuideCueScan
