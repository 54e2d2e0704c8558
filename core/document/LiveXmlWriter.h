#pragma once
// Writes an XML tree the way Live writes its sets, so that a set loaded and saved unedited
// comes back byte for byte: "<Name a="v" />" with a space, "&quot;" inside double quotes,
// line breaks in values as "&#x0A;", tab indentation kept as text, and the prolog, final
// line break and line ends (LF or CR LF) the set was read with.
#include <pugixml.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace livexml {

inline constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// What the text of a set holds outside its tree. The parser drops the prolog and whatever
// follows the root, and turns CR LF into LF, so a load notes them here for the save.
struct Layout {
    std::string declaration { kDeclaration };
    std::string afterDeclaration = "\n";
    std::string trailing = "\n";
    // Line breaks in text, comments and CDATA are written CR LF.
    bool crlf = false;
    // A value holding '"' and no '\'' is written between apostrophes rather than with "&quot;".
    bool apostrophes = false;

    // The layout of XML text about to be parsed. Text without a declaration, or with one of
    // another XML version or encoding (the save always writes UTF-8), gets a new document's
    // prolog and end, in the line ends of the text.
    static Layout of(std::string_view xml);
};

// Visits each node below `top` in document order, without recursion, until `visit` gives true;
// whether it did.
template <class Visit>
bool anyNodeBelow(pugi::xml_node top, Visit&& visit)
{
    for (pugi::xml_node node = top.first_child(); node;) {
        if (visit(node))
            return true;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node.parent() != top && !node.next_sibling())
            node = node.parent();
        node = node.next_sibling();
    }
    return false;
}

// Whether an attribute of a document just parsed in place was written between apostrophes:
// the parser leaves each value in the text right behind its opening quote.
bool quotesWithApostrophes(const pugi::xml_document& parsed);

// Takes the written text piece by piece (64 KB as a rule); may throw to stop the write.
using Sink = std::function<void(const char* data, size_t size)>;

// Bytes after the text a tree was parsed from that may be read (see write).
inline constexpr size_t kReadPast = 16;

// An element whose first child is a text starting with this mark holds its children outside
// the tree; `Held` writes them, given the mark's text and where to put each piece. A piece put
// as `lasting` stays where it is, unchanged, until the write ends: the writer may pass it on
// from there rather than copy it.
inline constexpr char kHeldMark = '\x01';
using HeldPut = std::function<void(std::string_view piece, bool lasting)>;
using Held = std::function<void(const char* mark, const HeldPut& put)>;

// Writes the declaration and every node of the document except `skip` and declaration nodes.
// `parsed` is the text the tree was parsed from in place, with kReadPast readable bytes after
// its end: names and values lying in it are read 16 bytes at a time, past their NUL. The children
// of `parallel` are written on a few threads; the sink is still called on this thread, in order.
// `held` writes the children of elements that hold them outside the tree.
void write(const pugi::xml_document& document, pugi::xml_node skip, const Layout& layout, const Sink& sink,
           std::string_view parsed = {}, pugi::xml_node parallel = {}, const Held* held = nullptr);
// A value less the characters XML cannot hold, which a write leaves out: what a reload reads.
std::string keptText(std::string_view value);
// Whether a parse of this text may read a value holding characters XML cannot hold: such bytes
// raw, or a character reference other than the tab, LF and CR the writer writes. `mark`, when not
// NUL, is a byte the text holds on purpose (the held mark of a cut text).
bool mayReadUnwritten(std::string_view text, char mark = '\0');
// Takes the characters XML cannot hold out of every attribute value and text below `top`, as a
// write leaves them out, so that what is read is what a save writes. A text that is the held
// mark alone stays: it stands for children held outside the tree. Values it changes no longer
// lie in the text the tree was parsed from.
void dropUnwritten(pugi::xml_node top);
// One node and everything below it, as `write` writes it inside a document.
void writeNode(pugi::xml_node node, const Layout& layout, const Sink& sink);
// Whether a parse of what writeNode writes for this element gives the same subtree back, known
// without the parse: only elements with plain names and text the writer keeps whole. False
// leaves the question open.
bool writesBack(pugi::xml_node element);
// writeNode that also tells what writesBack would, from the write's own walk; `parsed` as for
// write.
bool writeNodeWritesBack(pugi::xml_node node, const Layout& layout, const Sink& sink, std::string_view parsed = {});
// Writes each child of `parent` as writeNode would, through one buffer; whether every element
// among them writes back (see writesBack), told from the same walk.
bool writeChildrenWritingBack(pugi::xml_node parent, const Layout& layout, const Sink& sink);
// Whether an XML name is a plain ASCII one every parse reads as it is.
bool isPlainName(std::string_view name);
// Whether the raw text of a value between double quotes is what the writer writes for the value
// a parse reads from it: only what it keeps as it is, and its own references.
bool writtenAsIs(std::string_view raw);
// The same for the raw text between tags, where a CR LF line end counts as the LF a parse
// reads it as.
bool textWrittenAsIs(std::string_view raw);

} // namespace livexml
