/*
 * Creates guide families on disk and adds, replaces and lists the user's own recordings in them.
 * Paths are derived from the family name and the user library, and a folder or family path that
 * cannot be used ends in an exception.
 */
#include "sound/GuideFamilyEditing.h"

#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "sound/CuePackImport.h"
#include "sound/SampleFolderUpkeep.h"

#include <QDir>
#include <QFileInfo>

namespace GuidePack {

QString createFamily(const QString& name, const QString& userLibrary)
{
    const QString family = cleanFamilyName(name);
    for (const QString& folder : { familyMainURL(userLibrary, family), familyImportedURL(userLibrary, family) })
        if (!QDir().mkpath(folder))
            throw FileSystemError(folder, QStringLiteral("the folder could not be created"));
    return family;
}

QString addImportedRecording(const QString& source, const QString& cue, const QString& family, const QString& userLibrary)
{
    const QString folder = familyImportedURL(userLibrary, family);
    // Tested before importSound, so a refused family gets no file.
    if (!isWritableFamilyPath(family))
        throw FileSystemError(folder, QStringLiteral("the family is not a folder below \"Guide Samples\""));
    return importSound(source, cue, folder);
}

QString copyReplacing(const QString& existing, const QString& source, const tressom::OwnedFolder& tree)
{
    const QFileInfo old(existing);
    QString ext = extension(QFileInfo(source).fileName());
    if (ext.isEmpty())
        ext = extension(old.fileName());
    const QString destination = old.absoluteDir().filePath(baseName(old.fileName()) + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext));
    copySampleFile(source, destination);
    // Replacing "Verse.wav" with "take.mp3" writes "Verse.mp3" and then removes "Verse.wav". The
    // copy comes first, so a failed one leaves the old file. Two spellings can name one file where
    // case is ignored; without isSameFile the new recording would be deleted.
    if (QDir::cleanPath(destination) != QDir::cleanPath(old.absoluteFilePath()) && somethingExists(existing)
        && !tressom::isSameFile(existing, destination))
        removeQuietly(existing, tree);
    return destination;
}

std::vector<SoundEntry> importedRecordings(const QString& family, const QString& userLibrary)
{
    return soundFiles(familyImportedURL(userLibrary, family));
}

} // namespace GuidePack
