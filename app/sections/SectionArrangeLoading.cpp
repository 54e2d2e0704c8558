/*
 * Reads a song's card and audio on worker threads and hands the results to the view on its own
 * thread. startLoad() copies the inputs and runs either loadDraft() or readSongAgain(), which
 * rebuilds the card and then calls loadDraft() itself. The finished handler passes the result to
 * applyLoaded(), and that starts loadAudio() when there is a usable draft. The workers touch no
 * view state: they get values and return a struct, with failures carried as text.
 */
#include "SectionArrangeParts.h"
#include "SectionArrangeView.h"

#include "audio/WaveformPeaks.h"
#include "document/ALSDocument.h"
#include "setbuild/CardBuild.h"
#include "card/CardIO.h"
#include "foundation/Files.h"
#include "library/MultiTracksDetector.h"
#include "model/ZelkModel.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

using SectionArrangeParts::withReason;
using SectionArrangeParts::withSections;

// ---- Load -------------------------------------------------------------------------------------

QString SectionArrangeView::setReadError(const QString& setPath)
{
    // An empty result means the set could be read. A file that opens but has no root element
    // counts as a failure too.
    try {
        const ALSDocument document(setPath);
        return document.root() ? QString() : QStringLiteral("The file holds no Live set.");
    } catch (const DocumentError& error) {
        const QString what = QString::fromUtf8(error.what());
        // The reader's own words follow a plain lead where they are technical.
        switch (error.kind) {
        case DocumentError::Kind::decompress:
            return QStringLiteral("The file isn't a Live set (") + what + QLatin1Char(')');
        case DocumentError::Kind::parse:
            return QStringLiteral("The set is damaged (") + what + QLatin1Char(')');
        default:
            return what;
        }
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

namespace {

TemplateSongBuilder::CardBuildOptions cardOptions(const QString& setPath)
{
    // The first build and a later reread both take their options from here, so a song's card is
    // built the same way either time.
    TemplateSongBuilder::CardBuildOptions options;
    if (MultiTracksDetector::isMultiTracksSet(setPath))
        options.sourceSig = QStringLiteral("map-only");
    return options;
}

} // namespace

SectionArrangeView::Loaded SectionArrangeView::loadDraft(const QString& setPath, const QString& chosen, const Sections& sections, bool viaAbleSet,
    const CardBuilder& buildCard)
{
    Loaded out;
    // The card is built when none can be read; an existing card is used as it is, even an old one,
    // which the version check below then reports.
    if (!TemplateSongBuilder::readCard(setPath)) {
        const TemplateSongBuilder::CardBuildOptions options = cardOptions(setPath);
        // A set that cannot be built from shows as a song that couldn't be read.
        try {
            // A caller can supply its own builder. readSongAgain() passes one that does nothing,
            // because it has already tried.
            if (buildCard)
                buildCard(setPath, options);
            else
                TemplateSongBuilder::buildCard(setPath, options);
        } catch (...) {
        }
    }
    // The card is read again instead of trusting the build to have worked. If it is still absent,
    // setReadError() opens the set once more to find the reason.
    const std::optional<TemplateSongBuilder::SongCard> card = TemplateSongBuilder::readCard(setPath);
    if (!card) {
        out.error = unreadableText(setReadError(setPath));
        return out;
    }
    // Version 11 is turned away with a request to read the song again; version 12 passes. This
    // comes before the song map test, so an old card is not reported as a song without sections.
    if (card->version < 12) {
        out.error = cardVersionText(card->version);
        return out;
    }
    if (card->songMap.empty()) {
        out.error = noSectionsText();
        return out;
    }
    // The item's own sections stand as they are under its name, and only the item's AbleSet flag
    // decides which loops they keep: the flag of a card arrangement of that name never does.
    std::optional<ArrangementDraft> draft = ArrangementDraft::load(setPath, chosen);
    // No draft is possible here without an error text, so users of the result have to check both.
    if (draft) {
        const bool own = !sections.empty();
        // An item without sections of its own takes those of the draft just loaded, and the name
        // that goes with them.
        draft = withSections(*draft, own ? sections : draft->sections(), own ? chosen : draft->name(), viaAbleSet);
    }
    out.draft = std::move(draft);
    out.saved = card->arrangements;
    out.name = chosen;
    return out;
}

SectionArrangeView::Loaded SectionArrangeView::readSongAgain(const QString& setPath, const QString& chosen, const Sections& sections,
    bool viaAbleSet)
{
    TemplateSongBuilder::CardBuildReport report;
    QString thrown;
    try {
        TemplateSongBuilder::buildCard(setPath, cardOptions(setPath), TemplateSongBuilder::CardBuildServices::standard(), &report);
    } catch (const std::exception& error) {
        // The exception is kept as text and not passed on, because a card from an earlier read may
        // still be there to load.
        thrown = QString::fromUtf8(error.what());
    }
    // The card was just built or left alone: loading does not try again.
    Loaded out = loadDraft(setPath, chosen, sections, viaAbleSet, [](const QString&, const TemplateSongBuilder::CardBuildOptions&) { });
    // Three outcomes are told apart: the card was written and needs no note, the write failed with
    // an error of its own, or the set could not be read. The last two still return whatever
    // loadDraft() got from the card on disk.
    if (report.written)
        return out;
    if (!report.error.isEmpty()) {
        out.note = withReason(QStringLiteral("Could not write the song card."), report.error);
        return out;
    }
    // Without an exception text the set is opened once more just to learn what is wrong with it.
    const QString reason = thrown.isEmpty() ? setReadError(setPath) : thrown;
    out.note = QStringLiteral("The song's set couldn't be read, so its card stays as it was.");
    if (!reason.isEmpty())
        out.note += QLatin1Char('\n') + reason;
    return out;
}

void SectionArrangeView::load()
{
    startLoad(false);
}

void SectionArrangeView::rereadSong()
{
    startLoad(true);
}

// A load reads the card as it is; reading again rebuilds the card from the set first.
void SectionArrangeView::startLoad(bool again)
{
    // A load and a reread shut each other out, so one result cannot land on top of the other.
    if (m_loading || m_rereading)
        return;
    (again ? m_rereading : m_loading) = true;
    if (again) {
        m_rereadResult.clear();
        refresh();
    }
    // The bindings and the song are read here, on the view's thread, and the worker gets copies.
    const QString setPath = tressom::localPath(m_inputs.song.id);
    const QString chosen = m_inputs.bindings.chosen();
    const Sections sections = m_inputs.bindings.sections();
    const bool via = m_inputs.bindings.viaAbleSet();
    // The watcher is a child of the view. If the view is destroyed first the handler does not run,
    // though the worker may still finish its job.
    auto* watcher = new QFutureWatcher<Loaded>(this);
    connect(watcher, &QFutureWatcher<Loaded>::finished, this, [this, watcher, again] {
        Loaded result = watcher->result();
        watcher->deleteLater();
        (again ? m_rereading : m_loading) = false;
        // A plain load clears the note left by an earlier reread.
        m_rereadResult = again ? result.note : QString();
        applyLoaded(std::move(result));
    });
    watcher->setFuture(QtConcurrent::run([setPath, chosen, sections, via, again] {
        return again ? readSongAgain(setPath, chosen, sections, via) : loadDraft(setPath, chosen, sections, via);
    }));
}

void SectionArrangeView::applyLoaded(Loaded result)
{
    // The draft stands for what the item already holds, so loading writes nothing back: a write
    // here could only take from the item (loops the flag hides, an arrangement's sections).
    m_draft = std::move(result.draft);
    m_saved = std::move(result.saved);
    setName(result.name);
    m_loadError = result.error;
    m_loaded = true;
    m_seenSections = m_inputs.bindings.sections();
    m_seenVia = m_inputs.bindings.viaAbleSet();
    refresh();
    emit loadFinished();
    // Peaks and tempo are fetched after the sections are on show, and not at all when there is
    // nothing to edit.
    if (m_draft && m_loadError.isEmpty())
        loadAudio();
}

void SectionArrangeView::loadAudio()
{
    m_loadingAudio = true;
    refresh();
    const QString setPath = tressom::localPath(m_inputs.song.id);
    const auto stems = m_inputs.stems;
    const QString cacheFolder = m_model.waveformCacheFolder();
    // A duration of 0 with empty peaks is how the worker reports that there is no usable audio.
    struct Audio {
        std::vector<float> peaks;
        double duration = 0;
        TempoMap tempo;
    };
    auto* watcher = new QFutureWatcher<Audio>(this);
    connect(watcher, &QFutureWatcher<Audio>::finished, this, [this, watcher] {
        Audio audio = watcher->result();
        watcher->deleteLater();
        // The peaks are shared and constant: whoever still holds the previous pointer keeps valid
        // data while the view moves on to the new one.
        m_peaks = std::make_shared<const std::vector<float>>(std::move(audio.peaks));
        m_audioDuration = audio.duration;
        m_tempo = audio.tempo;
        m_loadingAudio = false;
        refresh();
        emit audioFinished();
    });
    watcher->setFuture(QtConcurrent::run([setPath, stems, cacheFolder] {
        Audio audio;
        const QStringList files = stems(setPath);
        // The tempo is read before the early returns, so a song without stems still gets its tempo
        // map.
        audio.tempo = TempoMap::read(setPath, 120);
        if (files.isEmpty())
            return audio;
        const double d = WaveformPeaks::duration(files);
        // The negated test also catches NaN, for which d > 0 is false, and isfinite() catches
        // infinity. Neither may reach the bin count.
        if (!(d > 0) || !std::isfinite(d))
            return audio;
        audio.duration = d;
        audio.peaks = WaveformPeaks::peaks(files, WaveformPeaks::binCount(d), cacheFolder, d);
        return audio;
    }));
}
