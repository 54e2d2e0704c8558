// The recent-sets file (RecentSets.json) on raw bytes, read by its own reader: never throws; a
// list that reads encodes into bytes that read back as the same list, and encode again to the
// same bytes.
#include "FuzzSupport.h"

#include "document/Draft.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<std::vector<Draft>> drafts = Draft::decode(fuzzing::bytesOf(data, size));
    if (!drafts)
        return 0;
    const QByteArray encoded = Draft::encode(*drafts);
    const std::optional<std::vector<Draft>> again = Draft::decode(encoded);
    if (!again)
        fuzzing::violated("recent_sets", "an encoded list does not read: " + encoded.toStdString());
    if (*again != *drafts)
        fuzzing::violated("recent_sets", "a list changes through encoding: " + encoded.toStdString());
    if (Draft::encode(*again) != encoded)
        fuzzing::violated("recent_sets", "a list encodes differently the second time: " + encoded.toStdString());
    return 0;
}
