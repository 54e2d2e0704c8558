// What a project build adds around its set: the project-info folder that makes it a Live
// project, the AbleSet material, the user's cue recordings, the set card with song copies, and
// the notes that say so.
#include "model/ZelkModel.h"

#include "setbuild/AbleSetFolder.h"
#include "document/UserLibrary.h"
#include "foundation/FileSizeText.h"
#include "lanes/AbleSetCues.h"
#include "sound/CueWords.h"
#include "sound/GuideSampleLibrary.h"

#include <QDir>

QString ZelkModel::ableSetNote(bool carried, bool templateFolderSet)
{
    if (carried)
        return QStringLiteral(" · AbleSet carried over");
    return templateFolderSet ? QStringLiteral(" · no AbleSet found in template") : QString();
}

QString ZelkModel::cueNote(const QString& voice, int copied)
{
    if (voice.isEmpty())
        return {};
    if (copied > 0)
        return QStringLiteral(" · ") + QString::number(copied) + QLatin1Char(' ') + GuidePack::leafName(voice)
            + QStringLiteral(" cues in AbleSet/Cues/Custom");
    return QStringLiteral(" · no recordings found for ") + voice;
}

QString ZelkModel::transferNote(int64_t bytes, const QStringList& missingStems, const QStringList& leftOut)
{
    QString note = QStringLiteral(" · transfer zip ") + tressom::formattedFileSize(bytes);
    if (!missingStems.isEmpty())
        note += QStringLiteral(" · ") + missingStemsText(missingStems, QStringLiteral(" not found, so not in it"));
    for (const QString& line : leftOut)
        note += QStringLiteral(" · ") + line;
    return note;
}

QString ZelkModel::missingStemsText(const QStringList& names, const QString& notFound)
{
    // Five names tell the musician where to look; the rest are counted.
    constexpr qsizetype shown = 5;
    const qsizetype count = names.size();
    QString text = QString::number(count) + (count == 1 ? QStringLiteral(" stem") : QStringLiteral(" stems")) + notFound;
    if (count == 0)
        return text;
    text += QStringLiteral(": ") + names.mid(0, shown).join(QStringLiteral(", "));
    if (count > shown)
        text += QStringLiteral(" and ") + QString::number(count - shown) + QStringLiteral(" more");
    return text;
}

QString ZelkModel::addProjectExtras(const BuildSnapshot& snapshot, const QString& project, const QString& setFile,
    const std::vector<size_t>& leftOut)
{
    const SoundLibrary& sound = snapshot.sound;
    QDir().mkpath(QDir(project).filePath(QStringLiteral("Ableton Project Info")));

    bool carried = false;
    if (const std::optional<QString> source = sound.ableSet.sourceURL(snapshot.templateFolder)) {
        try {
            carried = !AbleSetFolder::carryOver(*source, project, sound.ableSet).isEmpty();
        } catch (...) {
            // A carry-over that fails carries nothing.
        }
    }

    QString cues;
    const QString& voice = sound.guideVoice;
    if (!voice.isEmpty()) {
        const QString userLibrary = GuidePack::userLibraryURL();
        const QString packFolder = sound.packPath && !sound.packPath->isEmpty() ? *sound.packPath : GuidePack::guideSamplesURL(userLibrary);
        int copied = 0;
        QStringList links;
        // Read once for both steps.
        if (const std::optional<GuidePack::Pack> pack = GuidePack::init(packFolder)) {
            if (sound.ableSet.cues)
                TemplateSongBuilder::customCueWavs(setFile, voice, *pack, &links);
            copied = TemplateSongBuilder::copyCustomCueWavs(project, voice, *pack, userLibrary, &links);
        }
        cues = cueNote(voice, copied);
        links.removeDuplicates();
        for (const QString& line : links)
            cues += QStringLiteral(" · ") + line;
    }

    QStringList searchFolders;
    if (snapshot.setCardProject)
        searchFolders.append(*snapshot.setCardProject);
    SetCard::write(setFile, project, snapshot.items, snapshot.setName, searchFolders, snapshot.rowKeys, leftOut);

    return ableSetNote(carried, snapshot.templateFolder.has_value()) + cues;
}
