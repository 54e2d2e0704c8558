#pragma once
// How a running-order song joins the song before it: a gap of whole bars, a gapless link, or
// an overlap of whole bars with or without a crossfade.
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <cstdint>

class SongTransition {
public:
    enum class Kind { gap, overlap, autoLink };

    // A one-bar gap.
    SongTransition() = default;
    static SongTransition gap(int64_t bars) { return SongTransition(Kind::gap, bars, false); }
    static SongTransition overlap(int64_t bars, bool crossfade) { return SongTransition(Kind::overlap, bars, crossfade); }
    static SongTransition autoLink() { return SongTransition(Kind::autoLink, 0, false); }

    Kind kind() const { return m_kind; }
    // The payload; 0 and false for the kinds that carry none.
    int64_t bars() const { return m_bars; }
    bool crossfade() const { return m_crossfade; }

    // {"gap":{"bars":n}}, {"overlap":{"bars":n,"crossfade":b}} or {"autoLink":{}}.
    QJsonObject toJson() const;
    // Throws tressom::json::DecodingError: exactly one of the three case members must be
    // present ("Invalid number of keys found, expected one."); unknown members are ignored.
    static SongTransition fromJson(const QJsonValue& value, const QStringList& codingPath = {});

    friend bool operator==(const SongTransition& a, const SongTransition& b)
    {
        return a.m_kind == b.m_kind && a.m_bars == b.m_bars && a.m_crossfade == b.m_crossfade;
    }
    friend bool operator!=(const SongTransition& a, const SongTransition& b) { return !(a == b); }

private:
    SongTransition(Kind kind, int64_t bars, bool crossfade) : m_kind(kind), m_bars(bars), m_crossfade(crossfade) {}

    Kind m_kind = Kind::gap;
    int64_t m_bars = 1;
    bool m_crossfade = false;
};

size_t qHash(const SongTransition& transition, size_t seed = 0);
