/*
 * Turns a drum rack into a folder of cue samples and a rack copy that plays them. readPads loads
 * the rack, finds the source behind each named pad and settles its cue; importRack repeats that,
 * leaves out dropped cues, copies or crops the samples and passes the map of pad name to new file
 * on to writeRack. That map links the two halves: a pad absent from it is removed from the copy.
 * One failing sample is skipped, while an unreadable rack or an unusable family folder ends the
 * import.
 */
#include "sound/GuideRackImport.h"

#include "audio/AudioFile.h"
#include "document/ALSDocument.h"
#include "document/CueNameSets.h"
#include "document/SectionKinds.h"
#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "foundation/Numbers.h"
#include "foundation/RemoveTree.h"
#include "foundation/Text.h"
#include "sound/ClickFamilies.h"
#include "sound/CueWords.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/SampleFolderUpkeep.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <sndfile.h>

namespace GuideRackImport {

namespace {

// Longer ranges do not fit the frame counts of the audio writers; such files count as unreadable.
constexpr int64_t kMaxFrames = int64_t(std::numeric_limits<uint32_t>::max());

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

// The last piece of a stored path, "/" or "\" separated (racks saved on Windows).
QString storedFileName(const QString& path)
{
    // lastIndexOf gives -1 for an absent separator, so the larger value is the last separator of
    // either kind. For "C:\Cues\Verse.wav" that is index 7 and the result is "Verse.wav"; with no
    // separator, mid(0) returns the whole text.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

QString valueText(const XMLElement& element)
{
    const std::optional<std::string> value = element.attributeValue("Value");
    return value ? QString::fromStdString(*value) : QString();
}

int64_t decimalValue(const XMLElement& element)
{
    // A missing or unparsable number counts as 0, which later means "from the first frame" for a
    // start and "to the last frame" for an end.
    return tressom::parseInt64(valueText(element)).value_or(0);
}

// readPads and writeRack both take the name from here. The maps of renames and written files are
// keyed by this trimmed text, so trimming differently in one place would break the matches.
QString padNameOf(const XMLElement& branch) { return tressom::trimSpacesTabs(valueText(branch.firstChild("Name"))); }

std::unique_ptr<ALSDocument> loadRack(const QString& rack)
{
    std::unique_ptr<ALSDocument> document;
    try {
        document = ALSDocument::load(rack);
    } catch (const std::exception&) {
        throw ImportError(ImportError::Kind::unreadable, rack);
    }
    if (!document->root())
        throw ImportError(ImportError::Kind::unreadable, rack);
    return document;
}

bool isFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

std::optional<QString> findSource(const XMLElement& part, const QString& rack, const QHash<QString, QString>& index)
{
    // The search goes from the most exact place to the loosest: the stored path, the places
    // locateSample tries, then the bare file name in the index. An empty stored path ends it at
    // once, since the later steps take the file name from it.
    const QString stored = valueText(part.element("SampleRef/FileRef/Path"));
    if (stored.isEmpty())
        return std::nullopt;
    if (isFile(stored))
        return stored;
    if (auto found = locateSample(stored, rack, valueText(part.element("SampleRef/FileRef/RelativePath"))))
        return found;
    if (auto indexed = index.constFind(storedFileName(stored).toLower()); indexed != index.cend())
        return indexed.value();
    return std::nullopt;
}

int64_t framesOf(const QString& path)
{
    const std::unique_ptr<AudioFile> file = AudioFile::open(path);
    // 0 stands for a file that cannot be opened or whose length is out of range. isCropped then
    // answers false, so importRack tries a plain copy for such a pad.
    if (!file || file->format().frames < 0 || file->format().frames > kMaxFrames)
        return 0;
    return file->format().frames;
}

bool isUsableFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

void renameOver(const QString& from, const QString& to)
{
    // A rename needs both names on one file system; writeCroppedSample ensures that by placing its
    // work file in the target's folder.
    std::error_code ec;
    std::filesystem::rename(tressom::fsPath(from), tressom::fsPath(to), ec);
    if (ec) {
        tressom::removeWorkFolder(tressom::OwnedFolder::workFolder(from));
        throw GuidePack::FileSystemError(to, QString::fromStdString(ec.message()));
    }
}

} // namespace

bool Pad::isCropped() const
{
    // endFrame is inclusive. With 1000 frames, start 0 and end 999 or 0 is the whole file, while
    // end 998 or start 1 makes a crop. An unknown length (0) never does.
    return frameCount > 0 && (startFrame > 0 || (endFrame > 0 && endFrame < frameCount - 1));
}

std::vector<Pad> Report::missingPads() const
{
    std::vector<Pad> missing;
    std::copy_if(pads.begin(), pads.end(), std::back_inserter(missing), [](const Pad& p) { return !p.hasSource(); });
    return missing;
}

std::vector<std::pair<QString, QString>> Report::renamedPads() const
{
    std::vector<std::pair<QString, QString>> renamed;
    for (const Pad& pad : pads)
        if (pad.padName.toUpper() != pad.cueName.toUpper())
            renamed.emplace_back(pad.padName, pad.cueName);
    return renamed;
}

QStringList Report::sharedCueNames() const
{
    QSet<QString> seen;
    QStringList shared;
    for (const Pad& pad : pads) {
        if (!pad.hasSource())
            continue;
        // The first sighting goes into seen, the second into shared, and the inner check keeps a
        // third from adding the cue again. Pads without a source are passed over because they
        // write no file.
        const QString key = pad.cueName.toUpper();
        if (seen.contains(key)) {
            if (!shared.contains(key))
                shared << key;
        } else {
            seen.insert(key);
        }
    }
    std::sort(shared.begin(), shared.end(), tressom::unicodeScalarLess);
    return shared;
}

namespace {

QString describe(ImportError::Kind kind, const QString& url)
{
    const QString name = fileName(url);
    if (kind == ImportError::Kind::unreadable)
        return QStringLiteral("could not read ") + name + QStringLiteral(" as an Ableton preset");
    return name + QStringLiteral(" has no named drum pads");
}

} // namespace

ImportError::ImportError(Kind k, const QString& u) : std::runtime_error(describe(k, u).toStdString()), kind(k), url(u) {}

QString ImportError::description() const { return describe(kind, url); }

QString defaultCueName(const QString& padName)
{
    const QString joined = padName.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    const QString normal = TemplateSongBuilder::normalizedCueName(tressom::trimSpacesTabs(joined).toUpper());
    const QSet<QString>& standard = TemplateSongBuilder::knownCueNames();
    if (standard.contains(normal))
        return normal;
    // A name still unknown may differ from a known one only by spaces. The number is set aside so
    // that its own space survives: "BREAK DOWN 2" splits into "BREAK DOWN" and " 2", giving the
    // candidate "BREAKDOWN 2". Unless that candidate is known, the normalized name stands, so a
    // custom cue keeps its spaces.
    static const QRegularExpression trailingNumber(QStringLiteral("\\s+\\d+$"));
    const QRegularExpressionMatch match = trailingNumber.match(normal);
    const QString stem = match.hasMatch() ? normal.left(match.capturedStart()) : normal;
    const QString suffix = match.hasMatch() ? QLatin1Char(' ') + tressom::trimSpacesTabs(match.captured()) : QString();
    const QString candidate = QString(stem).remove(QLatin1Char(' ')) + suffix;
    return standard.contains(candidate) ? candidate : normal;
}

QHash<QString, QString> sampleIndex(const QStringList& folders)
{
    QHash<QString, QString> index;
    for (const QString& folder : folders)
        for (const QString& file : GuidePack::audioFilesBelow(folder).value_or(QStringList())) {
            const QString key = fileName(file).toLower();
            // The first file found keeps the name, which makes the order of the folders their
            // priority.
            if (!index.contains(key))
                index.insert(key, file);
        }
    return index;
}

std::optional<QString> locateSample(const QString& path, const QString& rack, const QString& relativePath)
{
    const QDir rackFolder = QFileInfo(rack).absoluteDir();
    QStringList candidates { rackFolder.filePath(storedFileName(path)) };
    if (!relativePath.isEmpty())
        candidates << QDir::cleanPath(rackFolder.filePath(relativePath))
                   << QDir::cleanPath(QDir(GuidePack::userLibraryURL()).filePath(relativePath));
    for (const QString& candidate : candidates)
        if (isFile(candidate))
            return candidate;
    return std::nullopt;
}

Report readPads(const QString& rack, const std::optional<QString>& family, const QStringList& searchRoots,
    const QHash<QString, QString>& renamed)
{
    const std::unique_ptr<ALSDocument> document = loadRack(rack);
    const QHash<QString, QString> index = searchRoots.isEmpty() ? QHash<QString, QString>() : sampleIndex(searchRoots);
    Report report;
    document->root().forEachDescendant("DrumBranchPreset", [&](const XMLElement& branch) {
        const QString padName = padNameOf(branch);
        // The first sample part of a branch decides the pad's source and range. A branch without a
        // name or a sample part is left out altogether and does not show up as a missing pad.
        const XMLElement part = branch.firstDescendant("MultiSamplePart");
        if (padName.isEmpty() || !part)
            return;
        Pad pad;
        pad.padName = padName;
        pad.startFrame = decimalValue(part.firstChild("SampleStart"));
        pad.endFrame = decimalValue(part.firstChild("SampleEnd"));
        pad.source = findSource(part, rack, index);
        // A typed cue wins over the derived one, but text that trims to nothing leaves cueName
        // empty and falls through to defaultCueName.
        if (auto typed = renamed.constFind(padName); typed != renamed.cend())
            pad.cueName = tressom::trimSpacesTabs(typed.value()).toUpper();
        if (pad.cueName.isEmpty())
            pad.cueName = defaultCueName(padName);
        pad.frameCount = pad.source ? framesOf(*pad.source) : 0;
        report.pads.push_back(std::move(pad));
    });
    if (report.pads.empty())
        throw ImportError(ImportError::Kind::noPads, rack);
    report.family = family ? *family : GuidePack::baseName(fileName(rack));
    return report;
}

Report importRack(const QString& rack, const QString& guideRoot, const std::optional<QString>& family, const QStringList& searchRoots,
    const QSet<QString>& dropped, const QHash<QString, QString>& renamed, bool write)
{
    Report report = readPads(rack, family, searchRoots, renamed);
    QSet<QString> droppedCues;
    for (const QString& cue : dropped)
        droppedCues.insert(cue.toUpper());
    // Dropping goes by the final cue, after renames, so one entry removes every pad that carries
    // that cue.
    if (!droppedCues.isEmpty())
        std::erase_if(report.pads, [&](const Pad& pad) { return droppedCues.contains(pad.cueName.toUpper()); });
    const QString familyFolder = QDir(guideRoot).filePath(report.family);
    const QString main = QDir(familyFolder).filePath(QStringLiteral("MAIN"));
    if (!write)
        return report;
    // This check must stay ahead of mkpath, which would create folders wherever the joined path
    // leads.
    if (!GuidePack::isWritableFamilyPath(report.family))
        throw GuidePack::FileSystemError(familyFolder, QStringLiteral("the family is not a folder below the guide folder"));
    if (!QDir().mkpath(main))
        throw GuidePack::FileSystemError(main, QStringLiteral("the folder could not be created"));

    QHash<QString, QString> writtenFiles;
    for (const Pad& pad : report.pads) {
        // A "/" in a cue would name a folder; "." and ".." name no file.
        const QString fileCue = QString(pad.cueName).replace(QLatin1Char('/'), QLatin1Char('-'));
        if (!pad.source || !isUsableFileName(fileCue))
            continue;
        QString extension = GuidePack::extension(fileName(*pad.source));
        if (extension.isEmpty())
            extension = QStringLiteral("wav");
        QString destination = QDir(main).filePath(fileCue + QLatin1Char('.') + extension);
        try {
            if (pad.isCropped()) {
                // The returned path replaces the planned one because the extension may have become
                // "wav"; the rack copy must point at the file that really exists.
                destination = writeCroppedSample(*pad.source, destination, pad.startFrame, pad.endFrame);
                report.cropped << pad.cueName;
            } else {
                // A pad that already plays this very file keeps it (and counts as written).
                GuidePack::copySampleFile(*pad.source, destination);
            }
        } catch (const std::exception&) {
            // The pad adds nothing to written or writtenFiles, the map that decides which branches
            // writeRack keeps.
            continue;
        }
        report.written << pad.cueName;
        writtenFiles.insert(pad.padName, destination);
    }
    const QString rackCopy = QDir(familyFolder).filePath(GuidePack::leafName(report.family) + QStringLiteral(".adg"));
    try {
        report.rackURL = writeRack(rack, rackCopy, writtenFiles, report);
    } catch (const std::exception&) {
        // The samples stay; only the rack copy is missing.
    }
    return report;
}

QString writeCroppedSample(const QString& source, const QString& destination, int64_t start, int64_t end)
{
    const std::unique_ptr<AudioFile> file = AudioFile::open(source);
    if (!file)
        throw ImportError(ImportError::Kind::unreadable, source);
    const int64_t length = file->format().frames;
    // A start below 1 becomes 0. A start past the end becomes length, which leaves count at 0 or
    // less and is refused below.
    int64_t first = std::min(start, length);
    if (first < 1)
        first = 0;
    // Both ends are included, hence the + 1. For 1000 frames and start 200, end 499 gives 300
    // frames, end 0 gives last 999 and 800 frames, and end 100 gives -99, which throws.
    const int64_t last = end <= 0 ? length - 1 : std::min(end, length - 1);
    const int64_t count = last - first + 1;
    if (count <= 0 || count > kMaxFrames)
        throw ImportError(ImportError::Kind::unreadable, source);

    AudioFile::WriteSettings settings { file->format().sndfileFormat, int(file->format().sampleRate), file->format().channels };
    QString target = destination;
    if (!AudioFile::canWrite(settings)) {
        // libsndfile cannot write this source's encoding (m4a): a 24-bit WAV instead.
        settings.sndfileFormat = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        target = QFileInfo(destination).absoluteDir().filePath(GuidePack::baseName(fileName(destination)) + QStringLiteral(".wav"));
    }
    // Written beside the target and renamed over it: the old file goes only on success.
    const QString temporary = QFileInfo(target).absoluteDir().filePath(QStringLiteral(".") + fileName(target) + QStringLiteral(".tmp-") + tressom::newUuidText());
    QString error;
    bool written = false;
    if (file->isIntegerPCM()) {
        const std::optional<std::vector<int32_t>> frames = file->readInt(first, count);
        // The buffer holds one value per frame and channel, so 300 stereo frames must be 600
        // values. A short read is refused instead of being written as a shorter sample.
        if (!frames || int64_t(frames->size()) != count * settings.channels)
            throw ImportError(ImportError::Kind::unreadable, source);
        written = AudioFile::write(temporary, settings, *frames, &error);
    } else {
        const std::optional<std::vector<float>> frames = file->readFloat(first, count);
        if (!frames || int64_t(frames->size()) != count * settings.channels)
            throw ImportError(ImportError::Kind::unreadable, source);
        written = AudioFile::write(temporary, settings, *frames, &error);
    }
    if (!written) {
        tressom::removeWorkFolder(tressom::OwnedFolder::workFolder(temporary));
        throw GuidePack::FileSystemError(target, error);
    }
    renameOver(temporary, target);
    return target;
}

QString writeRack(const QString& rack, const QString& destination, const QHash<QString, QString>& writtenFiles, const Report& report)
{
    QHash<QString, QString> cueByPad;
    for (const Pad& pad : report.pads)
        cueByPad.insert(pad.padName, pad.cueName);
    const std::unique_ptr<ALSDocument> document = loadRack(rack);
    const QString userLibrary = QDir::cleanPath(GuidePack::userLibraryURL()) + QLatin1Char('/');
    for (XMLElement branch : document->root().descendants("DrumBranchPreset")) {
        const QString name = padNameOf(branch);
        if (name.isEmpty())
            continue;
        const auto file = writtenFiles.constFind(name);
        // A pad without a written file would still point at its old sample, so its whole branch
        // leaves the copy.
        if (file == writtenFiles.cend()) {
            document->detach(branch);
            continue;
        }
        const QString cue = cueByPad.contains(name) ? cueByPad.value(name) : defaultCueName(name);
        branch.firstChild("Name").setAttribute("Value", tressom::xmlSafe(cue).toStdString());
        const QString path = QDir::cleanPath(file.value());
        const std::unique_ptr<AudioFile> audio = AudioFile::open(path);
        for (XMLElement part : branch.descendants("MultiSamplePart")) {
            XMLElement fileRef = part.firstChild("SampleRef").firstChild("FileRef");
            if (!fileRef)
                continue;
            XMLElement pathElement = fileRef.firstChild("Path");
            if (!pathElement)
                pathElement = fileRef.addChild("Path");
            pathElement.setAttribute("Value", tressom::xmlSafe(path).toStdString());
            // The slash at the end of userLibrary keeps a sibling such as "User Library 2" from
            // matching and lets mid() yield a path without a leading slash.
            if (path.startsWith(userLibrary))
                fileRef.setValue("RelativePath", tressom::xmlSafe(path.mid(userLibrary.size())).toStdString());
            if (audio) {
                // A cropped file already begins at the pad's start, so the old range would cut it
                // a second time. A file of 300 frames gets 0 to 299; max keeps an empty one at 0
                // instead of -1.
                part.setValue("SampleStart", "0");
                part.setValue("SampleEnd", std::to_string(std::max<int64_t>(audio->format().frames - 1, 0)));
            }
        }
    }
    document->save(destination);
    return destination;
}

} // namespace GuideRackImport
