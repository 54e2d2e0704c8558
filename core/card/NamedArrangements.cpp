/*
 * Lists, saves and deletes the named arrangements on a song's card, and turns card records into
 * rows for the merger. Both changing calls follow one order: check that there is a card path, take
 * the card's lock, read the card, change it in memory and write all of it back. The lock lasts
 * until they return, so it also covers the write.
 */
#include "card/NamedArrangements.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "foundation/Files.h"
#include "foundation/Text.h"

#include <algorithm>

using namespace tressom;

namespace TemplateSongBuilder {

namespace {

// Encodes the whole card, not only the arrangements, so the card passed in has to be the one just
// read under the lock.
bool writeBack(const SongCard& card, const QString& setPath, QString* error)
{
    auto bytes = card.encoded();
    if (!bytes)
        return false;
    const CardWriteReport written = writeCard(*bytes, setPath);
    if (error)
        *error = written.error;
    return written.written();
}

// Always returns false, so a caller can fill in the error and leave with one return statement.
bool lockFailed(const CardLock& lock, const QString& setPath, QString* error)
{
    if (error)
        *error = QStringLiteral("\u201C%1\u201D: %2").arg(displayText(preferredCardURL(setPath)), lock.errorText());
    return false;
}

} // namespace

std::vector<NamedArrangement> namedArrangements(const QString& setPath)
{
    auto card = readCard(setPath);
    if (!card || card->version < namedArrangementsMinimumVersion)
        return {};
    return card->arrangements;
}

bool saveNamedArrangement(const QString& setPath, const NamedArrangement& arrangement, QString* error)
{
    if (!cardURL(setPath))
        return false;
    // Read, change and write under the card's lock, so another writer's change is not lost.
    CardLock lock(setPath);
    if (!lock)
        return lockFailed(lock, setPath, error);
    auto card = readCard(setPath);
    // The card is judged only after the lock is held; a version or song map read earlier could be
    // out of date by the time of the write.
    if (!card || card->version < namedArrangementsMinimumVersion || card->songMap.empty())
        return false;
    // Trimming serves this test only. A name of nothing but spaces and tabs is refused, while
    // other names are stored with their blanks as given.
    if (trimSpacesTabs(arrangement.name).isEmpty())
        return false;
    NamedArrangement entry = arrangement;
    entry.updated = isoDateNow();
    auto existing = std::find_if(card->arrangements.begin(), card->arrangements.end(),
        [&](const NamedArrangement& a) { return canonicallyEqual(a.name, arrangement.name); });
    if (existing != card->arrangements.end())
        *existing = std::move(entry);
    else
        card->arrangements.push_back(std::move(entry));
    return writeBack(*card, setPath, error);
}

// Unlike saving, this asks for no minimum version or song map, and it removes all entries that
// match, not just the first.
bool deleteNamedArrangement(const QString& setPath, const QString& name, QString* error)
{
    if (!cardURL(setPath))
        return false;
    CardLock lock(setPath);
    if (!lock)
        return lockFailed(lock, setPath, error);
    auto card = readCard(setPath);
    if (!card)
        return false;
    auto sameName = [&](const NamedArrangement& a) { return canonicallyEqual(a.name, name); };
    // Checked before erasing so that a name that is not there leaves the card file untouched.
    if (std::none_of(card->arrangements.begin(), card->arrangements.end(), sameName))
        return false;
    std::erase_if(card->arrangements, sameName);
    return writeBack(*card, setPath, error);
}

std::vector<ALSMerger::ReturnInfo> SongCard::returnRows() const
{
    std::vector<ALSMerger::ReturnInfo> rows;
    rows.reserve(returns.size());
    for (const ReturnRec& r : returns) {
        ALSMerger::ReturnInfo row;
        row.name = r.name;
        row.outputTarget = r.outputTarget;
        row.outputLabel = r.output;
        row.hasDevice = r.hasDevice;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ALSMerger::SongTrack> SongCard::trackRows() const
{
    std::vector<ALSMerger::SongTrack> rows;
    rows.reserve(tracks.size());
    for (const TrackRec& t : tracks) {
        ALSMerger::SongTrack row;
        // Prefers the full name and falls back to the short one, since TrackRec::fromJson leaves
        // rawName empty when a card has no such key.
        row.name = t.rawName.isEmpty() ? t.name : t.rawName;
        row.returnIndex = t.returnIndex;
        row.color = t.color;
        row.kind = t.kind;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Upper-cases a copy for the test only, so the lane keeps its own spelling: " Choir " becomes
// "Choir +LYRICS", and "Choir +Lyrics" stays as it is.
QString trackName(const LoopLyrics::ChartLane& lane)
{
    const QString trimmed = trimSpacesTabs(lane.name);
    if (trimmed.toUpper().contains(QStringLiteral("+LYRICS")))
        return trimmed;
    return trimmed + QStringLiteral(" +LYRICS");
}

std::optional<std::pair<int64_t, int64_t>> clickLoopMeter(const ArrangedSection& section)
{
    // Both parts have to be positive. 6 over 0 gives nothing, so a caller that gets a pair can
    // divide by its denominator.
    if (section.clickLoopNumerator > 0 && section.clickLoopDenominator > 0)
        return std::make_pair(section.clickLoopNumerator, section.clickLoopDenominator);
    return std::nullopt;
}

} // namespace TemplateSongBuilder
