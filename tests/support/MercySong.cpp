/*
 * Builds one fixed song in two matching forms: a Live set assembled with LiveSetBuilder, and a
 * card holding the section map and guide pad names. writeMercy creates the folder, has
 * writeMercySet write the set, then encodes the card next to it. Beats and names are typed
 * separately in the map, locators, section clips and callouts, so moving a section means changing
 * all of them together.
 */
#include "support/MercySong.h"

#include "card/SongCard.h"
#include "support/LiveSetBuilder.h"

#include <QDir>
#include <QFile>

namespace testsupport {

namespace {

// Stores the values as given and derives nothing, so the caller must keep beats and bars in step.
// In 4/4, beat 48 is bar 48 / 4 + 1 = 13, and 48 to 80 is 32 / 4 = 8 bars.
TemplateSongBuilder::MapSection section(const char* name, double beat, double end, int64_t bar, int64_t bars)
{
    TemplateSongBuilder::MapSection m;
    m.name = QString::fromUtf8(name);
    m.beat = beat;
    m.endBeat = end;
    m.bar = bar;
    m.barCount = bars;
    return m;
}

ClipSpec named(double start, double end, const std::string& name)
{
    return ClipSpec::spanning(start, end, name);
}

// A one-beat guide callout playing one pad.
ClipSpec callout(double start, const std::string& name, int key)
{
    ClipSpec c = named(start, start + 1, name);
    c.keyTracks.push_back(KeyTrackSpec { key, { NoteSpec { 0, 1, 100 } } });
    return c;
}

} // namespace

std::vector<TemplateSongBuilder::MapSection> mercyMap()
{
    return { section("Intro", 0, 16, 1, 4), section("Verse", 16, 48, 5, 8), section("Chorus {2x}", 48, 80, 13, 8),
        section("Outro", 80, 96, 21, 4) };
}

QStringList mercyPads()
{
    return { QStringLiteral("INTRO"), QStringLiteral("VERSE"), QStringLiteral("CHORUS"), QStringLiteral("OUTRO"),
        QStringLiteral("ONE"), QStringLiteral("TWO"), QStringLiteral("THREE"), QStringLiteral("FOUR"),
        QStringLiteral("FIVE"), QStringLiteral("SIX") };
}

std::vector<TemplateSongBuilder::ArrangedSection> mercyArrangementI()
{
    std::vector<TemplateSongBuilder::ArrangedSection> sections(5);
    // Slot 2 is left free for the click loop: map entries 0 and 1 go to slots 0 and 1, while 2 and
    // 3 go to slots 3 and 4.
    for (int64_t i = 0; i < 4; ++i)
        sections[size_t(i < 2 ? i : i + 1)].mapIndex = i;
    // The reference points into the vector, so the vector must not grow while the fields below are
    // being set.
    TemplateSongBuilder::ArrangedSection& vamp = sections[2] = TemplateSongBuilder::ArrangedSection::makeClickLoop(4);
    vamp.clickLoopNumerator = 6;
    vamp.clickLoopDenominator = 8;
    vamp.clickLoopCountIn = true;
    vamp.clickLoopCountInBars = 2;
    vamp.clickLoopBPM = 90;
    vamp.clickLoopName = QStringLiteral("Vamp");
    return sections;
}

void writeMercySet(const QString& path)
{
    LiveSetBuilder b;
    b.tempo(120).meter(201);
    b.locator(0, "Mercy {Band / Key: Amaj}")
        .locator(16, "> Verse")
        .locator(48, "> Chorus {2x}")
        .locator(80, "> Outro")
        .locator(96, "SONG END");
    // One level per track, matching the single return track added near the end.
    const std::vector<std::string> send { "1" };

    // The builder keeps references to its tracks valid as more are added, so band.id and
    // guitars.id can still be read later to nest tracks.
    TrackSpec& band = b.group("Band").withSends(send);
    TrackSpec& guitars = b.group("Guitars", band.id).withSends(send);
    ClipSpec gtr = ClipSpec::at(0, 96);
    gtr.name = "Gtr";
    gtr.loopEnd = 96;
    // 48 seconds map to 96 beats, which is 120 BPM.
    gtr.warpMarkers = { { 0, 0 }, { 48, 96 } };
    gtr.path = "/Samples/Gtr.wav";
    b.audio("Gtr", guitars.id).withSends(send).withClip(gtr);
    ClipSpec keys = ClipSpec::at(0, 96);
    keys.name = "Keys";
    keys.warped = false;
    keys.path = "/Samples/Keys.wav";
    b.audio("Keys", band.id).withSends(send).withClip(keys);

    ClipSpec click = ClipSpec::at(0, 96);
    click.name = "4/4 Acc";
    click.loopOn = true;
    // Replaces the loop end of 96 set by at(), so the single note repeats every 4 beats, 24 times
    // over the clip.
    click.loopEnd = 4;
    click.keyTracks.push_back(KeyTrackSpec { 36, { NoteSpec { 0, 0.25, 100 } } });
    b.midi("CLICK").withSends(send).withClip(click);

    b.midi("SECTIONS +CC")
        .withSends(send)
        .withClip(named(0, 16, "Intro"))
        .withClip(named(16, 48, "Verse"))
        .withClip(named(48, 80, "Chorus {2x}"))
        .withClip(named(80, 96, "Outro"));

    // Each callout starts 4 beats, one bar, before its section: 12 for the Verse at 16. Keys
    // follow the order of mercyPads, with VERSE at index 1 on key 37 and CHORUS at index 2 on 38.
    b.midi("+GUIDE")
        .withSends(send)
        .withDevice("DrumGroupDevice")
        .withClip(callout(12, "VERSE", 37))
        .withClip(callout(44, "CHORUS", 38))
        .withClip(callout(76, "OUTRO", 39));

    b.midi("Lyrics +LYRICS")
        .withSends(send)
        .withClip(named(16, 24, "Walking down the line"))
        .withClip(named(46, 49, "[>] Now the chorus"))
        .withClip(named(49, 60, "Mercy on me"));

    ClipSpec tempo = ClipSpec::at(0, 96);
    tempo.name = "120";
    tempo.warpMarkers = { { 0, 0 }, { 48, 96 } };
    b.audio("TEMPO").withSends(send).withClip(tempo);
    b.midi("TIME SIG").withSends(send).withClip(named(0, 96, "4/4"));
    b.midi("SONG TITLE").withSends(send).withClip(named(0, 96, "MERCY"));
    b.returnTrack("A-Reverb").withSends(send);
    b.nextPointeeId(100000);
    b.write(path);
}

MercyFolder writeMercy(const QString& parent, int cardVersion)
{
    MercyFolder f;
    f.folder = QDir(parent).filePath(QStringLiteral("Mercy"));
    // Creating the subfolder also creates the song folder above it, so this has to come before the
    // set and card are written.
    QDir().mkpath(QDir(f.folder).filePath(QStringLiteral("Ableton Project Info")));
    f.setPath = QDir(f.folder).filePath(QStringLiteral("Mercy.als"));
    f.cardPath = QDir(f.folder).filePath(QStringLiteral("Mercy.zelkcore.json"));
    writeMercySet(f.setPath);

    TemplateSongBuilder::SongCard card;
    card.version = cardVersion;
    card.songMap = mercyMap();
    card.guidePads = mercyPads();
    QFile file(f.cardPath);
    if (file.open(QIODevice::WriteOnly))
        file.write(card.encoded().value_or(QByteArray()));
    return f;
}

} // namespace testsupport
