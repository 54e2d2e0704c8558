#include "support/RenderedTracks.h"

#include "document/SectionSplice.h"

namespace testsupport {

XMLElement trackNamed(const ALSDocument& doc, const std::string& name)
{
    for (const XMLElement& t : SectionSplice::trackElements(doc.root()))
        if (t.value("Name/EffectiveName") == name)
            return t;
    return {};
}

std::vector<XMLElement> clipsOf(const ALSDocument& doc, const std::string& track)
{
    const XMLElement t = trackNamed(doc, track);
    return t ? SectionSplice::arrangementClips(t) : std::vector<XMLElement> {};
}

std::string spanOf(const XMLElement& clip)
{
    return clip.value("CurrentStart").value_or("?") + "-" + clip.value("CurrentEnd").value_or("?");
}

} // namespace testsupport
