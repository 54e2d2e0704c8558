// The guide pack, click pack and cue fingerprints the build makes into the bundle: what they
// hold, that they install, and that the fingerprints are this build's own analysis.
#include "audio/AudioFile.h"
#include "document/UserLibrary.h"
#include "sound/ClickFamilies.h"
#include "sound/GuideCueScan.h"
#include "sound/PerfCueFingerprints.h"
#include "sound/ShippedPacks.h"
#include "sound/StockCueTable.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A string_view need not end in a zero byte, so its length is passed along with the pointer.
QString text(std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }

// Installs the bundled packs once into a temporary user library that all tests of the suite share.
// The tests read from it and change nothing, which keeps them independent of the order they run
// in.
class InstalledPacks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Has to come first, because library() builds its path from dir and both installers below
        // are given that path.
        dir = new QTemporaryDir;
        guides = new QStringList(GuidePack::installBundledGuidePacks(library()));
        clicks = new QStringList(GuidePack::installBundledClickPacks(library()));
    }
    static void TearDownTestSuite()
    {
        delete guides;
        delete clicks;
        // Deleting the object also removes the temporary folder with everything installed in it.
        delete dir;
    }
    static QString library() { return dir->filePath("User Library"); }
    // Gives the full path of a cue's sample inside the installed library, so the tests open what
    // was installed and not the copy in the bundle.
    static QString stock(std::string_view cue) { return QDir(library()).filePath(StockCueTable::guideSampleRelativePath(cue)); }

    static QTemporaryDir* dir;
    static QStringList* guides;
    static QStringList* clicks;
};
QTemporaryDir* InstalledPacks::dir = nullptr;
QStringList* InstalledPacks::guides = nullptr;
QStringList* InstalledPacks::clicks = nullptr;

// Level of the loudest sample relative to full scale: a peak of 1.0 gives 0 dB and 0.5 gives about
// -6 dB. Pure silence gives minus infinity and so fails any comparison with a finite level.
double peakDbfs(const std::vector<float>& samples)
{
    float peak = 0;
    for (float x : samples)
        peak = std::max(peak, std::fabs(x));
    return 20 * std::log10(peak);
}

TEST_F(InstalledPacks, TheStockVoiceAndTheClassicClicksInstall)
{
    // Equality with a one-item list means that exactly one pack was installed and that it has this
    // name.
    EXPECT_EQ(*guides, QStringList { "Stock" });
    EXPECT_EQ(*clicks, QStringList { "Classic" });
    EXPECT_TRUE(GuidePack::familyFolders(library()).contains(QStringLiteral("Stock/English")));
    EXPECT_TRUE(GuidePack::clickSoundURL(GuidePack::clickSamplesURL(library()), "Classic", "quarter"));
    EXPECT_FALSE(QFileInfo::exists(QDir(GuidePack::familyFolderURL(library(), "Stock/English")).filePath("aliases.json")));
}

TEST_F(InstalledPacks, EveryStockCueIsSpokenAsTheTemplateLaneExpects)
{
    // Joins the spoken cues and the count-ins into one list, because both have to meet the same
    // format, level and silence rules.
    std::vector<std::string_view> names;
    for (const StockCueTable::Cue& cue : StockCueTable::guideCues())
        names.push_back(cue.name);
    for (const StockCueTable::CountIn& c : StockCueTable::countIns())
        names.push_back(c.name);
    for (std::string_view name : names) {
        SCOPED_TRACE(std::string(name));
        const std::unique_ptr<AudioFile> file = AudioFile::open(stock(name));
        ASSERT_TRUE(file);
        EXPECT_FALSE(QFileInfo(stock(name)).fileName().contains(QStringLiteral(" - ")));
        EXPECT_EQ(file->format().sampleRate, 44100);
        EXPECT_EQ(file->format().channels, 1);
        // Compares with the format wav16 builds, so the container and the sample type are checked
        // together.
        EXPECT_EQ(file->format().sndfileFormat, AudioFile::wav16(44100, 1).sndfileFormat);
        // The file is mono, as tested above, so frames and samples are the same number and the
        // indexes below can be read as time.
        const std::vector<float> samples = *file->readFloat(0, file->format().frames);
        EXPECT_NEAR(peakDbfs(samples), -3.0, 0.05);
        // 10 ms of lead and 50 ms of tail, silent.
        ASSERT_GT(samples.size(), 441u + 2205u);
        // At 44100 Hz, 10 ms are 441 samples and 50 ms are 2205. The assertion above keeps both
        // ranges inside the vector, and the comparison is with exact zeros, so even faint noise
        // fails.
        EXPECT_EQ(std::vector<float>(samples.begin(), samples.begin() + 441), std::vector<float>(441, 0.0f));
        EXPECT_EQ(std::vector<float>(samples.end() - 2205, samples.end()), std::vector<float>(2205, 0.0f));
    }
    // The count-in of 4/4 speaks four words half a second apart: at least 1.5 s long.
    EXPECT_GT(*AudioFile::open(stock("COUNTIN 4/4"))->duration(), 1.5);
    // Here the limit is 2.5 s, or five gaps of half a second, which is what six words at the same
    // spacing leave.
    EXPECT_GT(*AudioFile::open(stock("COUNTIN 6/8"))->duration(), 2.5);
}

// Measures level, length and pitch of the four click sounds from their samples, so a sound
// installed under the wrong part name is caught by its tone.
TEST_F(InstalledPacks, ClassicClicks)
{
    struct Tone {
        const char* part;
        double hz;
        double dbfs;
    };
    for (const Tone t : { Tone { "accents", 2000, -1 }, Tone { "quarter", 1500, -3 }, Tone { "eighth", 1200, -8 }, Tone { "sixteenth", 1000, -12 } }) {
        SCOPED_TRACE(t.part);
        const std::optional<QString> url = GuidePack::clickSoundURL(GuidePack::clickSamplesURL(library()), "Classic", t.part);
        ASSERT_TRUE(url);
        EXPECT_FALSE(QFileInfo(*url).fileName().contains(QRegularExpression("[0-9]")));
        const std::unique_ptr<AudioFile> file = AudioFile::open(*url);
        ASSERT_TRUE(file);
        // 4410 frames at 44100 Hz last 0.1 s, the duration the pitch calculation below divides by.
        EXPECT_EQ(file->format().frames, 4410);
        EXPECT_EQ(file->format().sndfileFormat, AudioFile::wav16(44100, 1).sndfileFormat);
        const std::vector<float> s = *file->readFloat(0, 4410);
        EXPECT_NEAR(peakDbfs(s), t.dbfs, 0.05);
        EXPECT_EQ(s[0], 0.0f); // the attack starts from nothing
        // Zero crossings give the pitch.
        int crossings = 0;
        // Counts the sign changes between neighbouring samples, with zero taken as positive.
        for (size_t i = 1; i < s.size(); ++i)
            crossings += (s[i - 1] < 0) != (s[i] < 0);
        // Each period crosses zero twice, so 400 crossings in 0.1 s mean 200 periods and 2000 Hz.
        // The tolerance of 40 Hz is worth 8 crossings.
        EXPECT_NEAR(crossings / 2.0 / 0.1, t.hz, 40);
    }
}

// Ties the shipped fingerprints to the installed voice: same cues in the same order, each accepted
// by the scanner, and one of them calculated again from its audio.
TEST_F(InstalledPacks, FingerprintsAreThisBuildsAnalysisOfTheStockVoice)
{
    const std::vector<GuideCueMatcher::CueTemplate>& shipped = PerfCueFingerprints::templates();
    // Asserted, not just expected, because the loop uses one index for both lists.
    ASSERT_EQ(shipped.size(), StockCueTable::guideCues().size());
    for (size_t i = 0; i < shipped.size(); ++i) {
        EXPECT_EQ(shipped[i].name, text(StockCueTable::guideCues()[i].name));
        EXPECT_GE(shipped[i].mel.size(), GuideCueMatcher::minTemplateValues);
        EXPECT_TRUE(GuideCueScan::isShippedTemplate(shipped[i].name, shipped[i].mel));
    }
    const auto chorus = std::find_if(shipped.begin(), shipped.end(), [](const auto& t) { return t.name == "CHORUS"; });
    // Stops the test before chorus is dereferenced if there is no such cue.
    ASSERT_NE(chorus, shipped.end());
    // Runs the analysis on the installed sample and wants exactly the stored values. A change to
    // the analysis without new fingerprints, or a new voice without them, fails here.
    EXPECT_EQ(GuideCueMatcher::templateMel(stock("CHORUS")), chorus->mel);
    // The right values under the wrong name are refused, so the check depends on the pair and not
    // on the values alone.
    EXPECT_FALSE(GuideCueScan::isShippedTemplate("VERSE", chorus->mel));
}

} // namespace
