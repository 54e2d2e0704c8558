#include "document/ALSDocument.h"

#include "document/Compression.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <atomic>
#include <cstring>
#include <new>
#include <mutex>
#include <zlib.h>

namespace {

constexpr const char* kHoldingName = xml_detail::holdingName;
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi;
constexpr unsigned kFormat = pugi::format_raw | pugi::format_no_declaration;
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// Streams serialised XML straight into deflate and the file, so a large set is never held
// twice in memory.
struct GzipFileWriter : pugi::xml_writer {
    explicit GzipFileWriter(QSaveFile& file) : file(file)
    {
        ok = deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        if (!ok)
            error = "zlib: cannot start compression";
        buffer.resize(1 << 16);
    }
    ~GzipFileWriter() override { deflateEnd(&s); }

    void write(const void* data, size_t size) override { pump(data, size, Z_NO_FLUSH); }
    void finish() { pump(nullptr, 0, Z_FINISH); }

    void pump(const void* data, size_t size, int flush)
    {
        if (!ok)
            return;
        s.next_in = reinterpret_cast<Bytef*>(const_cast<void*>(data));
        s.avail_in = uInt(size);
        do {
            s.next_out = reinterpret_cast<Bytef*>(buffer.data());
            s.avail_out = uInt(buffer.size());
            int rc = deflate(&s, flush);
            if (rc == Z_STREAM_ERROR) {
                ok = false;
                error = "zlib: compression failed";
                return;
            }
            qint64 have = qint64(buffer.size() - s.avail_out);
            if (have > 0 && file.write(buffer.data(), have) != have) {
                ok = false;
                error = file.errorString().toStdString();
                return;
            }
            if (flush == Z_FINISH && rc == Z_STREAM_END)
                return;
        } while (s.avail_out == 0 || (flush == Z_FINISH));
    }

    QSaveFile& file;
    z_stream s {};
    std::string buffer;
    bool ok = true;
    std::string error;
};

template <class Writer>
void serialise(const pugi::xml_document& doc, pugi::xml_node holding, Writer& writer)
{
    writer.write(kDeclaration, std::char_traits<char>::length(kDeclaration));
    bool wrote = false;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        if (n == holding || n.type() == pugi::node_declaration)
            continue;
        n.print(writer, "", kFormat, pugi::encoding_utf8);
        wrote = true;
    }
    // The parser keeps no text outside the root; Live ends its files with a line break.
    if (wrote)
        writer.write("\n", 1);
}

} // namespace

namespace {
std::atomic<ALSDocument::LoadAllocationHook> loadAllocationHook { nullptr };
} // namespace

void ALSDocument::setLoadAllocationHook(LoadAllocationHook hook)
{
    loadAllocationHook = hook;
}

ALSDocument::ALSDocument(const QString& path)
{
    // A set can inflate to a gigabyte and its tree to several times that; running out of memory
    // is the document's error like any other reason a file does not open.
    try {
        loadFile(path);
    } catch (const std::bad_alloc&) {
        throw DocumentError(DocumentError::Kind::memory, "not enough memory to open " + path.toStdString());
    }
}

void ALSDocument::loadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DocumentError(DocumentError::Kind::read, "The file \"" + path.toStdString() + "\" couldn't be opened: " + file.errorString().toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DocumentError(DocumentError::Kind::read, "The file \"" + path.toStdString() + "\" couldn't be read: " + file.errorString().toStdString());
    file.close();
    std::string xml;
    try {
        xml = tressom::inflateAuto(bytes.constData(), size_t(bytes.size()));
    } catch (const tressom::CompressionError& e) {
        throw DocumentError(DocumentError::Kind::decompress, e.what());
    }
    bytes.clear();
    size_t size = xml.size();
    if (LoadAllocationHook hook = loadAllocationHook)
        hook(size);
    // pugixml takes over a buffer from its own allocator and parses in place.
    void* buffer = pugi::get_memory_allocation_function()(size == 0 ? 1 : size);
    if (!buffer)
        throw std::bad_alloc();
    std::memcpy(buffer, xml.data(), size);
    xml.clear();
    xml.shrink_to_fit();
    parse(static_cast<char*>(buffer), size, true);
}

ALSDocument::ALSDocument(pugi::xml_document&& xml)
{
    m_xml.reset();
    // pugixml documents cannot be moved on every build; copy the nodes over.
    for (pugi::xml_node n = xml.first_child(); n; n = n.next_sibling())
        if (n.type() != pugi::node_declaration)
            m_xml.append_copy(n);
}

std::unique_ptr<ALSDocument> ALSDocument::fromXMLText(std::string_view text)
{
    auto doc = std::make_unique<ALSDocument>();
    try {
        doc->parse(const_cast<char*>(text.data()), text.size(), false);
    } catch (const std::bad_alloc&) {
        throw DocumentError(DocumentError::Kind::memory, "not enough memory to open the XML text");
    }
    return doc;
}

void ALSDocument::parse(char* buffer, size_t size, bool owned)
{
    pugi::xml_parse_result result = owned
        ? m_xml.load_buffer_inplace_own(buffer, size, kParseFlags, pugi::encoding_utf8)
        : m_xml.load_buffer(buffer, size, kParseFlags, pugi::encoding_utf8);
    if (result.status == pugi::status_out_of_memory)
        throw std::bad_alloc();
    if (result.status != pugi::status_ok)
        throw DocumentError(DocumentError::Kind::parse, std::string("XML parse error: ") + result.description() + " at offset " + std::to_string(result.offset));
}

void ALSDocument::save(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DocumentError(DocumentError::Kind::write, "The file \"" + path.toStdString() + "\" couldn't be saved: " + file.errorString().toStdString());
    GzipFileWriter writer(file);
    serialise(m_xml, m_holding, writer);
    writer.finish();
    if (!writer.ok) {
        file.cancelWriting();
        throw DocumentError(DocumentError::Kind::write, "The file \"" + path.toStdString() + "\" couldn't be saved: " + writer.error);
    }
    if (!file.commit())
        throw DocumentError(DocumentError::Kind::write, "The file \"" + path.toStdString() + "\" couldn't be saved: " + file.errorString().toStdString());
}

std::string ALSDocument::xmlText() const
{
    StringWriter writer;
    serialise(m_xml, m_holding, writer);
    return std::move(writer.out);
}

XMLElement ALSDocument::root() const
{
    for (pugi::xml_node n = m_xml.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && n != m_holding)
            return XMLElement(n);
    return {};
}

XMLElement ALSDocument::liveSet() const
{
    return root().firstChild("LiveSet");
}

std::optional<std::string> ALSDocument::rootAttribute(const char* name) const
{
    return root().attributeValue(name);
}

XMLElement ALSDocument::holding()
{
    if (!m_holding)
        m_holding = m_xml.append_child(kHoldingName);
    return XMLElement(m_holding);
}

XMLElement ALSDocument::copyIn(const XMLElement& element)
{
    if (!element)
        return {};
    return XMLElement(holding().node().append_copy(element.node()));
}

XMLElement ALSDocument::createElement(const char* name)
{
    return holding().addChild(name);
}

XMLElement ALSDocument::parseElement(std::string_view xmlText)
{
    pugi::xml_document fragment;
    if (fragment.load_buffer(xmlText.data(), xmlText.size(), kParseFlags, pugi::encoding_utf8).status != pugi::status_ok)
        return {};
    XMLElement first(fragment.document_element());
    return copyIn(first);
}

void ALSDocument::detach(const XMLElement& element)
{
    if (!element || isDetached(element))
        return;
    holding().node().append_move(element.node());
}

bool ALSDocument::isDetached(const XMLElement& element) const
{
    if (!m_holding || !element)
        return false;
    for (pugi::xml_node n = element.node(); n; n = n.parent())
        if (n == m_holding)
            return true;
    return false;
}

// ---- Resource bundle --------------------------------------------------------------------------

namespace {
QString& overridePath()
{
    static QString path;
    return path;
}

QString executableFolder()
{
    QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return QFileInfo(exe.canonicalFilePath()).absolutePath();
}

constexpr const char* kBundleName = "ZelkCore_ZelkCore.bundle";
} // namespace

namespace ZelkCore {

QStringList defaultCandidateFolders()
{
    QString exeDir = executableFolder();
    QStringList folders;
    folders << QDir::cleanPath(exeDir + QStringLiteral("/../share/tressom"));
#ifdef TRESSOM_CORE_RESOURCE_DIR
    folders << QStringLiteral(TRESSOM_CORE_RESOURCE_DIR);
#endif
    folders << exeDir;
    return folders;
}

std::optional<QString> findBundle(const QStringList& candidateFolders)
{
    for (const QString& folder : candidateFolders) {
        if (!QFileInfo(folder).isDir())
            continue;
        QString bundle = QDir(folder).filePath(QLatin1String(kBundleName));
        if (QFileInfo(bundle).isDir())
            return bundle;
    }
    return std::nullopt;
}

QString locateBundleOrDie(const QStringList& candidateFolders)
{
    if (auto found = findBundle(candidateFolders))
        return *found;
    qFatal("unable to find bundle named ZelkCore_ZelkCore");
    return {};
}

void setResourceBundleOverride(const QString& bundlePath)
{
    overridePath() = bundlePath;
}

QString resourceBundle()
{
    if (!overridePath().isEmpty())
        return overridePath();
    static std::once_flag once;
    static QString bundle;
    std::call_once(once, [] { bundle = locateBundleOrDie(defaultCandidateFolders()); });
    return bundle;
}

std::optional<QString> resource(const QString& fileName)
{
    QString path = QDir(resourceBundle()).filePath(fileName);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

QString requiredResource(const QString& fileName)
{
    if (auto path = resource(fileName))
        return *path;
    qFatal("ZelkCore bundle is missing its %s resource.", qPrintable(fileName));
    return {};
}

} // namespace ZelkCore
