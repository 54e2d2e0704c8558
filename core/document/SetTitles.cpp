/*
 * Writes and reads the block in braces that carries a song's details in a name, as in "Song
 * {Artist / Key: Am / Tempo: 120 BPM}", and keeps the settings that choose its parts. Composing
 * yields only the block, while parsing takes the whole name and splits off the title before it and
 * the text after it. Both share one separator, so a change to it stops names already written from
 * being split.
 */
#include "document/SetTitles.h"

#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"

#include <cmath>

namespace {

// The spaces matter: they keep the slash in "Time: 4/4" from splitting the piece.
const QString kSeparator = QStringLiteral(" / ");

} // namespace

SongTitleFields::SongTitleFields(const tressom::UserDefaults& defaults)
{
    // This shared setting is only the default for tempo and time. Once save() has written their
    // own keys, it no longer has a say.
    const bool both = defaults.boolValue(SetTitles::tempoAndTimeKey).value_or(false);
    artist = defaults.boolValue(artistKey).value_or(true);
    key = defaults.boolValue(keyKey).value_or(true);
    tempo = defaults.boolValue(tempoKey).value_or(both);
    time = defaults.boolValue(timeKey).value_or(both);
}

SongTitleFields SongTitleFields::current()
{
    return SongTitleFields(tressom::UserDefaults::standard());
}

void SongTitleFields::save(tressom::UserDefaults& defaults) const
{
    defaults.setBool(artistKey, artist);
    defaults.setBool(keyKey, key);
    defaults.setBool(tempoKey, tempo);
    defaults.setBool(timeKey, time);
}

namespace SetTitles {

QString tempoText(double bpm)
{
    // Rounds to two decimals, so 128.456 becomes 128.46.
    const double rounded = std::round(bpm * 100) / 100;
    return tressom::qs(tressom::formatNumber(rounded));
}

QString composeTitle(const std::optional<QString>& artist, const std::optional<QString>& key,
    std::optional<double> tempo, std::optional<TimeSignature> time, bool clickLoop,
    const QStringList& extra, const SongTitleFields& fields)
{
    QStringList parts;
    // A click loop shows its marker in the artist's place, whatever artist is passed.
    if (clickLoop) {
        parts << QStringLiteral("Click loop");
    } else if (fields.artist && artist) {
        const QString a = tressom::trimSpacesTabs(*artist);
        if (!a.isEmpty())
            parts << a;
    }
    parts << extra;
    // A loop's key is recorded nowhere else, so it is always written.
    if (key && (clickLoop || fields.key)) {
        const QString k = tressom::trimSpacesTabs(*key);
        if (!k.isEmpty())
            parts << QStringLiteral("Key: ") + k;
    }
    if (fields.tempo && tempo && *tempo > 0)
        parts << QStringLiteral("Tempo: ") + tempoText(*tempo) + QStringLiteral(" BPM");
    if (fields.time && time)
        parts << QStringLiteral("Time: %1/%2").arg(time->numerator).arg(time->denominator);
    // With no parts the result is "{}", which isTitleLocatorName() still accepts.
    return QLatin1Char('{') + parts.join(kSeparator) + QLatin1Char('}');
}

std::optional<TitleParts> parseTitle(const QString& name)
{
    // The block runs from the first opening to the last closing brace, so braces nested inside
    // stay part of its content.
    const qsizetype open = name.indexOf(QLatin1Char('{'));
    const qsizetype close = name.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < 0 || close < open)
        return std::nullopt;

    TitleParts parts;
    parts.title = tressom::trimSpacesTabs(name.left(open));
    parts.trailing = name.mid(close + 1);
    bool sawKey = false;
    const QString inner = name.mid(open + 1, close - open - 1);
    for (const QString& raw : inner.split(kSeparator)) {
        const QString piece = tressom::trimSpacesTabs(raw);
        const QString lower = piece.toLower();
        // Tempo and time are recognised only to be dropped; the result does not carry them.
        if (piece.isEmpty() || lower.startsWith(QLatin1String("tempo:")) || lower.startsWith(QLatin1String("time:")))
            continue;
        if (lower == QLatin1String("click loop")) {
            parts.clickLoop = true;
        } else if (lower.startsWith(QLatin1String("key:"))) {
            parts.key = tressom::trimSpacesTabs(piece.mid(4));
            // Set even for an empty "Key:", because position decides the artist: only an
            // unlabelled piece ahead of any key, click loop marker or extra qualifies. "{Key: Am /
            // Demo}" gives no artist and "Demo" as an extra.
            sawKey = true;
        } else if (!parts.artist && !parts.clickLoop && parts.extra.isEmpty() && !sawKey) {
            parts.artist = piece;
        } else {
            parts.extra << piece;
        }
    }
    if (parts.key && parts.key->isEmpty())
        parts.key.reset();
    return parts;
}

bool isTitleLocatorName(const QString& name)
{
    // An opening brace is enough here, whereas parseTitle() also needs a closing one after it.
    return !name.startsWith(QLatin1Char('>')) && name.contains(QLatin1Char('{'));
}

QString cleanTitle(const QString& text)
{
    QString out = text;
    // Braces in a title would be taken for the start of the block, and a leading ">" would keep
    // the name from counting as a title. ">> Intro {x}" becomes "Intro (x)".
    out.replace(QLatin1Char('{'), QLatin1Char('(')).replace(QLatin1Char('}'), QLatin1Char(')'));
    out = tressom::trimSpacesTabs(out);
    while (out.startsWith(QLatin1Char('>')))
        out = tressom::trimSpacesTabs(out.mid(1));
    return out;
}

QString leadingTitle(const QString& name)
{
    // Cuts at the last " - ", so "A - B - C" gives "A - B"; a name without one is kept whole.
    const qsizetype at = name.lastIndexOf(QLatin1String(" - "));
    return tressom::trimSpacesTabs(at >= 0 ? name.left(at) : name);
}

bool tagsInTitles(const tressom::UserDefaults& defaults)
{
    return defaults.boolValue(tagsKey).value_or(true);
}

bool laneMatchesTitle(const tressom::UserDefaults& defaults)
{
    return defaults.boolValue(laneMatchesTitleKey).value_or(true);
}

} // namespace SetTitles
