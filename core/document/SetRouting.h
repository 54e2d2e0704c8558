#pragma once
// Routing carry-over: the output routing, group membership and send levels of every track and
// return of a set about to be rebuilt, written back into the new set wherever the same track
// or return is found again.
#include "document/XMLElement.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

struct SetRouting {
    struct Track {
        // Inside a group (its TrackGroupId was not "-1").
        bool grouped = false;
        QString target;
        QString upper;
        QString lower;
        // Return name (case kept) → Send/Manual value text.
        QMap<QString, QString> sends;

        friend bool operator==(const Track&, const Track&) = default;
    };

    // Track key → routings of the tracks with that key, in document order.
    QMap<QString, std::vector<Track>> tracks;
    // Lower-cased return name → its routing (the last one read wins).
    QMap<QString, Track> returns;

    friend bool operator==(const SetRouting&, const SetRouting&) = default;

    // Nothing when the file cannot be read or read() gives nothing.
    static std::optional<SetRouting> load(const QString& path);
    // Nothing when the set has no track elements.
    static std::optional<SetRouting> read(const XMLElement& root);
    // Writes the carried routings into the new set; the number of tracks and returns changed.
    // Never adds elements.
    static int64_t apply(const XMLElement& root, const QSet<QString>& keepNames,
        QMap<QString, std::vector<Track>> tracks, const QMap<QString, Track>& returns);

    // Lower-cased group name, U+0001, track name.
    static QString trackKey(const XMLElement& track, const QMap<QString, QString>& groupNames);
    // The child elements of the first Tracks element below the root.
    static std::vector<XMLElement> trackElements(const XMLElement& root);
    // Group Id → group name.
    static QMap<QString, QString> groupNames(const std::vector<XMLElement>& tracks);
    // Return names in order; a send holder's Id indexes this list.
    static std::vector<QString> returnNames(const std::vector<XMLElement>& tracks);
    static bool isCarriedTarget(const QString& target);
};
