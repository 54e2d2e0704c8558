// The XML writer: Live's spelling of tags, quotes and references, what it leaves out, and the
// prolog and line ends a document keeps from its load.
#include "document/ALSDocument.h"
#include "document/LiveXmlWriter.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace {

std::string written(pugi::xml_node node, const livexml::Layout& layout)
{
    std::string out;
    livexml::writeNode(node, layout, [&](const char* data, size_t size) { out.append(data, size); });
    return out;
}

enum class Where { attribute, text, cdata, comment, instruction };

struct Case {
    const char* what;
    Where where;
    std::string value;
    std::string expected;
    // What a load of the written text reads back; the value itself when empty.
    std::string readBack = {};
    bool apostrophes = false;
    bool crlf = false;
};

TEST(LiveXmlWriter, WritesEachKindOfValueAsLiveDoes)
{
    const std::vector<Case> cases {
        { "empty element", Where::attribute, "1", "<A V=\"1\" />" },
        { "double quote", Where::attribute, R"({"a":1})", R"(<A V="{&quot;a&quot;:1}" />)" },
        { "double quote, apostrophe style", Where::attribute, R"({"a":1})", R"(<A V='{"a":1}' />)", {}, true },
        { "apostrophe", Where::attribute, "it's", "<A V=\"it's\" />" },
        { "apostrophe, apostrophe style", Where::attribute, "it's", "<A V=\"it's\" />", {}, true },
        { "both quotes", Where::attribute, R"(say "it's")", R"(<A V="say &quot;it's&quot;" />)" },
        { "both quotes, apostrophe style", Where::attribute, R"(say "it's")", R"(<A V="say &quot;it's&quot;" />)", {}, true },
        { "markup characters in a value", Where::attribute, "a<b&c>d", "<A V=\"a&lt;b&amp;c&gt;d\" />" },
        { "tab and line breaks in a value", Where::attribute, "a\tb\nc\rd", "<A V=\"a&#x09;b&#x0A;c&#x0D;d\" />" },
        { "line break in a value of a CR LF set", Where::attribute, "a\nb", "<A V=\"a&#x0A;b\" />", {}, false, true },
        { "characters XML cannot hold", Where::attribute, "a\x01" "b\x1f" "c\xEF\xBF\xBE" "d\xED\xA0\x80" "e\xFF" "f\xC3", "<A V=\"abcdef\" />", "abcdef" },
        { "characters beyond ASCII", Where::attribute, "\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x8E\xB9", "<A V=\"\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x8E\xB9\" />" },
        { "markup characters in text", Where::text, "1 < 2 & 3 > 2", "<A>1 &lt; 2 &amp; 3 &gt; 2</A>" },
        { "text holding ]]>", Where::text, "a]]>b", "<A>a]]&gt;b</A>" },
        { "tab, line breaks and a control character in text", Where::text, "\n\t\tx\r\x02y\n", "<A>\n\t\tx&#x0D;y\n</A>", "\n\t\tx\ry\n" },
        { "line breaks in text of a CR LF set", Where::text, "\n\t\t1\n\t", "<A>\r\n\t\t1\r\n\t</A>", {}, false, true },
        { "CDATA holding ]]>", Where::cdata, "x]]>y", "<A><![CDATA[x]]]]><![CDATA[>y]]></A>" },
        { "comment holding -- and ending in -", Where::comment, "a--b-", "<A><!--a- -b- --></A>", "a- -b- " },
        { "comment whose dashes meet once a control character goes", Where::comment, "<!-\x01- x-\x02", "<A><!--<!- - x- --></A>", "<!- - x- " },
        { "instruction holding ?>", Where::instruction, "a?>b", "<A><?p a? >b?></A>", "a? >b" },
        { "instruction whose value starts with whitespace once a stray byte goes", Where::instruction, "\xFF\rxml v", "<A><?p xml v?></A>",
          "xml v" },
        { "instruction whose ?> meets once a control character goes", Where::instruction, "a?\x02>b", "<A><?p a? >b?></A>", "a? >b" },
        { "CDATA whose ]]> meets once a control character goes", Where::cdata, "x]]\x01>y", "<A><![CDATA[x]]]]><![CDATA[>y]]></A>", "x]]>y" },
        { "instruction of nothing XML can hold", Where::instruction, "\xFF\x01", "<A><?p?></A>", "" },
    };
    for (const Case& c : cases) {
        pugi::xml_document tree;
        pugi::xml_node a = tree.append_child("A");
        switch (c.where) {
        case Where::attribute: a.append_attribute("V").set_value(c.value.c_str()); break;
        case Where::text: a.append_child(pugi::node_pcdata).set_value(c.value.c_str()); break;
        case Where::cdata: a.append_child(pugi::node_cdata).set_value(c.value.c_str()); break;
        case Where::comment: a.append_child(pugi::node_comment).set_value(c.value.c_str()); break;
        case Where::instruction: {
            pugi::xml_node pi = a.append_child(pugi::node_pi);
            pi.set_name("p");
            pi.set_value(c.value.c_str());
            break;
        }
        }
        livexml::Layout layout;
        layout.apostrophes = c.apostrophes;
        layout.crlf = c.crlf;
        const std::string xml = written(a, layout);
        EXPECT_EQ(xml, c.expected) << c.what;

        // What was written reads back as the value, less what XML cannot hold.
        auto reread = ALSDocument::fromXMLText(xml);
        const pugi::xml_node b = reread->root().node();
        std::string back = b.attribute("V").value();
        for (pugi::xml_node n = b.first_child(); n; n = n.next_sibling())
            back += n.value();
        EXPECT_EQ(back, c.readBack.empty() && c.where != Where::instruction ? c.value : c.readBack) << c.what;
        // A second write of what was read back gives the same text.
        EXPECT_EQ(written(b, layout), xml) << c.what;
    }
}

TEST(LiveXmlWriter, ElementsWithoutWrittenContentCloseThemselves)
{
    auto doc = ALSDocument::fromXMLText("<A><B></B><C>x</C><D><E/></D></A>");
    XMLElement root = doc->root();
    // An element whose only text was emptied by an edit has nothing to write either.
    root.firstChild("C").node().first_child().set_value("");
    root.firstChild("D").node().remove_child("E");
    EXPECT_EQ(doc->xmlText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A><B /><C /><D /></A>\n");

    // Text of nothing XML can hold (stray bytes, control characters) writes nothing, so the
    // element closes itself and a second load and save gives the same text.
    auto stray = ALSDocument::fromXMLText("<A><B>\xd9\xd9\x01</B><C>\xd9x</C></A>");
    const std::string once = stray->xmlText();
    EXPECT_EQ(once, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A><B /><C>x</C></A>\n");
    EXPECT_EQ(ALSDocument::fromXMLText(once)->xmlText(), once);
}

struct LayoutCase {
    const char* what;
    std::string loaded;
    std::string saved; // the loaded text itself when empty
};

TEST(LiveXmlWriter, KeepsTheDeclarationLineEndsAndFinalBreakOfTheLoad)
{
    const std::string ours = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::vector<LayoutCase> cases {
        { "LF, final break", ours + "\n<A>\n\t<B V=\"1\" />\n</A>\n" },
        { "CR LF, final break", ours + "\r\n<A>\r\n\t<B V=\"1\" />\r\n\t<!-- x\r\ny -->\r\n</A>\r\n" },
        { "no final break", ours + "\n<A />" },
        { "two final breaks", ours + "\r\n<A />\r\n\r\n" },
        { "declaration in another spelling", "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n<A />\n" },
        { "no break after the declaration", ours + "<A />\n" },
        { "value between apostrophes", ours + "\n<A V='{\"a\":1}' W=\"it's\" />\n" },
        { "another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><A />", ours + "\n<A />\n" },
        { "no declaration", "<A/>", ours + "\n<A />\n" },
        { "no declaration, CR LF", "<A>\r\n</A>", ours + "\r\n<A>\r\n</A>\r\n" },
    };
    for (const LayoutCase& c : cases) {
        auto doc = ALSDocument::fromXMLText(c.loaded);
        EXPECT_EQ(doc->xmlText(), c.saved.empty() ? c.loaded : c.saved) << c.what;
    }

    // Edits follow the document's own spelling.
    auto crlf = ALSDocument::fromXMLText(ours + "\r\n<A V='{\"a\":1}'>\r\n\t<B />\r\n</A>\r\n");
    XMLElement added = crlf->createElement("C");
    added.setAttribute("W", "{\"b\":2}");
    crlf->root().node().insert_child_after(pugi::node_pcdata, crlf->root().firstChild("B").node()).set_value("\n\t");
    crlf->root().node().insert_move_after(added.node(), crlf->root().firstChild("B").node().next_sibling());
    EXPECT_EQ(crlf->xmlText(), ours + "\r\n<A V='{\"a\":1}'>\r\n\t<B />\r\n\t<C W='{\"b\":2}' />\r\n</A>\r\n");

    // A new document writes LF, our declaration and a final break.
    ALSDocument made;
    made.xml().append_child("A").append_attribute("V").set_value("\"");
    EXPECT_EQ(made.xmlText(), ours + "\n<A V=\"&quot;\" />\n");
}

// A set's track list is written on several threads, in batches; what comes out is what one
// thread writes, whatever the number of tracks, the line ends or what stands around the list.
TEST(LiveXmlWriter, TrackListsOfAnyLengthAreWrittenInOrder)
{
    const std::string ours = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    auto track = [](size_t i, const std::string& nl) {
        const std::string n = std::to_string(i);
        return "\t\t\t<AudioTrack Id=\"" + n + "\">" + nl + "\t\t\t\t<Name Value=\"T" + n + " &quot;&amp;\" />" + nl
            + (i % 3 == 0 ? "\t\t\t\t<!-- c" + n + nl + " -->" + nl : std::string()) + "\t\t\t\t<Buffer>" + nl + "\t\t\t\t\t"
            + std::string(i == 1200 ? 600000 : i * 37 % 300, 'A') + nl + "\t\t\t\t</Buffer>" + nl + "\t\t\t</AudioTrack>" + nl;
    };
    for (const std::string nl : { std::string("\n"), std::string("\r\n") }) {
        // Long lists are written several tracks to a thread, and a large track (of several of a
        // thread's parts of text) among small ones.
        for (size_t count : { 0, 1, 2, 15, 16, 17, 33, 100, 2500 }) {
            std::string tracks;
            for (size_t i = 0; i < count; ++i)
                tracks += track(i, nl);
            const std::string list = count == 0 ? "\t\t<Tracks />" + nl : "\t\t<Tracks>" + nl + tracks + "\t\t</Tracks>" + nl;
            const std::string text = ours + nl + "<Ableton>" + nl + "\t<LiveSet>" + nl + "\t\t<NextPointeeId Value=\"1\" />" + nl + list
                + "\t\t<MasterTrack />" + nl + "\t</LiveSet>" + nl + "</Ableton>" + nl;
            auto loaded = ALSDocument::fromXMLText(text);
            EXPECT_EQ(loaded->xmlText(), text) << count << " tracks" << (nl.size() == 2 ? ", CR LF" : "");

            // Made tracks are written alike.
            XMLElement made = loaded->createElement("MidiTrack");
            made.setAttribute("Id", "x\"y");
            if (XMLElement list = loaded->liveSet().firstChild("Tracks"))
                list.node().append_move(made.node());
            std::string expected = text;
            const std::string madeText = "<MidiTrack Id=\"x&quot;y\" />";
            if (count == 0)
                expected.replace(expected.find("<Tracks />"), 10, "<Tracks>" + madeText + "</Tracks>");
            else
                expected.insert(expected.find("</Tracks>"), madeText);
            EXPECT_EQ(loaded->xmlText(), expected) << count << " tracks, one made";
        }
    }
}

// The value with the characters the table names replaced, one at a time; other control
// characters are left out when `dropControls`.
std::string replaced(const std::string& value, const std::map<char, std::string>& table, bool dropControls)
{
    std::string out;
    for (char c : value) {
        if (auto hit = table.find(c); hit != table.end())
            out += hit->second;
        else if (!dropControls || static_cast<unsigned char>(c) >= 0x20)
            out += c;
    }
    return out;
}

// What Live's writer makes of a value.
const std::map<char, std::string> kLiveAttribute { { '&', "&amp;" }, { '<', "&lt;" }, { '>', "&gt;" }, { '"', "&quot;" },
                                                   { '\t', "&#x09;" }, { '\n', "&#x0A;" }, { '\r', "&#x0D;" } };
const std::map<char, std::string> kLiveText { { '&', "&amp;" }, { '<', "&lt;" }, { '>', "&gt;" }, { '\t', "\t" }, { '\n', "\n" },
                                              { '\r', "&#x0D;" } };
// XML text that a load reads back as the value, control characters left raw.
const std::map<char, std::string> kSource { { '&', "&amp;" }, { '<', "&lt;" }, { '"', "&quot;" },
                                            { '\t', "&#9;" }, { '\n', "&#10;" }, { '\r', "&#13;" } };

TEST(LiveXmlWriter, ValuesOfAnyLengthAreWrittenAlikeWhetherLoadedOrMade)
{
    // Lengths around the widths the writer reads at once, with one character that needs care
    // at the start, the middle or the end, or none.
    const std::vector<std::string> specials { "", "&", "\"", "\n", "\t", "\r", "\x01", "<", "\xC3\xA9" };
    for (size_t length : { 0, 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 80, 200 }) {
        std::string plain;
        for (size_t i = 0; i < length; ++i)
            plain += char('a' + i % 26);
        for (const std::string& special : specials) {
            for (size_t at : { size_t(0), length / 2, length }) {
                const std::string value = plain.substr(0, at) + special + plain.substr(at);
                for (bool attribute : { true, false }) {
                    // Text that writes nothing leaves an element that closes itself, as it reloads.
                    const std::string content = replaced(value, kLiveText, true);
                    const std::string expected = attribute ? "<A V=\"" + replaced(value, kLiveAttribute, true) + "\" />"
                        : content.empty()                  ? "<A />"
                                                           : "<A>" + content + "</A>";
                    const std::string what = "length " + std::to_string(length) + " special " + std::to_string(int(special.empty() ? 0 : special[0]))
                        + " at " + std::to_string(at) + (attribute ? " in an attribute" : " in text");

                    pugi::xml_document made;
                    pugi::xml_node a = made.append_child("A");
                    if (attribute)
                        a.append_attribute("V").set_value(value.c_str());
                    else
                        a.append_child(pugi::node_pcdata).set_value(value.c_str());
                    if (!value.empty() || attribute)
                        EXPECT_EQ(written(a, {}), expected) << what << ", made";

                    const std::string source = replaced(value, kSource, false);
                    const std::string text = attribute ? "<A V=\"" + source + "\" />" : "<A>" + source + "</A>";
                    auto loaded = ALSDocument::fromXMLText(text);
                    if (!value.empty() || attribute)
                        EXPECT_EQ(loaded->xmlText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + expected + "\n") << what << ", loaded";
                }
            }
        }
    }
}

// The check told by a write's own walk answers as the separate walk does, on random trees of
// every kind of node and awkward value, and the text is what writeNode writes.
TEST(LiveXmlWriter, AWriteTellsWhetherItsTextComesBackAsTheSeparateCheckDoes)
{
    std::mt19937 random(11);
    auto pick = [&](const auto& pool) { return pool[random() % pool.size()]; };
    const std::vector<const char*> names { "A", "Track", "x.y", "_n", "a-b:c", "1bad", "\xC3\xA9t", "a b" };
    const std::vector<const char*> pieces { "a", " ", "&", "<", "\"", "\t", "\n", "\r", "\x01", "\xC3\xA9", "\xC3", "\x7F", "\x01" "7" };
    auto value = [&] {
        std::string v;
        for (int n = int(random() % 3); n > 0; --n)
            v += pick(pieces);
        return v;
    };
    int back = 0;
    int notBack = 0;
    for (int t = 0; t < 600; ++t) {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("R");
        // Nodes of every kind, each under an element picked at random.
        std::vector<pugi::xml_node> elements { root };
        for (int n = int(random() % 14); n > 0; --n) {
            pugi::xml_node parent = elements[random() % elements.size()];
            const unsigned kind = random() % 12;
            if (kind < 7) {
                elements.push_back(parent.append_child(random() % 3 ? "Plain" : pick(names)));
                if (random() % 2)
                    elements.back().append_attribute(random() % 3 ? "V" : pick(names)).set_value(random() % 3 ? "1" : value().c_str());
            } else if (kind < 11) {
                parent.append_child(pugi::node_pcdata).set_value(random() % 3 ? "\n\t" : value().c_str());
            } else {
                parent.append_child(random() % 2 ? pugi::node_comment : pugi::node_cdata).set_value("c");
            }
        }
        bool allBack = true;
        std::string each;
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
            std::string text;
            const bool told = livexml::writeNodeWritesBack(child, {}, [&](const char* d, size_t n) { text.append(d, n); });
            EXPECT_EQ(told, livexml::writesBack(child)) << written(child, {});
            EXPECT_EQ(text, written(child, {}));
            each += text;
            if (child.type() == pugi::node_element)
                allBack = allBack && told;
            (told ? back : notBack) += child.type() == pugi::node_element;
        }
        std::string all;
        EXPECT_EQ(livexml::writeChildrenWritingBack(root, {}, [&](const char* d, size_t n) { all.append(d, n); }), allBack);
        EXPECT_EQ(all, each);
    }
    // Both answers are met often.
    EXPECT_GT(back, 100);
    EXPECT_GT(notBack, 100);
}

} // namespace
