/*
 * Runs a model out of a temporary folder and plays the user's part in drags on its pages. Model
 * wires in a counter for control lane checks and, if given, a template preview reader; addSongs
 * then fills the library and the running order. The drag helpers send Qt events straight to a
 * widget, so no real pointer is involved, and the menu helpers read a menu's actions without
 * opening it.
 */
#pragma once
// A fresh model for the Set Up pages (defaults and data in a temporary folder), songs added to
// its running order, and small makers of the readers' results.
#include "foundation/UserDefaults.h"
#include "document/UserLibrary.h"
#include "model/ZelkModel.h"
#include "card/ControlReview.h"

#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <QAction>
#include <QMenu>

namespace setuptest {

struct Model {
    QTemporaryDir tmp;
    std::unique_ptr<tressom::UserDefaults> defaults;
    std::unique_ptr<ZelkModel> model;
    // Shared with the callback given to the model, and atomic, so a check may count from another
    // thread and even after this struct is gone.
    std::shared_ptr<std::atomic<int>> controlChecks = std::make_shared<std::atomic<int>>(0);

    explicit Model(ZelkModelEnvironment::TemplatePreviewReader preview = {})
    {
        GuidePack::setUserLibraryOverride(tmp.path() + QStringLiteral("/User Library"));
        defaults = std::make_unique<tressom::UserDefaults>(tmp.path() + QStringLiteral("/defaults/user-defaults.json"));
        ZelkModelEnvironment::Environment env;
        env.defaults = defaults.get();
        env.applicationSupport = tmp.path() + QStringLiteral("/support");
        env.delays = ZelkModelEnvironment::Delays {}.scaled(0.01);
        env.readTemplatePreview = std::move(preview);
        // A local copy to capture: naming the member in the lambda would need `this` instead.
        auto checks = controlChecks;
        env.core.reviewControlLanes = [checks](const QStringList&) {
            ++*checks;
            return SetlistLanes::ControlReview {};
        };
        model = std::make_unique<ZelkModel>(env);
    }
    ~Model()
    {
        // The model goes before the override is cleared and before the defaults it points to.
        model.reset();
        GuidePack::setUserLibraryOverride(QString());
    }
    ZelkModel& operator*() { return *model; }
    ZelkModel* operator->() { return model.get(); }

    QString songPath(const QString& title) const { return tmp.path() + QStringLiteral("/songs/") + title + QStringLiteral(".als"); }
    // Library songs with these titles, each added to the running order.
    void addSongs(const QStringList& titles)
    {
        // Starts from the songs already there, so a second call extends the library.
        std::vector<Song> library = model->songs();
        std::vector<Song> added;
        for (const QString& t : titles) {
            Song s(QUrl::fromLocalFile(songPath(t)), t, t);
            library.push_back(s);
            added.push_back(s);
        }
        model->setSongs(library);
        for (const Song& s : added)
            model->addSong(s);
    }
    // Whether the defaults file mentions the key at all.
    bool storedAnywhere(const QString& key) const
    {
        // Looks at the file on disk, not at the live defaults; a file not yet written counts as
        // not stored.
        QFile f(tmp.path() + QStringLiteral("/defaults/user-defaults.json"));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        // A plain text search: the key also matches inside a longer key or a value.
        return f.readAll().contains(key.toUtf8());
    }
};

inline SetlistLanes::ControlReview::Lane lane(const QString& name, const QString& kind, std::vector<int64_t> songs, bool rack = false,
                                              bool plugin = false)
{
    SetlistLanes::ControlReview::Lane l;
    l.name = name;
    l.kind = kind;
    l.songIndices = std::move(songs);
    // Counted from the lane's own list, because `songs` has just been moved from.
    l.songCount = int64_t(l.songIndices.size());
    l.isTopLevel = true;
    l.hostsRack = rack;
    l.hostsPlugin = plugin;
    return l;
}

inline const QString midi = QStringLiteral("MidiTrack");
inline const QString audio = QStringLiteral("AudioTrack");

// Drops the text on the widget the way a drag does: enter, move, drop.
inline bool dropText(QWidget* target, const QString& text)
{
    QMimeData mime;
    mime.setText(text);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused enter ends the drag with no drop, so false covers a refusal at either step.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// Leaves the widget in the middle of a drag; leave() ends it.
inline void enterText(QWidget* target, const QString& text)
{
    QMimeData mime;
    mime.setText(text);
    QDragEnterEvent enter(target->rect().center(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
}

inline void leave(QWidget* target)
{
    QDragLeaveEvent event;
    QApplication::sendEvent(target, &event);
}

// The labels of a menu's actions.
inline QStringList labelsOf(const QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << a->text();
    return out;
}

// Compares the text exactly, takes the first match and does not look into submenus.
inline QAction* actionNamed(const QMenu* menu, const QString& label)
{
    for (QAction* a : menu->actions())
        if (a->text() == label)
            return a;
    return nullptr;
}

} // namespace setuptest
