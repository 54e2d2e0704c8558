/*
 * Edits saved song sets in memory through the shared lane and rack writers, then puts them back on
 * disk. The small repairs take one path: open the document, give a neutral result when there is no
 * root, edit the tree, and let the count of changes decide whether writeRepairedSet runs.
 * conformSongSet is the exception, running many writers over one LoadedSet in a fixed order and
 * saving through it at the end. The click functions only change the document handed to them, so
 * their caller has to save it.
 */
#include "songbuilder/SongSetRepairs.h"
#include "songbuilder/RepairWrite.h"

#include "document/ALSDocument.h"
#include "document/SectionClips.h"
#include "document/TemplateResources.h"
#include "document/TimedOrder.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "foundation/Text.h"
#include "lanes/ClickPads.h"
#include "lanes/GuideRackPads.h"
#include "lanes/GuideRacks.h"
#include "lanes/LoadedSet.h"
#include "library/SongBackup.h"
#include "songbuilder/ClickAndSectionsTracks.h"
#include "songbuilder/ControlLanes.h"
#include "songbuilder/ControlStems.h"
#include "songbuilder/ReturnsAndSends.h"
#include "songbuilder/TrackRouting.h"
#include "songbuilder/TrackTransplant.h"
#include "sound/SoundLibrary.h"
#include "foundation/Numbers.h"

#include <QSet>

namespace TemplateSongBuilder {

namespace {

using tressom::kSameBeat;

std::optional<GuidePack::Pack> userGuidePack(const QString& userLibrary)
{
    return GuidePack::init(GuidePack::dataFolder(userLibrary) + QStringLiteral("/Guide Samples"));
}

// The section name of a clip or locator name: before any "{", without leading ">" and blanks.
QString renameKey(const QString& name)
{
    // "> Verse 1 {x}" is cut at the brace, trimmed, freed of its ">" and trimmed again, giving
    // "VERSE 1". Both the old names and the names in the set pass through here, so they meet in
    // the same form.
    QString base = name;
    if (qsizetype brace = base.indexOf(u'{'); brace >= 0)
        base.truncate(brace);
    base = tressom::trimSpacesTabs(base);
    // A loop because blanks may stand between several signs, as in "> > Verse".
    while (base.startsWith(u'>'))
        base = tressom::trimSpacesTabs(base.mid(1));
    return base.toUpper();
}

// The tag with its opening brace and all that follows, or an empty string. It is the part
// renameKey cuts off, so a rename can put it back.
QString tagPart(const QString& name)
{
    qsizetype brace = name.indexOf(u'{');
    return brace >= 0 ? name.mid(brace) : QString();
}

} // namespace

int64_t refreshGuideAndClickRacks(const QString& setPath, const QString& family, const QStringList& cues,
    const std::map<QString, QString>& clickPadFamilies, const std::map<QString, int>& clickPitches,
    const std::map<QString, bool>& clickPadMutes)
{
    ALSDocument doc(setPath);
    const XMLElement root = doc.root();
    if (!root)
        return 0;
    // The pads are put in order before the racks are refreshed and filled, so both later steps
    // work on the final layout. Without cues the default order is used.
    reorderGuideRackPads(root, cues.isEmpty() ? defaultGuidePadOrder() : cues, true);
    const int64_t n = updateGuideRacks(doc, family, cues, clickPadFamilies, clickPitches, clickPadMutes, {});
    int64_t filled = 0;
    // Without a family there is nothing to pick from the pack, so neither the pack nor the sound
    // library is loaded.
    if (!family.isEmpty()) {
        const QString userLibrary = GuidePack::userLibraryURL();
        if (std::optional<GuidePack::Pack> pack = userGuidePack(userLibrary))
            filled = fillGuideDrumRacks(doc, *pack, family, SoundLibrary::load(userLibrary).guideCueGroups, userLibrary);
    }
    // Filled pads are reason enough to save, though the returned count leaves them out.
    if (n != 0 || filled > 0)
        writeRepairedSet(doc, setPath);
    return n;
}

// The order of the steps matters. Tracks are renamed before the other writers run, so those see
// the new names, and sections are written before the locators that take their names from them.
// Nothing reaches the disk until the last two steps, so an error thrown on the way leaves the file
// as it was.
ApplyResult conformSongSet(const QString& setPath, const ConformInput& in)
{
    LoadedSet builder(setPath);
    renameSongTracks(builder, in.trackRenames);
    const XMLElement root = builder.doc().root();
    if (root) {
        applyControlStemSpeakers(root, in.stemMutes);
        const std::vector<ControlStemState> states = readControlStemStates(root, setPath);
        for (const bool click : { true, false }) {
            const std::optional<StemKeep>& choice = click ? in.clickStemChoice : in.guideStemChoice;
            // No choice for this stem means its routing in the set stays as it is.
            if (!choice)
                continue;
            // The file of the first stem of this kind in the set. It stays empty when the set has
            // none, and the routing is still called with that.
            std::optional<QString> file;
            for (const ControlStemState& state : states)
                if (state.click == click) {
                    file = state.file;
                    break;
                }
            applyControlStemRouting(root, setPath, click, *choice, file, click ? in.clickStemOutput : in.guideStemOutput);
        }
        applyControlStemColors(root, in.stemColors);
    }
    try {
        fillSectionsTrack(builder, in.sectionCues, in.sectionTexts, in.sectionColors, in.guidePack, in.guideFamily, in.songEnd);
    } catch (const std::exception&) {
        // A set without a sections lane is conformed in everything else.
    }
    if (root) {
        // Reads the section clips written just above, so it has to come after fillSectionsTrack.
        nameLocatorsFromSections(root);
        setClickPadMutes(root, in.clickPadMutes);
    }
    // Stands outside any try block: an error here ends the conform before the backup and the save.
    fillLyricLanes(builder, in.textTracks, in.sectionCues, in.songEnd);
    const std::pair<const char*, const std::vector<GuideEntry>*> lanes[] = { { "+GUIDE", &in.guideEntries },
        { "+LOOPGUIDE", &in.loopGuideEntries } };
    for (const auto& [lane, entries] : lanes) {
        // An empty list leaves the lane's present clips standing rather than clearing them.
        if (entries->empty())
            continue;
        try {
            // The comparison with lanes[1] is true only in the pass for "+LOOPGUIDE" and tells the
            // writer which of the two lanes it is filling. It compares pointers, which works
            // because lane was copied from that same array.
            builder.writeGuideSectionClips(QString::fromLatin1(lane), {}, in.meterPoints, lanes[1].first == lane, *entries, in.songEnd,
                true, {}, in.guidePack, in.guideFamily);
        } catch (const std::exception&) {
            // A set without that guide lane keeps the rest of the conform.
        }
    }
    ApplyResult result;
    if (!in.customLanes.empty()) {
        // Checked beforehand so that a set without the needed tracks is reported by lane name
        // instead of ending in an exception.
        if (hasOSCTrackAndGroup(builder)) {
            try {
                writeCustomLanes(builder, in.customLanes);
            } catch (const std::exception&) {
            }
        } else {
            result.customLanesSkipped = true;
            for (const CustomLane& lane : in.customLanes)
                result.skippedLaneNames.push_back(lane.name);
        }
    }
    // A song that lists no returns keeps the set's sends as they are.
    if (!in.returns.empty()) {
        ReturnList returns;
        for (const ReturnSpec& spec : in.returns)
            returns.push_back({ spec.name, spec.output });
        mapSends(builder, returns, SendMap(in.returnIndex.begin(), in.returnIndex.end()));
    }
    // The user's set as it was stays beside it before it is rewritten.
    SongBackup::backUp(setPath);
    // This call also saves the set, so every edit to the tree has to come before it.
    builder.fixTemplateSamplePaths(setPath);
    return result;
}

int64_t rewriteSectionClips(const QString& setPath)
{
    ALSDocument doc(setPath);
    const XMLElement root = doc.root();
    if (!root)
        return 0;
    const int64_t n = writeSectionClips(root);
    if (n > 0)
        writeRepairedSet(doc, setPath);
    return n;
}

int64_t nameSongLocators(const QString& setPath)
{
    ALSDocument doc(setPath);
    const XMLElement root = doc.root();
    if (!root)
        return 0;
    const int64_t n = nameLocatorsFromSections(root);
    if (n >= 1)
        writeRepairedSet(doc, setPath);
    return n;
}

std::optional<QString> ensureSongEndInFile(const QString& setPath, bool write)
{
    ALSDocument doc(setPath);
    const XMLElement root = doc.root();
    if (!root)
        return std::nullopt;
    // The mend is always made on the copy in memory. Without write that copy is simply dropped, so
    // the report reads the same as the one a real write would give.
    std::optional<QString> line = ensureSongEnd(root);
    if (write && line)
        writeRepairedSet(doc, setPath);
    return line;
}

int64_t renameSectionInSet(const QString& setPath, const QString& oldName, const QString& newName,
    const std::optional<GuidePack::Pack>& pack)
{
    // Only an exact match stops here. "Verse" to "VERSE" goes on, since the lookup ignores case
    // and the new spelling still has to be written.
    if (oldName == newName)
        return 0;
    ALSDocument doc(setPath);
    const XMLElement root = doc.root();
    if (!root)
        return 0;
    const int64_t n = renameSectionEverywhere(root, { oldName }, newName, pack);
    if (n >= 1)
        writeRepairedSet(doc, setPath);
    return n;
}

// Changes the tree only and leaves saving to the caller. The count is of matching clips and
// locators together, including those whose text already was the new name.
int64_t renameSectionEverywhere(const XMLElement& root, const QStringList& oldNames, const QString& newName,
    const std::optional<GuidePack::Pack>&)
{
    // A set of normalised keys lets several old names merge into the new one in a single pass.
    QSet<QString> keys;
    for (const QString& name : oldNames)
        keys.insert(renameKey(name));
    int64_t renamed = 0;
    for (const char* prefix : { "SECTIONS", "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE" })
        for (const XMLElement& track : tracksWithNamePrefix(QString::fromLatin1(prefix), root)) {
            XMLElement events = track.arrangerEvents();
            if (!events)
                continue;
            for (XMLElement clip : events.childElements()) {
                XMLElement name = clip.firstChild("Name");
                const char* text = name ? name.attributeOrNull("Value") : nullptr;
                // A clip without a name is skipped, never matched against an empty key.
                if (!text || !keys.contains(renameKey(tressom::qs(text))))
                    continue;
                const QString tag = tagPart(tressom::qs(text));
                // Renaming "Verse 1" to "Chorus", a clip "Verse 1 {x}" becomes "Chorus {x}". A
                // leading ">" on a clip is not carried over, unlike on a locator.
                name.setAttribute("Value", tressom::ss(tressom::xmlSafe(tag.isEmpty() ? newName : newName + u' ' + tag)));
                ++renamed;
            }
        }
    const XMLElement locators = root.element("LiveSet/Locators/Locators");
    // A set without a locator list yields an empty vector here, so the clip renames still count.
    for (const XMLElement& locator : locators ? locators.children("Locator") : std::vector<XMLElement>()) {
        XMLElement name = locator.firstChild("Name");
        const char* text = name ? name.attributeOrNull("Value") : nullptr;
        if (!text || !keys.contains(renameKey(tressom::qs(text))))
            continue;
        const QString old = tressom::qs(text);
        const QString tag = tagPart(old);
        // A locator marked with ">" keeps its mark and goes upper case, so "> VERSE 1 {x}" becomes
        // "> CHORUS {x}". An unmarked one takes the new name as typed.
        QString renamedText = tressom::trimSpacesTabs(old).startsWith(u'>') ? QStringLiteral("> ") + newName.toUpper() : newName;
        if (!tag.isEmpty())
            renamedText += u' ' + tag;
        name.setAttribute("Value", tressom::ss(tressom::xmlSafe(renamedText)));
        ++renamed;
    }
    return renamed;
}

std::vector<int64_t> guidePadNotes(const XMLElement& root)
{
    std::vector<int64_t> notes;
    for (const GuideRackPad& pad : guideRackPadsOfRoot(root))
        notes.push_back(pad.note);
    return notes;
}

std::vector<std::pair<QString, std::vector<ReadCustomClip>>> customLanesOfFile(const QString& setPath)
{
    // A set that cannot be opened comes back as null instead of an exception, which is why the
    // pointer is tested before the root.
    std::unique_ptr<ALSDocument> doc = loadSetQuietly(setPath);
    if (!doc || !doc->root())
        return {};
    return readCustomLanes(doc->root());
}

std::vector<int64_t> guidePadNotesOfFile(const QString& setPath)
{
    std::unique_ptr<ALSDocument> doc = loadSetQuietly(setPath);
    if (!doc || !doc->root())
        return {};
    return guidePadNotes(doc->root());
}

std::map<QString, int64_t> sectionPaletteColors(const QString& setPath)
{
    // Covers loading the set as well as finding the track, so either failure gives an empty
    // palette.
    try {
        LoadedSet set(setPath);
        return clipSlotColors(set.trackNamed(QStringLiteral("SECTIONS +CC")));
    } catch (const std::exception&) {
        return {};
    }
}

SongEndStatus songEndStatusOfFile(const QString& setPath)
{
    ALSDocument doc(setPath);
    const XMLElement root = doc.root();
    // A document without a root has no clips or locators to judge, hence an audio end of 0 and no
    // STOP.
    if (!root)
        return SongEndStatus::missing(0, std::nullopt);
    return checkSongEnd(root);
}

std::map<QString, int64_t> stemColors(const QStringList& names, const QString& setPath)
{
    std::vector<XMLElement> groupTracks;
    std::unique_ptr<ALSDocument> doc = loadSetQuietly(setPath);
    if (doc) {
        const XMLElement tracks = doc->liveSet().firstChild("Tracks");
        // The first group track in the set is taken as the song group. Only audio tracks inside it
        // feed the picker their colours.
        const XMLElement group = tracks.firstChild("GroupTrack");
        if (const char* id = group.attributeOrNull("Id"))
            for (const XMLElement& track : tracks.childElements())
                if (isAudioTrackInGroup(track, tressom::qs(id)))
                    groupTracks.push_back(track);
    }
    // With an unreadable set or no group, the picker starts from no existing colours and each name
    // still gets one.
    ColorPicker picker = colorPicker(trackColorsByName(groupTracks));
    std::map<QString, int64_t> colors;
    // A repeated name keeps the colour of its first appearance and does not ask the picker again.
    for (const QString& name : names)
        if (!colors.contains(name))
            colors[name] = defaultTrackColor(name, picker);
    return colors;
}

// With meters A at 0, B at 16 and C at 40, a window from 20 of length 32 gives B at 0 and C at 20:
// B is in force at the start, and C lies 20 beats in.
std::vector<MeterPoint> meterPointsInWindow(std::vector<MeterPoint> points, double start, double length)
{
    sortPointsByBeat(points);
    // When the first point lies after the window's start, its meter is used from the start on. 201
    // is the value used when there are no points.
    int64_t atStart = points.empty() ? 201 : points.front().second;
    for (const MeterPoint& p : points)
        if (p.first <= start + kSameBeat)
            atStart = p.second;
    std::vector<MeterPoint> window { { 0, atStart } };
    for (const MeterPoint& p : points) {
        const double d = p.first - start;
        // A point on the start is already covered by the opening entry, and one on the end belongs
        // to whatever follows the window.
        if (d > kSameBeat && d < length - kSameBeat)
            window.push_back({ d, p.second });
    }
    return window;
}

std::optional<XMLElement> buildClickTrack(ALSDocument& owner, const std::vector<MeterPoint>& points, const QString& family,
    const std::map<QString, int>& pitches, const std::map<QString, bool>& mutes, double length)
{
    // Written as a negation so that a NaN length is turned away too.
    if (!(length > 0))
        return std::nullopt;
    try {
        LoadedSet clickTemplate(MultiTracksImporter::tracksTemplateURL());
        const XMLElement root = clickTemplate.doc().root();
        if (!root)
            return std::nullopt;
        fillClickTrack(clickTemplate, points.empty() ? std::vector<MeterPoint> { { 0, 201 } } : points, std::nullopt, {}, length);
        // Pad names from the open copy: the template is read once.
        std::map<QString, QString> padFamilies;
        // Each pad found in the template's CLICK track is mapped to the same family, so the whole
        // rack sounds from one click set.
        for (const XMLElement& branch : clickTemplate.trackNamed(QStringLiteral("CLICK")).descendants("DrumBranch"))
            if (const char* name = branch.element("Name/EffectiveName").attributeOrNull("Value"))
                padFamilies[tressom::qs(name)] = family;
        const QString userLibrary = GuidePack::userLibraryURL();
        setClickPadSamples(root, GuidePack::clickSamplesURL(userLibrary), padFamilies);
        if (!pitches.empty())
            setClickPadPitches(root, pitches);
        setClickSimplerVolume(root, 0);
        setClickPadMutes(root, mutes);
        const XMLElement track = clickTemplate.trackNamed(QStringLiteral("CLICK"));
        // The track belongs to clickTemplate, which is destroyed on return, so it is copied into
        // the owner's document to stay usable.
        return owner.copyIn(track);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool insertClickTrack(ALSDocument& doc, const std::vector<MeterPoint>& points, const QString& family,
    const std::map<QString, int>& pitches, double start, double end)
{
    if (!(start < end))
        return false;
    // The click is built as if the stretch began at 0, with points relative to its start and no
    // pads muted. For a stretch from 32 to 96 the track is 64 beats long, and the transplant below
    // is given 32 as its place in the song.
    std::optional<XMLElement> track
        = buildClickTrack(doc, meterPointsInWindow(points, start, end - start), family, pitches, {}, end - start);
    if (!track)
        return false;
    return transplantTrack(*track, doc.liveSet(), start);
}

QString clickPadName(int64_t pitch)
{
    switch (pitch) {
    case accentPitch:
        return QStringLiteral("ACCENT");
    case quarterPitch:
        return QStringLiteral("QUARTER");
    case eighthPitch:
        return QStringLiteral("EIGHTH");
    // sixteenthPitch has no case of its own: 39 ends up here just as 60 would.
    default:
        return QStringLiteral("SIXTEENTH");
    }
}

} // namespace TemplateSongBuilder
