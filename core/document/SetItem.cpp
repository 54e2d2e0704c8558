/*
 * Creates, updates, compares and hashes the entries of the running order. Constructing an entry
 * draws a new random id, so two entries made from the same song compare unequal, while a copy
 * equals its source. Equality and hashing cover the same fields, and a field added to one belongs
 * in the other.
 */
#include "document/SetItem.h"

#include <QHashFunctions>

SetItem::SetItem(Song song_, int64_t transpose_, SongTransition transition_, QString arrangement_,
    std::vector<TemplateSongBuilder::ArrangedSection> sections_, bool viaAbleSet_,
    std::optional<TemplateSongBuilder::ArrangedSection> clickLoop_)
    : id(QUuid::createUuid())
    , song(std::move(song_))
    , transpose(transpose_)
    , transition(transition_)
    , sections(std::move(sections_))
    , arrangement(std::move(arrangement_))
    , viaAbleSet(viaAbleSet_)
    , clickLoop(std::move(clickLoop_))
{
}

SetItem SetItem::makeClickLoop(const TemplateSongBuilder::ArrangedSection& loop, const QUuid& uuid)
{
    return SetItem(Song::makeClickLoop(loop, uuid), 0, SongTransition::gap(1), QString(), {}, false, loop);
}

void SetItem::updateClickLoop(const TemplateSongBuilder::ArrangedSection& loop)
{
    clickLoop = loop;
    // The throwaway uuid serves only to build a pseudo-song from which title, key, tempo and time
    // signature are taken; the rebuilt song keeps the id it had.
    const Song pseudo = Song::makeClickLoop(loop, QUuid::createUuid());
    song = Song(song.id, QString(), pseudo.title, std::nullopt, pseudo.key, std::nullopt, pseudo.bpm,
        pseudo.timeSignature, std::nullopt);
}

bool operator==(const SetItem& a, const SetItem& b)
{
    return a.id == b.id && a.song == b.song && a.transpose == b.transpose && a.transition == b.transition
        && a.sections == b.sections && a.arrangement == b.arrangement && a.viaAbleSet == b.viaAbleSet
        && a.clickLoop == b.clickLoop && a.titleOverride == b.titleOverride;
}

size_t qHash(const SetItem& item, size_t seed)
{
    size_t h = qHashMulti(seed, item.id, item.song, qint64(item.transpose), item.transition);
    h = qHashRange(item.sections.begin(), item.sections.end(), h);
    h = qHashMulti(h, item.arrangement, item.viaAbleSet);
    // The 1 or 0 mixed in records whether a loop is present, before the loop's own hash is added.
    h = item.clickLoop ? qHash(*item.clickLoop, qHashMulti(h, 1)) : qHashMulti(h, 0);
    return qHashMulti(h, item.titleOverride);
}
