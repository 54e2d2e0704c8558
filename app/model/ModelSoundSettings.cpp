// The click and guide settings, mirrored from "sound-library.json" in the User Library: every
// change is written there at once, and changes other programs make arrive through the watcher.
#include "model/ZelkModel.h"

#include "document/UserLibrary.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/SoundLibraryWatcher.h"


QString ZelkModel::userLibrary() const
{
    return GuidePack::userLibraryURL();
}

// ---- Setters --------------------------------------------------------------------------------

#define ZELK_SOUND_SETTER(Type, name, Setter, handler) \
    void ZelkModel::Setter(const Type& value) { publish(m_##name, value, &ZelkModel::name##Changed, &ZelkModel::handler); }

ZELK_SOUND_SETTER(std::optional<QString>, soundPackPath, setSoundPackPath, soundSettingDidSet)
ZELK_SOUND_SETTER(QString, guideVoice, setGuideVoice, guideVoiceDidSet)
ZELK_SOUND_SETTER(QString, clickFamily, setClickFamily, soundSettingDidSet)
ZELK_SOUND_SETTER(ZelkModel::PadFamilies, clickPadFamilies, setClickPadFamilies, soundSettingDidSet)
ZELK_SOUND_SETTER(ZelkModel::PadPitches, clickPitches, setClickPitches, soundSettingDidSet)
ZELK_SOUND_SETTER(ZelkModel::PadMutes, clickPadMutes, setClickPadMutes, soundSettingDidSet)
ZELK_SOUND_SETTER(QStringList, guidePadOrder, setGuidePadOrder, soundSettingDidSet)
ZELK_SOUND_SETTER(ZelkModel::AbleSetTransfer, ableSetTransfer, setAbleSetTransfer, soundSettingDidSet)

#undef ZELK_SOUND_SETTER

void ZelkModel::soundSettingDidSet()
{
    saveSoundSettings();
}

void ZelkModel::guideVoiceDidSet()
{
    saveSoundSettings();
    recomputeGuideConflicts();
}

// ---- Start-up -------------------------------------------------------------------------------

void ZelkModel::loadAbleSetTransfer()
{
    // An initial value: no handler runs, nothing is written.
    m_ableSetTransfer = SoundLibrary::load(userLibrary()).ableSet;
}

void ZelkModel::loadSoundSettings()
{
    SoundLibrary::FileState state = SoundLibrary::FileState::missing;
    QStringList resets;
    const SoundLibrary library = SoundLibrary::load(userLibrary(), state, &resets);
    // Nothing watches the file yet, so the seven assignments can be one write at the end.
    m_holdingSoundSaves = true;
    setSoundPackPath(library.packPath);
    setGuideVoice(library.guideVoice);
    setClickFamily(library.clickFamily);
    setClickPadFamilies(library.clickPadFamilies);
    setClickPitches(library.clickPitches);
    setClickPadMutes(library.clickPadMutes);
    setGuidePadOrder(library.guidePadOrder);
    m_holdingSoundSaves = false;
    reportSoundLibraryResets(resets);
    // A file that did not read whole is another program's too: start-up leaves it as it is,
    // and the user's first change keeps a copy of it before writing.
    if (state == SoundLibrary::FileState::missing || state == SoundLibrary::FileState::decoded)
        saveSoundSettings();
}

void ZelkModel::reportSoundLibraryResets(const QStringList& resets)
{
    if (resets.isEmpty())
        return;
    QStringList quoted;
    for (const QString& key : resets)
        quoted << QLatin1Char('"') + key + QLatin1Char('"');
    setStatus(QStringLiteral("⚠️ Sound library: ") + quoted.join(QStringLiteral(", "))
        + (resets.size() == 1 ? QStringLiteral(" was not valid; reset") : QStringLiteral(" were not valid; reset")));
}

void ZelkModel::startSoundWatcher()
{
    if (m_soundWatcher)
        return;
    QPointer<ZelkModel> model(this);
    m_soundWatcher = std::make_unique<SoundLibraryWatcher>(
        userLibrary(),
        [model](const SoundLibrary& library) {
            if (!model)
                return;
            model->applySharedSoundLibrary(library);
            if (model->m_soundWatcher)
                model->reportSoundLibraryResets(model->m_soundWatcher->resets());
        },
        [model] {
            if (model)
                model->refreshGuideFamilies();
        });
    m_soundWatcher->start();
}

// ---- Writing and taking changes ---------------------------------------------------------------

void ZelkModel::saveSoundSettings()
{
    if (m_applyingShared || m_holdingSoundSaves)
        return;
    const QString library = userLibrary();
    SoundLibrary merged = SoundLibrary::load(library);
    merged.packPath = m_soundPackPath;
    merged.guideVoice = m_guideVoice;
    merged.clickFamily = m_clickFamily;
    merged.clickPadFamilies = m_clickPadFamilies;
    merged.clickPitches = m_clickPitches;
    merged.clickPadMutes = m_clickPadMutes;
    merged.guidePadOrder = m_guidePadOrder;
    merged.ableSet = m_ableSetTransfer;

    // A file that did not read whole is copied to "<file>.bak" by the save before it is replaced.
    QString why;
    const bool saved = m_environment.core.saveSoundLibrary ? m_environment.core.saveSoundLibrary(merged, library, &why)
                                                           : merged.save(library, &why);
    // The model keeps its values either way; the line says why they are not on disk.
    if (!saved)
        settingsNotSaved(why);
    // The watcher's own reload of this write then finds nothing new.
    if (m_soundWatcher)
        m_soundWatcher->setCurrent(merged);
}

void ZelkModel::applySharedSoundLibrary(const SoundLibrary& library)
{
    m_applyingShared = true;
    if (m_soundPackPath != library.packPath)
        setSoundPackPath(library.packPath);
    if (m_guideVoice != library.guideVoice)
        setGuideVoice(library.guideVoice);
    if (m_clickFamily != library.clickFamily)
        setClickFamily(library.clickFamily);
    if (m_clickPadFamilies != library.clickPadFamilies)
        setClickPadFamilies(library.clickPadFamilies);
    if (m_clickPitches != library.clickPitches)
        setClickPitches(library.clickPitches);
    if (m_clickPadMutes != library.clickPadMutes)
        setClickPadMutes(library.clickPadMutes);
    if (m_guidePadOrder != library.guidePadOrder)
        setGuidePadOrder(library.guidePadOrder);
    if (!(m_ableSetTransfer == library.ableSet))
        setAbleSetTransfer(library.ableSet);
    m_applyingShared = false;
}

void ZelkModel::refreshGuideFamilies()
{
    const QStringList families = GuidePack::familyFolders(userLibrary());
    if (families == m_lastFamilies)
        return;
    m_lastFamilies = families;
    emit guideFamiliesChanged();
}

// ---- For the build and the settings sheet -------------------------------------------------------

SoundLibrary ZelkModel::soundSettingsSnapshot() const
{
    SoundLibrary library;
    library.packPath = m_soundPackPath;
    library.guideVoice = m_guideVoice;
    library.clickFamily = m_clickFamily;
    library.clickPadFamilies = m_clickPadFamilies;
    library.clickPitches = m_clickPitches;
    library.clickPadMutes = m_clickPadMutes;
    library.guidePadOrder = m_guidePadOrder;
    library.ableSet = m_ableSetTransfer;
    return library;
}

QString ZelkModel::guideSamplesRoot() const
{
    if (m_soundPackPath)
        return *m_soundPackPath;
    return GuidePack::guideSamplesURL(userLibrary());
}

std::optional<GuidePack::Pack> ZelkModel::guidePack() const
{
    return GuidePack::init(guideSamplesRoot());
}
