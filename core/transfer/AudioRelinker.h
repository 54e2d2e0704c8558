#pragma once
// Points the sample references of a set that play nothing here at the files that stand for
// them: with a transfer map by the path each had where it was packed (below a song's folder ->
// the same path below the folder standing for that song here; a "_Transferred" source -> its
// entry, of the size the map recorded); without one, by file name, when the reference's
// OriginalFileSize leaves one candidate. A file the project search of the set finds stays.
#include "document/SampleResolver.h"
#include "document/XMLElement.h"
#include "transfer/SetCard.h"
#include "transfer/TransferMap.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class AudioRelinker {
public:
    // File name -> every audio path of that name here.
    using Index = QHash<QString, QStringList>;

    struct Result {
        bool changed = false;
        // Audio found nowhere: "<song>/<file>" when the map knows its song, else "<file>"; sorted,
        // each once.
        QStringList missing;
    };

    // `project`: the project the transfer brought (its "_Transferred" folder); `songFolders`: a
    // map song's name -> the folder standing for it here.
    AudioRelinker(QString project, std::optional<TransferMap> map, QMap<QString, QString> songFolders, Index index);

    // Relinks the references of the set below the root in place: into the project as type "3",
    // elsewhere as an absolute Path with type "0". A target XML cannot carry is never written.
    Result relink(const XMLElement& root, const QString& setFile) const;

    // The file standing for a reference that does not resolve; nothing when there is none.
    std::optional<QString> target(const SampleResolver::Reference& reference) const;

    // The name a missing reference is shown by.
    QString shownName(const SampleResolver::Reference& reference) const;

    // Text as a status line can show it: characters XML cannot carry become U+FFFD.
    static QString shown(const QString& text);

private:
    std::optional<QString> byPath(const QString& path) const;
    std::optional<QString> byName(const SampleResolver::Reference& reference) const;

    // A map song's folder where it was packed, and the folder standing for it here (empty when
    // none does).
    struct MappedSong {
        QString name;
        SetCard::Folder from;
        QString here;
    };

    QString m_project;
    std::optional<TransferMap> m_map;
    std::vector<MappedSong> m_songs;
    QHash<QString, const TransferMap::Transferred*> m_transferred;
    Index m_index;
};
