/*
 * Builds a complete temporary environment on disk and hands tests a model and a settings sheet
 * that work inside it. Constructing SettingsWorld redirects the defaults, the library and the
 * resource bundle through process-wide settings, so it has to come before any model or view, and
 * two worlds must not overlap. The model and the sheet's services share one panel queue and one
 * recording workspace, so a test scripts and inspects both in one place. Template files are put
 * together from strings: branches go into a track, and tracks go into a gzipped set.
 */
#pragma once
// The settings sheet on a real model in a temporary world: the standard user defaults and the
// User Library inside a temporary folder, guide families Stock/English and Choir, click
// families Classic and Vendor/Pack/Wood, a core resource bundle whose tracks template has a
// CLICK rack (Accent, Click) and a "+GUIDE" rack (Intro 36, Verse 37, Chorus 38), panels that
// answer from a queue and a workspace that records what it reveals.
#include "document/ALSDocument.h"
#include "document/Compression.h"
#include "document/UserLibrary.h"
#include "foundation/UserDefaults.h"
#include "live/ZelkLiveModel.h"
#include "model/ZelkModel.h"
#include "settings/SettingsView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <memory>
#include <string>

namespace settingstest {

// The three kinds of chooser draw from one queue, so answers have to be pushed in the order the
// code will ask. An empty queue acts like a cancelled panel, and an entry without a value scripts
// a cancel between two real answers.
class QueuePanels final : public ZelkModelEnvironment::Panels {
public:
    std::deque<std::optional<QString>> answers;
    QStringList messages;
    std::optional<QString> next(const Request& request)
    {
        // Logged before the queue is looked at, so a request that gets no answer is recorded as
        // well.
        messages << request.message;
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<QString> chooseFolder(const Request& r) override { return next(r); }
    std::optional<QString> chooseFile(const Request& r) override { return next(r); }
    std::optional<QString> chooseSaveLocation(const Request& r, const QString&) override { return next(r); }
};

class RecordingWorkspace final : public ZelkModelEnvironment::Workspace {
public:
    QStringList revealed;
    void reveal(const QString& path) override { revealed << path; }
    void open(const QString&) override { }
};

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // On failure this marks the running test as failed and returns from this helper only; the
    // caller carries on. The macro's plain return is also why the function has to be void.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The note is stored as 128 minus its number, so 36 is written as 92 and the default 0 as 128.
// Without a sample the device chain is left out altogether. Names go into the XML unescaped, so
// they must not contain characters such as & or a quote.
inline std::string branch(const std::string& name, int note = 0, const std::string& sample = {})
{
    std::string device;
    if (!sample.empty())
        device = "<DeviceChain><OriginalSimpler><MultiSamplePart><SampleRef><FileRef><RelativePath Value=\"\"/><Path Value=\"/x/" + sample
            + ".wav\"/></FileRef></SampleRef></MultiSamplePart></OriginalSimpler></DeviceChain>";
    return "<DrumBranch><Name><EffectiveName Value=\"" + name + "\"/><UserName Value=\"" + name + "\"/></Name>" + device
        + "<BranchInfo><ReceivingNote Value=\"" + std::to_string(128 - note) + "\"/></BranchInfo></DrumBranch>";
}

inline std::string track(const std::string& name, const std::string& branches)
{
    return "<MidiTrack Id=\"1\"><Name><EffectiveName Value=\"" + name + "\"/><UserName Value=\"" + name
        + "\"/></Name><DeviceChain><DeviceChain><Devices><DrumGroupDevice><Branches>" + branches
        + "</Branches></DrumGroupDevice></Devices></DeviceChain></DeviceChain></MidiTrack>";
}

// A set of the given tracks, gzipped.
inline void writeSet(const QString& path, const std::string& tracks)
{
    // The header says Live 12, and tests that expect "saved by Live 12" depend on it. An empty
    // track string still gives a well-formed set, just one without tracks.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Ableton MajorVersion=\"5\" MinorVersion=\"12.0_12049\" "
                            "Creator=\"Ableton Live 12.0\"><LiveSet><Tracks>"
        + tracks + "</Tracks></LiveSet></Ableton>";
    writeFile(path, tressom::deflateGzip(xml.data(), xml.size()));
}

inline std::string standardTemplateTracks()
{
    return track("CLICK", branch("Accent", 36) + branch("Click", 37))
        + track("+GUIDE", branch("Intro", 36, "Intro-2") + branch("Verse", 37, "Verse") + branch("Chorus", 38, "Chorus"));
}

// The temporary directory is declared first and therefore destroyed last, after the members that
// use paths inside it.
struct SettingsWorld {
    QTemporaryDir tmp;
    QString library;
    QString bundle;
    std::shared_ptr<QueuePanels> panels = std::make_shared<QueuePanels>();
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::unique_ptr<ZelkModel> model;

    explicit SettingsWorld(const std::string& templateTracks = standardTemplateTracks())
    {
        // Comes first, so that whatever asks for the standard defaults later gets the temporary
        // file and not the user's own.
        tressom::UserDefaults::setStandardPath(tmp.filePath(QStringLiteral("defaults/user-defaults.json")));
        library = tmp.filePath(QStringLiteral("User Library"));
        GuidePack::setUserLibraryOverride(library);
        const QString data = GuidePack::dataFolder(library);
        for (const char* family : { "Stock/English", "Choir" })
            QDir().mkpath(data + QStringLiteral("/Guide Samples/") + QString::fromUtf8(family) + QStringLiteral("/MAIN"));
        addClickFamily(QStringLiteral("Classic"));
        addClickFamily(QStringLiteral("Vendor/Pack/Wood"));
        bundle = tmp.filePath(QStringLiteral("ZelkCore_ZelkCore.bundle"));
        QDir().mkpath(bundle);
        ZelkCore::setResourceBundleOverride(bundle);
        writeTemplate(templateTracks);
    }
    ~SettingsWorld()
    {
        // The model has to go while the overrides are still in force, so that nothing it does on
        // destruction is resolved against other folders.
        model.reset();
        ZelkCore::setResourceBundleOverride(QString());
        GuidePack::setUserLibraryOverride(QString());
    }

    void writeTemplate(const std::string& tracks) { writeSet(bundle + QStringLiteral("/TracksTemplate.als"), tracks); }

    // The last part of the path names both the folder and its files: Vendor/Pack/Wood gets Wood
    // Accent.wav and Wood Quarter.wav. The files hold just four bytes, enough to be listed but not
    // to be played.
    void addClickFamily(const QString& path)
    {
        const QString folder = GuidePack::clickSamplesURL(library) + QLatin1Char('/') + path;
        const QString name = path.section(QLatin1Char('/'), -1);
        writeFile(folder + QLatin1Char('/') + name + QStringLiteral(" Accent.wav"), QByteArray("RIFF"));
        writeFile(folder + QLatin1Char('/') + name + QStringLiteral(" Quarter.wav"), QByteArray("RIFF"));
    }

    QString soundLibraryFile() const { return GuidePack::dataFolder(library) + QStringLiteral("/sound-library.json"); }

    // A file that cannot be opened gives an empty object, so a comparison with an expected value
    // fails in the test instead of crashing here.
    QJsonObject soundLibraryJSON() const
    {
        QFile file(soundLibraryFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // A second call destroys the earlier model, so references and views made from it must be gone
    // by then.
    ZelkModel& makeModel()
    {
        ZelkModel::Environment environment;
        environment.defaults = &tressom::UserDefaults::standard();
        environment.applicationSupport = tmp.filePath(QStringLiteral("support"));
        environment.panels = panels;
        environment.workspace = workspace;
        // Cuts the model's delays to one hundredth, so that a wait of one second takes 10 ms.
        environment.delays = ZelkModelEnvironment::Delays {}.scaled(0.01);
        model = std::make_unique<ZelkModel>(environment);
        return *model;
    }

    // Starts from the default services and swaps only the parts that reach outside the world, so
    // the loaders and the test set builder stay the real ones unless a test replaces them.
    SettingsView::Services services(std::shared_ptr<ZelkLiveModel> live = {})
    {
        SettingsView::Services s = SettingsView::defaultServices();
        s.panels = panels;
        s.workspace = workspace;
        s.cues.panels = panels;
        s.cues.workspace = workspace;
        s.live = live ? live : ZelkLiveModel::create(liveConfig());
        // Captures the world itself, so the services and any view holding them must not outlive
        // it. The folder is created on request, which means callers can write to it straight away.
        s.desktopFolder = [this]() -> std::optional<QString> {
            const QString desktop = tmp.filePath(QStringLiteral("Desktop"));
            QDir().mkpath(desktop);
            return desktop;
        };
        return s;
    }

    ZelkLiveModel::Config liveConfig() const
    {
        ZelkLiveModel::Config config;
        config.ports = { 9 };
        config.defaults = &tressom::UserDefaults::standard();
        config.bridgeResourceRoot = tmp.filePath(QStringLiteral("bridge"));
        return config;
    }

    // The sheet shown, with its first guide-choice read applied.
    std::unique_ptr<SettingsView> openSheet(SettingsView::Services s)
    {
        // A model the test has already made and set up is kept; a new one is built only when there
        // is none.
        if (!model)
            makeModel();
        auto view = std::make_unique<SettingsView>(*model, std::move(s));
        // Connected before the sheet is shown, so the first read cannot be applied unnoticed. If
        // it does not arrive within five seconds there is only a warning, and the sheet is
        // returned anyway for the test's own checks to judge.
        QSignalSpy applied(view.get(), &SettingsView::guideChoicesApplied);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()) || !applied.wait(5000))
            qWarning("the sheet's first read did not arrive");
        return view;
    }
    std::unique_ptr<SettingsView> openSheet() { return openSheet(services()); }
};

} // namespace settingstest
