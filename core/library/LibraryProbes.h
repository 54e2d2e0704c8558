#pragma once
// What the library's pass learnt of each song's set (its Live version tag, MultiTracks mark,
// guide kind, why its start or its whole can't be read), with the files as they were then, so
// that a later launch reads again only the sets whose files changed. Kept as one JSON file.
#include "document/LaneKinds.h"
#include "document/ReadReason.h"
#include "foundation/Files.h"

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <map>
#include <optional>

struct LibraryProbes {
    using Stamp = tressom::FileStamp;
    // Every file the answers depend on: the set, its song card, the folder of stems beside it.
    struct Files {
        Stamp set;
        Stamp card;
        Stamp stems;
        friend bool operator==(const Files&, const Files&) = default;
    };
    struct Record {
        Files files;
        QString versionTag;
        bool multiTracks = false;
        TemplateSongBuilder::GuideLaneKind guideKind = TemplateSongBuilder::GuideLaneKind::none;
        // Why the set's start can't be read (empty, no known format, no Live set).
        std::optional<ReadReason> headerFailure;
        // Why a whole read of the set failed.
        std::optional<ReadReason> readFailure;
        friend bool operator==(const Record&, const Record&) = default;
    };

    // A file larger than this is not read (it is replaced at the next write).
    static constexpr qint64 maximumFileBytes = 64 * 1024 * 1024;

    // By the set's URL text.
    std::map<QString, Record> records;
    friend bool operator==(const LibraryProbes&, const LibraryProbes&) = default;

    QByteArray encode() const;
    // Nothing when the bytes are not such a file: not JSON, another format, a record missing a
    // value or holding one of the wrong kind.
    static std::optional<LibraryProbes> decode(const QByteArray& bytes);
};
