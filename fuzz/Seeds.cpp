// Writes the seed corpora of the fuzz targets from the project's test fixtures:
//   fuzz_seeds <tests/fixtures folder> <corpus folder>
// Each target gets a folder of its own. Sets come gzipped and as plain XML, cards are built from
// the song fixtures, user defaults and folder trees come from their fixtures.
#include "FuzzSupport.h"

#include "setbuild/CardBuild.h"
#include "document/Compression.h"
#include "foundation/UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr qsizetype kMergeSeedBytes = 32 * 1024;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return file.readAll();
}

void put(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// "merger/live11-song.xml" → "merger-live11-song".
QString seedName(const QString& relative)
{
    QString name = relative;
    name.chop(4);
    return name.replace(QLatin1Char('/'), QLatin1Char('-'));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds <fixtures folder> <corpus folder>\n");
        return 2;
    }
    fuzzing::setUpSandbox();
    const QDir fixtures(QFileInfo(QFile::decodeName(argv[1])).absoluteFilePath());
    const QDir out(QFile::decodeName(argv[2]));
    auto folder = [&](const char* target) { return out.filePath(QString::fromUtf8(target)); };

    QStringList sets;
    QDirIterator it(fixtures.path(), { QStringLiteral("*.xml") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        sets << fixtures.relativeFilePath(it.next());
    sets.sort();
    int cards = 0;
    for (const QString& relative : sets) {
        const QByteArray xml = readAll(fixtures.filePath(relative));
        const QString name = seedName(relative);
        put(folder("set_load"), name + QStringLiteral(".als"), tressom::deflateGzip(xml.constData(), size_t(xml.size())));
        put(folder("set_load"), name + QStringLiteral(".xml"), xml);
        put(folder("version_rules"), name + QStringLiteral(".xml"), xml);
        // The merge runs twice a song per input: only the smaller sets keep it quick.
        if (xml.size() <= kMergeSeedBytes)
            put(folder("merge"), name + QStringLiteral(".xml"), xml);

        // The card of every fixture that is a song set.
        fuzzing::clearScratch();
        const QString set = fuzzing::writeScratchGzip(QStringLiteral("Song.als"), std::string_view(xml.constData(), size_t(xml.size())));
        const TemplateSongBuilder::SongCard card = TemplateSongBuilder::buildCard(set);
        if (card.version > 0)
            if (std::optional<QByteArray> bytes = card.encoded()) {
                put(folder("card_decode"), name + QStringLiteral(".json"), *bytes);
                ++cards;
            }
    }

    put(folder("user_defaults"), QStringLiteral("fixture.json"), readAll(fixtures.filePath(QStringLiteral("foundation/user-defaults.json"))));
    {
        // The same types as the store itself writes them.
        const QString path = QDir(fuzzing::scratch()).filePath(QStringLiteral("written.json"));
        tressom::UserDefaults defaults(path);
        defaults.setBool(QStringLiteral("flag"), true);
        defaults.setInteger(QStringLiteral("count"), -9007199254740993LL);
        defaults.setDouble(QStringLiteral("ratio"), 0.1);
        defaults.setDouble(QStringLiteral("unbounded"), -std::numeric_limits<double>::infinity());
        defaults.setString(QStringLiteral("name"), QStringLiteral("Gr\u00fc\u00dfe"));
        defaults.setStringList(QStringLiteral("recent"), { QStringLiteral("/a/b.als"), QString() });
        defaults.setData(QStringLiteral("bookmark"), QByteArray("\x00\x01\xfe", 3));
        put(folder("user_defaults"), QStringLiteral("written.json"), readAll(path));
    }

    // Folder trees: blocks separated by a blank line.
    const QList<QByteArray> trees = readAll(fixtures.filePath(QStringLiteral("library/trees.txt"))).split('\n');
    QByteArray tree;
    int treeCount = 0;
    auto flush = [&] {
        if (!tree.isEmpty())
            put(folder("library_scan"), QStringLiteral("tree-%1.txt").arg(++treeCount), tree);
        tree.clear();
    };
    for (const QByteArray& line : trees) {
        if (line.trimmed().isEmpty()) {
            flush();
            continue;
        }
        tree += line + '\n';
    }
    flush();

    std::printf("seeds: %lld sets, %d cards, %d trees\n", static_cast<long long>(sets.size()), cards, treeCount);
    return cards > 0 && treeCount > 0 ? 0 : 1;
}
