/*
 * Turns song details into display texts and JSON, and gathers them for a downloaded set.
 * multiTracksMeta combines two sources, the name of the folder holding the set and the set's own
 * document, with defaults for a missing tempo or meter; the async form runs the same function on
 * the global thread pool. The short name goes through initials, which prefers the user's stored
 * entry over the computed letters.
 */
#include "library/LibraryConverter.h"

#include "document/ALSDocument.h"
#include "document/MusicalKey.h"
#include "document/TimeSignature.h"
#include "document/UserLibrary.h"
#include "foundation/BlankSplit.h"
#include "foundation/Json.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/ArtistInitials.h"
#include "library/MultiTracksDetector.h"
#include "library/NameText.h"
#include "library/SongFolderLayout.h"

#include <QPromise>
#include <QThreadPool>
#include <cmath>
#include <memory>

namespace LibraryConverter {

QString Meta::shortName() const
{
    const QString i = initials(artist);
    if (i.isEmpty())
        return title;
    return title + QStringLiteral(" - ") + i;
}

QString Meta::summaryLine() const
{
    QString line = title;
    // An artist of only spaces and tabs is left out together with its dash, but the key column
    // stays even when the key is empty.
    if (!tressom::trimSpacesTabs(artist).isEmpty())
        line += QStringLiteral(" - ") + artist;
    line += QStringLiteral(" | ") + key + QStringLiteral(" | ") + formatBPM(bpm) + QStringLiteral(" BPM | ") + timeSig;
    return line;
}

QJsonObject Meta::toJson() const
{
    return QJsonObject {
        { QStringLiteral("title"), title },
        { QStringLiteral("artist"), artist },
        { QStringLiteral("key"), key },
        { QStringLiteral("bpm"), bpm },
        { QStringLiteral("timeSig"), timeSig },
    };
}

std::optional<Meta> Meta::fromJson(const QJsonObject& object)
{
    using namespace tressom::json;
    auto title = optText(object, "title");
    auto artist = optText(object, "artist");
    auto key = optText(object, "key");
    auto bpm = optNumber(object, "bpm");
    auto timeSig = optText(object, "timeSig");
    // One missing or unreadable member rejects the whole object, so no partly filled Meta results.
    if (!title || !artist || !key || !bpm || !timeSig)
        return std::nullopt;
    return Meta { *title, *artist, *key, *bpm, *timeSig };
}

QString formatBPM(double bpm)
{
    const double rounded = std::round(bpm * 100.0) / 100.0;
    // Whole values must leave before the zero trimming below, which would turn "120.00" into
    // "120." with a dangling point. 72.999 rounds to 73 and leaves here too.
    if (std::isfinite(rounded) && rounded == std::trunc(rounded))
        return QString::fromStdString(tressom::formatNumber(rounded));
    if (!std::isfinite(rounded))
        return QString::number(rounded);
    QString text = QString::number(rounded, 'f', 2);
    // At least one decimal is not zero here, so trimming stops before the point: 72.5 is printed
    // as "72.50" and cut to "72.5".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

QString artistInitials(const QString& artist)
{
    QString out;
    // Takes a whole grapheme, so a letter keeps its combining accent.
    for (const QString& word : ChartParser::splitOnBlanks(artist))
        out += LibraryText::firstGrapheme(word).toUpper();
    return out;
}

QString initials(const QString& artist)
{
    // The lookup runs on each call, and a stored entry is returned unchanged, without
    // upper-casing.
    if (auto own = ArtistInitials::lookup(artist, GuidePack::userLibraryURL()))
        return *own;
    return artistInitials(artist);
}

QString fileSafeName(const QString& title)
{
    QString name = title;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return tressom::trimSpacesTabs(name);
}

QString titleFromFileName(const QString& name)
{
    QString title = name;
    // Undoes fileSafeName's replacement: "Now/Then" is stored as "Now_Then" and read back. An
    // underscore that belonged to the title also comes back as a slash.
    title.replace(QLatin1Char('_'), QLatin1Char('/'));
    return title;
}

namespace {

// Reads the first time signature event under the master track, which may be stored under either of
// two element names. A missing element, a value that is not an integer or a document that fails to
// load gives nothing, which lets the caller use its default. The result is joined with ":",
// matching that default.
std::optional<QString> meterOfSet(const QString& setPath)
{
    try {
        const ALSDocument doc(setPath);
        const XMLElement liveSet = doc.liveSet();
        if (!liveSet)
            return std::nullopt;
        XMLElement master = liveSet.firstDescendant("MasterTrack");
        if (!master)
            master = liveSet.firstDescendant("MainTrack");
        if (!master)
            return std::nullopt;
        const XMLElement signature = master.firstDescendant("TimeSignature");
        if (!signature)
            return std::nullopt;
        const XMLElement event = signature.firstDescendant("EnumEvent");
        if (!event)
            return std::nullopt;
        const auto value = event.attributeValue("Value");
        if (!value)
            return std::nullopt;
        const auto encoded = tressom::parseInt64(*value);
        if (!encoded)
            return std::nullopt;
        const TimeSignature ts = TimeSignature::fromLiveEncoded(*encoded);
        return QString::number(ts.numerator) + QLatin1Char(':') + QString::number(ts.denominator);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

Meta multiTracksMeta(const QString& setPath)
{
    const auto parsed = MultiTracksDetector::parseFolderName(SongLayout::fileName(SongLayout::parentFolder(setPath)));
    Meta meta;
    meta.title = parsed.title;
    if (parsed.key) {
        // A key that MusicalKey recognises is stored in its standard spelling; other text is kept
        // as found rather than dropped.
        if (auto key = MusicalKey::parse(*parsed.key))
            meta.key = key->description();
        else
            meta.key = *parsed.key;
    }
    meta.timeSig = meterOfSet(setPath).value_or(QStringLiteral("4:4"));
    meta.bpm = parsed.bpm.value_or(120.0);
    return meta;
}

QFuture<Meta> multiTracksMetaAsync(const QString& setPath)
{
    // QPromise can be moved but not copied, so the task shares ownership of it, which also keeps
    // it alive until the result is in.
    auto promise = std::make_shared<QPromise<Meta>>();
    QFuture<Meta> future = promise->future();
    // Started before the task is queued, so the future already counts as running while the task
    // waits for a thread.
    promise->start();
    QThreadPool::globalInstance()->start([promise, setPath] {
        promise->addResult(multiTracksMeta(setPath));
        promise->finish();
    });
    return future;
}

} // namespace LibraryConverter
