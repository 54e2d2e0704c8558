/*
 * Turns lane contents into short values that tests can compare, and builds small inputs for them.
 * The reading helpers take elements of a loaded set, while midiClipXml runs a throwaway set
 * through LiveSetBuilder, so its clip text has the same shape as the clips in built sets.
 */
#include "support/LaneWriterFixtures.h"

#include "document/ALSDocument.h"
#include "render/ClipWindows.h"
#include "render/CopiedElements.h"
#include "support/LiveSetBuilder.h"

namespace testsupport {

XMLElement trackNamedIn(const XMLElement& root, const std::string& name)
{
    // A track with no name element matches no name, not even an empty one.
    for (const XMLElement& t : root.element("LiveSet/Tracks").childElements())
        if (t.value("Name/EffectiveName") == name)
            return t;
    return {};
}

std::vector<std::string> laneClipTexts(const XMLElement& track)
{
    std::vector<std::string> out;
    // Times are the text stored in the set, not reformatted. A missing part shows as a question
    // mark, so a nameless clip may read "0-8 ?".
    for (const XMLElement& c : ArrangementRenderer::clipChildren(track.arrangerEvents().childElements()))
        out.push_back(c.value("CurrentStart").value_or("?") + "-" + c.value("CurrentEnd").value_or("?") + " "
            + c.value("Name").value_or("?"));
    return out;
}

std::string midiClipXml(double start, double end, const std::string& name)
{
    LiveSetBuilder b;
    b.midi("Lane").withClip(ClipSpec::spanning(start, end, name));
    const std::unique_ptr<ALSDocument> doc = b.document();
    return ArrangementRenderer::xmlTextOf(doc->root().firstDescendant("MidiClip"));
}

ArrangementRenderer::PlacedSection placedSection(const char* name, int64_t mapIndex, double beat, double endBeat,
    double srcBeat)
{
    ArrangementRenderer::PlacedSection p;
    p.name = QString::fromUtf8(name);
    p.mapIndex = mapIndex;
    p.beat = beat;
    p.endBeat = endBeat;
    p.srcBeat = srcBeat;
    return p;
}

} // namespace testsupport
