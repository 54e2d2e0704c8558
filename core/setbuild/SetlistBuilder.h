#pragma once
// The set build: a running order becomes one built Live set. Each song stands as its own set, a
// converted MultiTracks download or a work file re-cut along its arrangement; click loops are
// rendered from a song beside them (the song on the other side, then a click-only song, when that
// one cannot lend); the merge lays everything out and the titles are rewritten.
// Synchronous; the caller runs it on a worker thread.
#include "document/ALSDocument.h"
#include "document/LiveVersion.h"
#include "document/MergeOptions.h"
#include "document/MergeTypes.h"
#include "document/SetItem.h"
#include "library/MultiTracksImporter.h"
#include "merger/MergeDriver.h"
#include "render/RenderPlan.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace SetlistBuilder {

struct Report {
    // Titles of songs converted from MultiTracks downloads.
    QStringList converted;
    // Titles of songs built from their own sets, re-cut or not.
    QStringList direct;
    // One line per re-cut song and per click loop made.
    QStringList arranged;
    // Every warning line of the build: songs and loops that could not be re-cut or made, and what
    // the merge had to change.
    QStringList arrangementWarnings;

    // What one line of arrangementWarnings says, for notes that name each song and its trouble.
    struct Warning {
        enum class Kind {
            // The arrangement could not be rendered; the song is merged as built.
            notApplied,
            // The click loop could not be made.
            loopLeftOut,
            // The arrangement or loop stands; its render had something to say.
            planNote,
            // The song could not be used at all.
            songLeftOut,
            // What the merge had to change.
            mergeNote,
            // The download converted, but a stem of it does not play as it is.
            conversionNote,
            // A click loop of a meter of its own plays no click: the song's click lane cannot
            // play it and no MIDI click could be made for it. The subject is the song whose
            // arrangement holds the loop, or the loop's label.
            silentClickLoop,
        };
        Kind kind = Kind::planNote;
        // The song's title or the loop's label; empty for a merge note.
        QString subject;
        QString reason;
        friend bool operator==(const Warning&, const Warning&) = default;
    };
    // One record per line of arrangementWarnings, in the same order.
    std::vector<Warning> warnings;

    friend bool operator==(const Report&, const Report&) = default;
};

// Refusals of the build itself, before anything is written.
class BuildError : public std::runtime_error {
public:
    // "The built set would replace the song set \"<path>\"; choose another output."
    static BuildError replacesSongSet(const QString& path);
    // "No song can be read: <title> (<reason>), <title> (<reason>)." Every song of the running
    // order, by title, with why its set cannot be read.
    static BuildError noReadableSong(const QStringList& titles, const QStringList& reasons);

private:
    explicit BuildError(const QString& text);
};

// Told before each item (index from 0, the item's title; a click loop's name) and once more
// before the merge (index == count, no title); false stops the build there with Cancelled.
using Progress = std::function<bool(int64_t index, int64_t count, const QString& title)>;

// The progress callback asked the build to stop; nothing was merged or saved.
class Cancelled : public std::runtime_error {
public:
    Cancelled();
};

// The steps the build calls; standard() gives the real ones, tests swap single entries.
struct Services {
    std::function<bool(const QString& setPath)> isMultiTracksSet;
    std::function<MultiTracksImporter::Result(const QString& downloadSet, const QString& skeleton,
        const QString& outputFolder, const QString& stemsFolderName, bool copySamples)>
        convert;
    std::function<ArrangementRenderer::Plan(const QString& setPath, const QString& name,
        const std::vector<TemplateSongBuilder::ArrangedSection>& sections, bool viaAbleSet,
        const std::optional<QString>& cardSource)>
        plan;
    // Returns the render's warnings, which join the plan's.
    std::function<QStringList(const QString& sourcePath, const QString& outputPath, const ArrangementRenderer::Plan& plan)>
        renderFile;
    std::function<ArrangementRenderer::Plan(const QString& lenderPath, const QString& outputPath,
        const TemplateSongBuilder::ArrangedSection& loop, const QString& label)>
        renderClickLoop;
    std::function<void(int64_t numerator, int64_t denominator, int64_t bars, LiveVersion version, const QString& url,
        double bpm)>
        clickOnlySong;
    // The merged set, not yet saved: the titles are written into it before its one save. Its
    // warnings join the report's.
    std::function<ALSMerger::MergeResult(const ALSMerger::MergeRequest& request)> merge;
    // Whether AbleSet's section flags are honoured.
    std::function<bool()> ableSetAddOn;
    // Empty: the build is not watched.
    Progress progress;

    static Services standard();
};

// Makes a new private folder (mode 0700) for one build's work files in the user's temporary
// directory, "Tressom-Convert-" and a random part, and returns its path. Throws the file-system
// error when it cannot be made. A build given no work folder uses one and removes it at its end.
QString defaultWorkFolder();

// Builds the set at `output` and reports what became of every item. Throws the file-system
// error of a work folder that cannot be made, BuildError, click-only song, merge and save
// errors, and Cancelled; a song or loop that cannot be rendered is a warning. A song whose set
// cannot be read or whose download does not convert is left out (a songLeftOut warning naming it
// and the reason) and the build goes on; when no song is left, or the template cannot be read,
// the build is refused and nothing is written. The merged set is saved once, its titles
// written; when a title step throws, the set is saved as it stands and the error passed on.
Report build(const std::vector<SetItem>& items, const QString& output, const MergeOptions& options,
    const std::optional<QString>& skeleton, const std::optional<QString>& workFolder, LiveVersion liveVersion,
    const QMap<QString, QString>& outputRemap, const std::optional<ALSMerger::ReturnPlan>& returnPlan,
    const Services& services = Services::standard());

// One file-name component from a title, arrangement name or label: "/" becomes "_", control
// characters go, and an empty component, "." or ".." becomes "_".
QString safeComponent(const QString& name);

} // namespace SetlistBuilder
