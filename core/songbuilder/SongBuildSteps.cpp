/*
 * Holds the state shared by one song's build and several of the steps buildSong runs on it. The
 * constructor loads the template set, and the steps then edit that set in memory, through the
 * builder or through its root element. Steps also pass data on through the state: the section cues
 * must be filled before the sections are written, and the guide lane entries before the project
 * folder is finished. The set goes to its file in the last step, so an error thrown earlier leaves
 * that file as it was.
 */
#include "songbuilder/SongBuildSteps.h"

#include "card/CardIO.h"
#include "document/SectionClips.h"
#include "document/SetTitles.h"
#include "document/UserLibrary.h"
#include "lanes/AbleSetCues.h"
#include "lanes/ClickPads.h"
#include "lanes/GuideRackPads.h"
#include "library/SetRetitling.h"
#include "library/SongFolderLayout.h"
#include "setbuild/AbleSetFolder.h"
#include "songbuilder/BuilderUtilities.h"
#include "songbuilder/ClickAndSectionsTracks.h"
#include "songbuilder/ControlLanes.h"
#include "songbuilder/SongEnd.h"

#include <QDir>
#include <exception>

namespace TemplateSongBuilder {

// Members are initialised in the order the class declares them, whatever the order here, so
// builder must stay declared before root, guidePack before voice, and userLibrary before
// soundLibrary. A requested voice wins even without a pack; otherwise the pack's default is used,
// or an empty name without a pack.
SongBuildState::SongBuildState(const QString& templateURL, const std::optional<QString>& guidePackFolder,
    const std::optional<QString>& guideVoice)
    : builder(templateURL)
    , root(builder.doc().root())
    , guidePack(guidePackFolder ? GuidePack::init(*guidePackFolder) : std::nullopt)
    , requestedVoice(guideVoice)
    , voice(guideVoice ? *guideVoice : guidePack ? GuidePack::defaultVoice(*guidePack) : QString())
    , userLibrary(GuidePack::userLibraryURL())
    , soundLibrary(SoundLibrary::load(userLibrary))
{
}

QSet<QString> mutedClickKinds(const std::map<QString, bool>& padMutes)
{
    QSet<QString> mutedKinds;
    // Kinds that differ only in case merge, and one muted spelling is enough: "kick" true with
    // "KICK" false gives "KICK".
    for (const auto& [kind, muted] : padMutes)
        if (muted)
            mutedKinds.insert(kind.toUpper());
    return mutedKinds;
}

void setUpClickPads(const SongBuildState& set, const std::optional<QString>& clickSamplesFolder,
    const std::map<QString, QString>& padFamilies, const std::map<QString, int>& pitches)
{
    if (!set.root)
        return;
    if (!padFamilies.empty())
        setClickPadSamples(set.root, clickSamplesFolder.value_or(GuidePack::clickSamplesURL(set.userLibrary)), padFamilies);
    setClickPadPitches(set.root, pitches);
    // The mutes are passed empty because writeClickLane gives the muted kinds to writeClickClips
    // instead.
    setClickPadMutes(set.root, {});
}

void writeSectionsAndLocators(SongBuildState& set, const std::map<double, QString>& flags,
    const std::map<double, int64_t>& colors, const QString& voice, const LibraryConverter::Meta& meta, double endBeat)
{
    fillSectionsTrack(set.builder, set.sectionCues, flags, colors, set.guidePack, voice, endBeat);
    writeLocators(set.builder, set.sectionCues, meta.title, meta.artist, meta.key, endBeat);
    if (set.root) {
        // Runs after both fills above, since it names the locators from the sections.
        nameLocatorsFromSections(set.root);
        ensureSongEnd(set.root);
    }
}

void removeCountInNames(QSet<QString>& sectionNames)
{
    // The match is exact and case-sensitive: "COUNT-IN" is removed, "Count-In" stays.
    for (const char* countIn : { "COUNT-IN", "COUNT OFF", "COUNTIN" })
        sectionNames.remove(QString::fromLatin1(countIn));
}

void fillGuideRacks(SongBuildState& set, const CueGroups& groups)
{
    applyGuideSimplerLanes(set.builder, 0.0);
    if (set.root)
        relinkMissingGuideSamples(set.root, set.requestedVoice ? *set.requestedVoice : GuidePack::defaultVoiceFolder(set.userLibrary),
            set.userLibrary);
    if (set.guidePack)
        fillGuideRacksFromLibrary(set.builder, *set.guidePack, set.voice, groups, set.userLibrary);
}

void writeOscCommand(SongBuildState& set, const ControlTracks& controls, const std::optional<QString>& oscCommands, double oscBeat)
{
    if (!controls.osc || !oscCommands)
        return;
    const QString command = oscCommands->trimmed();
    if (!command.isEmpty())
        writeOscCommandClip(set.builder, command, oscBeat);
}

void finishProjectFolder(const SongBuildState& set, const QString& projectFolder, const std::optional<QString>& ableSetSource,
    bool guideKept)
{
    QDir().mkpath(SongLayout::appending(projectFolder, QStringLiteral("Ableton Project Info")));
    if (const std::optional<QString> source = set.soundLibrary.ableSet.sourceURL(ableSetSource)) {
        try {
            AbleSetFolder::carryOver(*source, projectFolder, set.soundLibrary.ableSet);
        } catch (const std::exception&) {
            // The project is usable without its AbleSet folder.
        }
    }
    // The entries are those writeGuideLanes stored, so this must run after it.
    if (guideKept && set.soundLibrary.ableSet.cues && set.guidePack)
        ableSetCustomCues(projectFolder, guideEntryNames(set.guideLaneEntries), set.voice, *set.guidePack, true);
}

void retitleAndWrite(SongBuildState& set, const SongProject& project, bool renameTitleClips)
{
    if (set.root) {
        SetTitles::retitle(set.root, SongTitleFields::current(), {}, project.titleTags, {}, renameTitleClips, {});
        // The card is read from the set file already in the folder, so this must come before the
        // write below. An empty stored colour is passed on as none, while a card without one skips
        // the recolouring.
        if (const std::optional<SongCard> card = readCard(project.setFile); card && card->storedColor)
            SetTitles::recolorTitles(set.root, card->storedColor->isEmpty() ? std::nullopt : card->storedColor);
    }
    set.builder.fixTemplateSamplePaths(project.setFile);
}

} // namespace TemplateSongBuilder
