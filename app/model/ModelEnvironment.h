#pragma once
// What the model is given from outside: the defaults store, its own data folder, the file
// panels, the workspace, the link to Live, the waveform warmer, the clock and the delays of its
// background work. The application passes the real ones; tests pass fakes and short delays.
#include "setbuild/SetlistBuilder.h"

#include "audio/WaveformPeaks.h"
#include "card/ControlReview.h"
#include "document/LiveVersion.h"
#include "document/MergeOptions.h"
#include "document/MergeTypes.h"
#include "document/SetItem.h"
#include "sound/GuideClickDetector.h"
#include "sound/SetGuideConflicts.h"
#include "sound/SongGuideProfile.h"
#include "sound/SoundLibrary.h"
#include "transfer/SetCard.h"
#include "transfer/SetTransfer.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tressom {
class UserDefaults;
}
class ZelkLiveModel;

namespace ZelkModelEnvironment {

// Modal file panels. Each gives nothing when the user cancels.
class Panels {
public:
    virtual ~Panels() = default;
    struct Request {
        // The line the panel shows.
        QString message;
        QString prompt;
        // File extensions offered (without the dot); empty for any.
        QStringList types;
        // A file panel that also takes a folder.
        bool foldersToo = false;
        // The folder the panel opens at: the one the choice holds now; empty (or gone) for home.
        QString directory;
    };
    virtual std::optional<QString> chooseFolder(const Request& request) = 0;
    virtual std::optional<QString> chooseFile(const Request& request) = 0;
    // The suggested name is the file name shown at first.
    virtual std::optional<QString> chooseSaveLocation(const Request& request, const QString& suggestedName) = 0;
};

// Panels that always cancel: the model made without a window.
class NoPanels final : public Panels {
public:
    std::optional<QString> chooseFolder(const Request&) override { return std::nullopt; }
    std::optional<QString> chooseFile(const Request&) override { return std::nullopt; }
    std::optional<QString> chooseSaveLocation(const Request&, const QString&) override { return std::nullopt; }
};

// The desktop: showing a file in its folder and opening it.
class Workspace {
public:
    virtual ~Workspace() = default;
    virtual void reveal(const QString& path) = 0;
    virtual void open(const QString& path) = 0;
};

class NoWorkspace final : public Workspace {
public:
    void reveal(const QString&) override { }
    void open(const QString&) override { }
};

// What the model uses of the Live mode model.
class LiveLink {
public:
    virtual ~LiveLink() = default;
    struct Scene {
        // The Live version as the bridge reports it ("12.1.5").
        std::optional<QString> live;
        // The open set's file.
        std::optional<QString> path;
    };
    virtual bool connected() const = 0;
    virtual std::optional<Scene> scene() const = 0;
    virtual void openInLive(const QString& setPath, LiveVersion version) = 0;
    virtual void answerSavePrompt(const QString& setPath) = 0;
    virtual void readScene() = 0;
    // The Live mode model behind the link, for Live mode on the open set (its scene, section
    // lanes, aliases and edits); none when no Live is bound, and Live mode then reads nothing.
    virtual std::shared_ptr<ZelkLiveModel> liveModel() const { return nullptr; }
};

// No Live answers: never connected, no scene, opening does nothing.
class DisconnectedLive final : public LiveLink {
public:
    bool connected() const override { return false; }
    std::optional<Scene> scene() const override { return std::nullopt; }
    void openInLive(const QString&, LiveVersion) override { }
    void answerSavePrompt(const QString&) override { }
    void readScene() override { }
};

// Computes a song's waveform peaks ahead of the section editor. The stem list is asked for only
// when the warmer gets to the song.
class WaveformWarmer {
public:
    virtual ~WaveformWarmer() = default;
    virtual void prefetch(const QString& songSetPath, std::function<QStringList()> stems) = 0;
};

// Warming that does nothing (tests that count or stop warm-ups pass their own).
class NoWarming final : public WaveformWarmer {
public:
    void prefetch(const QString&, std::function<QStringList()>) override { }
};

// The real warmer: the song's peaks go through the peak caches on their one warm-up thread, the
// files into "ZelkCore/Waveforms" of the application's data folder. Made without a folder, it
// takes the model's own.
class PeaksWarming final : public WaveformWarmer {
public:
    explicit PeaksWarming(QString applicationSupport = {}) : m_applicationSupport(std::move(applicationSupport)) { }
    void adoptApplicationSupport(const QString& folder)
    {
        if (m_applicationSupport.isEmpty())
            m_applicationSupport = folder;
    }
    QString cacheFolder() const
    {
        return m_applicationSupport.isEmpty() ? QString() : m_applicationSupport + QLatin1Char('/') + WaveformPeaks::cacheFolderName;
    }
    void prefetch(const QString&, std::function<QStringList()> stems) override { WaveformPeaks::prefetch(std::move(stems), cacheFolder()); }

private:
    QString m_applicationSupport;
};

// The waits of the model's background work.
struct Delays {
    using Duration = std::chrono::milliseconds;
    // Before the guide-conflict pass checks the profiled songs.
    Duration guideConflicts { 250 };
    // Before the control-lane check runs, so a burst of edits gives one check.
    Duration controlIssues { 400 };
    // Before pending probe results are published together.
    Duration probeFlush { 500 };

    // Every delay times the factor (tests shorten them).
    Delays scaled(double factor) const;
};

// What one song gives the return rows, from its current card or else its set: its return
// tracks, which of them any track sends to, its track rows, and whether it is a MultiTracks
// download.
struct SongReturnsRead {
    std::vector<ALSMerger::ReturnInfo> returns;
    std::vector<bool> inUse;
    std::vector<ALSMerger::SongTrack> tracks;
    bool multiTracks = false;
};
// Reads the template with every song placed on it (runs on the model's pool).
using TemplatePreviewReader = std::function<std::optional<ALSMerger::TemplatePreview>(
    const QString& templatePath, const std::vector<ALSMerger::SongSpec>& songs, const QMap<QString, ALSMerger::TemplateTarget>& map,
    bool templateSharesTracks)>;
// Reads one song's set (runs on the model's pool; must be safe to call from any thread).
using SongReturnsReader = std::function<SongReturnsRead(const QString& setPath)>;
// Builds the running order into the set at `output` on its own skeleton; runs on the build's
// worker. `progress` is told about each item and the merge, and stops the build by answering false.
using SetBuilder = std::function<SetlistBuilder::Report(const std::vector<SetItem>& items, const QString& output,
    const MergeOptions& options, const QString& workFolder, LiveVersion version,
    const std::optional<ALSMerger::ReturnPlan>& returnPlan, const SetlistBuilder::Progress& progress)>;

// The core calls behind the model's background work and sound settings. An empty member calls
// the real one; tests wrap them to count calls, block or fail.
struct CoreCalls {
    std::function<GuideClickDetector::Availability(const QString& setPath)> detectGuideClick;
    std::function<SongGuideProfile(const QString& setPath)> loadGuideProfile;
    // The guide kind of a library song's set (SongGuideProfile::kindOf), for the library's pass.
    std::function<TemplateSongBuilder::GuideLaneKind(const QString& setPath)> loadGuideKind;
    std::function<std::vector<GuideConflict>(const SongGuideProfile&, const QString& voice, const GuidePack::Pack*)> checkGuideConflicts;
    std::function<SetlistLanes::ControlReview(const QStringList& setPaths)> reviewControlLanes;
    std::function<bool(const SoundLibrary&, const QString& userLibrary, QString* error)> saveSoundLibrary;
    std::function<std::optional<SetCard::Resolved>(const QString& project)> loadSetCard;
    std::function<SetTransfer::Imported(const QString& zip, const QString& songsFolder, const QString& destination,
        const QMap<QString, QString>& libraryFolders, const SetTransfer::ImportOptions& options)>
        unpackTransfer;
};

struct Environment {
    // The standard store when null.
    tressom::UserDefaults* defaults = nullptr;
    // The model's own data folder (recent sets and the like); empty for the platform's
    // generic data folder followed by "/Tressom".
    QString applicationSupport;
    std::shared_ptr<Panels> panels = std::make_shared<NoPanels>();
    std::shared_ptr<Workspace> workspace = std::make_shared<NoWorkspace>();
    std::shared_ptr<LiveLink> live = std::make_shared<DisconnectedLive>();
    std::shared_ptr<WaveformWarmer> warmer = std::make_shared<PeaksWarming>();
    Delays delays;
    // The real card and set readers when empty.
    SongReturnsReader readSongReturns;
    // ALSMerger::templatePreview when empty.
    TemplatePreviewReader readTemplatePreview;
    // The time a recent set is remembered at, and the time a replaced set's backup is named by.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    CoreCalls core;
    // SetlistBuilder::build with its real steps when empty.
    SetBuilder buildSet;
};

} // namespace ZelkModelEnvironment
