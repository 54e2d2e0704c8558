// A merge holds its songs' device lists, notes and envelopes as text beside the built set and parses each
// song's block from text; what it writes must be what it writes with every list in the tree and
// each block copied node by node, byte for byte, whatever the merge does.
#include "document/ALSDocument.h"
#include "document/HeldChildren.h"
#include "merger/MergeDriver.h"
#include "merger/PlacementKeys.h"
#include "merger/SongReadAhead.h"
#include "support/LiveSetBuilder.h"
#include "support/MergeRun.h"
#include "support/TestSupport.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <pugixml.hpp>

using namespace ALSMerger;
using namespace testsupport;

namespace {

// Devices as a produced song has them, with what the whole-set passes rewrite inside: a rack
// whose branches repeat sibling Ids, targets repeating an Id (one named by a macro mapping),
// elements without the Ids the merge gives, a reference, side-chains from a track of the song
// and from one the built set will not hold, and a sampler whose file references the read
// rewrites (a project-relative one, with a stale path, and one of the older layout) between
// elements with Ids.
std::string heldRichDevices(int64_t sideChainTrack, int variant)
{
    const std::string v = std::to_string(variant);
    std::string out;
    out += "\t\t\t\t\t\t<AudioEffectGroupDevice Id=\"40\">\n"
           "\t\t\t\t\t\t\t<LomId Value=\"0\" />\n"
           "\t\t\t\t\t\t\t<On>\n\t\t\t\t\t\t\t\t<AutomationTarget Id=\"9" + v + "01\">\n\t\t\t\t\t\t\t\t\t<LockEnvelope Value=\"0\" />\n"
           "\t\t\t\t\t\t\t\t</AutomationTarget>\n\t\t\t\t\t\t\t</On>\n"
           "\t\t\t\t\t\t\t<Branches>\n";
    for (int b = 0; b < 2; ++b)
        out += "\t\t\t\t\t\t\t\t<AudioEffectBranch Id=\"0\">\n"
               "\t\t\t\t\t\t\t\t\t<Devices>\n"
               "\t\t\t\t\t\t\t\t\t\t<Eq8 Id=\"0\">\n\t\t\t\t\t\t\t\t\t\t\t<Gain>\n"
               "\t\t\t\t\t\t\t\t\t\t\t\t<AutomationTarget Id=\"9" + v + "02\" />\n"
               "\t\t\t\t\t\t\t\t\t\t\t\t<ModulationTarget Id=\"9" + v + "03\" />\n"
               "\t\t\t\t\t\t\t\t\t\t\t\t<ModulationTarget />\n"
               "\t\t\t\t\t\t\t\t\t\t\t</Gain>\n\t\t\t\t\t\t\t\t\t\t</Eq8>\n"
               "\t\t\t\t\t\t\t\t\t\t<Eq8 Id=\"0\" />\n"
               "\t\t\t\t\t\t\t\t\t</Devices>\n"
               "\t\t\t\t\t\t\t\t\t<Pointee />\n\t\t\t\t\t\t\t\t\t<Pointee />\n"
               "\t\t\t\t\t\t\t\t</AudioEffectBranch>\n";
    out += "\t\t\t\t\t\t\t</Branches>\n"
           "\t\t\t\t\t\t\t<MacroControls.0>\n\t\t\t\t\t\t\t\t<AutomationTarget Id=\"9" + v + "03\" />\n\t\t\t\t\t\t\t</MacroControls.0>\n"
           "\t\t\t\t\t\t\t<MacroMapping>\n\t\t\t\t\t\t\t\t<PointeeId Value=\"9" + v + "02\" />\n\t\t\t\t\t\t\t</MacroMapping>\n"
           "\t\t\t\t\t\t\t<BranchDeviceId Value=\"41\" />\n"
           "\t\t\t\t\t\t</AudioEffectGroupDevice>\n";
    out += "\t\t\t\t\t\t<OriginalSimpler Id=\"42\">\n"
           "\t\t\t\t\t\t\t<MultiSamplePart>\n\t\t\t\t\t\t\t\t<SampleRef>\n\t\t\t\t\t\t\t\t\t<FileRef>\n"
           "\t\t\t\t\t\t\t\t\t\t<RelativePathType Value=\"3\" />\n"
           "\t\t\t\t\t\t\t\t\t\t<RelativePath Value=\"Samples/Kick " + v + ".wav\" />\n"
           "\t\t\t\t\t\t\t\t\t\t<Path Value=\"/Users/someone/Old Project/Samples/Kick " + v + ".wav\" />\n"
           "\t\t\t\t\t\t\t\t\t\t<Type Value=\"1\" />\n"
           "\t\t\t\t\t\t\t\t\t</FileRef>\n\t\t\t\t\t\t\t\t</SampleRef>\n\t\t\t\t\t\t\t</MultiSamplePart>\n"
           "\t\t\t\t\t\t\t<Volume>\n\t\t\t\t\t\t\t\t<AutomationTarget Id=\"9" + v + "04\" />\n\t\t\t\t\t\t\t</Volume>\n"
           "\t\t\t\t\t\t\t<MultiSamplePart>\n\t\t\t\t\t\t\t\t<SampleRef>\n\t\t\t\t\t\t\t\t\t<FileRef>\n"
           "\t\t\t\t\t\t\t\t\t\t<HasRelativePath Value=\"true\" />\n"
           "\t\t\t\t\t\t\t\t\t\t<RelativePathType Value=\"1\" />\n"
           "\t\t\t\t\t\t\t\t\t\t<RelativePath>\n\t\t\t\t\t\t\t\t\t\t\t<RelativePathElement Dir=\"Samples\" />\n"
           "\t\t\t\t\t\t\t\t\t\t</RelativePath>\n"
           "\t\t\t\t\t\t\t\t\t\t<Name Value=\"Kick " + v + ".wav\" />\n"
           "\t\t\t\t\t\t\t\t\t</FileRef>\n\t\t\t\t\t\t\t\t</SampleRef>\n\t\t\t\t\t\t\t</MultiSamplePart>\n"
           "\t\t\t\t\t\t\t<Pointee Id=\"9" + v + "05\" />\n"
           "\t\t\t\t\t\t</OriginalSimpler>\n";
    for (const int64_t track : { sideChainTrack, int64_t(987654) })
        out += "\t\t\t\t\t\t<Compressor2 Id=\"41\">\n\t\t\t\t\t\t\t<SideChain>\n\t\t\t\t\t\t\t\t<RoutedInput>\n\t\t\t\t\t\t\t\t\t<Routable>\n"
               "\t\t\t\t\t\t\t\t\t\t<Target Value=\"AudioIn/Track." + std::to_string(track) + "/PostFxOut\" />\n"
               "\t\t\t\t\t\t\t\t\t\t<UpperDisplayString Value=\"Kick\" />\n"
               "\t\t\t\t\t\t\t\t\t\t<LowerDisplayString Value=\"Post FX\" />\n"
               "\t\t\t\t\t\t\t\t\t</Routable>\n\t\t\t\t\t\t\t\t</RoutedInput>\n\t\t\t\t\t\t\t</SideChain>\n\t\t\t\t\t\t</Compressor2>\n";
    return out;
}

// Each block track's send and volume targets, by its name, from a write of the song.
struct SongTargets {
    std::map<std::string, std::string> send;
    std::map<std::string, std::string> volume;
};

SongTargets songTargets(const std::string& xml)
{
    pugi::xml_document doc;
    doc.load_string(xml.c_str());
    SongTargets targets;
    for (pugi::xml_node track : doc.child("Ableton").child("LiveSet").child("Tracks").children()) {
        const std::string name = track.child("Name").child("EffectiveName").attribute("Value").as_string();
        const pugi::xml_node mixer = track.child("DeviceChain").child("Mixer");
        targets.send[name] = mixer.child("Sends").child("TrackSendHolder").child("Send").child("AutomationTarget").attribute("Id").as_string();
        targets.volume[name] = mixer.child("Volume").child("AutomationTarget").attribute("Id").as_string();
    }
    return targets;
}

// A clip envelope naming `pointee`, laid out as Live lays it out at the depth of `indent`.
std::string clipEnvelope(const std::string& indent, const std::string& pointee)
{
    const std::string i = indent + "\t";
    return indent + "<Envelopes>\n" + i + "<ClipEnvelope Id=\"0\">\n" + i + "\t<EnvelopeTarget>\n" + i + "\t\t<PointeeId Value=\"" + pointee
        + "\" />\n" + i + "\t</EnvelopeTarget>\n" + i + "\t<Automation>\n" + i + "\t\t<Events>\n" + i
        + "\t\t\t<FloatEvent Id=\"1\" Time=\"0\" Value=\"0.5\" />\n" + i + "\t\t\t<FloatEvent Time=\"4\" Value=\"0.9\" />\n" + i
        + "\t\t</Events>\n" + i + "\t</Automation>\n" + i + "</ClipEnvelope>\n" + indent + "</Envelopes>";
}

// Gives every arrangement clip an envelope: the Bass's clips drive its send, which the merge
// re-points or drops; the others their track's volume.
void addClipEnvelopes(std::string& xml)
{
    const SongTargets targets = songTargets(xml);
    static const std::string kEmpty = "<Envelopes />\n";
    std::string track;
    size_t scanned = 0;
    for (size_t at = xml.find(kEmpty); at != std::string::npos; at = xml.find(kEmpty, at + 1)) {
        for (size_t n = xml.find("<EffectiveName Value=\"", scanned); n < at; n = xml.find("<EffectiveName Value=\"", n + 1)) {
            const size_t name = n + 22;
            track = xml.substr(name, xml.find('"', name) - name);
        }
        scanned = at;
        // Only a clip's inner list: the one whose outer list opens on the line before.
        const size_t lineStart = xml.rfind('\n', at) + 1;
        const std::string indent = xml.substr(lineStart, at - lineStart);
        const size_t previous = xml.rfind('\n', lineStart - 2) + 1;
        if (indent.find_first_not_of('\t') != std::string::npos
            || xml.compare(previous, lineStart - previous, indent.substr(1) + "<Envelopes>\n") != 0
            || !targets.volume.count(track))
            continue;
        const std::string envelope = clipEnvelope(indent, track == "Bass" ? targets.send.at(track) : targets.volume.at(track));
        xml.replace(lineStart, at + kEmpty.size() - 1 - lineStart, envelope);
        at = lineStart + envelope.size();
    }
}

// A grouped song whose tracks each carry one plain device, made rich in the text. Two loose
// lanes come before the group: one whose clips join the built set's lane of its name, and one of
// a name of the song's own, copied whole. Its tracks and clips carry automation: the Kick's
// drives its send too; it has a clip past the song's end.
std::string heldSong(Spelling spelling, int variant)
{
    LiveSetBuilder b(spelling);
    // More scenes than the template's: onto it, the slot lists are trimmed.
    b.tempo(100 + variant).meter(201).scenes(3);
    b.audio("Click").withDevice("Eq8").withClip(ClipSpec::at(0, 64));
    b.audio("Pad " + std::to_string(variant)).withDevice("Eq8").withClip(ClipSpec::at(0, 32));
    TrackSpec& band = b.group("Band").withDevice("Eq8");
    TrackSpec& kick = b.audio("Kick", band.id).withSends({ "0.5" }).withDevice("Eq8").withClip(ClipSpec::at(0, 64)).withClip(ClipSpec::at(72, 8));
    TrackSpec& bass = b.audio("Bass", band.id).withSends({ "0.25" }).withDevice("Compressor2").withClip(ClipSpec::at(0, 60));
    TrackSpec& keys = b.midi("Keys", band.id).withDevice("Operator").withClip(noteClip(0, 32));
    TrackSpec& clickKeys = b.midi("CLICK Keys", band.id).withClip(noteClip(0, 16)).withClip(noteClip(16, 16));
    b.audio("TEMPO Map", band.id).withDevice("Utility");
    b.returnTrack("A-Reverb");
    b.locator(0, "Count Off").locator(64, "SONG END");
    const std::vector<std::pair<double, double>> ramp { { -63072000, 1 }, { 8.25, 0.5 }, { 16 + variant, 0.8 } };
    for (TrackSpec* t : { &band, &kick, &kick, &bass, &keys, &clickKeys })
        t->withEnvelope({ 0, ramp });
    // The targets' Ids are read from a write, then pointed at (the Ids stay put).
    const SongTargets targets = songTargets(b.xml());
    for (TrackSpec* t : { &band, &kick, &bass, &keys, &clickKeys })
        t->envelopes[0].pointeeId = t->volumeTargetId;
    kick.envelopes[1].pointeeId = std::stoll(targets.send.at("Kick"));
    std::string xml = b.xml();
    addClipEnvelopes(xml);
    const std::string opening = "<Devices>\n";
    for (size_t at = xml.find(opening); at != std::string::npos; at = xml.find(opening, at + 1)) {
        const std::string devices = heldRichDevices(kick.id, variant);
        xml.insert(at + opening.size(), devices);
        at += devices.size();
    }
    return xml;
}

// Gives the Keys track's first clip slot a copy of its first arrangement clip, notes and all, one
// tab deeper: a session clip, whose notes and envelopes the read holds as an arrangement clip's.
void addSessionNotes(std::string& xml)
{
    const size_t track = xml.find("<EffectiveName Value=\"Keys\" />");
    const size_t slot = xml.find("<Value />", xml.find("<ClipSlotList>", track));
    const size_t clipStart = xml.rfind('\n', xml.find("<MidiClip ", track)) + 1;
    const size_t clipEnd = xml.find("</MidiClip>", clipStart) + 11;
    ASSERT_TRUE(track != std::string::npos && slot != std::string::npos && clipEnd > clipStart && slot < clipStart);
    std::string clip = xml.substr(clipStart, clipEnd - clipStart);
    for (size_t at = clip.find('\n'); at != std::string::npos; at = clip.find('\n', at + 1))
        clip.insert(at + 1, 1, '\t');
    const size_t id = clip.find("Id=\"") + 4;
    clip.replace(id, clip.find('"', id) - id, "0");
    const size_t lineStart = xml.rfind('\n', slot) + 1;
    const std::string indent = xml.substr(lineStart, slot - lineStart);
    xml.replace(slot, 9, "<Value>\n\t" + clip + "\n" + indent + "</Value>");
}

// A template with no sections track: the merge makes one from its first top-level MIDI track.
LiveSetBuilder heldTemplate(Spelling spelling)
{
    LiveSetBuilder b(spelling);
    b.tempo(100).meter(201);
    b.audio("Click").withClip(ClipSpec::at(0, 16));
    b.audio("TEMPO");
    b.returnTrack("A-Reverb");
    return b;
}

struct HeldMergeCase {
    const char* name;
    LiveVersion version;
    // The songs' own release, when it is not the built set's.
    std::optional<Spelling> songs;
    bool withTemplate;
    std::function<void(MergeRequest&)> adjust;
    bool realSets;
    // A device list laid out as a track's inside a comment before the tracks: its cut leaves
    // the mark in the comment, and the song is read whole.
    bool listInComment = false;
    // Songs saved with CR LF line ends: the built set takes the first song's.
    bool crlf = false;
    // Songs whose MIDI track has a session clip with notes too.
    bool sessionNotes = false;
    // Songs whose text holds the byte a cut marks its lists with (in a comment): read whole.
    bool markByte = false;
};

std::vector<HeldMergeCase> heldMergeCases()
{
    return {
        { "Live 12 on the first song", LiveVersion::live12, {}, false, {}, false },
        { "Live 11 onto a template", LiveVersion::live11, {}, true, {}, false },
        { "Live 11 songs built for Live 12", LiveVersion::live12, Spelling::live11, true, {}, false },
        { "transposed with the pitch device", LiveVersion::live12, {}, false,
          [](MergeRequest& r) {
              r.useAUPitch = true;
              r.songs[1].semitones = 2;
          },
          false },
        { "transposed, its notes moved", LiveVersion::live12, {}, false, [](MergeRequest& r) { r.songs[1].semitones = -3; }, false },
        { "one group, coloured", LiveVersion::live12, {}, true,
          [](MergeRequest& r) {
              r.collapseToOneGroup = true;
              r.trackColors.insert(QStringLiteral("Kick"), 12);
          },
          false },
        { "a promoted MIDI track copied into the sections track", LiveVersion::live12, {}, false,
          [](MergeRequest& r) { r.promote.insert(placementKey(2, QStringLiteral("Keys"), QStringLiteral("MidiTrack"))); }, false },
        { "a promoted click track, its notes keyed by the bar", LiveVersion::live12, {}, false,
          [](MergeRequest& r) { r.promote.insert(placementKey(2, QStringLiteral("CLICK Keys"), QStringLiteral("MidiTrack"))); }, false },
        { "a MIDI track renamed a click track and promoted", LiveVersion::live12, {}, false,
          [](MergeRequest& r) {
              r.trackRenames.insert(QStringLiteral("Keys"), QStringLiteral("CLICK 2"));
              r.promote.insert(placementKey(2, QStringLiteral("Keys"), QStringLiteral("MidiTrack")));
              r.promote.insert(placementKey(2, QStringLiteral("CLICK 2"), QStringLiteral("MidiTrack")));
          },
          false },
        { "real sets between generated songs", LiveVersion::live12, {}, false, {}, true },
        { "real sets between generated songs, built for Live 11", LiveVersion::live11, {}, true, {}, true },
        { "a list in a comment", LiveVersion::live12, {}, false, {}, false, true },
        { "CR LF line ends", LiveVersion::live12, {}, false, {}, false, false, true },
        { "a session clip with notes", LiveVersion::live12, {}, false, {}, false, false, false, true },
        { "a session clip with notes, transposed", LiveVersion::live11, {}, true, [](MergeRequest& r) { r.songs[2].semitones = 5; },
          false, false, false, true },
        { "the byte a cut marks lists with, in a comment", LiveVersion::live12, {}, false, {}, false, false, false, false, true },
        { "sends moved by a plan, one song's dropped", LiveVersion::live12, {}, false,
          [](MergeRequest& r) {
              ReturnPlan plan;
              plan.finals = { { QStringLiteral("A"), QStringLiteral("AudioOut/Main"), -1 }, { QStringLiteral("B"), QStringLiteral("AudioOut/Main"), -1 } };
              plan.map[0] = { { 0, 1 } };
              plan.map[1] = { { 0, 1 } };
              r.returnPlan = plan;
          },
          false },
    };
}

// The case's variant of a song.
std::string heldCaseSong(const HeldMergeCase& c, Spelling spelling, int variant)
{
    std::string xml = heldSong(spelling, variant);
    if (c.listInComment)
        xml.insert(xml.find("<Tracks>"), "<!--\n\t\t\t\t\t\t<Devices>\n\t\t\t\t\t\t\t<Eq8 Id=\"1\" />\n\t\t\t\t\t\t</Devices>-->\n\t\t");
    if (c.sessionNotes)
        addSessionNotes(xml);
    if (c.markByte)
        xml.insert(xml.find("<Tracks>"), std::string("<!--") + HeldLists::kMark + "-->\n\t\t");
    if (c.crlf)
        for (size_t at = xml.find('\n'); at != std::string::npos; at = xml.find('\n', at + 2))
            xml.insert(at, 1, '\r');
    return xml;
}

} // namespace

TEST(HeldDeviceLists, AMergeWritesWhatItWritesWithEveryListInItsTree)
{
    const QString real = realSetsFolder();
    for (const HeldMergeCase& c : heldMergeCases()) {
        SCOPED_TRACE(c.name);
        if (c.realSets && real.isEmpty()) {
            std::cout << "no real sets here: " << c.name << " left out\n";
            continue;
        }
        MergeRun run;
        const Spelling native = c.version == LiveVersion::live11 ? Spelling::live11 : Spelling::live12;
        const Spelling spelling = c.songs.value_or(native);
        MergeRequest request;
        request.liveVersion = c.version;
        request.routing = OutputRouting::standard();
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("Song %1").arg(i);
            QString path = QDir(run.folder()).filePath(name + QStringLiteral(".als"));
            writeGzip(path, heldCaseSong(c, spelling, i));
            // The sample the song's file references name, for the read to find.
            ASSERT_TRUE(QDir(run.folder()).mkpath(QStringLiteral("Samples")));
            writeSilentWav(QDir(run.folder()).filePath(QStringLiteral("Samples/Kick %1.wav").arg(i)), 0.1);
            request.songs.push_back(SongSpec(path, 0, name, std::nullopt, SongTransition::gap(1)));
            if (c.realSets && i < 2)
                request.songs.push_back(SongSpec(QDir(real).filePath(i == 0 ? QStringLiteral("live12/group.als")
                                                                          : QStringLiteral("live11/Fascination.als")),
                                                 0, QStringLiteral("Real %1").arg(i), std::nullopt, SongTransition::gap(2)));
        }
        if (c.withTemplate)
            request.templatePath = run.write(heldTemplate(native), QStringLiteral("Template"));
        if (c.adjust)
            c.adjust(request);

        auto built = [&](const QString& file, bool held, bool whole) {
            driver::setTextShortcuts(held);
            MergeRequest r = request;
            r.output = QDir(run.folder()).filePath(file);
            if (whole)
                mergeDocument(r).document->save(r.output);
            else
                merge(r);
            driver::setTextShortcuts(true);
            return readGzip(r.output);
        };
        const std::string inTree = built(QStringLiteral("InTree.als"), false, false);
        ASSERT_FALSE(inTree.empty());
        EXPECT_TRUE(inTree == built(QStringLiteral("Held.als"), true, false)) << "held lists written in place";
        EXPECT_TRUE(inTree == built(QStringLiteral("Restored.als"), true, true)) << "held lists parsed back into the tree";
    }
}

// The notes and envelopes of clips in clip slots and on take lanes, and the targets of MIDI
// controllers, are cut from the songs' text and held in the built set, as an arrangement clip's
// lists are: none of the songs is read whole.
TEST(HeldDeviceLists, ListsBesideTheArrangementAreHeldToo)
{
    const QString real = realSetsFolder();
    MergeRun run;
    MergeRequest request;
    request.liveVersion = LiveVersion::live12;
    request.routing = OutputRouting::standard();
    HeldMergeCase sessionNotes { "a session clip with notes", LiveVersion::live12, {}, false, {}, false, false, false, true };
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("Song %1").arg(i);
        const QString path = QDir(run.folder()).filePath(name + QStringLiteral(".als"));
        writeGzip(path, heldCaseSong(sessionNotes, Spelling::live12, i));
        request.songs.push_back(SongSpec(path, 0, name, std::nullopt, SongTransition::gap(1)));
    }
    // On a template every song is read, none taken whole as the built set's base.
    request.templatePath = run.write(heldTemplate(Spelling::live12), QStringLiteral("Template"));
    // A real set has clips on take lanes, with notes and envelopes, and MIDI controllers.
    if (!real.isEmpty())
        request.songs.push_back(SongSpec(QDir(real).filePath(QStringLiteral("live11/Fascination.als")), 0, QStringLiteral("Real"),
                                         std::nullopt, SongTransition::gap(2)));
    static QStringList wholeReads;
    wholeReads.clear();
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg && message.contains(QStringLiteral("is read whole")))
            wholeReads << message;
    });
    const MergeResult result = mergeHeldDocument(request);
    qInstallMessageHandler(before);
    EXPECT_TRUE(wholeReads.isEmpty()) << wholeReads.join(QLatin1Char('\n')).toStdString();

    ALSDocument& built = *result.document;
    // Held lists found on clips of each place, by the holder's path below its track.
    std::map<std::string, int> held;
    for (const XMLElement& track : built.root().element("LiveSet/Tracks").childElements()) {
        const auto countClips = [&](const char* where, const XMLElement& holder) {
            for (const XMLElement& clip : holder.childElements())
                for (const char* list : { "Notes/KeyTracks", "Envelopes/Envelopes" })
                    if (const XMLElement element = clip.element(list); element && built.heldLists().of(element))
                        ++held[std::string(where) + " " + list];
        };
        for (const XMLElement& slot : track.element("DeviceChain/MainSequencer/ClipSlotList").children("ClipSlot"))
            countClips("slot", slot.element("ClipSlot/Value"));
        for (const XMLElement& lane : track.element("TakeLanes/TakeLanes").children("TakeLane"))
            countClips("take lane", lane.element("ClipAutomation/Events"));
        if (const XMLElement controllers = track.element("DeviceChain/MainSequencer/MidiControllers");
            controllers && built.heldLists().of(controllers))
            ++held["MIDI controllers"];
    }
    // Each generated song's session clip has notes; the real set's clip slots hold more.
    if (real.isEmpty())
        EXPECT_EQ(held["slot Notes/KeyTracks"], 2);
    else
        EXPECT_GT(held["slot Notes/KeyTracks"], 2);
    if (!real.isEmpty()) {
        EXPECT_GT(held["slot Envelopes/Envelopes"], 0);
        EXPECT_GT(held["take lane Notes/KeyTracks"], 0);
        EXPECT_GT(held["take lane Envelopes/Envelopes"], 0);
        EXPECT_GT(held["MIDI controllers"], 0);
    } else {
        std::cout << "no real sets here: take lanes left out\n";
    }
}
