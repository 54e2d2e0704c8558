#include "Resources.h"

#include "Clips.h"
#include "Devices.h"
#include "LiveSet.h"
#include "Tracks.h"

#include "document/ClickNotes.h"
#include "document/UserLibrary.h"
#include "foundation/Text.h"
#include "sound/StockCueTable.h"

#include <QByteArray>

namespace resources {

namespace {

// Samples of the User Library are referred to relative to it (Live's reference type 6), so Live
// finds them in whichever library the user has; the absolute path is a stand-in that no machine
// is expected to have, and the lane writers relink it to the local file.
constexpr const char* kStandInUserLibrary = "/Users/Shared/Music/Ableton/User Library/";
constexpr const char* kUserLibraryReference = "6";
// A stem beside the set, as converted songs refer to theirs.
constexpr const char* kProjectReference = "1";

FileRefSpec userLibraryFile(const QString& relativePath, int64_t size = 0)
{
    FileRefSpec file;
    file.relativePathType = kUserLibraryReference;
    file.relativePath = tressom::ss(relativePath);
    file.path = kStandInUserLibrary + file.relativePath;
    file.originalFileSize = size;
    return file;
}

std::string str(std::string_view view)
{
    return std::string(view);
}

// Names of the lanes.
constexpr const char* kSongTitle = "SONG TITLE";
constexpr const char* kTempo = "TEMPO";
constexpr const char* kTimeSig = "TIME SIG";
constexpr const char* kClick = "CLICK";
constexpr const char* kSections = "SECTIONS +CC";
constexpr const char* kOscCommands = "OSC Commands +OSC";
constexpr const char* kLyrics = "Lyrics +LYRICS";
constexpr const char* kNumbers = "Numbers +LYRICS";
constexpr const char* kPluginSuffix = " +OSC [/cues/say] [single] [playing]";
// The one return track: the name a cleaned template's return takes, and every build's default
// final return.
constexpr const char* kReturnName = "TRACKS +G:TRACKS";
constexpr const char* kGroupName = "Song";
// The model stem track: a name that stands for no stem ("track" is dropped from stem names).
constexpr const char* kModelTrackName = "Track";

// Colours of the lanes (Live palette indices).
constexpr int kTitleColor = 69;
constexpr int kClickColor = 13;

// The TEMPO palette clip plays the blank tempo file (one second at 44100 Hz) warped so that
// one marker pair encodes 120 BPM: 0.03125 beats in 0.015625 seconds.
AudioClipSpec tempoPaletteClip()
{
    AudioClipSpec clip;
    clip.start = 0;
    clip.end = 2;
    clip.loopEnd = 2;
    clip.loopOn = true;
    clip.name = "120 BPM";
    clip.color = 1;
    clip.isWarped = true;
    clip.warpMarkers = { { 0, 0 }, { 0.015625, 0.03125 } };
    clip.file = userLibraryFile(QStringLiteral("ZelkCore/Tools/Blank Audio File (Tempo).aif"), GuidePack::blankTempoAiffBytes().size());
    clip.defaultDuration = 44100;
    clip.defaultSampleRate = 44100;
    return clip;
}

MidiClipSpec emptyMidiClip(const std::string& name, int color, double length)
{
    MidiClipSpec clip;
    clip.start = 0;
    clip.end = length;
    clip.loopEnd = length;
    clip.name = name;
    clip.color = color;
    return clip;
}

std::vector<Pad> clickPads()
{
    std::vector<Pad> pads;
    for (const StockCueTable::ClickPad& pad : StockCueTable::clickPads()) {
        Pad p;
        p.name = str(pad.name);
        p.note = pad.note;
        p.color = kClickColor;
        p.sample = userLibraryFile(StockCueTable::clickSampleRelativePath(pad));
        p.frames = 4410;
        pads.push_back(p);
    }
    return pads;
}

std::vector<Pad> guidePads()
{
    std::vector<Pad> pads;
    for (const StockCueTable::Cue& cue : StockCueTable::guideCues()) {
        Pad p;
        p.name = str(cue.name);
        p.note = cue.note;
        p.color = StockCueTable::groupColor(cue.group);
        p.sample = userLibraryFile(StockCueTable::guideSampleRelativePath(cue.name));
        pads.push_back(p);
    }
    return pads;
}

// The guide palette: one short clip per cue that plays the cue's pad once, then the count-in
// clips, which speak the count words of one bar in time.
std::vector<MidiClipSpec> guidePalette()
{
    std::vector<MidiClipSpec> clips;
    for (const StockCueTable::Cue& cue : StockCueTable::guideCues()) {
        MidiClipSpec clip = emptyMidiClip(str(cue.name), StockCueTable::groupColor(cue.group), 1);
        clip.loopOn = false;
        clip.notes.push_back({ cue.note, 0, 0.25, 100 });
        clips.push_back(clip);
    }
    static constexpr std::string_view kCountWords[] = { "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT" };
    for (const StockCueTable::CountIn& countIn : StockCueTable::countIns()) {
        const double step = 4.0 / countIn.denominator;
        MidiClipSpec clip = emptyMidiClip(str(countIn.name), StockCueTable::groupColor(StockCueTable::Group::count),
            step * countIn.numerator);
        clip.loopOn = false;
        clip.numerator = countIn.numerator;
        clip.denominator = countIn.denominator;
        for (int beat = 0; beat < countIn.numerator; ++beat)
            clip.notes.push_back({ *StockCueTable::guideNote(kCountWords[beat]), beat * step, step / 2, 100 });
        clips.push_back(clip);
    }
    return clips;
}

std::vector<MidiClipSpec> sectionPalette()
{
    std::vector<MidiClipSpec> clips;
    for (const StockCueTable::SectionColor& section : StockCueTable::sectionPalette())
        clips.push_back(emptyMidiClip(str(section.kind), section.color, 4));
    return clips;
}

MidiClipSpec clickBarClip()
{
    MidiClipSpec clip = emptyMidiClip("4/4 Acc", kClickColor, 4);
    for (const TemplateSongBuilder::ClickNote& note : TemplateSongBuilder::clickNotesForBar(4, 4))
        clip.notes.push_back({ int(note.pitch), note.time, 0.25, 100 });
    return clip;
}

// Fills clip slots from a list: slot i holds clip i.
std::function<void(const Node&, int)> palette(const std::vector<MidiClipSpec>& clips, const Form& form)
{
    return [clips, form](const Node& value, int position) {
        if (size_t(position) < clips.size())
            midiClip(value, clips[size_t(position)], form);
    };
}

TrackSpec lane(const std::string& name, int color, const Form& form)
{
    TrackSpec spec;
    spec.id = form.id();
    spec.name = name;
    spec.color = color;
    spec.output = mainOutput();
    return spec;
}

// The song group and its one member: a group on Sends Only that feeds the first return at full
// level, holding an audio track routed into it with every send off.
void songGroup(const Node& tracks, const SetShape& shape, const Form& form, const std::string& memberName)
{
    TrackSpec group = lane(kGroupName, 7, form);
    group.output = sendsOnlyOutput();
    group.sends = { kSendOn };
    groupTrack(tracks, group, shape, form);

    TrackSpec member = lane(memberName, 7, form);
    member.groupId = group.id;
    member.output = groupOutput();
    audioTrack(tracks, member, shape, form);
}

void tracksReturn(const Node& tracks, const SetShape& shape, const Form& form)
{
    TrackSpec spec = lane(kReturnName, 15, form);
    returnTrack(tracks, spec, shape, form);
}

// The lanes a song brings that the bare template names too, in the order a song lays them out.
void titleTempoTimeSig(const Node& tracks, const SetShape& shape, const Form& form, bool palettes)
{
    midiTrack(tracks, lane(kSongTitle, kTitleColor, form), shape, form);
    TrackSpec tempo = lane(kTempo, 1, form);
    if (palettes) {
        tempo.slotClip = [form](const Node& value, int position) {
            if (position == 0)
                audioClip(value, tempoPaletteClip(), form);
        };
    }
    audioTrack(tracks, tempo, shape, form);
    TrackSpec timeSig = lane(kTimeSig, 1, form);
    if (palettes)
        timeSig.slotClip = palette({ emptyMidiClip("4/4", 1, 4) }, form);
    midiTrack(tracks, timeSig, shape, form);
}

void guideLanes(const Node& tracks, const SetShape& shape, const Form& form, const char* marker, int color)
{
    const std::vector<Pad> pads = guidePads();
    const std::vector<MidiClipSpec> clips = guidePalette();

    TrackSpec rack = lane(marker, color, form);
    // The guide and CLICK devices are copied into sets of either Live version.
    rack.devices = [&pads, form](const Node& devices) { drumRack(devices, 0, pads, form.versionNeutral()); };
    rack.slotClip = palette(clips, form);
    midiTrack(tracks, rack, shape, form);

    TrackSpec plugin = lane(std::string(marker) + kPluginSuffix, color, form);
    plugin.devices = [form](const Node& devices) { ableSetCuesPlugin(devices, 0, form.versionNeutral()); };
    plugin.slotClip = palette(clips, form);
    midiTrack(tracks, plugin, shape, form);
}

} // namespace

std::unique_ptr<ALSDocument> tracksTemplate()
{
    SetSpec spec;
    spec.version = LiveVersion::live12;
    // One scene per clip of the guide palette, so the lane writers find every cue's clip.
    spec.shape.scenes = int(StockCueTable::guideCues().size() + StockCueTable::countIns().size());
    spec.shape.returns = 1;
    spec.tracks = [shape = spec.shape](const Node& tracks, const Form& form) {
        titleTempoTimeSig(tracks, shape, form, true);

        TrackSpec click = lane(kClick, kClickColor, form);
        click.devices = [form](const Node& devices) { drumRack(devices, 0, clickPads(), form.versionNeutral()); };
        click.slotClip = palette({ clickBarClip() }, form);
        midiTrack(tracks, click, shape, form);

        TrackSpec sections = lane(kSections, 26, form);
        sections.slotClip = palette(sectionPalette(), form);
        midiTrack(tracks, sections, shape, form);

        // Drum-rack lane first: readers take the first track whose name starts with the marker.
        guideLanes(tracks, shape, form, "+GUIDE", 13);
        guideLanes(tracks, shape, form, "+LOOPGUIDE", 14);
        guideLanes(tracks, shape, form, "+JUMPGUIDE", 16);

        TrackSpec osc = lane(kOscCommands, 60, form);
        osc.slotClip = palette({ emptyMidiClip("OSC", 60, 4) }, form);
        midiTrack(tracks, osc, shape, form);

        midiTrack(tracks, lane(kLyrics, 39, form), shape, form);
        midiTrack(tracks, lane(kNumbers, 39, form), shape, form);

        songGroup(tracks, shape, form, kModelTrackName);
        tracksReturn(tracks, shape, form);
    };
    return liveSet(spec);
}

std::unique_ptr<ALSDocument> setTemplate(LiveVersion version)
{
    SetSpec spec;
    spec.version = version;
    // The scene count of every set built on it: each track keeps this many clip slots.
    spec.shape.scenes = 8;
    spec.shape.returns = 1;
    spec.tracks = [shape = spec.shape](const Node& tracks, const Form& form) {
        titleTempoTimeSig(tracks, shape, form, false);
        midiTrack(tracks, lane(kSections, 26, form), shape, form);
        midiTrack(tracks, lane(kOscCommands, 60, form), shape, form);
        midiTrack(tracks, lane(kLyrics, 39, form), shape, form);
        midiTrack(tracks, lane(kNumbers, 39, form), shape, form);
        tracksReturn(tracks, shape, form);
    };
    return liveSet(spec);
}

std::unique_ptr<ALSDocument> skeleton(LiveVersion version)
{
    SetSpec spec;
    spec.version = version;
    spec.shape.scenes = 8;
    spec.shape.returns = 1;
    spec.tracks = [shape = spec.shape](const Node& tracks, const Form& form) {
        // The title lane holds exactly one arrangement clip, which becomes the song's title clip.
        TrackSpec title = lane(kSongTitle, kTitleColor, form);
        title.arrangement = [form](const Node& events) {
            MidiClipSpec clip = emptyMidiClip(kSongTitle, kTitleColor, 16);
            clip.loopOn = false;
            midiClip(events, clip, form);
        };
        midiTrack(tracks, title, shape, form);
        // The model track has no clip: the conversion puts the clip template there. It copies
        // the model once per stem and renumbers the copies, keeping Ids equal to the group's or
        // the return's and remapping no reference; so the model holds neither a reference
        // (automation, pointees) nor an Id of the group or the return.
        songGroup(tracks, shape, form, kModelTrackName);
        tracksReturn(tracks, shape, form);
    };
    return liveSet(spec);
}

std::string clipTemplate()
{
    // Written without the fields that differ between Live versions so that it serves both.
    IdPool ids(1);
    const Form form { LiveVersion::live12, &ids };
    AudioClipSpec clip;
    clip.start = 0;
    clip.end = 16;
    clip.loopEnd = 16;
    clip.loopOn = false;
    clip.name = "Stem";
    clip.color = 0;
    clip.isWarped = false;
    clip.file.relativePathType = kProjectReference;
    clip.defaultDuration = 0;
    clip.defaultSampleRate = 44100;
    clip.versionFields = false;
    pugi::xml_document doc;
    audioClip(Node(doc.append_child("Holder")), clip, form);
    return elementText(doc.first_child().first_child());
}

std::string auPitch()
{
    IdPool ids(1);
    const Form form { LiveVersion::live12, &ids };
    pugi::xml_document doc;
    auPitchDevice(Node(doc.append_child("Holder")), 0, form);
    return elementText(doc.first_child().first_child());
}

} // namespace resources
