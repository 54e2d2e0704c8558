#include "document/GuideLaneKind.h"

#include "document/ALSDocument.h"
#include "document/ClickLanes.h"
#include "document/Compression.h"
#include "document/GuideLaneScan.h"
#include "document/LaneToolkit.h"
#include "document/TrackLookup.h"
#include "foundation/Files.h"
#include "foundation/Text.h"

#include <QtGlobal>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace TemplateSongBuilder {

namespace GuideLaneScan {

bool namesAbleSetCues(const char* value)
{
    QString text = tressom::qs(value).toLower();
    text.replace(QStringLiteral("%20"), QStringLiteral(" "));
    return text.contains(QStringLiteral("ableset")) && text.contains(QStringLiteral("cues"));
}

} // namespace GuideLaneScan

namespace {

bool deviceNamesAbleSetCues(const XMLElement& device)
{
    bool found = false;
    device.forEachDescendant("PluginDesc", [&](const XMLElement& desc) {
        desc.forEachElement([&](const XMLElement& e) {
            if ((e.is("Name") || e.is("PlugName")) && GuideLaneScan::namesAbleSetCues(e.attributeOrNull("Value")))
                found = true;
            return !found;
        });
        return !found;
    });
    if (found)
        return true;
    device.forEachDescendant("BrowserContentPath", [&](const XMLElement& path) {
        found = GuideLaneScan::namesAbleSetCues(path.attributeOrNull("Value"));
        return !found;
    });
    return found;
}

// A set larger than these is read whole, under the budget of a whole read.
constexpr size_t kMaxScannedFileBytes = size_t(256) << 20;
constexpr size_t kMaxScannedTextBytes = size_t(512) << 20;
// The text memory a thread keeps for the next set.
constexpr size_t kKeptTextBytes = size_t(64) << 20;

template <class Kind, class Detect>
Kind kindOfSet(const QString& path, Detect detect)
{
    std::unique_ptr<ALSDocument> doc = loadSetQuietly(path);
    if (!doc)
        return Kind::none;
    return detect(doc->root());
}

} // namespace

bool hasAbleSetCuesPlugin(const XMLElement& element)
{
    bool found = false;
    element.forEachDescendant("PluginDevice", [&](const XMLElement& device) {
        found = deviceNamesAbleSetCues(device);
        return !found;
    });
    return found;
}

GuideLaneKind detectGuideLaneKind(const XMLElement& root)
{
    XMLElement liveSet = root.firstChild("LiveSet");
    if (!liveSet)
        return GuideLaneKind::none;
    const std::vector<XMLElement> tracks = liveSet.firstChild("Tracks").childElements();
    for (const XMLElement& track : tracks)
        if (hasAbleSetCuesPlugin(track))
            return GuideLaneKind::ableSetCues;
    for (const XMLElement& track : tracks) {
        const QString name = trackName(track);
        if ((name.startsWith(QStringLiteral("+GUIDE")) || tressom::canonicalHasPrefix(name, QStringLiteral("+GUIDE")))
            && track.firstDescendant("DrumGroupDevice"))
            return GuideLaneKind::drumRack;
    }
    for (const XMLElement& track : tracks)
        if (track.is("AudioTrack") && trackName(track).toLower().contains(QStringLiteral("guide")))
            return trackHasArrangementClips(track) ? GuideLaneKind::audio : GuideLaneKind::audioEmpty;
    return GuideLaneKind::none;
}

GuideLaneKind guideLaneKindOfSet(const QString& path)
{
    return kindOfSet<GuideLaneKind>(path, detectGuideLaneKind);
}
std::optional<GuideLaneKind> scanGuideLaneKind(std::string_view xml)
{
    if (std::optional<GuideLaneKind> kind = GuideLaneScan::scanLaidOut(xml))
        return kind;
    return GuideLaneScan::scanTags(xml);
}

namespace {

// The kind of a set saved as one gzip member, its text's CRC-32 taken along the scan's one read
// of it; nothing when the text does not match its CRC or the scan cannot tell.
std::optional<GuideLaneKind> kindOfCheckedText(const std::string& text, uint32_t statedCrc)
{
    GuideLaneScan::TextChecksum sum;
    std::optional<GuideLaneKind> kind = GuideLaneScan::scanLaidOut(text, &sum);
    sum.upTo(text.data(), text.size());
    if (sum.crc != statedCrc)
        return std::nullopt;
    return kind ? kind : GuideLaneScan::scanTags(text);
}

std::optional<GuideLaneKind> scannedKind(const char* bytes, size_t size, std::string& text)
{
    try {
        if (const std::optional<uint32_t> crc = tressom::inflateGzipUnchecked(text, bytes, size, kMaxScannedTextBytes))
            return kindOfCheckedText(text, *crc);
        tressom::inflateAutoInto(text, bytes, size, kMaxScannedTextBytes);
        return scanGuideLaneKind(text);
    } catch (const tressom::CompressionError&) {
        return std::nullopt;
    }
}

// Reads to the end of the file into all of `out`: false when it holds fewer or more bytes.
bool readExactly(int fd, std::string& out)
{
    for (size_t got = 0; got < out.size();) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    char more = 0;
    return ::read(fd, &more, 1) == 0;
}

// The file's bytes into `out`, its memory used again from set to set: fresh memory for each
// file costs more than reading into it. False when the file is no regular file of at most
// `limit` bytes, or changes its size while read.
bool readSetInto(std::string& out, const QString& path, size_t limit)
{
    struct stat st {};
    const int fd = tressom::openForReading(path, &st);
    if (fd < 0)
        return false;
    bool read = S_ISREG(st.st_mode) && uint64_t(st.st_size) <= limit;
    if (read) {
        out.resize(size_t(st.st_size));
        read = readExactly(fd, out);
    }
    ::close(fd);
    return read;
}

} // namespace

GuideLaneKind scannedGuideLaneKindOfSet(const QString& path)
{
    // Kept from set to set on each thread: fresh memory costs more than reading and inflating
    // into it.
    thread_local std::string bytes;
    thread_local std::string text;
    std::optional<GuideLaneKind> kind;
    if (readSetInto(bytes, path, kMaxScannedFileBytes)) {
        kind = scannedKind(bytes.data(), bytes.size(), text);
    } else if (const std::optional<QByteArray> whole = tressom::readFile(path, qint64(kMaxScannedFileBytes))) {
        kind = scannedKind(whole->constData(), size_t(whole->size()), text);
    }
    for (std::string* kept : { &bytes, &text })
        if (kept->capacity() > kKeptTextBytes)
            std::string().swap(*kept);
    if (kind)
        return *kind;
    qWarning("Guide kind: %s is read whole: its text could not be scanned.", qUtf8Printable(path));
    return guideLaneKindOfSet(path);
}

ClickLaneKind clickLaneKindOfSet(const QString& path)
{
    return kindOfSet<ClickLaneKind>(path, clickLaneKind);
}

std::optional<QString> guideLaneTag(const QString& name)
{
    static const QString tags[] = { QStringLiteral("+LOOPGUIDE"), QStringLiteral("+JUMPGUIDE"), QStringLiteral("+GUIDE") };
    const QString upper = name.toUpper();
    for (const QString& tag : tags)
        if (upper == tag || (upper.startsWith(tag) && upper.size() > tag.size() && upper.at(tag.size()) == QLatin1Char(' ')))
            return tag;
    return std::nullopt;
}

} // namespace TemplateSongBuilder