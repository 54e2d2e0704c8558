/*
 * Builds song folders on disk from a small table held in memory. writeHarborLane holds the table
 * and passes each entry to writeFixtureSong, which makes the folders, writes the stem WAVs, saves
 * the set through LiveSetBuilder and puts the card beside it. One section map feeds both the set's
 * section lane and the card, so those two agree; the locators are a separate list that has to be
 * kept in step with the map by hand.
 */
#include "support/HarborLane.h"

#include "support/LiveSetBuilder.h"
#include "support/TestAudio.h"

#include <QDir>
#include <QFile>

namespace testsupport {

TemplateSongBuilder::MapSection mapSection(const char* name, double beat, double end, int64_t bar, int64_t bars)
{
    TemplateSongBuilder::MapSection m;
    m.name = QString::fromUtf8(name);
    m.beat = beat;
    m.endBeat = end;
    m.bar = bar;
    m.barCount = bars;
    return m;
}

void writeFixtureSong(const QString& songsFolder, const FixtureSong& song, Spelling spelling)
{
    const QDir folder(QDir(songsFolder).filePath(song.folder));
    QDir().mkpath(folder.filePath(QStringLiteral("Ableton Project Info")));
    QDir().mkpath(folder.filePath(QStringLiteral("Samples")));
    // The end of the last section sets the length of every clip and stem, so the map must not be
    // empty. Alpha ends at beat 32 at 120 bpm, which gives 32 * 60 / 120 = 16 seconds.
    const double end = song.map.back().endBeat;
    const double seconds = end * 60.0 / song.bpm;
    LiveSetBuilder b(spelling);
    b.tempo(song.bpm).meter(song.numerator == 3 ? 200 : 201);
    for (const auto& [time, name] : song.locators)
        b.locator(time, name);
    auto& group = b.group(song.title.toStdString());
    for (const char* stem : {"Drums", "Bass"}) {
        const QString wav = folder.filePath(QStringLiteral("Samples/%1.wav").arg(QString::fromUtf8(stem)));
        writeWav(wav, seconds);
        ClipSpec clip = ClipSpec::at(0, end);
        clip.name = stem;
        clip.loopEnd = end;
        // Two markers pin the whole file to the whole song, so the stem keeps its recorded speed
        // at the song's tempo.
        clip.warpMarkers = {{0, 0}, {seconds, end}};
        clip.path = wav.toStdString();
        b.audio(stem, group.id).withClip(clip);
    }
    b.midi("CLICK").withClip(ClipSpec::spanning(0, end, "Click"));
    auto& sections = b.midi("SECTIONS +CC");
    for (const auto& m : song.map)
        sections.withClip(ClipSpec::spanning(m.beat, m.endBeat, m.name.toStdString()));
    b.returnTrack("A-Reverb");
    b.write(folder.filePath(song.title + QStringLiteral(".als")));

    TemplateSongBuilder::SongCard card;
    card.version = 12;
    card.songMap = song.map;
    QFile file(folder.filePath(song.title + QStringLiteral(".zelkcore.json")));
    if (file.open(QIODevice::WriteOnly))
        file.write(card.encoded().value_or(QByteArray()));
}

void writeHarborLane(const QString& songsFolder, Spelling spelling)
{
    // Bars count from 1 and must fit the meter, since nothing derives them from the beats. Charlie
    // has 3 beats a bar, so its Verse from beat 3 to 24 is 7 bars starting at bar 2.
    const std::vector<FixtureSong> fixture{
        {QStringLiteral("Alpha - Harbor Lane - C - 120bpm"), QStringLiteral("Alpha"), 4, 120,
            {mapSection("Intro", 0, 8, 1, 2), mapSection("Verse", 8, 24, 3, 4), mapSection("Outro", 24, 32, 7, 2)},
            {{0, "Alpha {Harbor Lane / Key: C}"}, {8, "> VERSE"}, {24, "> OUTRO"}, {32, "SONG END"}}},
        {QStringLiteral("Bravo - Harbor Lane - D - 90bpm"), QStringLiteral("Bravo"), 4, 90,
            {mapSection("Intro", 0, 8, 1, 2), mapSection("Verse", 8, 24, 3, 4), mapSection("Chorus", 24, 40, 7, 4),
                mapSection("Outro", 40, 48, 11, 2)},
            {{0, "Bravo {Harbor Lane / Key: D}"}, {8, "> VERSE"}, {24, "> CHORUS"}, {40, "> OUTRO"}, {48, "SONG END"}}},
        {QStringLiteral("Charlie - Harbor Lane - E - 100bpm 3:4"), QStringLiteral("Charlie"), 3, 100,
            {mapSection("Intro", 0, 3, 1, 1), mapSection("Verse", 3, 24, 2, 7)},
            {{0, "Charlie {Harbor Lane / Key: E}"}, {3, "> VERSE"}, {24, "SONG END"}}}};
    for (const FixtureSong& song : fixture)
        writeFixtureSong(songsFolder, song, spelling);
}

} // namespace testsupport
