// What a built set is built on, the template maps of the own template (one shared, one per
// song, stored per template file) and the live preview of the template with the songs on it.
#include "model/ZelkModel.h"

#include "setbuild/AbleSetFolder.h"
#include "foundation/JsonDecoding.h"
#include "foundation/UserDefaults.h"
#include "library/SongFolderLayout.h"
#include "merger/PlacementKeys.h"
#include "merger/SongReaders.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>

using ALSMerger::TemplateTarget;

namespace {

// Both keys hold a dictionary of template path to JSON text. Under this one the JSON is a single
// map of track key to target; under the next it is an object of song path to such a map, so the
// two need different decoding.
const QString mapsKey = QStringLiteral("templateMaps");
const QString songMapsKey = QStringLiteral("templateSongMaps");

QString lastComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The stored dictionary of template path -> data; nothing when any value is not data. A value
// that went through the defaults file as text is its UTF-8 bytes.
std::optional<QMap<QString, QByteArray>> storedMaps(const tressom::UserDefaults& d, const QString& key)
{
    // One value of another type makes the whole result empty, so callers get either a complete
    // dictionary or nothing, never a part of one.
    const std::optional<QVariantMap> stored = d.dictionaryValue(key);
    if (!stored)
        return std::nullopt;
    QMap<QString, QByteArray> out;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        if (it.value().typeId() == QMetaType::QByteArray)
            out.insert(it.key(), it.value().toByteArray());
        else if (it.value().typeId() == QMetaType::QString)
            out.insert(it.key(), it.value().toString().toUtf8());
        else
            return std::nullopt;
    }
    return out;
}

// Changes one template's entry and carries the others over by reading the dictionary, editing it
// and writing it back whole. An empty data value deletes the entry. The JSON goes in as text,
// which storedMaps turns back into the same UTF-8 bytes.
void storeMaps(tressom::UserDefaults& d, const QString& key, const QString& templatePath, const std::optional<QByteArray>& data)
{
    QVariantMap dictionary;
    if (auto stored = storedMaps(d, key))
        for (auto it = stored->begin(); it != stored->end(); ++it)
            dictionary.insert(it.key(), QString::fromUtf8(it.value()));
    if (data)
        dictionary.insert(templatePath, QString::fromUtf8(*data));
    else
        dictionary.remove(templatePath);
    d.setDictionary(key, dictionary);
}

// The path names the place in the JSON a value came from and grows by one key per level. A target
// that cannot be read throws out of here, and both loaders catch that as a DecodingError.
ZelkModel::TemplateMap decodeMap(const QJsonObject& o, const QStringList& path)
{
    ZelkModel::TemplateMap map;
    for (auto it = o.begin(); it != o.end(); ++it)
        map.insert(it.key(), TemplateTarget::fromJson(it.value(), path + QStringList { it.key() }));
    return map;
}

// The inverse of decodeMap: the keys stay as they are and each target writes its own JSON.
QJsonObject encodeMap(const ZelkModel::TemplateMap& map)
{
    QJsonObject o;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        o.insert(it.key(), it.value().toJson());
    return o;
}

} // namespace

// Decides whether the template maps, the preview and the template's own merge switch apply. An own
// template that is chosen but not the current base counts as having no groups, and so does one
// whose info could not be read.
bool ZelkModel::ownTemplateHasGroups() const
{
    return m_setBase == SetBase::own && m_ownTemplateInfo && !m_ownTemplateInfo->groups.isEmpty();
}

bool ZelkModel::usesOwnTemplate() const
{
    return m_setBase == SetBase::own && m_ownTemplate.has_value();
}

// An empty result means there is no separate set file to build on. That is so for the song1 base,
// and also for the own base while no own template is chosen.
std::optional<QString> ZelkModel::baseSetURL() const
{
    switch (m_setBase) {
    case SetBase::song1: return std::nullopt;
    case SetBase::bundled: return SetTemplate::bundledTemplateURL(m_liveVersion);
    case SetBase::own: return m_ownTemplate;
    }
    return std::nullopt;
}

void ZelkModel::applyStoredOwnTemplate()
{
    // The stored path is used only while a file is still there. Otherwise the own template stays
    // unset and the stored path is left in the defaults.
    if (const std::optional<QString> stored = defaults().stringValue(QStringLiteral("ownSetTemplate")))
        if (QFileInfo(*stored).isFile())
            setOwnTemplate(*stored);
}

// Brings all that depends on the own template in line with its new path: the stored default, the
// info read from the set, and both maps. m_ownTemplate holds the new path by now, so a map
// persisted from here on is filed under the new template and not the one before it.
void ZelkModel::ownTemplateDidSet()
{
    if (m_ownTemplate)
        defaults().setString(QStringLiteral("ownSetTemplate"), *m_ownTemplate);
    else
        defaults().remove(QStringLiteral("ownSetTemplate"));
    setOwnTemplateInfo(m_ownTemplate ? SetTemplate::info(*m_ownTemplate) : std::nullopt);
    // The maps belong to one template file, so they are replaced and not merged. Without a
    // template both become empty.
    setTemplateMap(m_ownTemplate ? loadTemplateMap(*m_ownTemplate) : TemplateMap());
    setTemplateSongMaps(m_ownTemplate ? loadTemplateSongMaps(*m_ownTemplate) : TemplateSongMaps());
}

// With no own template there is no path to file the map under, so nothing is written and the
// stored maps of other templates stay untouched.
void ZelkModel::persistTemplateMap()
{
    if (m_ownTemplate)
        storeTemplateMap(m_templateMap, *m_ownTemplate);
}

void ZelkModel::persistTemplateSongMaps()
{
    if (m_ownTemplate)
        storeTemplateSongMaps(m_templateSongMaps, *m_ownTemplate);
}

// A missing entry, text that is not a JSON object and a target that does not decode all give an
// empty map, so the caller cannot tell them from a template without placements.
ZelkModel::TemplateMap ZelkModel::loadTemplateMap(const QString& templatePath) const
{
    const std::optional<QMap<QString, QByteArray>> stored = storedMaps(defaults(), mapsKey);
    if (!stored || !stored->contains(templatePath))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(stored->value(templatePath));
    if (!doc.isObject())
        return {};
    try {
        return decodeMap(doc.object(), {});
    } catch (const tressom::json::DecodingError&) {
        return {};
    }
}

ZelkModel::TemplateSongMaps ZelkModel::loadTemplateSongMaps(const QString& templatePath) const
{
    const std::optional<QMap<QString, QByteArray>> stored = storedMaps(defaults(), songMapsKey);
    if (!stored || !stored->contains(templatePath))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(stored->value(templatePath));
    if (!doc.isObject())
        return {};
    // Everything is decoded before any path is changed. One unreadable song therefore drops the
    // maps of all songs for this template, and no half-read result gets out.
    TemplateSongMaps read;
    try {
        const QJsonObject o = doc.object();
        for (auto it = o.begin(); it != o.end(); ++it)
            read.insert(it.key(), decodeMap(tressom::json::requireObject(it.value(), { it.key() }), { it.key() }));
    } catch (const tressom::json::DecodingError&) {
        return {};
    }
    // Sets moved out of their project folder are found under their new path. When two stored
    // paths end at one, the one stored under that path wins, else the first in path order.
    TemplateSongMaps out;
    // Holds the paths whose entry in the result was stored under that very path. Say /a/x.als now
    // resolves to /b/x.als and both are stored: /a/x.als comes first and fills /b/x.als, then the
    // entry stored as /b/x.als replaces it. In the other order the moved entry finds the place
    // taken and is skipped.
    QSet<QString> unmoved;
    for (auto it = read.constBegin(); it != read.constEnd(); ++it) {
        const QString path = SongLayout::relocatedSessionPath(it.key()).value_or(it.key());
        const bool same = path == it.key();
        if (!out.contains(path) || (same && !unmoved.contains(path))) {
            out.insert(path, it.value());
            if (same)
                unmoved.insert(path);
        }
    }
    return out;
}

void ZelkModel::storeTemplateMap(const TemplateMap& map, const QString& templatePath)
{
    storeMaps(defaults(), mapsKey, templatePath, QJsonDocument(encodeMap(map)).toJson(QJsonDocument::Compact));
}

// Empty maps would be written as empty objects here; setTemplateTarget and revertRefusedPlacements
// remove a song's entry once its map is empty.
void ZelkModel::storeTemplateSongMaps(const TemplateSongMaps& maps, const QString& templatePath)
{
    QJsonObject o;
    for (auto it = maps.constBegin(); it != maps.constEnd(); ++it)
        o.insert(it.key(), encodeMap(it.value()));
    storeMaps(defaults(), songMapsKey, templatePath, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString ZelkModel::templatePanelFolder() const
{
    // The template's own folder, else the AbleSet folder's.
    if (m_ownTemplate)
        return QFileInfo(*m_ownTemplate).absolutePath();
    return m_templateFolder.value_or(QString());
}

void ZelkModel::chooseSetTemplate()
{
    ZelkModelEnvironment::Panels::Request request {
        QStringLiteral("Choose your template, a Live Set with your tracks, groups and returns"), QStringLiteral("Choose"), { QStringLiteral("als") } };
    request.directory = templatePanelFolder();
    const std::optional<QString> chosen = m_environment.panels->chooseFile(request);
    if (!chosen)
        return;
    // Read before the two setters, because they can change which setting the merge switch is read
    // from. reportTemplateChoice compares this value with the one after them.
    const bool merged = mergesSameTracks();
    setOwnTemplate(*chosen);
    setSetBase(SetBase::own);
    reportTemplateChoice(merged);
}

// One panel for two kinds of choice. An .als file becomes the base set, and its folder also
// becomes the source of AbleSet material if an AbleSet folder is found there. Anything else is
// taken as a project folder, which changes only the AbleSet source and leaves the base set alone.
void ZelkModel::chooseTemplate()
{
    ZelkModelEnvironment::Panels::Request request {
        QStringLiteral("Choose your template: a Live Set (.als) to build on, or a project folder with an AbleSet folder in it"),
        QStringLiteral("Choose"), { QStringLiteral("als") }, true };
    request.directory = templatePanelFolder();
    const std::optional<QString> chosen = m_environment.panels->chooseFile(request);
    if (!chosen)
        return;
    const QFileInfo info(*chosen);
    // The suffix is compared in lower case, so a file ending in .ALS is taken as a set and not as
    // a folder.
    if (info.suffix().toLower() == QStringLiteral("als")) {
        const bool merged = mergesSameTracks();
        setOwnTemplate(*chosen);
        setSetBase(SetBase::own);
        const QString holder = info.absolutePath();
        if (AbleSetFolder::locate(holder))
            setTemplateFolder(holder);
        reportTemplateChoice(merged);
        return;
    }
    setTemplateFolder(*chosen);
    // Choosing a folder does not change what sets are built on, so the status says so when an own
    // template is in use.
    if (usesOwnTemplate())
        setStatus(QStringLiteral("AbleSet material now comes from ") + lastComponent(*chosen) + QStringLiteral(". Sets are still built on ")
            + lastComponent(*m_ownTemplate) + QStringLiteral("."));
}

// Clears one layer per call. With an own template in use the first call only goes back to the
// bundled base, keeping the template path and the folder; a second call then clears the folder.
void ZelkModel::clearTemplateFolder()
{
    if (usesOwnTemplate())
        setSetBase(SetBase::bundled);
    else
        setTemplateFolder(std::nullopt);
}

void ZelkModel::chooseOutputFolder()
{
    // A cancelled panel returns nothing, and then neither the folder nor the stored setting
    // changes.
    if (const std::optional<QString> folder = chooseFolder(QStringLiteral("Choose where merged sets are saved"), m_outputFolder)) {
        setOutputFolder(*folder);
        writeSetting(QStringLiteral("outputFolder"));
    }
}

// The one place that decides which of two settings the merge switch stands for. setMergeSameTracks
// makes the same choice, so both must change together, or the switch would write one setting and
// show the other.
bool ZelkModel::mergesSameTracks() const { return ownTemplateHasGroups() ? m_templateSharesTracks : m_collapseToOneGroup; }

void ZelkModel::reportTemplateChoice(bool mergedBefore)
{
    // A template with groups reads the switch from its own setting: say when that flips it.
    QString line = templateHeaderText();
    const bool merged = mergesSameTracks();
    if (merged != mergedBefore)
        line += QStringLiteral(" \u201CMerge same audio tracks\u201D is now ") + (merged ? QStringLiteral("on") : QStringLiteral("off"))
            + QStringLiteral(" for this template.");
    setStatus(line);
}

QString ZelkModel::templateHeaderText() const
{
    // Each sentence appears only when its source is set, so the text can hold one, both or, with
    // neither, the invitation to choose.
    QStringList parts;
    if (usesOwnTemplate())
        parts.append(QStringLiteral("Sets are built on ") + lastComponent(*m_ownTemplate) + QStringLiteral("."));
    if (m_templateFolder)
        parts.append(QStringLiteral("AbleSet material comes from ") + lastComponent(*m_templateFolder) + QStringLiteral("."));
    if (parts.isEmpty())
        return QStringLiteral("Choose a Live Set to build on, or a project folder with an AbleSet folder in it");
    return parts.join(QLatin1Char(' '));
}

void ZelkModel::setMergeSameTracks(bool on)
{
    if (ownTemplateHasGroups())
        setTemplateSharesTracks(on);
    else
        setCollapseToOneGroup(on);
}

// Sets or, with an empty target, removes the placement of one track key. Song numbers count from
// 1, so song 1 is items[0], and the change goes into that song's own map. No song, or a number
// outside 1 to the song count, edits the map shared by all songs.
void ZelkModel::setTemplateTarget(const QString& key, const std::optional<TemplateTarget>& target, std::optional<int64_t> song)
{
    const std::vector<SetItem> items = songItems();
    if (song && *song >= 1 && *song <= int64_t(items.size())) {
        const QString path = items[size_t(*song - 1)].song.id.toLocalFile();
        TemplateSongMaps maps = m_templateSongMaps;
        TemplateMap map = maps.value(path);
        if (target)
            map.insert(key, *target);
        else
            map.remove(key);
        // A song without placements of its own must have no entry, so the last removal takes the
        // song out of the maps too.
        if (map.isEmpty())
            maps.remove(path);
        else
            maps.insert(path, map);
        setTemplateSongMaps(maps);
    } else {
        TemplateMap map = m_templateMap;
        if (target)
            map.insert(key, *target);
        else
            map.remove(key);
        setTemplateMap(map);
    }
    // Runs after the new map is in place, because the preview reads its maps from the members.
    refreshTemplatePreview();
}

// Starts a background read of the template with the current songs on it. It copies the paths and
// maps first, runs the reader on the model's pool and takes the result back through the watcher's
// finished signal. Each call raises the generation, and only the read with the latest number may
// touch the preview.
void ZelkModel::refreshTemplatePreview()
{
    // A read under way is dropped here too, so a stale preview cannot land later.
    const uint64_t generation = ++m_previewGeneration;
    if (!ownTemplateHasGroups() || !m_ownTemplate) {
        setTemplatePreview(std::nullopt);
        // The read dropped above returns before it clears this state, so it has to be cleared here
        // or the preview would seem to be loading for good.
        if (m_previewingTemplate)
            setPreviewingTemplate(false);
        return;
    }
    std::vector<ALSMerger::SongSpec> specs;
    for (const SetItem& item : songItems()) {
        const QString path = item.song.id.toLocalFile();
        ALSMerger::SongSpec spec(path, 0, item.song.title, std::nullopt, SongTransition());
        // The spec gets a map only when the song has one of its own; the shared map is handed to
        // the reader separately.
        if (auto it = m_templateSongMaps.constFind(path); it != m_templateSongMaps.constEnd())
            spec.templateMap = it.value();
        specs.push_back(std::move(spec));
    }
    // Copies, because the reader runs on another thread while the user can go on changing the
    // members.
    const QString templatePath = *m_ownTemplate;
    const TemplateMap map = m_templateMap;
    const bool shares = m_templateSharesTracks;
    const ZelkModelEnvironment::TemplatePreviewReader reader
        = m_environment.readTemplatePreview ? m_environment.readTemplatePreview : ZelkModelEnvironment::TemplatePreviewReader(&ALSMerger::templatePreview);
    setPreviewingTemplate(true);

    auto* watcher = new QFutureWatcher<OptionalPreview>(this);
    ++m_workUnderWay;
    // Connected before setFuture, so a read that ends at once is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        // Counted down and cleaned up before the generation check, so that a dropped read also
        // gives back its share of the work count. When the generation differs, a later call
        // already owns the previewing state, and this one must leave it alone.
        --m_workUnderWay;
        watcher->deleteLater();
        if (generation != m_previewGeneration)
            return;
        const OptionalPreview preview = watcher->result();
        setTemplatePreview(preview);
        setPreviewingTemplate(false);
        // Comes last because it can start another preview, which sets the previewing state again.
        if (preview)
            revertRefusedPlacements(preview->placements);
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, [reader, templatePath, specs, map, shares] { return reader(templatePath, specs, map, shares); }));
}

// Takes back the placements the preview refused, tells the user which songs were affected, and
// previews again with the corrected maps. Refusals are handled per source track, since one shared
// entry can be refused in several songs at once. All edits go to copies that are set once after
// the loop.
void ZelkModel::revertRefusedPlacements(const std::vector<ALSMerger::Placement>& placements)
{
    // These point into the caller's vector, which has to stay alive and unchanged until the end of
    // this method.
    std::vector<const ALSMerger::Placement*> refused;
    for (const ALSMerger::Placement& p : placements)
        if (p.refused)
            refused.push_back(&p);
    if (refused.empty())
        return;
    const int64_t songCount = int64_t(songItems().size());
    const std::vector<SetItem> items = songItems();
    // Takes a song index from 0 without checking it, so the callers below first skip any index
    // outside the song list.
    auto pathOf = [&items](int64_t song) { return items[size_t(song)].song.id.toLocalFile(); };

    QStringList sources;
    for (const ALSMerger::Placement* p : refused)
        if (!sources.contains(p->source))
            sources.append(p->source);
    TemplateMap shared = m_templateMap;
    TemplateSongMaps perSong = m_templateSongMaps;
    bool sharedChanged = false;
    bool perSongChanged = false;
    QStringList messages;
    for (const QString& source : sources) {
        std::vector<const ALSMerger::Placement*> group;
        for (const ALSMerger::Placement* p : refused)
            if (p->source == source)
                group.push_back(p);
        // Counts every placement of this source, refused or not. Compared with the size of the
        // group, it tells whether the source failed everywhere or only in some songs.
        const qsizetype all = std::count_if(placements.begin(), placements.end(), [&source](const ALSMerger::Placement& p) { return p.source == source; });
        const ALSMerger::Placement& first = *group.front();
        const QString label = first.wanted ? ALSMerger::placementKeySource(*first.wanted) : QStringLiteral("that track");

        const bool allPerSong = std::all_of(group.begin(), group.end(), [](const ALSMerger::Placement* p) { return p->perSong; });
        // When every refused placement came from a song's own map, only those entries are removed,
        // and the shared entry for the source stays.
        if (allPerSong) {
            for (const ALSMerger::Placement* p : group) {
                if (p->song < 0 || p->song >= songCount)
                    continue;
                const QString path = pathOf(p->song);
                if (!perSong.contains(path))
                    continue;
                perSong[path].remove(source);
                if (perSong[path].isEmpty())
                    perSong.remove(path);
                perSongChanged = true;
            }
        } else if (qsizetype(group.size()) == all) {
            // Refused wherever it was placed, so the shared entry is of no use to any song and
            // goes as a whole.
            shared.remove(source);
            sharedChanged = true;
        } else {
            // Refused in some songs only. With four songs and refusals at indexes 1 and 3, those
            // two get a stay entry of their own, while the other two keep the shared placement.
            // Removing the shared entry would undo it for them as well.
            for (const ALSMerger::Placement* p : group) {
                if (p->song < 0 || p->song >= songCount)
                    continue;
                perSong[pathOf(p->song)].insert(source, TemplateTarget::stay());
                perSongChanged = true;
            }
        }

        QStringList numbers;
        // Indexes count from 0 and the message from 1, so indexes 1 and 3 read as songs 2, 4.
        for (const ALSMerger::Placement* p : group)
            numbers.append(QString::number(p->song + 1));
        const qsizetype n = qsizetype(group.size());
        // A source placed in a single song is refused everywhere too, but it gets the message that
        // names the song.
        if (n == all && all > 1)
            messages.append(first.name + QStringLiteral(" went back: every song already has something on ") + label + QStringLiteral("."));
        else
            messages.append(first.name + QStringLiteral(" went back in song") + (n != 1 ? QStringLiteral("s") : QString()) + QLatin1Char(' ')
                + numbers.join(QStringLiteral(", ")) + QStringLiteral(": ") + (n == 1 ? QStringLiteral("it already has") : QStringLiteral("they already have"))
                + QStringLiteral(" something on ") + label + QStringLiteral("."));
    }
    if (sharedChanged)
        setTemplateMap(shared);
    if (perSongChanged)
        setTemplateSongMaps(perSong);
    // The groups come in the order their refusals were found; sorting makes the text independent
    // of that.
    messages.sort();
    setTemplateNotice(messages.join(QLatin1Char(' ')) + QStringLiteral(" Two parts of one song can't share a track."));
    refreshTemplatePreview();
}
