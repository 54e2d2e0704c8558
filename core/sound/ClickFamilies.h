#pragma once
// Click families: folders of short sounds in the data folder's "Click Samples", each file
// serving one pad kind (accents, sixteenth, eighth, quarter); their sorted names, the tree of
// their grouping folders, and the user's own sounds in "My Clicks" and "My Cues".
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace GuidePack {

struct ClickEntry {
    QString family;
    QString part; // a pad kind, or the pad text of a "New Click - <family> - <pad>" name
    QString url;
    bool operator==(const ClickEntry&) const = default;
};

struct ClickNode {
    QString name; // empty for the root
    QStringList families;
    std::vector<ClickNode> children;
};

struct SoundEntry {
    QString name; // the file name without its extension
    QString url;
};

// A file-system failure of an operation the user starts: the path and the system's reason.
struct FileSystemError : std::runtime_error {
    FileSystemError(const QString& path, const QString& reason);
    QString path;
    QString reason;
};

// "Click Tracks" in the folder when that is a folder, else the folder itself.
QString clickRoot(const QString& clickSamples);
// Every click sound below the root, sorted by path; loose files in the root count only when
// they carry a new-click name.
std::vector<ClickEntry> clickFamilies(const QString& clickSamples);
QStringList clickFamilyNames(const QString& clickSamples);
// The family names of entries already read, in the same order.
QStringList clickFamilyNames(const std::vector<ClickEntry>& entries);
QStringList installedClickFamilyNames(const QString& userLibrary);
// The first entry of the family and part, both compared case-insensitively.
std::optional<QString> clickSoundURL(const QString& clickSamples, const QString& family, const QString& part);
ClickNode clickTree(const QString& clickSamples);

// "New Click - <family> - <part>" -> (family, part), split at the last "-".
std::optional<std::pair<QString, QString>> newClickName(const QString& base);
// The pad kind a file name's words give: "accents", "sixteenth", "eighth" or "quarter".
std::optional<QString> clickPartName(const QString& base);

// The sound files of a flat folder (wav, aif, aiff, mp3, m4a), sorted by name.
std::vector<SoundEntry> soundFiles(const QString& folder);
std::optional<QString> myClickSounds(const QString& name, const QString& userLibrary);
std::vector<SoundEntry> myClickSoundList(const QString& userLibrary);
std::vector<SoundEntry> myCueSounds(const QString& userLibrary);

// Copies the source into the folder as "<name>.<source's extension>" ("/" in the name becomes
// "-"; a blank name keeps the source's; no extension gives "wav"), replacing a file of that name.
// The copy goes through a temporary file, so a failed copy keeps the old sound, and a source
// that already is the destination is left as it is. Throws FileSystemError.
QString importSound(const QString& source, const QString& name, const QString& folder);
QString importMyClickSound(const QString& source, const QString& name, const QString& userLibrary);

} // namespace GuidePack
