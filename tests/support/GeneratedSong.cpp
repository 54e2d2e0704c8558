/*
 * Writes a complete small Live project to disk: WAV files, the set and its song card. The section
 * layout is first turned into a map of bars and beats, and the locators, meter changes and most
 * clips take their positions from that map. The tracks are described to a LiveSetBuilder, whose
 * XML is then parsed into an ALSDocument, where pitch, devices and the side chain are added before
 * saving. The card receives the same map that is returned, so tests can compare against it.
 */
#include "support/GeneratedSong.h"

#include "card/SongCard.h"
#include "document/ALSDocument.h"
#include "support/TestAudio.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <string>

namespace testsupport {

namespace {

// Beats are quarter notes, and the meter is one number: numerator minus 1, plus 99 times the
// denominator's power of two. For 201 the remainder 3 gives 4 and the quotient 2 gives a
// denominator of 4, so a 4/4 bar has 4 beats; 302 is 6/8 and gives 3.
double barBeats(int liveMeter)
{
    const int numerator = liveMeter % 99 + 1;
    const int denominator = 1 << (liveMeter / 99);
    return numerator * 4.0 / denominator;
}

// A warped clip over [from, to) of a file read at 120 BPM from `offset` seconds.
ClipSpec warpedClip(double from, double to, const QString& file, double offset = 0)
{
    ClipSpec c = ClipSpec::at(from, to - from);
    c.path = file.toStdString();
    // At 120 BPM one second holds two beats, which is also what the warp markers state. An offset
    // of 16 seconds therefore starts the clip at beat 32 of the file.
    c.loopStart = offset * 2;
    c.loopEnd = offset * 2 + (to - from);
    c.warpMarkers = { { 0, 0 }, { 1, 2 } };
    return c;
}

} // namespace

GeneratedSong writeGeneratedSong(const QString& parent, const QString& name, const GeneratedSongOptions& o)
{
    GeneratedSong song;
    song.folder = QDir(parent).filePath(name);
    QDir().mkpath(QDir(song.folder).filePath(QStringLiteral("Ableton Project Info")));
    song.set = QDir(song.folder).filePath(name + QStringLiteral(".als"));
    // The trailing slash is needed, as file names are appended to this text directly.
    const QString samples = QDir(song.folder).filePath(QStringLiteral("Samples/"));

    // Sections of four bars each in their own meter, unless the options give their own.
    std::vector<std::pair<QString, int>> layout = o.sections;
    if (layout.empty())
        layout = { { "Intro", 4 }, { "Verse", 4 }, { "Bridge", 4 }, { "Outro", 4 } };
    // There are four meters to choose from; the fifth and later sections keep the fourth one.
    const auto meterOf = [&](size_t i) { return o.meters[std::min<size_t>(i, 3)]; };
    double beat = 0;
    int64_t bar = 1;
    for (size_t i = 0; i < layout.size(); ++i) {
        TemplateSongBuilder::MapSection s;
        s.name = layout[i].first;
        s.beat = beat;
        s.bar = bar;
        s.barCount = layout[i].second;
        // Start positions are running sums, so each section begins where the last one ended. Four
        // sections of four 4/4 bars start at bars 1, 5, 9 and 13 and at beats 0, 16, 32 and 48,
        // and the song ends at beat 64.
        bar += layout[i].second;
        beat += layout[i].second * barBeats(meterOf(i));
        s.endBeat = beat;
        song.map.push_back(s);
    }
    song.end = beat;
    const size_t count = song.map.size();
    // The length at 120 BPM plus 4 seconds to spare, so full-length clips never run past their
    // file: 64 beats give 36 seconds.
    const double seconds = song.end / 2 + 4;

    LiveSetBuilder b(o.spelling);
    b.tempo(o.tempo);
    for (const auto& [at, bpm] : o.tempoEvents)
        b.tempoEvent(at, bpm);
    b.meter(o.meters[0]);
    // Writes an event only where the meter differs from the section before. Sections past the
    // fourth share its meter and need none.
    for (size_t i = 1; i < std::min<size_t>(count, 4); ++i)
        if (o.meters[i] != o.meters[i - 1])
            b.meterEvent(song.map[i].beat, o.meters[i]);
    for (const auto& [at, locator] : o.extraLocators)
        b.locator(at, locator);
    if (o.marks != GeneratedSongOptions::Marks::none)
        for (const TemplateSongBuilder::MapSection& s : song.map)
            b.locator(s.beat, s.name.toStdString());
    if (o.marks == GeneratedSongOptions::Marks::sectionsAndEnd)
        b.locator(song.end, "SONG END");

    const std::string prefix = name.toStdString() + " ";
    // One closed send per return track, so the list must grow with the returns created further
    // down. With both options set, the two effect returns win.
    const std::vector<std::string> sendOff = o.effectReturns ? std::vector<std::string> { kSendOff, kSendOff }
        : o.returns                                            ? std::vector<std::string> { kSendOff }
                                                               : std::vector<std::string> {};

    if (o.midiClick) {
        ClipSpec click = ClipSpec::at(0, song.end);
        KeyTrackSpec k;
        k.midiKey = 60;
        // One note a beat; the small margin keeps a note from starting on the song's end itself,
        // so 64 beats get notes at 0 to 63.
        for (double t = 0; t < song.end - 1e-9; t += 1)
            k.notes.push_back({ t, 0.25, 100 });
        click.keyTracks = { k };
        b.midi("Click").withSends(sendOff).withClip(click);
    } else {
        const QString click = writeWav(samples + QString::fromStdString(prefix) + "Click.wav", seconds);
        b.audio("Click").withSends(sendOff).withClip(warpedClip(0, song.end, click));
    }

    int64_t group = -1;
    if (o.groups)
        group = b.group("Band").routedTo("AudioOut/Main", "Main", "").withSends(o.returns ? std::vector<std::string> { "1" } : sendOff).id;

    if (o.loopedDrums) {
        const QString drums = writeWav(samples + QString::fromStdString(prefix) + "Drums.wav", 2);
        ClipSpec c = ClipSpec::at(0, song.end);
        c.path = drums.toStdString();
        c.loopOn = true;
        c.loopStart = 0;
        c.loopEnd = 4;
        c.warpMarkers = { { 0, 0 }, { 1, 2 } };
        b.audio("Drums", group).withSends(sendOff).withClip(c);
    } else {
        const QString drums = writeWav(samples + QString::fromStdString(prefix) + "Drums.wav", seconds);
        b.audio("Drums", group).withSends(sendOff).withClip(warpedClip(0, song.end, drums));
    }

    // The bass in two clips split at the third section; the riff from the second section to the
    // fourth (or to the end).
    const QString bass = writeWav(samples + QString::fromStdString(prefix) + "Bass.wav", seconds);
    TrackSpec& bassTrack = b.audio("Bass", group).withSends(o.returns ? std::vector<std::string> { "1" } : sendOff);
    // With fewer than three sections there is no third one to split at, so the middle of the song
    // serves.
    const double split = count > 2 ? song.map[2].beat : song.end / 2;
    bassTrack.withClip(warpedClip(0, split, bass));
    // Half the beat number is the same place in seconds, so the second clip carries on in the file
    // where the first stopped: a split at beat 32 reads from second 16.
    bassTrack.withClip(warpedClip(split, song.end, bass, split / 2));

    const QString guitar = writeWav(samples + QString::fromStdString(prefix) + "Guitar.wav", seconds);
    // A song of one section starts the riff at beat 0; one of fewer than four runs it to the end.
    ClipSpec riff = warpedClip(song.map[std::min<size_t>(1, count - 1)].beat, count > 3 ? song.map[3].beat : song.end, guitar);
    // The pitch step below finds the clip by this name.
    riff.name = "GuitarRiff";
    b.audio("Guitar", group).withSends(o.effectReturns ? std::vector<std::string> { "0.5", kSendOff } : sendOff).withClip(riff);

    if (o.ride) {
        // The ride and vinyl clips stop with the second section, or with the first if it is the
        // only one.
        const double end = song.map[std::min<size_t>(1, count - 1)].endBeat;
        const QString ride = writeWav(samples + QString::fromStdString(prefix) + "Ride.wav", 2);
        ClipSpec loop = ClipSpec::at(0, end);
        loop.name = "RideLoop";
        loop.path = ride.toStdString();
        loop.loopOn = true;
        loop.loopStart = 0;
        loop.loopEnd = 4;
        loop.warpMarkers = { { 0, 0 }, { 1, 2 } };
        b.audio("Ride", group).withSends(sendOff).withClip(loop);
        ClipSpec vinyl = ClipSpec::at(0, end);
        vinyl.name = "VinylCrackle";
        KeyTrackSpec k;
        k.midiKey = 48;
        for (double t = 0; t < end - 1e-9; t += 1)
            k.notes.push_back({ t, 0.5, 80 });
        vinyl.keyTracks = { k };
        b.midi("Vinyl", group).withSends(sendOff).withClip(vinyl);
    }

    if (o.unwarpedLoop) {
        const QString pad = writeWav(samples + QString::fromStdString(prefix) + "Pad.wav", 4);
        ClipSpec c = ClipSpec::at(0, 16);
        c.path = pad.toStdString();
        c.warped = false;
        c.loopOn = true;
        c.loopStart = 0;
        c.loopEnd = 2;
        b.audio("Pad", group).withSends(sendOff).withClip(c);
    }

    ClipSpec keys = ClipSpec::at(0, song.end);
    // One note a bar, on three keys in turn.
    for (int key = 0; key < 3; ++key) {
        KeyTrackSpec k;
        k.midiKey = 60 + key * 2;
        // Splits the song into 16 equal steps and gives every third one to the same key: key 60
        // takes steps 0, 3, 6 and so on, 62 starts at step 1 and 64 at step 2. In a 64-beat song
        // step 3 falls on beat 12.
        for (int bar = key; bar < 16; bar += 3)
            k.notes.push_back({ song.end * bar / 16.0, 1, 90 });
        keys.keyTracks.push_back(k);
    }
    b.midi("Keys", group).withSends(sendOff).withClip(keys);

    // Stays -1 unless the single "Verb" return is made, which keeps the side chain out when there
    // is no such track to name as its source.
    int64_t verb = -1;
    if (o.effectReturns) {
        b.returnTrack("Reverb").withSends(sendOff);
        b.returnTrack("Delay").withSends(sendOff);
    } else if (o.returns) {
        verb = b.returnTrack("Verb").withSends(sendOff).id;
    }

    std::unique_ptr<ALSDocument> document = ALSDocument::fromXMLText(b.xml());
    if (o.guitarPitch != 0) {
        for (XMLElement clip : document->liveSet().descendants("AudioClip"))
            if (clip.value("Name").value_or("") == "GuitarRiff")
                clip.setValue("PitchCoarse", std::to_string(o.guitarPitch));
    }
    if (o.effectReturns)
        for (XMLElement r : document->liveSet().firstChild("Tracks").children("ReturnTrack")) {
            // Matches the device to the return's name, so the two returns created above get one
            // reverb and one delay.
            const std::string device = r.value("Name/EffectiveName") == std::optional<std::string>("Reverb") ? "Reverb" : "Delay";
            r.element("DeviceChain/DeviceChain/Devices").append(document->parseElement(
                "<" + device + " Id=\"0\"><On><Manual Value=\"true\" /></On></" + device + ">"));
        }
    if (o.sideChainFromReturn && verb >= 0) {
        for (XMLElement track : document->liveSet().firstChild("Tracks").children("AudioTrack"))
            if (track.value("Name/EffectiveName") == std::optional<std::string>("Bass")) {
                const std::string id = std::to_string(verb);
                track.element("DeviceChain/DeviceChain/Devices").append(document->parseElement(
                    "<Compressor2 Id=\"0\"><SideChain><OnOff><Manual Value=\"true\" /></OnOff><RoutedInput><Routable>"
                    "<Target Value=\"AudioIn/Track." + id + "/PostFxOut\" /><UpperDisplayString Value=\"Verb\" />"
                    "<LowerDisplayString Value=\"Post FX\" /></Routable></RoutedInput></SideChain></Compressor2>"));
            }
    }
    // Comes after all edits to the document, since the file holds only what was in it at this
    // point.
    document->save(song.set);

    TemplateSongBuilder::SongCard card;
    card.version = 12;
    card.songMap = song.map;
    QFile file(QDir(song.folder).filePath(name + QStringLiteral(".zelkcore.json")));
    if (file.open(QIODevice::WriteOnly))
        file.write(card.encoded().value_or(QByteArray()));
    return song;
}

} // namespace testsupport
