/*
 * Looks through a set's tracks for a click lane and maps the pads of a CLICK drum rack to the
 * names of their samples. Both functions only read the XML tree and can be called in either order.
 * A set without a matching track gives none or an empty map.
 */
#include "document/ClickLanes.h"

#include "document/TrackLookup.h"
#include "foundation/Text.h"

#include <algorithm>

namespace TemplateSongBuilder {

namespace {

bool startsWithClick(const QString& name)
{
    return name.startsWith(QStringLiteral("CLICK")) || tressom::canonicalHasPrefix(name, QStringLiteral("CLICK"));
}

// The file name without folders and extension, with a trailing "-<numerals>" take number cut
// (any numeric character counts, "²" and digits beyond the 16-bit range included).
QString sampleBaseName(const QString& path)
{
    QString base = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // A dot in first place is part of the name, so ".wav" stays whole.
    if (qsizetype dot = base.lastIndexOf(QLatin1Char('.')); dot > 0)
        base.truncate(dot);
    qsizetype dash = base.lastIndexOf(QLatin1Char('-'));
    // The size check matters because all_of is true for an empty tail, which would cut "Kick-" to
    // "Kick". "Hi-Hat" keeps its tail since that is not numeric.
    if (dash >= 0 && dash + 1 < base.size()) {
        const QList<uint> tail = base.mid(dash + 1).toUcs4();
        if (std::all_of(tail.begin(), tail.end(), [](uint c) { return QChar::isNumber(char32_t(c)); }))
            base.truncate(dash);
    }
    return base;
}

} // namespace

ClickLaneKind clickLaneKind(const XMLElement& root)
{
    XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
    if (!tracks)
        return ClickLaneKind::none;
    const std::vector<XMLElement> all = tracks.childElements();
    // A full pass of its own, so a drum rack wins even when a matching audio track stands before
    // it.
    for (const XMLElement& track : all)
        if (startsWithClick(trackName(track)) && track.firstDescendant("DrumGroupDevice"))
            return ClickLaneKind::drumRack;
    for (const XMLElement& track : all)
        if (track.is("AudioTrack") && trackName(track).toLower().contains(QStringLiteral("click")))
            return trackHasArrangementClips(track) ? ClickLaneKind::audio : ClickLaneKind::audioEmpty;
    return ClickLaneKind::none;
}

std::map<QString, QString> clickRackSamples(const XMLElement& root)
{
    std::map<QString, QString> samples;
    XMLElement track = firstTrackWithNamePrefix(root, QStringLiteral("CLICK"));
    if (!track)
        return samples;
    track.forEachDescendant("DrumBranch", [&](const XMLElement& branch) {
        const QString key = trackName(branch).toUpper();
        const char* path = branch.firstDescendant("SampleRef").firstChild("FileRef").firstChild("RelativePath").attributeOrNull("Value");
        // Pads whose names differ only in case share a key, and the last one read stays.
        if (!key.isEmpty())
            samples[key] = sampleBaseName(tressom::qs(path));
    });
    return samples;
}

} // namespace TemplateSongBuilder
