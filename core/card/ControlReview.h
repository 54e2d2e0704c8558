#pragma once
// The control lanes of a running order: which top-level lanes of its songs merge, which sit in
// songs' groups, and which names nearly match ("SONG TITLE" against "Song Title") and so would
// not merge. A song's lanes come from its card while the card is current, else from its set,
// and are kept per process until the set or the card changes.
#include "document/ControlLanes.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace SetlistLanes {

struct ControlReview {
    struct Lane {
        QString name;
        // "MidiTrack" or "AudioTrack".
        QString kind;
        // How often the lane was counted; 1 in a song group.
        int64_t songCount = 0;
        // 1-based positions of the songs in the list given, ascending.
        std::vector<int64_t> songIndices;
        bool isTopLevel = false;
        bool hostsRack = false;
        bool hostsPlugin = false;

        // Name, U+0001, kind: a MIDI and an audio track both named Click are two lanes.
        QString id() const;
        bool isAudio() const;
        friend bool operator==(const Lane&, const Lane&) = default;
    };

    // Top-level lanes of all songs, one per identity, in order of first appearance.
    std::vector<Lane> unioned;
    // Lanes inside songs' groups, the same way.
    std::vector<Lane> perSong;
    // Each group of top-level lanes of one kind whose names fold to the same letters and
    // numbers: its names ascending; the groups ascending by their first name.
    std::vector<QStringList> nearDuplicates;
    // The identities of every lane of those groups.
    QSet<QString> typoIDs;
    // How many songs' lanes could be read.
    int64_t songCount = 0;
};

// One song's own tracks for the Track Lanes page.
struct SongGroup {
    // 1-based position of the set file in the list given.
    int64_t songIndex = 0;
    // The set file's name without its extension.
    QString songName;
    std::vector<ControlReview::Lane> tracks;
};

// name + U+0001 + kind.
QString laneIdentity(const QString& name, const QString& kind);

// The song's control lanes: from its card when the card is at least version 11, not older than
// the set, and knows whether each guide lane hosts a rack; else from the set. Nothing when the
// set cannot be read or has no LiveSet/Tracks (and nothing is remembered then). Safe from any
// thread.
std::optional<std::vector<ControlLane>> songLanes(const QString& setPath);

// Songs are numbered by their position in the list (p + 1), readable or not, so the numbers
// match the song groups; an unreadable song has no lanes and is not counted in songCount.
ControlReview review(const QStringList& setPaths);

// One group per file, in the order given. In a set with group tracks, the tracks inside groups;
// in a set without, the tracks whose names are no control-lane names. A set that cannot be read
// gives a group without tracks.
std::vector<SongGroup> songGroups(const QStringList& setPaths);

} // namespace SetlistLanes
