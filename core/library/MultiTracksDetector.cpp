#include "library/MultiTracksDetector.h"

#include "document/ALSDocument.h"
#include "document/SetHeader.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/MultiTracksStems.h"
#include "library/NameText.h"
#include "library/SongFolderLayout.h"

#include <QDir>
#include <cstdint>

namespace MultiTracksDetector {

namespace {

// Enough for any real root start tag; a stream that has none by then is not a Live set.
constexpr size_t kHeaderLimit = size_t(1) << 20;

bool opensWhole(const QString& setPath)
{
    try {
        const ALSDocument doc(setPath);
        return bool(doc.root());
    } catch (const std::exception&) {
        return false;
    }
}

bool namedMultiTrack(const QString& setPath)
{
    return SongLayout::fileName(setPath).toLower() == QLatin1String("multitrack.als");
}

bool holdsStems(const QString& setPath)
{
    const QStringList names = QDir(stemsFolder(setPath)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    return !MultiTracksImporter::audioFileNames(names, MultiTracksImporter::audioExtensions()).isEmpty();
}

bool live8(const RootAttributes& root)
{
    return (root.creator && root.creator->rfind("Ableton Live 8", 0) == 0) || (root.majorVersion && *root.majorVersion == "4");
}

std::optional<RootAttributes> rootOf(const SetHeader::Header& header)
{
    if (!header.rootSeen)
        return std::nullopt;
    return RootAttributes { header.creator, header.majorVersion };
}

} // namespace

std::optional<RootAttributes> readRootAttributes(const QString& setPath)
{
    return rootOf(SetHeader::read(setPath, SIZE_MAX, kHeaderLimit));
}

QString stemsFolder(const QString& setPath)
{
    return SongLayout::appending(SongLayout::parentFolder(setPath), QStringLiteral("MultiTracks"));
}

bool isMultiTracksSet(const QString& setPath)
{
    if (namedMultiTrack(setPath))
        return true;
    // The remaining tests only matter together; the audio listing is the cheaper one, so the
    // set is opened only for a folder that holds stems.
    if (!holdsStems(setPath))
        return false;
    const std::optional<RootAttributes> root = readRootAttributes(setPath);
    // The root tag alone does not prove the set readable: a download whose body does not
    // inflate or parse is no download (its conversion would fail the whole build).
    return root && live8(*root) && opensWhole(setPath);
}

bool isMultiTracksSetWithHeader(const QString& setPath, const SetHeader::Header& header)
{
    if (namedMultiTrack(setPath))
        return true;
    const std::optional<RootAttributes> root = rootOf(header);
    if (!root)
        return isMultiTracksSet(setPath);
    return live8(*root) && holdsStems(setPath) && opensWhole(setPath);
}

QString liveVersionLabel(const QString& setPath)
{
    return SetHeader::read(setPath, SIZE_MAX, kHeaderLimit).versionLabel();
}

ParsedFolderName parseFolderName(const QString& name)
{
    QStringList parts;
    for (const QString& raw : name.split(QLatin1Char('-'))) {
        const QString part = tressom::trimSpacesTabs(raw);
        if (!part.isEmpty())
            parts << part;
    }
    if (parts.isEmpty())
        return { name, std::nullopt, std::nullopt };
    ParsedFolderName out;
    out.title = parts.first();
    if (parts.size() >= 2)
        out.key = parts.at(parts.size() - 2);
    static const QRegularExpression bpm = LibraryText::pattern(QStringLiteral("([\\d.]+)\\s*bpm"), true);
    const QRegularExpressionMatch m = LibraryText::firstMatch(bpm, parts.last());
    if (m.hasMatch())
        out.bpm = tressom::parseDouble(m.captured(1));
    return out;
}

} // namespace MultiTracksDetector
