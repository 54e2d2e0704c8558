#pragma once
// The record of the running order a built set was made from, kept as "ZelkCore/Set Card.json"
// in the set's project folder beside copies of the songs' sets, so the set can be reopened.
#include "document/SectionRecords.h"
#include "document/SetItem.h"
#include "document/Song.h"
#include "document/SongTransition.h"
#include "document/XMLElement.h"
#include "transfer/TransferMap.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

struct SetCard {
    struct Entry {
        // The song's set in the library as a file URL; absent for a click loop.
        std::optional<QString> url;
        // The song's copy below the project folder ("ZelkCore/Songs/<folder>/<file>.als").
        std::optional<QString> copy;
        int64_t transpose = 0;
        std::optional<SongTransition> transition;
        QString arrangement;
        std::vector<TemplateSongBuilder::ArrangedSection> sections;
        bool viaAbleSet = false;
        // Present exactly for a click-loop entry.
        std::optional<TemplateSongBuilder::ArrangedSection> clickLoop;
        QString titleOverride;
        // A key set on the row (the `MusicalKey` text) that differs from the library song's.
        std::optional<QString> key;
        // The build left the song out (its set could not be read): the built set holds none of it.
        bool leftOut = false;

        // The item's own fields; `url`, `copy` and `key` are left for the card writer.
        static Entry fromItem(const SetItem& item);

        bool isClickLoop() const { return clickLoop.has_value(); }

        friend bool operator==(const Entry& a, const Entry& b);
        friend bool operator!=(const Entry& a, const Entry& b) { return !(a == b); }
    };

    // A card read back and matched against the library.
    struct Resolved;

    int64_t version = 1;
    QString setName;
    std::vector<Entry> entries;

    // Cards larger than this are not read.
    static constexpr qint64 maximumFileBytes = 16 * 1024 * 1024;

    static SetCard init(const QString& setName, std::vector<Entry> entries);

    // Folders are absolute paths without a trailing "/".
    // "ZelkCore/Set Card.json" inside the project folder.
    static QString cardFileURL(const QString& project);
    // Reads and decodes the project's card; nothing when it can't be read or doesn't decode.
    static std::optional<SetCard> read(const QString& project);
    // The folder holding the set when it has "Ableton Project Info", else nothing.
    static std::optional<QString> projectFolderOfSet(const QString& setFile);
    // The text a card stores as an entry's `url`.
    static QString urlText(const QString& path);
    // The path of a card's `url`; nothing when it is not a file URL.
    static std::optional<QString> pathOfUrlText(const QString& url);

    // Lower-case extensions that count as audio.
    static const QSet<QString>& audioExtensions();
    static bool isAudioFile(const QString& path);

    // A folder's three spellings a path below it may start with: as given, cleaned, and with
    // "/private" added or removed (the system's aliases of /var, /tmp and /etc). Made once per
    // folder and asked per path.
    class Folder {
    public:
        explicit Folder(const QString& path);
        // The part of the path below the folder; nothing for the folder itself or outside it.
        std::optional<QString> below(const QString& path) const;
        const QString& path() const { return m_path; }

    private:
        QString m_path;
        QString m_prefixes[3];
    };

    // Keys set on rows that the card keeps: item id -> `MusicalKey` text.
    using RowKeys = QHash<QUuid, QString>;
    // Makes the built set carry the audio that belongs to no song, copies the songs' sets into
    // "ZelkCore/Songs" and writes the card, marking the items the build left out (by position).
    // Never fails towards the caller; *notes gets a line for each link found in place of a
    // folder of the songs' copies (writeCardFile).
    static void write(const QString& builtSet, const QString& project, const std::vector<SetItem>& items,
        const QString& setName, const QStringList& extraSearchFolders, const RowKeys& rowKeys = {},
        const std::vector<size_t>& leftOut = {}, QStringList* notes = nullptr);
    // Song copies, removal of copies no longer used, and the card file; false when the card
    // was not written. "ZelkCore/Songs" and each copy's folder are the project's own: a link
    // found in place of one is replaced by a folder (what it leads to stays, and a copy reopened
    // from there is copied in), one line each in *notes; only the project's own entries of it are
    // ever removed.
    static bool writeCardFile(const std::vector<SetItem>& items, const QString& setName, const QString& project,
        const RowKeys& rowKeys = {}, const std::vector<size_t>& leftOut = {}, QStringList* notes = nullptr);
    // Copies samples from outside the songs into the project and points their references
    // there; the number of references rewritten.
    // `setFile` is where the set lies, which its relative references start from.
    static int collectSamples(XMLElement root, const QString& setFile, const QString& project, const QStringList& leaveAlone,
        const QStringList& searchFolders, const QString& userLibrary);
    static std::optional<QString> relativePath(const QString& path, const QString& folder);
    // Points a FileRef at `relative` below the project, project-relative.
    static void pointFileRef(XMLElement fileRef, const QString& relative, const QString& project);
    // File name -> every path of the audio of that name below the folders, in the folders'
    // order; hidden files and "Backup" folders are left out.
    static QHash<QString, QStringList> audioFileIndex(const QStringList& folders);

    // Reads the project's card and finds each song entry's song: at its `url` when that still
    // exists, else its copy in the project (whose stems are then relinked by name). Nothing
    // when the card doesn't read.
    static std::optional<Resolved> load(const QString& project);
    // The library song for a set file, its card fields refreshed from its song card.
    static std::optional<Song> resolveSong(const QString& setFile);
    // Points the copy's audio that plays nothing at the files standing for it: through the
    // project's transfer map when there is one, else by name and size in the index; the number
    // of distinct audio files still found nowhere.
    static int relinkSongCopy(const QString& copySet, const QHash<QString, QStringList>& index,
        const std::optional<TransferMap>& map = std::nullopt);
    // Audio indexes built so far in this process (tests).
    static int audioIndexBuildCount();

    // Compact UTF-8 with the keys in their fixed order; nothing when a value can't be encoded.
    std::optional<QByteArray> encode() const;
    // A whole card or nothing: a missing required key or a wrong type anywhere gives nothing.
    static std::optional<SetCard> decode(const QByteArray& bytes);

    friend bool operator==(const SetCard& a, const SetCard& b);
    friend bool operator!=(const SetCard& a, const SetCard& b) { return !(a == b); }
};

struct SetCard::Resolved {
    SetCard card;
    // The project folder's path.
    QString project;
    // Keyed by entry position; only entries whose song was found.
    std::map<int, Song> songs;
    // Display names of the song entries not found, in entry order.
    QStringList missingSongs;
    // Title of a song found only through its copy -> stems of the copy not found (above 0).
    QMap<QString, int> missingStems;
};
