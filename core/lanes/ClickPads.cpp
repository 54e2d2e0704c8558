/*
 * Finds the drum pads inside CLICK tracks and writes samples, transposition or speaker state into
 * them, or reads pad names and note keys back. The setters share one walk over the pads and look
 * each pad up by its upper-cased name, so the maps passed in must have upper-case keys. For
 * samples, the pad's name gives a kind, and kind and family together pick a file from the click
 * families. A "my:" family skips the kind and goes to the User Library.
 */
#include "lanes/ClickPads.h"

#include "document/LaneToolkit.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "sound/ClickFamilies.h"

#include <algorithm>
#include <unordered_set>

namespace TemplateSongBuilder {

namespace {

const QString kClick = QStringLiteral("CLICK");

// Calls `visit` with every DrumBranch of every CLICK track, in document order.
template <class Visit>
void forEachClickPad(const XMLElement& root, Visit&& visit)
{
    for (const XMLElement& track : tracksWithNamePrefix(kClick, root))
        track.forEachDescendant("DrumBranch", visit);
}

// The pad's sample references, each once, in the order first met.
std::vector<XMLElement> padFileRefs(const XMLElement& branch)
{
    // A SampleRef nested in another would yield the same FileRef twice, so the underlying node
    // pointer decides what was already met. Without this, one reference would be rewritten
    // repeatedly.
    std::vector<XMLElement> refs;
    std::unordered_set<pugi::xml_node_struct*> seen;
    for (const XMLElement& ref : descendantsOfEach(branch.descendants("SampleRef"), "FileRef"))
        if (seen.insert(ref.node().internal_object()).second)
            refs.push_back(ref);
    return refs;
}

// The sound a pad's family value names; the click families are listed at most once per call.
class SoundFinder {
public:
    explicit SoundFinder(const std::optional<QString>& clickSamples) : m_clickSamples(clickSamples) {}

    std::optional<QString> find(const QString& padName, const QString& family)
    {
        // A "my:" value is settled before the pad kind is looked at, so "my:Wood" looks up "Wood"
        // even for a pad named "Rim" and without a Click Samples folder.
        if (family.startsWith(QLatin1String("my:")))
            return GuidePack::myClickSounds(family.mid(3), GuidePack::userLibraryURL());
        const std::optional<QString> kind = clickPadKind(padName);
        if (!m_clickSamples || !kind)
            return std::nullopt;
        // Listed on the first lookup that needs it and kept for the later pads of the same call.
        if (!m_families)
            m_families = GuidePack::clickFamilies(*m_clickSamples);
        for (const GuidePack::ClickEntry& entry : *m_families)
            if (entry.family.compare(family, Qt::CaseInsensitive) == 0 && entry.part.compare(*kind, Qt::CaseInsensitive) == 0)
                return entry.url;
        return std::nullopt;
    }

private:
    std::optional<QString> m_clickSamples;
    std::optional<std::vector<GuidePack::ClickEntry>> m_families;
};

// The Manual of the first parameter of that name inside the pad.
XMLElement padManual(const XMLElement& branch, std::string_view parameter)
{
    // An absent parameter or Manual comes back as an empty element, which the callers test before
    // writing.
    return branch.firstDescendant(parameter).firstChild("Manual");
}

} // namespace

std::optional<QString> clickPadKind(const QString& padName)
{
    // The order of the tests decides names that fit several kinds: "Accent 16" is an accent,
    // "Click 16" a sixteenth and "Click 8" an eighth, because CLICK is tried last. A lone 4 must
    // be the whole name, so "4th" gets no kind.
    const QString name = padName.toUpper();
    if (name.contains(QLatin1String("ACCENT")))
        return QStringLiteral("accents");
    if (name.contains(QLatin1String("SIXTEENTH")) || name.contains(QLatin1String("16")))
        return QStringLiteral("sixteenth");
    if (name.contains(QLatin1String("SMALL")) || name.contains(QLatin1String("EIGHTH")) || name.contains(QLatin1String("8")))
        return QStringLiteral("eighth");
    if (name.contains(QLatin1String("QUARTER")) || name.contains(QLatin1String("CLICK")) || name == QLatin1String("4"))
        return QStringLiteral("quarter");
    return std::nullopt;
}

std::optional<QString> clickSampleKind(const QString& fileName)
{
    const QString name = fileName.toLower();
    // At least one of these words must occur before digits are looked at, so "snare 8.wav" is not
    // taken for a click sample.
    static const char* const words[] { "click", "accent", "quarter", "eighth", "sixteen" };
    if (std::none_of(std::begin(words), std::end(words), [&](const char* w) { return name.contains(QLatin1String(w)); }))
        return std::nullopt;
    if (name.contains(QLatin1String("accent")))
        return QStringLiteral("accents");
    if (name.contains(QLatin1String("sixteen")))
        return QStringLiteral("sixteenth");
    if (name.contains(QLatin1String("eighth")) || name.contains(QLatin1String("8")))
        return QStringLiteral("eighth");
    return QStringLiteral("quarter");
}

int64_t setClickPadSamples(const XMLElement& root, const std::optional<QString>& clickSamples,
    const std::map<QString, QString>& padFamilies)
{
    int64_t changed = 0;
    SoundFinder sounds(clickSamples);
    forEachClickPad(root, [&](const XMLElement& branch) {
        const QString padName = trackName(branch);
        // An absent pad and an empty family both mean that the pad keeps its sound.
        const auto family = padFamilies.find(padName.toUpper());
        if (family == padFamilies.end() || family->second.isEmpty())
            return;
        const std::vector<XMLElement> refs = padFileRefs(branch);
        if (refs.empty())
            return;
        const std::optional<QString> sound = sounds.find(padName, family->second);
        if (!sound)
            return;
        // Read once per pad, as its references all get the same file.
        const std::optional<int64_t> size = fileSize(*sound);
        for (const XMLElement& ref : refs)
            setFileRef(ref, *sound, size);
        // Counts pads, not references, and also counts a pad that already had this sound.
        ++changed;
    });
    return changed;
}

int64_t setClickPadPitches(const XMLElement& root, const std::map<QString, int>& pitches)
{
    if (pitches.empty())
        return 0;
    int64_t changed = 0;
    forEachClickPad(root, [&](const XMLElement& branch) {
        // Pads missing from the map keep their transposition, unlike in setClickPadMutes, where
        // missing pads are switched on.
        const auto pitch = pitches.find(trackName(branch).toUpper());
        if (pitch == pitches.end())
            return;
        XMLElement manual = padManual(branch, "TransposeKey");
        if (!manual)
            return;
        manual.setAttribute("Value", std::to_string(pitch->second));
        ++changed;
    });
    return changed;
}

int64_t setClickPadMutes(const XMLElement& root, const std::map<QString, bool>& mutes)
{
    int64_t changed = 0;
    forEachClickPad(root, [&](const XMLElement& branch) {
        const auto mute = mutes.find(trackName(branch).toUpper());
        // A pad missing from the map counts as unmuted, so an empty map switches on the pads that
        // have a speaker setting.
        const bool muted = mute != mutes.end() && mute->second;
        XMLElement manual = padManual(branch, "Speaker");
        if (!manual)
            return;
        // The speaker setting is the opposite of the mute: true lets the pad sound.
        manual.setAttribute("Value", muted ? "false" : "true");
        ++changed;
    });
    return changed;
}

int64_t setClickFamilyForAllPads(const XMLElement& root, const QString& clickSamples, const QString& family)
{
    // The names are collected first so that setClickPadSamples can do the writing; pads sharing a
    // name share one entry, and unnamed pads stay out.
    std::map<QString, QString> padFamilies;
    forEachClickPad(root, [&](const XMLElement& branch) {
        if (const QString name = trackName(branch).toUpper(); !name.isEmpty())
            padFamilies[name] = family;
    });
    return setClickPadSamples(root, clickSamples, padFamilies);
}

QStringList readClickRackPads(const QString& path)
{
    return withSetRoot(path, [](const XMLElement& root) {
        QStringList names;
        // Names repeat when pads or tracks do, and a pad without an EffectiveName value is
        // skipped, so positions in the list need not match pad positions.
        forEachClickPad(root, [&](const XMLElement& branch) {
            if (const char* name = branch.element("Name/EffectiveName").attributeOrNull("Value"))
                names.append(tressom::qs(name));
        });
        return names;
    });
}

std::set<int64_t> clickNoteKeys(const XMLElement& root)
{
    // The set sorts the keys and drops repeats across clips. A key track counts even when it holds
    // no notes, and a key that is not a whole number is skipped.
    std::set<int64_t> keys;
    const XMLElement track = firstTrackWithNamePrefix(root, kClick);
    for (const XMLElement& clip : clipChildren(track.arrangerEvents()))
        clip.forEachDescendant("KeyTrack", [&](const XMLElement& keyTrack) {
            const char* key = keyTrack.firstChild("MidiKey").attributeOrNull("Value");
            if (const std::optional<int64_t> value = key ? tressom::parseInt64(std::string_view(key)) : std::nullopt)
                keys.insert(*value);
        });
    return keys;
}

std::set<int64_t> clickNoteKeysOfFile(const QString& path)
{
    return withSetRoot(path, [](const XMLElement& root) { return clickNoteKeys(root); });
}

bool isSixteenthName(const QString& name)
{
    // Any "16" in the name is enough, and accents get no precedence here: "Accent 16" is true,
    // although clickPadKind calls it an accent.
    const QString lower = name.toLower();
    return lower.contains(QLatin1String("sixteenth")) || lower.contains(QLatin1String("16"));
}

std::vector<XMLElement> descendantsOfEach(const std::vector<XMLElement>& elements, std::string_view name)
{
    std::vector<XMLElement> out;
    for (const XMLElement& element : elements)
        element.forEachDescendant(name, [&](const XMLElement& found) { out.push_back(found); });
    return out;
}

} // namespace TemplateSongBuilder
