#pragma once
// A songs folder of six songs written into a temporary folder and scanned by a real model with
// Live 11 chosen; what a scan cannot learn from names (card tags, a second set, the guide kind,
// the Live version a set was saved by) is put into the model as its caches would.
#include "card/CardIO.h"
#include "card/SongCard.h"
#include "document/Compression.h"
#include "foundation/Files.h"
#include "foundation/UserDefaults.h"
#include "library/FolderName.h"
#include "model/ZelkModel.h"
#include "support/ModelRoad.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>

namespace librarytest {

using Panels = testsupport::QueuedPanels;

struct SongsFolder {
    QTemporaryDir tmp;
    tressom::UserDefaults defaults { tmp.path() + QStringLiteral("/defaults/user-defaults.json") };
    std::shared_ptr<Panels> panels = std::make_shared<Panels>();
    std::unique_ptr<ZelkModel> model;
    QString root;

    SongsFolder()
    {
        ZelkModel::Environment environment;
        environment.defaults = &defaults;
        environment.applicationSupport = tmp.path() + QStringLiteral("/support");
        environment.panels = panels;
        environment.delays = ZelkModelEnvironment::Delays {}.scaled(0.01);
        model = std::make_unique<ZelkModel>(environment);
        model->setLiveVersion(LiveVersion::live11);
        root = tmp.path() + QStringLiteral("/Songs");
    }

    // One song folder holding the given sets, each a small Live 11 set; `bytes` in place of it.
    bool write(const QString& folder, const QStringList& sets, const std::optional<QByteArray>& bytes = std::nullopt)
    {
        static const std::string liveSet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<Ableton MajorVersion=\"5\" Creator=\"Ableton Live 11.3\"><LiveSet><Tracks /></LiveSet></Ableton>\n";
        for (const QString& set : sets) {
            const QString path = root + QLatin1Char('/') + folder + QLatin1Char('/') + set;
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return false;
            if (file.write(bytes.value_or(tressom::deflateGzip(liveSet.data(), liveSet.size()))) < 0)
                return false;
        }
        return true;
    }

    Song* song(const QString& title, std::vector<Song>& songs)
    {
        for (Song& s : songs)
            if (s.title == title)
                return &s;
        return nullptr;
    }

    const Song& song(const QString& title) const
    {
        for (const Song& s : model->songs())
            if (s.title == title)
                return s;
        static const Song none { QUrl(), QString(), QString() };
        return none;
    }

    // Writes the six songs and scans them; false when a name does not read as meant.
    bool scanSix()
    {
        struct Entry {
            const char* folder;
            const char* set;
            const char* title;
            const char* artist;
        };
        const Entry entries[] = {
            { "Alpha - Harbor Lane - C - 120bpm #live", "Alpha.als", "Alpha", "Harbor Lane" },
            { "Bravo - Harbor Lane - Dm - 90bpm 4:4", "Bravo [red].als", "Bravo", "Harbor Lane" },
            { "Charlie - Ridge Choir - E - 100bpm 3:4 #Live #acoustic", "Charlie.als", "Charlie", "Ridge Choir" },
            { "AC_DC Tribute - G - 128bpm", "AC_DC Tribute.als", "AC_DC Tribute", "" },
            { "Foxtrot", "Foxtrot.als", "Foxtrot", "" },
            { "Golf - Ridge Choir - Gb - 72bpm", "Golf.als", "Golf", "Ridge Choir" },
        };
        for (const Entry& entry : entries) {
            const QString folder = QString::fromUtf8(entry.folder);
            // The names say what the fixture means them to say.
            if (const auto parsed = LibraryScanner::parseFolderName(folder)) {
                if (parsed->title != QString::fromUtf8(entry.title) || parsed->artist != QString::fromUtf8(entry.artist))
                    return false;
            }
            if (!write(folder, { QString::fromUtf8(entry.set) }))
                return false;
        }
        panels->folders.push_back(root);
        model->chooseSongsFolder();
        if (!QTest::qWaitFor([&] { return model->workUnderWay() == 0 && model->songs().size() == 6; }, 20000))
            return false;

        // Card tags come from the song's card, read by the model's card refresh.
        const QString charlieSet = tressom::localPath(song(QStringLiteral("Charlie")).id);
        tressom::setModificationTime(charlieSet, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        TemplateSongBuilder::SongCard card;
        card.version = TemplateSongBuilder::SongCard::currentVersion;
        card.setTags({ QStringLiteral("live"), QStringLiteral("slow") });
        if (!TemplateSongBuilder::writeCard(*card.encoded(), charlieSet))
            return false;
        std::vector<Song> songs = model->songs();
        song(QStringLiteral("AC_DC Tribute"), songs)->coLocatedProjectCount = 2;
        model->setSongs(songs);
        if (!QTest::qWaitFor([&] { return model->workUnderWay() == 0 && !song(QStringLiteral("Charlie")).cardTags.isEmpty(); }, 5000))
            return false;
        ZelkModel::UrlKinds kinds;
        kinds.insert(song(QStringLiteral("Charlie")).id, ZelkModel::GuideLaneKind::drumRack);
        model->setGuideKinds(kinds);
        ZelkModel::UrlTexts versions;
        for (const Song& s : model->songs())
            versions.insert(s.id, s.title == QLatin1String("Golf") ? QStringLiteral("12") : QStringLiteral("11"));
        model->setVersionTags(versions);
        return true;
    }
};

} // namespace librarytest
