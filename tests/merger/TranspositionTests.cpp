// Transposition: key names and tags, the no-shift test, MIDI notes, clip pitch with the warping
// it needs, the AUPitch device, and the base set as the first song.
#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "foundation/Numbers.h"
#include "merger/AUPitch.h"
#include "merger/MergePasses.h"
#include "merger/Transposition.h"
#include "support/LiveSetBuilder.h"
#include "support/TrackLookups.h"

#include <QByteArray>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <sstream>

using namespace ALSMerger;
using namespace testsupport;

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

std::vector<XMLElement> tracksOf(const ALSDocument& doc)
{
    return doc.liveSet().firstChild("Tracks").childElements();
}

XMLElement firstAudioClip(const XMLElement& track)
{
    return track.firstDescendant("AudioClip");
}

// (SecTime, BeatTime) of the clip's markers.
std::vector<std::pair<std::string, std::string>> warpMarkerTimes(const XMLElement& clip)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const XMLElement& m : clip.firstChild("WarpMarkers").children("WarpMarker"))
        out.emplace_back(m.attributeValue("SecTime").value_or("?"), m.attributeValue("BeatTime").value_or("?"));
    return out;
}

std::vector<std::string> warpMarkerIds(const XMLElement& clip)
{
    std::vector<std::string> out;
    for (const XMLElement& m : clip.firstChild("WarpMarkers").children("WarpMarker"))
        out.push_back(m.attributeValue("Id").value_or("?"));
    return out;
}

ClipSpec keyClip(std::vector<int> keys)
{
    ClipSpec c = ClipSpec::at(0, 4);
    for (int k : keys)
        c.keyTracks.push_back({ k, { { 0, 1, 100 } } });
    return c;
}

EventList tempoAt120()
{
    return { { initialEventTime, "120" } };
}

FreshIdSupplier supplierOn(int64_t& counter)
{
    return [&counter] { return nextId(counter); };
}

XMLElement pitchParameter(const XMLElement& device)
{
    XMLElement found;
    device.forEachDescendant("PluginFloatParameter", [&](const XMLElement& p) {
        if (p.value("ParameterName") == "Pitch")
            found = p;
    });
    return found;
}

float centsInState(const XMLElement& device)
{
    const auto bytes = bytesFromHex(device.firstDescendant("Buffer").text());
    if (!bytes)
        return -1;
    const std::string plist = bytes->toStdString();
    const size_t open = plist.find("<data>") + 6;
    const QByteArray block = QByteArray::fromBase64(QByteArray::fromStdString(plist.substr(open, plist.find("</data>") - open)));
    if (block.size() < 28)
        return -1;
    const uint32_t bits = qFromBigEndian<uint32_t>(block.constData() + 24);
    float cents;
    std::memcpy(&cents, &bits, sizeof cents);
    return cents;
}

} // namespace

TEST(TransposeKey, RootsAccidentalsAndRest)
{
    struct Case {
        const char* key;
        int64_t semitones;
        const char* expected;
    };
    const Case cases[] = {
        { "Am", 2, "Bm" },
        { "F#m", 1, "Gm" },
        { "Bb", 2, "C" },
        { "E", 1, "F" },
        { "Ab", -1, "G" },
        { "C", -1, "B" },
        // A natural root moved up is written with flats; a sharp root with sharps.
        { "C", 1, "Db" },
        { "A", 1, "Bb" },
        { "C#", 1, "D" },
        { "C#", 2, "D#" },
        { "a minor", 3, "C minor" },
        { "Bb dorian", -12, "Bb dorian" },
        // Leading spaces go; only spaces, an unknown root and the empty text stay as they are.
        { "  G", 2, "A" },
        { "   ", 2, "   " },
        { "H", 2, "H" },
        { " H", 2, " H" },
        { "", 2, "" },
        // Only "#" is a sharp, only a lower-case "b" a flat.
        { "F\u266F", 1, "Gb\u266F" },
        { "EB", 1, "FB" },
        // Any count is taken mod 12, without overflow.
        { "Am", 1000, "Dbm" },
        { "Am", -1000, "Fm" },
        { "C", kMax, "G" },
        { "C", kMin, "E" },
        { "B", kMin + 1, "E" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(transposeKey(QString::fromUtf8(c.key), c.semitones), QString::fromUtf8(c.expected)) << c.key << " " << c.semitones;
}

TEST(TransposeKey, TagsInText)
{
    EXPECT_EQ(transposeKeyTags(QStringLiteral("Song A {Key: Am} / Key: C"), 2), QStringLiteral("Song A {Key: Bm} / Key: D"));
    // The key ends before trailing spaces, "}" and "/"; the spaces after "Key:" are kept.
    EXPECT_EQ(transposeKeyTags(QStringLiteral("{Key:  F#m }"), 1), QStringLiteral("{Key:  Gm }"));
    EXPECT_EQ(transposeKeyTags(QStringLiteral("Key: Bb minor/Verse"), 2), QStringLiteral("Key: C minor/Verse"));
    for (const char* unchanged : { "Key:", "Key:   ", "{Key:}", "key: Am", "Verse" })
        EXPECT_EQ(transposeKeyTags(QString::fromUtf8(unchanged), 2), QString::fromUtf8(unchanged)) << unchanged;

    std::unique_ptr<ALSDocument> doc = LiveSetBuilder().locator(0, "Intro {Key: Am}").locator(8, "Verse").document();
    std::vector<XMLElement> locators = doc->liveSet().element("Locators/Locators").children("Locator");
    XMLElement bare = doc->liveSet().element("Locators/Locators").addChild("Locator");
    bare.addChild("Name");
    locators.push_back(bare);
    transposeLocatorKeys(locators, 0);
    EXPECT_EQ(locators[0].value("Name"), "Intro {Key: Am}");
    transposeLocatorKeys(locators, 2);
    EXPECT_EQ(locators[0].value("Name"), "Intro {Key: Bm}");
    EXPECT_EQ(locators[1].value("Name"), "Verse");
    EXPECT_FALSE(locators[2].firstChild("Name").attributeValue("Value"));
}

TEST(NoShiftName, LettersRunTogether)
{
    for (const char* name : { "Bass [noshift]", "[No Shift]", "no-shift", "NOSHIFT", "Piano Shift", "Pad (no_shift) 2", "Ñoño noshift" })
        EXPECT_TRUE(isNoShiftName(QString::fromUtf8(name))) << name;
    for (const char* name : { "Keys", "Shift", "No Shuffle", "" })
        EXPECT_FALSE(isNoShiftName(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(isNoShiftName(std::nullopt));
}

// Notes move and pile up at the ends; audio clips get the clip pitch (added to their own) and are
// warped; no-shift, click, guide and kept tracks stay.
TEST(TransposeTracks, NotesClipPitchAndTracksThatStay)
{
    LiveSetBuilder b;
    b.midi("Keys").withClip(keyClip({ 60, 127, 0, 126, 1 }));
    b.midi("Bass [noshift]").withClip(keyClip({ 60 }));
    b.audio("GUIDE").withClip(ClipSpec::at(0, 4));
    b.midi("Click Track").withClip(keyClip({ 60 }));
    b.midi("Piano Shift").withClip(keyClip({ 60 }));
    b.midi("Strings").withClip(keyClip({ 60 }));
    b.audio("Pad").withClip(ClipSpec::at(0, 4));
    std::unique_ptr<ALSDocument> doc = b.document();
    XMLElement pad = firstAudioClip(trackNamed(*doc, "Pad"));
    pad.firstChild("PitchCoarse").setAttribute("Value", "1");
    const std::string before = doc->xmlText();

    int64_t counter = idCounterStart;
    transposeTracks(tracksOf(*doc), 0, tempoAt120(), false, supplierOn(counter), counter, {});
    EXPECT_EQ(doc->xmlText(), before);

    transposeTracks(tracksOf(*doc), 2, tempoAt120(), false, supplierOn(counter), counter, { QStringLiteral("Strings") });
    EXPECT_EQ(midiKeys(trackNamed(*doc, "Keys")), (std::vector<std::string> { "62", "127", "2", "127", "3" }));
    for (const char* kept : { "Bass [noshift]", "Click Track", "Piano Shift", "Strings" })
        EXPECT_EQ(midiKeys(trackNamed(*doc, kept)), (std::vector<std::string> { "60" })) << kept;
    EXPECT_EQ(firstAudioClip(trackNamed(*doc, "GUIDE")).value("PitchCoarse"), "0");
    EXPECT_EQ(firstAudioClip(trackNamed(*doc, "GUIDE")).value("WarpMode"), "0");
    EXPECT_EQ(pad.value("PitchCoarse"), "3");
    EXPECT_EQ(pad.value("WarpMode"), "4");
    EXPECT_EQ(pad.value("IsWarped"), "true");
    EXPECT_EQ(counter, idCounterStart);

    // Down again, and by counts far past the keyboard: notes clamp, nothing overflows.
    transposeTracks(tracksOf(*doc), -5, tempoAt120(), false, {}, counter, {});
    EXPECT_EQ(midiKeys(trackNamed(*doc, "Keys")), (std::vector<std::string> { "57", "122", "0", "122", "0" }));
    for (const int64_t far : { int64_t(1000), kMax }) {
        transposeTracks(tracksOf(*doc), far, std::nullopt, false, {}, counter, {});
        EXPECT_EQ(midiKeys(trackNamed(*doc, "Keys")), (std::vector<std::string> { "127", "127", "127", "127", "127" }));
        transposeTracks(tracksOf(*doc), -far, std::nullopt, false, {}, counter, {});
        EXPECT_EQ(midiKeys(trackNamed(*doc, "Keys")), (std::vector<std::string> { "0", "0", "0", "0", "0" }));
    }
    transposeTracks(tracksOf(*doc), kMin, std::nullopt, false, {}, counter, {});
    EXPECT_EQ(midiKeys(trackNamed(*doc, "Keys")).front(), "0");
    // A key that does not read as a whole number is left as it is.
    trackNamed(*doc, "Keys").firstDescendant("MidiKey").setAttribute("Value", "6e1");
    transposeTracks(tracksOf(*doc), 3, std::nullopt, false, {}, counter, {});
    EXPECT_EQ(midiKeys(trackNamed(*doc, "Keys")), (std::vector<std::string> { "6e1", "3", "3", "3", "3" }));
}

// A clip its producer pitched keeps that interval to the rest of the song: its pitch is its own
// plus the transposition, within Live's ±48, its fine tuning untouched. A clamp is reported once
// per track and sum, in the words of the build report.
TEST(TransposeTracks, ClipPitchAddsToTheProducersWithinLivesRange)
{
    struct Case {
        const char* own; // nullptr: the clip has no PitchCoarse
        int64_t semitones;
        const char* expected;
        std::optional<std::pair<int64_t, int>> clamp; // (sum asked for, value set)
    };
    const Case cases[] = {
        { "7", 2, "9", std::nullopt },
        { "7", -5, "2", std::nullopt },
        { "-12", 12, "0", std::nullopt },
        { "45", 5, "48", std::pair<int64_t, int> { 50, 48 } },
        { "-45", -5, "-48", std::pair<int64_t, int> { -50, -48 } },
        { "48", -96, "-48", std::nullopt },
        { "7.0", 2, "9", std::nullopt },
        // An unreadable or missing own pitch counts as none.
        { "seven", 2, "2", std::nullopt },
        { "nan", -3, "-3", std::nullopt },
        { nullptr, 2, "2", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.own ? c.own : "(none)") + " " + std::to_string(c.semitones));
        LiveSetBuilder b;
        b.audio("Guitar").withClip(ClipSpec::at(0, 4)).withClip(ClipSpec::at(4, 4));
        std::unique_ptr<ALSDocument> doc = b.document();
        const std::vector<XMLElement> clips = trackNamed(*doc, "Guitar").descendants("AudioClip");
        ASSERT_EQ(clips.size(), 2u);
        for (const XMLElement& clip : clips) {
            XMLElement coarse = clip.firstChild("PitchCoarse");
            if (c.own)
                coarse.setAttribute("Value", c.own);
            else
                clip.node().remove_child(coarse.node());
            clip.firstChild("PitchFine").setAttribute("Value", "-25");
        }
        int64_t counter = idCounterStart;
        const std::vector<PitchClamp> clamps = transposeTracks(tracksOf(*doc), c.semitones, tempoAt120(), false, {}, counter, {});
        for (const XMLElement& clip : clips) {
            EXPECT_EQ(clip.value("PitchCoarse"), c.expected);
            EXPECT_EQ(clip.value("PitchFine"), "-25");
        }
        // Both clips clamp alike: one line for the track.
        ASSERT_EQ(clamps.size(), c.clamp ? 1u : 0u);
        if (c.clamp) {
            EXPECT_EQ(clamps[0].track, QStringLiteral("Guitar"));
            EXPECT_TRUE(clamps[0].wanted == c.clamp->first);
            EXPECT_EQ(clamps[0].set, c.clamp->second);
        }
    }

    // Far counts neither overflow nor leave the range, and the sum is reported as it was asked.
    LiveSetBuilder b;
    b.audio("Guitar").withClip(ClipSpec::at(0, 4));
    std::unique_ptr<ALSDocument> doc = b.document();
    firstAudioClip(trackNamed(*doc, "Guitar")).firstChild("PitchCoarse").setAttribute("Value", "7");
    int64_t counter = idCounterStart;
    std::vector<PitchClamp> clamps = transposeTracks(tracksOf(*doc), kMax, std::nullopt, false, {}, counter, {});
    EXPECT_EQ(firstAudioClip(trackNamed(*doc, "Guitar")).value("PitchCoarse"), "48");
    ASSERT_EQ(clamps.size(), 1u);
    EXPECT_EQ(pitchClampWarning(clamps[0], QStringLiteral("Song")),
        QStringLiteral("Guitar in Song: +9223372036854775814 semitones is beyond Live's range; set to +48"));
    clamps = transposeTracks(tracksOf(*doc), kMin, std::nullopt, false, {}, counter, {});
    EXPECT_EQ(firstAudioClip(trackNamed(*doc, "Guitar")).value("PitchCoarse"), "-48");
    ASSERT_EQ(clamps.size(), 1u);
    EXPECT_EQ(pitchClampWarning(clamps[0], QStringLiteral("Song")),
        QStringLiteral("Guitar in Song: -9223372036854775760 semitones is beyond Live's range; set to -48"));

    EXPECT_EQ(pitchClampWarning({ QStringLiteral("Guitar"), 50, 48 }, QStringLiteral("Mercy")),
        QStringLiteral("Guitar in Mercy: +50 semitones is beyond Live's range; set to +48"));
    EXPECT_EQ(pitchClampWarning({ QStringLiteral("Bass"), -50, -48 }, QStringLiteral("Mercy")),
        QStringLiteral("Bass in Mercy: -50 semitones is beyond Live's range; set to -48"));
}

TEST(WarpForPitchShift, UnwarpedClipFollowsTheTempo)
{
    // An unwarped 30 s sample (loop 2.5 to 32.5 seconds) at a constant 120 BPM.
    LiveSetBuilder b;
    ClipSpec spec = ClipSpec::at(8, 30);
    spec.warped = false;
    spec.loopStart = 2.5;
    spec.loopEnd = 32.5;
    b.audio("Pad").withClip(spec);
    std::unique_ptr<ALSDocument> doc = b.document();
    XMLElement clip = firstAudioClip(trackNamed(*doc, "Pad"));
    warpForPitchShift(clip, TempoPoints { { 0, 120 } });
    EXPECT_EQ(warpMarkerTimes(clip), (std::vector<std::pair<std::string, std::string>> { { "0.0", "0.0" }, { "30.0", "60.0" } }));
    EXPECT_EQ(warpMarkerIds(clip), (std::vector<std::string> { "0", "1" }));
    EXPECT_EQ(clip.value("CurrentStart"), "8");
    EXPECT_EQ(clip.value("CurrentEnd"), "68.0");
    EXPECT_EQ(clip.value("Loop/LoopEnd"), "60.0");
    EXPECT_EQ(clip.value("Loop/HiddenLoopEnd"), "60.0");
    EXPECT_EQ(clip.value("IsWarped"), "true");
    EXPECT_EQ(clip.value("WarpMode"), "4");
    EXPECT_EQ(clip.attributeValue(nativeWarpMark), "2.5");

    // A tempo change: 16 s up to beat 32 at 120, the remaining 44 s at 60 BPM.
    LiveSetBuilder c;
    ClipSpec minute = ClipSpec::at(0, 60);
    minute.warped = false;
    minute.loopEnd = 60;
    c.audio("Pad").withClip(minute);
    doc = c.document();
    clip = firstAudioClip(trackNamed(*doc, "Pad"));
    warpForPitchShift(clip, tempoPoints({ { initialEventTime, "120" }, { 32, "60" } }));
    EXPECT_EQ(warpMarkerTimes(clip), (std::vector<std::pair<std::string, std::string>> { { "0.0", "0.0" }, { "16.0", "32.0" }, { "60.0", "76.0" } }));
    EXPECT_EQ(clip.attributeValue(nativeWarpMark), "0");

    // A last tempo of 0 counts as 1 BPM, as every earlier one does: the beats keep rising.
    doc = c.document();
    clip = firstAudioClip(trackNamed(*doc, "Pad"));
    warpForPitchShift(clip, tempoPoints({ { initialEventTime, "120" }, { 32, "0" } }));
    const auto laid = warpMarkerTimes(clip);
    ASSERT_EQ(laid.size(), 3u);
    EXPECT_EQ(laid[2].first, "60.0");
    EXPECT_GT(tressom::parseDouble(laid[2].second).value_or(0), 32.0);
}

TEST(WarpForPitchShift, ClipsThatStayAsTheyAre)
{
    // A warped clip keeps its markers and gets no mark.
    LiveSetBuilder b;
    ClipSpec warped = ClipSpec::at(0, 8);
    warped.warpMarkers = { { 0, 0 }, { 2, 4 } };
    b.audio("Warped").withClip(warped);
    // An unwarped clip whose markers reach half its length is made warped as it is.
    ClipSpec reaching = ClipSpec::at(0, 8);
    reaching.warped = false;
    reaching.warpMarkers = { { 0, 0 }, { 1, 4 } };
    b.audio("Reaching").withClip(reaching);
    // Without tempo points every unwarped clip is made warped as it is.
    ClipSpec bare = ClipSpec::at(0, 8);
    bare.warped = false;
    b.audio("Bare").withClip(bare);
    std::unique_ptr<ALSDocument> doc = b.document();

    const auto check = [&](const char* name, const std::optional<TempoPoints>& points, bool marked) {
        XMLElement clip = firstAudioClip(trackNamed(*doc, name));
        const auto markersBefore = warpMarkerTimes(clip);
        warpForPitchShift(clip, points);
        EXPECT_EQ(warpMarkerTimes(clip), markersBefore) << name;
        EXPECT_EQ(clip.value("IsWarped"), "true") << name;
        EXPECT_EQ(clip.value("WarpMode"), "4") << name;
        EXPECT_EQ(clip.value("CurrentEnd"), "8") << name;
        EXPECT_EQ(clip.attributeValue(nativeWarpMark).has_value(), marked) << name;
    };
    check("Warped", TempoPoints { { 0, 120 } }, false);
    check("Reaching", TempoPoints { { 0, 120 } }, true);
    check("Bare", std::nullopt, true);
}

// An unwarped clip looping 6 s of its sample (from second 1.2, entered at second 3) over 64 beats
// at 100 BPM: its loop becomes beats at that tempo and its span stays, whether its own markers
// reach half its span or not. Over one pass (10 beats) it is laid out as any other clip.
TEST(WarpForPitchShift, LoopingUnwarpedClipKeepsItsLoop)
{
    struct Case {
        const char* what;
        double end;
        std::vector<WarpMarkerSpec> own;
        std::optional<TempoPoints> points;
        std::vector<std::pair<std::string, std::string>> markers;
        const char* currentEnd;
        const char* loopEnd;
    };
    const TempoPoints at100 { { 0, 100 } };
    const Case cases[] = {
        { "no markers", 64, {}, at100, { { "0.0", "0.0" }, { "7.2", "12.0" } }, "64", "12.0" },
        { "markers reaching half its span", 64, { { 0, 0 }, { 20, 40 } }, at100, { { "0.0", "0.0" }, { "7.2", "12.0" } }, "64", "12.0" },
        { "no tempo points: 120 BPM", 64, {}, std::nullopt, { { "0.0", "0.0" }, { "7.2", "14.4" } }, "64", "14.4" },
        { "one pass", 10, {}, at100, { { "0.0", "0.0" }, { "6.0", "10.0" } }, "10.0", "10.0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveSetBuilder b;
        ClipSpec spec = ClipSpec::at(0, c.end);
        spec.warped = false;
        spec.loopOn = true;
        spec.loopStart = 1.2;
        spec.loopEnd = 7.2;
        spec.warpMarkers = c.own;
        b.audio("Drums").withClip(spec);
        std::unique_ptr<ALSDocument> doc = b.document();
        XMLElement clip = firstAudioClip(trackNamed(*doc, "Drums"));
        clip.element("Loop/StartRelative").setAttribute("Value", "1.8");
        warpForPitchShift(clip, c.points);
        EXPECT_EQ(warpMarkerTimes(clip), c.markers);
        EXPECT_EQ(clip.value("IsWarped"), "true");
        EXPECT_EQ(clip.value("WarpMode"), "4");
        EXPECT_EQ(clip.value("CurrentEnd"), c.currentEnd);
        EXPECT_EQ(clip.value("Loop/LoopOn"), "true");
        EXPECT_EQ(clip.value("Loop/LoopEnd"), c.loopEnd);
        EXPECT_EQ(clip.attributeValue(nativeWarpMark), "1.2");
        if (std::string(c.currentEnd) == "64") {
            const double beatsPerSecond = c.points ? 100.0 / 60 : 2;
            const std::vector<std::pair<const char*, double>> inSeconds { { "Loop/LoopStart", 1.2 },
                { "Loop/HiddenLoopStart", 1.2 }, { "Loop/StartRelative", 1.8 }, { "Loop/OutMarker", 7.2 }, { "Loop/HiddenLoopEnd", 7.2 } };
            for (const auto& [name, seconds] : inSeconds)
                EXPECT_NEAR(tressom::parseDouble(clip.value(name).value_or("")).value_or(-1), seconds * beatsPerSecond, 1e-9) << name;
        }
    }
}

// Text that is no finite number counts as missing: no NaN or infinity reaches a time or marker.
TEST(WarpForPitchShift, UnreadableNumbers)
{
    struct Case {
        const char* start;
        const char* end;
        const char* loopStart;
        const char* loopEnd;
        std::vector<std::pair<std::string, std::string>> markers;
        const char* currentEnd;
    };
    const Case cases[] = {
        // The loop length does not read: the span CurrentEnd − CurrentStart is the length.
        { "4", "14", "0", "nan", { { "0.0", "0.0" }, { "10.0", "20.0" } }, "24.0" },
        { "4", "14", "0", "1e999", { { "0.0", "0.0" }, { "10.0", "20.0" } }, "24.0" },
        // An unreadable loop start counts as 0.
        { "4", "14", " 4", "6", { { "0.0", "0.0" }, { "6.0", "12.0" } }, "16.0" },
        // An unreadable start counts as 0; an unreadable end as the start.
        { "inf", "14", "0", "6", { { "0.0", "0.0" }, { "6.0", "12.0" } }, "12.0" },
        // Nothing to lay out under one tempo: no single marker, the clip is only made warped.
        { "4", "4", "0", "nan", {}, "4" },
        { "4", "nan", "0", "0", {}, "nan" },
    };
    for (const Case& c : cases) {
        LiveSetBuilder b;
        ClipSpec spec = ClipSpec::at(0, 8);
        spec.warped = false;
        b.audio("Pad").withClip(spec);
        std::unique_ptr<ALSDocument> doc = b.document();
        XMLElement clip = firstAudioClip(trackNamed(*doc, "Pad"));
        clip.firstChild("CurrentStart").setAttribute("Value", c.start);
        clip.firstChild("CurrentEnd").setAttribute("Value", c.end);
        clip.element("Loop/LoopStart").setAttribute("Value", c.loopStart);
        clip.element("Loop/LoopEnd").setAttribute("Value", c.loopEnd);
        warpForPitchShift(clip, TempoPoints { { 0, 120 } });
        EXPECT_EQ(warpMarkerTimes(clip), c.markers) << c.start << " " << c.end << " " << c.loopStart << " " << c.loopEnd;
        EXPECT_EQ(clip.value("CurrentEnd"), c.currentEnd) << c.start << " " << c.end;
        EXPECT_EQ(clip.attributeValue(nativeWarpMark), c.loopStart);
    }
}

TEST(WarpForPitchShift, LoopSeconds)
{
    std::unique_ptr<ALSDocument> doc = ALSDocument::fromXMLText(
        "<Clips>"
        "<AudioClip><Loop><LoopStart Value=\"2\"/><LoopEnd Value=\"30\"/></Loop></AudioClip>"
        "<AudioClip><Loop><LoopStart Value=\"x\"/><LoopEnd Value=\"30\"/></Loop></AudioClip>"
        "<AudioClip><Loop><LoopStart Value=\"2\"/><LoopEnd Value=\"nan\"/></Loop></AudioClip>"
        "<AudioClip><Loop><LoopStart Value=\"30\"/><LoopEnd Value=\"30\"/></Loop></AudioClip>"
        "<AudioClip><Loop><LoopStart Value=\"2\"/></Loop></AudioClip>"
        "<AudioClip/>"
        "</Clips>");
    const std::vector<XMLElement> clips = doc->root().childElements();
    const std::vector<std::optional<double>> expected { 28.0, 30.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt };
    for (size_t i = 0; i < clips.size(); ++i)
        EXPECT_EQ(clipLoopSeconds(clips[i]), expected[i]) << i;
}

// With the AUPitch method every audio track gets one device after its own, set to the interval,
// with fresh Ids; clips keep their pitch and warping, MIDI notes still move.
TEST(TransposeTracks, AUPitchDeviceOnEachAudioTrack)
{
    ASSERT_TRUE(auPitchTemplate()) << "the core resources are not laid out";
    LiveSetBuilder b;
    b.audio("Gtr").withDevice("Eq8").withClip(ClipSpec::at(0, 8));
    ClipSpec unwarped = ClipSpec::at(0, 8);
    unwarped.warped = false;
    b.audio("Vox").withClip(unwarped);
    b.midi("Keys").withClip(keyClip({ 60 }));
    b.audio("Click");
    std::unique_ptr<ALSDocument> doc = b.document();
    const std::string gtrClipBefore = [&] {
        pugi::xml_document copy;
        copy.append_copy(firstAudioClip(trackNamed(*doc, "Gtr")).node());
        std::ostringstream out;
        copy.save(out);
        return out.str();
    }();

    int64_t counter = idCounterStart;
    transposeTracks(tracksOf(*doc), 2, tempoAt120(), true, supplierOn(counter), counter, {});

    std::set<std::string> ids;
    for (const char* name : { "Gtr", "Vox" }) {
        const std::vector<XMLElement> devices = trackNamed(*doc, name).element("DeviceChain/DeviceChain/Devices").childElements();
        ASSERT_FALSE(devices.empty()) << name;
        const XMLElement device = devices.back();
        EXPECT_TRUE(device.is("AuPluginDevice") || device.is("PluginDevice")) << name;
        EXPECT_EQ(pitchParameter(device).value("ParameterValue/Manual"), "0.5416666666666666") << name;
        EXPECT_EQ(centsInState(device), 200.0f) << name;
        const auto fresh = [&](const XMLElement& e) {
            const std::string id = e.attributeValue("Id").value_or("0");
            if (id == "0")
                return;
            EXPECT_GT(tressom::parseInt64(id).value_or(0), idCounterStart) << name << " " << e.name();
            EXPECT_TRUE(ids.insert(id).second) << "Id " << id << " given twice";
        };
        fresh(device);
        device.forEachElement(fresh);
    }
    EXPECT_FALSE(ids.empty());
    EXPECT_EQ(trackNamed(*doc, "Gtr").element("DeviceChain/DeviceChain/Devices").childElements().front().name(), std::string("Eq8"));
    EXPECT_EQ(trackNamed(*doc, "Gtr").element("DeviceChain/DeviceChain/Devices").childElements().size(), 2u);
    EXPECT_EQ(counter, idCounterStart + int64_t(ids.size()));
    // The clips are untouched: no clip pitch, no warping, no mark.
    {
        pugi::xml_document copy;
        copy.append_copy(firstAudioClip(trackNamed(*doc, "Gtr")).node());
        std::ostringstream out;
        copy.save(out);
        EXPECT_EQ(out.str(), gtrClipBefore);
    }
    const XMLElement vox = firstAudioClip(trackNamed(*doc, "Vox"));
    EXPECT_EQ(vox.value("IsWarped"), "false");
    EXPECT_FALSE(vox.attributeValue(nativeWarpMark));
    // MIDI tracks are shifted by note and get no device; click tracks get nothing.
    EXPECT_EQ(midiKeys(trackNamed(*doc, "Keys")), (std::vector<std::string> { "62" }));
    EXPECT_TRUE(trackNamed(*doc, "Keys").element("DeviceChain/DeviceChain/Devices").childElements().empty());
    EXPECT_TRUE(trackNamed(*doc, "Click").element("DeviceChain/DeviceChain/Devices").childElements().empty());

    // Without a supplier no device is added.
    std::unique_ptr<ALSDocument> again = b.document();
    transposeTracks(tracksOf(*again), 2, tempoAt120(), true, {}, counter, {});
    EXPECT_EQ(trackNamed(*again, "Gtr").element("DeviceChain/DeviceChain/Devices").childElements().size(), 1u);
}

// The device's two pitch values agree at every count: clamped to two octaves either way.
TEST(AUPitchDevice, ClampedParameterAndState)
{
    ASSERT_TRUE(auPitchTemplate()) << "the core resources are not laid out";
    struct Case {
        int64_t semitones;
        const char* parameter;
        float cents;
    };
    const Case cases[] = {
        { 2, "0.5416666666666666", 200.0f },
        { -24, "0.0", -2400.0f },
        { 30, "1.0", 2400.0f },
        { -1000, "0.0", -2400.0f },
        { kMax, "1.0", 2400.0f },
        { kMin, "0.0", -2400.0f },
    };
    for (const Case& c : cases) {
        std::unique_ptr<ALSDocument> device = pitchDeviceDocument(*auPitchTemplate(), c.semitones);
        ASSERT_TRUE(device);
        EXPECT_EQ(pitchParameter(device->root()).value("ParameterValue/Manual"), c.parameter) << c.semitones;
        EXPECT_EQ(centsInState(device->root()), c.cents) << c.semitones;
    }
}

TEST(AUPitchDevice, BrokenTemplatesAndBuffers)
{
    // A template that does not parse gives no device, and a missing device adds nothing.
    EXPECT_FALSE(pitchDeviceDocument("<AuPluginDevice><Buffer>", 2));
    EXPECT_FALSE(pitchDeviceDocument("", 2));
    LiveSetBuilder b;
    b.audio("Gtr").withDevice("Eq8");
    std::unique_ptr<ALSDocument> doc = b.document();
    int64_t counter = idCounterStart;
    EXPECT_FALSE(appendPitchDevice(trackNamed(*doc, "Gtr"), XMLElement(), supplierOn(counter), counter));
    EXPECT_EQ(trackNamed(*doc, "Gtr").element("DeviceChain/DeviceChain/Devices").childElements().size(), 1u);

    // A state block under 28 bytes stays as it is, while the Pitch parameter is still set.
    const std::string shortBuffer = (QByteArray("<plist><data>") + QByteArray(20, 'A').toBase64() + "</data></plist>").toHex().toStdString();
    const std::string text = "<AuPluginDevice Id=\"7\"><PluginFloatParameter Id=\"0\"><ParameterName Value=\"Pitch\"/>"
                             "<ParameterValue><Manual Value=\"0.5\"/></ParameterValue></PluginFloatParameter>"
                             "<Preset><Buffer>"
                             + shortBuffer + "</Buffer></Preset></AuPluginDevice>";
    std::unique_ptr<ALSDocument> device = pitchDeviceDocument(text, 2);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->root().firstDescendant("Buffer").text(), shortBuffer);
    EXPECT_EQ(pitchParameter(device->root()).value("ParameterValue/Manual"), "0.5416666666666666");

    // A track without a device list gets nothing.
    std::unique_ptr<ALSDocument> bare = ALSDocument::fromXMLText("<AudioTrack><DeviceChain/></AudioTrack>");
    EXPECT_FALSE(appendPitchDevice(bare->root(), device->root(), supplierOn(counter), counter));
    EXPECT_EQ(counter, idCounterStart);
    // The copy gets fresh Ids; "0" stays.
    const XMLElement copy = appendPitchDevice(trackNamed(*doc, "Gtr"), device->root(), supplierOn(counter), counter);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy.attributeValue("Id"), std::to_string(idCounterStart + 1));
    EXPECT_EQ(copy.firstChild("PluginFloatParameter").attributeValue("Id"), "0");
    EXPECT_EQ(device->root().attributeValue("Id"), "7");
}

TEST(AUPitchDevice, RenewIds)
{
    std::unique_ptr<ALSDocument> doc = ALSDocument::fromXMLText(
        "<Device Id=\"5\"><A Id=\"0\"/><B Id=\"-3\"><C Id=\"x\"/><D Id=\" 4\"/><E Id=\"12\"/></B><F/></Device>");
    int64_t counter = 100;
    int64_t supplied = 500;
    renewDeviceIds(doc->root(), supplierOn(supplied), counter);
    const auto id = [&](const char* path) { return doc->root().element(path).attributeValue("Id").value_or("none"); };
    EXPECT_EQ(doc->root().attributeValue("Id"), "501");
    EXPECT_EQ(id("A"), "0");
    EXPECT_EQ(id("B"), "502");
    EXPECT_EQ(id("B/C"), "x");
    EXPECT_EQ(id("B/D"), " 4");
    EXPECT_EQ(id("B/E"), "503");
    EXPECT_EQ(id("F"), "none");
    EXPECT_EQ(counter, 100);
    // Without a supplier the counter hands them out.
    renewDeviceIds(doc->root(), {}, counter);
    EXPECT_EQ(doc->root().attributeValue("Id"), "101");
    EXPECT_EQ(id("B/E"), "103");
}

// A first song as the base: only its grouped tracks move (its loose click and bass stay); a set
// without groups moves every audio and MIDI track. Its locators' key tags follow.
TEST(TransposeBaseSong, GroupedTracksOnly)
{
    LiveSetBuilder grouped;
    grouped.midi("Bass").withClip(keyClip({ 40 }));
    grouped.midi("Click").withClip(keyClip({ 36 }));
    const int64_t band = grouped.group("Band").id;
    grouped.midi("Keys", band).withClip(keyClip({ 60 }));
    grouped.audio("Pad", band).withClip(ClipSpec::at(0, 4));
    grouped.locator(0, "Song {Key: Am}");
    std::unique_ptr<ALSDocument> doc = grouped.document();
    int64_t counter = idCounterStart;
    transposeBaseSong(doc->root(), 2, tempoAt120(), false, supplierOn(counter), counter, {});
    EXPECT_EQ(midiKeys(trackNamed(*doc, "Keys")), (std::vector<std::string> { "62" }));
    EXPECT_EQ(firstAudioClip(trackNamed(*doc, "Pad")).value("PitchCoarse"), "2");
    EXPECT_EQ(midiKeys(trackNamed(*doc, "Bass")), (std::vector<std::string> { "40" }));
    EXPECT_EQ(midiKeys(trackNamed(*doc, "Click")), (std::vector<std::string> { "36" }));
    EXPECT_EQ(doc->liveSet().element("Locators/Locators/Locator/Name").attributeValue("Value"), "Song {Key: Bm}");

    LiveSetBuilder flat;
    flat.midi("Bass").withClip(keyClip({ 40 }));
    flat.midi("Click").withClip(keyClip({ 36 }));
    flat.audio("Pad").withClip(ClipSpec::at(0, 4));
    doc = flat.document();
    transposeBaseSong(doc->root(), -1, tempoAt120(), false, supplierOn(counter), counter, { QStringLiteral("Pad") });
    EXPECT_EQ(midiKeys(trackNamed(*doc, "Bass")), (std::vector<std::string> { "39" }));
    EXPECT_EQ(midiKeys(trackNamed(*doc, "Click")), (std::vector<std::string> { "36" }));
    EXPECT_EQ(firstAudioClip(trackNamed(*doc, "Pad")).value("PitchCoarse"), "0");
}
