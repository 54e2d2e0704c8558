// Loading a guide family for the cue library: which recording plays each cue, answers, the
// suggestions, the row groups, the comparison with another family and the word tables.
#include "CueFixture.h"
#include "ViewTestMain.h"

#include "cues/CueLibraryModel.h"
#include "document/CueNameSets.h"
#include "sound/FamilyAliases.h"

#include <QTest>

using namespace cuetest;
using MatchRow = CueLibraryModel::MatchRow;

namespace {

// The pointer leads into the caller's vector and is good only while that vector is alive and
// unchanged. It is null if no row has the cue, and the match is exact, including case.
const MatchRow* findRow(const std::vector<MatchRow>& rows, const QString& cue)
{
    for (const MatchRow& r : rows)
        if (r.cue == cue)
            return &r;
    return nullptr;
}

// Returns a copy, because the combined rows are local to this function and a pointer from findRow
// would dangle after the return.
std::optional<MatchRow> findCue(const CueLibraryModel::Loaded& loaded, const QString& cue)
{
    const std::vector<MatchRow> all = CueLibraryModel::allCueRows(loaded);
    if (const MatchRow* row = findRow(all, cue))
        return *row;
    return std::nullopt;
}

} // namespace

class CueLibraryModelTests : public QObject {
    Q_OBJECT
private slots:
    void wordTablesFollowTheirRules()
    {
        // The total is the three groups together: 44 section, 28 performance and 7 count cues.
        // Adding a word means changing its group's number and this one.
        QCOMPARE(GuideCueVocabulary::known().size(), 79);
        const QStringList& sections = GuideCueVocabulary::sectionCues();
        QCOMPARE(sections.size(), 44);
        QCOMPARE(GuideCueVocabulary::performanceCues().size(), 28);
        QCOMPARE(GuideCueVocabulary::countCues(),
            (QStringList { "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN" }));
        QCOMPARE(sections.mid(sections.size() - 2), (QStringList { "ENDING", "BIG ENDING" }));
        // Starts at index 1, so the first section cue is passed over. VERSE comes before its six
        // numbered forms, and VERSE 7 below is the first number that must not exist.
        QCOMPARE(sections.mid(1, 7), (QStringList { "VERSE", "VERSE 1", "VERSE 2", "VERSE 3", "VERSE 4", "VERSE 5", "VERSE 6" }));
        for (const char* never : { "EXHORTAION", "COUNTIN 4/4", "COUNTIN 6/8", "VERSE 7" }) {
            QVERIFY(!sections.contains(QString::fromLatin1(never)));
            QVERIFY(!GuideCueVocabulary::performanceCues().contains(QString::fromLatin1(never)));
        }
        QVERIFY(GuideCueVocabulary::performanceCues().contains("EXHORTATION"));
        // A sorted copy is compared with the list itself, so a new performance cue has to be put
        // in its sorted place and not at the end.
        QStringList sorted = GuideCueVocabulary::performanceCues();
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(GuideCueVocabulary::performanceCues(), sorted);
        // Every known name is in exactly one group.
        QCOMPARE(sections.size() + GuideCueVocabulary::performanceCues().size() + GuideCueVocabulary::countCues().size(), 79);
    }

    void loadingAFamilyRowsAndSummary()
    {
        Library lib;
        lib.standard();
        const auto loaded = CueLibraryModel::loadFamily("Stock/English", lib.guideSamples(), QString());
        // Nine files give eight recordings: the Chorus in _Imported replaces CHORUS in MAIN,
        // because both are the same word. The loop below checks that only the replacement is left
        // and that it is marked as the user's own.
        QCOMPARE(int(loaded.recordings.size()), 8);
        int chorus = 0;
        for (const auto& r : loaded.recordings)
            if (r.name.toUpper() == "CHORUS") {
                ++chorus;
                QVERIFY(r.mine);
                QVERIFY(r.overridesStock);
                QVERIFY(r.url.contains("/_Imported/"));
            } else {
                QVERIFY(!r.mine);
            }
        QCOMPARE(chorus, 1);
        QCOMPARE(int(loaded.sectionRows.size()), 44);
        QCOMPARE(int(loaded.performanceRows.size()), 28);
        QCOMPARE(int(loaded.countRows.size()), 7);

        struct Case {
            const char* cue;
            const char* plays; // "–" for none
            bool isExplicit;
            const char* suggestion;
            // Compared only for rows that have a url, so it means nothing for the two cues that
            // play no recording.
            bool own;
        };
        // Each row stands for one way to a result: the user's own recording, a match despite the
        // hyphen, a stored answer, a suggestion that is offered but not played, and a cue for
        // which the family has nothing at all.
        const Case cases[] = {
            { "CHORUS", "Chorus", false, nullptr, true },
            { "PRE-CHORUS", "Pre Chorus", false, nullptr, false },
            { "VERSE 2", "Verse", true, nullptr, false },
            { "BRIDGE 2", "–", false, "Bridge", false },
            { "TAG 1", "–", false, nullptr, false },
        };
        for (const Case& c : cases) {
            const std::optional<MatchRow> row = findCue(loaded, c.cue);
            QVERIFY2(row, c.cue);
            QCOMPARE(row->plays.value_or("–"), QString::fromUtf8(c.plays));
            // A name without a file, or a file without a name, would break a row, so the two have
            // to be present or absent together.
            QCOMPARE(row->url.has_value(), row->plays.has_value());
            QCOMPARE(row->isExplicit, c.isExplicit);
            QCOMPARE(row->suggestion, c.suggestion ? std::optional<QString>(c.suggestion) : std::nullopt);
            if (row->url)
                QCOMPARE(CueLibraryModel::isOwnPath(*row->url), c.own);
        }
        // Shout is no known cue and no answer points to it, so it is the one recording left over.
        QCOMPARE(loaded.otherRecordings.size(), size_t(1));
        QCOMPARE(loaded.otherRecordings.front().name, QString("Shout"));
        // The eight are INTRO, VERSE, CHORUS, BRIDGE, PRE-CHORUS, ONE and TWO by name and VERSE 2
        // by its answer, which leaves 79 - 8 = 71.
        QCOMPARE(CueLibraryModel::summaryLine(loaded),
            QString("8 of 79 cues have a recording \u00B7 1 of the family's 8 recordings are yours \u00B7 71 use AbleSet's voice"));
        // Six of the 44 section cues play something, VERSE 2 included, so 38 are left. With 28
        // performance cues and 5 of the 7 counts, that adds up to the 71 above.
        QCOMPARE(CueLibraryModel::groupCount(loaded.sectionRows).value_or(""), QString("38 not recorded"));
        QCOMPARE(CueLibraryModel::groupCount(loaded.performanceRows).value_or(""), QString("28 not recorded"));
        QCOMPARE(CueLibraryModel::groupCount(loaded.countRows).value_or(""), QString("5 not recorded"));
        // The family was loaded with an empty compare name, so there are no comparison rows and
        // nothing to count as identical.
        QVERIFY(loaded.rows.empty());
        QCOMPARE(loaded.identicalCount, 0);
    }

    void anAnswerToAMissingRecordingIsIgnoredButKept()
    {
        Library lib;
        lib.standard();
        // The stored answer for VERSE 2 names this recording. With the file gone the cue plays
        // nothing, but loading must not erase the answer from the file, so it is still there if
        // the recording returns.
        QVERIFY(QFile::remove(lib.guide("Stock/English/MAIN/Verse.wav")));
        const auto loaded = CueLibraryModel::loadFamily("Stock/English", lib.guideSamples(), QString());
        const std::optional<MatchRow> verse2 = findCue(loaded, "VERSE 2");
        QVERIFY(verse2);
        QVERIFY(!verse2->plays);
        QVERIFY(!verse2->isExplicit);
        QCOMPARE(GuidePack::aliases("Stock/English", lib.userLibrary()).value("VERSE 2"), QString("Verse"));
    }

    void answersAreReadFromTheDataFolderWhateverTheRoot()
    {
        Library lib;
        lib.standard();
        // A copy of the tree elsewhere, with an answer of its own that must not count.
        const QString other = lib.outside("Tree");
        writeRecording(other + "/Stock/English/MAIN/Verse.wav", 1.0);
        writeRecording(other + "/Stock/English/MAIN/Bridge.wav", 1.0);
        writeBytes(other + "/Stock/English/aliases.json", R"({"TAG 1": "Bridge"})");
        // The recordings come from the other tree while the answers come from the User Library.
        // VERSE 2 is answered there, and the tree's own answer for TAG 1 has no effect even though
        // its Bridge recording exists.
        const auto loaded = CueLibraryModel::loadFamily("Stock/English", other, QString());
        QVERIFY(findCue(loaded, "VERSE 2")->isExplicit);
        QVERIFY(!findCue(loaded, "TAG 1")->isExplicit);
    }

    void aWrongShapedAnswerFileMeansNoAnswers()
    {
        Library lib;
        lib.standard();
        // This is valid JSON but an array where an object is expected. Loading carries on as if
        // there were no answers, and the family's rows are still built.
        writeBytes(lib.guide("Stock/English/aliases.json"), R"(["VERSE 2", "Verse"])");
        const auto loaded = CueLibraryModel::loadFamily("Stock/English", lib.guideSamples(), QString());
        QVERIFY(!findCue(loaded, "VERSE 2")->isExplicit);
    }

    void comparingWithAnotherFamily()
    {
        Library lib;
        lib.standard();
        writeRecording(lib.guide("Choir/MAIN/CHORUS.aif"), 1.0); // the same word twice gives one row
        const auto loaded = CueLibraryModel::loadFamily("Stock/English", lib.guideSamples(), "Choir");
        QStringList cues;
        for (const MatchRow& r : loaded.rows)
            cues << r.cue;
        // Choir now has five files but four rows, since Chorus.wav and CHORUS.aif are one word.
        // The rows are in alphabetical order.
        QCOMPARE(cues, (QStringList { "BRIDGE 2", "CHORUS", "TAG 3", "VAMP" }));
        QCOMPARE(loaded.identicalCount, 1);
        // BRIDGE 2, TAG 3 and VAMP play nothing. BRIDGE 2 is also the one suggested row, so the
        // two groups overlap: a suggestion does not count as played.
        QCOMPARE(CueLibraryModel::unplayedRows(loaded.rows).size(), size_t(3));
        QCOMPARE(CueLibraryModel::suggestedRows(loaded.rows).size(), size_t(1));
        QCOMPARE(findRow(loaded.rows, "BRIDGE 2")->suggestion.value_or(""), QString("Bridge"));
        QCOMPARE(CueLibraryModel::sameWordRows(loaded.rows).front().cue, QString("CHORUS"));
        // A compare row's recording does not count as played on the Cues tab.
        const auto withChoir = CueLibraryModel::loadFamily("Choir", lib.guideSamples(), "Stock/English");
        bool vampOther = false;
        for (const auto& r : withChoir.otherRecordings)
            vampOther = vampOther || r.name == "Tag 3";
        QVERIFY(vampOther);
    }

    void nothingToLoad()
    {
        Library lib;
        lib.standard();
        // An empty family name, or a root that does not exist, gives no rows at all. That differs
        // from a family missing from an existing root, which still lists all 44 section cues as
        // not recorded.
        QVERIFY(CueLibraryModel::loadFamily(QString(), lib.guideSamples(), "Choir").sectionRows.empty());
        QVERIFY(CueLibraryModel::loadFamily("Stock/English", lib.outside("nowhere"), "Choir").sectionRows.empty());
        // A family the tree lacks: every cue listed, none recorded.
        const auto missing = CueLibraryModel::loadFamily("Nope", lib.guideSamples(), QString());
        QCOMPARE(CueLibraryModel::groupCount(missing.sectionRows).value_or(""), QString("44 not recorded"));
    }

    void wordsAndLabels()
    {
        struct Case {
            const char* a;
            const char* b;
            bool same;
        };
        // Case, accents, spaces, hyphens, underscores and slashes make no difference, so "a/b"
        // equals "AB". A number does count: "BRIDGE 2" is not "Bridge", which is why that pair can
        // only be a suggestion.
        const Case cases[] = { { "PRE-CHORUS", "Pre Chorus", true }, { "PRE CHORUS", "pre_chorus", true }, { "Última", "ULTIMA", true },
            { "BRIDGE 2", "Bridge", false }, { "Pre Chorus 2", "PRE-CHORUS", false }, { "a/b", "AB", true } };
        for (const Case& c : cases)
            QCOMPARE(CueLibraryModel::sameWord(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same);
        // An empty name still needs something to show, so it becomes a dash. The slash between a
        // collection and its family is shown as an arrow.
        QCOMPARE(CueLibraryModel::familyLabel(""), QString("\u2014"));
        QCOMPARE(CueLibraryModel::familyLabel("Stock/English"), QString("Stock \u25B8 English"));
    }
};

TRESSOM_VIEW_TEST(CueLibraryModelTests)
#include "CueLibraryModelTests.moc"
