/*
 * Rewrites the clips of the CLICK and SECTIONS +CC tracks and passes click pad settings on to the
 * document. Both writers first read the colours the track offers, then empty its clip container
 * and append new clips with ids from 1. A clip ends where the next point or section starts, or at
 * the song length, so the order of the input decides the result: sections are sorted here, while
 * meter points must arrive in ascending order.
 */
#include "songbuilder/ClickAndSectionsTracks.h"

#include "document/BuildError.h"
#include "document/ClickNotes.h"
#include "document/CueNameSpelling.h"
#include "document/MidiClipTemplate.h"
#include "document/SectionClips.h"
#include "document/SectionKinds.h"
#include "document/TimedOrder.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "lanes/ClickPads.h"
#include "songbuilder/ControlClips.h"
#include "songbuilder/TrackRouting.h"
#include "sound/SectionAliases.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace TemplateSongBuilder {

namespace {

using tressom::kSameBeat;
constexpr int64_t kClickFallbackColor = 13;
constexpr int64_t kSectionsFallbackColor = 12;

int64_t clickClipColor(const XMLElement& track)
{
    const XMLElement clip = track.element("DeviceChain/MainSequencer/ClipSlotList").firstDescendant("MidiClip");
    const char* value = clip.firstChild("Color").attributeOrNull("Value");
    // No colour value, or one that is not a number, gives the fallback.
    if (!value)
        return kClickFallbackColor;
    return tressom::parseInt64(std::string_view(value)).value_or(kClickFallbackColor);
}

// The denominator of an encoded meter; exponents too large for a bar give no meter.
std::optional<std::pair<int64_t, int64_t>> decodeMeter(int64_t code)
{
    if (code < 0)
        return std::nullopt;
    const int64_t exponent = code / 99;
    if (exponent > 30)
        return std::nullopt;
    // The code is the numerator less one plus 99 times the denominator's power of two. 201 is 2 *
    // 99 + 3, so 4/4; 302 is 3 * 99 + 5, so 6/8.
    return std::pair<int64_t, int64_t> { code % 99 + 1, int64_t(1) << exponent };
}

} // namespace

void fillClickTrack(LoadedSet& builder, std::vector<MeterPoint> points, const std::optional<AudioOutput>& output,
    const QSet<QString>& leaveOut, double songLength)
{
    writeClickClips(builder, std::move(points), output, leaveOut, songLength);
    builder.relinkSampleRef();
}

XMLElement writeClickClips(LoadedSet& builder, std::vector<MeterPoint> points, const std::optional<AudioOutput>& output,
    const QSet<QString>& leaveOut, double songLength)
{
    if (points.empty())
        points.push_back({ 0.0, 201 });
    const XMLElement track = builder.trackNamed(QStringLiteral("CLICK"));
    if (output)
        setOutputRouting(track, *output);
    const XMLElement container = requireClipContainer(track, QStringLiteral("CLICK"));
    const int64_t color = clickClipColor(track);
    removeAllChildren(container);

    int64_t id = 1;
    for (size_t i = 0; i < points.size(); ++i) {
        const double start = points[i].first;
        // The negated test also stops at a start or song length that is not a number. Stopping,
        // rather than skipping, relies on the ascending order of the points.
        if (!(start < songLength))
            break;
        const double end = std::min(i + 1 < points.size() ? points[i + 1].first : songLength, songLength);
        // Of two points on the same beat the first has no length and is skipped, so the later one
        // counts.
        if (!(end > start) || !std::isfinite(start))
            continue;
        const auto meter = decodeMeter(points[i].second);
        // A point whose meter cannot be decoded leaves its stretch without a clip; the previous
        // clip is not extended over it.
        if (!meter)
            continue;
        const auto [numerator, denominator] = *meter;
        // The bar length is in quarter-note beats: 4/4 gives 4, 6/8 gives 6 * 4 / 8 = 3.
        const double bar = double(numerator) * 4.0 / (denominator < 2 ? 1.0 : double(denominator));
        const KeyTracks keys = keyTracksXML(clickNotesForBar(numerator, denominator, leaveOut));
        MidiClipFields fields;
        fields.start = start;
        fields.end = end;
        fields.loopLength = bar;
        fields.name = QStringLiteral("%1/%2 Acc").arg(numerator).arg(denominator);
        fields.color = color;
        fields.numerator = numerator;
        fields.denominator = denominator;
        fields.keyTracksXML = keys.xml;
        fields.nextNoteId = keys.nextNoteId;
        appendControlClip(container, fields, id++);
    }
    return container;
}

void fillSectionsTrack(LoadedSet& builder, std::vector<Cue> sections, const std::map<double, QString>& texts,
    const std::map<double, int64_t>& colors, const std::optional<GuidePack::Pack>& pack, const QString& family,
    double songLength)
{
    const XMLElement track = builder.trackNamed(QStringLiteral("SECTIONS +CC"));
    const XMLElement container = requireClipContainer(track, QStringLiteral("SECTIONS +CC"));
    const std::map<QString, int64_t> palette = clipSlotColors(track);

    std::vector<Cue> kept;
    // Blank names and sections at the song's end go before the ends are worked out, so the section
    // before a dropped one runs on over it. The kSameBeat margin keeps a rounding difference from
    // leaving a sliver of a clip at the end.
    for (const Cue& section : sections)
        if (section.beat < songLength - kSameBeat && !tressom::trimSpacesTabs(section.name).isEmpty())
            kept.push_back(section);
    sortCuesByBeat(kept);
    removeAllChildren(container);

    int64_t id = 1;
    for (size_t i = 0; i < kept.size(); ++i) {
        const double start = kept[i].beat;
        const double end = i + 1 < kept.size() ? kept[i + 1].beat : songLength;
        // When two sections share a beat, only the one sorted last gets a clip.
        if (!(end > start))
            continue;
        const QString& name = kept[i].name;
        const QString kind = canonicalSectionKind(name);
        QString clipName = kind == QLatin1String("COUNT-IN") ? kind : CueNameSpelling::canonicalSectionName(name.toUpper());
        // A kind with its own palette clip is used directly; the alias and translation search is
        // for the others.
        const QString key = palette.count(kind) ? kind : sectionColorKey(name, pack, family);
        // Flag texts and colours are looked up by the exact beat, without tolerance, so their keys
        // must be the very values the sections carry. A flag of blanks alone adds no braces.
        if (const auto text = texts.find(start); text != texts.end()) {
            const QString flag = tressom::trimSpacesTabs(text->second);
            if (!flag.isEmpty())
                clipName += QStringLiteral(" {") + flag + QLatin1Char('}');
        }
        int64_t color = kSectionsFallbackColor;
        // A given colour outside 0 to 69, such as -1, is passed over, and the palette and then the
        // fallback decide.
        if (const auto given = colors.find(start); given != colors.end() && given->second >= 0 && given->second <= 69)
            color = given->second;
        else if (const auto listed = palette.find(key); listed != palette.end())
            color = listed->second;

        MidiClipFields fields;
        fields.start = start;
        fields.end = end;
        // The loop is as long as the clip, so a section clip does not repeat.
        fields.loopLength = end - start;
        fields.name = clipName;
        fields.color = color;
        appendControlClip(container, fields, id++);
    }
}

QString baseSectionName(const QString& name)
{
    // "Verse 12" becomes "Verse", but "Verse2" and "12" stay, since a blank must stand before the
    // digits.
    static const QRegularExpression trailingNumber(QStringLiteral("\\s+\\d+$"));
    QString base = name;
    base.remove(trailingNumber);
    return base.trimmed();
}

QString sectionColorKey(const QString& name, const std::optional<GuidePack::Pack>& pack, const QString& family)
{
    const QString trimmed = tressom::trimSpacesTabs(name);
    if (pack && !family.isEmpty()) {
        const QHash<QString, QString> inverse = pack->inverseAliases(family);
        // The full name goes first, so an alias for "Verse 2" wins over one for "Verse".
        for (const QString& candidate : { trimmed, baseSectionName(trimmed) }) {
            if (candidate.isEmpty())
                continue;
            const auto found = inverse.constFind(GuidePack::normalizedKey(candidate));
            // An alias equal to the candidate itself says nothing new, so the search goes on to
            // the translations.
            if (found != inverse.constEnd() && *found != candidate)
                return canonicalSectionKind(*found);
        }
    }
    const QHash<QString, QString>& translations = ChartParser::sectionNameTranslations();
    for (const QString& candidate : { trimmed, baseSectionName(trimmed) }) {
        if (candidate.isEmpty())
            continue;
        QString key = candidate.toUpper();
        // The table is asked in upper case with blanks for hyphens: "Pre-Chorus 2" is tried as
        // "PRE CHORUS 2", then as "PRE CHORUS".
        key.replace(QLatin1Char('-'), QLatin1Char(' '));
        const auto found = translations.constFind(key);
        if (found != translations.constEnd())
            return *found;
    }
    return canonicalSectionKind(trimmed);
}

Cue cueSampleName(const Cue& section, const std::optional<GuidePack::Pack>& pack, const QString& family)
{
    if (!pack || family.isEmpty())
        return section;
    const std::optional<QString> file = pack->sampleURL(section.name, family);
    if (!file)
        return section;
    // Only the last extension is cut, so a sample "Verse.2.wav" names the cue "Verse.2".
    return { section.beat, QFileInfo(*file).completeBaseName() };
}

int64_t applyClickPadSamples(LoadedSet& builder, const std::optional<QString>& clickSamples,
    const std::map<QString, QString>& padFamilies)
{
    const XMLElement root = builder.doc().root();
    // The pads are looked for from the document's root, not from the CLICK track; the two
    // functions below work the same way.
    return root ? setClickPadSamples(root, clickSamples, padFamilies) : 0;
}

int64_t applyClickPadPitches(LoadedSet& builder, const std::map<QString, int>& pitches)
{
    const XMLElement root = builder.doc().root();
    return root ? setClickPadPitches(root, pitches) : 0;
}

int64_t applyClickPadMutes(LoadedSet& builder, const std::map<QString, bool>& mutes)
{
    const XMLElement root = builder.doc().root();
    return root ? setClickPadMutes(root, mutes) : 0;
}

} // namespace TemplateSongBuilder
