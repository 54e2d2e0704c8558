#include "library/MultiTracksDetector.h"

#include "document/ALSDocument.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/MultiTracksStems.h"
#include "library/NameText.h"
#include "library/SongFolderLayout.h"

#include <QDir>
#include <QFile>
#include <pugixml.hpp>
#include <zlib.h>

namespace MultiTracksDetector {

namespace {

// Enough for any real root start tag; a stream that has none by then is not a Live set.
constexpr size_t kHeaderLimit = size_t(1) << 20;

enum class TagScan { complete, needMore, invalid };

// Finds the root element's start tag in the text inflated so far.
TagScan findRootStartTag(const std::string& text, std::string& tag)
{
    size_t i = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        i = 3;
    for (;;) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
        if (i >= text.size())
            return TagScan::needMore;
        if (text[i] != '<')
            return TagScan::invalid;
        if (i + 1 >= text.size())
            return TagScan::needMore;
        if (text[i + 1] == '?') {
            const size_t end = text.find("?>", i + 2);
            if (end == std::string::npos)
                return TagScan::needMore;
            i = end + 2;
            continue;
        }
        if (text[i + 1] == '!') {
            if (text.size() < i + 4)
                return TagScan::needMore;
            const bool comment = text.compare(i, 4, "<!--") == 0;
            const size_t end = comment ? text.find("-->", i + 4) : text.find('>', i + 2);
            if (end == std::string::npos)
                return TagScan::needMore;
            i = end + (comment ? 3 : 1);
            continue;
        }
        char quote = 0;
        for (size_t j = i + 1; j < text.size(); ++j) {
            const char c = text[j];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                tag = text.substr(i, j - i + 1);
                return TagScan::complete;
            }
        }
        return TagScan::needMore;
    }
}

std::optional<std::string> attribute(const pugi::xml_node& node, const char* name)
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        return std::nullopt;
    return std::string(a.value());
}

bool opensWhole(const QString& setPath)
{
    try {
        const ALSDocument doc(setPath);
        return bool(doc.root());
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

std::optional<RootAttributes> readRootAttributes(const QString& setPath)
{
    QFile file(setPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;

    z_stream zs {};
    if (inflateInit2(&zs, 15 + 32) != Z_OK)
        return std::nullopt;
    struct Guard {
        z_stream* zs;
        ~Guard() { inflateEnd(zs); }
    } guard { &zs };

    std::string text;
    std::string tag;
    char in[16384];
    char out[16384];
    bool ended = false;
    while (!ended) {
        const qint64 got = file.read(in, sizeof in);
        if (got <= 0)
            return std::nullopt;
        zs.next_in = reinterpret_cast<Bytef*>(in);
        zs.avail_in = uInt(got);
        for (;;) {
            zs.next_out = reinterpret_cast<Bytef*>(out);
            zs.avail_out = sizeof out;
            const int rc = inflate(&zs, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return std::nullopt;
            text.append(out, sizeof out - zs.avail_out);
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
            if (rc == Z_BUF_ERROR || (zs.avail_in == 0 && zs.avail_out > 0))
                break;
        }
        const TagScan scan = findRootStartTag(text, tag);
        if (scan == TagScan::invalid)
            return std::nullopt;
        if (scan == TagScan::complete)
            break;
        if (ended || text.size() > kHeaderLimit)
            return std::nullopt;
    }
    if (tag.empty())
        return std::nullopt;

    // The start tag alone, closed, parses as a document of one empty element.
    if (tag.size() >= 2 && tag[tag.size() - 2] != '/')
        tag.insert(tag.size() - 1, "/");
    pugi::xml_document doc;
    if (!doc.load_buffer(tag.data(), tag.size(), pugi::parse_default, pugi::encoding_utf8))
        return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    if (!root)
        return std::nullopt;
    return RootAttributes { attribute(root, "Creator"), attribute(root, "MajorVersion") };
}

bool isMultiTracksSet(const QString& setPath)
{
    if (SongLayout::fileName(setPath).toLower() == QLatin1String("multitrack.als"))
        return true;

    // The remaining tests only matter together; the audio listing is the cheaper one, so the
    // set is opened only for a folder that holds stems.
    const QString stems = SongLayout::appending(SongLayout::parentFolder(setPath), QStringLiteral("MultiTracks"));
    const QStringList names = QDir(stems).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    if (MultiTracksImporter::audioFileNames(names, MultiTracksImporter::audioExtensions()).isEmpty())
        return false;

    const std::optional<RootAttributes> root = readRootAttributes(setPath);
    if (!root)
        return false;
    const bool live8 = (root->creator && root->creator->rfind("Ableton Live 8", 0) == 0)
        || (root->majorVersion && *root->majorVersion == "4");
    if (!live8)
        return false;
    // The root tag alone does not prove the set readable: a download whose body does not
    // inflate or parse is no download (its conversion would fail the whole build).
    return opensWhole(setPath);
}

QString liveVersionLabel(const QString& setPath)
{
    const std::optional<RootAttributes> root = readRootAttributes(setPath);
    if (!root)
        return QString();
    const std::string creator = root->creator.value_or(std::string());
    for (const char* version : { "12", "11", "10", "9" }) {
        if (creator.find(std::string("Live ") + version) != std::string::npos)
            return QString::fromLatin1(version);
    }
    return QString();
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
