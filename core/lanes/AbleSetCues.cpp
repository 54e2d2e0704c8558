/*
 * Fills the "AbleSet/Cues" folder beside a Live set with recordings from a guide pack and tells
 * which cues still lack one. Cue names come from the set's guide tracks or from a song card, pass
 * through one filter, and are looked up in the pack; two of the routines start from the pack's own
 * cue list instead. Each routine that writes makes "AbleSet/Cues" the project's own folder first,
 * then clears what it has to, and copies last. Nothing is remembered between calls: what the
 * "Custom" folder holds on disk decides what counts as present.
 */
#include "lanes/AbleSetCues.h"

#include "card/SongCard.h"
#include "document/LaneToolkit.h"
#include "document/SectionKinds.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "foundation/RemoveTree.h"
#include "sound/CueWords.h"
#include "sound/GuideSampleLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace TemplateSongBuilder {

namespace {

// Only names the copy and converts nothing: "Verse.take.aif" gives "aif", and a recording without
// a suffix gives "wav".
QString extensionOrWav(const QString& recording)
{
    const QString suffix = QFileInfo(recording).suffix();
    return suffix.isEmpty() ? QStringLiteral("wav") : suffix;
}

// A cue name as a file name inside the folder: no "/" can lead out of it, "." and ".." are no
// names. Nothing when the name cannot be a file of its own.
std::optional<QString> cueFileName(QString name, const QString& recording)
{
    // "Verse/Chorus" with a recording "a.aif" becomes "Verse_Chorus.aif". Trimming comes before
    // the test below, so ".. " is refused as well.
    name = name.replace(QLatin1Char('/'), QLatin1Char('_')).trimmed();
    if (name.isEmpty() || name == u"." || name == u"..")
        return std::nullopt;
    return name + QLatin1Char('.') + extensionOrWav(recording);
}

// The family's leaf as a folder name of "AbleSet/Cues"; empty when it names no folder of its own.
QString familyLeaf(const QString& family)
{
    QString leaf = GuidePack::leafName(family).trimmed();
    leaf.replace(QLatin1Char('/'), QLatin1Char('_'));
    leaf = leaf.trimmed();
    // Callers append the leaf to "AbleSet/Cues/" and may remove the result; ".." would make that
    // path mean "AbleSet" itself. They test for an empty leaf for the same reason, since it would
    // mean the whole "Cues" folder.
    if (leaf == u"." || leaf == u"..")
        return QString();
    return leaf;
}

// Removes a folder of "AbleSet/Cues" as the project's own; a link there goes as a link, what it
// leads to stays, and the note says so. False when something is still there.
bool removeCueFolder(const QString& projectFolder, const QString& relative, const QString& linkNote, QStringList* notes)
{
    const tressom::TreeRemoval removal = tressom::removeTree(projectFolder + QLatin1Char('/') + relative, tressom::OwnedFolder::project(projectFolder));
    // At most one note is added, and a link takes precedence over a failure. Without a list for
    // notes the removal runs just the same.
    if (notes && removal.wasLink)
        notes->append(relative + linkNote);
    else if (notes && !removal)
        notes->append(QStringLiteral("couldn't remove ") + relative + QStringLiteral(": ") + removal.reason);
    return removal.removed;
}

// For folders that are made again right after the removal; the callers that leave the place empty
// pass "removed as a link" instead.
QString replacedNote() { return QStringLiteral(" was a link; replaced by a folder of its own"); }

// Makes a folder below the project its own before anything is written into it: a link found in
// its way (the project's "AbleSet" linked to a shared one) is replaced by a folder, what it leads
// to stays, and the note says so. False when the folder cannot be made.
bool makeCueFolder(const QString& projectFolder, const QString& relative, QStringList* notes)
{
    const tressom::OwnFolder own = tressom::makeOwnFolder(tressom::OwnedFolder::project(projectFolder), relative);
    // Reported even when the folder could not be made in the end, because the links are already
    // replaced by then.
    if (notes)
        for (const QString& link : own.replacedLinks)
            notes->append(tressom::replacedLinkNote(link));
    return own.made;
}

bool isCountIn(const QString& trimmed)
{
    // "Count-In 2" and "count in 2" both squeeze to "COUNTIN2". Only the beginning is compared, so
    // whatever follows does not matter.
    QString squeezed = trimmed.toUpper();
    squeezed.remove(QLatin1Char('-'));
    squeezed.remove(QLatin1Char(' '));
    return squeezed.startsWith(QStringLiteral("COUNTIN"));
}

// Distinct guide cue names in the order met: trimmed, count-ins left out, one per upper-cased form.
class CueNameTaker {
public:
    void take(const QString& name)
    {
        // Of "Verse" and a later "VERSE ", the first spelling is the one kept.
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty() || isCountIn(trimmed) || m_taken.contains(trimmed.toUpper()))
            return;
        m_taken.insert(trimmed.toUpper());
        m_names << trimmed;
    }
    QStringList names() const { return m_names; }

private:
    // The set answers whether a name was met; the list beside it keeps the order and the spelling,
    // which the set would lose.
    QSet<QString> m_taken;
    QStringList m_names;
};

} // namespace

QStringList folderEntryNames(const QString& folder)
{
    QStringList names;
    // On Unix the System flag also lists links that lead nowhere, so these can be found and
    // removed too. Names with a leading dot are dropped afterwards, and a folder that does not
    // exist gives an empty list.
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!name.startsWith(QLatin1Char('.')))
            names << name;
    return names;
}

QStringList guideCueNamesOfSet(const QString& setPath)
{
    return withSetRoot(setPath, [](const XMLElement& root) {
        // One taker serves all the guide tracks, so a cue on both "+GUIDE" and "+LOOPGUIDE" is
        // named once.
        CueNameTaker names;
        const XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
        for (const XMLElement& track : tracks.childElements()) {
            const QString name = trackName(track);
            if (!name.startsWith(QStringLiteral("+GUIDE")) && !name.startsWith(QStringLiteral("+LOOPGUIDE"))
                && !name.startsWith(QStringLiteral("+JUMPGUIDE")))
                continue;
            XMLElement container = track.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
            // Clips are looked for in two places, the second only when the first gives no element.
            if (!container)
                container = track.element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
            for (const XMLElement& clip : container.childElements())
                names.take(QString::fromStdString(clip.value("Name").value_or("")));
        }
        return names.names();
    });
}

QStringList guideCueNamesOfCard(const SongCard& card)
{
    // The same taker as for a set, so names from a card and from a set follow the same rules and
    // can be checked against the folder alike.
    CueNameTaker names;
    for (const MapLaneRec& lane : card.mapLanes)
        if (!lane.isCustom)
            for (const MapClipRec& clip : lane.clips)
                names.take(clip.name);
    return names.names();
}

int customCueWavs(const QString& setPath, const QString& family, const GuidePack::Pack& pack, QStringList* notes)
{
    const QStringList names = guideCueNamesOfSet(setPath);
    // A set without guide cues leaves the folder untouched and counts 0, even when recordings from
    // earlier are in it.
    if (names.isEmpty())
        return 0;
    const QString folder = QFileInfo(setPath).absolutePath();
    ableSetCustomCues(folder, names, family, pack, false, notes);
    // Counts what the folder holds now, not what this call copied: five files from before and two
    // new ones give 7.
    return static_cast<int>(folderEntryNames(folder + QStringLiteral("/AbleSet/Cues/Custom")).size());
}

void ableSetCustomCues(const QString& projectFolder, const QStringList& names, const QString& family,
    const GuidePack::Pack& pack, bool clean, QStringList* notes)
{
    const QString cues = projectFolder + QStringLiteral("/AbleSet/Cues");
    const QString custom = cues + QStringLiteral("/Custom");
    // Has to come before the clearing: a linked "AbleSet" is replaced here, so the removals below
    // work inside the project and not in a shared folder.
    if (!makeCueFolder(projectFolder, QStringLiteral("AbleSet/Cues"), notes))
        return;
    if (clean) {
        for (const QString& entry : folderEntryNames(cues))
            if (entry.startsWith(QStringLiteral("Custom [")))
                removeCueFolder(projectFolder, QStringLiteral("AbleSet/Cues/") + entry, QStringLiteral(" was a link; removed as a link"), notes);
        // A Custom folder that could not be cleared is not written into.
        if (!removeCueFolder(projectFolder, QStringLiteral("AbleSet/Cues/Custom"), replacedNote(), notes))
            return;
    }
    if (!makeCueFolder(projectFolder, QStringLiteral("AbleSet/Cues/Custom"), notes))
        return;
    QSet<QString> handled;
    for (const QString& name : names) {
        // The list may come from any caller, so trimming and the test for repeats are done again
        // here.
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty() || handled.contains(trimmed.toUpper()))
            continue;
        // Marked before the lookup, so a name without a recording is not searched for twice.
        handled.insert(trimmed.toUpper());
        const std::optional<QString> recording = pack.sampleURL(trimmed, family);
        if (!recording)
            continue;
        const std::optional<QString> file = cueFileName(trimmed, *recording);
        if (!file)
            continue;
        const QString destination = custom + QLatin1Char('/') + *file;
        // The copy replaces the old file only once it is whole; a recording that already is the
        // destination stays.
        if (!tressom::isSameFile(*recording, destination))
            tressom::copyFileAtomically(*recording, destination);
    }
}

int copyCustomCueWavs(const QString& projectFolder, const QString& family, const GuidePack::Pack& pack)
{
    return copyCustomCueWavs(projectFolder, family, pack, GuidePack::userLibraryURL());
}

// Tops up "Custom" without clearing it. The first to claim a name keeps it, in this order: files
// already there, imported recordings, the given pack, the user library.
int copyCustomCueWavs(const QString& projectFolder, const QString& family, const GuidePack::Pack& pack,
    const QString& userLibrary, QStringList* notes)
{
    const QString cues = projectFolder + QStringLiteral("/AbleSet/Cues");
    const QString custom = cues + QStringLiteral("/Custom");
    const QString leaf = familyLeaf(family);
    if (!makeCueFolder(projectFolder, QStringLiteral("AbleSet/Cues"), notes))
        return 0;
    // This is the folder copyFamilyCueWavs fills. Case is ignored because on a drive that ignores
    // it "custom" is the "Custom" folder itself. If the removal fails, copying still goes on.
    if (!leaf.isEmpty() && leaf.compare(QStringLiteral("Custom"), Qt::CaseInsensitive) != 0)
        removeCueFolder(projectFolder, QStringLiteral("AbleSet/Cues/") + leaf, QStringLiteral(" was a link; removed as a link"), notes);
    if (!makeCueFolder(projectFolder, QStringLiteral("AbleSet/Cues/Custom"), notes))
        return 0;

    // Keys are lower-cased names without the last suffix, so an existing "Verse 1.wav" also keeps
    // out "Verse 1.aif".
    QSet<QString> taken;
    for (const QString& entry : folderEntryNames(custom))
        taken.insert(QFileInfo(entry).completeBaseName().toLower());

    std::vector<GuidePack::CueSample> list = pack.cueList(family);
    const QString samples = GuidePack::guideSamplesURL(userLibrary);
    // When the pack is the user library itself its cues are in the list already. Cleaning makes a
    // final "/" irrelevant to the comparison.
    if (QDir::cleanPath(pack.root()) != QDir::cleanPath(samples))
        if (const std::optional<GuidePack::Pack> own = GuidePack::Pack::init(samples)) {
            const std::vector<GuidePack::CueSample> more = own->cueList(family);
            list.insert(list.end(), more.begin(), more.end());
        }
    // Has to be stable, so the pack stays ahead of the library within each half: pack A, pack B
    // imported, library C, library D imported becomes B, D, A, C.
    std::stable_partition(list.begin(), list.end(),
                          [](const GuidePack::CueSample& cue) { return cue.url.contains(QStringLiteral("/_Imported/")); });

    for (const GuidePack::CueSample& cue : list) {
        const std::optional<QString> file = cueFileName(normalizedCueName(cue.name), cue.url);
        if (!file)
            continue;
        // Built from the file name rather than the cue's name, so it compares with the keys read
        // from disk after "/" has become "_".
        const QString key = QFileInfo(*file).completeBaseName().toLower();
        if (taken.contains(key))
            continue;
        taken.insert(key);
        const QString destination = custom + QLatin1Char('/') + *file;
        // Nothing already there is overwritten.
        if (!QFileInfo::exists(destination))
            tressom::copyFileAtomically(cue.url, destination);
    }
    return static_cast<int>(folderEntryNames(custom).size());
}

QStringList missingCustomCues(const QString& setPath, const QStringList& names, const QString& family,
    const GuidePack::Pack& pack)
{
    QSet<QString> present;
    for (const QString& entry : folderEntryNames(QFileInfo(setPath).absolutePath() + QStringLiteral("/AbleSet/Cues/Custom")))
        present.insert(QFileInfo(entry).completeBaseName().toUpper());
    QStringList missing;
    // A cue the pack has no recording for is not reported, since copying could not supply it. With
    // "VERSE" present and recordings for Verse and Bridge, the names Verse, Bridge and Outro give
    // just Bridge.
    for (const QString& name : names)
        if (!present.contains(name.toUpper()) && pack.sampleURL(name, family))
            missing << name;
    return missing;
}

QStringList missingCustomCuesOfCard(const QString& setPath, const SongCard& card, const QString& family,
    const GuidePack::Pack& pack)
{
    // The set itself is not read here; its path only locates the cue folder.
    return missingCustomCues(setPath, guideCueNamesOfCard(card), family, pack);
}

QStringList missingCustomCuesOfSet(const QString& setPath, const QString& family, const GuidePack::Pack& pack)
{
    return missingCustomCues(setPath, guideCueNamesOfSet(setPath), family, pack);
}

int copyFamilyCueWavs(const QString& projectFolder, const QString& family, const GuidePack::Pack& pack, QStringList* notes)
{
    const QString leaf = familyLeaf(family);
    const std::vector<GuidePack::CueSample> list = pack.cueList(family);
    // A leaf of "Custom" would replace the set's own cue folder.
    if (leaf.isEmpty() || list.empty() || leaf.compare(QStringLiteral("Custom"), Qt::CaseInsensitive) == 0)
        return 0;
    const QString target = projectFolder + QStringLiteral("/AbleSet/Cues/") + leaf;
    if (!makeCueFolder(projectFolder, QStringLiteral("AbleSet/Cues"), notes))
        return 0;
    // A folder that could not be cleared is not written into.
    if (!removeCueFolder(projectFolder, QStringLiteral("AbleSet/Cues/") + leaf, replacedNote(), notes)
        || !makeCueFolder(projectFolder, QStringLiteral("AbleSet/Cues/") + leaf, notes))
        return 0;
    QSet<QString> handled;
    int count = 0;
    for (const GuidePack::CueSample& cue : list) {
        const QString name = normalizedCueName(cue.name);
        if (name.isEmpty() || handled.contains(name))
            continue;
        // The first recording of a name decides; a later one is not tried, even if this copy
        // fails.
        handled.insert(name);
        const std::optional<QString> file = cueFileName(name, cue.url);
        if (file && tressom::copyFileAtomically(cue.url, target + QLatin1Char('/') + *file))
            ++count;
    }
    // Counts the copies made by this call, unlike the "Custom" routines, which count the folder's
    // contents.
    return count;
}

} // namespace TemplateSongBuilder
