#pragma once
// A remembered running order: the set name, one entry per item and when it was remembered. The
// recent-sets file holds a compact JSON array of them, newest first.
#include "document/SectionRecords.h"
#include "document/SongTransition.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <vector>

struct Draft {
    struct Entry {
        // The song's URL text; a click loop's pseudo-song URL for a loop.
        QString url;
        int64_t transpose = 0;
        std::optional<SongTransition> transition;
        std::optional<QString> arrangement;
        std::optional<std::vector<TemplateSongBuilder::ArrangedSection>> sections;
        std::optional<bool> viaAbleSet;
        std::optional<TemplateSongBuilder::ArrangedSection> clickLoop;
        std::optional<QString> titleOverride;
        // A key set on the row (the `MusicalKey` text), kept only when it differs from the
        // library song's.
        std::optional<QString> key;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    QUuid id;
    QString setName;
    std::vector<Entry> entries;
    std::optional<QDateTime> savedAt;

    // Files larger than this are not read.
    static constexpr qint64 maximumFileBytes = 16 * 1024 * 1024;

    // The URL texts of the song entries (loops left out), sorted, joined by U+0001: two orders
    // with the same songs in any order are the same running order.
    QString songSignature() const;

    // Compact JSON; optional values that are absent are left out, never written as null.
    static QByteArray encode(const std::vector<Draft>& drafts);
    // The whole list or nothing: a missing required key or a wrong type anywhere fails it.
    static std::optional<std::vector<Draft>> decode(const QByteArray& bytes);

    // Seconds since 2001-01-01 00:00 UTC, as "savedAt" holds them.
    static double referenceSeconds(const QDateTime& date);
    static QDateTime fromReferenceSeconds(double seconds);

    friend bool operator==(const Draft&, const Draft&) = default;
};
