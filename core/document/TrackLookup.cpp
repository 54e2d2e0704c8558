/*
 * Picks out tracks by the start of their effective name and redirects sample references to files
 * on disk. The prefix search feeds relinkTempoBlankAudio, which settles on the blank audio file
 * first, then hands each FileRef it has to change to setFileRef, and that writes through
 * writeFileRefLocation. XMLElement is a handle, so edits land in the tree the caller passed in.
 * The other functions format numbers, measure files and collect arranger clips.
 */
#include "document/TrackLookup.h"

#include "document/TrackElements.h"
#include "document/UserLibrary.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <QFileInfo>
#include <string_view>

namespace TemplateSongBuilder {

namespace {
// The length test has to come first: for a shorter name the unsigned size() - 4 would wrap and
// substr would throw. "MidiClip" passes, "Clips" does not.
bool endsWithClip(const XMLElement& e)
{
    std::string_view name = e.name();
    return name.size() >= 4 && name.substr(name.size() - 4) == "Clip";
}

bool nameHasPrefix(const XMLElement& track, const QString& prefix)
{
    const QString name = trackName(track);
    // The plain test settles most names; canonical equivalence only matters when it fails.
    return name.startsWith(prefix) || tressom::canonicalHasPrefix(name, prefix);
}
} // namespace

QString trackName(const XMLElement& track)
{
    return tressom::qs(ALSMerger::effectiveName(track).value_or(std::string()));
}

std::vector<XMLElement> tracksWithNamePrefix(const QString& prefix, const XMLElement& element)
{
    std::vector<XMLElement> out;
    XMLElement tracks = element.firstDescendant("Tracks");
    if (!tracks)
        return out;
    for (const XMLElement& track : tracks.childElements())
        if (nameHasPrefix(track, prefix))
            out.push_back(track);
    return out;
}

XMLElement firstTrackWithNamePrefix(const XMLElement& root, const QString& prefix)
{
    // firstChild on an empty handle gives an empty handle, so a missing LiveSet needs no test of
    // its own.
    XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
    if (!tracks)
        return {};
    for (const XMLElement& track : tracks.childElements())
        if (nameHasPrefix(track, prefix))
            return track;
    return {};
}

void setFileRef(const XMLElement& fileRef, const QString& path, std::optional<int64_t> size)
{
    writeFileRefLocation(fileRef, QString(), path, size);
    if (XMLElement e = fileRef.firstChild("RelativePathType"))
        e.setAttribute("Value", "0");
}

bool writeFileRefLocation(const XMLElement& fileRef, const QString& relativePath, const QString& path,
                          std::optional<int64_t> size)
{
    bool cleaned = false;
    const auto write = [&](const char* child, const QString& text) {
        XMLElement e = fileRef.firstChild(child);
        if (!e)
            return;
        const QString safe = tressom::xmlSafe(text);
        // Accumulates over both writes, so a clean Path does not hide a character dropped from
        // RelativePath. A child that does not exist never sets it.
        cleaned = cleaned || safe != text;
        e.setAttribute("Value", tressom::ss(safe));
    };
    write("RelativePath", relativePath);
    write("Path", path);
    if (size)
        if (XMLElement e = fileRef.firstChild("OriginalFileSize"))
            e.setAttribute("Value", std::to_string(*size));
    return cleaned;
}

int64_t relinkTempoBlankAudio(const XMLElement& root)
{
    return relinkTempoBlankAudio(root, GuidePack::userLibraryURL());
}

int64_t relinkTempoBlankAudio(const XMLElement& root, const QString& userLibrary)
{
    // This may create the file on disk, even when no track matches. Without a file to point at,
    // nothing in the tree is touched.
    std::optional<QString> blank = GuidePack::blankTempoAudioFile(userLibrary);
    if (!blank)
        return 0;
    std::optional<int64_t> size = fileSize(*blank);
    int64_t count = 0;
    for (const XMLElement& track : tracksWithNamePrefix(QStringLiteral("TEMPO"), root)) {
        track.forEachDescendant("SampleRef", [&](const XMLElement& sampleRef) {
            XMLElement fileRef = sampleRef.firstChild("FileRef");
            if (!fileRef)
                return;
            // A missing Path child reads as empty and is treated like a file that is not there, so
            // such a reference is relinked too.
            const QString path = tressom::qs(fileRef.firstChild("Path").attributeValue("Value").value_or(std::string()));
            if (!path.isEmpty() && QFileInfo::exists(path))
                return;
            setFileRef(fileRef, *blank, size);
            // Counts references, not files: two samples that name the same lost file add 2.
            ++count;
        });
    }
    return count;
}

std::string xmlNumber(double value)
{
    return tressom::formatNumber(value);
}

std::string bpmLabel(double bpm)
{
    return xmlNumber(bpm) + " BPM";
}

std::optional<int64_t> fileSize(const QString& path)
{
    QFileInfo info(path);
    // A folder gives nothing, while an empty file gives 0.
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return int64_t(info.size());
}

bool trackHasArrangementClips(const XMLElement& track)
{
    XMLElement container = track.arrangerEvents();
    if (!container)
        return false;
    // Looks at direct children only and stops at the first clip, without building the list
    // clipChildren would.
    for (pugi::xml_node n = container.node().first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && endsWithClip(XMLElement(n)))
            return true;
    return false;
}

std::vector<XMLElement> clipChildren(const XMLElement& container)
{
    std::vector<XMLElement> out;
    if (!container)
        return out;
    for (pugi::xml_node n = container.node().first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && endsWithClip(XMLElement(n)))
            out.emplace_back(n);
    return out;
}

} // namespace TemplateSongBuilder
