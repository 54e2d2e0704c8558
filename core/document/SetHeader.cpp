#include "document/SetHeader.h"

#include "document/Compression.h"
#include "document/LiveXmlWriter.h"
#include "foundation/Files.h"

#include <QFile>
#include <QFileInfo>
#include <pugixml.hpp>
#include <unistd.h>
#include <zlib.h>

namespace SetHeader {

namespace {

enum class Verdict { needMore, liveSet, notLiveSet };

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads XML text as it grows, up to the verdict: the root start tag, then the root's children
// until a `LiveSet` among them, the root's end, or something that is no XML.
class StartScan {
public:
    Verdict feed(std::string_view text)
    {
        if (m_pos == 0) {
            static constexpr std::string_view bom = "\xEF\xBB\xBF";
            if (text.size() < bom.size() && bom.starts_with(text))
                return Verdict::needMore;
            if (text.starts_with(bom))
                m_pos = bom.size();
        }
        while (true) {
            if (!m_rootSeen) {
                while (m_pos < text.size() && isXmlSpace(text[m_pos]))
                    ++m_pos;
                if (m_pos >= text.size())
                    return Verdict::needMore;
                if (text[m_pos] != '<')
                    return Verdict::notLiveSet;
            } else {
                const size_t next = text.find('<', m_pos);
                if (next == text.npos) {
                    m_pos = text.size();
                    return Verdict::needMore;
                }
                m_pos = next;
            }
            const size_t at = m_pos;
            if (at + 1 >= text.size())
                return Verdict::needMore;
            const char second = text[at + 1];
            if (second == '?' || second == '!') {
                std::string_view close = second == '?' ? "?>" : ">";
                size_t from = at + 2;
                if (second == '!') {
                    if (text.size() < at + 9 && (std::string_view("<!--").starts_with(text.substr(at, 4))
                                                 || std::string_view("<![CDATA[").starts_with(text.substr(at))))
                        return Verdict::needMore;
                    if (text.substr(at, 4) == "<!--") {
                        close = "-->";
                        from = at + 4;
                    } else if (text.substr(at, 9) == "<![CDATA[") {
                        close = "]]>";
                        from = at + 9;
                    }
                }
                const size_t end = text.find(close, from);
                if (end == text.npos)
                    return Verdict::needMore;
                m_pos = end + close.size();
                continue;
            }
            if (second == '/') {
                if (!m_rootSeen)
                    return Verdict::notLiveSet;
                const size_t end = text.find('>', at + 2);
                if (end == text.npos)
                    return Verdict::needMore;
                m_pos = end + 1;
                // The root closed without a LiveSet.
                if (--m_depth == 0)
                    return Verdict::notLiveSet;
                continue;
            }
            // A start tag, to its '>' outside quoted values.
            char quote = 0;
            size_t end = text.npos;
            for (size_t j = at + 1; j < text.size(); ++j) {
                const char c = text[j];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    end = j;
                    break;
                }
            }
            if (end == text.npos)
                return Verdict::needMore;
            size_t nameEnd = at + 1;
            while (nameEnd < end && !isXmlSpace(text[nameEnd]) && text[nameEnd] != '/')
                ++nameEnd;
            const std::string_view name = text.substr(at + 1, nameEnd - at - 1);
            const bool empty = text[end - 1] == '/';
            m_pos = end + 1;
            if (!m_rootSeen) {
                m_rootSeen = true;
                rootTag.assign(text.substr(at, end - at + 1));
                if (name != "Ableton" || empty)
                    return Verdict::notLiveSet;
                m_depth = 1;
                continue;
            }
            if (m_depth == 1 && name == "LiveSet")
                return Verdict::liveSet;
            if (!empty)
                ++m_depth;
        }
    }

    bool rootSeen() const { return m_rootSeen; }
    std::string rootTag;

private:
    size_t m_pos = 0;
    int m_depth = 0;
    bool m_rootSeen = false;
};

std::optional<std::string> attributeOf(const pugi::xml_node& node, const char* name)
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        return std::nullopt;
    // As the load reads it: what XML cannot hold left out.
    return livexml::keptText(a.value());
}

// The root tag's name and attributes: the start tag alone, closed, parses as one empty element.
void readRootTag(std::string tag, Header& header)
{
    if (tag.size() >= 2 && tag[tag.size() - 2] != '/')
        tag.insert(tag.size() - 1, "/");
    pugi::xml_document doc;
    if (!doc.load_buffer(tag.data(), tag.size(), pugi::parse_default, pugi::encoding_utf8))
        return;
    const pugi::xml_node root = doc.document_element();
    if (!root)
        return;
    header.rootSeen = true;
    header.rootName = root.name();
    header.creator = attributeOf(root, "Creator");
    header.majorVersion = attributeOf(root, "MajorVersion");
    header.minorVersion = attributeOf(root, "MinorVersion");
}


} // namespace

QString Header::versionLabel() const
{
    const std::string text = creator.value_or(std::string());
    for (const char* version : { "12", "11", "10", "9" })
        if (text.find(std::string("Live ") + version) != std::string::npos)
            return QString::fromLatin1(version);
    return QString();
}

namespace {

// A file's start read piece by piece, as it is or inflated, into the scan for its root tag.
struct StartReader {
    z_stream zs {};
    bool inflating = false;
    StartScan scan;
    std::string text;
    Verdict verdict = Verdict::needMore;
    bool ended = false;
    bool damaged = false;

    StartReader() = default;
    StartReader(const StartReader&) = delete;
    StartReader& operator=(const StartReader&) = delete;
    ~StartReader()
    {
        if (inflating)
            inflateEnd(&zs);
    }

    // One piece of the compressed file, inflated only until the scan has its verdict: the root
    // tag is mostly in the first piece of text.
    void inflatePiece(char* in, size_t got, size_t maxText)
    {
        char out[16384];
        zs.next_in = reinterpret_cast<Bytef*>(in);
        zs.avail_in = uInt(got);
        while (true) {
            zs.next_out = reinterpret_cast<Bytef*>(out);
            zs.avail_out = sizeof out;
            const int rc = inflate(&zs, Z_NO_FLUSH);
            // Damage is a full read's to name; the root tag read by then still counts.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                damaged = true;
                return;
            }
            text.append(out, sizeof out - zs.avail_out);
            verdict = scan.feed(text);
            if (verdict != Verdict::needMore)
                return;
            if (rc == Z_STREAM_END) {
                ended = true;
                return;
            }
            if (rc == Z_BUF_ERROR || (zs.avail_in == 0 && zs.avail_out > 0) || text.size() > maxText)
                return;
        }
    }
};

// Opened by the path's own bytes, so a name that is not UTF-8 opens too; a folder is not opened.
bool openByItsBytes(QFile& file, const QString& path)
{
    const int fd = tressom::openForReading(path);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace

Header read(const QString& path, size_t maxFileBytes, size_t maxText)
{
    Header header;
    QFile file;
    if (!openByItsBytes(file, path)) {
        header.problem = ReadReason::ofUnopened(path);
        return header;
    }

    StartReader reader;
    char in[16384];
    size_t readBytes = 0;
    bool first = true;
    while (reader.verdict == Verdict::needMore && !reader.ended) {
        const qint64 got = readBytes < maxFileBytes ? file.read(in, qint64(std::min(sizeof in, maxFileBytes - readBytes))) : 0;
        if (got < 0) {
            if (first)
                header.problem = ReadReason::of(ReadReason::Kind::unopenable);
            break;
        }
        if (got == 0) {
            if (first)
                header.problem = ReadReason::of(ReadReason::Kind::empty);
            // Plain text read whole: what was not seen by now is not there. A compressed stream
            // ends only with its own end (one that stops early is a full read's to judge).
            reader.ended = !reader.inflating && file.atEnd();
            break;
        }
        readBytes += size_t(got);
        if (first) {
            first = false;
            if (!tressom::plainXmlStart(in, size_t(got))) {
                if (!tressom::looksCompressed(in, size_t(got))) {
                    header.problem = ReadReason::of(ReadReason::Kind::unknownFormat);
                    return header;
                }
                if (inflateInit2(&reader.zs, 15 + 32) != Z_OK)
                    return header;
                reader.inflating = true;
            }
        }
        if (!reader.inflating) {
            reader.text.append(in, size_t(got));
            reader.verdict = reader.scan.feed(reader.text);
        } else {
            reader.inflatePiece(in, size_t(got), maxText);
        }
        if (reader.damaged || reader.text.size() > maxText)
            break;
    }
    if (reader.scan.rootSeen())
        readRootTag(reader.scan.rootTag, header);
    // Text that ended with no root element holds no set.
    if (reader.verdict == Verdict::notLiveSet || (reader.verdict == Verdict::needMore && reader.ended && !reader.scan.rootSeen() && !header.problem))
        header.problem = ReadReason::of(ReadReason::Kind::notLiveSet);
    return header;
}

Header check(const QString& path)
{
    return read(path, kCheckFileBytes, kTextBytes);
}

std::optional<ReadReason> checkText(std::string_view xml)
{
    StartScan scan;
    const Verdict verdict = scan.feed(xml);
    if (verdict == Verdict::notLiveSet || (verdict == Verdict::needMore && !scan.rootSeen()))
        return ReadReason::of(ReadReason::Kind::notLiveSet);
    return std::nullopt;
}

} // namespace SetHeader
