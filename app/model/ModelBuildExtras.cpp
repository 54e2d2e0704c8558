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
#include <QFile>
#include <optional>
#include <sys/stat.h>
#include <utility>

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

    // Folders of the project's own that were found replaced by links: each is a folder again,
    // and the note says so.
    QStringList links;
    bool carried = false;
    if (const std::optional<QString> source = sound.ableSet.sourceURL(snapshot.templateFolder)) {
        try {
            carried = !AbleSetFolder::carryOver(*source, project, sound.ableSet, &links).isEmpty();
        } catch (...) {
            // A carry-over that fails carries nothing.
        }
    }
    QString ableSetLinks;
    for (const QString& line : links)
        ableSetLinks += QStringLiteral(" · ") + line;

    QString cues;
    const QString& voice = sound.guideVoice;
    if (!voice.isEmpty()) {
        const QString userLibrary = GuidePack::userLibraryURL();
        const QString packFolder = sound.packPath && !sound.packPath->isEmpty() ? *sound.packPath : GuidePack::guideSamplesURL(userLibrary);
        int copied = 0;
        QStringList cueLinks;
        // Read once for both steps.
        if (const std::optional<GuidePack::Pack> pack = GuidePack::init(packFolder)) {
            if (sound.ableSet.cues)
                TemplateSongBuilder::customCueWavs(setFile, voice, *pack, &cueLinks);
            copied = TemplateSongBuilder::copyCustomCueWavs(project, voice, *pack, userLibrary, &cueLinks);
        }
        cues = cueNote(voice, copied);
        cueLinks.removeDuplicates();
        for (const QString& line : cueLinks)
            cues += QStringLiteral(" · ") + line;
    }

    QStringList searchFolders;
    if (snapshot.setCardProject)
        searchFolders.append(*snapshot.setCardProject);
    // The card is written in place of any before it (a new file): the same file still there
    // afterwards, or none, means this build's card was not written (a full disk, a folder that
    // takes no writes), which the line must say.
    const QString card = SetCard::cardFileURL(project);
    const auto cardFile = [&card]() -> std::optional<std::pair<dev_t, ino_t>> {
        struct stat info {};
        if (::stat(QFile::encodeName(card).constData(), &info) != 0)
            return std::nullopt;
        return std::pair { info.st_dev, info.st_ino };
    };
    const auto cardBefore = cardFile();
    QStringList songLinks;
    SetCard::write(setFile, project, snapshot.items, snapshot.setName, searchFolders, snapshot.rowKeys, leftOut, &songLinks);
    const auto cardAfter = cardFile();
    const QString cardNote = !cardAfter || cardAfter == cardBefore
        ? QStringLiteral(" · ⚠️ the set card (ZelkCore/Set Card.json) couldn't be written: Recent and a transfer won't know this build")
        : QString();
    QString songNotes;
    for (const QString& line : songLinks)
        songNotes += QStringLiteral(" · ") + line;

    return ableSetNote(carried, snapshot.templateFolder.has_value()) + ableSetLinks + cues + songNotes + cardNote;
}
