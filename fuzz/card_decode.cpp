// The card decoder on raw bytes: never throws; a card that decodes encodes (unless a number is
// not finite) and decodes back to the same card.
#include "FuzzSupport.h"

#include "card/CardRecords.h"
#include "card/SongCard.h"

using TemplateSongBuilder::SongCard;
using TemplateSongBuilder::TagsOnly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzing::bytesOf(data, size);
    (void)TagsOnly::fromJson(bytes);
    const std::optional<SongCard> card = SongCard::fromJsonBytes(bytes);
    if (!card)
        return 0;
    const std::optional<QByteArray> encoded = card->encoded();
    if (!encoded)
        return 0;
    const std::optional<SongCard> again = SongCard::fromJsonBytes(*encoded);
    if (!again)
        fuzzing::violated("card_decode", "an encoded card does not decode: " + encoded->toStdString());
    if (!(*again == *card))
        fuzzing::violated("card_decode", "a card changes through encoding: " + encoded->toStdString());
    return 0;
}
