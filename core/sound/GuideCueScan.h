#pragma once
// Finding a song's guide recording beside its set, and choosing the guide family whose cues
// best cover a song's cue names.
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace GuideCueScan {

// What the family choice needs of a guide sample pack: its family names in the pack's order
// and the cue names of one family (the names of the pack's sorted cue list, looked up by the
// lower-cased family name; empty for a family the pack does not have). The guide pack itself
// satisfies this once it exists; FamilyCueTable holds the same data as plain values.
class FamilyCues {
public:
    virtual ~FamilyCues() = default;
    virtual QStringList familyNames() const = 0;
    virtual QStringList cueNames(const QString& family) const = 0;
};

class FamilyCueTable : public FamilyCues {
public:
    // Families in pack order, each with its cue names.
    void addFamily(const QString& family, const QStringList& cueNames);
    QStringList familyNames() const override { return m_families; }
    QStringList cueNames(const QString& family) const override;

private:
    QStringList m_families;
    std::map<QString, QStringList> m_cuesByLowerName;
};

// The guide stem of the song whose set lies at `setPath`: the first audio file whose name holds
// "guide" in "_MultiTracks" beside the set, then beside its project folder, then in the song
// folder's "MultiTracks"; nothing when none holds one.
std::optional<QString> guideAudioURL(const QString& setPath);

// The family whose cue list covers most of the cue names; the current family when it covers
// as many, or when no family covers any. `families` absent means every family of the pack.
QString bestFamily(const QStringList& cueNames, const QString& currentFamily, const std::optional<QStringList>& families,
    const FamilyCues& pack);

} // namespace GuideCueScan
