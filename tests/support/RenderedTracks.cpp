/*
 * Finds a track's arrangement clips by name and writes a clip's span as text.
 */
#include "support/RenderedTracks.h"

#include "document/SectionSplice.h"

namespace testsupport {

std::vector<XMLElement> clipsOf(const ALSDocument& doc, const std::string& track)
{
    const XMLElement t = trackNamed(doc, track);
    return t ? SectionSplice::arrangementClips(t) : std::vector<XMLElement> {};
}

std::string spanOf(const XMLElement& clip)
{
    // A missing value becomes "?", as in "16-?".
    return clip.value("CurrentStart").value_or("?") + "-" + clip.value("CurrentEnd").value_or("?");
}

} // namespace testsupport
