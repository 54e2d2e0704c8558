/*
 * Repairs the sample references of a set whose paths do not exist on this computer.
 * relinkSamplesInFile loads the set, lets LoadedSet::relinkGuideAndClickSamples change the
 * references in memory, and backs up and saves when at least one changed. The relinking first
 * builds an index of guide samples by cue key, then walks the FileRef elements and tries cue,
 * spoken number, tempo blank and click sound in that order. Index and lookup must build their keys
 * through the same cueKey, or nothing matches. Click sounds and the blank file are fetched when a
 * reference first asks for them.
 */
#include "lanes/SampleRelinking.h"

#include "document/LaneToolkit.h"
#include "document/TrackLookup.h"
#include "document/UserLibrary.h"
#include "foundation/Text.h"
#include "lanes/ClickPads.h"
#include "lanes/GuideRackPads.h"
#include "lanes/LoadedSet.h"
#include "library/SongBackup.h"
#include "sound/ClickFamilies.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace TemplateSongBuilder {

namespace {

bool isSampleExtension(const QString& suffix)
{
    static const QStringList extensions { QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("m4a"),
        QStringLiteral("mp3") };
    return extensions.contains(suffix.toLower());
}

// The text after the first " - ", upper-cased: "Stock - Chorus" and "Chorus" share a key.
QString cueKey(const QString& name)
{
    // Splits at the first " - " only, so "A - B - C" gives "B - C"; the 3 skips the separator
    // itself.
    const qsizetype dash = name.indexOf(QLatin1String(" - "));
    return (dash < 0 ? name : name.mid(dash + 3)).toUpper();
}

// The last "/" part of a path without its extension.
QString fileNameWithoutExtension(const QString& path)
{
    // Without a "/" lastIndexOf gives -1, so mid(0) keeps the whole text.
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // A dot in first place is part of the name, not the start of an extension: ".wav" stays
    // ".wav".
    return dot > 0 ? last.left(dot) : last;
}

// Numbers spoken as their words; the table stops at eight, as the cue packs do.
std::optional<QString> numberWord(const QString& key)
{
    static const QHash<QString, QString> words {
        { QStringLiteral("1"), QStringLiteral("ONE") }, { QStringLiteral("2"), QStringLiteral("TWO") },
        { QStringLiteral("3"), QStringLiteral("THREE") }, { QStringLiteral("4"), QStringLiteral("FOUR") },
        { QStringLiteral("5"), QStringLiteral("FIVE") }, { QStringLiteral("6"), QStringLiteral("SIX") },
        { QStringLiteral("7"), QStringLiteral("SEVEN") }, { QStringLiteral("8"), QStringLiteral("EIGHT") },
    };
    // The whole key has to be the digit: "3" gives "THREE", while "03" and "VERSE 3" give nothing.
    const auto it = words.constFind(key);
    if (it == words.constEnd())
        return std::nullopt;
    return *it;
}

// The families are the outer loop, so their order decides before the order of the rows does. A
// family that lacks this kind is passed over and the next one tried.
std::optional<QString> soundForKind(const QString& kind, const QStringList& familyNames, const std::vector<GuidePack::ClickEntry>& rows)
{
    QStringList candidates { QStringLiteral("Classic") };
    candidates += familyNames;
    for (const QString& family : candidates)
        for (const GuidePack::ClickEntry& row : rows)
            if (row.family.compare(family, Qt::CaseInsensitive) == 0 && row.part.compare(kind, Qt::CaseInsensitive) == 0)
                return row.url;
    return std::nullopt;
}

// The click folder read on first need, and each pad kind's answer kept.
class ClickSounds {
public:
    explicit ClickSounds(QString folder) : m_folder(std::move(folder)) { }

    std::optional<QString> forKind(const QString& kind)
    {
        // A kind that has no sound is kept as well, as an empty optional, so it is not searched
        // for again.
        if (const auto known = m_byKind.constFind(kind); known != m_byKind.constEnd())
            return *known;
        if (!m_rows) {
            m_rows = GuidePack::clickFamilies(m_folder);
            m_names = GuidePack::clickFamilyNames(*m_rows);
        }
        const std::optional<QString> sound = soundForKind(kind, m_names, *m_rows);
        m_byKind.insert(kind, sound);
        return sound;
    }

private:
    QString m_folder;
    // Empty until the folder has been read; a folder that was read but held no sounds is an empty
    // vector and is not read again.
    std::optional<std::vector<GuidePack::ClickEntry>> m_rows;
    QStringList m_names;
    QHash<QString, std::optional<QString>> m_byKind;
};

} // namespace

void indexSampleFolder(const QString& folder, bool replace, SampleIndex& index)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The walk's own order differs between machines; sorted, the same folders give the same winner.
    std::sort(files.begin(), files.end());
    for (const QString& path : files) {
        const QFileInfo info(path);
        if (info.fileName().startsWith(QLatin1String("._")) || !isSampleExtension(info.suffix()))
            continue;
        // Only the last extension goes, as in fileNameWithoutExtension: "Stock - Verse 1.2.wav" is
        // stored under "VERSE 1.2".
        const QString key = cueKey(info.completeBaseName());
        if (replace)
            index.insert(key, path);
        else if (!index.contains(key))
            index.insert(key, path);
    }
}

std::optional<QString> clickSampleForKind(const QString& kind, const QStringList& familyNames, const QString& clickFolder)
{
    // Reads the click folder on every call; ClickSounds is the one to use for many kinds in a row.
    return soundForKind(kind, familyNames, GuidePack::clickFamilies(clickFolder));
}

int64_t LoadedSet::relinkGuideAndClickSamples(const QString& voice, const QString& userLibrary)
{
    const XMLElement root = doc().root();
    if (!root)
        return 0;

    const QString guideSamples = GuidePack::guideSamplesURL(userLibrary);
    SampleIndex index;
    // The whole tree goes in first, the folders of other voices included, so a cue that the chosen
    // voice lacks still finds a sample. The voice's own folder must come second, with replace on,
    // to win the keys it has. An empty voice or one without a folder keeps the first pass as it
    // is.
    indexSampleFolder(guideSamples, false, index);
    if (!voice.isEmpty()) {
        const QString voiceFolder = guideSamples + QLatin1Char('/') + voice;
        if (QFileInfo(voiceFolder).isDir())
            indexSampleFolder(voiceFolder, true, index);
    }
    ClickSounds clicks(GuidePack::clickSamplesURL(userLibrary));
    // Made on first need only: a set without tempo samples leaves the User Library alone.
    std::optional<std::optional<QString>> blankFile;
    const auto blank = [&]() -> const std::optional<QString>& {
        if (!blankFile)
            blankFile = GuidePack::blankTempoAudioFile(userLibrary);
        return *blankFile;
    };

    int64_t changed = 0;
    root.forEachDescendant("FileRef", [&](const XMLElement& fileRef) {
        // References that are empty, hold no "/" or point at a file that exists stay untouched, so
        // a second run does not move what the first one repaired.
        const QString path = tressom::qs(fileRef.firstChild("Path").attributeOrNull("Value"));
        if (path.isEmpty() || !path.contains(QLatin1Char('/')) || QFileInfo::exists(path))
            return;
        const QString name = stripDashNumber(fileNameWithoutExtension(path));
        // The key drops the text before " - ", but the tempo and click tests below look at the
        // full name.
        const QString key = cueKey(name);

        std::optional<QString> target;
        // The first match wins. A file stored under the key itself goes before the number word, so
        // key "3" becomes "THREE" only when no sample is called "3". When no blank file can be
        // had, the tempo branch fails and the name is still tried as a click sound.
        if (const auto found = index.constFind(key); found != index.constEnd())
            target = *found;
        else if (const std::optional<QString> word = numberWord(key); word && index.contains(*word))
            target = index.value(*word);
        else if (const QString lower = name.toLower();
                 (lower.contains(QLatin1String("blank audio file")) || lower.contains(QLatin1String("(tempo)"))) && blank())
            target = blank();
        else if (const std::optional<QString> kind = clickSampleKind(name))
            target = clicks.forKind(*kind);
        if (!target)
            return;
        // The new file's size goes in together with its path, so the reference does not keep the
        // size of the old file. The count is of references, so one sample used by ten clips counts
        // ten times.
        setFileRef(fileRef, *target, fileSize(*target));
        ++changed;
    });
    return changed;
}

int64_t relinkSamplesInFile(const QString& setPath, const QString& voice)
{
    std::unique_ptr<ALSDocument> doc = loadSetQuietly(setPath);
    if (!doc)
        return 0;
    LoadedSet builder(std::move(doc));
    const int64_t changed = builder.relinkGuideAndClickSamples(voice, GuidePack::userLibraryURL());
    // Nothing was relinked, so the set is neither copied nor written.
    if (changed < 1)
        return changed;
    try {
        // The backup has to come before the save: when it throws, the save is skipped and the set
        // is not overwritten without a copy.
        SongBackup::backUp(setPath);
        // This is also the step that writes the set, after it has adjusted the template paths for
        // the folder the set sits in.
        builder.fixTemplateSamplePaths(setPath);
    } catch (const SongBackup::CopyError&) {
    } catch (const DocumentError&) {
    }
    return changed;
}

} // namespace TemplateSongBuilder
