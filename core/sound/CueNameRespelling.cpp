/*
 * Brings the section names in a Live set and its song card to the spelling canonicalSectionName
 * gives, and reports each change with the place it was found. respellSong handles the set first
 * and the card second, joining both lists in that order. The list also steers the writing: a file
 * is rewritten only when it had a rename and writing was asked for. Without writing, the same
 * edits are made in memory and dropped, so a preview lists what a real run would change.
 */
#include "sound/CueNameRespelling.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "card/SongCard.h"
#include "document/ALSDocument.h"
#include "foundation/Files.h"
#include "foundation/Json.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace CueNameSpelling {

namespace {

// Respells the element's Value, recording the change.
void respellValue(XMLElement element, const QString& context, std::vector<Rename>& renames)
{
    // Callers pass the results of their lookups unchecked, so a missing name element ends here.
    if (!element)
        return;
    const std::optional<std::string> value = element.attributeValue("Value");
    if (!value || value->empty())
        return;
    const QString from = QString::fromStdString(*value);
    const QString to = canonicalSectionName(from);
    // Unchanged names are not recorded; the callers rely on an empty list meaning that there is
    // nothing to save.
    if (to == from)
        return;
    element.setAttribute("Value", to.toStdString());
    renames.push_back({ context, from, to });
}

// Returns the matched prefix, which also serves as the context of the track's renames: "+GUIDE
// Main" gives "+GUIDE". The match is case-sensitive, and an empty result means the track is left
// alone.
QString trackKind(const XMLElement& track)
{
    const std::optional<std::string> name = track.value("Name/EffectiveName");
    const QString text = name ? QString::fromStdString(*name) : QString();
    for (const char* prefix : { "SECTIONS", "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE" })
        if (text.startsWith(QLatin1String(prefix)))
            return QString::fromLatin1(prefix);
    return QString();
}

bool isListOf(const QJsonValue& value, QJsonValue::Type type)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    // One element of another type fails the whole list, which callers then leave untouched. An
    // empty list passes, harmlessly, as there is nothing to respell.
    return std::all_of(array.begin(), array.end(), [type](const QJsonValue& v) { return v.type() == type; });
}

// Respells the text under `field` of every object of the list.
QJsonArray respellObjects(QJsonArray list, const QString& field, const QString& context, std::vector<Rename>& renames)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Qt's JSON values are copies, so a changed object has to be put back into the list, and
        // the list into its parent by the caller.
        QJsonObject object = list.at(i).toObject();
        const QJsonValue value = object.value(field);
        // An object without the field, or with something other than text in it, stays as it is.
        if (!value.isString())
            continue;
        const QString from = value.toString();
        const QString to = canonicalSectionName(from);
        if (to == from)
            continue;
        object.insert(field, to);
        list.replace(i, object);
        renames.push_back({ context, from, to });
    }
    return list;
}

} // namespace

CardError::CardError(const QString& p, const QString& r)
    : std::runtime_error(QStringLiteral("%1: %2").arg(p, r).toStdString()), path(p), reason(r)
{
}

std::vector<Rename> respellSet(const QString& set, bool write)
{
    ALSDocument document(set);
    const XMLElement root = document.root();
    if (!root)
        return {};
    std::vector<Rename> renames;
    // Locators are searched through the whole document, while pads and clips are respelled only
    // inside the tracks trackKind recognises.
    root.forEachDescendant("Locator", [&](const XMLElement& locator) { respellValue(locator.firstChild("Name"), QStringLiteral("locator"), renames); });
    for (const XMLElement& track : root.firstChild("LiveSet").firstChild("Tracks").childElements()) {
        const QString kind = trackKind(track);
        if (kind.isEmpty())
            continue;
        track.forEachDescendant("DrumBranch", [&](const XMLElement& branch) {
            // A pad carries two names, each respelled on its own, so one pad can add two entries
            // to the list.
            respellValue(branch.element("Name/EffectiveName"), QStringLiteral("pad"), renames);
            respellValue(branch.element("Name/UserName"), QStringLiteral("pad"), renames);
        });
        track.forEachDescendant("MidiClip", [&](const XMLElement& clip) { respellValue(clip.firstChild("Name"), kind, renames); });
    }
    // A set without renames is not saved, which keeps its file and modification time as they were.
    if (write && !renames.empty())
        document.save(set);
    return renames;
}

std::vector<Rename> respellCard(const QString& card, bool write)
{
    const std::optional<QByteArray> bytes = TemplateSongBuilder::readCardFile(card);
    if (!bytes)
        return {};
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
    // Broken JSON is an error, but valid JSON that is not an object, such as a list, simply has no
    // names to respell.
    if (parseError.error != QJsonParseError::NoError)
        throw CardError(card, parseError.errorString());
    if (!document.isObject())
        return {};
    QJsonObject object = document.object();
    std::vector<Rename> renames;
    // These lists hold objects with a "name"; the key becomes part of the context, as in "card
    // songMap".
    for (const char* key : { "songMap", "sections", "cues" }) {
        const QString name = QString::fromLatin1(key);
        if (isListOf(object.value(name), QJsonValue::Object))
            object.insert(name, respellObjects(object.value(name).toArray(), QStringLiteral("name"), QStringLiteral("card ") + name, renames));
    }
    // The pad lists hold bare strings, so the elements themselves are replaced and respellObjects
    // does not fit.
    for (const char* key : { "guidePads", "clickPads" }) {
        const QString name = QString::fromLatin1(key);
        if (!isListOf(object.value(name), QJsonValue::String))
            continue;
        QJsonArray list = object.value(name).toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString from = list.at(i).toString();
            const QString to = canonicalSectionName(from);
            if (to != from) {
                list.replace(i, to);
                renames.push_back({ QStringLiteral("card ") + name, from, to });
            }
        }
        object.insert(name, list);
    }
    const QString arrangementsKey = QStringLiteral("arrangements");
    if (isListOf(object.value(arrangementsKey), QJsonValue::Object)) {
        QJsonArray arrangements = object.value(arrangementsKey).toArray();
        // Here the lists sit one level deeper, and the text respelled is each section's
        // "renameTo". Three copies are put back in turn: sections into the arrangement,
        // arrangement into the list, list into the card.
        for (qsizetype i = 0; i < arrangements.size(); ++i) {
            QJsonObject arrangement = arrangements.at(i).toObject();
            if (!isListOf(arrangement.value(QStringLiteral("sections")), QJsonValue::Object))
                continue;
            arrangement.insert(QStringLiteral("sections"),
                respellObjects(arrangement.value(QStringLiteral("sections")).toArray(), QStringLiteral("renameTo"), QStringLiteral("card arrangement"), renames));
            arrangements.replace(i, arrangement);
        }
        object.insert(arrangementsKey, arrangements);
    }
    if (write && !renames.empty()) {
        // The object read from the card is encoded as a whole, so keys not handled here are kept.
        // Encoding comes before the file is opened for writing, so a failure there leaves the card
        // intact.
        const std::optional<QByteArray> encoded = tressom::json::encodeCompact(object);
        if (!encoded)
            throw CardError(card, QStringLiteral("the card holds a number JSON cannot write"));
        QString error;
        if (!tressom::writeFileAtomically(card, *encoded, &error))
            throw CardError(card, error);
    }
    return renames;
}

std::vector<Rename> respellSong(const QString& set, bool write)
{
    // The set is written before the card is read, so when the card then throws, the set's new
    // spelling is already on disk.
    std::vector<Rename> renames = respellSet(set, write);
    // cardURL may find no card; the preferred path then stands in, and the file test below ends
    // the work with the set's renames alone.
    const QString card = TemplateSongBuilder::cardURL(set).value_or(TemplateSongBuilder::preferredCardURL(set));
    if (!QFileInfo(card).isFile())
        return renames;
    const std::vector<Rename> cardRenames = respellCard(card, write);
    // Reached when the set was saved but the card had nothing to change. With card renames the
    // call is not needed, as respellCard has just rewritten the card.
    if (write && !renames.empty() && cardRenames.empty())
        TemplateSongBuilder::SongCard::touchFile(set);
    renames.insert(renames.end(), cardRenames.begin(), cardRenames.end());
    return renames;
}

} // namespace CueNameSpelling
