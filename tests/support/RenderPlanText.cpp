/*
 * Flattens a render plan into a single string: segments, placed songs, the end with plan-wide
 * marks, then skip fades. Optional marks appear only when set and in a fixed order, so equal text
 * means equal printed fields, and a new mark changes the expected text of plans that carry it.
 */
#include "support/RenderPlanText.h"

#include "foundation/Numbers.h"

#include <cmath>

namespace testsupport {

namespace {

// Infinity is spelled out here, so formatNumber only gets the other values; an open-ended segment
// ends in "inf".
std::string planNumber(double v)
{
    return std::isinf(v) ? (v > 0 ? "inf" : "-inf") : tressom::formatNumber(v);
}

std::string meter(const TimeSignature& t)
{
    return std::to_string(t.numerator) + "/" + std::to_string(t.denominator);
}

} // namespace

std::string planText(const ArrangementRenderer::Plan& plan)
{
    std::string t = "segs=[";
    for (size_t i = 0; i < plan.segments.size(); ++i) {
        const auto& s = plan.segments[i];
        t += (i ? ", (" : "(") + planNumber(s.srcStart) + "," + planNumber(s.srcEnd) + ")@" + planNumber(s.dstStart);
        if (s.controlOnly)
            t += " c";
        // Tempo is a bare number and meter has a slash, which tells them apart: overrides of 90
        // and 6/8 with a hard edge give " 90 6/8 h".
        if (s.tempoOverride)
            t += " " + planNumber(*s.tempoOverride);
        if (s.meterOverride)
            t += " " + meter(*s.meterOverride);
        if (s.hardEdge)
            t += " h";
    }
    t += "] placed=[";
    for (size_t i = 0; i < plan.placed.size(); ++i) {
        const auto& p = plan.placed[i];
        t += (i ? ", " : "") + p.name.toStdString() + " " + planNumber(p.beat) + "-" + planNumber(p.endBeat) + " m"
            + std::to_string(p.mapIndex) + " src" + planNumber(p.srcBeat);
        if (p.flags.skip)
            t += " skip";
        // A count of 0 prints nothing; 2 prints " loop2".
        if (p.loopCount)
            t += " loop" + std::to_string(p.loopCount);
        if (p.countIn)
            t += " countin";
        if (p.announce)
            t += " ann:" + p.announce->toStdString();
        if (p.countBar)
            t += " bar" + meter(*p.countBar);
        if (p.crossfade)
            t += " xf" + planNumber(p.crossfade->before) + "/" + planNumber(p.crossfade->after);
    }
    t += "] end=" + planNumber(plan.outputEnd) + (plan.isIdentity ? " identity" : " cut");
    if (plan.viaAbleSet)
        t += " via";
    if (plan.titleOverride)
        t += " title=" + plan.titleOverride->toStdString();
    // The brackets are printed even without fades, giving "fades=[]".
    t += " fades=[";
    for (size_t i = 0; i < plan.skipFades.size(); ++i) {
        const auto& f = plan.skipFades[i];
        t += (i ? ", " : "") + planNumber(f.start) + "-" + planNumber(f.end) + " " + planNumber(f.crossfade.before) + "/" + planNumber(f.crossfade.after);
    }
    return t + "]";
}

} // namespace testsupport
