#pragma once
// A Live drum rack (".adg") whose pads speak guide cues, turned into a guide family: every pad
// becomes "<family>/MAIN/<cue>.<ext>" (cropped to the part the pad plays), and a copy of the
// rack that plays the new files is written into the family folder. First readPads for a
// preview, then importRack with the user's renames and left-out cues.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace GuideRackImport {

struct Pad {
    QString padName; // trimmed, never empty
    QString cueName; // upper case
    std::optional<QString> source;
    int64_t startFrame = 0;
    int64_t endFrame = 0;
    int64_t frameCount = 0; // 0 without a readable source

    bool hasSource() const { return source.has_value(); }
    // The pad plays only part of its file.
    bool isCropped() const;
    bool operator==(const Pad&) const = default;
};

struct Report {
    QString family;
    std::vector<Pad> pads;
    QStringList written; // cue names of written pads, in pad order
    QStringList cropped; // those of them written as cropped copies
    std::optional<QString> rackURL;

    std::vector<Pad> missingPads() const;
    // (padName, cueName) of every pad whose name changes into a different cue.
    std::vector<std::pair<QString, QString>> renamedPads() const;
    // Cue names that two or more pads with a source share, once each, in code-point order.
    QStringList sharedCueNames() const;
};

struct ImportError : std::runtime_error {
    enum class Kind { unreadable, noPads };
    ImportError(Kind kind, const QString& url);
    // "could not read Guides.adg as an Ableton preset" / "Guides.adg has no named drum pads".
    QString description() const;
    Kind kind;
    QString url;
};

// Throws ImportError. `renamed` maps a trimmed pad name to the cue the user typed for it;
// without `family` the family is the rack's file name without its extension.
Report readPads(const QString& rack, const std::optional<QString>& family, const QStringList& searchRoots,
    const QHash<QString, QString>& renamed);

// Reads the pads again, leaves out the `dropped` cues (any case) and, with `write`, writes the
// family below `guideRoot`. A pad that fails is skipped. Throws ImportError, or
// GuidePack::FileSystemError when the family is no folder below the root or its MAIN cannot be
// made (before anything is written). With `write` false no file is touched.
Report importRack(const QString& rack, const QString& guideRoot, const std::optional<QString>& family, const QStringList& searchRoots,
    const QSet<QString>& dropped, const QHash<QString, QString>& renamed, bool write);

// 'break  down' -> 'BREAKDOWN', 'Pre Chorus 2' -> 'PRE-CHORUS 2', 'VRS 1' stays 'VRS 1'.
QString defaultCueName(const QString& padName);
// Lower-cased file name -> the first audio file of that name below the folders, in order.
QHash<QString, QString> sampleIndex(const QStringList& folders);
// A sample whose stored path is gone: beside the rack by name, then the relative path from the
// rack's folder, then from the User Library.
std::optional<QString> locateSample(const QString& path, const QString& rack, const QString& relativePath);
// Copies frames start...end (end 0: to the last) of the source into the destination in the
// source's format, through a temporary file; a format libsndfile cannot write becomes a 24-bit
// WAV with the extension ".wav". Returns the file written. Throws ImportError unreadable(source)
// or GuidePack::FileSystemError.
QString writeCroppedSample(const QString& source, const QString& destination, int64_t start, int64_t end);
// The rack copy: pads not written are removed, the others named after their cue and pointed
// at their new file. Throws.
QString writeRack(const QString& rack, const QString& destination, const QHash<QString, QString>& writtenFiles, const Report& report);

} // namespace GuideRackImport
