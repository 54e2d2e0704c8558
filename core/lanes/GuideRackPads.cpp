/*
 * Reads and rewrites the drum-rack pads of the guide tracks in a Live set's XML: which note a pad
 * answers to, which audio file it plays, how loud its Simpler is. The operations edit the tree in
 * place and mostly return how many places they touched. Pad notes are stored inverted, so a
 * ReceivingNote of 92 means note 128 - 92 = 36, and code that reads or writes one has to convert.
 * Samples are matched by cue name: a file reference is cut down to its base name, a trailing dash
 * and number dropped, then looked up in the sample folder or a guide pack.
 */
#include "lanes/GuideRackPads.h"

#include "audio/AudioFile.h"
#include "document/LaneToolkit.h"
#include "document/SectionKinds.h"
#include "document/TemplateResources.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "sound/GuideSampleLibrary.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace TemplateSongBuilder {

// Does nothing when the element is missing, so callers can pass the result of a child lookup
// untested; an absent child is not created.
void writeValue(XMLElement element, std::string_view value)
{
    if (element)
        element.setAttribute("Value", value);
}

// Sets both names so that they agree; padName and guideRackPadsOfRoot read only EffectiveName
// back.
void writePadName(const XMLElement& pad, const QString& name)
{
    const std::string text = name.toStdString();
    writeValue(pad.element("Name/EffectiveName"), text);
    writeValue(pad.element("Name/UserName"), text);
}

namespace {

// Every element below `scope` that `isOwner` picks, in document order, each with its first
// descendant that `isTarget` picks (or nothing), found in one walk: a search per owner would walk
// each drum branch or Simpler a second time, and the guide lanes hold most of the template.
template <class IsOwner, class IsTarget>
std::vector<std::pair<XMLElement, XMLElement>> ownersWithFirstTarget(const XMLElement& scope, IsOwner&& isOwner, IsTarget&& isTarget)
{
    // The walk starts with the children of the scope, so the scope itself is never reported as an
    // owner. Owners may nest: an inner target then counts for each enclosing owner that has none
    // yet.
    struct Walker final : pugi::xml_tree_walker {
        IsOwner& owner;
        IsTarget& target;
        std::vector<std::pair<XMLElement, XMLElement>> found;
        // Owners whose subtree the walk is in: their depth and their place in `found`.
        std::vector<std::pair<int, size_t>> open;
        Walker(IsOwner& o, IsTarget& t) : owner(o), target(t) {}
        bool for_each(pugi::xml_node& node) override
        {
            if (node.type() != pugi::node_element)
                return true;
            const int level = depth();
            // A node at the same depth or higher means the walk has left that owner's subtree.
            // With owners open at depths 2 and 5, a node at depth 4 closes the second and keeps
            // the first.
            while (!open.empty() && open.back().first >= level)
                open.pop_back();
            const XMLElement element(node);
            // Tested before the owner check below, so an element that is both owner and target
            // does not become its own target.
            if (!open.empty() && target(element)) {
                for (const auto& [ownerLevel, index] : open)
                    if (!found[index].second)
                        found[index].second = element;
            }
            if (owner(element)) {
                open.push_back({ level, found.size() });
                found.push_back({ element, XMLElement() });
            }
            // Returning false would end the whole walk, not just skip this subtree.
            return true;
        }
    };
    Walker walker(isOwner, isTarget);
    if (scope)
        pugi::xml_node(scope.node()).traverse(walker);
    return std::move(walker.found);
}

// The guide lanes of the sample and pad operations: "+GUIDE" tracks, then "+LOOPGUIDE" ones.
std::vector<XMLElement> guideSampleLanes(const XMLElement& root)
{
    std::vector<XMLElement> lanes = tracksWithNamePrefix(QStringLiteral("+GUIDE"), root);
    for (const XMLElement& track : tracksWithNamePrefix(QStringLiteral("+LOOPGUIDE"), root))
        lanes.push_back(track);
    return lanes;
}

// RelativePath when not empty, else Path.
QString referenceName(const XMLElement& fileRef)
{
    const QString relative = QString::fromStdString(fileRef.value("RelativePath").value_or(""));
    return relative.isEmpty() ? QString::fromStdString(fileRef.value("Path").value_or("")) : relative;
}

// "Guides/Verse 1.wav" gives "Verse 1". A name whose only dot comes first, such as ".wav", is kept
// whole rather than turned into an empty string.
QString baseNameOf(const QString& path)
{
    const QString last = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? last.left(dot) : last;
}

QString extensionOf(const QString& path)
{
    const QString last = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? last.mid(dot + 1).toLower() : QString();
}

// Expects lower case without the dot, the form extensionOf returns.
bool isGuideAudioExtension(const QString& extension)
{
    return extension == u"wav" || extension == u"aif" || extension == u"aiff" || extension == u"m4a";
}

// Upper-cased, trimmed, runs of spaces made one.
QString sampleKey(const QString& text)
{
    QString key = text.toUpper().trimmed();
    // One pass is not enough for longer runs: four spaces become two, and only the second pass
    // makes them one.
    while (key.contains(QStringLiteral("  ")))
        key.replace(QStringLiteral("  "), QStringLiteral(" "));
    return key;
}

// Returns the raw stored number, not the note; callers subtract it from 128. A missing element, a
// missing attribute and unreadable text all give nothing.
std::optional<int64_t> receivingNoteValue(const XMLElement& branch)
{
    const XMLElement receiving = branch.firstDescendant("ReceivingNote");
    if (!receiving)
        return std::nullopt;
    const char* value = receiving.attributeOrNull("Value");
    return value ? tressom::parseInt64(std::string_view(value)) : std::nullopt;
}

QString padName(const XMLElement& branch)
{
    return QString::fromStdString(branch.value("Name/EffectiveName").value_or(""));
}

void pointFileRef(const XMLElement& fileRef, const QString& path)
{
    setFileRef(fileRef, path, fileSize(path));
}

} // namespace

// Points each sample reference of the pad at the file and stretches the playback range over all of
// it. If the audio can't be opened, the references, part names and start are still written, while
// durations, rates, ends and loops keep their earlier values.
void setPadSample(const XMLElement& pad, const QString& samplePath)
{
    const std::optional<int64_t> size = fileSize(samplePath);
    std::optional<int64_t> frames;
    std::optional<double> rate;
    if (const std::unique_ptr<AudioFile> audio = AudioFile::open(samplePath)) {
        frames = audio->format().frames;
        rate = audio->format().sampleRate;
    }
    // The rate must be finite because it is cast to an integer below, and casting NaN or infinity
    // is undefined.
    const bool known = frames && rate && std::isfinite(*rate);
    // A 0-frame file would give an end of -1, which Live may refuse.
    const std::string last = known ? std::to_string(std::max<int64_t>(*frames - 1, 0)) : std::string();
    const std::string base = baseNameOf(samplePath).toStdString();

    for (const XMLElement& sampleRef : pad.descendants("SampleRef")) {
        const XMLElement fileRef = sampleRef.firstChild("FileRef");
        if (!fileRef)
            continue;
        setFileRef(fileRef, samplePath, size);
        if (known) {
            writeValue(sampleRef.firstChild("DefaultDuration"), std::to_string(*frames));
            writeValue(sampleRef.firstChild("DefaultSampleRate"), std::to_string(static_cast<int64_t>(std::trunc(*rate))));
        }
    }
    for (const XMLElement& part : pad.descendants("MultiSamplePart")) {
        writeValue(part.firstChild("SampleStart"), "0");
        writeValue(part.firstChild("Name"), base);
        if (!known)
            continue;
        // Ends are the index of the last frame, not the length: 48000 frames give a
        // DefaultDuration of 48000 but a SampleEnd of 47999.
        writeValue(part.firstChild("SampleEnd"), last);
        for (const char* loopName : { "SustainLoop", "ReleaseLoop" }) {
            const XMLElement loop = part.firstChild(loopName);
            if (!loop)
                continue;
            writeValue(loop.firstChild("Start"), "0");
            writeValue(loop.firstChild("End"), last);
        }
    }
}

// Drops one trailing dash and number: "Chorus-2" gives "Chorus", "A-1-2" gives "A-1". "Jane - 1"
// stays as it is, because the space after the dash is not a digit; the relinking relies on that to
// find the cue "1".
QString stripDashNumber(const QString& name)
{
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    if (dash < 0)
        return name;
    const QStringView after = QStringView(name).mid(dash + 1);
    if (after.isEmpty() || !std::all_of(after.begin(), after.end(), [](QChar c) { return c.isDigit(); }))
        return name;
    return name.left(dash);
}

// Reads only the first "+GUIDE" track and returns its pads by ascending note, equal notes in
// document order. No such track gives an empty list.
std::vector<GuideRackPad> guideRackPadsOfRoot(const XMLElement& root)
{
    std::vector<GuideRackPad> pads;
    const XMLElement track = firstTrackWithNamePrefix(root, QStringLiteral("+GUIDE"));
    if (!track)
        return pads;
    for (const XMLElement& branch : track.descendants("DrumBranch")) {
        GuideRackPad pad;
        const std::optional<std::string> name = branch.value("Name/EffectiveName");
        pad.name = name ? QString::fromStdString(*name) : QStringLiteral("?");
        // An unreadable ReceivingNote counts as 0 and gives note 128, one above the MIDI range, so
        // such pads sort last.
        pad.note = 128 - receivingNoteValue(branch).value_or(0);
        const XMLElement sampleRef = branch.firstDescendant("SampleRef");
        const QString relative = sampleRef ? QString::fromStdString(sampleRef.value("FileRef/RelativePath").value_or("")) : QString();
        pad.sample = relative.isEmpty() ? QString() : stripDashNumber(baseNameOf(relative));
        pads.push_back(pad);
    }
    std::stable_sort(pads.begin(), pads.end(), [](const GuideRackPad& a, const GuideRackPad& b) { return a.note < b.note; });
    return pads;
}

std::vector<GuideRackPad> readGuideRackPads(const QString& setPath)
{
    return withSetRoot(setPath, [](const XMLElement& root) { return guideRackPadsOfRoot(root); });
}

// The template is read on the first call and the list kept for the rest of the run, even if it
// came out empty; later changes to the template are not seen.
const QStringList& defaultGuidePadOrder()
{
    static const QStringList order = [] {
        QStringList names;
        for (const GuideRackPad& pad : readGuideRackPads(MultiTracksImporter::tracksTemplateURL()))
            names << pad.name.toUpper();
        return names;
    }();
    return order;
}

// Deals the notes a lane already uses out again in the wanted order, so the lane occupies the same
// notes afterwards. With B on 36, A on 37, C on 38 and the order A, B, the result is A on 36, B on
// 37, C on 38. Returns the number of mapped notes in the lanes that changed, here 3, including C,
// which stayed put; a lane already in order adds nothing.
int64_t reorderGuideRackPads(const XMLElement& root, const QStringList& padOrder, bool moveClipNotes)
{
    QStringList order = padOrder.isEmpty() ? defaultGuidePadOrder() : padOrder;
    if (order.isEmpty())
        return 0;
    for (QString& entry : order)
        entry = normalizedCueName(entry);

    int64_t result = 0;
    for (const XMLElement& track : guideSampleLanes(root)) {
        struct Pad {
            XMLElement branch;
            XMLElement receiving;
            int64_t note = 0;
            QString name;
        };
        std::vector<Pad> pads;
        // Pads without a readable ReceivingNote are left out: they keep their place and their note
        // is not offered to others.
        for (const auto& [branch, receiving] : ownersWithFirstTarget(
                 track, [](const XMLElement& e) { return e.is("DrumBranch"); }, [](const XMLElement& e) { return e.is("ReceivingNote"); })) {
            const char* text = receiving ? receiving.attributeOrNull("Value") : nullptr;
            if (const std::optional<int64_t> value = text ? tressom::parseInt64(std::string_view(text)) : std::nullopt)
                pads.push_back({ branch, receiving, 128 - *value, normalizedCueName(padName(branch).toUpper()) });
        }
        if (pads.size() < 2)
            continue;

        std::vector<int64_t> targets;
        for (const Pad& pad : pads)
            targets.push_back(pad.note);
        std::sort(targets.begin(), targets.end());

        QHash<QString, std::vector<size_t>> padsByName;
        for (size_t i = 0; i < pads.size(); ++i)
            padsByName[pads[i].name].push_back(i);
        std::vector<bool> taken(pads.size(), false);
        std::vector<size_t> newOrder;
        for (const QString& entry : order) {
            const auto found = padsByName.constFind(entry);
            if (found == padsByName.constEnd())
                continue;
            // Each mention of a name takes one pad, so a name listed twice places two pads of that
            // name, in document order.
            for (size_t i : *found)
                if (!taken[i]) {
                    taken[i] = true;
                    newOrder.push_back(i);
                    break;
                }
        }
        std::vector<size_t> rest;
        for (size_t i = 0; i < pads.size(); ++i)
            if (!taken[i])
                rest.push_back(i);
        // Pads the order doesn't mention follow the listed ones and keep their order by note among
        // themselves.
        std::stable_sort(rest.begin(), rest.end(), [&](size_t a, size_t b) { return pads[a].note < pads[b].note; });
        newOrder.insert(newOrder.end(), rest.begin(), rest.end());

        // Maps old note to new note. Both the pads and the clips are moved through this one map,
        // which keeps each clip note on the pad it played before.
        std::map<int64_t, int64_t> noteMap;
        for (size_t position = 0; position < newOrder.size(); ++position)
            noteMap[pads[newOrder[position]].note] = targets[position];
        if (std::all_of(noteMap.begin(), noteMap.end(), [](const auto& entry) { return entry.first == entry.second; }))
            continue;

        // The lookup uses the note read at the start, which is not updated, so in a swap of 36 and
        // 37 no pad is moved twice.
        for (size_t i : newOrder)
            if (const auto mapped = noteMap.find(pads[i].note); mapped != noteMap.end())
                pads[i].receiving.setAttribute("Value", std::to_string(128 - mapped->second));

        // Covers key tracks anywhere below the track. Keys that match no pad stay unchanged.
        // Without this step the clips keep their keys and trigger whichever pad now sits there.
        if (moveClipNotes)
            track.forEachDescendant("KeyTrack", [&](const XMLElement& keyTrack) {
                XMLElement midiKey = keyTrack.firstChild("MidiKey");
                const char* value = midiKey ? midiKey.attributeOrNull("Value") : nullptr;
                const std::optional<int64_t> key = value ? tressom::parseInt64(std::string_view(value)) : std::nullopt;
                if (!key)
                    return;
                if (const auto mapped = noteMap.find(*key); mapped != noteMap.end())
                    midiKey.setAttribute("Value", std::to_string(mapped->second));
            });
        result += static_cast<int64_t>(noteMap.size());
    }
    return result;
}

int64_t relinkMissingGuideSamples(const XMLElement& root, const QString& voice)
{
    return relinkMissingGuideSamples(root, voice, GuidePack::userLibraryURL());
}

// Repairs references whose Path is empty or doesn't exist; those that resolve are left alone.
// Returns the number repointed, including those that fell back to the blank file.
int64_t relinkMissingGuideSamples(const XMLElement& root, const QString& voice, const QString& userLibrary)
{
    const std::vector<XMLElement> lanes = guideSampleLanes(root);
    if (lanes.empty())
        return 0;

    const QString samples = GuidePack::guideSamplesURL(userLibrary);
    QString scanned = samples;
    // With no voice given, or no folder for it, the samples of all voices are searched.
    if (!voice.isEmpty() && QFileInfo(samples + QLatin1Char('/') + voice).isDir())
        scanned = samples + QLatin1Char('/') + voice;

    struct Found {
        QString name;
        QString path;
    };
    std::vector<Found> files;
    QDirIterator walk(scanned, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QString name = walk.fileName();
        // Names starting with "._" are macOS metadata companions that carry the audio extension
        // but hold no audio.
        if (!name.startsWith(QStringLiteral("._")) && isGuideAudioExtension(extensionOf(name)))
            files.push_back({ name, walk.filePath() });
    }
    // Directory iteration has no defined order; sorting makes the choice between files with the
    // same key repeatable.
    std::stable_sort(files.begin(), files.end(), [](const Found& a, const Found& b) { return tressom::localizedStandardLess(a.name, b.name); });

    QHash<QString, QString> index;
    for (const Found& file : files) {
        const QString key = baseNameOf(file.name).toUpper();
        // "Jane - Chorus.wav" is filed as "JANE - CHORUS" and also as "CHORUS". The short key
        // never replaces an entry, whereas a full name does, so a file really called "Chorus.wav"
        // wins over a shortened one wherever it sorts.
        index.insert(key, file.path);
        const qsizetype dash = key.indexOf(QStringLiteral(" - "));
        if (dash >= 0 && !index.contains(key.mid(dash + 3)))
            index.insert(key.mid(dash + 3), file.path);
    }

    static const QHash<QString, QString> numberWords { { "1", "ONE" }, { "2", "TWO" }, { "3", "THREE" }, { "4", "FOUR" },
        { "5", "FIVE" }, { "6", "SIX" }, { "7", "SEVEN" }, { "8", "EIGHT" }, { "9", "NINE" }, { "10", "TEN" },
        { "11", "ELEVEN" }, { "12", "TWELVE" } };

    int64_t count = 0;
    std::vector<XMLElement> unmatched;
    for (const XMLElement& track : lanes)
        for (const XMLElement& fileRef : track.descendants("FileRef")) {
            const QString path = QString::fromStdString(fileRef.value("Path").value_or(""));
            if (!path.isEmpty() && QFileInfo::exists(path))
                continue;
            const QString reference = referenceName(fileRef);
            // Lanes also hold references to things other than guide audio; the extension test
            // keeps those from being repointed.
            if (reference.isEmpty() || !isGuideAudioExtension(extensionOf(reference)))
                continue;
            // Tried from most to least specific: "Jane - 1-4.wav" gives key1 "JANE - 1", then key2
            // "1", then the number word "ONE".
            const QString key1 = sampleKey(stripDashNumber(baseNameOf(reference)));
            const qsizetype dash = key1.indexOf(QStringLiteral(" - "));
            const QString key2 = dash >= 0 ? sampleKey(key1.mid(dash + 3)) : key1;
            QString target = index.value(key1);
            if (target.isEmpty())
                target = index.value(key2);
            if (target.isEmpty() && numberWords.contains(key2))
                target = index.value(numberWords.value(key2));
            if (target.isEmpty()) {
                unmatched.push_back(fileRef);
                continue;
            }
            pointFileRef(fileRef, target);
            ++count;
        }

    // References with no match get the blank audio file instead of a dead path. If there is none
    // either, they stay as they were and are not counted.
    if (!unmatched.empty())
        if (const std::optional<QString> blank = GuidePack::blankTempoAudioFile(userLibrary)) {
            const std::optional<int64_t> size = fileSize(*blank);
            for (const XMLElement& fileRef : unmatched) {
                setFileRef(fileRef, *blank, size);
                ++count;
            }
        }
    return count;
}

// Switches the lanes to the pack's samples, whether or not the present files exist. References
// whose cue the pack can't supply for this family keep their sample and are not counted.
int64_t setSampleRef(const XMLElement& root, const GuidePack::Pack& pack, const QString& family)
{
    int64_t count = 0;
    for (const XMLElement& track : guideSampleLanes(root))
        for (const XMLElement& sampleRef : track.descendants("SampleRef")) {
            const XMLElement fileRef = sampleRef.firstChild("FileRef");
            if (!fileRef)
                continue;
            const QString reference = referenceName(fileRef);
            if (reference.isEmpty())
                continue;
            // "Jane - Chorus-2.wav" becomes "Jane - Chorus", then "Chorus", so the pack is asked
            // for the cue without voice or number.
            QString cue = stripDashNumber(baseNameOf(reference));
            if (const qsizetype dash = cue.indexOf(QStringLiteral(" - ")); dash >= 0)
                cue = cue.mid(dash + 3);
            const std::optional<QString> sample = pack.sampleURL(cue, family);
            if (!sample)
                continue;
            pointFileRef(fileRef, *sample);
            ++count;
        }
    return count;
}

// Writes the same volume to each Simpler on the tracks of each prefix and returns the number
// written. NaN and infinity are refused up front, before they could reach the XML.
int64_t setSimplerVolume(const XMLElement& root, const QStringList& prefixes, double volume)
{
    if (!std::isfinite(volume))
        return 0;
    const std::string text = xmlNumber(volume);
    int64_t count = 0;
    // The first Volume with a Manual child is the one set; a Simpler without one is passed over
    // and not counted.
    for (const QString& prefix : prefixes)
        for (const XMLElement& track : tracksWithNamePrefix(prefix, root))
            for (const auto& [simpler, volumeElement] : ownersWithFirstTarget(
                     track, [](const XMLElement& e) { return e.is("OriginalSimpler"); },
                     [](const XMLElement& e) { return e.is("Volume") && e.firstChild("Manual"); })) {
                if (!volumeElement)
                    continue;
                volumeElement.firstChild("Manual").setAttribute("Value", text);
                ++count;
            }
    return count;
}

int64_t setClickSimplerVolume(const XMLElement& root, double volume)
{
    return setSimplerVolume(root, { QStringLiteral("CLICK") }, volume);
}

// Goes by the document order of the key tracks, not by time or pitch. Key tracks without notes are
// passed over. If the first one with notes has an unreadable key, the result is nothing, unless
// skipUnreadableKeys lets the search go on to the next.
std::optional<int64_t> firstNoteKey(const XMLElement& clip, bool skipUnreadableKeys)
{
    std::optional<int64_t> key;
    clip.forEachDescendant("KeyTrack", [&](const XMLElement& keyTrack) {
        if (!keyTrack.firstDescendant("MidiNoteEvent"))
            return true;
        const std::optional<std::string> value = keyTrack.value("MidiKey");
        key = value ? tressom::parseInt64(std::string_view(*value)) : std::nullopt;
        // True continues the walk and false ends it, so a readable key stops the search at once.
        return skipUnreadableKeys && !key;
    });
    return key;
}

} // namespace TemplateSongBuilder
