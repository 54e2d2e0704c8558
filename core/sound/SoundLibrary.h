#pragma once
// The user's sound choices: guide family, click families and pad settings, the guide pad order,
// the cue groups and the AbleSet material built sets receive. Kept as "sound-library.json" in
// the data folder; a save keeps every key that a newer version wrote.
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <map>
#include <optional>
#include <vector>

struct SoundLibrary {
    struct CueGroup {
        QUuid id;
        QString name;
        int color = 0;
        QStringList cues;
        bool operator==(const CueGroup&) const = default;
    };

    struct AbleSetTransfer {
        enum class Part { canvases, customStyles, scripting, settings };
        static QString rawValue(Part part);
        static std::optional<Part> fromRawValue(const QString& raw);
        static QString folderName(Part part);
        static QString title(Part part);
        static bool hasNameList(Part part);

        std::optional<QString> source;
        std::map<QString, QString> partSources;
        bool cues = true;
        bool canvases = true;
        QStringList canvasNames;
        bool customStyles = true;
        bool scripting = true;
        bool settings = false;
        QStringList settingsNames;

        bool includes(Part part) const;
        // Off: false; else true for an empty name list, or when the list holds the name in any
        // case. Every piece but settings reads canvasNames.
        bool allows(Part part, const QString& fileName) const;
        bool allowsCanvas(const QString& fileName) const { return allows(Part::canvases, fileName); }
        bool hasPartSource(Part part) const;
        // The piece's own folder, else the main source; nothing when neither is a non-empty path.
        std::optional<QString> partSourceURL(Part part) const;
        // The AbleSet source folder: the source path when it is not empty, else the fallback.
        std::optional<QString> sourceURL(const std::optional<QString>& fallback) const { return sourceURL(source, fallback); }
        static std::optional<QString> sourceURL(const std::optional<QString>& source, const std::optional<QString>& fallback)
        {
            return source && !source->isEmpty() ? source : fallback;
        }
        bool operator==(const AbleSetTransfer&) const = default;
    };

    std::optional<QString> packPath;
    QString guideVoice;
    QString clickFamily;
    std::map<QString, QString> clickPadFamilies;
    std::map<QString, int> clickPitches;
    std::map<QString, bool> clickPadMutes;
    QStringList guidePadOrder;
    std::vector<CueGroup> guideCueGroups = defaultCueGroups();
    AbleSetTransfer ableSet;

    bool operator==(const SoundLibrary&) const = default;

    // Four groups (Structure, Performance, Instruments, Count) with ids drawn once per process.
    static const std::vector<CueGroup>& defaultCueGroups();

    static QString fileURL(const QString& userLibrary);
    // The file as decoded, or the default library (packPath: the data folder's "Guide Samples"
    // when it exists, else GuidePack::fallbackPackFolder) when the file is missing or does not
    // read as a JSON object; the file is never written here.
    static SoundLibrary load(const QString& userLibrary);
    // What a load found: no file, a file that decoded, one that decoded with some values reset
    // (named in *resets), or one that did not read (a file shared with other programs, which an
    // owner must not overwrite unseen).
    enum class FileState { missing, decoded, repaired, unreadable };
    static SoundLibrary load(const QString& userLibrary, FileState& state, QStringList* resets = nullptr);
    // Writes atomically under the file's update lock, carrying over the keys of the file on disk
    // that this library does not define. A file on disk that did not read whole is first copied
    // to "<file>.bak". False, with the reason in *error, when nothing was written.
    bool save(const QString& userLibrary, QString* error = nullptr) const;
    // Load, change, save as one step under the update lock; returns the changed library.
    static SoundLibrary update(const QString& userLibrary, const std::function<void(SoundLibrary&)>& change);

    std::optional<QString> packPathURL() const { return packPath; }

    // The codec: pretty-printed, sorted keys, upper-case UUIDs. decode fails only on text that
    // is no JSON object; a value of the wrong type, or a number JSON cannot hold, resets its key
    // alone (a wrong entry of a map or list, or a cue group that is no object, is left out; a
    // wrong field of a cue group is reset alone, the rest of the group kept) and is named in
    // *resets ("guideVoice", "clickPitches.ACCENT", "guideCueGroups[2]", "guideCueGroups[1].color").
    QByteArray encode() const;
    static std::optional<SoundLibrary> decode(const QByteArray& bytes, QStringList* resets = nullptr);
};
