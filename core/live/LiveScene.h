#pragma once
// The set open in Live as the bridge reports it: the scene (tempo, tracks, returns, song
// regions) and one song's section lane. Decoding is all or nothing: one wrong member fails the
// whole reply. Positions are arrangement beats.
#include "document/TimeSignature.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct LiveSongInfo {
    QString n;
    QString loc;
    double t = 0;
    double e = 0;
    QString g;
    int64_t gi = -1;
    int64_t p = 0;
    bool aup = false;
    std::optional<double> se;

    // Name, "@", and the start written with at least one digit after the point ("Intro@0.0").
    QString identity() const;
    bool isClickLoop() const;
    std::optional<QString> locatorKey() const;
    // The first " / " piece of the locator's braces when it names no key, tempo, meter or loop.
    std::optional<QString> locatorArtist() const;
    bool hasGroup() const { return gi >= 0 && !g.isEmpty(); }
    std::optional<std::pair<double, double>> span() const;

    static std::optional<LiveSongInfo> fromJSON(const QJsonObject& o);
    QJsonObject toJSON() const;
    friend bool operator==(const LiveSongInfo&, const LiveSongInfo&) = default;
};

struct LiveTrackInfo {
    int64_t i = 0;
    QString n;
    int64_t c = 0;
    QString k;
    QString g;
    bool m = false;
    double v = 0;
    std::optional<double> db;
    std::vector<std::vector<double>> s;
    std::optional<int64_t> p;
    std::optional<QString> loc;
    std::optional<bool> aup;

    bool isGroup() const { return k == QLatin1String("group"); }
    bool isInGroup() const { return !g.isEmpty(); }
    // (return index, level) of each send with two numbers or more; an index outside the int
    // range skips the send.
    std::vector<std::pair<int64_t, double>> sendPairs() const;

    static std::optional<LiveTrackInfo> fromJSON(const QJsonObject& o);
    QJsonObject toJSON() const;
    friend bool operator==(const LiveTrackInfo&, const LiveTrackInfo&) = default;
};

struct LiveReturnInfo {
    int64_t i = 0;
    QString n;

    static std::optional<LiveReturnInfo> fromJSON(const QJsonObject& o);
    QJsonObject toJSON() const;
    friend bool operator==(const LiveReturnInfo&, const LiveReturnInfo&) = default;
};

struct LiveSectionInfo {
    QString n;
    double s = 0;
    double e = 0;
    QString loc;
    std::optional<int64_t> num;
    std::optional<int64_t> den;
    std::optional<double> bpm;
    std::optional<QString> sig;

    // The name without its flags and tag part, as AbleSetName::baseName reads it.
    QString baseName() const;
    int64_t loopCount() const;
    std::optional<TimeSignature> timeSignature() const;
    // Between the first "{" and the last "}", trimmed; empty without both.
    QString braceTag() const;

    static std::optional<LiveSectionInfo> fromJSON(const QJsonObject& o);
    // A whole lane; one bad section fails it.
    static std::optional<std::vector<LiveSectionInfo>> listFromJSON(const QByteArray& utf8);
    QJsonObject toJSON() const;
    friend bool operator==(const LiveSectionInfo&, const LiveSectionInfo&) = default;
};

struct LiveScene {
    std::optional<QString> version;
    std::optional<QString> live;
    double tempo = 120;
    std::optional<QString> name;
    std::optional<QString> path;
    // Whether the running Live lets a script rename locators; absent from older bridges.
    std::optional<bool> locnames;
    // Changes whenever Live opens a set, the same file again included; absent from older bridges.
    std::optional<QString> doc;
    std::vector<LiveTrackInfo> tracks;
    std::vector<LiveReturnInfo> returns;
    std::optional<std::vector<LiveSongInfo>> songs;

    QString displayName() const;
    std::vector<LiveTrackInfo> groupTracks() const;
    std::vector<LiveTrackInfo> groupMembers(const QString& groupName) const;
    // The bridge's songs; without any, one song per group track.
    std::vector<LiveSongInfo> songList() const;
    bool hasUngroupedSongs() const;
    int64_t bridgeVersionNumber() const;
    // False only when the bridge says this Live refuses locator names.
    bool renamesLocators() const { return locnames.value_or(true); }
    // The running Live's major version from "live" ("11.3.13" gives 11); nothing without one.
    std::optional<int> liveMajor() const;
    static QString groupSongTitle(const QString& groupName, const std::optional<QString>& locatorName);

    static std::optional<LiveScene> fromJSON(const QByteArray& utf8);
    QJsonObject toJSON() const;
    friend bool operator==(const LiveScene&, const LiveScene&) = default;
};

// The bridge-version rule on its own: a whole integer as itself, dotted numbers as 10, else 0.
int64_t bridgeVersionNumber(const std::optional<QString>& version);
