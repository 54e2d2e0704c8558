// The library pass's kept answers (LibraryProbes.json) on raw bytes, read by their own reader:
// never throws; a file that reads encodes into bytes that read back as the same records, and
// encode again to the same bytes.
#include "FuzzSupport.h"

#include "library/LibraryProbes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<LibraryProbes> probes = LibraryProbes::decode(fuzzing::bytesOf(data, size));
    if (!probes)
        return 0;
    const QByteArray encoded = probes->encode();
    const std::optional<LibraryProbes> again = LibraryProbes::decode(encoded);
    if (!again)
        fuzzing::violated("library_probes", "encoded records do not read: " + encoded.toStdString());
    if (*again != *probes)
        fuzzing::violated("library_probes", "records change through encoding: " + encoded.toStdString());
    if (again->encode() != encoded)
        fuzzing::violated("library_probes", "records encode differently the second time: " + encoded.toStdString());
    return 0;
}
