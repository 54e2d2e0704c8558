// Set loading from raw bytes: the bytes as a set file on disk, and the same bytes as XML text.
// Only DocumentError may come out; a set that loads also saves, and the saved file loads back
// to the same XML.
#include "FuzzSupport.h"

#include "document/ALSDocument.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzzing::writeScratchFile(QStringLiteral("input.als"), fuzzing::bytesOf(data, size));
    std::unique_ptr<ALSDocument> fromFile;
    try {
        fromFile = ALSDocument::load(path);
    } catch (const DocumentError&) {
    }
    if (fromFile)
        roundTrip(*fromFile);

    std::unique_ptr<ALSDocument> fromText;
    try {
        fromText = ALSDocument::fromXMLText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const DocumentError&) {
    }
    if (fromText)
        roundTrip(*fromText);
    return 0;
}
