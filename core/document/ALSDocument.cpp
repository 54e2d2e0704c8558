#include "document/ALSDocument.h"

#include "document/Compression.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <mutex>

namespace {

constexpr const char* kHoldingName = xml_detail::holdingName;
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi;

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
    parse(xml, &xml);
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
        doc->parse(text);
    } catch (const std::bad_alloc&) {
        throw DocumentError(DocumentError::Kind::memory, "not enough memory to open the XML text");
    }
    return doc;
}

void ALSDocument::parse(std::string_view text, std::string* source)
{
    // Read before the parse, which works in place and drops what lies outside the root.
    livexml::Layout layout = livexml::Layout::of(text);
    const bool apostrophe = text.find('\'') != std::string_view::npos;
    // pugixml takes over a buffer from its own allocator and parses in place. The zeroed bytes
    // after the text let the save read names and values 16 bytes at a time.
    const size_t size = text.size();
    if (LoadAllocationHook hook = loadAllocationHook)
        hook(size);
    char* buffer = static_cast<char*>(pugi::get_memory_allocation_function()(size + livexml::kReadPast));
    if (!buffer)
        throw std::bad_alloc();
    std::memcpy(buffer, text.data(), size);
    std::memset(buffer + size, 0, livexml::kReadPast);
    // A large set is not held twice while its tree is built.
    if (source) {
        source->clear();
        source->shrink_to_fit();
    }
    m_parsed = {};
    pugi::xml_parse_result result = m_xml.load_buffer_inplace_own(buffer, size, kParseFlags, pugi::encoding_utf8);
    if (result.status == pugi::status_out_of_memory)
        throw std::bad_alloc();
    if (result.status != pugi::status_ok)
        throw DocumentError(DocumentError::Kind::parse, std::string("XML parse error: ") + result.description() + " at offset " + std::to_string(result.offset));
    layout.apostrophes = apostrophe && livexml::quotesWithApostrophes(m_xml);
    m_layout = std::move(layout);
    m_parsed = std::string_view(buffer, size + livexml::kReadPast);
}

void ALSDocument::save(const QString& path) const
{
    auto failure = [&](const std::string& why) {
        return DocumentError(DocumentError::Kind::write, "The file \"" + path.toStdString() + "\" couldn't be saved: " + why);
    };
    QSaveFile file(path);
    // Unbuffered: a buffered last piece that fails on a full disk would only fail inside
    // commit(), which then still replaces the old set with a cut-short one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw failure(file.errorString().toStdString());
    // Written as it is made: a large set is never held twice in memory.
    try {
        tressom::GzipStream gzip([&](const char* data, size_t size) {
            errno = 0;
            if (file.write(data, qint64(size)) != qint64(size))
                throw failure(tressom::writeErrorText(file, errno));
        });
        writeXml([&](const char* data, size_t size) { gzip.write(data, size); });
        gzip.finish();
    } catch (const tressom::CompressionError& e) {
        file.cancelWriting();
        throw failure(e.what());
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!file.commit())
        throw failure(file.errorString().toStdString());
}

std::string ALSDocument::xmlText() const
{
    std::string out;
    writeXml([&](const char* data, size_t size) { out.append(data, size); });
    return out;
}

void ALSDocument::writeXml(const livexml::Sink& sink) const
{
    livexml::write(m_xml, m_holding, m_layout, sink, m_parsed, liveSet().firstChild("Tracks").node());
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

namespace {

bool sameNode(pugi::xml_node a, pugi::xml_node b)
{
    if (a.type() != b.type() || std::strcmp(a.name(), b.name()) != 0 || std::strcmp(a.value(), b.value()) != 0)
        return false;
    pugi::xml_attribute x = a.first_attribute();
    pugi::xml_attribute y = b.first_attribute();
    for (; x && y; x = x.next_attribute(), y = y.next_attribute())
        if (std::strcmp(x.name(), y.name()) != 0 || std::strcmp(x.value(), y.value()) != 0)
            return false;
    return !x && !y;
}

// Whether two subtrees hold the same nodes in the same order; walked without recursion.
bool sameTree(pugi::xml_node a, pugi::xml_node b)
{
    const pugi::xml_node top = a;
    while (true) {
        if (!sameNode(a, b))
            return false;
        const pugi::xml_node ca = a.first_child();
        const pugi::xml_node cb = b.first_child();
        if (ca || cb) {
            if (!ca || !cb)
                return false;
            a = ca;
            b = cb;
            continue;
        }
        while (true) {
            if (a == top)
                return true;
            const pugi::xml_node na = a.next_sibling();
            const pugi::xml_node nb = b.next_sibling();
            if (na || nb) {
                if (!na || !nb)
                    return false;
                a = na;
                b = nb;
                break;
            }
            a = a.parent();
            b = b.parent();
        }
    }
}

} // namespace

std::optional<std::string> ALSDocument::exactText(const std::vector<XMLElement>& elements)
{
    std::string text;
    const livexml::Sink sink = [&](const char* data, size_t size) { text.append(data, size); };
    // Each element is read back on its own: only one element's second tree is held at a time.
    pugi::xml_document back;
    for (const XMLElement& element : elements) {
        if (!element)
            return std::nullopt;
        const size_t from = text.size();
        // LF line ends: CR LF in text would come back as LF.
        livexml::writeNode(element.node(), livexml::Layout(), sink);
        if (!back.load_buffer(text.data() + from, text.size() - from, kParseFlags, pugi::encoding_utf8))
            return std::nullopt;
        const pugi::xml_node node = back.first_child();
        if (!node || node.next_sibling() || !sameTree(node, element.node()))
            return std::nullopt;
    }
    return text;
}

std::optional<std::vector<XMLElement>> ALSDocument::parseIn(std::string_view text)
{
    pugi::xml_node held = holding().node();
    const pugi::xml_node before = held.last_child();
    const bool parsed = bool(held.append_buffer(text.data(), text.size(), kParseFlags, pugi::encoding_utf8));
    std::vector<pugi::xml_node> nodes;
    bool elementsOnly = true;
    for (pugi::xml_node n = before ? before.next_sibling() : held.first_child(); n; n = n.next_sibling()) {
        elementsOnly = elementsOnly && n.type() == pugi::node_element;
        nodes.push_back(n);
    }
    if (parsed && elementsOnly)
        return std::vector<XMLElement>(nodes.begin(), nodes.end());
    for (const pugi::xml_node& n : nodes)
        held.remove_child(n);
    return std::nullopt;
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
