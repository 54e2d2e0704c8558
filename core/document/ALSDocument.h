#pragma once
// A Live set (.als) or rack preset (.adg) in memory: gzip XML (or a set saved as plain XML)
// loaded with its layout kept (whitespace text, CDATA, comments) and saved back atomically.
// Non-copyable: every XMLElement handed out points into this document and must not outlive it.
#include "document/HeldChildren.h"
#include "document/LiveXmlWriter.h"
#include "document/ReadReason.h"
#include "document/XMLElement.h"
#include "foundation/Files.h"
#include "foundation/FreeMemory.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct DocumentError : std::runtime_error {
    // memory: the machine ran out of memory while opening the file ("not enough memory to open <file>"),
    // or its tree would need more than the memory budget ("The file "<file>" needs more memory than 4.0 GB to open").
    enum class Kind { read, decompress, parse, write, memory };
    DocumentError(Kind kind, const std::string& message) : std::runtime_error(message), kind(kind) {}
    // A set that cannot be read: "<subject> can't be read: <reason>", then the details (zlib's or
    // the parser's own words) in brackets when there are any. The subject names the file
    // ("The file "<path>"").
    // The kind follows from the reason unless given (a folder where a set should be is a read
    // error, though not a Live set).
    DocumentError(const std::string& subject, const ReadReason& reason, const std::string& details = {},
                  std::optional<Kind> kind = std::nullopt);
    Kind kind;
    // Why the set cannot be read, on every error of a load but the memory ones; nothing on a
    // write error.
    std::optional<ReadReason> readReason;
    // The reason's words ("the file is cut short"), or an empty text when there is none: what a
    // caller shows after the song's or template's name.
    QString reason() const { return readReason ? readReason->description() : QString(); }
};

class ALSDocument {
public:
    // A set's text read, which its tree is parsed in.
    using Text = TextBlock;

    // May take pieces out of a set's text (`size` bytes, then livexml::kReadPast more) before it
    // is parsed, shrinking `size`: gives the pieces of the old text kept, in order, each but the
    // last followed by one byte of its own (the bytes taken out go); nothing when it took
    // nothing. It may put the text into another block with the same room after it.
    using TextCut = std::function<std::vector<std::pair<size_t, size_t>>(Text& text, size_t& size)>;

    // How a set was stored: a gzip (or zlib) stream, or plain XML text.
    enum class Storage { gzip, plainXml };

    // A set file's text inflated whole, as its load would inflate it: `size` bytes, then
    // livexml::kReadPast zeroed ones; `stamp` is the file's as it was before its bytes were read.
    struct InflatedSet {
        Text text;
        size_t size = 0;
        tressom::FileStamp stamp;
    };
    // The text of a set file's bytes when its load would inflate them whole into one block (a
    // single gzip member whose text and tree fit the budget); nothing otherwise.
    static std::optional<InflatedSet> inflateSet(const QByteArray& bytes);
    // A set file's bytes as its load reads them: nothing when the file can't be read (the
    // system's reason in *error) or is larger than any set's file (then *tooLarge is true).
    static std::optional<QByteArray> readSetBytes(const QString& path, std::string* error = nullptr, bool* tooLarge = nullptr);

    // Loads a gzip or zlib wrapped XML file, or one saved as plain XML; throws DocumentError
    // with its ReadReason (an allocation failure too, as a memory error).
    explicit ALSDocument(const QString& path);
    ALSDocument(const QString& path, const TextCut& cut);
    ALSDocument(const QString& path, const TextCut& cut, InflatedSet inflated);
    // An empty document (no root).
    ALSDocument() = default;
    // Holds an already parsed tree (initWithXML).
    explicit ALSDocument(pugi::xml_document&& xml);
    // Parses XML text held in memory (tests, templates); throws DocumentError(parse).
    static std::unique_ptr<ALSDocument> fromXMLText(std::string_view text);
    static std::unique_ptr<ALSDocument> load(const QString& path) { return std::make_unique<ALSDocument>(path); }
    // Loads a Live set: as load, and throws DocumentError with "not a Live set" when the root is
    // not `Ableton` or holds no `LiveSet` (a rack preset, say, which load takes).
    static std::unique_ptr<ALSDocument> loadLiveSet(const QString& path);
    // loadLiveSet with `cut` run on the set's text.
    static std::unique_ptr<ALSDocument> loadLiveSet(const QString& path, const TextCut& cut);
    // The same with the file's text inflated already (inflateSet of its bytes): its load reads the
    // file again only to tell why the text fails.
    static std::unique_ptr<ALSDocument> loadLiveSet(const QString& path, const TextCut& cut, InflatedSet inflated);
    // Whether the root is `Ableton` with a `LiveSet` child.
    bool isLiveSet() const;

    ALSDocument(const ALSDocument&) = delete;
    ALSDocument& operator=(const ALSDocument&) = delete;

    // Gzip XML written atomically in Live's own form (see LiveXmlWriter), with the prolog,
    // final line break and line ends the document was loaded with; throws DocumentError(write)
    // and leaves the old file. A set rewritten in place passes `storage()` to stay plain XML
    // when it was; everything built is gzip.
    void save(const QString& path, Storage storage = Storage::gzip) const;
    // The threads a gzip save deflates on; 0, as loaded, for as many as the stream counts on.
    void setDeflateThreads(unsigned threads) { m_deflateThreads = threads; }
    // How the file this document was loaded from was stored; gzip for any other document.
    Storage storage() const { return m_storage; }
    void setStorage(Storage storage) { m_storage = storage; }
    // The serialised XML (declaration included), as save writes it before compression.
    std::string xmlText() const;
    // The same text handed to the sink piece by piece.
    void writeXml(const livexml::Sink& sink) const;
    // What the text held outside the tree when loaded; a new document has LF and our prolog.
    const livexml::Layout& layout() const { return m_layout; }
    // The size of the text the tree was parsed from (less what a cut took out of it).
    size_t parsedTextSize() const { return m_parsed.size() > livexml::kReadPast ? m_parsed.size() - livexml::kReadPast : 0; }
    // The text the tree was parsed from in place, then livexml::kReadPast bytes that may be read;
    // empty when none is kept.
    std::string_view parsedText() const { return m_parsed; }

    XMLElement root() const;
    XMLElement liveSet() const;
    std::optional<std::string> rootAttribute(const char* name) const;
    std::optional<std::string> creator() const { return rootAttribute("Creator"); }
    std::optional<std::string> majorVersion() const { return rootAttribute("MajorVersion"); }

    // A deep copy of an element (from this or another document) owned by this document and
    // held outside the saved tree until it is inserted somewhere.
    XMLElement copyIn(const XMLElement& element);
    // A new empty element held outside the saved tree.
    XMLElement createElement(const char* name);
    // Parses an XML fragment (one element) into a held element; nothing when it does not parse.
    XMLElement parseElement(std::string_view xmlText);
    // Text of the elements that a document's parse reads back as equal elements, down to every
    // name, value, attribute and whitespace node below them; nothing when one would come back
    // otherwise (the writer leaves out what XML cannot hold). Reads the elements only. The text
    // is written into `room`'s memory. `parsed`, when given, is the text of the elements'
    // document as parsedText gives it: what lies in it is read 16 bytes at a time.
    static std::optional<std::string> exactText(const std::vector<XMLElement>& elements, std::string room = {},
                                                std::string_view parsed = {});
    // Parses text of elements (as exactText gives) into held elements, in order: a copy made
    // from text read in one stream rather than from a tree spread over memory. Nothing, and
    // nothing held, when the text is not a run of well-formed elements.
    std::optional<std::vector<XMLElement>> parseIn(std::string_view text);
    // Takes an element out of the tree without destroying it: handles stay valid and it can be
    // inserted again. Detaching twice is harmless.
    void detach(const XMLElement& element);
    // Whether the element is currently held outside the saved tree.
    bool isDetached(const XMLElement& element) const;

    // How every set is parsed: white space, comments and instructions kept.
    static constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi;

    // Test hook: runs before the load allocates its XML buffer, with the buffer's size; a hook
    // that throws std::bad_alloc stands in for a machine out of memory. Null turns it off.
    using LoadAllocationHook = void (*)(size_t bytes);
    static void setLoadAllocationHook(LoadAllocationHook hook);

    // The most a load may allocate for a set's text and tree: the smaller of 4 GiB and half the
    // machine's memory. A set needing more is refused, as a memory error, before it fills it.
    static size_t memoryBudget();
    // Test hook: a budget in bytes in place of the machine's; 0 returns to the machine's.
    static void setMemoryBudget(size_t bytes);

    // Children of elements held outside the tree as text; the writer puts them in place.
    HeldLists& heldLists() { return m_held; }
    const HeldLists* heldListsOrNull() const { return m_held.empty() ? nullptr : &m_held; }
    // Parses the children held by `element` and the elements below it back into the tree; with
    // `which`, only those it picks.
    void restoreHeld(const XMLElement& element, const std::function<bool(const HeldChildren&)>& which = {});
    // Every held child back in the tree, detached elements' too; nothing is held after.
    void restoreAllHeld();

    // The tree itself, to edit; it is never reset or loaded again.
    pugi::xml_document& xml() { return m_xml; }
    const pugi::xml_document& xml() const { return m_xml; }

private:
    XMLElement holding();
    // The document when it holds a Live set; throws "not a Live set" otherwise.
    static std::unique_ptr<ALSDocument> liveSetOrRefusal(const QString& path, std::unique_ptr<ALSDocument> document);
    // Loads the file, once more whole should a cut make its text fail; the constructors' work.
    void open(const QString& path);
    void loadFile(const QString& path);
    // Parses a copy of the text; `release`, when given, frees the text's own storage once it is
    // copied. `what` names the text in errors ("The file "<path>""). XML that does not parse
    // throws ParseFailure, which the caller turns into its error with the line.
    struct ParseFailure {
        size_t offset;
        std::string description;
    };
    // The text failed to parse once a cut had taken pieces out of it.
    struct CutTextFailure {};
    void parse(std::string_view text, const std::function<void()>& release, const std::string& what);
    // A set saved as one whole gzip member, inflated straight into the buffer its tree is parsed
    // in, so its text is never held twice; `release` frees the compressed bytes once inflated.
    // False, with nothing held, when the data is no such member or when its tree might not fit
    // the budget (only a count of the text's elements would tell); the other way then reads it.
    bool parseWholeGzip(const QByteArray& bytes, const std::function<void()>& release, const std::string& what);
    // Parses a text inflated before the load, counted as the load's own.
    void parseInflated(InflatedSet inflated, const std::string& what);
    // Parses the text in `read` (`size` bytes, then livexml::kReadPast zeroed ones), taking the
    // buffer over. `countedOver` tells whether the load's counted allocations went past `budget`.
    void parseInPlace(Text read, size_t size, const std::string& what, size_t budget, const std::function<bool()>& countedOver);

    // The text the tree was parsed from in place: declared first, it goes after the tree.
    Text m_text;
    pugi::xml_document m_xml;
    pugi::xml_node m_holding;
    HeldLists m_held;
    // Run on the text of the file being loaded, then dropped.
    TextCut m_cut;
    // The file's text inflated before the load, taken by its first reading.
    std::optional<InflatedSet> m_inflated;
    // The loaded file as it was before its bytes were read.
    tressom::FileStamp m_readStamp;
    livexml::Layout m_layout;
    Storage m_storage = Storage::gzip;
    unsigned m_deflateThreads = 0;
    // The text the tree was parsed from in place, with the readable bytes after it.
    std::string_view m_parsed;
};

// The core package's resource folder "ZelkCore_ZelkCore.bundle".
namespace ZelkCore {
// Found once per process; fatal stop "unable to find bundle named ZelkCore_ZelkCore".
QString resourceBundle();
// Tests point the lookup elsewhere; an empty text returns to the normal lookup.
void setResourceBundleOverride(const QString& bundlePath);
// The first existing "ZelkCore_ZelkCore.bundle" under the given candidate folders.
std::optional<QString> findBundle(const QStringList& candidateFolders);
// The default candidates: <exe>/../share/tressom, the core library's own folder, <exe dir>.
QStringList defaultCandidateFolders();
// Locates the bundle among the candidates or stops the process.
QString locateBundleOrDie(const QStringList& candidateFolders);
// The path of a resource file in the bundle, or nothing when missing.
std::optional<QString> resource(const QString& fileName);
// The resource file or the fatal stop "ZelkCore bundle is missing its <fileName> resource.".
QString requiredResource(const QString& fileName);
} // namespace ZelkCore
