// Sample references into the template project ("…/LIVE PLAYING/Tracks Template Project/…"), made
// relative so that a song set finds them beside it wherever the template folder sits.
#include "lanes/LoadedSet.h"

#include "foundation/Text.h"
#include "lanes/ClickGrooves.h"
#include "library/SongFolderLayout.h"

#include <string>
#include <string_view>

namespace TemplateSongBuilder {

namespace {

constexpr std::string_view kTemplateFolder = "/LIVE PLAYING/Tracks Template Project/";
constexpr std::string_view kThreeUp = "../../../LIVE PLAYING/Tracks Template Project/";
constexpr std::string_view kTwoUp = "../../";

} // namespace

void relinkTemplateFileRef(const XMLElement& fileRef)
{
    XMLElement type = fileRef.firstChild("RelativePathType");
    const char* typeValue = type.attributeOrNull("Value");
    if (!typeValue || std::string_view(typeValue) != "3")
        return;
    const char* path = fileRef.firstChild("Path").attributeOrNull("Value");
    if (!path)
        return;
    const std::string_view full(path);
    const size_t at = full.find(kTemplateFolder);
    if (at == std::string_view::npos)
        return;
    const std::string rest(full.substr(at + kTemplateFolder.size()));
    type.setAttribute("Value", "1");
    if (XMLElement relative = fileRef.firstChild("RelativePath"))
        relative.setAttribute("Value", std::string(kThreeUp) + rest);
}

void LoadedSet::relinkSampleRef()
{
    const XMLElement root = doc().root();
    if (!root)
        return;
    root.forEachDescendant("FileRef", [](const XMLElement& fileRef) { relinkTemplateFileRef(fileRef); });
}

void LoadedSet::fixTemplateSamplePaths(const QString& outputPath)
{
    if (const XMLElement root = doc().root()) {
        ALSMerger::clearClickGrooves(root);
        // A set outside a project folder sits one folder nearer the template project.
        if (!SongLayout::isInProjectFolder(outputPath)) {
            root.forEachDescendant("RelativePath", [&](const XMLElement& relative) {
                const char* value = relative.attributeOrNull("Value");
                if (value && std::string_view(value).starts_with(kThreeUp))
                    XMLElement(relative).setAttribute("Value", std::string(kTwoUp) + std::string(std::string_view(value).substr(9)));
            });
        }
    }
    doc().save(outputPath);
}

} // namespace TemplateSongBuilder
