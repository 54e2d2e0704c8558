// Set loading from raw bytes: the bytes as a set file on disk, and the same bytes as XML text.
// Only DocumentError may come out; a set that loads also saves, and the saved file loads back
// to the same XML. A set read with its lists cut from its text fails as the set read
// whole does, or reads as it once each list's held text is parsed back at its mark (when every
// list's mark is an element's text). The guide kind a scan of the text finds is the kind of the
// text parsed, whenever both are had, and the kind the file's scan finds that of the file loaded.
#include "FuzzSupport.h"

#include "document/ALSDocument.h"
#include "document/GuideLaneKind.h"
#include "document/HeldChildren.h"
#include "document/SetHeader.h"

#include <QDir>
#include <string>

namespace {

void roundTrip(const ALSDocument& document)
{
    const QString saved = QDir(fuzzing::scratch()).filePath(QStringLiteral("saved.als"));
    try {
        document.save(saved);
    } catch (const DocumentError& e) {
        fuzzing::violated("set_load", std::string("a loaded set does not save: ") + e.what());
    }
    std::unique_ptr<ALSDocument> again;
    try {
        again = ALSDocument::load(saved);
    } catch (const DocumentError& e) {
        fuzzing::violated("set_load", std::string("a saved set does not load: ") + e.what());
    }
    if (again->xmlText() != document.xmlText())
        fuzzing::violated("set_load", "a saved set loads back as other XML");
}

bool cutNamesTrack(const char* target)
{
    return std::string_view(target).find("/Track.") != std::string_view::npos;
}

// Device lists and arrangement clips' notes and envelopes, as a merge's read cuts them.
std::vector<CutListKind> cutKinds()
{
    return { { "Devices", 6, 3, [](std::string_view track) { return track == "ReturnTrack"; } },
             { "KeyTracks", 11, 7, nullptr, "ArrangerAutomation" },
             { "Envelopes", 11, 7, nullptr, "ArrangerAutomation" } };
}

void cutMatchesWhole(const QString& path, const ALSDocument* whole, const std::string& wholeError)
{
    std::vector<HeldChildren> lists;
    const ALSDocument::TextCut cut = [&](ALSDocument::Text& text, size_t& size) {
        CutLists taken = cutListsOfKinds(text, size, cutKinds(), {}, cutNamesTrack);
        lists = std::move(taken.lists);
        return taken.kept;
    };
    std::unique_ptr<ALSDocument> read;
    try {
        read = std::make_unique<ALSDocument>(path, cut);
    } catch (const DocumentError& e) {
        if (whole || wholeError != e.what())
            fuzzing::violated("set_load", std::string("a set read with its lists cut fails otherwise: ") + e.what());
        return;
    }
    if (!whole) {
        fuzzing::violated("set_load", "a set read with its lists cut reads, read whole it does not");
        return;
    }
    // The marks in document order are the lists in the text's order.
    struct Marks : pugi::xml_tree_walker {
        std::vector<pugi::xml_node> found;
        bool for_each(pugi::xml_node& n) override
        {
            if (n.type() == pugi::node_pcdata && n.value()[0] == HeldLists::kMark && !n.value()[1])
                found.push_back(n);
            return true;
        }
    } walk;
    read->xml().traverse(walk);
    const std::vector<pugi::xml_node>& marks = walk.found;
    // A list cut from inside a comment or an instruction leaves its mark there: the merge's read
    // then finds fewer marks than lists and reads the set whole.
    if (marks.size() != lists.size())
        return;
    for (size_t k = 0; k < marks.size(); ++k) {
        pugi::xml_node holder = marks[k].parent();
        holder.remove_child(marks[k]);
        lists[k].parseInto(holder);
    }
    if (read->xmlText() != whole->xmlText())
        fuzzing::violated("set_load", "a set read with its lists cut writes other XML once they are back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzzing::writeScratchFile(QStringLiteral("input.als"), fuzzing::bytesOf(data, size));
    std::unique_ptr<ALSDocument> fromFile;
    std::string error;
    try {
        fromFile = ALSDocument::load(path);
    } catch (const DocumentError& e) {
        error = e.what();
    }
    if (fromFile)
        roundTrip(*fromFile);
    cutMatchesWhole(path, fromFile.get(), error);
    // The header look reads the file's start only as far as its root tag, whatever the file holds.
    (void)SetHeader::check(path);
    if (fromFile && TemplateSongBuilder::scannedGuideLaneKindOfSet(path) != TemplateSongBuilder::detectGuideLaneKind(fromFile->root()))
        fuzzing::violated("set_load", "the guide kind scanned from the file differs from the kind of the file loaded whole");

    std::unique_ptr<ALSDocument> fromText;
    try {
        fromText = ALSDocument::fromXMLText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const DocumentError&) {
    }
    if (fromText)
        roundTrip(*fromText);
    const std::optional<TemplateSongBuilder::GuideLaneKind> scanned
        = TemplateSongBuilder::scanGuideLaneKind(std::string_view(reinterpret_cast<const char*>(data), size));
    if (fromText && scanned && *scanned != TemplateSongBuilder::detectGuideLaneKind(fromText->root()))
        fuzzing::violated("set_load", "the scanned guide kind differs from the parsed one");
    return 0;
}
