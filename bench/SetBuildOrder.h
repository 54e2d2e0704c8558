#pragma once
// The running order the set-build benchmarks build: the generated songs' cards, their re-cut
// arrangement, and where the gaps, overlaps, click loops and the own title fall. Shared by
// bench_set_build and bench_model_build so both build the same set.
#include "card/SongCard.h"
#include "document/MergeOptions.h"
#include "document/SetItem.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QUrl>
#include <vector>

namespace {

using TemplateSongBuilder::ArrangedSection;

// The generated song's sections (4/4, 256 beats) as its card maps them.
struct CardSection {
    const char* name;
    double beat;
    double end;
};
const CardSection cardSections[] = { { "Intro", 0, 16 }, { "Verse", 16, 80 }, { "Chorus", 80, 144 }, { "Outro", 144, 256 } };

// The set path of generated song i ("Song 01" on), in a song folder of its own with a project
// folder, as a library holds it.
QString benchSongPath(const QString& folder, int i)
{
    const QString title = QStringLiteral("Song %1").arg(i + 1, 2, 10, QLatin1Char('0'));
    const QString songFolder = QDir(folder).filePath(QStringLiteral("Songs/%1 - Bench Band - C - 100bpm").arg(title));
    QDir().mkpath(QDir(songFolder).filePath(QStringLiteral("Ableton Project Info")));
    return QDir(songFolder).filePath(title + QStringLiteral(".als"));
}

void writeCard(const QString& setPath)
{
    TemplateSongBuilder::SongCard card;
    card.version = 12;
    for (const CardSection& c : cardSections) {
        TemplateSongBuilder::MapSection m;
        m.name = QString::fromUtf8(c.name);
        m.beat = c.beat;
        m.endBeat = c.end;
        m.bar = 1 + int64_t(c.beat / 4);
        m.barCount = int64_t((c.end - c.beat) / 4);
        card.songMap.push_back(m);
    }
    QString cardPath = setPath;
    cardPath.replace(QStringLiteral(".als"), QStringLiteral(".zelkcore.json"));
    QFile file(cardPath);
    if (file.open(QIODevice::WriteOnly))
        file.write(card.encoded().value_or(QByteArray()));
}

ArrangedSection clickLoop(const char* name, int64_t bars, int64_t numerator, int64_t denominator, double bpm)
{
    ArrangedSection loop = ArrangedSection::makeClickLoop(bars);
    loop.clickLoopNumerator = numerator;
    loop.clickLoopDenominator = denominator;
    loop.clickLoopBPM = bpm;
    loop.clickLoopName = QString::fromUtf8(name);
    return loop;
}

// Intro, Chorus, Verse, Outro.
std::vector<ArrangedSection> liveEdit()
{
    std::vector<ArrangedSection> sections;
    for (int64_t index : { 0, 2, 1, 3 }) {
        ArrangedSection section;
        section.mapIndex = index;
        sections.push_back(section);
    }
    return sections;
}

// Songs every third after a one-bar overlap with a crossfade, the others after a one-bar gap;
// songs 4, 11 and 18 re-cut; click loops after songs 6 and 15; song 2 with its own title.
std::vector<SetItem> benchRunningOrder(const std::vector<Song>& songs)
{
    std::vector<SetItem> items;
    for (size_t i = 0; i < songs.size(); ++i) {
        const bool arranged = i == 3 || i == 10 || i == 17;
        const SongTransition transition = i % 3 == 2 ? SongTransition::overlap(1, true) : SongTransition::gap(1);
        items.emplace_back(songs[i], 0, transition, arranged ? QStringLiteral("Live Edit") : QString(),
            arranged ? liveEdit() : std::vector<ArrangedSection>(), false, std::nullopt);
        if (i == 1)
            items.back().titleOverride = QStringLiteral("Second Song");
        if (i == 5 || i == 14) {
            const ArrangedSection loop = i == 5 ? clickLoop("Vamp", 4, 6, 8, 90) : clickLoop("Break", 2, 4, 4, 110);
            items.push_back(SetItem::makeClickLoop(loop, QUuid::createUuid()));
        }
    }
    return items;
}

// The options the set-build benchmarks build with: the standard outputs on their template.
MergeOptions benchMergeOptions(const QString& templatePath)
{
    MergeOptions o(QString(), OutputRouting::standard(), false, false, std::nullopt, false, {}, false, {}, {}, {}, {}, {},
        std::nullopt, {}, {}, false, false, true, false);
    o.setTemplate = templatePath;
    return o;
}

// The generated songs' sets as library songs, each a song of its own.
std::vector<Song> benchLibrary(const std::vector<QString>& songs)
{
    std::vector<Song> library;
    for (size_t i = 0; i < songs.size(); ++i) {
        const QString title = QStringLiteral("Song %1").arg(i + 1);
        library.emplace_back(QUrl::fromLocalFile(songs[i]), title + QStringLiteral(" - Bench Band - C - 100bpm"), title,
            QStringLiteral("Bench Band"), MusicalKey::parse(QStringLiteral("C")));
    }
    return library;
}

// The bench running order of the generated songs' sets.
std::vector<SetItem> benchRunningOrderOfSets(const std::vector<QString>& songs)
{
    return benchRunningOrder(benchLibrary(songs));
}

} // namespace
