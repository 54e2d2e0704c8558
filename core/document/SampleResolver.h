#pragma once
// The file Live plays for a sample reference of a set: the relative path from the set first
// (type "1" from the set's folder, type "3" from its Live project folder), then the absolute
// Path, then the project folder searched by file name and the reference's OriginalFileSize,
// where only one match counts. Every reader and writer of sample references that must know
// what a set plays asks this, so they agree with each other and with Live.
#include "document/XMLElement.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class SampleResolver {
public:
    // The texts of one FileRef.
    struct Reference {
        // RelativePathType, RelativePath and Path Values ("" when missing).
        QString type;
        QString relative;
        QString path;
        // OriginalFileSize when it reads as a whole number.
        std::optional<int64_t> size;

        static Reference of(const XMLElement& fileRef);
        // The last component of the relative text, else of the Path ("\" counts as a separator
        // there, for paths written on Windows); empty when neither names a file.
        QString fileName() const;
    };

    enum class Step { relative, absolute, project };
    struct Found {
        // Cleaned absolute path of an existing file.
        QString path;
        Step step;
    };

    // One resolver per set and call: the project folder, its index and the answer for each
    // reference's texts are looked up once (a file that appears later in the call is not seen).
    explicit SampleResolver(const QString& setFile);

    std::optional<Found> resolve(const Reference& reference);
    std::optional<Found> resolve(const XMLElement& fileRef) { return resolve(Reference::of(fileRef)); }

    // Where the relative text leads (no file is looked at); nothing for a type other than "1"
    // and "3", an empty text, one climbing above "/" or one with characters XML cannot carry.
    std::optional<QString> relativeLocation(const Reference& reference);
    // Whether a regular file is at the path (links followed); one file-system query.
    static bool isFile(const QString& path);

    const QString& setFolder() const { return m_setFolder; }
    // The set's Live project folder (the set's own folder outside any project).
    const QString& projectFolder();

    // Counters over the process, for tests and the benchmark.
    static int64_t queryCount();
    static int64_t indexCount();

private:
    // File name -> (path, size) of every file below the project folder, hidden names and
    // "Backup" folders left out; built on first need.
    const QHash<QString, std::vector<std::pair<QString, int64_t>>>& projectIndex();

    std::optional<Found> lookUp(const Reference& reference);

    QString m_setFolder;
    std::optional<QString> m_project;
    // A set names a few files from many clips: each reference's texts are looked up once.
    QHash<QString, std::optional<Found>> m_known;
    std::optional<QHash<QString, std::vector<std::pair<QString, int64_t>>>> m_index;
};
