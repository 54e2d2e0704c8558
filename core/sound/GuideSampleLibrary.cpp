/*
 * Finds guide families on disk and answers which recording speaks a given cue. Pack::init walks a
 * folder tree once and fills an index of base names, voices, families and aliases; the Pack
 * queries then read that index without touching the disk. familyFolders and the folder tests look
 * at the disk on each call, and sameLanguageFamilyCues joins both views. Lookups by loose spelling
 * depend on normalizedKey being applied to the stored key and the question alike, and family
 * tables are keyed by the lower-cased family path.
 */
#include "sound/GuideSampleLibrary.h"

#include "document/UserLibrary.h"
#include "foundation/Json.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "sound/CueWords.h"
#include "sound/FamilyAliases.h"
#include "sound/GuideCueScan.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonObject>
#include <QSet>
#include <algorithm>

namespace GuidePack {

namespace {

const QString kMain = QStringLiteral("MAIN");
const QString kImported = QStringLiteral("_Imported");

using tressom::baseNameOf;

bool startsEnglish(const QString& name) { return name.toLower().startsWith(QLatin1String("english")); }

QCollator caseInsensitiveCollator()
{
    // With numeric mode off, digits compare as characters, so "Voice 10" comes before "Voice 2".
    // familyFolderLess takes the localized collator as it is.
    QCollator c = tressom::localizedCollator();
    c.setNumericMode(false);
    return c;
}

// The two orders with a collator made once per sort: one per comparison would dominate.
bool nameLess(const QCollator& collator, const QString& a, const QString& b)
{
    const bool ea = startsEnglish(a), eb = startsEnglish(b);
    if (ea != eb)
        return ea;
    return collator.compare(a, b) < 0;
}

bool familyFolderLess(const QCollator& collator, const QString& a, const QString& b)
{
    const bool ea = startsEnglish(leafName(a)), eb = startsEnglish(leafName(b));
    if (ea != eb)
        return ea;
    return collator.compare(a, b) < 0;
}

// Names in nameOrder; a fixed start, so equal names always end in one order.
QStringList sortedByNameOrder(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    const QCollator collator = caseInsensitiveCollator();
    std::stable_sort(list.begin(), list.end(), [&](const QString& a, const QString& b) { return nameLess(collator, a, b); });
    return list;
}

// The family's aliases: a JSON object of texts, re-keyed by lookup key; nothing otherwise.
std::optional<QHash<QString, QString>> readAliasFile(const QString& path)
{
    const std::optional<QJsonObject> object = readAliasObject(path);
    if (!object)
        return std::nullopt;
    // Keys that normalize to the same text collapse into one entry, the later one winning. A value
    // that is not a text becomes an empty string.
    QHash<QString, QString> map;
    for (auto it = object->begin(); it != object->end(); ++it)
        map.insert(normalizedKey(it.key()), it.value().toString());
    return map;
}

} // namespace

QString normalizedKey(const QString& text)
{
    // Decomposed, combining marks dropped and composed again: "Última" -> "Ultima".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    const QString lower = folded.normalized(QString::NormalizationForm_C).toLower();
    // Runs of separators and white space collapse into one space in a single pass.
    QString key;
    key.reserve(lower.size());
    // A separator is only remembered here and written when the next ordinary character arrives.
    // Leading and trailing separators therefore vanish: " Pre-Chorus_2 " becomes "pre chorus 2",
    // and text made of separators alone gives an empty key.
    bool pendingSpace = false;
    for (QChar c : lower) {
        if (c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('/') || c.isSpace()) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !key.isEmpty())
            key.append(QLatin1Char(' '));
        pendingSpace = false;
        key.append(c);
    }
    return key;
}

bool isAudioFileName(const QString& fileName)
{
    // macOS leaves "._" companion files on foreign volumes; they carry an audio extension but hold
    // metadata, not sound.
    if (fileName.startsWith(QLatin1String("._")))
        return false;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString ext = fileName.mid(dot + 1).toLower();
    return ext == QLatin1String("wav") || ext == QLatin1String("aif") || ext == QLatin1String("aiff");
}

bool nameOrder(const QString& a, const QString& b)
{
    return nameLess(caseInsensitiveCollator(), a, b);
}

bool familyFolderOrder(const QString& a, const QString& b)
{
    return familyFolderLess(tressom::localizedCollator(), a, b);
}

bool isFamilyFolder(const QString& folder)
{
    // A MAIN folder is enough even when it is empty; without one, an audio file must lie directly
    // in the folder. Deeper files do not count, so a folder of families is not taken for a family
    // itself.
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(kMain)).isDir())
        return true;
    for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot))
        if (isAudioFileName(name))
            return true;
    return false;
}

bool isCollectionFolder(const QString& folder)
{
    const QDir dir(folder);
    if (!QFileInfo(folder).isDir() || !QFileInfo(folder).isReadable())
        return false;
    if (QFileInfo(dir.filePath(kMain)).isDir())
        return false;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    bool holdsFamily = false;
    for (const QFileInfo& entry : entries) {
        // One loose audio file makes the folder a family and rules out a collection. The loop
        // therefore runs on after the first family is found, since such a file may still follow;
        // only the costlier isFamilyFolder test is skipped from then on.
        if (!entry.isDir()) {
            if (isAudioFileName(entry.fileName()))
                return false;
            continue;
        }
        if (entry.fileName() == QLatin1String("_Imported") || entry.fileName().startsWith(QLatin1Char('.')))
            continue;
        if (!holdsFamily && isFamilyFolder(entry.absoluteFilePath()))
            holdsFamily = true;
    }
    return holdsFamily;
}

QStringList familyFolders(const QString& userLibrary)
{
    QStringList found;
    struct Level {
        QString folder;
        QString prefix;
        int depth;
    };
    // Depth 1 lists the children of the samples folder, so the limit of 3 allows family paths of
    // up to three pieces, such as "a/b/c". A family is not searched further; other folders go one
    // level deeper with their path as prefix.
    std::vector<Level> stack { { guideSamplesURL(userLibrary), QString(), 1 } };
    while (!stack.empty()) {
        const Level level = stack.back();
        stack.pop_back();
        if (level.depth > 3)
            continue;
        // Links are not followed, so a link loop cannot hold the walk.
        const QDir dir(level.folder);
        const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        std::vector<Level> deeper;
        for (const QString& name : names) {
            if (name.startsWith(QLatin1Char('.')) || name == kMain || name == kImported)
                continue;
            const QString path = level.prefix.isEmpty() ? name : level.prefix + QLatin1Char('/') + name;
            const QString folder = dir.filePath(name);
            if (isFamilyFolder(folder))
                found << path;
            else
                deeper.push_back({ folder, path, level.depth + 1 });
        }
        // The stack hands back its last entry first, so pushing the subfolders in reverse visits
        // them in name order.
        stack.insert(stack.end(), deeper.rbegin(), deeper.rend());
    }
    const QCollator collator = tressom::localizedCollator();
    std::stable_sort(found.begin(), found.end(), [&](const QString& a, const QString& b) { return familyFolderLess(collator, a, b); });
    return found;
}

std::optional<QString> fallbackPackFolder()
{
    const QString name = QStringLiteral("Click and Guide Samples");
    const QDir home(QDir::homePath());
    // The places are tried in this order, each first directly and then one folder down, for
    // example "Downloads/Unpacked/Click and Guide Samples". An entry that is a plain file fails
    // the isDir test on the joined path.
    for (const char* place : { "Downloads", "Desktop", "Documents", "Music" }) {
        const QDir p(home.filePath(QString::fromLatin1(place)));
        if (QFileInfo(p.filePath(name)).isDir())
            return p.filePath(name);
        for (const QString& entry : p.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
            if (const QString candidate = QDir(p.filePath(entry)).filePath(name); QFileInfo(candidate).isDir())
                return candidate;
    }
    return std::nullopt;
}

QString defaultVoiceFolder(const QString& userLibrary)
{
    const QStringList folders = familyFolders(userLibrary);
    // The exact stock folder wins, then the first family in sorted order whose leaf name starts
    // with "english", then the first family of all. An empty text means that there are no
    // families.
    for (const QString& f : folders)
        if (f.compare(QLatin1String("Stock/English"), Qt::CaseInsensitive) == 0)
            return f;
    for (const QString& f : folders)
        if (startsEnglish(leafName(f)))
            return f;
    return folders.isEmpty() ? QString() : folders.first();
}

std::optional<QHash<QString, QString>> Memo::inverse(const QString& family) const
{
    // The lock covers the lookup and the copy of the map, so a store from another thread cannot
    // change it halfway.
    std::lock_guard lock(m_lock);
    auto it = m_inverse.constFind(family);
    if (it == m_inverse.cend())
        return std::nullopt;
    return it.value();
}

void Memo::store(const QString& family, const QHash<QString, QString>& map)
{
    std::lock_guard lock(m_lock);
    m_inverse.insert(family, map);
}

std::optional<Pack> Pack::init(const QString& rootFolder)
{
    auto index = std::make_shared<Index>();
    index->root = rootFolder;
    // The iterator's paths start with this text. It must be absolute and clean for the prefix cut
    // below to give paths relative to the root.
    const QString rootClean = QDir::cleanPath(QFileInfo(rootFolder).absoluteFilePath());

    // Hidden entries are skipped and links not followed; sorted so the same tree always gives
    // the same winners among same-named samples.
    QStringList paths;
    QDirIterator it(rootClean, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        // A name that is not valid UTF-8 decodes with replacement characters and names no file.
        if (!isAudioFileName(name) || name.contains(QChar::ReplacementCharacter))
            continue;
        paths << path;
    }
    if (paths.isEmpty())
        return std::nullopt;
    std::sort(paths.begin(), paths.end());

    QSet<QString> voices, families;
    for (const QString& path : paths) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString base = baseNameOf(path.mid(slash + 1));
        const QString baseKey = normalizedKey(base);
        // insert replaces, so among equal base names the last path in sorted order wins:
        // "B/MAIN/Verse.wav" beats "A/MAIN/Verse.wav". Such files stay apart in the family tables.
        index->filesByBase.insert(base, path);
        index->filesByBaseNorm.insert(baseKey, path);
        // A base such as "English - Verse" splits at the first " - " into the voice "English" and
        // the cue "Verse"; the + 3 further down skips the separator.
        const qsizetype dash = base.indexOf(QLatin1String(" - "));
        if (dash >= 0)
            voices.insert(base.left(dash));

        const QString relative = path.startsWith(rootClean + QLatin1Char('/')) ? path.mid(rootClean.size() + 1) : QString();
        QStringList folders = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // A file directly in the root has no folder to name a family. It stays reachable through
        // the base-name tables filled above.
        if (folders.size() < 2)
            continue;
        folders.removeLast();
        if (std::any_of(folders.cbegin(), folders.cend(), [](const QString& f) { return f.startsWith(QLatin1Char('.')); }))
            continue;
        // MAIN and _Imported are storage folders, not part of the family name:
        // "Stock/English/MAIN/Verse.wav" and "Stock/English/_Imported/Verse.wav" both belong to
        // "Stock/English". If nothing is left after the cut, the file belongs to no family.
        const bool imported = folders.last() == kImported;
        if (folders.last() == kMain || imported)
            folders.removeLast();
        if (folders.isEmpty())
            continue;
        const QString family = folders.join(QLatin1Char('/'));
        const QString key = family.toLower();
        families.insert(family);
        const QString name = dash >= 0 ? base.mid(dash + 3) : base;
        index->familyCueList[key].push_back(CueSample { name, path });
        QHash<QString, QString>& lookup = index->familyLookup[key];
        // An imported recording wins over a shipped one of the same name, whichever comes first.
        for (const QString& lookupKey : { normalizedKey(name), baseKey }) {
            auto existing = lookup.constFind(lookupKey);
            // Each file is entered under its cue and under its full base name. Only a shipped file
            // gives way here, and only to an imported one; between two of the same kind the later
            // path replaces the earlier.
            if (!imported && existing != lookup.cend() && existing.value().contains(QLatin1String("/_Imported/")))
                continue;
            lookup.insert(lookupKey, path);
        }
    }

    for (const QString& family : families)
        if (auto aliases = readAliasFile(QDir(QDir(rootClean).filePath(family)).filePath(QStringLiteral("aliases.json"))))
            index->familyAliases.insert(family.toLower(), *aliases);
    // Detection reads the finished lookup tables, so it has to come after the loop over the paths.
    index->detectedLanguage = detectLanguages(index->familyLookup);
    index->voices = sortedByNameOrder(voices);
    index->familyNames = sortedByNameOrder(families);
    return Pack(std::move(index));
}

std::optional<QString> Pack::lookup(const QHash<QString, QString>& table, const QString& text) const
{
    auto it = table.constFind(text);
    if (it == table.cend())
        return std::nullopt;
    return it.value();
}

std::optional<QString> Pack::sampleURL(const QString& cue, const QString& family) const
{
    const QString key = family.toLower();
    // A static empty table lets the reference below bind to either branch without copying the
    // family's table. An unknown family then simply finds nothing.
    static const QHash<QString, QString> none;
    auto found = m_index->familyLookup.constFind(key);
    const QHash<QString, QString>& familyLookup = found == m_index->familyLookup.cend() ? none : found.value();
    const QString translated = translatedCueName(cue, familyLanguage(family));

    if (auto aliases = m_index->familyAliases.constFind(key); aliases != m_index->familyAliases.cend() && !aliases->isEmpty()) {
        // Aliases go first, so a family can redirect a cue even if it also has a recording of that
        // name. The cue as asked is tried before its translation here, while the direct search
        // below prefers the translation.
        for (const QString& text : { cue, translated }) {
            auto alias = aliases->constFind(normalizedKey(text));
            if (alias == aliases->cend())
                continue;
            // An alias whose recording is gone does not end the search.
            if (auto file = lookup(familyLookup, normalizedKey(alias.value())))
                return file;
        }
    }
    for (const QString& text : { translated, cue }) {
        if (text.isEmpty())
            continue;
        if (auto file = lookup(familyLookup, normalizedKey(text)))
            return file;
    }
    return std::nullopt;
}

std::vector<CueSample> Pack::cueList(const QString& family) const
{
    std::vector<CueSample> list = m_index->familyCueList.value(family.toLower());
    GuideCueScan::sortCueList(list);
    return list;
}

std::optional<QString> Pack::fileURL(const QString& base) const
{
    if (auto file = lookup(m_index->filesByBase, base))
        return file;
    return lookup(m_index->filesByBaseNorm, normalizedKey(base));
}

QStringList Pack::voiceCandidates(const QString& voice) const
{
    if (voice.isEmpty())
        return voices();
    const QString language = pathLanguage(voice);
    // The voice as given stays first even if the pack does not know it; a match that differs only
    // in case takes the pack's spelling, since fileURL tries exact names first. The other voices
    // of the same language follow as substitutes.
    QString first = voice;
    for (const QString& v : voices())
        if (v.compare(voice, Qt::CaseInsensitive) == 0) {
            first = v;
            break;
        }
    QStringList candidates { first };
    for (const QString& v : voices())
        if (v != first && pathLanguage(v) == language)
            candidates << v;
    return candidates;
}

std::optional<QString> Pack::voiceSampleURL(const QString& fileName, const QString& voice) const
{
    const qsizetype dash = fileName.indexOf(QLatin1String(" - "));
    if (dash < 0)
        return fileURL(fileName);
    const QString cue = fileName.mid(dash + 3);
    const QString translated = translatedCueName(cue, pathLanguage(voice));
    // Both texts are tried for one voice before the next voice gets a turn, so the wanted voice in
    // either wording beats another voice. After that come recordings without a voice prefix.
    for (const QString& candidate : voiceCandidates(voice))
        for (const QString& text : { translated, cue })
            if (!text.isEmpty())
                if (auto file = fileURL(candidate + QStringLiteral(" - ") + text))
                    return file;
    for (const QString& text : { translated, cue })
        if (!text.isEmpty())
            if (auto file = fileURL(text))
                return file;
    // Last comes the name exactly as asked, which may carry a voice that is not among the
    // candidates.
    return fileURL(fileName);
}

QString Pack::familyLanguage(const QString& family) const
{
    const QString named = pathLanguage(family);
    // "en" from the path is not taken as final: the language detected from the family's cues may
    // still replace it, and "en" stands when none was detected. A path that names another language
    // settles it.
    if (named != QLatin1String("en"))
        return named;
    return m_index->detectedLanguage.value(family.toLower(), QStringLiteral("en"));
}

std::vector<CueSample> Pack::sameLanguageFamilyCues(const QString& family, const QString& userLibrary) const
{
    const QString language = familyLanguage(family);
    std::vector<CueSample> cues;
    QSet<QString> seen;
    // The folders come from disk but their cues from the index, so a folder that init did not see
    // adds nothing. Families below "Stock/" are passed over, and seen keeps one file from being
    // listed twice.
    for (const QString& folder : familyFolders(userLibrary)) {
        if (folder.startsWith(QLatin1String("Stock/")) || familyLanguage(folder) != language)
            continue;
        for (const CueSample& cue : cueList(folder))
            if (!seen.contains(cue.url)) {
                seen.insert(cue.url);
                cues.push_back(cue);
            }
    }
    return cues;
}

QHash<QString, QString> Pack::familyAliases(const QString& family) const
{
    return m_index->familyAliases.value(family.toLower());
}

} // namespace GuidePack
