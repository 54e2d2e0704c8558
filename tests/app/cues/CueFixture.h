/*
 * Builds a throwaway User Library on disk and makes GuidePack use it, so that the cue views run
 * against real files without touching the user's own. A test creates a Library, fills it with
 * standard() or single recordings, and then opens a sheet or passes services() to other controls.
 * Panels, prompts, workspace and sink are shared with the views, so the test queues answers before
 * an action and reads what was recorded after it. The Library has to outlive the views made on it,
 * since its end deletes the files and clears the override. Loads finish through the event loop,
 * which open() and reloaded() wait for.
 */
#pragma once
// A temporary User Library with guide families for the cue library views: short recordings
// written through AudioFile, panels and prompts that answer from queues, a file manager that
// records what it is asked to show, and the sheet made on them.
#include "app/support/FakePreviewSink.h"
#include "ViewTestSupport.h"
#include "audio/AudioFile.h"
#include "cues/CueFamilyControls.h"
#include "cues/CueLibrarySheet.h"
#include "cues/CuePrompts.h"
#include "document/Compression.h"
#include "document/UserLibrary.h"
#include "support/ModelRoad.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <deque>
#include <memory>

namespace cuetest {

using QueuedPanels = testsupport::QueuedPanels;

// Both questions record the default they were given in one shared list, in the order asked, while
// offered keeps just the known names of the latest cueName call.
class QueuedPrompts final : public CuePrompts {
public:
    std::deque<std::optional<QString>> texts;
    std::deque<std::optional<QString>> names;
    QStringList defaults;
    QStringList offered;
    std::optional<QString> text(const QString&, const QString&, const QString& defaultText) override
    {
        defaults << defaultText;
        return next(texts);
    }
    std::optional<QString> cueName(const QString& defaultName, const QStringList& known) override
    {
        defaults << defaultName;
        offered = known;
        return next(names);
    }

private:
    // An empty queue answers like a cancelled prompt. The front is copied before the pop, which
    // would otherwise destroy the value being returned.
    static std::optional<QString> next(std::deque<std::optional<QString>>& q)
    {
        if (q.empty())
            return std::nullopt;
        auto a = q.front();
        q.pop_front();
        return a;
    }
};

class RecordingWorkspace final : public ZelkModelEnvironment::Workspace {
public:
    QStringList revealed;
    QStringList opened;
    void reveal(const QString& path) override { revealed << path; }
    void open(const QString& path) override { opened << path; }
};

// A tone of `seconds` at the rate and channel count given, as a WAV or AIFF by its suffix.
inline QString writeRecording(const QString& path, double seconds, int rate = 8000, int channels = 1)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Rounding keeps a fraction from losing a frame: 0.5 s at 8000 gives 4000 frames, and 2 s at
    // 48000 gives 96000, or 192000 samples in stereo.
    const int64_t frames = int64_t(std::llround(seconds * rate));
    std::vector<float> samples(size_t(frames * channels));
    // Samples are interleaved by frame. The first channel peaks at 0.3 and any other at 0.15, so
    // the channels can be told apart.
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[size_t(f * channels + c)] = float(0.3 * std::sin(2 * M_PI * 440.0 * double(f) / rate)) * (c == 0 ? 1.0f : 0.5f);
    const QString suffix = QFileInfo(path).suffix().toLower();
    // WAV settings are the starting point for every suffix. Only aif and aiff change the format,
    // and the rate and channel count stay.
    AudioFile::WriteSettings settings = AudioFile::wav16(rate, channels);
    if (suffix == QLatin1String("aif") || suffix == QLatin1String("aiff"))
        settings.sndfileFormat = 0x020000 | 0x0002; // AIFF, 16-bit PCM
    AudioFile::write(path, settings, samples);
    return path;
}

// The path is returned even if the file could not be opened, so a failed write shows up only when
// a test reads the file.
inline QString writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// A file that cannot be opened reads as empty, just like a file with no bytes.
inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Library {
    // Declared first and so destroyed last, after the destructor has cleared the override that
    // points into it.
    QTemporaryDir tmp;
    std::shared_ptr<QueuedPanels> panels = std::make_shared<QueuedPanels>();
    std::shared_ptr<QueuedPrompts> prompts = std::make_shared<QueuedPrompts>();
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::shared_ptr<FakePreviewSink> sink = std::make_shared<FakePreviewSink>();

    // The override is global to the process and is cleared at the end, not set back to an earlier
    // value, so two libraries must not be alive at once.
    Library() { GuidePack::setUserLibraryOverride(userLibrary()); }
    ~Library() { GuidePack::setUserLibraryOverride(QString()); }

    QString userLibrary() const { return tmp.filePath(QStringLiteral("User Library")); }
    QString guideSamples() const { return userLibrary() + QStringLiteral("/ZelkCore/Guide Samples"); }
    QString guide(const QString& relative) const { return guideSamples() + QLatin1Char('/') + relative; }
    // In the same temporary directory but beside the User Library, for files that come from
    // elsewhere, such as import sources or a second tree.
    QString outside(const QString& relative) const { return tmp.filePath(QStringLiteral("outside/") + relative); }

    // Stock/English with its own Chorus and one answer, Choir, and the collection Mine/Alto.
    void standard()
    {
        for (const char* name : { "Intro", "Verse", "CHORUS", "Bridge", "Pre Chorus", "One", "Two", "Shout" })
            writeRecording(guide(QStringLiteral("Stock/English/MAIN/%1.wav").arg(QString::fromUtf8(name))), 1.0);
        // The same word as CHORUS in MAIN, so the nine files make eight recordings, with this one
        // taking the other's place. Its length, rate and channel count differ from the rest.
        writeRecording(guide(QStringLiteral("Stock/English/_Imported/Chorus.wav")), 2.0, 48000, 2);
        writeBytes(guide(QStringLiteral("Stock/English/aliases.json")), R"({"VERSE 2": "Verse"})");
        for (const char* name : { "Chorus", "Bridge 2", "Tag 3", "Vamp" })
            writeRecording(guide(QStringLiteral("Choir/MAIN/%1.wav").arg(QString::fromUtf8(name))), 1.0);
        writeRecording(guide(QStringLiteral("Mine/Alto/MAIN/Hello.wav")), 1.0);
    }

    // Without a loader the load field stays empty. The other services are the shared objects
    // above, so every sheet made from one Library uses the same queues.
    CueLibrarySheet::Services services(CueLibrarySheet::Loader load = {}) const
    {
        CueLibrarySheet::Services s;
        s.panels = panels;
        s.workspace = workspace;
        s.prompts = prompts;
        s.sink = sink;
        s.load = std::move(load);
        return s;
    }

    // A sheet shown and loaded.
    std::unique_ptr<CueLibrarySheet> open(const QString& family, const std::optional<QString>& compare = std::nullopt,
        const std::optional<QString>& root = std::nullopt)
    {
        auto sheet = std::make_unique<CueLibrarySheet>(root, family, compare, services());
        // The spy is connected before the sheet is shown. A load that takes over ten seconds gives
        // a null sheet, which callers have to check before using it.
        QSignalSpy loaded(sheet.get(), &CueLibrarySheet::loadApplied);
        sheet->show();
        if (!loaded.wait(10000))
            return nullptr;
        return sheet;
    }
};

// Waits for the reload an action started.
inline bool reloaded(CueLibrarySheet& sheet, const std::function<void()>& action)
{
    // The wait counts only a signal that arrives after the action has returned, so the action has
    // to start a load that finishes later. One that starts none makes this return false after ten
    // seconds.
    QSignalSpy spy(&sheet, &CueLibrarySheet::loadApplied);
    action();
    return spy.wait(10000);
}

// A screenshot once the pending layouts have run.
inline void screenshot(QWidget* widget, const QString& name)
{
    // Layout changes are posted as events, so a short run of the event loop lets them take effect
    // before the picture is taken.
    QTest::qWait(30);
    ViewTests::saveScreenshot(widget, name);
}

inline QByteArray gzip(const QByteArray& xml) { return tressom::deflateGzip(xml.constData(), size_t(xml.size())); }

} // namespace cuetest
