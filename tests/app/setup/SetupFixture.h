/*
 * Gives each test a model with its own files on disk, and rows to fill it with. Harness points the
 * defaults, the support folder and the user library into one temporary folder and then makes the
 * model from that environment. A test queues save answers in SavePanels before it acts and reads
 * the recorded requests afterwards. The free functions make finals, song returns and tracks with
 * new ids, which ReturnsLists ties together by id and by local index before apply passes them to
 * the model.
 */
#pragma once
// A model of its own for the Set Up window's tests (defaults and data in a temporary folder,
// a save panel that answers what the test says), and helpers that fill its return lists.
#include "foundation/UserDefaults.h"
#include "document/UserLibrary.h"
#include "model/ZelkModel.h"

#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>

namespace setuptest {

// Records every save request and gives the queued answers (nothing: cancelled).
class SavePanels final : public ZelkModelEnvironment::Panels {
public:
    struct Asked {
        Request request;
        QString suggested;
    };
    std::vector<Asked> asked;
    std::deque<std::optional<QString>> answers;

    std::optional<QString> chooseFolder(const Request&) override { return std::nullopt; }
    std::optional<QString> chooseFile(const Request&) override { return std::nullopt; }
    std::optional<QString> chooseSaveLocation(const Request& request, const QString& suggested) override
    {
        asked.push_back({ request, suggested });
        // An empty queue counts as a cancelled panel; front() on an empty deque would be
        // undefined.
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

struct Harness {
    QTemporaryDir tmp;
    // Declared before the model so that it is destroyed after it: the environment carries only a
    // raw pointer to these defaults.
    std::unique_ptr<tressom::UserDefaults> defaults;
    std::shared_ptr<SavePanels> panels = std::make_shared<SavePanels>();
    std::unique_ptr<ZelkModel> model;

    // `adjust` may change the model's environment before the model is made.
    explicit Harness(const std::function<void(ZelkModel::Environment&)>& adjust = {})
    {
        defaults = std::make_unique<tressom::UserDefaults>(tmp.path() + QStringLiteral("/defaults/user-defaults.json"));
        // Not part of the environment: with two harnesses alive, the path set last holds for both,
        // and the first to go clears it.
        GuidePack::setUserLibraryOverride(tmp.path() + QStringLiteral("/User Library"));
        ZelkModel::Environment environment;
        environment.defaults = defaults.get();
        environment.applicationSupport = tmp.path() + QStringLiteral("/support");
        environment.panels = panels;
        environment.delays = ZelkModelEnvironment::Delays {}.scaled(0.01);
        // Runs after the values above are set, so it can replace them; calling an empty
        // std::function would throw.
        if (adjust)
            adjust(environment);
        model = std::make_unique<ZelkModel>(environment);
    }
    ~Harness()
    {
        // The model goes first, while the override is still set.
        model.reset();
        GuidePack::setUserLibraryOverride(QString());
    }
    ZelkModel& m() { return *model; }
};

// Built-in categories the tests move tracks between.
inline const QString drums = QStringLiteral("Drums / Perc");
inline const QString guitars = QStringLiteral("Guitars");
inline const QString keyboards = QStringLiteral("Keyboards");

// Each call makes a new id, so rows must take the id from the very object that is handed to the
// model.
inline ZelkModel::FinalReturn finalReturn(const QString& name, const QString& output = QStringLiteral("AudioOut/Main"),
    const QString& label = QStringLiteral("Main"), bool device = false)
{
    return { QUuid::createUuid(), name, output, label, device };
}

// An empty title becomes the song's number counted from one: song 0 is "Song 1".
inline ZelkModel::SongReturnRow songReturn(int64_t song, int64_t local, const QString& name, const QUuid& finalID,
    const QString& output = QStringLiteral("AudioOut/Main"), const QString& label = QStringLiteral("Main"), const QString& title = QString())
{
    ZelkModel::SongReturnRow row;
    row.id = QUuid::createUuid();
    row.songIndex = song;
    row.songTitle = title.isEmpty() ? QStringLiteral("Song ") + QString::number(song + 1) : title;
    row.localIndex = local;
    row.name = name;
    row.output = output;
    row.outputLabel = label;
    row.finalID = finalID;
    return row;
}

// Default and current return start out equal; a test makes a rerouted track by changing
// returnLocal or redirectFinalID afterwards.
inline ZelkModel::SongTrackRow track(int64_t song, const QString& name, int64_t returnLocal = 0, int64_t sourceColor = -1)
{
    ZelkModel::SongTrackRow row;
    row.id = QUuid::createUuid();
    row.songIndex = song;
    row.trackName = name;
    row.defaultReturnLocal = returnLocal;
    row.returnLocal = returnLocal;
    row.sourceColor = sourceColor;
    row.kind = QStringLiteral("AudioTrack");
    return row;
}

// Songs 0 and 2 with returns (song 2's local indices 3 and 1), song 1 without; finals A to C.
struct ReturnsLists {
    ZelkModel::FinalReturn a = finalReturn(QStringLiteral("A"));
    ZelkModel::FinalReturn b = finalReturn(QStringLiteral("B"), QStringLiteral("AudioOut/External/S0"), QStringLiteral("Ext. Out 1/2"));
    ZelkModel::FinalReturn c = finalReturn(QStringLiteral("C"), QStringLiteral("AudioOut/External/S1"), QStringLiteral("Ext. Out 3/4"));
    // The finals stand above because members are initialised in order and these rows copy their
    // ids.
    ZelkModel::SongReturnRow s0 = songReturn(0, 0, QStringLiteral("A-Verb"), a.id);
    ZelkModel::SongReturnRow s2first = songReturn(2, 1, QStringLiteral("A-Room"), b.id, QStringLiteral("AudioOut/Main"), QStringLiteral("Main"),
        QStringLiteral("Gamma"));
    ZelkModel::SongReturnRow s2other = songReturn(2, 3, QStringLiteral("B-Delay"), c.id, QStringLiteral("AudioOut/Main"), QStringLiteral("Main"),
        QStringLiteral("Gamma"));
    // The last number names a local index, not a position: 1 is s2first and 3 is s2other.
    std::vector<ZelkModel::SongTrackRow> tracks { track(0, QStringLiteral("Drums"), 0), track(2, QStringLiteral("EG"), 1),
        track(2, QStringLiteral("AG"), 3) };

    void apply(ZelkModel& m)
    {
        m.setFinalReturns({ a, b, c });
        // Song 2's local index 3 goes in before 1, so list order and index order differ.
        m.setSongReturnRows({ s0, s2other, s2first });
        m.setSongTrackRows(tracks);
    }
};

} // namespace setuptest
