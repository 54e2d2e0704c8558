#pragma once
// Computer A: a songs library, a User Library and a built project that refers to guide samples,
// tools, a missing file found elsewhere, an outside loop and a song's stems.
#include "document/SetItem.h"
#include "transfer/SetTransfer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace transfertest {

// A set whose FileRefs point at these absolute paths, in this order.
std::string setXml(const QStringList& paths);
// The Path values of the set's FileRefs, in order.
QStringList pathsIn(const QString& setFile);
// (Path, RelativePathType, RelativePath) of the n-th FileRef.
struct Ref {
    QString path, type, relative;
};
std::vector<Ref> refsIn(const QString& setFile);

SetItem songItem(const QString& setPath, const QString& folderName, const QString& title);
SetItem clickLoopItem(int bars);

// One audio clip's sample reference: Path, relative text and its type, OriginalFileSize.
struct Sample {
    QString path;
    QString relative;
    QString type = "0";
    int64_t size = 0;
};
// Writes the bytes at the path; the sample refers to it by that path and its size.
Sample audio(const QString& path, const QByteArray& bytes);
// A Live set with one audio track per sample, in order; returns the path.
QString writeSongSet(const QString& setFile, const std::vector<Sample>& samples);
// What each FileRef of the set plays, in order, as the resolver finds it: the file's bytes, or
// "<missing>".
QList<QByteArray> playedBytes(const QString& setFile);

// Computer A of a pack: a songs folder, a User Library and a project built from its songs;
// "computer B" is what is left once A's folders but the zip are removed.
class Packing {
public:
    Packing();
    ~Packing();

    QString path(const QString& relative) const { return m_root.filePath(relative); }
    QString songs() const { return path("Songs"); }
    QString project() const { return path("Out/Gig Project"); }
    QString builtSet() const { return path("Out/Gig Project/Gig.als"); }
    QString zip() const { return path("Gig.zip"); }

    // A song of the running order: its set below the songs folder, playing the samples.
    void addSong(const QString& relativeSet, const QString& folderName, const std::vector<Sample>& samples);
    // The built set plays these; the card and song copies are written.
    void build(const std::vector<Sample>& samples);
    // Songs A and B play "Loop.wav" from three outside folders (A's, another, one with A's bytes),
    // built in that order.
    void buildSameNamedOutsideLoops();
    SetTransfer::Packed pack() const;
    // Removes A's folders (songs, project, User Library and any other), keeping the zip.
    void leave();

    std::vector<SetItem> items;

private:
    QTemporaryDir m_root;
};

class ComputerA {
public:
    ComputerA();
    ~ComputerA();

    QString path(const QString& relative) const { return m_root.filePath(relative); }
    QString userLibrary() const { return path("Library"); }
    QString project() const { return path("Out/Gig Project"); }
    QString builtSet() const { return path("Out/Gig Project/Gig.als"); }
    QString songA() const { return path("Songs/Song A/Song A Project/Song A.als"); }
    QString songB() const { return path("Songs/B Folder/Song B.als"); }
    QString otherSongA() const { return path("Songs/X/Song A/Song A.als"); }
    QString chorus() const { return path("Library/ZelkCore/Guide Samples/Stock/English/MAIN/CHORUS.wav"); }
    QString searchFolder() const { return path("Search"); }

    // Song A, a click loop, Song B, X's Song A.
    std::vector<SetItem> items() const;
    // The references the built set starts with.
    QStringList builtReferences() const;

private:
    QTemporaryDir m_root;
};

} // namespace transfertest
