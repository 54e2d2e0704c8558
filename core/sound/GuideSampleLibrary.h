#pragma once
// The guide sample library: a read-only index of one "Guide Samples" tree, built in one walk.
// It answers which recording speaks a cue in a family (also through the family's aliases and
// its language), which cues a family offers, and which family folders exist.
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace GuidePack {

// One recording of a family: its cue name (the base name after the first " - ") and its file.
struct CueSample {
    QString name;
    QString url;
    bool operator==(const CueSample&) const = default;
};

// Lookup key of sample and cue names: NFC, diacritics removed, lower case, runs of "-", "_",
// "/" and white space made one space, trimmed.
QString normalizedKey(const QString& text);

// "wav", "aif", "aiff" in any case, and a name not starting with "._".
bool isAudioFileName(const QString& fileName);

// Names beginning with "english" first, then the localized case-insensitive order.
bool nameOrder(const QString& a, const QString& b);
// The same, with the "english" test on the leaf name, so "Stock/English" comes first.
bool familyFolderOrder(const QString& a, const QString& b);

// Family paths below the data folder's "Guide Samples", at most three levels deep, never
// looking inside a family; sorted by familyFolderOrder.
QStringList familyFolders(const QString& userLibrary);
// Whether the folder has a "MAIN" subfolder or directly holds an audio file.
bool isFamilyFolder(const QString& folder);
// A folder that holds families and no recordings of its own: no "MAIN", no audio directly in
// it, and a subfolder (not "_Imported", not hidden) that is a family folder. False when the
// folder cannot be listed.
bool isCollectionFolder(const QString& folder);

// "Click and Guide Samples" in Downloads, Desktop, Documents or Music of the home folder (or
// one level below them); nothing when none exists.
std::optional<QString> fallbackPackFolder();
// The family used when the user has chosen none: "Stock/English", else the first English leaf,
// else the first family; empty when there is none.
QString defaultVoiceFolder(const QString& userLibrary);

// The cache of inverse alias maps that every copy of a pack shares.
class Memo {
public:
    std::optional<QHash<QString, QString>> inverse(const QString& family) const;
    void store(const QString& family, const QHash<QString, QString>& map);

private:
    mutable std::mutex m_lock;
    QHash<QString, QHash<QString, QString>> m_inverse;
};

class Pack {
public:
    // Nothing when the tree holds no audio file.
    static std::optional<Pack> init(const QString& root);

    const QString& root() const { return m_index->root; }
    const QStringList& voices() const { return m_index->voices; }
    const QStringList& familyNames() const { return m_index->familyNames; }

    // The recording that speaks the cue in the family (matched case-insensitively): through the
    // family's aliases, then the cue's name in the family's language, then the cue as given.
    std::optional<QString> sampleURL(const QString& cue, const QString& family) const;
    // The family's recordings sorted by name (GuideCueScan::sortCueList); a cue recorded both
    // shipped and imported is listed twice.
    std::vector<CueSample> cueList(const QString& family) const;
    // Any recording of the tree by exact base name, else by its lookup key.
    std::optional<QString> fileURL(const QString& base) const;
    // The wanted voice's recording of the cue that a "<voice> - <cue>" file name speaks.
    std::optional<QString> voiceSampleURL(const QString& fileName, const QString& voice) const;
    // Voices to try, best first: the voice itself, then the others of its language.
    QStringList voiceCandidates(const QString& voice) const;
    // The language named by the family's folder, else the detected one, else "en".
    QString familyLanguage(const QString& family) const;
    // The recordings of every non-stock family of the User Library in the family's language,
    // each file once, families in familyFolders order.
    std::vector<CueSample> sameLanguageFamilyCues(const QString& family, const QString& userLibrary) const;
    // The family's aliases as the pack read them: lookup key of the cue -> alias text.
    QHash<QString, QString> familyAliases(const QString& family) const;

    // Lookup key of a sample's base name -> the known cue name it stands for; cached per family
    // text in the memo that the pack's copies share.
    QHash<QString, QString> inverseAliases(const QString& family) const;
    QHash<QString, QString> buildInverseAliases(const QString& family) const;
    // The known cue name that a name stands for in the family, else the name unchanged.
    QString canonicalCueName(const QString& name, const QString& family) const;
    // The base name of the recording sampleURL finds, else the cue itself.
    QString sampleBaseName(const QString& cue, const QString& family) const;

private:
    struct Index {
        QString root;
        QHash<QString, QString> filesByBase;
        QHash<QString, QString> filesByBaseNorm;
        QStringList voices;
        QHash<QString, std::vector<CueSample>> familyCueList;
        // Lower-cased family -> lookup key -> file.
        QHash<QString, QHash<QString, QString>> familyLookup;
        QStringList familyNames;
        QHash<QString, QHash<QString, QString>> familyAliases;
        QHash<QString, QString> detectedLanguage;
    };
    Pack(std::shared_ptr<const Index> index) : m_index(std::move(index)), m_memo(std::make_shared<Memo>()) { }
    std::optional<QString> lookup(const QHash<QString, QString>& table, const QString& text) const;

    std::shared_ptr<const Index> m_index;
    std::shared_ptr<Memo> m_memo;
};

// GuidePack::init(root): the pack of a "Guide Samples" tree, or nothing without audio files.
inline std::optional<Pack> init(const QString& root) { return Pack::init(root); }

} // namespace GuidePack
