#pragma once
// Further recordings of a family's cues ("alternative references"), kept in the family's
// "_AltRefs" folder, one folder per cue: listed for the cue analysis, saved as slices cut from
// a longer recording, removed one by one. The folder contents are the whole state.
#include <QString>

#include <stdexcept>
#include <utility>
#include <vector>

namespace GuidePack {

// What to save could not be worked out (no cue name, an empty or reversed range, not one frame).
struct AltReferenceError : std::runtime_error {
    enum class Kind { badRequest };
    explicit AltReferenceError(Kind k = Kind::badRequest);
    Kind kind;
    bool operator==(const AltReferenceError& other) const { return kind == other.kind; }
};

// "<data folder>/Guide Samples/<family>/_AltRefs". Creates nothing.
QString altReferencesFolder(const QString& family, const QString& userLibrary);

// (cue folder name as on disk, file) for every "wav", "aif", "aiff" or "m4a" file directly in a
// cue folder, sorted by full path (plain text order, stable): 'CHORUS 2' comes before 'CHORUS'.
// A family path that could leave the sample tree, or a folder that cannot be listed, gives
// fewer or no pairs; never fails.
std::vector<std::pair<QString, QString>> altReferences(const QString& family, const QString& userLibrary);

// The cue trimmed of spaces and tabs, upper-cased, with "/" written "_"; "" for a blank cue.
QString altReferenceFolderName(const QString& cue);

// Cuts source from start to end seconds into "<cue folder>/<new UUID>.wav" (24-bit) and returns
// the file. Throws AltReferenceError (blank cue, a folder name "." or "..", a family that could
// leave the sample tree, end not after start, less than one frame: nothing created), or
// GuideSlicer::WriteError / FileSystemError unchanged.
QString saveAltReference(const QString& family, const QString& cue, const QString& source, const QString& userLibrary,
    double start, double end);

// Deletes the file; a failure is ignored and the cue folder stays.
void removeAltReference(const QString& file);

} // namespace GuidePack
