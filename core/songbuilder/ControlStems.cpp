/*
 * Finds the click and guide tracks of a Live set's XML and reads, mutes, recolours, adds or
 * removes them. controlStemTracks sorts audio tracks into the two kinds by name, and both the
 * reading of states and the routing rest on it. The speaker and colour functions instead look
 * tracks up by name in a map the caller supplies, whatever their kind. The functions that write
 * change the tree under root directly and report by count or flag whether something changed; the
 * last two just collect names.
 */
#include "songbuilder/ControlStems.h"

#include "document/TemplateResources.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/ElementWriters.h"
#include "library/SongFolderLayout.h"
#include "library/StemNames.h"
#include "merger/TrackNames.h"
#include "songbuilder/ReturnsAndSends.h"
#include "songbuilder/TrackRouting.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <string>

namespace TemplateSongBuilder {

namespace {

struct StemTrack {
    XMLElement track;
    QString name;
    bool click = false;
};

XMLElement tracksOf(const XMLElement& root)
{
    return root.firstChild("LiveSet").firstChild("Tracks");
}

std::vector<StemTrack> controlStemTracks(const XMLElement& root)
{
    std::vector<StemTrack> found;
    for (const XMLElement& track : tracksOf(root).childElements()) {
        if (!track.is("AudioTrack"))
            continue;
        const char* value = track.element("Name/EffectiveName").attributeOrNull("Value");
        if (!value)
            continue;
        const QString name = tressom::qs(value);
        const QString lower = name.toLower();
        // Click is tested first and wins, so a track named Guide Click counts as click.
        const bool click = lower.contains(QLatin1String("click"));
        if (click || lower.contains(QLatin1String("guide")))
            found.push_back({ track, name, click });
    }
    return found;
}

bool isSpeakerOff(const XMLElement& track)
{
    const char* value = track.element("DeviceChain/Mixer/Speaker/Manual").attributeOrNull("Value");
    return value && std::string_view(value) == "false";
}

QString groupIdOf(const XMLElement& track)
{
    const char* value = track.firstChild("TrackGroupId").attributeOrNull("Value");
    // A track without the element reads as -1, the value Live gives ungrouped tracks.
    return value ? tressom::qs(value) : QStringLiteral("-1");
}

// The first piece of the file's base name split at " | ", trimmed.
QString stemNameOfFile(const QString& path)
{
    // completeBaseName drops the last suffix: Click | 120.wav becomes Click | 120, and the split
    // then leaves Click.
    const QString base = QFileInfo(path).completeBaseName();
    return tressom::trimSpacesTabs(base.section(QStringLiteral(" | "), 0, 0));
}

QStringList listedFiles(const QString& folder)
{
    QStringList paths;
    const QDir dir(folder);
    if (!dir.exists())
        return paths;
    // Folders and hidden entries are listed too and the order is arbitrary, so callers filter and
    // sort for themselves.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted))
        paths << dir.filePath(name);
    return paths;
}

bool isStemTemplateTrack(const XMLElement& track, const QString& groupId)
{
    // The explicit element test is needed because groupIdOf also answers for a track that has no
    // TrackGroupId.
    return track.is("AudioTrack") && groupIdOf(track) == groupId && track.firstChild("TrackGroupId")
        && !ALSMerger::isClickOrGuideName(trackName(track)) && track.firstDescendant("AudioClip");
}

} // namespace

std::vector<ControlStemState> readControlStemStates(const XMLElement& root, const QString& setPath)
{
    std::vector<ControlStemState> states;
    if (!tracksOf(root))
        return states;
    for (const StemTrack& stem : controlStemTracks(root)) {
        const char* colorText = stem.track.firstChild("Color").attributeOrNull("Value");
        const std::optional<int64_t> color = colorText ? tressom::parseInt64(std::string_view(colorText)) : std::nullopt;
        states.push_back({ stem.name, stem.click, true, isSpeakerOff(stem.track), std::nullopt, color.value_or(69) });
    }

    QStringList files;
    for (const QString& path : listedFiles(SongLayout::multiTracksFolder(setPath))) {
        const QFileInfo info(path);
        // Live keeps its analysis of a sample in an asd file beside it, so a stem would otherwise
        // turn up twice.
        if (info.fileName().startsWith(QLatin1Char('.')) || info.suffix().toLower() == QLatin1String("asd"))
            continue;
        files << path;
    }
    // Sorting decides which file wins, as the first of each kind is the one used.
    SongLayout::sortByFileName(files);
    for (const QString& path : files) {
        const QString lower = stemNameOfFile(path).toLower();
        const bool click = lower.contains(QLatin1String("click"));
        if (!click && !lower.contains(QLatin1String("guide")))
            continue;
        // Finds the first state of the same kind and gives it the file if it has none. With no
        // click track, Click A.wav creates the state and Click B.wav is then ignored; a second
        // click track never receives a file.
        auto state = std::find_if(states.begin(), states.end(), [&](const ControlStemState& s) { return s.click == click; });
        if (state == states.end())
            states.push_back({ stemNameOfFile(path), click, false, false, path, 69 });
        else if (!state->file)
            state->file = path;
    }
    return states;
}

int64_t applyControlStemSpeakers(const XMLElement& root, const std::map<QString, bool>& muted)
{
    if (muted.empty())
        return 0;
    int64_t changed = 0;
    for (const XMLElement& track : tracksOf(root).children("AudioTrack")) {
        const char* value = track.element("Name/EffectiveName").attributeOrNull("Value");
        if (!value)
            continue;
        // The map is keyed by names with the no-shift mark removed, so the track's name is reduced
        // the same way before the lookup.
        const auto wanted = muted.find(nameWithoutNoShift(tressom::qs(value)));
        XMLElement speaker = track.element("DeviceChain/Mixer/Speaker/Manual");
        if (wanted == muted.end() || !speaker)
            continue;
        // The flag is reversed here: muted means the speaker's value is false.
        const char* text = wanted->second ? "false" : "true";
        const char* current = speaker.attributeOrNull("Value");
        // Tracks already in the wanted state are not counted, so 0 means the tree is unchanged.
        if (current && std::string_view(current) == text)
            continue;
        speaker.setAttribute("Value", text);
        ++changed;
    }
    return changed;
}

int64_t applyControlStemColors(const XMLElement& root, const std::map<QString, int64_t>& colors)
{
    if (colors.empty())
        return 0;
    int64_t changed = 0;
    for (const XMLElement& track : tracksOf(root).children("AudioTrack")) {
        const char* value = track.element("Name/EffectiveName").attributeOrNull("Value");
        if (!value)
            continue;
        const auto wanted = colors.find(nameWithoutNoShift(tressom::qs(value)));
        if (wanted == colors.end())
            continue;
        // Colours are limited to 0 to 69: 80 becomes 69 and -1 becomes 0.
        const std::string text = std::to_string(std::clamp<int64_t>(wanted->second, 0, 69));
        XMLElement color = track.firstChild("Color");
        const char* current = color.attributeOrNull("Value");
        if (current && text == current)
            continue;
        // A track without a Color element still has its clips coloured and counts as changed.
        if (color)
            color.setAttribute("Value", text);
        track.forEachDescendant("AudioClip", [&](const XMLElement& clip) {
            if (XMLElement clipColor = clip.firstChild("Color"))
                clipColor.setAttribute("Value", text);
        });
        ++changed;
    }
    return changed;
}

bool applyControlStemRouting(const XMLElement& root, const QString& setPath, bool click, StemKeep keep,
    const std::optional<QString>& file, const AudioOutput& output)
{
    XMLElement tracks = tracksOf(root);
    if (!tracks)
        return false;
    std::vector<StemTrack> collected;
    for (const StemTrack& stem : controlStemTracks(root))
        if (stem.click == click)
            collected.push_back(stem);

    if (keep == StemKeep::leaveOut) {
        for (const StemTrack& stem : collected)
            tracks.node().remove_child(stem.track.node());
        return !collected.empty();
    }
    const char* wanted = keep == StemKeep::muted ? "false" : "true";
    // Where the set already has a track of this kind, just its speaker is touched; file and output
    // go unused.
    if (!collected.empty()) {
        bool wrote = false;
        for (const StemTrack& stem : collected) {
            XMLElement speaker = stem.track.element("DeviceChain/Mixer/Speaker/Manual");
            if (!speaker)
                continue;
            const char* current = speaker.attributeOrNull("Value");
            if (current && std::string_view(current) == wanted)
                continue;
            speaker.setAttribute("Value", wanted);
            wrote = true;
        }
        return wrote;
    }

    // From here a new track is built, which needs a file, a group to go in and a grouped stem
    // track to copy. The checks come before the copy, so a false result leaves the set as it was.
    if (!file)
        return false;
    const XMLElement group = tracks.firstChild("GroupTrack");
    const char* groupIdText = group.attributeOrNull("Id");
    if (!groupIdText)
        return false;
    const QString groupId = tressom::qs(groupIdText);
    XMLElement model;
    for (const XMLElement& track : tracks.childElements())
        if (isStemTemplateTrack(track, groupId)) {
            model = track;
            break;
        }
    if (!model)
        return false;

    // The copy takes its place at once, as the group's first track; nothing below can fail.
    XMLElement copy(tracks.node().insert_copy_after(model.node(), group.node()));
    MultiTracksImporter::setTrackName(copy, stemNameOfFile(*file));
    const int64_t size = fileSize(*file).value_or(0);
    const QString setFolder = QDir::cleanPath(SongLayout::parentFolder(setPath));
    const QString relative = SongLayout::relativePath(setFolder, QDir::cleanPath(*file));
    MultiTracksImporter::setFileRef(copy, relative, *file, size, QStringLiteral("1"));
    // The clip keeps the full base name while the track gets its first piece: Click | 120.wav
    // gives clip Click | 120 on track Click.
    const std::string clipName = tressom::ss(QFileInfo(*file).completeBaseName());
    copy.forEachDescendant("AudioClip", [&](const XMLElement& clip) {
        if (XMLElement name = clip.firstChild("Name"))
            name.setAttribute("Value", clipName);
    });
    setOutputRouting(copy, output);
    // The model may have been muted itself, so the speaker is turned on before the wanted mute is
    // applied.
    if (XMLElement speaker = copy.element("DeviceChain/Mixer/Speaker/Manual"))
        speaker.setAttribute("Value", "true");
    applySpeakerAndColor(copy, keep == StemKeep::muted, 69);
    // The copy still has the model's Ids until here; duplicates must not stay in the set.
    MultiTracksImporter::assignFreshIds({ copy }, root);

    // The new guide sits first in the group, ahead of a click already there. Group, Guide, Click,
    // Drums becomes Group, Click, Guide, Drums by moving the click before the copy. A click in
    // another group or in none stays put, and the first click found is the one considered.
    if (!click) {
        for (const StemTrack& stem : controlStemTracks(root)) {
            if (!stem.click)
                continue;
            const std::optional<size_t> clickAt = tracks.indexOfChild(stem.track);
            const std::optional<size_t> guideAt = tracks.indexOfChild(copy);
            if (clickAt && guideAt && *clickAt > *guideAt && groupIdOf(stem.track) == groupId
                && stem.track.firstChild("TrackGroupId"))
                tracks.insertBefore(stem.track, copy);
            break;
        }
    }
    return true;
}

QSet<QString> findNoShiftStems(const QString& folder)
{
    // Compared with the normalized stem name, while the result holds the file's base name as
    // written; Drums.wav and Drums.mp3 give one entry.
    static const QSet<QString> kinds { QStringLiteral("drums"), QStringLiteral("aux drums"), QStringLiteral("percussion"),
        QStringLiteral("perc"), QStringLiteral("loop"), QStringLiteral("claps"), QStringLiteral("fx") };
    static const QSet<QString> extensions { QStringLiteral("m4a"), QStringLiteral("wav"), QStringLiteral("aif"),
        QStringLiteral("aiff"), QStringLiteral("mp3") };
    QSet<QString> found;
    for (const QString& path : listedFiles(folder)) {
        const QFileInfo info(path);
        const QString name = info.fileName();
        // macOS leaves companion files beginning with ._ on some volumes; they carry a stem's name
        // and suffix but no audio.
        if (name.startsWith(QLatin1String("._")) || !extensions.contains(info.suffix().toLower()))
            continue;
        const QString base = info.completeBaseName();
        if (kinds.contains(MultiTracksImporter::normalizedStemName(base)))
            found.insert(base);
    }
    return found;
}

QSet<QString> mutedGroupedTrackNames(const XMLElement& root)
{
    QSet<QString> names;
    for (const XMLElement& track : tracksOf(root).children("AudioTrack")) {
        if (groupIdOf(track) == QLatin1String("-1") || ALSMerger::isClickOrGuideName(trackName(track)) || !isSpeakerOff(track))
            continue;
        const char* value = track.element("Name/EffectiveName").attributeOrNull("Value");
        // Stored in the form applyControlStemSpeakers looks up, without the no-shift mark.
        if (value)
            names.insert(nameWithoutNoShift(tressom::qs(value)));
    }
    return names;
}

} // namespace TemplateSongBuilder
