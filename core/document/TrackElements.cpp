/*
 * Finds tracks, names and numbers in the XML of a Live set, and puts elements in time order. The
 * sorting functions build on each other: clips are ordered by time, which is a sort by one
 * attribute. Sorting a vector leaves the document alone; only sortClipsByTime moves nodes, and
 * only setExistingValue writes values.
 */
#include "document/TrackElements.h"

#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace ALSMerger {

bool isAudioOrMidi(const XMLElement& element)
{
    return element.is("AudioTrack") || element.is("MidiTrack");
}

XMLElement mainTrackOf(const XMLElement& liveSet)
{
    // The main track goes by either of two element names; MainTrack wins when both exist.
    const XMLElement main = liveSet.firstChild("MainTrack");
    return main ? main : liveSet.firstChild("MasterTrack");
}

std::optional<std::string> effectiveName(const XMLElement& track)
{
    return track.firstChild("Name").firstChild("EffectiveName").attributeValue("Value");
}

std::optional<double> childNumber(const XMLElement& element, const char* child)
{
    return tressom::parseFiniteDouble(element.firstChild(child).attributeOrNull("Value"));
}

void setExistingValue(const XMLElement& element, std::string_view path, std::string_view value)
{
    // A path that does not exist is left alone, so no element is created.
    if (XMLElement e = element.element(path))
        e.setAttribute("Value", value);
}

QString stripReturnLetter(const QString& name)
{
    // The lookahead wants a visible character right after the hyphen: "A-Reverb" becomes "Reverb",
    // while "A- Reverb" and "A-" stay whole.
    static const QRegularExpression letter(QStringLiteral("^[A-L]-(?=\\S)"), QRegularExpression::UseUnicodePropertiesOption);
    if (!letter.isValid())
        return name;
    QString stripped = name;
    stripped.remove(letter);
    return stripped.isEmpty() ? name : stripped;
}

QString returnMatchKey(const XMLElement& returnTrack)
{
    static const QRegularExpression prefix(QStringLiteral("^[A-Z][-: ]+"), QRegularExpression::UseUnicodePropertiesOption);
    // The user's name comes first; the effective name is read only when that one is missing or
    // empty.
    std::string raw = returnTrack.element("Name/UserName").attributeValue("Value").value_or(std::string());
    if (raw.empty())
        raw = effectiveName(returnTrack).value_or(std::string());
    QString key = tressom::qs(raw);
    QRegularExpressionMatch match = prefix.match(key);
    // Without the letter and in upper case, "A-Reverb" and "B: reverb" share the key "REVERB", so
    // returns match whatever their position.
    if (match.hasMatch())
        key.remove(match.capturedStart(), match.capturedLength());
    return tressom::trimSpacesTabs(key).toUpper();
}

void sortByAttribute(std::vector<XMLElement>& elements, const char* attribute)
{
    // Each attribute is parsed once, not at every comparison, and elements with equal keys keep
    // their order.
    std::vector<std::pair<double, XMLElement>> keyed;
    keyed.reserve(elements.size());
    // "nan", "inf" and out-of-range texts are unreadable and count as 0, like a missing one.
    for (const XMLElement& e : elements)
        keyed.emplace_back(tressom::parseFiniteDouble(e.attributeOrNull(attribute)).value_or(0), e);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        elements[i] = keyed[i].second;
}

void sortByTime(std::vector<XMLElement>& elements)
{
    sortByAttribute(elements, "Time");
}

void sortClipsByTime(const XMLElement& events)
{
    std::vector<XMLElement> clips;
    for (const XMLElement& e : events.childElements())
        if (e.is("AudioClip") || e.is("MidiClip"))
            clips.push_back(e);
    std::vector<XMLElement> sorted = clips;
    sortByTime(sorted);
    // Clips already in order leave the document untouched.
    if (sorted == clips)
        return;
    // Each move puts a clip last among the children, so going through them in sorted order leaves
    // them sorted, behind any children that are not clips.
    for (const XMLElement& clip : sorted)
        events.node().append_move(clip.node());
}

} // namespace ALSMerger
