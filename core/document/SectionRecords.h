#pragma once
// A song's section records: the section map entries, sections as an arrangement plays them
// (map sections or click loops), arrangements kept under a name, and a click loop's lyrics.
// Lenient records decode each key on its own; chart lanes are strict.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace TemplateSongBuilder {

// An optional value kept on the heap so that records can nest (a click loop's lyrics hold
// arranged sections again). Copies are deep; it behaves like std::optional otherwise.
template <class T>
class IndirectOptional {
public:
    IndirectOptional() = default;
    IndirectOptional(std::nullopt_t) {}
    IndirectOptional(const T& value) : m_value(std::make_unique<T>(value)) {}
    IndirectOptional(T&& value) : m_value(std::make_unique<T>(std::move(value))) {}
    IndirectOptional(const IndirectOptional& other) : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr) {}
    IndirectOptional(IndirectOptional&&) noexcept = default;
    IndirectOptional& operator=(const IndirectOptional& other)
    {
        if (this != &other)
            m_value = other.m_value ? std::make_unique<T>(*other.m_value) : nullptr;
        return *this;
    }
    IndirectOptional& operator=(IndirectOptional&&) noexcept = default;
    IndirectOptional& operator=(std::nullopt_t)
    {
        m_value.reset();
        return *this;
    }
    ~IndirectOptional() = default;

    bool has_value() const { return bool(m_value); }
    explicit operator bool() const { return bool(m_value); }
    const T& operator*() const { return *m_value; }
    T& operator*() { return *m_value; }
    const T* operator->() const { return m_value.get(); }
    T* operator->() { return m_value.get(); }
    void reset() { m_value.reset(); }

    friend bool operator==(const IndirectOptional& a, const IndirectOptional& b)
    {
        if (a.has_value() != b.has_value())
            return false;
        return !a.has_value() || *a == *b;
    }
    friend bool operator!=(const IndirectOptional& a, const IndirectOptional& b) { return !(a == b); }

private:
    std::unique_ptr<T> m_value;
};

// One entry of a song's section map, in song order.
struct MapSection {
    QString name;
    double beat = 0;
    double endBeat = 0;
    // Bar number at `beat`, counting from 1.
    int64_t bar = 1;
    int64_t barCount = 0;
    // Live colour index of the section's clip; -1 for none.
    int64_t color = -1;

    QJsonObject toJson() const;
    // Nothing only when the value is not an object.
    static std::optional<MapSection> fromJson(const QJsonValue& value);

    friend bool operator==(const MapSection&, const MapSection&) = default;
};

struct LoopLyrics;

// One section as an arrangement plays it: map section `mapIndex`, or a click loop when
// `clickLoopBars` is above 0.
struct ArrangedSection {
    int64_t mapIndex = 0;
    int64_t trimStartBars = 0;
    int64_t trimEndBars = 0;
    bool countIn = false;
    QString renameTo;
    int64_t loopCount = 0;
    bool crossfade = true;
    // Stored as "crossfadeBeforeBeats" / "crossfadeAfterBeats".
    double crossfadeBefore = 0.125;
    double crossfadeAfter = 1.0;
    int64_t clickLoopBars = 0;
    double clickLoopBPM = 0;
    int64_t clickLoopNumerator = 0;
    int64_t clickLoopDenominator = 0;
    bool clickLoopCountIn = false;
    int64_t clickLoopCountInBars = 1;
    QString clickLoopName;
    bool restOfLyrics = false;
    QString clickLoopKey;
    IndirectOptional<LoopLyrics> clickLoopLyrics;

    bool isClickLoop() const { return clickLoopBars > 0; }
    // Bars of count-in before a click loop: none without one, else 1 or 2.
    int64_t effectiveCountInBars() const { return !clickLoopCountIn ? 0 : clickLoopCountInBars < 2 ? 1 : 2; }

    // The default section of a map index: everything at its default.
    ArrangedSection() = default;
    ArrangedSection(int64_t mapIndex, int64_t trimStartBars, int64_t trimEndBars, bool countIn, int64_t loopCount,
        QString renameTo, bool crossfade, double crossfadeBefore, double crossfadeAfter);

    // The default click loop of that many bars (at least one).
    static ArrangedSection makeClickLoop(int64_t bars);

    // All keys; "clickLoopLyrics" only when present.
    QJsonObject toJson() const;
    static std::optional<ArrangedSection> fromJson(const QJsonValue& value);

    friend bool operator==(const ArrangedSection& a, const ArrangedSection& b);
    friend bool operator!=(const ArrangedSection& a, const ArrangedSection& b) { return !(a == b); }
};

// An arrangement kept on the song card under a name.
struct NamedArrangement {
    QString name;
    std::vector<ArrangedSection> sections;
    // When it was saved, as the card writes it.
    QString updated;
    bool viaAbleSet = false;

    QJsonObject toJson() const;
    static std::optional<NamedArrangement> fromJson(const QJsonValue& value);

    friend bool operator==(const NamedArrangement&, const NamedArrangement&) = default;
};

// What the lyric lanes show while a click loop plays: a library song's lyrics in the order of
// one of its arrangements, or an imported chart.
struct LoopLyrics {
    enum class ChartContent { lyrics, chords, both };
    static QString rawValue(ChartContent content);
    static std::optional<ChartContent> chartContentFromRawValue(const QString& raw);
    static const std::vector<ChartContent>& allChartContents();

    // One lane made from a chart; strict when decoded.
    struct ChartLane {
        QUuid id;
        QString name;
        ChartContent content = ChartContent::lyrics;

        // A new lane with a fresh id.
        ChartLane(QString name, ChartContent content);
        ChartLane(QUuid id, QString name, ChartContent content);

        QJsonObject toJson() const;
        // Nothing on a missing or unreadable key, a non-UUID id or an unknown content.
        static std::optional<ChartLane> fromJson(const QJsonValue& value);

        friend bool operator==(const ChartLane&, const ChartLane&) = default;
    };

    // File path of the library song's set; empty for a chart.
    QString song;
    QString title;
    QString arrangement;
    std::vector<ArrangedSection> sections;
    // When present the lanes show this chart instead of the song's lyrics.
    std::optional<QString> chart;
    ChartContent chartContent = ChartContent::lyrics;
    std::vector<ChartLane> chartLanes;
    std::optional<QString> chartSource;

    LoopLyrics() = default;
    // Loop lyrics taken from a chart.
    LoopLyrics(std::optional<QString> chart, QString title, ChartContent chartContent, std::vector<ChartLane> chartLanes,
        std::optional<QString> chartSource);

    QJsonObject toJson() const;
    static std::optional<LoopLyrics> fromJson(const QJsonValue& value);

    friend bool operator==(const LoopLyrics&, const LoopLyrics&) = default;
};

size_t qHash(const ArrangedSection& section, size_t seed = 0);
size_t qHash(const LoopLyrics& lyrics, size_t seed = 0);
size_t qHash(const LoopLyrics::ChartLane& lane, size_t seed = 0);
size_t qHash(LoopLyrics::ChartContent content, size_t seed = 0);

// A list of arranged sections, failing whole when one element is not an object.
std::optional<std::vector<ArrangedSection>> arrangedSectionsFromJson(const QJsonValue& value);
QJsonArray toJson(const std::vector<ArrangedSection>& sections);

} // namespace TemplateSongBuilder
