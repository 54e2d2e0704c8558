#pragma once
// One entry of the running order: a song, its transposition, how it joins the song before it,
// how its sections are arranged, and for a click loop the section that stands in for a song.
#include "document/SectionRecords.h"
#include "document/Song.h"
#include "document/SongTransition.h"

#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <vector>

struct SetItem {
    // Identity of the entry in the running order, fixed at creation.
    QUuid id;
    Song song;
    // Semitones, positive up.
    int64_t transpose = 0;
    SongTransition transition;
    // Playing order; empty plays the song unchanged.
    std::vector<TemplateSongBuilder::ArrangedSection> sections;
    // The named arrangement the sections came from; empty for none.
    QString arrangement;
    // AbleSet plays the arrangement at show time through section flags.
    bool viaAbleSet = false;
    // Present exactly for a click-loop entry.
    std::optional<TemplateSongBuilder::ArrangedSection> clickLoop;
    // Used instead of the song's title in the built set; empty for none.
    QString titleOverride;

    // A new entry with a fresh random id.
    SetItem(Song song, int64_t transpose, SongTransition transition, QString arrangement,
        std::vector<TemplateSongBuilder::ArrangedSection> sections, bool viaAbleSet,
        std::optional<TemplateSongBuilder::ArrangedSection> clickLoop);

    bool isClickLoop() const { return clickLoop.has_value(); }
    bool isArranged() const { return !sections.empty(); }

    // A new click-loop entry joined by a one-bar gap; `uuid` names the pseudo-song's location,
    // the entry gets an id of its own.
    static SetItem makeClickLoop(const TemplateSongBuilder::ArrangedSection& loop, const QUuid& uuid);
    // Takes a changed loop; the entry and its pseudo-song keep their identities.
    void updateClickLoop(const TemplateSongBuilder::ArrangedSection& loop);

    friend bool operator==(const SetItem& a, const SetItem& b);
    friend bool operator!=(const SetItem& a, const SetItem& b) { return !(a == b); }
};

size_t qHash(const SetItem& item, size_t seed = 0);
