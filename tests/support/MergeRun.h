#pragma once
// Running whole merges in tests: a temporary folder with the core resources a merge reads (the
// Live 11 skeleton and the tracks template), song sets written from builders, and the merged
// output loaded back after both structural checks ran on it.
#include "document/ALSDocument.h"
#include "document/LiveVersion.h"
#include "merger/MergeDriver.h"
#include "support/LiveSetBuilder.h"
#include "support/TrackLookups.h"
#include "support/TestResourceBundle.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class MergeRun {
public:
    // Test stand-ins for the Live 11 skeleton and the tracks template; with `shippedResources`
    // the core's own resource bundle serves the merge instead.
    explicit MergeRun(bool shippedResources = false);

    QString folder() const { return m_folder.path(); }
    // Writes the builder's set as "<name>.als" in the folder; returns its path.
    QString write(const LiveSetBuilder& set, const QString& name) const;
    // Writes a fixture (path below tests/fixtures) gzipped as "<name>.als"; returns its path.
    QString writeFixture(const QString& fixture, const QString& name) const;
    // The output path the request gets by default.
    QString output() const;

    // Runs the merge; the output must exist, and LiveVersionRules::check (fatal findings), the
    // merge invariants and the rules of what Live writes must hold for it (test failures). The
    // set is also compared with its songs as they play alone: a difference fails the test,
    // except in the tests listed with a fault being mended elsewhere (those fail only with
    // TRESSOM_PLAYBACK_STRICT set).
    // Songs the merge leaves out are expected left out there (their sets must not read); their
    // indices and reasons go to `leftOut` when given.
    std::unique_ptr<ALSDocument> merge(ALSMerger::MergeRequest request, bool groupedTemplate = false,
                                       std::vector<ALSMerger::LeftOutSong>* leftOut = nullptr) const;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<Skeleton11Bundle> m_bundle;
};

// (Time, Name) of the locators, in order.
std::vector<std::pair<std::string, std::string>> locatorList(const ALSDocument& set);
// (Time, Value) of the master tempo or meter lane events, in order.
std::vector<std::pair<std::string, std::string>> laneEvents(const ALSDocument& set, bool tempo);

} // namespace testsupport
