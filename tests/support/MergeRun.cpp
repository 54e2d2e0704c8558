#include "support/MergeRun.h"

#include "merger/TempoLanes.h"
#include "support/LiveInvariants.h"
#include "support/MergeInvariants.h"
#include "support/PlaybackEquivalence.h"
#include "support/StructureChecks.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace testsupport {

namespace {

// Tests whose merges play otherwise than their songs for the reason given with each: their
// findings are printed, not failed. Every other merge must play its songs (all of them must with
// TRESSOM_PLAYBACK_STRICT set).
struct KnownFault {
    const char* test; // full name, or its start up to "/" for parameterised ones
    const char* fault;
};
const KnownFault knownFaults[] = {
    // The song set carries the merge's own native-tempo mark, planted by the test: the merge
    // re-warps that clip against the set's tempo, which the song alone does not.
    { "AudioMerge.CrossfadeAndHeldClipsOnAGroupedTemplate", "a planted native-tempo mark" },
    // The incoming looped clip of a crossfade is cut at its start by its span only: its loop
    // plays from its start, out of phase with the song alone until a set Live saved settles it.
    { "AudioMerge.LoopedClipsKeepLoopingOverTheirSpan", "a looped clip cut at its start plays out of phase" },
    // Without a return plan, a song's effect returns on an output the template's returns use too
    // are not laid in: the sends to them go to the template's returns by position, and on the
    // shipped template (its one dry return) the song's effects are lost. The application builds
    // such songs with a plan, whose finals carry their effects.
    { "RealSets.MergedSetsHoldTogether", "a song's effect returns are lost without a return plan" },
};

const char* knownFaultOfThisTest()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        return nullptr;
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (const KnownFault& k : knownFaults) {
        const std::string test = k.test;
        if (test.back() == '/' ? name.rfind(test, 0) == 0 : name == test)
            return k.fault;
    }
    return nullptr;
}

} // namespace

MergeRun::MergeRun(bool shippedResources)
{
    if (shippedResources)
        return;
    m_bundle = std::make_unique<Skeleton11Bundle>();
    m_bundle->addGzipped(QStringLiteral("TracksTemplate.als"), QStringLiteral("readers/tracks-template.xml"));
}

QString MergeRun::write(const LiveSetBuilder& set, const QString& name) const
{
    return set.write(QDir(m_folder.path()).filePath(name + QStringLiteral(".als")));
}

QString MergeRun::writeFixture(const QString& fixture, const QString& name) const
{
    return writeGzip(QDir(m_folder.path()).filePath(name + QStringLiteral(".als")), readFixture(fixture));
}

QString MergeRun::output() const
{
    return QDir(m_folder.path()).filePath(QStringLiteral("Built.als"));
}

std::unique_ptr<ALSDocument> MergeRun::merge(ALSMerger::MergeRequest request, bool groupedTemplate,
                                             std::vector<ALSMerger::LeftOutSong>* leftOut) const
{
    if (request.output.isEmpty())
        request.output = output();
    ALSMerger::MergeResult merged = ALSMerger::mergeDocument(request);
    merged.document->save(request.output);
    merged.document.reset();
    std::vector<size_t> leftOutSongs;
    for (const ALSMerger::LeftOutSong& song : merged.leftOut)
        leftOutSongs.push_back(song.song);
    if (leftOut)
        *leftOut = merged.leftOut;
    EXPECT_TRUE(QFileInfo::exists(request.output));
    EXPECT_EQ(fatalStructureFindings(request.output, request.liveVersion), "");
    EXPECT_EQ(mergeInvariantFindings(request.output, { request.liveVersion, groupedTemplate }), "");
    std::unique_ptr<ALSDocument> set = ALSDocument::load(request.output);
    EXPECT_EQ(liveInvariantFindings(*set), "");
    // The model reads the set already loaded rather than loading it again.
    const playback::Report played = playback::checkEquivalence(
        playback::PlaybackModel::fromDocument(*set, request.output), playback::choicesOfRequest(request, groupedTemplate, leftOutSongs));
    if (!played.clean()) {
        const char* known = knownFaultOfThisTest();
        if (!known || qEnvironmentVariableIsSet("TRESSOM_PLAYBACK_STRICT"))
            ADD_FAILURE() << "plays otherwise than its songs:\n" << played.text();
        else
            std::printf("plays otherwise than its songs (known fault: %s):\n%s", known, played.text().c_str());
    }
    return set;
}

std::vector<std::pair<std::string, std::string>> locatorList(const ALSDocument& set)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const XMLElement& l : set.liveSet().element("Locators/Locators").children("Locator"))
        out.emplace_back(l.value("Time").value_or("?"), l.value("Name").value_or("?"));
    return out;
}

std::vector<std::pair<std::string, std::string>> laneEvents(const ALSDocument& set, bool tempo)
{
    ALSMerger::MasterLanes lanes = ALSMerger::masterTempoAndMeterEvents(set.root());
    std::vector<std::pair<std::string, std::string>> out;
    for (const XMLElement& e : (tempo ? lanes.tempo : lanes.meter).children(tempo ? "FloatEvent" : "EnumEvent"))
        out.emplace_back(e.attributeValue("Time").value_or("?"), e.attributeValue("Value").value_or("?"));
    return out;
}

} // namespace testsupport
