#pragma once
// Warnings about a song's guide before a build: guide lanes that mix a drum rack and the AbleSet
// Cues plugin, and a guide built in another family than the set speaks, with the cues that will
// then have no recording.
#include "sound/SongGuideProfile.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace GuidePack {
class Pack;
}

struct GuideConflict {
    enum class Kind { family, mixed };
    enum class Severity { info, warning };

    Kind kind = Kind::family;
    Severity severity = Severity::info;
    QString title;
    QString detail;
    // The cues that will not play, ascending; empty unless the family conflict found some.
    QStringList silentCues;

    // The kind's raw value: a song has at most one conflict of each kind.
    QString id() const;
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString& raw);

    friend bool operator==(const GuideConflict&, const GuideConflict&) = default;
};

namespace SetGuideConflicts {

// The mixed conflict first, then the family conflict. `pack` is null when the guide pack could
// not be read; the family conflict then says so.
std::vector<GuideConflict> check(const SongGuideProfile& profile, const QString& setFamily, const GuidePack::Pack* pack);

} // namespace SetGuideConflicts
