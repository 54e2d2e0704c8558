/*
 * Gathers the control lanes of a list of songs and sorts them into merged, per-song and nearly
 * matching lanes. songLanes supplies one song's lanes from a process-wide cache, from its card or
 * from the set, in that order. review feeds them into two accumulator tables, one for top-level
 * and one for grouped lanes, and then searches the top-level table for names that differ only in
 * form. songGroups takes another path: it loads each set itself and uses neither the cache nor the
 * card.
 */
#include "card/ControlReview.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "document/LaneToolkit.h"
#include "document/TrackLookup.h"
#include "foundation/Files.h"
#include "foundation/Text.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <filesystem>
#include <mutex>

using namespace tressom;

namespace SetlistLanes {

namespace {

// The card format from which cards keep their control lanes.
constexpr int64_t kLaneCardVersion = 11;

using FileTime = std::optional<std::filesystem::file_time_type>;

// Lanes together with the file times they were read under. The entry holds only while both times
// still match; a file without a time compares equal only to another without one.
struct CacheEntry {
    FileTime setTime;
    FileTime cardTime;
    std::vector<ControlLane> lanes;
};

// One table per process; the lock is held only around a look-up or an update, never while a
// file is read, so two reads of one song may race and the later store wins.
struct LaneCache {
    std::mutex lock;
    QHash<QString, CacheEntry> entries;
};

// A function-local static is built on first use, and the language makes that initialisation
// thread-safe, so the first callers may come from several threads.
LaneCache& laneCache()
{
    static LaneCache cache;
    return cache;
}

// Takes the times from the caller instead of asking for them again. They were read before the
// lanes, so a save during the read leaves an older time in the entry, and the next look-up misses.
void remember(const QString& setPath, const FileTime& setTime, const FileTime& cardTime, const std::vector<ControlLane>& lanes)
{
    LaneCache& cache = laneCache();
    std::lock_guard guard(cache.lock);
    cache.entries.insert(setPath, CacheEntry { setTime, cardTime, lanes });
}

// What a card keeps may stand in for the set only when it knows every guide lane's rack.
bool cardLanesUsable(const std::vector<ControlLane>& lanes)
{
    // Tests whether hostsRack holds a value, not whether it is true: a guide lane known to have no
    // rack passes, one with an unset flag does not. An empty list passes too.
    return std::none_of(lanes.begin(), lanes.end(), [](const ControlLane& lane) { return lane.isGuideLane() && !lane.hostsRack; });
}

struct Acc {
    QString name;
    QString kind;
    int64_t count = 0;
    std::vector<int64_t> indices;
    bool rack = false;
    bool plugin = false;
};

// Accumulators by identity in order of first appearance.
struct AccTable {
    QHash<QString, size_t> positions;
    std::vector<Acc> accs;

    // Finds the accumulator of an identity or appends a new one that takes its name and kind from
    // this lane. The reference points into a vector that may move when it grows, so use it before
    // the next call.
    Acc& at(const QString& id, const ControlLane& lane)
    {
        auto it = positions.constFind(id);
        if (it != positions.constEnd())
            return accs[*it];
        // Stores the index before the push, when size() is still the position the new element will
        // get.
        positions.insert(id, accs.size());
        accs.push_back(Acc { lane.name, lane.kind, 0, {}, false, false });
        return accs.back();
    }

    // Copies the accumulators out in order of first appearance. A song's number may have been
    // added several times, so the copy is sorted first, because unique removes only neighbouring
    // repeats: 2, 2, 5 becomes 2, 5.
    std::vector<ControlReview::Lane> lanes(bool topLevel) const
    {
        std::vector<ControlReview::Lane> out;
        out.reserve(accs.size());
        for (const Acc& acc : accs) {
            ControlReview::Lane lane { acc.name, acc.kind, acc.count, acc.indices, topLevel, acc.rack, acc.plugin };
            std::sort(lane.songIndices.begin(), lane.songIndices.end());
            lane.songIndices.erase(std::unique(lane.songIndices.begin(), lane.songIndices.end()), lane.songIndices.end());
            out.push_back(std::move(lane));
        }
        return out;
    }
};

bool plainLess(const QString& a, const QString& b)
{
    return unicodeScalarLess(nfc(a), nfc(b));
}

// Groups the lanes by kind and folded name, then reports each group of two or more. "SONG TITLE"
// and "Song Title" of one kind share a key and form a group, while a MIDI and an audio lane do
// not. The folds hold pointers into topLevel, which must not change while this runs.
void findNearDuplicates(const std::vector<Acc>& topLevel, ControlReview& result)
{
    // Fold key -> the lanes folding to it, keys in order of first appearance.
    QHash<QString, size_t> keyPositions;
    std::vector<std::vector<const Acc*>> folds;
    for (const Acc& acc : topLevel) {
        const QString key = acc.kind + QChar(0x0001) + GuideSpeechCues::alphanumerics(acc.name.toLower());
        auto it = keyPositions.constFind(key);
        if (it == keyPositions.constEnd()) {
            keyPositions.insert(key, folds.size());
            folds.push_back({ &acc });
        } else {
            folds[*it].push_back(&acc);
        }
    }
    for (const std::vector<const Acc*>& fold : folds) {
        // One Acc per identity, and all of one kind: the names are distinct already.
        if (fold.size() < 2)
            continue;
        QStringList names;
        for (const Acc* acc : fold) {
            names << acc->name;
            result.typoIDs.insert(laneIdentity(acc->name, acc->kind));
        }
        std::stable_sort(names.begin(), names.end(), plainLess);
        result.nearDuplicates.push_back(names);
    }
    // Names inside each group are sorted by now, so front() is its smallest and gives the groups a
    // fixed order. It is valid because groups of fewer than two were skipped.
    std::stable_sort(result.nearDuplicates.begin(), result.nearDuplicates.end(),
        [](const QStringList& a, const QStringList& b) { return plainLess(a.front(), b.front()); });
}

} // namespace

QString ControlReview::Lane::id() const
{
    return laneIdentity(name, kind);
}

bool ControlReview::Lane::isAudio() const
{
    return kind == QLatin1String("AudioTrack");
}

QString laneIdentity(const QString& name, const QString& kind)
{
    return name + QChar(0x0001) + kind;
}

std::optional<std::vector<ControlLane>> songLanes(const QString& setPath)
{
    // Read fresh every call: a time remembered from an earlier look would hide a save.
    const FileTime setTime = modificationTime(setPath);
    // The card's time counts as well as the set's, since a card rewritten alone can change the
    // lanes that are returned.
    const FileTime cardTime = modificationTime(TemplateSongBuilder::existingOrPreferredCardURL(setPath));
    {
        LaneCache& cache = laneCache();
        std::lock_guard guard(cache.lock);
        auto it = cache.entries.constFind(setPath);
        if (it != cache.entries.constEnd() && it->setTime == setTime && it->cardTime == cardTime)
            return it->lanes;
    }
    if (std::optional<TemplateSongBuilder::SongCard> card = TemplateSongBuilder::readCardTags(setPath, kLaneCardVersion)) {
        // A card that fails this test is passed over and the set is read instead. The lanes are
        // copied into the cache before they are moved out to the caller.
        if (cardLanesUsable(card->controlLanes)) {
            remember(setPath, setTime, cardTime, card->controlLanes);
            return std::move(card->controlLanes);
        }
    }
    std::optional<std::vector<ControlLane>> lanes = controlLanesOfFile(setPath);
    if (lanes)
        remember(setPath, setTime, cardTime, *lanes);
    return lanes;
}

// Reads the songs in order and counts differently for the two tables. A song with two top-level
// lanes of one identity adds 1 to that lane's count; two grouped lanes of one identity add 2,
// though the song's number is listed once in the end. Rack and plugin flags are gathered for
// top-level lanes only, so grouped lanes report false.
ControlReview review(const QStringList& setPaths)
{
    ControlReview result;
    AccTable topLevel;
    AccTable grouped;
    for (qsizetype p = 0; p < setPaths.size(); ++p) {
        const std::optional<std::vector<ControlLane>> lanes = songLanes(setPaths[p]);
        if (!lanes)
            continue;
        ++result.songCount;
        const int64_t number = p + 1;
        // Starts empty for each song. Declared outside the loop, it would count an identity once
        // for the whole list.
        QSet<QString> seen;
        for (const ControlLane& lane : *lanes) {
            const QString id = laneIdentity(lane.name, lane.kind);
            if (lane.isTopLevel) {
                Acc& acc = topLevel.at(id, lane);
                // A song counts once however many top-level lanes of one identity it holds.
                if (!seen.contains(id)) {
                    seen.insert(id);
                    ++acc.count;
                }
                acc.indices.push_back(number);
                // Once true, the flag stays true: one song with a rack is enough, and an unknown
                // value counts as no rack.
                acc.rack = acc.rack || lane.hostsRack.value_or(false);
                acc.plugin = acc.plugin || lane.hostsPlugin.value_or(false);
            } else {
                Acc& acc = grouped.at(id, lane);
                ++acc.count;
                acc.indices.push_back(number);
            }
        }
    }
    result.unioned = topLevel.lanes(true);
    result.perSong = grouped.lanes(false);
    findNearDuplicates(topLevel.accs, result);
    return result;
}

std::vector<SongGroup> songGroups(const QStringList& setPaths)
{
    std::vector<SongGroup> groups;
    groups.reserve(size_t(setPaths.size()));
    for (qsizetype p = 0; p < setPaths.size(); ++p) {
        SongGroup group;
        group.songIndex = p + 1;
        group.songName = QFileInfo(setPaths[p]).completeBaseName();
        std::unique_ptr<ALSDocument> doc = TemplateSongBuilder::loadSetQuietly(setPaths[p]);
        // A set that did not load gives an empty element and so no children. The loop below then
        // does nothing and the group is still added, which keeps the groups in step with setPaths.
        const XMLElement tracks = doc ? doc->liveSet().firstChild("Tracks") : XMLElement();
        const std::vector<XMLElement> children = tracks ? tracks.childElements() : std::vector<XMLElement>();
        const bool hasGroups = std::any_of(children.begin(), children.end(), [](const XMLElement& e) { return e.is("GroupTrack"); });
        for (const XMLElement& track : children) {
            if (!track.is("MidiTrack") && !track.is("AudioTrack"))
                continue;
            const QString name = TemplateSongBuilder::trackName(track);
            if (name.isEmpty())
                continue;
            // The test depends on the whole set, so hasGroups is worked out before the loop. With
            // groups present, position alone decides and the name is not looked at; without them,
            // the name decides.
            const bool included = hasGroups ? !isTopLevelTrack(track) : !isControlLaneName(name);
            if (!included)
                continue;
            group.tracks.push_back(ControlReview::Lane { name, qs(track.name()), 1, { group.songIndex }, false, false, false });
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

} // namespace SetlistLanes
