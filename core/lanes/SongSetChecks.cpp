/*
 * Compares what a song's card recorded with two other sources and returns the differences as
 * records, changing nothing. timingMismatches works on the card and the folder name alone and
 * opens no file. cardMismatches reads the card and then the set, brings sections and cues into
 * (beat, name) lists for compareTimedList, and compares the control lanes by presence only. Both
 * checks look at the card's version before using fields that older cards lack.
 */
#include "lanes/SongSetChecks.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "document/LaneToolkit.h"
#include "document/SectionClips.h"
#include "document/TrackLookup.h"
#include "foundation/Files.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/LibraryConverter.h"
#include "library/LooseName.h"

#include <cmath>
#include <memory>

namespace TemplateSongBuilder {

namespace {

// Cards older than these did not record the set's timing, or its control lanes.
constexpr int64_t kTimingCardVersion = 17;
constexpr int64_t kLaneCardVersion = 11;

// Keeps the card's order, which matters because compareTimedList pairs entries by position.
TimedList pairsOf(const std::vector<CueRec>& records)
{
    TimedList out;
    out.reserve(records.size());
    for (const CueRec& record : records)
        out.emplace_back(record.beat, record.name);
    return out;
}

QString beatText(const QString& name, double beat)
{
    return name + QStringLiteral(" @") + tressom::qs(xmlNumber(beat));
}

// Case counts, and anything may follow the prefix: a track "+GUIDE 2" answers for "+GUIDE".
bool anyStartsWith(const QStringList& names, const QString& prefix)
{
    for (const QString& name : names)
        if (name.startsWith(prefix))
            return true;
    return false;
}

} // namespace

QString TimingMismatch::message() const
{
    return field + QStringLiteral(": the folder says ") + folder + QStringLiteral(", the session plays ") + session;
}

QString CardMismatch::message() const
{
    return field + QStringLiteral(": card says ") + card + QStringLiteral(", file has ") + file;
}

std::vector<TimingMismatch> timingMismatches(const SongCard& card, const QString& folderName)
{
    std::vector<TimingMismatch> out;
    if (card.version < kTimingCardVersion)
        return out;
    const LibraryScanner::ParsedName parsed = LibraryScanner::parseLooseName(folderName);

    const QString folderMeter = parsed.timesig.trimmed();
    if (!card.alsTimeSig.isEmpty() && !folderMeter.isEmpty()) {
        QString folder = folderMeter;
        QString session = card.alsTimeSig;
        // Both sides get the same separator, so "6/8" and "6:8" agree, and the record shows the
        // colon form. The texts are compared, not the values: 6:8 and 3:4 differ.
        folder.replace(QLatin1Char('/'), QLatin1Char(':'));
        session.replace(QLatin1Char('/'), QLatin1Char(':'));
        if (folder != session)
            out.push_back({ QStringLiteral("Time signature"), folder, session });
    }

    // A tempo of 0 or below counts as not recorded. NaN fails the first test and infinity the
    // second.
    if (card.alsTempo > 0 && std::isfinite(card.alsTempo)) {
        const std::optional<double> folderTempo = tressom::parseDouble(parsed.bpm);
        // The 0.01 lets rounding in a folder name pass: 120 against 120.005 is no difference, 120
        // against 120.5 is one.
        if (folderTempo && std::isfinite(*folderTempo) && *folderTempo > 0 && std::abs(*folderTempo - card.alsTempo) > 0.01) {
            const QString bpm = QStringLiteral(" BPM");
            out.push_back({ QStringLiteral("Tempo"), LibraryConverter::formatBPM(*folderTempo) + bpm,
                LibraryConverter::formatBPM(card.alsTempo) + bpm });
        }
    }
    return out;
}

std::optional<std::vector<CardMismatch>> cardMismatches(const QString& setPath)
{
    std::optional<SongCard> card;
    if (const std::optional<QString> cardPath = cardURL(setPath))
        if (const std::optional<QByteArray> bytes = readCardFile(*cardPath))
            card = SongCard::fromJsonBytes(*bytes);
    // The card is settled before the set is opened, so a song lacking both reports the missing
    // card rather than nothing. A card that is not found, not readable or not parsed ends up here
    // alike.
    if (!card)
        return std::vector<CardMismatch> { { QStringLiteral("card"), QStringLiteral("missing"), QStringLiteral("-") } };

    const std::unique_ptr<ALSDocument> doc = loadSetQuietly(setPath);
    if (!doc)
        return std::nullopt;
    const XMLElement root = doc->root();

    std::vector<CardMismatch> out;
    compareTimedList(QStringLiteral("sections"), pairsOf(card->sections), clipStartsAndNames(root, QStringLiteral("SECTIONS +CC")), out);

    TimedList fileCues;
    // Guide clips with a blank name are dropped before comparing; each would otherwise raise the
    // file's count and shift the entries after it. Section clips have no such filter.
    for (auto& [beat, name] : clipStartsAndNames(root, QStringLiteral("+GUIDE")))
        if (!name.trimmed().isEmpty())
            fileCues.emplace_back(beat, std::move(name));
    compareTimedList(QStringLiteral("cues"), pairsOf(card->cues), fileCues, out);

    QStringList fileNames;
    // A track without an EffectiveName is skipped and cannot stand for a lane.
    for (const XMLElement& track : root.firstChild("LiveSet").firstChild("Tracks").childElements())
        if (const std::optional<std::string> name = track.value("Name/EffectiveName"))
            fileNames.push_back(tressom::qs(*name));
    QStringList cardNames;
    for (const SetlistLanes::ControlLane& lane : card->controlLanes)
        cardNames.push_back(lane.name);

    // An older card has no lanes recorded, so each lane in the file would look like a difference.
    if (card->version >= kLaneCardVersion) {
        // "+LOOPGUIDE" does not start with "+GUIDE", so neither lane can hide the absence of the
        // other. A lane that is on both sides or on neither gives no record, however many tracks
        // share the prefix.
        for (const QString& prefix : { QStringLiteral("SECTIONS +CC"), QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE") }) {
            const bool inFile = anyStartsWith(fileNames, prefix);
            const bool inCard = anyStartsWith(cardNames, prefix);
            const QString field = QStringLiteral("lane ") + prefix;
            if (inCard && !inFile)
                out.push_back({ field, QStringLiteral("present"), QStringLiteral("absent") });
            else if (inFile && !inCard)
                out.push_back({ field, QStringLiteral("absent"), QStringLiteral("present") });
        }
    }
    return out;
}

void compareTimedList(const QString& field, const TimedList& cardList, const TimedList& fileList,
    std::vector<CardMismatch>& result)
{
    // With different lengths only the counts are recorded, for example "5" and "6". Returning here
    // also lets the loop below index both lists by one counter.
    if (cardList.size() != fileList.size()) {
        result.push_back({ field, QString::number(cardList.size()), QString::number(fileList.size()) });
        return;
    }
    for (size_t i = 0; i < cardList.size(); ++i) {
        const auto& [cardBeat, cardName] = cardList[i];
        const auto& [fileBeat, fileName] = fileList[i];
        // Names must match exactly, while beats may differ by rounding: 16 and 16.0000005 agree,
        // 16 and 16.25 do not.
        if (cardName != fileName || std::abs(cardBeat - fileBeat) > 1e-6) {
            result.push_back({ field, beatText(cardName, cardBeat), beatText(fileName, fileBeat) });
            // One early change can put every later pair out of step, so the first difference ends
            // the comparison.
            return;
        }
    }
}

} // namespace TemplateSongBuilder
