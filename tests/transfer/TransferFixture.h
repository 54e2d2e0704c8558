#pragma once
// Computer A: a songs library, a User Library and a built project that refers to guide samples,
// tools, a missing file found elsewhere, an outside loop and a song's stems.
#include "document/SetItem.h"

#include <QByteArray>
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
