/*
 * Cleans and rewrites track names, builds song names with their key tags, and colours tracks and
 * their clips by name. For a song's tracks the work is split: songTrackColors picks one colour per
 * element, from the fixed stem table or else from a palette whose use is kept in the caller's
 * ColorMemory, and paintSongTracks then writes them. The two lists are matched by index, so both
 * must come from the same elements in the same order. applyTrackColors goes another way and paints
 * the colours its caller gives for exact track names.
 */
#include "merger/TrackNames.h"

#include "document/ElementPieces.h"
#include "document/MergeTypes.h"
#include "document/TemplateResources.h"
#include "document/TrackElements.h"
#include "foundation/Text.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>

namespace ALSMerger {

using tressom::qs;
using tressom::ss;

namespace {

QString halveDoubleSpaces(QString text)
{
    // QString::replace works left to right without overlaps: three spaces become two.
    return text.replace(QStringLiteral("  "), QStringLiteral(" "));
}

// A track without a name reads as empty text, which has no fixed colour and so ends up with a
// palette colour.
QString trackName(const XMLElement& track)
{
    return qs(effectiveName(track).value_or(std::string()));
}

// Keys are lower case with single blanks because they are compared with the output of colorKey; a
// key with a capital would never match.
struct StemColor {
    const char* key;
    int color;
};

// The fixed table in its stored order.
constexpr std::array<StemColor, 14> kStemColors { {
    { "aux drums", 14 }, { "synth bass", 66 }, { "click", 69 }, { "guide", 69 }, { "drums", 14 },
    { "perc", 0 }, { "bass", 65 }, { "ag", 21 }, { "eg", 22 }, { "organ", 4 }, { "keys", 5 },
    { "piano", 19 }, { "bgv", 17 }, { "choir", 1 },
} };

// Handed out in this order to names the stem table does not know. No number here is also in
// kStemColors, so such a track does not look like a known stem.
constexpr std::array<int, 15> kPalette { 8, 9, 11, 16, 23, 26, 31, 40, 49, 52, 59, 7, 12, 15, 2 };

struct TableEntry {
    QString key;
    QStringList words;
    QString color;
};

// The table sorted by key length, longest first, equal lengths in stored order.
const std::vector<TableEntry>& byLength()
{
    static const std::vector<TableEntry> entries = [] {
        std::vector<TableEntry> out;
        for (const StemColor& s : kStemColors) {
            QString key = QString::fromLatin1(s.key);
            out.push_back({ key, key.split(QLatin1Char(' '), Qt::SkipEmptyParts), QString::number(s.color) });
        }
        // The first match wins in fixedStemColor, so the order decides between keys: longer, more
        // specific ones are tried first.
        std::stable_sort(out.begin(), out.end(), [](const TableEntry& a, const TableEntry& b) { return a.key.size() > b.key.size(); });
        return out;
    }();
    return entries;
}

void colorWithClips(XMLElement element, const QString& color)
{
    setColor(element, color);
    for (XMLElement clip : element.descendants("AudioClip"))
        setColor(clip, color);
    for (XMLElement clip : element.descendants("MidiClip"))
        setColor(clip, color);
}

} // namespace

QString stripNoShiftTag(const QString& name)
{
    // "Bass [NoShift] L" loses its tag and is left with two blanks, which the last step halves to
    // "Bass L"; a tag at either end leaves a blank that is trimmed.
    QString text = name;
    text.remove(QStringLiteral("[noshift]"), Qt::CaseInsensitive);
    text.remove(QStringLiteral("[no shift]"), Qt::CaseInsensitive);
    return tressom::trimSpacesTabs(halveDoubleSpaces(text));
}

QString trackNameWithoutNoShift(const XMLElement& track)
{
    return stripNoShiftTag(trackName(track));
}

// Looks for the words anywhere in the name, so "Clicker" counts as well.
bool isClickOrGuideName(const QString& name)
{
    QString lower = name.toLower();
    return lower.contains(QLatin1String("click")) || lower.contains(QLatin1String("guide"));
}

// Returns the track's name, but also changes the track when the whole name is "SONG NAME" in any
// case: it becomes "SONG TITLE", the text songTitleLane searches for. "Song Name 2" is returned as
// it stands.
std::optional<QString> controlTrackName(XMLElement track)
{
    std::optional<std::string> name = effectiveName(track);
    if (!name)
        return std::nullopt;
    QString text = qs(*name);
    if (text.toUpper() != QLatin1String("SONG NAME"))
        return text;
    XMLElement nameElement = track.firstChild("Name");
    if (XMLElement effective = nameElement.firstChild("EffectiveName"))
        effective.setAttribute("Value", "SONG TITLE");
    if (XMLElement user = nameElement.firstChild("UserName"))
        user.setAttribute("Value", "SONG TITLE");
    return QStringLiteral("SONG TITLE");
}

QString songDisplayName(const SongSpec& spec)
{
    if (spec.name && !spec.name->isEmpty())
        return *spec.name;
    QFileInfo file(spec.url);
    QString base = file.completeBaseName();
    // A file with this general name does not tell songs apart, so its folder names the song:
    // "Hymn/multitracks.als" gives "Hymn".
    if (base.compare(QLatin1String("MultiTracks"), Qt::CaseInsensitive) == 0)
        return QFileInfo(file.absolutePath()).fileName();
    return base;
}

std::optional<QString> keyTaggedName(const std::optional<QString>& key, const QString& name)
{
    if (!key)
        return std::nullopt;
    return name + QStringLiteral(" {Key: ") + *key + QLatin1Char('}');
}

// A name without the placeholder comes back untouched, double blanks included. With key "G",
// "Intro {INFO}" becomes "Intro {Key: G}"; with no key or an empty one the placeholder vanishes
// and "Intro" is left.
QString replaceInfoTag(const QString& name, const std::optional<QString>& key)
{
    static const QString info = QStringLiteral("{INFO}");
    if (!name.contains(info))
        return name;
    QString tag = key && !key->isEmpty() ? QStringLiteral("{Key: ") + *key + QLatin1Char('}') : QString();
    QString text = name;
    text.replace(info, tag);
    return tressom::trimSpacesTabs(halveDoubleSpaces(text));
}

void applyTrackRenames(const std::vector<XMLElement>& elements, const QMap<QString, QString>& renames)
{
    if (renames.isEmpty())
        return;
    for (XMLElement track : elements) {
        if (!track.is("AudioTrack") && !track.is("MidiTrack"))
            continue;
        std::optional<std::string> name = effectiveName(track);
        if (!name)
            continue;
        auto it = renames.constFind(qs(*name));
        // When the new name equals the old one nothing is written, so UserName keeps its value
        // even if it differs from EffectiveName.
        if (it == renames.constEnd() || *it == qs(*name))
            continue;
        XMLElement nameElement = track.firstChild("Name");
        if (!nameElement)
            continue;
        std::string newName = ss(tressom::xmlSafe(*it));
        nameElement.setValue("EffectiveName", newName);
        nameElement.setValue("UserName", newName);
    }
}

void stripReturnLetters(const XMLElement& tracks)
{
    for (XMLElement track : tracks.children("ReturnTrack")) {
        std::optional<std::string> name = effectiveName(track);
        if (!name)
            continue;
        QString original = qs(*name);
        QString stripped = stripReturnLetter(original);
        if (stripped != original)
            MultiTracksImporter::setTrackName(track, stripped);
    }
}

QString colorKey(const QString& name)
{
    // Each match becomes one blank (not nothing, as in the stem-name form), so "Synth(1)Bass"
    // still has two words.
    static const auto options = QRegularExpression::UseUnicodePropertiesOption;
    // The order matters: whitespace is collapsed last because the earlier replacements leave extra
    // blanks. "Drums 2 (Live) Track" ends as "drums". Only free-standing numbers go, so "EG2"
    // stays "eg2".
    static const std::array<QRegularExpression, 4> patterns {
        QRegularExpression(QStringLiteral("\\(.*?\\)"), options),
        QRegularExpression(QStringLiteral("\\b\\d+\\b"), options),
        QRegularExpression(QStringLiteral("(?i)\\b(group|track)\\b"), options),
        QRegularExpression(QStringLiteral("\\s+"), options),
    };
    QString text = name;
    for (const QRegularExpression& pattern : patterns)
        text.replace(pattern, QStringLiteral(" "));
    return tressom::trimSpacesTabs(text).toLower();
}

// Tries three matches from strict to loose: the whole key, then a key of several words whose words
// all occur in any order, then a single-word key sharing a beginning with one of the name's words.
std::optional<QString> fixedStemColor(const QString& name)
{
    QString key = colorKey(name);
    QStringList words = key.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Names such as "Track 3" have no words left after colorKey.
    if (words.isEmpty())
        return std::nullopt;
    for (const StemColor& s : kStemColors)
        if (key == QLatin1String(s.key))
            return QString::number(s.color);
    // Runs before the single-word pass so that "Bass Synth Lead" gets the colour of "synth bass",
    // 66, and not that of "bass", 65.
    for (const TableEntry& entry : byLength()) {
        if (entry.words.size() < 2)
            continue;
        if (std::all_of(entry.words.begin(), entry.words.end(), [&](const QString& w) { return words.contains(w); }))
            return entry.color;
    }
    for (const TableEntry& entry : byLength()) {
        // Keys under three letters, "ag" and "eg", match only as the whole name; as beginnings
        // they would catch words like "again". Prefixes count both ways: "percussion" starts with
        // "perc", and "drum" is the start of "drums".
        if (entry.words.size() != 1 || entry.key.size() < 3)
            continue;
        for (const QString& word : words)
            if (word.size() >= 3 && (word.startsWith(entry.key) || entry.key.startsWith(word)))
                return entry.color;
    }
    return std::nullopt;
}

void setColor(XMLElement element, const QString& color)
{
    if (!element)
        return;
    // children() hands back a finished list, so removing nodes while looping over it does not
    // upset the loop. Handles to anything inside a removed ColorIndex are dead afterwards.
    for (const XMLElement& old : element.children("ColorIndex"))
        element.node().remove_child(old.node());
    element.setValue("Color", ss(color));
}

namespace {

// The clips colorWithClips colours after the track, audio clips first, read without changing
// anything. Colouring the track or a clip first drops its ColorIndex children, so clips inside
// those are never coloured.
struct ClipsToColor final : pugi::xml_tree_walker {
    // Kept to recognise a ColorIndex directly below the track, which setColor drops; one below
    // some other element stays, and clips in it are collected.
    pugi::xml_node track;
    std::vector<XMLElement> audio, midi;
    // The depth of a left-out ColorIndex while the walk is inside it.
    int leftOutAt = -1;

    bool for_each(pugi::xml_node& node) override
    {
        // pugixml's own pre-order walk; a node's name is read once, and text nodes have none,
        // so only a node named as sought is asked its type.
        if (leftOutAt >= 0 && depth() > leftOutAt)
            return true;
        // Back at the marked depth or above it, the walk has left the ColorIndex. Direct children
        // of the track have depth 0, so -1 can mean none.
        leftOutAt = -1;
        const char* name = node.name();
        if (xml_detail::nameIs(name, "AudioClip") && node.type() == pugi::node_element)
            audio.push_back(XMLElement(node));
        else if (xml_detail::nameIs(name, "MidiClip") && node.type() == pugi::node_element)
            midi.push_back(XMLElement(node));
        else if (xml_detail::nameIs(name, "ColorIndex") && node.type() == pugi::node_element && (node.parent() == track || isClip(node.parent())))
            leftOutAt = depth();
        // Returning false would end the whole walk, not skip one subtree, hence the depth mark.
        return true;
    }

    static bool isClip(const XMLElement& e) { return e.is("AudioClip") || e.is("MidiClip"); }
};

std::vector<XMLElement> clipsToColor(const XMLElement& track)
{
    ClipsToColor walk;
    walk.track = track.node();
    walk.track.traverse(walk);
    walk.audio.insert(walk.audio.end(), walk.midi.begin(), walk.midi.end());
    return walk.audio;
}

} // namespace

std::vector<std::optional<QString>> songTrackColors(const std::vector<XMLElement>& elements, ColorMemory& memory)
{
    std::vector<std::optional<QString>> colors;
    colors.reserve(elements.size());
    for (const XMLElement& element : elements) {
        if (element.is("GroupTrack")) {
            // Groups get an empty entry, not none, to keep the result aligned with the elements.
            colors.emplace_back();
            continue;
        }
        QString name = trackName(element);
        std::optional<QString> color = fixedStemColor(name);
        if (!color) {
            QString key = colorKey(name);
            // Names with the same key share a colour: "Pad 1" and "Pad 2" are both "pad". This
            // holds across calls that are given the same memory.
            auto it = memory.byKey.constFind(key);
            if (it != memory.byKey.constEnd()) {
                color = *it;
            } else {
                // Counter 0 gives 8, 14 gives 2, and 15 starts over at 8. The counter must not be
                // negative, as the remainder would turn into a huge index.
                color = QString::number(kPalette[size_t(memory.counter % int64_t(kPalette.size()))]);
                ++memory.counter;
                memory.byKey.insert(key, *color);
            }
        }
        colors.push_back(std::move(color));
    }
    return colors;
}

void paintSongTracks(const std::vector<XMLElement>& elements, const std::vector<std::optional<QString>>& colors)
{
    // The clips are found on a few threads, track by track, and painted here, in order.
    const auto clips = collectPerElement(elements, [](const XMLElement& element) {
        return element.is("GroupTrack") ? std::vector<XMLElement>() : clipsToColor(element);
    });
    for (size_t k = 0; k < elements.size() && k < colors.size(); ++k) {
        if (!colors[k])
            continue;
        // Painting removes ColorIndex children, but the clips listed beforehand lie in none of
        // those removed, so their handles stay valid.
        setColor(elements[k], *colors[k]);
        for (const XMLElement& clip : clips[k])
            setColor(clip, *colors[k]);
    }
}

void colorSongTracks(const std::vector<XMLElement>& elements, ColorMemory& memory)
{
    paintSongTracks(elements, songTrackColors(elements, memory));
}

// Names are looked up as they stand at the call, so after applyTrackRenames the map needs the new
// names. Tracks that share a name are all painted, and those not in the map keep their colours.
void applyTrackColors(const XMLElement& tracks, const QMap<QString, int64_t>& trackColors)
{
    if (trackColors.isEmpty())
        return;
    for (XMLElement track : tracks.childElements()) {
        if (!track.is("AudioTrack") && !track.is("MidiTrack"))
            continue;
        std::optional<std::string> name = effectiveName(track);
        if (!name)
            continue;
        auto it = trackColors.constFind(qs(*name));
        if (it != trackColors.constEnd())
            colorWithClips(track, QString::number(*it));
    }
}

} // namespace ALSMerger
