#include "sound/GuideCueScan.h"

#include "foundation/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace GuideCueScan {

void sortCueList(std::vector<GuidePack::CueSample>& cues)
{
    const QCollator collator = tressom::localizedCollator();
    std::stable_sort(cues.begin(), cues.end(),
        [&](const GuidePack::CueSample& a, const GuidePack::CueSample& b) { return collator.compare(a.name, b.name) < 0; });
}

namespace {

bool isGuideStem(const QString& fileName)
{
    static const QSet<QString> extensions { QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("caf") };
    if (fileName.startsWith(QLatin1Char('.')))
        return false;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return extensions.contains(fileName.mid(dot + 1).toLower()) && fileName.left(dot).toLower().contains(QStringLiteral("guide"));
}

// A set lies in a Live project folder when its folder's name ends in " Project" and that folder
// does not sit directly in the file-system root.
bool isInProjectFolder(const QFileInfo& folder)
{
    const QString path = QDir::cleanPath(folder.absoluteFilePath());
    return folder.fileName().endsWith(QStringLiteral(" Project")) && QFileInfo(path).absolutePath() != QStringLiteral("/");
}

QString familyKey(const QString& name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString key = name.trimmed().toUpper();
    key.replace(QLatin1Char('-'), QLatin1Char(' '));
    key.replace(spaces, QStringLiteral(" "));
    return key;
}

} // namespace

std::optional<QString> guideAudioURL(const QString& setPath)
{
    const QFileInfo set(setPath);
    const QString folder = QDir::cleanPath(set.absolutePath());
    const bool inProject = isInProjectFolder(QFileInfo(folder));
    const QString parent = QFileInfo(folder).absolutePath();
    const QString songRoot = inProject ? parent : folder;

    QStringList candidates { QDir(folder).filePath(QStringLiteral("_MultiTracks")) };
    if (inProject)
        candidates << QDir(parent).filePath(QStringLiteral("_MultiTracks"));
    candidates << QDir(songRoot).filePath(QStringLiteral("MultiTracks"));

    for (const QString& candidate : candidates) {
        // Sorted by name, so the same folder always gives the same stem.
        const QDir dir(candidate);
        const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString& entry : entries)
            if (isGuideStem(entry))
                return dir.filePath(entry);
    }
    return std::nullopt;
}

QString bestFamily(const QStringList& cueNames, const QString& currentFamily, const std::optional<QStringList>& families,
    const GuidePack::Pack& pack)
{
    QSet<QString> songKeys;
    for (const QString& name : cueNames)
        if (QString key = familyKey(name); !key.isEmpty())
            songKeys.insert(key);
    if (songKeys.isEmpty())
        return currentFamily;

    auto coverage = [&](const QString& family) {
        QSet<QString> familyKeys;
        for (const GuidePack::CueSample& cue : pack.cueList(family))
            familyKeys.insert(familyKey(cue.name));
        int covered = 0;
        for (const QString& key : songKeys)
            if (familyKeys.contains(key))
                ++covered;
        return covered;
    };

    QStringList list;
    for (const QString& f : families ? *families : pack.familyNames())
        if (!f.isEmpty())
            list << f;
    std::vector<int> covered;
    int best = 0;
    for (const QString& f : list) {
        covered.push_back(coverage(f));
        best = std::max(best, covered.back());
    }
    if (list.isEmpty() || best < 1)
        return currentFamily;
    if (!currentFamily.isEmpty() && coverage(currentFamily) == best)
        return currentFamily;

    QStringList candidates;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (covered[size_t(i)] == best)
            candidates << list.at(i);
    if (candidates.isEmpty())
        return currentFamily;

    auto firstSorted = [](QStringList names) {
        std::stable_sort(names.begin(), names.end(), tressom::unicodeScalarLess);
        return names.first();
    };
    if (qsizetype slash = currentFamily.lastIndexOf(QLatin1Char('/')); slash >= 0) {
        const QString prefix = currentFamily.left(slash);
        if (!prefix.isEmpty()) {
            QStringList sameGroup;
            for (const QString& c : candidates)
                if (c.startsWith(prefix + QLatin1Char('/')))
                    sameGroup << c;
            if (!sameGroup.isEmpty())
                return firstSorted(sameGroup);
        }
    }
    return firstSorted(candidates);
}

} // namespace GuideCueScan
