#pragma once
// A running order on a fresh shell: library songs made in memory (their sets need not exist
// for the views) and helpers that add them and find the pane's parts.
#include "ShellFixture.h"

#include "main/ContentView.h"
#include "runningorder/RunningOrderList.h"
#include "main/RunningOrderPane.h"
#include "document/MusicalKey.h"
#include "document/Song.h"
#include "document/TimeSignature.h"

#include <QApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace rotest {

inline Song song(const QString& title, std::optional<MusicalKey> key = MusicalKey(0, MusicalKey::Mode::major), std::optional<double> bpm = 120.0,
    std::optional<TimeSignature> meter = TimeSignature { 4, 4 }, std::optional<QString> artist = QStringLiteral("The Band"))
{
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/songs/") + title + QStringLiteral("/") + title + QStringLiteral(".als"));
    return Song(url, title, title, artist, key, std::nullopt, bpm, meter);
}

struct Pane {
    shelltest::Shell shell;
    TressomApp* app = nullptr;

    // `adjust` may change the model's environment (its core calls, its delays) before it is made.
    explicit Pane(const std::function<void(ZelkModelEnvironment::Environment&)>& adjust = {})
    {
        app = &shell.start(adjust);
        app->mainWindow()->resize(1200, 800);
    }
    ZelkModel& model() const { return app->model(); }
    RunningOrderPane& pane() const { return *app->contentView()->runningOrderPane(); }
    RunningOrderList& list() const { return *pane().list(); }

    // Puts the songs in the library and each into the running order.
    void add(const std::vector<Song>& songs)
    {
        std::vector<Song> library = model().songs();
        library.insert(library.end(), songs.begin(), songs.end());
        model().setSongs(library);
        for (const Song& s : songs)
            model().addSong(s);
    }
    std::vector<QString> titles() const
    {
        std::vector<QString> out;
        for (const SetItem& item : model().items())
            out.push_back(item.song.title);
        return out;
    }
    bool show()
    {
        app->mainWindow()->show();
        return QTest::qWaitForWindowExposed(app->mainWindow());
    }
};

} // namespace rotest
