#pragma once
// What the cue library sheet stands on, without widgets: its records, the loading of one guide
// family (every cue a song can say and the recording that says it), the rule that picks that
// recording, the derived row groups and the word tables that decide which cues are listed.
// Loading reads the sample tree only and runs on any thread.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace GuidePack {
class Pack;
struct CueSample;
}

// The sheet's section names, in the order the sheet lists them.
namespace GuideSectionNames {
const QStringList& all();
}

// The cues the sheet lists, built once from the known cue names.
namespace GuideCueVocabulary {
// The known cue names less the misspelled EXHORTAION and the two count-ins.
const QSet<QString>& known();
const QStringList& sectionCues();
// The known names in no other group, in code-point order.
const QStringList& performanceCues();
const QStringList& countCues();
} // namespace GuideCueVocabulary

class CueLibraryModel {
public:
    enum class Tab { cues, otherFamily };

    struct Recording {
        QString name;
        QString url;
        // In the family's "_Imported" folder.
        bool mine = false;
        // Mine, and hiding a stock recording of the same name.
        bool overridesStock = false;
        bool operator==(const Recording&) const = default;
    };

    struct MatchRow {
        QString cue;
        // Looked up, answered and recorded under this name.
        QString key;
        std::optional<QString> plays;
        std::optional<QString> url;
        // The recording comes from an answer the user stored.
        bool isExplicit = false;
        // Only when nothing plays: the recording of the cue's un-numbered form.
        std::optional<QString> suggestion;
        bool operator==(const MatchRow&) const = default;
    };

    struct Loaded {
        std::vector<Recording> recordings;
        std::vector<MatchRow> rows;
        std::vector<MatchRow> sectionRows;
        std::vector<MatchRow> performanceRows;
        std::vector<MatchRow> countRows;
        std::vector<Recording> otherRecordings;
        int identicalCount = 0;
    };

    // One load's lookups, built once for it.
    struct Context {
        const GuidePack::Pack* pack = nullptr; // none for a tree without any recording
        QString family;
        // Upper-cased cue key -> recording name as stored.
        QHash<QString, QString> answers;
        QHash<QString, QString> nameByUrl;
        // Upper-cased recording name -> file.
        QHash<QString, QString> urlByName;
    };

    // Never fails: what cannot be read counts as empty. Answers are read from the User
    // Library's data folder whatever the root is.
    static Loaded loadFamily(const QString& family, const QString& root, const QString& compareFamily);
    static Recording makeRecording(const GuidePack::CueSample& sample, const QSet<QString>& stockNames);
    static MatchRow matchRow(const QString& cue, const QString& key, const Context& context);
    static std::optional<QString> suggestion(const QString& key, const GuidePack::Pack* pack, const QString& family,
        const QHash<QString, QString>& nameByUrl);

    // Folded without diacritics, upper-cased, runs of "-", "_", "/" and blanks removed.
    static QString comparisonForm(const QString& name);
    static bool sameWord(const QString& a, const QString& b) { return comparisonForm(a) == comparisonForm(b); }
    static bool isOwnPath(const QString& url) { return url.contains(QLatin1String("/_Imported/")); }
    // "—" for no family, else the path with " ▸ " between its levels.
    static QString familyLabel(const QString& family);

    static std::vector<MatchRow> allCueRows(const Loaded& loaded);
    static std::vector<MatchRow> unplayedRows(const std::vector<MatchRow>& rows);
    static std::vector<MatchRow> suggestedRows(const std::vector<MatchRow>& rows);
    static std::vector<MatchRow> explicitRows(const std::vector<MatchRow>& rows);
    static std::vector<MatchRow> differentWordRows(const std::vector<MatchRow>& rows);
    static std::vector<MatchRow> sameWordRows(const std::vector<MatchRow>& rows);

    // The rows the search text (trimmed, any case) and "Only missing" let through.
    static bool passes(const MatchRow& row, const QString& search, bool onlyMissing);
    static std::vector<MatchRow> filtered(const std::vector<MatchRow>& rows, const QString& search, bool onlyMissing);
    // The Cues tab's summary line over the three groups, unfiltered.
    static QString summaryLine(const Loaded& loaded);
    // "n not recorded", or nothing when the whole group is recorded.
    static std::optional<QString> groupCount(const std::vector<MatchRow>& group);
};
