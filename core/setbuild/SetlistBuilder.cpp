#include "setbuild/SetlistBuilder.h"

#include "setbuild/SetTemplate.h"
#include "card/AbleSetLayout.h"
#include "card/AddOns.h"
#include "document/MasterTrackReaders.h"
#include "document/SetTitles.h"
#include "document/TemplateResources.h"
#include "library/LibraryConverter.h"
#include "merger/PlacementKeys.h"
#include "library/MultiTracksDetector.h"
#include "library/SetRetitling.h"
#include "library/TitleOverrides.h"
#include "render/ClickLoopRender.h"
#include "render/ClickOnlyLender.h"
#include "render/TrackRewrite.h"
#include "render/RenderDriver.h"
#include "render/SongPlan.h"
#include "document/LoopNames.h"
#include "foundation/ParallelWork.h"
#include "foundation/RemoveTree.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

namespace SetlistBuilder {

namespace fs = std::filesystem;
using TemplateSongBuilder::ArrangedSection;

BuildError::BuildError(const QString& text)
    : std::runtime_error(text.toStdString())
{
}

BuildError BuildError::replacesSongSet(const QString& path)
{
    return BuildError(QStringLiteral("The built set would replace the song set \"%1\"; choose another output.").arg(path));
}

BuildError BuildError::noReadableSong(const QStringList& titles, const QStringList& reasons)
{
    QStringList named;
    for (qsizetype i = 0; i < titles.size() && i < reasons.size(); ++i)
        named << titles[i] + QStringLiteral(" (") + reasons[i] + QLatin1Char(')');
    return BuildError(QStringLiteral("No song can be read: ") + named.join(QStringLiteral(", ")) + QLatin1Char('.'));
}

Cancelled::Cancelled()
    : std::runtime_error("Build cancelled.")
{
}

Services Services::standard()
{
    Services services;
    services.isMultiTracksSet = MultiTracksDetector::isMultiTracksSet;
    services.convert = MultiTracksImporter::convert;
    services.plan = [](const QString& setPath, const QString& name, const std::vector<ArrangedSection>& sections,
                        bool viaAbleSet, const std::optional<QString>& cardSource) {
        return ArrangementRenderer::plan(setPath, name, sections, viaAbleSet, cardSource);
    };
    services.renderFile = ArrangementRenderer::renderFile;
    services.renderClickLoop = ArrangementRenderer::renderClickLoop;
    services.clickOnlySong = [](int64_t numerator, int64_t denominator, int64_t bars, LiveVersion version,
                                 const QString& url, double bpm) {
        ClickOnlyLender::build(numerator, denominator, bars, version, url, bpm);
    };
    // The title passes touch locators, track names and clips, which no held list holds.
    services.merge = ALSMerger::mergeHeldDocument;
    services.ableSetAddOn = AddOns::ableSet;
    return services;
}

QString defaultWorkFolder()
{
    // mkdtemp: a new name, mode 0700, so no other build or local user shares or plants it.
    errno = 0;
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("Tressom-Convert-XXXXXX")));
    if (!folder.isValid())
        throw fs::filesystem_error("Couldn't make a work folder", fs::path(QDir::tempPath().toStdString()),
            std::error_code(errno ? errno : EIO, std::generic_category()));
    folder.setAutoRemove(false);
    return folder.path();
}

QString safeComponent(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : LibraryConverter::fileSafeName(name)) {
        if (c.category() != QChar::Other_Control)
            safe.append(c);
    }
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        return QStringLiteral("_");
    return safe;
}

namespace {

constexpr qsizetype maxComponentBytes = 255;

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// The longest start of `text` whose UTF-8 form fits `bytes`, cut between characters.
QString cutToBytes(const QString& text, qsizetype bytes)
{
    if (text.toUtf8().size() <= bytes)
        return text;
    QString cut;
    qsizetype used = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype step = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const qsizetype size = text.mid(i, step).toUtf8().size();
        if (used + size > bytes)
            break;
        cut.append(text.mid(i, step));
        used += size;
        i += step;
    }
    return cut;
}

// Work-file and folder names of one build, each handed out once: a repeat gets " 2", " 3"…
// before its extension, and every name fits one file-name component.
class WorkNames {
public:
    explicit WorkNames(QString folder)
        : m_folder(std::move(folder))
    {
    }

    QString take(const QString& stem, const QString& extension)
    {
        for (int64_t n = 1;; ++n) {
            const QString suffix = (n == 1 ? QString() : QStringLiteral(" %1").arg(n)) + extension;
            const QString name = cutToBytes(stem, maxComponentBytes - suffix.toUtf8().size()) + suffix;
            const QString path = QDir(m_folder).filePath(name);
            if (!m_used.contains(path)) {
                m_used.insert(path);
                return path;
            }
        }
    }

private:
    QString m_folder;
    QSet<QString> m_used;
};

bool samePlace(const QString& a, const QString& b)
{
    std::error_code error;
    const fs::path pa = fs::weakly_canonical(fs::path(a.toStdString()), error);
    if (error)
        return false;
    const fs::path pb = fs::weakly_canonical(fs::path(b.toStdString()), error);
    if (error)
        return false;
    if (pa == pb)
        return true;
    return fs::equivalent(pa, pb, error) && !error;
}

bool isSpaceSeparatorOrTab(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool hasTitleOverride(const SetItem& item)
{
    for (const QChar c : item.titleOverride) {
        if (!isSpaceSeparatorOrTab(c))
            return true;
    }
    return false;
}

struct PendingLoop {
    size_t position;
    const SetItem* item;
};

// An arranged song's render: what it reads and writes, then what it gave.
struct RenderJob {
    size_t spec;
    QString title;
    QString arrangement;
    QString source;
    QString workFile;
    AbleSetArrangement::LoopFlags flags;
    std::optional<QString> cardSource;
    std::optional<ArrangementRenderer::Plan> plan;
    QString error;
    // The render failed because the song's set cannot be read: why.
    std::optional<QString> unreadable;
};

// Why a song set that a step failed on cannot be read; nothing when it reads (the step failed
// for another reason) or failed for want of memory.
std::optional<QString> unreadableReason(const QString& set)
{
    try {
        ALSDocument::loadLiveSet(set);
    } catch (const DocumentError& error) {
        if (error.readReason)
            return error.reason();
    }
    return std::nullopt;
}

// The reason a download's conversion failed, for the song's left-out line: the set's read reason
// when it is one, else the conversion's own words.
QString conversionFailure(const std::exception& error)
{
    if (const auto* document = dynamic_cast<const DocumentError*>(&error); document && document->readReason)
        return document->reason();
    return QString::fromUtf8(error.what());
}

// A click loop's render, in the order the loops are inserted.
struct LoopJob {
    const PendingLoop* pending;
    QString label;
    std::optional<QString> lender;
    // The click-only song made for the loop: its only lender when the running order holds click
    // loops only, else the last resort when no neighbour can lend.
    std::optional<QString> clickOnlyFile;
    bool clickOnlyLends = false;
    QString file;
    // The song spec that lends, with what its render left.
    std::optional<size_t> lenderSpec;
    // The song on the loop's other side, asked when the first lender cannot lend.
    std::optional<size_t> otherSpec;
    std::optional<QString> otherLender;
    // Before the first song the loop inserted just before this one lends, if it was built.
    bool lendsFromNextLoop;
    std::optional<ArrangementRenderer::Plan> plan;
    QString error;
};

ALSMerger::SongSpec songSpec(const SetItem& item, const QString& set, const MergeOptions& options)
{
    const Song& song = item.song;
    std::optional<QMap<QString, ALSMerger::TemplateTarget>> templateMap;
    const auto found = options.templateSongMaps.constFind(song.id.toLocalFile());
    if (found != options.templateSongMaps.constEnd())
        templateMap = found.value();
    return ALSMerger::SongSpec(set, item.transpose,
        options.tagsInTitles && song.tagsInTitle ? song.displayName() : song.titleWithAttributes(),
        song.transposedKeyLabel(item.transpose), item.transition, std::move(templateMap), false);
}

void retitleBuiltSet(const std::vector<SetItem>& items, ALSDocument& built, const MergeOptions& options)
{
    const XMLElement root = built.root();
    const SongTitleFields fields = SongTitleFields::current();
    // The tempo and meter a title shows are read by a walk of the whole set: what a held device
    // list might hold of them goes back into the tree first.
    if (fields.tempo || fields.time)
        built.restoreHeld(root, [](const HeldChildren& held) { return TemplateSongBuilder::mayHoldTimingElements(held.text()); });
    std::vector<SetTitles::SongRow> rows;
    std::set<int64_t> untagged;
    std::map<int64_t, QString> colors;
    for (const SetItem& item : items) {
        if (item.isClickLoop())
            continue;
        const Song& song = item.song;
        const auto index = static_cast<int64_t>(rows.size());
        rows.push_back({song.displayName(), song.artist, song.transposedKeyLabel(item.transpose)});
        if (!song.tagsInTitle)
            untagged.insert(index);
        if (song.cardColor)
            colors[index] = *song.cardColor;
    }
    SetTitles::retitle(root, fields, rows, options.tagsInTitles, untagged, options.laneMatchesTitle,
        colors);
}

// Song numbers in the Set Up choices count song entries only; the merge counts every spec, click
// loops included. `positions[k]` is the merge position (from 1) of the spec made from song entry
// k + 1. A key of an entry that made no spec is dropped.
QSet<QString> promoteAtMergePositions(const QSet<QString>& promote, const std::vector<int64_t>& positions)
{
    QSet<QString> out;
    for (const QString& key : promote) {
        const qsizetype cut = key.indexOf(ALSMerger::keySeparator);
        if (cut < 0)
            continue;
        bool ok = false;
        const int64_t number = key.left(cut).toLongLong(&ok);
        if (!ok || number < 1 || number > int64_t(positions.size()))
            continue;
        out.insert(QString::number(positions[size_t(number - 1)]) + key.mid(cut));
    }
    return out;
}

std::optional<ALSMerger::ConsolidationPlan> consolidationAtMergePositions(const std::optional<ALSMerger::ConsolidationPlan>& plan,
    const std::vector<int64_t>& positions)
{
    if (!plan)
        return plan;
    ALSMerger::ConsolidationPlan out;
    for (auto it = plan->hostBySong.constBegin(); it != plan->hostBySong.constEnd(); ++it)
        if (it.value() >= 1 && it.value() <= int64_t(positions.size()))
            out.hostBySong.insert(it.key(), positions[size_t(it.value() - 1)]);
    return out;
}

// Removes the folder it holds (none when empty) as it goes out of scope.
class OwnWorkFolder {
public:
    explicit OwnWorkFolder(QString folder) : m_folder(std::move(folder)) {}
    ~OwnWorkFolder()
    {
        if (!m_folder.isEmpty())
            tressom::removeWorkFolder(tressom::OwnedFolder::workFolder(m_folder));
    }
    OwnWorkFolder(const OwnWorkFolder&) = delete;
    OwnWorkFolder& operator=(const OwnWorkFolder&) = delete;

private:
    QString m_folder;
};

using WarningKind = Report::Warning::Kind;

// A click loop the render could give no click is told apart from the plan's other notes.
WarningKind planNoteKind(const QString& warning)
{
    return ArrangementRenderer::isSilentClickLoopWarning(warning) ? WarningKind::silentClickLoop : WarningKind::planNote;
}

void refuseToReplaceASongSet(const std::vector<SetItem>& items, const QString& output)
{
    for (const SetItem& item : items) {
        if (!item.isClickLoop() && samePlace(item.song.id.toLocalFile(), output))
            throw BuildError::replacesSongSet(item.song.id.toLocalFile());
    }
}

// What the steps of one build share, from the running order to the merge's request.
struct BuildRun {
    BuildRun(const std::vector<SetItem>& items, const MergeOptions& options, LiveVersion liveVersion,
        const Services& services, QString skeletonSet, const QString& folder)
        : items(items), options(options), liveVersion(liveVersion), services(services),
          skeletonSet(std::move(skeletonSet)), names(folder), ableSetAddOn(services.ableSetAddOn()),
          count(static_cast<int64_t>(items.size()))
    {
    }

    const std::vector<SetItem>& items;
    const MergeOptions& options;
    LiveVersion liveVersion;
    const Services& services;
    QString skeletonSet;
    WorkNames names;
    Report report;
    bool ableSetAddOn;
    int64_t count;
    std::vector<ALSMerger::SongSpec> specs;
    // The item each spec was made from, in step with `specs`.
    std::vector<const SetItem*> specItems;
    // Downloads that did not convert: listed neither as converted nor as direct.
    std::set<const SetItem*> notConverted;
    std::vector<PendingLoop> pending;
    std::vector<RenderJob> renders;
    std::vector<LoopJob> loops;
    // The song specs before the loops go in, and the render of each.
    size_t songSpecs = 0;
    std::vector<std::optional<size_t>> renderOfSpec;
    bool clickLoopsOnly = false;
    std::optional<QString> templatePath;
    // Where each inserted loop went, counted in song specs before it.
    std::vector<size_t> loopsBefore;

    void warn(WarningKind kind, const QString& subject, const QString& reason, const QString& line)
    {
        report.arrangementWarnings.append(line);
        report.warnings.push_back({ kind, subject, reason });
    }

    void goOn(int64_t index, const QString& title) const
    {
        if (services.progress && !services.progress(index, count, title))
            throw Cancelled();
    }

    void takeItems()
    {
        int64_t position = 0;
        for (const SetItem& item : items) {
            goOn(position++, item.isClickLoop() ? ArrangementRenderer::loopName(*item.clickLoop) : item.song.title);
            if (item.isClickLoop())
                pending.push_back({specs.size(), &item});
            else
                takeSong(item);
        }
    }

    void takeSong(const SetItem& item)
    {
        const Song& song = item.song;
        const QString ownSet = song.id.toLocalFile();
        QString set = ownSet;
        bool converted = false;
        if (services.isMultiTracksSet(ownSet)) {
            const std::optional<QString> convertedSet = convertDownload(item);
            if (!convertedSet)
                return;
            set = *convertedSet;
            converted = true;
        } else {
            report.direct.append(song.title);
        }
        // A converted download keeps its card with the download, not beside the converted set.
        if (item.isArranged())
            queueRender(item, set, converted ? std::optional<QString>(ownSet) : std::nullopt);
        specs.push_back(songSpec(item, set, options));
        specItems.push_back(&item);
    }

    // The converted set of a download; nothing when it does not convert.
    std::optional<QString> convertDownload(const SetItem& item)
    {
        const Song& song = item.song;
        const QString ownSet = song.id.toLocalFile();
        const QString conversionFolder = names.take(safeComponent(song.title), QString());
        QString set;
        try {
            const MultiTracksImporter::Result result
                = services.convert(ownSet, skeletonSet, conversionFolder, QStringLiteral("MultiTracks"), false);
            set = result.alsURL;
            for (const QString& warning : result.warnings)
                warn(WarningKind::conversionNote, song.title, warning, song.title + QStringLiteral(": ") + warning);
        } catch (const std::exception& error) {
            // A download that does not convert is left out like a set that does not read;
            // it keeps its place in the running order for the songs around it.
            specs.push_back(songSpec(item, ownSet, options));
            specs.back().leftOut = conversionFailure(error);
            specItems.push_back(&item);
            notConverted.insert(&item);
            return std::nullopt;
        }
        report.converted.append(song.title);
        return set;
    }

    void queueRender(const SetItem& item, const QString& set, const std::optional<QString>& cardSource)
    {
        const Song& song = item.song;
        const QString arrangement = item.arrangement.isEmpty() ? QStringLiteral("custom") : item.arrangement;
        const QString workFile = names.take(
            safeComponent(song.title) + QStringLiteral(" [") + safeComponent(arrangement) + QLatin1Char(']'),
            QStringLiteral(".als"));
        const AbleSetArrangement::LoopFlags flags
            = AbleSetArrangement::loopFlagSections(item.sections, item.viaAbleSet, ableSetAddOn);
        renders.push_back({ specs.size(), song.title, arrangement, set, workFile, flags, cardSource, {}, {}, {} });
    }

    void chooseTemplate()
    {
        templatePath = options.setTemplate;
        clickLoopsOnly = specs.empty() && !pending.empty();
        if (clickLoopsOnly && !templatePath)
            templatePath = SetTemplate::bundledTemplateURL(liveVersion);
    }

    // Names are handed out in the order the loops are inserted, as the renders' results are taken.
    void planLoops()
    {
        songSpecs = specs.size();
        renderOfSpec.resize(specs.size());
        for (size_t k = 0; k < renders.size(); ++k)
            renderOfSpec[renders[k].spec] = k;
        for (auto it = pending.rbegin(); it != pending.rend(); ++it)
            loops.push_back(planLoop(*it));
    }

    // A loop lends from the song spec beside it, which no other loop changes, except before the
    // first song: there the next loop, once inserted, is the lender, so those loops wait for each
    // other. A loop beside a re-cut song waits for its render.
    LoopJob planLoop(const PendingLoop& loop)
    {
        const size_t p = loop.position;
        LoopJob job { &loop, ArrangementRenderer::loopName(*loop.item->clickLoop), std::nullopt, std::nullopt, false,
            QString(), std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, QString() };
        if (p >= 1 && p - 1 < specs.size()) {
            job.lenderSpec = p - 1;
            if (p < specs.size())
                job.otherSpec = p;
        } else if (p < specs.size()) {
            job.lenderSpec = p;
            job.lendsFromNextLoop = !loops.empty() && loops.back().pending->position == p;
            // A loop that lends from the next loop falls back on the song that loop lent from.
            if (job.lendsFromNextLoop)
                job.otherSpec = p;
        }
        job.clickOnlyFile
            = names.take(safeComponent(job.label) + QStringLiteral(" [click only %1]").arg(p), QStringLiteral(".als"));
        if (clickLoopsOnly) {
            job.clickOnlyLends = true;
            job.lender = job.clickOnlyFile;
            job.lenderSpec.reset();
            job.lendsFromNextLoop = false;
        }
        job.file = names.take(safeComponent(job.label) + QStringLiteral(" [click loop %1]").arg(p), QStringLiteral(".als"));
        return job;
    }

    bool waitsForRender(const LoopJob& job) const
    {
        return (job.lenderSpec && renderOfSpec[*job.lenderSpec]) || (job.otherSpec && renderOfSpec[*job.otherSpec]);
    }

    // The lenders of a loop, once the songs it lends from are final.
    // A song left out lends nothing: its set is none the build uses.
    void settleLenders(LoopJob& job) const
    {
        if (job.lenderSpec && !job.lendsFromNextLoop && !specs[*job.lenderSpec].leftOut)
            job.lender = specs[*job.lenderSpec].url;
        if (job.otherSpec && !specs[*job.otherSpec].leftOut)
            job.otherLender = specs[*job.otherSpec].url;
    }

    // The loops that lend from a song (not from the next loop) and wait, or not, for a render,
    // with their lenders settled.
    std::vector<size_t> settleSongLenders(bool waitingForRender)
    {
        std::vector<size_t> chosen;
        for (size_t k = 0; k < loops.size(); ++k) {
            LoopJob& job = loops[k];
            if (!job.lendsFromNextLoop && waitsForRender(job) == waitingForRender) {
                settleLenders(job);
                chosen.push_back(k);
            }
        }
        return chosen;
    }

    void render(RenderJob& job) const
    {
        try {
            job.plan = services.plan(job.source, job.arrangement, job.flags.sections, job.flags.viaAbleSet, job.cardSource);
            job.plan->warnings += services.renderFile(job.source, job.workFile, *job.plan);
        } catch (const std::exception& error) {
            job.plan.reset();
            job.error = errorText(error);
            // A render that stopped on a set it could not read: the song's own set, then the
            // song is left out rather than merged from that set.
            if (const auto* document = dynamic_cast<const DocumentError*>(&error); document && document->readReason)
                job.unreadable = unreadableReason(job.source);
        }
    }

    void makeClickOnlySong(const LoopJob& job) const
    {
        const ArrangedSection& loop = *job.pending->item->clickLoop;
        const bool meter = loop.clickLoopNumerator > 0 && loop.clickLoopDenominator > 0;
        services.clickOnlySong(meter ? loop.clickLoopNumerator : 4, meter ? loop.clickLoopDenominator : 4, 4,
            liveVersion, *job.clickOnlyFile, loop.clickLoopBPM > 0 ? loop.clickLoopBPM : 120.0);
    }

    bool lendFrom(LoopJob& job, const QString& lender) const
    {
        try {
            job.plan = services.renderClickLoop(lender, job.file, *job.pending->item->clickLoop, job.label);
            return true;
        } catch (const std::exception& error) {
            job.error = errorText(error);
            return false;
        }
    }

    void renderLoop(LoopJob& job) const
    {
        if (job.clickOnlyLends) {
            // With click loops only, a click-only song that cannot be made ends the build.
            makeClickOnlySong(job);
            lendFrom(job, *job.clickOnlyFile);
            return;
        }
        // A lender that cannot lend (no length, unreadable) hands over to the song on the
        // loop's other side, then to a click-only song of the loop's own meter and tempo.
        if (job.lender && lendFrom(job, *job.lender))
            return;
        if (job.otherLender && job.otherLender != job.lender && lendFrom(job, *job.otherLender))
            return;
        try {
            makeClickOnlySong(job);
        } catch (const std::exception& error) {
            job.error = errorText(error);
            return;
        }
        lendFrom(job, *job.clickOnlyFile);
    }

    // Each render reads one song or lender and writes its own file, so the re-cut songs and the
    // loops that wait for none of them run side by side; what they give is taken in order.
    void renderSongsAndFreeLoops()
    {
        const std::vector<size_t> beside = settleSongLenders(false);
        // Before the merge nothing else holds memory, so a thread per core takes the renders.
        tressom::forEachIndexInParallel(renders.size() + beside.size(), tressom::treeWalkThreads(), [&](size_t k) {
            if (k < renders.size())
                render(renders[k]);
            else
                renderLoop(loops[beside[k - renders.size()]]);
        });
    }

    void takeRenders()
    {
        for (const RenderJob& job : renders) {
            if (job.unreadable) {
                specs[job.spec].leftOut = job.unreadable;
                continue;
            }
            if (!job.plan) {
                warn(WarningKind::notApplied, job.title, job.error,
                    job.title + QStringLiteral(": could not render \"") + job.arrangement + QStringLiteral("\" (")
                        + job.error + QStringLiteral("); merged as built"));
                continue;
            }
            specs[job.spec].url = job.workFile;
            bool skips = false;
            for (const auto& placed : job.plan->placed)
                skips = skips || placed.flags.skip;
            report.arranged.append(job.title + QStringLiteral(" (") + job.arrangement
                + (skips ? QStringLiteral(", skips via AbleSet)") : QStringLiteral(")")));
            for (const QString& warning : job.plan->warnings)
                warn(planNoteKind(warning), job.title, warning, job.title + QStringLiteral(": ") + warning);
        }
    }

    // The loops beside a re-cut song lend from what its render left.
    void renderLoopsBesideRecutSongs()
    {
        const std::vector<size_t> after = settleSongLenders(true);
        tressom::forEachIndexInParallel(after.size(), tressom::treeWalkThreads(), [&](size_t k) { renderLoop(loops[after[k]]); });
    }

    // Before the first song each loop lends from the one inserted after it, once that is built.
    void renderLoopsBeforeFirstSong()
    {
        for (size_t k = 1; k < loops.size(); ++k) {
            LoopJob& job = loops[k];
            if (!job.lendsFromNextLoop)
                continue;
            const LoopJob& next = loops[k - 1];
            job.lender = next.plan ? std::optional<QString>(next.file) : next.lender;
            settleLenders(job);
            renderLoop(job);
        }
    }

    void insertLoops()
    {
        for (const LoopJob& job : loops) {
            const size_t p = job.pending->position;
            if (!job.plan) {
                warn(WarningKind::loopLeftOut, job.label, job.error,
                    job.label + QStringLiteral(": could not build the click loop (") + job.error + QStringLiteral("); left out"));
                report.leftOut.push_back(size_t(job.pending->item - items.data()));
                continue;
            }
            specs.insert(specs.begin() + static_cast<std::ptrdiff_t>(p),
                ALSMerger::SongSpec(job.file, 0, job.label, std::nullopt, job.pending->item->transition, std::nullopt, true));
            specItems.insert(specItems.begin() + static_cast<std::ptrdiff_t>(p), job.pending->item);
            loopsBefore.push_back(p);
            report.arranged.append(job.label + QStringLiteral(" (click loop)"));
            for (const QString& warning : job.plan->warnings)
                warn(planNoteKind(warning), job.label, warning, job.label + QStringLiteral(": ") + warning);
        }
    }

    // The merge position (from 1) of each song spec, once the loops are in.
    std::vector<int64_t> mergePositions() const
    {
        std::vector<int64_t> positions(songSpecs);
        for (size_t k = 0; k < songSpecs; ++k)
            positions[k] = int64_t(k + 1 + size_t(std::count_if(loopsBefore.begin(), loopsBefore.end(), [k](size_t p) { return p <= k; })));
        return positions;
    }

    ALSMerger::MergeRequest mergeRequest(const QString& output, const QMap<QString, QString>& outputRemap,
        const std::optional<ALSMerger::ReturnPlan>& returnPlan)
    {
        const std::vector<int64_t> positions = mergePositions();
        ALSMerger::MergeRequest request;
        request.songs = std::move(specs);
        request.output = output;
        request.liveVersion = liveVersion;
        request.routing = options.routing;
        request.returnNames = outputRemap;
        request.returnPlan = returnPlan;
        request.useAUPitch = options.useAUPitch;
        request.preserveColors = options.preserveColors;
        request.consolidation = consolidationAtMergePositions(options.consolidation, positions);
        request.matchTrackOrder = options.matchTrackOrder;
        request.promote = promoteAtMergePositions(options.promote, positions);
        request.collapseToOneGroup = options.collapseToOneGroup;
        request.trackColors = options.trackColors;
        request.trackOrder = options.trackOrder;
        request.trackRenames = options.trackRenames;
        request.noShiftTag = options.noShiftTag;
        request.controlOrder = options.controlOrder;
        request.templatePath = templatePath;
        request.templateMap = options.templateMap;
        request.keepLocatorNames = options.keepLocatorNames;
        request.templateSharesTracks = options.templateSharesTracks;
        return request;
    }

    ALSMerger::MergeResult merge(const ALSMerger::MergeRequest& request) const
    {
        try {
            return services.merge(request);
        } catch (const ALSMerger::ReadRefusal& refusal) {
            if (refusal.songs.empty())
                throw;
            // Every song is left out: the refusal names each by its title.
            QStringList titles;
            QStringList reasons;
            for (const ALSMerger::LeftOutSong& song : refusal.songs) {
                if (song.song >= specItems.size() || specItems[song.song]->isClickLoop())
                    continue;
                titles << specItems[song.song]->song.title;
                reasons << song.reason;
            }
            throw BuildError::noReadableSong(titles, reasons);
        }
    }

    // The songs left out, in running order: those the build already knew of and those the
    // merge found it could not read. Gives the items left out.
    std::set<const SetItem*> reportLeftOut(const ALSMerger::MergeRequest& request, const ALSMerger::MergeResult& merged)
    {
        std::map<size_t, QString> leftOut;
        for (size_t k = 0; k < request.songs.size(); ++k)
            if (request.songs[k].leftOut)
                leftOut.emplace(k, *request.songs[k].leftOut);
        for (const ALSMerger::LeftOutSong& song : merged.leftOut)
            leftOut.emplace(song.song, song.reason);
        std::set<const SetItem*> itemsLeftOut;
        for (const auto& [k, reason] : leftOut) {
            if (k >= specItems.size())
                continue;
            const SetItem* item = specItems[k];
            itemsLeftOut.insert(item);
            report.leftOut.push_back(size_t(item - items.data()));
            // A song left out was built from no set of its own.
            if (!item->isClickLoop() && !notConverted.count(item) && !report.direct.removeOne(item->song.title))
                report.converted.removeOne(item->song.title);
            const QString title = item->isClickLoop() ? ArrangementRenderer::loopName(*item->clickLoop) : item->song.title;
            warn(WarningKind::songLeftOut, title, reason, title + QStringLiteral(" left out: ") + reason);
        }
        for (const QString& warning : merged.warnings)
            warn(WarningKind::mergeNote, QString(), warning, warning);
        std::sort(report.leftOut.begin(), report.leftOut.end());
        return itemsLeftOut;
    }
};

// The titles belong to the songs the set holds. The title passes work on the merged tree in
// memory: the set is inflated, parsed and saved once instead of three times.
void retitleAndSave(const std::vector<SetItem>& items, const std::set<const SetItem*>& itemsLeftOut,
    ALSDocument& built, const QString& output, const MergeOptions& options)
{
    std::vector<SetItem> builtItems;
    for (const SetItem& item : items)
        if (!itemsLeftOut.count(&item))
            builtItems.push_back(item);
    try {
        if (const XMLElement root = built.root()) {
            retitleBuiltSet(builtItems, built, options);
            if (std::any_of(builtItems.begin(), builtItems.end(), hasTitleOverride))
                SetTitles::applyTitleOverrides(root, builtItems);
        }
    } catch (...) {
        built.save(output);
        throw;
    }
    built.save(output);
}

} // namespace

Report build(const std::vector<SetItem>& items, const QString& output, const MergeOptions& options,
    const std::optional<QString>& skeleton, const std::optional<QString>& workFolder, LiveVersion liveVersion,
    const QMap<QString, QString>& outputRemap, const std::optional<ALSMerger::ReturnPlan>& returnPlan,
    const Services& services)
{
    refuseToReplaceASongSet(items, output);
    const QString skeletonSet = skeleton ? *skeleton : MultiTracksImporter::skeletonURL(liveVersion);
    const QString folder = workFolder ? *workFolder : defaultWorkFolder();
    fs::create_directories(fs::path(folder.toStdString()));
    // A folder of the build's own goes when the build ends, however it ends; a caller's stays.
    const OwnWorkFolder own(workFolder ? QString() : folder);

    BuildRun run(items, options, liveVersion, services, skeletonSet, folder);
    run.takeItems();
    run.chooseTemplate();
    run.planLoops();
    run.renderSongsAndFreeLoops();
    run.takeRenders();
    run.renderLoopsBesideRecutSongs();
    run.renderLoopsBeforeFirstSong();
    run.insertLoops();
    run.goOn(run.count, QString());

    const ALSMerger::MergeRequest request = run.mergeRequest(output, outputRemap, returnPlan);
    ALSMerger::MergeResult merged = run.merge(request);
    const std::set<const SetItem*> itemsLeftOut = run.reportLeftOut(request, merged);
    const std::unique_ptr<ALSDocument> built = std::move(merged.document);
    retitleAndSave(items, itemsLeftOut, *built, output, options);
    return std::move(run.report);
}

} // namespace SetlistBuilder
