#pragma once
// One song of the library: a Live set in the songs folder with what its folder name and its
// song card say. A click loop in the running order is a pseudo-song with a
// "tressom://click-loop/<UUID>" location.
#include "document/MusicalKey.h"
#include "document/SectionRecords.h"
#include "document/SongKey.h"
#include "document/TimeSignature.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <cstdint>
#include <optional>

struct Song {
    // The song's set file, or a click loop's pseudo-location; the song's identity.
    QUrl id;
    // Empty for a click loop.
    QString folderName;
    QString title;
    std::optional<QString> artist;
    // Key at the start, and at the end when the song changes key.
    std::optional<MusicalKey> key;
    std::optional<MusicalKey> endKey;
    std::optional<double> bpm;
    std::optional<TimeSignature> timeSignature;
    // Sets found in the same song folder; present only when two or more.
    std::optional<int64_t> coLocatedProjectCount;
    // The card's colour; overrides the folder name's colour, and empty means no colour.
    std::optional<QString> cardColor;
    // Folder-name tags without "#".
    QStringList nameTags;
    // Folder-name attributes with their square brackets.
    QStringList nameAttributes;
    QStringList cardTags;
    bool tagsInTitle = true;

    Song(QUrl id, QString folderName, QString title, std::optional<QString> artist = std::nullopt,
        std::optional<MusicalKey> key = std::nullopt, std::optional<MusicalKey> endKey = std::nullopt,
        std::optional<double> bpm = std::nullopt, std::optional<TimeSignature> timeSignature = std::nullopt,
        std::optional<int64_t> coLocatedProjectCount = std::nullopt);

    // The id as a hash key, made with the song: the id is not changed after.
    const SongKey& songKey() const { return m_songKey; }

    // The 18 colour names, lower-case.
    static const QStringList& colorNames();
    // Whether a bracketed attribute names one of the colours (brackets dropped, trimmed, any case).
    static bool isColorAttribute(const QString& attribute);
    // "tressom://click-loop/" + the upper-case UUID text.
    static QUrl clickLoopLocation(const QUuid& uuid);

    // The card colour (nothing when empty), else the first colour attribute of the folder name.
    std::optional<QString> color() const;
    // Folder-name tags, merged with the card tags when there are any.
    QStringList tags() const;
    // Replaces the folder-name tags; card tags stay.
    void setTags(const QStringList& tags);
    // Card tags the folder name does not already carry (case-insensitive).
    QStringList extraCardTags() const;
    QString titleWithSlashes() const;
    // The title and its attributes; a card colour replaces the folder name's colour.
    QString titleWithAttributes() const;
    // titleWithAttributes followed by " #tag" for each folder-name tag.
    QString displayName() const;
    // The name a built set gives the song.
    QString setTitle(bool tagsInTitles) const;
    bool hasKeyChange() const;
    // "Amin" or, with a key change, "Amin→Cmaj"; nothing without a key.
    std::optional<QString> keyLabel() const;
    std::optional<QString> transposedKeyLabel(int64_t semitones) const;

    // The pseudo-song of a click loop.
    static Song makeClickLoop(const TemplateSongBuilder::ArrangedSection& loop, const QUuid& uuid);

    friend bool operator==(const Song& a, const Song& b);
    friend bool operator!=(const Song& a, const Song& b) { return !(a == b); }

private:
    SongKey m_songKey;
};

size_t qHash(const Song& song, size_t seed = 0);
