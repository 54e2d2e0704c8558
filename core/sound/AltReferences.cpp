/*
 * Keeps extra recordings of cues as plain files, so listing a folder is all it takes to read the
 * state back. Saving turns the cue into a folder name, checks the request, creates the folder and
 * has GuideSlicer cut the range into a new file. Listing walks the same folders, and the paths it
 * returns can be handed to the removal.
 */
#include "sound/AltReferences.h"

#include "document/UserLibrary.h"
#include "foundation/Text.h"
#include "sound/ClickFamilies.h"
#include "sound/GuideSlicer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace GuidePack {

namespace {

bool isRecording(const QString& name)
{
    // Dot files go first, since a name such as "._take.wav" would pass the suffix test.
    if (name.startsWith(QLatin1Char('.')))
        return false;
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("wav") || suffix == QLatin1String("aif") || suffix == QLatin1String("aiff")
        || suffix == QLatin1String("m4a");
}

} // namespace

AltReferenceError::AltReferenceError(Kind k) : std::runtime_error("Couldn't work out what to save for that cue."), kind(k) {}

QString altReferencesFolder(const QString& family, const QString& userLibrary)
{
    return QDir(familyFolderURL(userLibrary, family)).filePath(QStringLiteral("_AltRefs"));
}

std::vector<std::pair<QString, QString>> altReferences(const QString& family, const QString& userLibrary)
{
    // The family becomes part of a path, so it is checked before any folder is listed.
    if (!isWritableFamilyPath(family))
        return {};
    const QDir root(altReferencesFolder(family, userLibrary));
    std::vector<std::pair<QString, QString>> found;
    for (const QFileInfo& cue : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir folder(cue.filePath());
        for (const QString& name : folder.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System))
            if (isRecording(name))
                found.emplace_back(cue.fileName(), folder.filePath(name));
    }
    // The full path is compared, so the character after the cue name counts: the space in "CHORUS
    // 2/" sorts before the slash in "CHORUS/".
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return tressom::unicodeScalarLess(a.second, b.second); });
    return found;
}

QString altReferenceFolderName(const QString& cue)
{
    // For example, " chorus 1/2 " becomes "CHORUS 1_2"; a slash left in would make a nested
    // folder.
    return tressom::trimSpacesTabs(cue).toUpper().replace(QLatin1Char('/'), QLatin1Char('_'));
}

QString saveAltReference(const QString& family, const QString& cue, const QString& source, const QString& userLibrary,
    double start, double end)
{
    // The range test is negated so that a NaN start or end, which fails every comparison, is
    // refused as well.
    const QString name = altReferenceFolderName(cue);
    // "." or ".." would put the recording into the family folder or above it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || !isWritableFamilyPath(family)
        || !(end > start))
        throw AltReferenceError();
    // Measured before the folder is made, so a range without a single frame leaves no empty cue
    // folder behind.
    if (GuideSlicer::sliceFrames(source, start, end) < 1)
        throw AltReferenceError();
    const QString folder = QDir(altReferencesFolder(family, userLibrary)).filePath(name);
    if (!QDir().mkpath(folder))
        throw FileSystemError(folder, QStringLiteral("the folder could not be created"));
    // A fresh UUID per recording lets one cue hold many without a save replacing an earlier one.
    const QString file = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav"));
    GuideSlicer::writeSlice(source, file, start, end);
    return file;
}

void removeAltReference(const QString& file)
{
    QFile::remove(file);
}

} // namespace GuidePack
