/*
 * Writes the spoken cues of the guide lane once the sections are placed: callouts in front of
 * sections, cues renamed where a section is skipped, and counted words over or before a section.
 * Each writer gets the lane and the rack's pad notes from paddedGuideLane and gives up without a
 * lane. Those that add clips take a first free Id, append copies of a template's text, aim the
 * keys at a pad where needed and sort the lane last. As each reads the lane afresh, a later writer
 * sees what an earlier one added.
 */
#include "render/GuideCueLanes.h"

#include "document/TrackElements.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/ClipSlots.h"
#include "render/ClipWindows.h"
#include "render/CopiedElements.h"
#include "render/SectionAnchors.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace ArrangementRenderer {

using ALSMerger::childNumber;
using ALSMerger::setChildValue;

namespace {

// Pads are looked up by the text before "{", trimmed and upper-cased.
QString cueBaseName(const QString& name)
{
    // A name without a brace is used whole, so "Verse {x}" and " verse" both give VERSE.
    const qsizetype brace = name.indexOf(QLatin1Char('{'));
    return (brace >= 0 ? name.left(brace) : name).trimmed().toUpper();
}

std::optional<int64_t> padNote(const QHash<QString, int64_t>& pads, const QString& name)
{
    const auto it = pads.constFind(name);
    if (it == pads.constEnd())
        return std::nullopt;
    return *it;
}

XMLElement guideTrack(const XMLElement& root)
{
    return TemplateSongBuilder::firstTrackWithNamePrefix(root, QStringLiteral("+GUIDE"));
}

void setName(XMLElement clip, const QString& name)
{
    setChildValue(clip, "Name", tressom::ss(tressom::xmlSafe(name)));
}

// A clip's length as its CurrentStart and CurrentEnd say, each 0 when it does not read.
double spanLength(const XMLElement& clip)
{
    return childNumber(clip, "CurrentEnd").value_or(0) - childNumber(clip, "CurrentStart").value_or(0);
}

// pointClipAtPad gives every KeyTrack the same key, so a clip with exactly one turns into a single
// spoken word; with several, all their notes would land on one pad.
std::optional<XMLElement> firstWithOneKeyTrack(const std::vector<XMLElement>& clips)
{
    for (const XMLElement& clip : clips)
        if (clip.descendants("KeyTrack").size() == 1)
            return clip;
    return std::nullopt;
}

// One spoken count: a copy of the template named after the word, playing its pad when the
// rack has one.
void appendCountWord(XMLElement lane, const std::string& xml, int64_t& nextId, double start, double end,
    const QString& word, std::optional<int64_t> note)
{
    const std::optional<XMLElement> clip = appendFreshClip(lane, xml, nextId, start, end);
    if (!clip)
        return;
    setChildValue(*clip, "Name", tressom::ss(word));
    // The copy inherits the template's Disabled value, so a muted template would otherwise give a
    // silent count.
    setChildValue(*clip, "Disabled", "false");
    if (note)
        pointClipAtPad(*clip, *note);
}

} // namespace

QHash<QString, int64_t> drumPadNotes(const XMLElement& track)
{
    QHash<QString, int64_t> pads;
    track.forEachDescendant("DrumBranch", [&](const XMLElement& branch) {
        const char* received = branch.firstDescendant("ReceivingNote").attributeOrNull("Value");
        const std::optional<int64_t> value = received ? tressom::parseInt64(std::string_view(received)) : std::nullopt;
        if (!value)
            return;
        // Pad names pass through the same cueBaseName as the cue names looked up later, or the two
        // would not match. A stored 92 is entered as note 36; a branch whose name comes out empty
        // is left out.
        const QString name = cueBaseName(tressom::qs(branch.value("Name/EffectiveName").value_or(std::string())));
        if (!name.isEmpty() && !pads.contains(name))
            pads.insert(name, 128 - *value);
    });
    return pads;
}

const QStringList& spokenCountWords()
{
    // Built once and handed out by reference; the word for count k stands at index k - 1, so
    // callers must keep k between 1 and the list's size.
    static const QStringList words { QStringLiteral("ONE"), QStringLiteral("TWO"), QStringLiteral("THREE"),
        QStringLiteral("FOUR"), QStringLiteral("FIVE"), QStringLiteral("SIX"), QStringLiteral("SEVEN") };
    return words;
}

XMLElement guideLane(const XMLElement& root)
{
    return guideTrack(root).arrangerEvents();
}

namespace {

// The guide lane with the notes of its rack's pads; nothing when the set has no guide lane.
struct PaddedLane {
    XMLElement lane;
    QHash<QString, int64_t> pads;
};

std::optional<PaddedLane> paddedGuideLane(const XMLElement& root)
{
    const XMLElement track = guideTrack(root);
    XMLElement lane = track.arrangerEvents();
    if (!lane)
        return std::nullopt;
    return PaddedLane { lane, drumPadNotes(track) };
}

} // namespace

std::optional<XMLElement> appendFreshClip(XMLElement lane, const std::string& xml, int64_t& nextId, double start, double end)
{
    XMLElement clip = freshCopy(lane, xml, nextId);
    if (!clip)
        return std::nullopt;
    // Only the span and Time are placed here; loop values stay as the template's text has them,
    // even when the new span is shorter.
    setChildValue(clip, "CurrentStart", tressom::formatNumberKeepingPoint(start));
    setChildValue(clip, "CurrentEnd", tressom::formatNumberKeepingPoint(end));
    clip.setAttribute("Time", tressom::formatNumberKeepingPoint(start));
    return clip;
}

void pointClipAtPad(XMLElement clip, int64_t note)
{
    const std::string key = std::to_string(note);
    // A KeyTrack without a MidiKey is passed over, not given one.
    clip.forEachDescendant("KeyTrack", [&](const XMLElement& keyTrack) {
        if (XMLElement midiKey = keyTrack.firstChild("MidiKey"))
            midiKey.setAttribute("Value", key);
    });
}

void placeGuideCallouts(XMLElement root, const Plan& plan, const std::map<double, std::vector<Callout>>& callouts)
{
    if (callouts.empty())
        return;
    const std::optional<PaddedLane> guide = paddedGuideLane(root);
    if (!guide)
        return;
    XMLElement lane = guide->lane;
    const QHash<QString, int64_t>& pads = guide->pads;
    // Counted over all children of the lane, so a new Id cannot meet one already used there.
    int64_t nextId = nextIdAfter(lane.childElements());

    // Ascending by source beat, so the clips get the same Ids on every build.
    std::vector<const Callout*> counts;
    for (const auto& [beat, list] : callouts)
        for (const Callout& c : list)
            if (c.isCount)
                counts.push_back(&c);

    const auto firstReal = std::find_if(plan.placed.begin(), plan.placed.end(),
        [](const PlacedSection& p) { return !isCountInName(p.name); });
    const std::vector<double> anchorOf = anchorBeats(plan);

    for (size_t i = 0; i < plan.placed.size(); ++i) {
        const PlacedSection& u = plan.placed[i];
        // Compared by address, so of two sections with the same name only the first placed one
        // receives the counts.
        const bool isFirstReal = firstReal != plan.placed.end() && &*firstReal == &u;
        // Inserted sections have no source beat of their own.
        const std::vector<Callout>* own = u.mapIndex >= 0 ? atSectionStart(callouts, u.srcBeat) : nullptr;
        // The callouts this section will speak. The first real section takes its own name and
        // count callouts; every other section takes its own callouts except counts.
        std::vector<const Callout*> list;
        if (own)
            for (const Callout& c : *own)
                if (isFirstReal ? (c.isSectionName || c.isCount) : !c.isCount)
                    list.push_back(&c);
        // Counts are gathered from the whole source, so the count-in survives when the section it
        // stood before was cut or moved. One whose lead is already taken by a listed count is
        // passed over: with counts at leads 4 and 3 in the list, another at 3 adds nothing, or two
        // words would sound together.
        if (isFirstReal)
            for (const Callout* c : counts) {
                const bool spoken = std::any_of(list.begin(), list.end(),
                    [&](const Callout* l) { return l->isCount && std::abs(l->lead - c->lead) < sameBeat; });
                if (!spoken)
                    list.push_back(c);
            }

        const double anchorBeat = anchorOf[i];
        for (const Callout* c : list) {
            // An anchor at beat 16 and a lead of 4 put the clip at 12. A callout that would begin
            // before beat 0 is dropped whole, with sameBeat forgiving a rounding error just below
            // zero.
            const double time = anchorBeat - c->lead;
            if (time < -sameBeat)
                continue;
            const std::optional<XMLElement> clip = appendFreshClip(lane, c->xml, nextId, time, time + c->length);
            if (!clip)
                continue;
            // Names are compared by their cue keys, so a difference the key ignores does not count
            // as a new name. When no pads were read, the callout keeps its own name and keys.
            if (c->isSectionName && !pads.isEmpty() && sectionCueKey(c->originalName) != sectionCueKey(u.name)) {
                const QString renamed = cueBaseName(u.name);
                setName(*clip, renamed);
                if (const std::optional<int64_t> note = padNote(pads, renamed))
                    pointClipAtPad(*clip, *note);
            }
        }
    }
    // The copies were appended behind the clips already in the lane and a longer lead can put a
    // later copy earlier, so start order has to be restored.
    sortClipsByStart(lane);
}

// Edits cues that are already in the lane. It adds no clip and moves none, so it needs neither a
// new Id nor a sort.
void retargetAnnouncements(XMLElement root, const Plan& plan)
{
    const std::optional<PaddedLane> guide = paddedGuideLane(root);
    if (!guide)
        return;
    XMLElement lane = guide->lane;
    const QHash<QString, int64_t>& pads = guide->pads;
    // Limits the rewriting to cues that name a placed section; other speech in the same bar is
    // left. SONG END is put in first so that such a cue is retargeted even when no placed section
    // has that name.
    QSet<QString> sectionKeys { QStringLiteral("SONG END") };
    for (const PlacedSection& p : plan.placed)
        sectionKeys.insert(sectionCueKey(p.name));

    // Named clips by start, read once; each announcement looks up the bar before its target.
    struct Cue {
        double start;
        XMLElement clip;
    };
    std::vector<Cue> cues;
    for (const XMLElement& clip : clipChildren(lane.childElements()))
        if (const std::optional<double> start = childNumber(clip, "CurrentStart"); start && clip.firstChild("Name").attributeOrNull("Value"))
            cues.push_back(Cue { *start, clip });
    // The binary search below needs ascending starts; the stable sort keeps clips with equal
    // starts in lane order.
    std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) { return a.start < b.start; });

    for (size_t i = 0; i < plan.placed.size(); ++i) {
        const PlacedSection& u = plan.placed[i];
        if (!u.announce)
            continue;
        // The cue to change stands before the next placed section; for the last section the target
        // is its own end.
        const double target = i + 1 < plan.placed.size() ? plan.placed[i + 1].beat : u.endBeat;
        const double length = std::max(plan.barMap.previousBarLength(target), emptyLength);
        const QString announcedKey = sectionCueKey(*u.announce);
        const std::optional<int64_t> note = padNote(pads, cueBaseName(*u.announce));
        // The window is the bar before the target. With a target of 32 and a bar of 4 beats it
        // covers starts from 28 up to, but not including, 32; both edges sit sameBeat lower, so a
        // cue a rounding error early is still found and one on the target itself is not.
        auto it = std::lower_bound(cues.begin(), cues.end(), target - length - sameBeat,
            [](const Cue& c, double beat) { return c.start < beat; });
        for (; it != cues.end() && it->start < target - sameBeat; ++it) {
            // The name is read from the clip at this point, so a rename made for an earlier
            // section is seen.
            const QString key = sectionCueKey(tressom::qs(it->clip.firstChild("Name").attributeOrNull("Value")));
            if (!sectionKeys.contains(key) || key == announcedKey)
                continue;
            // Without a pad for the announced name the cue keeps saying the skipped section;
            // the plan has warned.
            if (!pads.isEmpty() && !note)
                continue;
            if (note)
                pointClipAtPad(it->clip, *note);
            setName(it->clip, *u.announce);
        }
    }
}

// Needs something to copy: a clip of the lane, by preference one with a single KeyTrack, or else
// keyNoteTemplate. With neither, nothing is written.
void writeCountBarCues(XMLElement root, const Plan& plan, const std::optional<std::string>& keyNoteTemplate)
{
    std::vector<const PlacedSection*> counted;
    for (const PlacedSection& p : plan.placed)
        if (p.countBar)
            counted.push_back(&p);
    if (counted.empty())
        return;
    const std::optional<PaddedLane> guide = paddedGuideLane(root);
    if (!guide)
        return;
    XMLElement lane = guide->lane;
    const QHash<QString, int64_t>& pads = guide->pads;
    const std::vector<XMLElement> clips = clipChildren(lane.childElements());
    std::string xml;
    if (!clips.empty())
        xml = xmlTextOf(firstWithOneKeyTrack(clips).value_or(clips.front()));
    else if (keyNoteTemplate)
        xml = *keyNoteTemplate;
    else
        return;
    // The template may exist only as text, so its length is read from a separate parse. If that
    // yields nothing, the length stays 0 and the 0.25 floor further down decides.
    double templateLength = 0;
    {
        pugi::xml_document parsed;
        if (parsed.load_buffer(xml.data(), xml.size()))
            templateLength = spanLength(XMLElement(parsed.document_element()));
    }
    int64_t nextId = nextIdAfter(clips);

    for (const PlacedSection* s : counted) {
        const int64_t n = s->countBar->numerator;
        // Lengths are in quarter notes: 6/8 gives a beat of 0.5 and a bar of 3. A denominator of 0
        // gives infinity, which the check below turns away.
        const double beat = 4.0 / double(s->countBar->denominator);
        const double barLength = double(n) * beat;
        // A meter that gives no bar length cannot be counted.
        if (!(barLength > 0) || !std::isfinite(barLength))
            continue;
        // Rounded so that a span slightly off still gives whole bars: 7.999 beats of 4/4 count as
        // 2.
        const double bars = std::round((s->endBeat - s->beat) / barLength);
        std::vector<std::pair<double, QString>> items;
        double lastBar = s->beat;
        // With two 4/4 bars from beat 0, ONE falls at 0 and TWO at 2, then the last bar speaks ONE
        // to FOUR at 4, 5, 6 and 7. A single bar gets only the full count.
        if (bars >= 2) {
            items.emplace_back(s->beat, spokenCountWords()[0]);
            items.emplace_back(s->beat + barLength / 2, spokenCountWords()[1]);
            lastBar = s->beat + barLength * (bars - 1);
        }
        // Held between one and the size of the word list, so the index below stays inside it. A
        // 9/8 bar speaks ONE to SEVEN and leaves its last two beats silent.
        const int64_t words = std::min<int64_t>(std::max<int64_t>(n, 1), spokenCountWords().size());
        for (int64_t k = 1; k <= words; ++k)
            items.emplace_back(lastBar + double(k - 1) * beat, spokenCountWords()[k - 1]);

        // The shorter of beat and template, but not below 0.25: a beat of 1 with a template of 0.5
        // gives 0.5, and a beat of 0.125 gives 0.25.
        const double length = std::max(std::min(beat, templateLength), 0.25);
        for (const auto& [time, word] : items) {
            // When the rack has pads but none for this word, no clip is written, since the copy
            // would play the template's pad under the wrong name.
            const std::optional<int64_t> note = padNote(pads, word);
            if (!pads.isEmpty() && !note)
                continue;
            appendCountWord(lane, xml, nextId, time, time + length, word, note);
        }
    }
    sortClipsByStart(lane);
}

// These words lie before the section, over whatever precedes it. A word is written only when the
// rack has a pad for it, so without pads the lane gains nothing.
void writeCountInWords(XMLElement root, const Plan& plan)
{
    std::vector<const PlacedSection*> counted;
    for (const PlacedSection& p : plan.placed)
        if (p.countIn)
            counted.push_back(&p);
    if (counted.empty())
        return;
    const std::optional<PaddedLane> guide = paddedGuideLane(root);
    if (!guide)
        return;
    XMLElement lane = guide->lane;
    const QHash<QString, int64_t>& pads = guide->pads;
    const std::vector<XMLElement> clips = clipChildren(lane.childElements());
    const std::optional<XMLElement> templateClip = firstWithOneKeyTrack(clips);
    if (!templateClip)
        return;
    const std::string xml = xmlTextOf(*templateClip);
    const double templateLength = spanLength(*templateClip);
    int64_t nextId = nextIdAfter(clips);

    for (const PlacedSection* s : counted) {
        // The last segment that begins by the section's start wins, which relies on the segments
        // being in beat order; 4/4 holds when none does. The sameBeat tolerance lets a meter
        // change right at the section's start set the count.
        TimeSignature meter { 4, 4 };
        for (const BarMap::Segment& segment : plan.barMap.segments)
            if (segment.startBeat - sameBeat <= s->beat)
                meter = segment.signature;
        const double unit = 4.0 / double(meter.denominator);
        if (!(unit > 0) || !std::isfinite(unit))
            continue;
        // Meters of one or two beats speak just TWO, one unit before the section.
        const int64_t count = meter.numerator < 3 ? 2 : meter.numerator;
        const int64_t last = std::min<int64_t>(count, spokenCountWords().size());
        for (int64_t k = 2; k <= last; ++k) {
            const QString& word = spokenCountWords()[k - 1];
            const std::optional<int64_t> note = padNote(pads, word);
            // Counted back from the section so that its start is the next ONE: at beat 16 in 4/4,
            // TWO falls at 13, THREE at 14 and FOUR at 15. In 9/8 SEVEN stands three units ahead
            // and the last two beats are silent. Words that would fall before beat 0 are skipped
            // one by one, so a section near the start keeps the later ones.
            const double time = s->beat - double(count + 1 - k) * unit;
            if (!note || time < -sameBeat)
                continue;
            appendCountWord(lane, xml, nextId, time, time + std::max(0.25, std::min(unit, templateLength)), word, note);
        }
    }
    sortClipsByStart(lane);
}

} // namespace ArrangementRenderer
