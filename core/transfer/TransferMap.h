#pragma once
// Where the files of a transfer came from, kept as "ZelkCore/Transfer Map.json" in the packed
// project: each song folder of the zip with its folder and set on the packing computer, and each
// file of "_Transferred" with its source path and size. The import relinks a reference by the
// path it had there. Only Tressom reads it, and it is never trusted further than its texts.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

struct TransferMap {
    struct Song {
        // The song's folder name in the zip's "Songs".
        QString name;
        // Its song root and its set on the packing computer.
        QString from;
        QString set;
    };
    struct Transferred {
        // The file's name in the project's "_Transferred".
        QString name;
        // The file it was packed from, and its size.
        QString from;
        int64_t size = 0;
    };

    std::vector<Song> songs;
    std::vector<Transferred> transferred;

    // Below the project folder.
    static const QString relativePath;
    static constexpr qint64 maximumFileBytes = 16 * 1024 * 1024;

    // The entry of a song name, of a "_Transferred" file packed from that path.
    const Song* song(const QString& name) const;
    const Transferred* transferredFrom(const QString& path) const;

    std::optional<QByteArray> encode() const;
    // Nothing for a map that does not decode whole, names a song or a source twice, or gives a
    // shared file two sizes; an entry whose place leaves "_Transferred" is dropped.
    static std::optional<TransferMap> decode(const QByteArray& bytes);
    // The project's map; nothing when it is missing or unreadable.
    static std::optional<TransferMap> read(const QString& project);
};
