#include "document/ALSDocument.h"

#include "foundation/FreeMemory.h"

#include "document/Compression.h"
#include "document/FoldedLayout.h"
#include "document/SetReadWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#if defined(__linux__)
#include <fcntl.h>
#endif

namespace {

constexpr const char* kHoldingName = xml_detail::holdingName;

} // namespace

namespace {
std::atomic<ALSDocument::LoadAllocationHook> loadAllocationHook { nullptr };
std::atomic<size_t> memoryBudgetOverride { 0 };

// What the parse on this thread has allocated so far, against the budget. Only the loading
// thread counts, so loads running side by side each count their own.
struct LoadCount {
    size_t budget = 0;
    size_t used = 0;
    bool over = false;
};
thread_local LoadCount* loadCount = nullptr;

// Whether an allocation of `size` fits the load's budget, counted when it does.
bool counted(size_t size)
{
    if (LoadCount* count = loadCount) {
        if (size > count->budget - count->used) {
            count->over = true;
            return false;
        }
        count->used += size;
    }
    return true;
}

// pugixml's allocation functions for the whole process: memory allocated or freed on any
// thread, counted or not, pairs up.
void* countedAllocate(size_t size)
{
    return counted(size) ? tressom::allocateTreeMemory(size) : nullptr;
}

void countedDeallocate(void* memory)
{
    tressom::freeTreeMemory(memory);
}

// Installed when the library loads, before any thread could be using pugixml.
[[maybe_unused]] const bool countingInstalled = (pugi::set_memory_management_functions(countedAllocate, countedDeallocate), true);

class CountingLoad {
public:
    explicit CountingLoad(size_t budget) : m_before(loadCount)
    {
        m_count.budget = budget;
        loadCount = &m_count;
    }
    ~CountingLoad() { loadCount = m_before; }
    CountingLoad(const CountingLoad&) = delete;
    CountingLoad& operator=(const CountingLoad&) = delete;
    bool over() const { return m_count.over; }

private:
    LoadCount m_count;
    LoadCount* m_before;
};

// A node of the tree is eight pointers: the least an element of the text costs once parsed.
constexpr size_t kNodeBytes = 8 * sizeof(void*);

// The elements of the text: every '<' that starts a name.
size_t elementCount(std::string_view text)
{
    size_t count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p))))) {
        ++p;
        if (p < end && *p != '/' && *p != '!' && *p != '?')
            ++count;
    }
    return count;
}

std::string budgetText(size_t bytes)
{
    char text[32];
    if (bytes >= (size_t(1) << 30))
        std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / double(size_t(1) << 30));
    else if (bytes >= (size_t(1) << 20))
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / double(size_t(1) << 20));
    else
        std::snprintf(text, sizeof text, "%zu KB", (bytes + 1023) >> 10);
    return text;
}

DocumentError overBudget(const std::string& what, size_t budget)
{
    return DocumentError(DocumentError::Kind::memory, what + " needs more memory than " + budgetText(budget) + " to open");
}

// The buffer a text of `size` bytes is parsed in, which the document keeps beside its tree,
// counted by the load; the zeroed bytes after the text let the save read names and values 16
// bytes at a time. A refused allocation throws: over the budget, or out of memory.
ALSDocument::Text allocateText(size_t size, const CountingLoad& counting, const std::string& what, size_t budget)
{
    if (ALSDocument::LoadAllocationHook hook = loadAllocationHook)
        hook(size);
    // A set's text is written whole at once: on large pages it costs a fault for each of them,
    // not for each small page.
    ALSDocument::Text bytes(counted(size + livexml::kReadPast) ? static_cast<char*>(tressom::allocateLargePaged(size + livexml::kReadPast)) : nullptr);
    if (!bytes) {
        if (counting.over())
            throw overBudget(what, budget);
        throw std::bad_alloc();
    }
    std::memset(bytes.get() + size, 0, livexml::kReadPast);
    return bytes;
}
// The text's length of a set saved as one whole gzip member whose text and tree fit `budget`.
std::optional<size_t> wholeGzipLength(const QByteArray& bytes, size_t budget)
{
    const std::optional<size_t> stated = tressom::statedGzipLength(bytes.constData(), size_t(bytes.size()));
    if (!stated)
        return std::nullopt;
    const size_t buffer = *stated + livexml::kReadPast;
    // A text holds at most one element for every two bytes: a tree of that many fits, so no count
    // of the elements could refuse it.
    if (buffer > budget || *stated / 2 + 1 > (budget - buffer) / kNodeBytes)
        return std::nullopt;
    return stated;
}
} // namespace

size_t ALSDocument::memoryBudget()
{
    if (const size_t set = memoryBudgetOverride)
        return set;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    const size_t most = size_t(4) << 30;
    if (pages <= 0 || pageSize <= 0)
        return most;
    return std::min(most, size_t(pages) / 2 * size_t(pageSize));
}

void ALSDocument::setMemoryBudget(size_t bytes)
{
    memoryBudgetOverride = bytes;
}

void ALSDocument::setLoadAllocationHook(LoadAllocationHook hook)
{
    loadAllocationHook = hook;
}

ALSDocument::ALSDocument(const QString& path, const TextCut& cut) : m_cut(cut)
{
    open(path);
}

void ALSDocument::open(const QString& path)
{
    m_readStamp = m_inflated ? m_inflated->stamp : tressom::FileStamp::of(path);
    // A set can inflate to a gigabyte and its tree to several times that; running out of memory
    // is the document's error like any other reason a file does not open.
    try {
        try {
            loadFile(path);
        } catch (const CutTextFailure&) {
            // Read whole, the set fails where it does (or reads after all).
            m_cut = nullptr;
            loadFile(path);
        }
    } catch (const DocumentError& error) {
        // Running out of memory says nothing about the file: only a reason is told.
        if (error.readReason)
            SetReadWatch::tell(path, error.readReason, m_readStamp);
        m_cut = nullptr;
        throw;
    } catch (const std::bad_alloc&) {
        throw DocumentError(DocumentError::Kind::memory, "not enough memory to open " + path.toStdString());
    }
    m_cut = nullptr;
    SetReadWatch::tell(path, std::nullopt, m_readStamp);
}

ALSDocument::ALSDocument(const QString& path) : ALSDocument(path, TextCut())
{
}

ALSDocument::ALSDocument(const QString& path, const TextCut& cut, InflatedSet inflated)
    : m_cut(cut)
    , m_inflated(std::move(inflated))
{
    open(path);
}

namespace {

DocumentError::Kind kindOf(ReadReason::Kind reason)
{
    switch (reason) {
    case ReadReason::Kind::missing:
    case ReadReason::Kind::empty:
    case ReadReason::Kind::unopenable:
        return DocumentError::Kind::read;
    case ReadReason::Kind::notLiveSet:
    case ReadReason::Kind::xmlDamaged:
        return DocumentError::Kind::parse;
    default:
        return DocumentError::Kind::decompress;
    }
}

std::string fileSubject(const QString& path)
{
    return "The file \"" + path.toStdString() + "\"";
}

} // namespace

DocumentError::DocumentError(const std::string& subject, const ReadReason& reason, const std::string& details,
                             std::optional<Kind> kind)
    : std::runtime_error(subject + " can't be read: " + reason.text() + (details.empty() ? std::string() : " (" + details + ")"))
    , kind(kind.value_or(kindOf(reason.kind)))
    , readReason(reason)
{
}

std::optional<QByteArray> ALSDocument::readSetBytes(const QString& path, std::string* error, bool* tooLarge)
{
    bool large = false;
    QFile file(path);
    std::optional<QByteArray> bytes;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString().toStdString();
    } else {
        errno = 0;
        bytes = tressom::readDescriptor(file.handle(), tressom::kMaxSetFileBytes, &large);
        if (!bytes && !large && error)
            *error = std::strerror(errno ? errno : EIO);
    }
    if (tooLarge)
        *tooLarge = large;
    return bytes;
}

void ALSDocument::loadFile(const QString& path)
{
    const std::string what = fileSubject(path);
    std::string error;
    std::optional<InflatedSet> inflated = std::exchange(m_inflated, std::nullopt);
    std::optional<QByteArray> bytes;
    if (!inflated) {
        bool tooLarge = false;
        bytes = readSetBytes(path, &error, &tooLarge);
        if (tooLarge)
            throw DocumentError(what, ReadReason::of(ReadReason::Kind::tooLarge));
        if (!bytes)
            throw DocumentError(what, ReadReason::ofUnopened(path), error, DocumentError::Kind::read);
        if (bytes->isEmpty())
            throw DocumentError(what, ReadReason::of(ReadReason::Kind::empty));
    }
    const std::optional<size_t> plainStart = bytes ? tressom::plainXmlStart(bytes->constData(), size_t(bytes->size())) : std::nullopt;
    std::string xml;
    try {
        if (inflated) {
            parseInflated(std::move(*inflated), what);
        } else if (plainStart) {
            // Plain XML is parsed from the bytes as read: no copy but the parse's own.
            const std::string_view text(bytes->constData() + *plainStart, size_t(bytes->size()) - *plainStart);
            if (text.size() > tressom::kMaxInflatedBytes)
                throw DocumentError(what, ReadReason::of(ReadReason::Kind::tooLarge));
            parse(text, [&bytes] { bytes.reset(); }, what);
        } else if (!parseWholeGzip(*bytes, [&bytes] { bytes.reset(); }, what)) {
            try {
                xml = tressom::inflateAuto(bytes->constData(), size_t(bytes->size()));
            } catch (const tressom::CompressionError& e) {
                throw DocumentError(what, ReadReason::of(e.reason), e.what());
            }
            bytes.reset();
            parse(xml, [&xml] { std::string().swap(xml); }, what);
        }
    } catch (const ParseFailure& failure) {
        // The text was given up to the parse: the line is counted in it read again.
        std::optional<ReadReason> reason;
        if (failure.offset == size_t(-1)) {
            reason = ReadReason::of(ReadReason::Kind::notLiveSet);
        } else if (std::optional<QByteArray> again = readSetBytes(path)) {
            try {
                const std::string text = tressom::inflateAuto(again->constData(), size_t(again->size()));
                reason = ReadReason::xmlDamagedAtOffset(text, failure.offset);
            } catch (const std::exception&) {
            }
        }
        throw DocumentError(what, reason.value_or(ReadReason::xmlDamagedAt(0)), failure.description);
    }
    m_storage = plainStart ? Storage::plainXml : Storage::gzip;
}

std::unique_ptr<ALSDocument> ALSDocument::loadLiveSet(const QString& path)
{
    return loadLiveSet(path, {});
}

std::unique_ptr<ALSDocument> ALSDocument::loadLiveSet(const QString& path, const TextCut& cut)
{
    return liveSetOrRefusal(path, cut ? std::make_unique<ALSDocument>(path, cut) : load(path));
}

std::unique_ptr<ALSDocument> ALSDocument::loadLiveSet(const QString& path, const TextCut& cut, InflatedSet inflated)
{
    return liveSetOrRefusal(path, std::make_unique<ALSDocument>(path, cut, std::move(inflated)));
}

std::unique_ptr<ALSDocument> ALSDocument::liveSetOrRefusal(const QString& path, std::unique_ptr<ALSDocument> document)
{
    if (!document->isLiveSet()) {
        const ReadReason reason = ReadReason::of(ReadReason::Kind::notLiveSet);
        SetReadWatch::tell(path, reason, document->m_readStamp);
        throw DocumentError(fileSubject(path), reason);
    }
    return document;
}

bool ALSDocument::isLiveSet() const
{
    const XMLElement top = root();
    return top && top.is("Ableton") && top.firstChild("LiveSet");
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
        doc->parse(text, {}, "The XML text");
    } catch (const std::bad_alloc&) {
        throw DocumentError(DocumentError::Kind::memory, "not enough memory to open the XML text");
    } catch (const ParseFailure& failure) {
        throw DocumentError("The XML text",
                            failure.offset == size_t(-1) ? ReadReason::of(ReadReason::Kind::notLiveSet)
                                                         : ReadReason::xmlDamagedAtOffset(text, failure.offset),
                            failure.description);
    }
    return doc;
}

void ALSDocument::parse(std::string_view text, const std::function<void()>& release, const std::string& what)
{
    // A text whose tree could not fit is refused before any of it is built: each element costs
    // a node at least. What the parse allocates is counted too, for whatever the elements hold.
    const size_t budget = memoryBudget();
    const size_t buffer = text.size() + livexml::kReadPast;
    if (buffer > budget || elementCount(text) > (budget - buffer) / kNodeBytes)
        throw overBudget(what, budget);
    const CountingLoad counting(budget);
    const size_t size = text.size();
    Text bytes = allocateText(size, counting, what, budget);
    std::memcpy(bytes.get(), text.data(), size);
    // A large set is not held twice while its tree is built.
    if (release)
        release();
    parseInPlace(std::move(bytes), size, what, budget, [&counting] { return counting.over(); });
}

bool ALSDocument::parseWholeGzip(const QByteArray& bytes, const std::function<void()>& release, const std::string& what)
{
    const size_t budget = memoryBudget();
    const std::optional<size_t> stated = wholeGzipLength(bytes, budget);
    if (!stated)
        return false;
    const CountingLoad counting(budget);
    Text text = allocateText(*stated, counting, what, budget);
    if (!tressom::inflateWholeGzip(bytes.constData(), size_t(bytes.size()), text.get(), *stated))
        return false;
    release();
    parseInPlace(std::move(text), *stated, what, budget, [&counting] { return counting.over(); });
    return true;
}

std::optional<ALSDocument::InflatedSet> ALSDocument::inflateSet(const QByteArray& bytes)
{
    const std::optional<size_t> stated = wholeGzipLength(bytes, memoryBudget());
    if (!stated)
        return std::nullopt;
    Text text(static_cast<char*>(tressom::allocateLargePaged(*stated + livexml::kReadPast)));
    if (!text)
        return std::nullopt;
    std::memset(text.get() + *stated, 0, livexml::kReadPast);
    if (!tressom::inflateWholeGzip(bytes.constData(), size_t(bytes.size()), text.get(), *stated))
        return std::nullopt;
    return InflatedSet { std::move(text), *stated, {} };
}

void ALSDocument::parseInflated(InflatedSet inflated, const std::string& what)
{
    if (LoadAllocationHook hook = loadAllocationHook)
        hook(inflated.size);
    const size_t budget = memoryBudget();
    const CountingLoad counting(budget);
    if (!counted(inflated.size + livexml::kReadPast))
        throw overBudget(what, budget);
    parseInPlace(std::move(inflated.text), inflated.size, what, budget, [&counting] { return counting.over(); });
}

void ALSDocument::parseInPlace(Text read, size_t size, const std::string& what, size_t budget,
                               const std::function<bool()>& countedOver)
{
    // The tree points into the text: the text goes with it.
    m_xml.reset();
    m_parsed = {};
    m_text = std::move(read);
    // What a cut took out of the text, as the pieces of the old text kept; the cut may hand over
    // another block.
    std::vector<std::pair<size_t, size_t>> kept;
    if (m_cut) {
        kept = m_cut(m_text, size);
        std::memset(m_text.get() + size, 0, livexml::kReadPast);
    }
    char* const bytes = m_text.get();
    const std::string_view text(bytes, size);
    // Read before the parse, which works in place and drops what lies outside the root.
    livexml::Layout layout = livexml::Layout::of(text);
    const bool apostrophe = text.find('\'') != std::string_view::npos;
    // What XML cannot hold is read as the save will write it, so that every reader of the tree
    // sees the numbers and names the built set will have. A cut text holds its marks on purpose.
    const bool unwritten = livexml::mayReadUnwritten(text, kept.empty() ? '\0' : livexml::kHeldMark);
    pugi::xml_parse_result result = m_xml.load_buffer_inplace(bytes, size, kParseFlags, pugi::encoding_utf8);
    if (result.status == pugi::status_out_of_memory) {
        // Nothing of the refused tree is kept.
        m_xml.reset();
        if (countedOver())
            throw overBudget(what, budget);
        throw std::bad_alloc();
    }
    // Text without an element holds no set; any other failure is damaged XML.
    if (result.status == pugi::status_no_document_element)
        throw ParseFailure { size_t(-1), result.description() };
    if (result.status != pugi::status_ok) {
        // Where a text with pieces cut out fails says little of where the text read does.
        if (!kept.empty()) {
            m_xml.reset();
            throw CutTextFailure {};
        }
        throw ParseFailure { size_t(result.offset), result.description() };
    }
    // Before values move out of the text, where the quote before each is looked at.
    layout.apostrophes = apostrophe && livexml::quotesWithApostrophes(m_xml);
    if (unwritten)
        livexml::dropUnwritten(m_xml);
    m_layout = std::move(layout);
    m_parsed = std::string_view(bytes, size + livexml::kReadPast);
}

void ALSDocument::save(const QString& path, Storage storage) const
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
        // The disk starts writing each few MB as they come, so the commit waits for the last ones
        // only, not for the whole file at once.
        constexpr qint64 kWrittenBack = 4 << 20;
        qint64 written = 0;
        qint64 writtenBack = 0;
        const auto toFile = [&](const char* data, size_t size) {
            errno = 0;
            if (file.write(data, qint64(size)) != qint64(size))
                throw failure(tressom::writeErrorText(file, errno));
            written += qint64(size);
#if defined(__linux__)
            if (written - writtenBack >= kWrittenBack) {
                if (const int fd = file.handle(); fd >= 0)
                    sync_file_range(fd, writtenBack, written - writtenBack, SYNC_FILE_RANGE_WRITE);
                writtenBack = written;
            }
#endif
        };
        if (storage == Storage::plainXml) {
            writeXml(toFile);
        } else {
            tressom::GzipStream gzip(toFile, m_deflateThreads ? m_deflateThreads : tressom::GzipStream::defaultThreads());
            writeXml([&](const char* data, size_t size) { gzip.write(data, size); });
            gzip.finish();
        }
    } catch (const tressom::CompressionError& e) {
        file.cancelWriting();
        throw failure(e.what());
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    // The set this save replaces is let go of off the save's way: the file system frees a file's
    // blocks when its last name and handle go, which for a large set would hold up the rename. A
    // handle that only holds the place opens nothing, so it never waits (on a pipe, say).
#if defined(__linux__)
    const int replaced = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
#else
    const int replaced = -1;
#endif
    const bool committed = file.commit();
    if (replaced >= 0) {
        try {
            std::thread([replaced] { ::close(replaced); }).detach();
        } catch (const std::system_error&) {
            ::close(replaced);
        }
    }
    if (!committed)
        throw failure(file.errorString().toStdString());
}

std::string ALSDocument::xmlText() const
{
    std::string out;
    // About the text the tree was read from: grown once rather than by doublings, each a copy.
    out.reserve(m_parsed.size());
    tressom::adviseLargePages(out.data(), out.capacity());
    writeXml([&](const char* data, size_t size) { out.append(data, size); });
    return out;
}

void ALSDocument::writeXml(const livexml::Sink& sink) const
{
    if (m_held.empty()) {
        livexml::write(m_xml, m_holding, m_layout, sink, m_parsed, liveSet().firstChild("Tracks").node());
        return;
    }
    // Held text comes with its layout folded.
    livexml::UnfoldingSink unfolding(sink);
    const livexml::Sink unfolded = [&unfolding](const char* data, size_t size) { unfolding.put(data, size); };
    const livexml::Held held = [this](const char* mark, const livexml::HeldPut& put) {
        const HeldChildren* children = m_held.at(mark);
        if (!children)
            return;
        // The held text stays as it is while the document is written; the values put between
        // its pieces may be digits on the stack.
        const std::string_view text = children->text();
        const auto from = reinterpret_cast<uintptr_t>(text.data());
        children->write([&](std::string_view piece) {
            const auto at = reinterpret_cast<uintptr_t>(piece.data());
            put(piece, at >= from && at - from + piece.size() <= text.size());
        });
    };
    livexml::write(m_xml, m_holding, m_layout, unfolded, m_parsed, liveSet().firstChild("Tracks").node(), &held);
    unfolding.finish();
}

void ALSDocument::restoreHeld(const XMLElement& element, const std::function<bool(const HeldChildren&)>& which)
{
    if (m_held.empty() || !element)
        return;
    std::vector<XMLElement> holders;
    const auto picked = [&](const XMLElement& e) {
        const HeldChildren* held = m_held.of(e);
        return held && (!which || which(*held));
    };
    if (picked(element))
        holders.push_back(element);
    element.forEachElement([&](const XMLElement& e) {
        if (picked(e))
            holders.push_back(e);
    });
    for (const XMLElement& holder : holders) {
        const HeldChildren* held = m_held.of(holder);
        holder.node().remove_child(holder.node().first_child());
        held->parseInto(holder);
    }
}

void ALSDocument::restoreAllHeld()
{
    for (pugi::xml_node n = m_xml.first_child(); n; n = n.next_sibling())
        restoreHeld(XMLElement(n));
    m_held = HeldLists();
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

std::optional<std::string> ALSDocument::exactText(const std::vector<XMLElement>& elements, std::string room, std::string_view parsed)
{
    std::string text = std::move(room);
    text.clear();
    const livexml::Sink sink = [&](const char* data, size_t size) { text.append(data, size); };
    // An element is read back on its own when its text may differ: only one element's second
    // tree is held at a time.
    pugi::xml_document back;
    for (const XMLElement& element : elements) {
        if (!element)
            return std::nullopt;
        const size_t from = text.size();
        // LF line ends: CR LF in text would come back as LF. What the writer keeps whole needs
        // no parse to tell.
        if (livexml::writeNodeWritesBack(element.node(), livexml::Layout(), sink, parsed))
            continue;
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
