#pragma once
// Zips written by libarchive exactly as given (names, kinds, options unchecked), to forge the
// hostile archives our own writer would never make.
#include <QString>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

struct Forged {
    std::string name;
    std::string data;
    mode_t type = 0100000; // AE_IFREG
    std::string link; // symlink or hard-link target
    bool hardLink = false;
    // The size the header declares; the data's size when negative.
    long long declaredSize = -1;
};

void forgeZip(const QString& path, const std::vector<Forged>& entries, const char* options = nullptr, const char* passphrase = nullptr);

// Rewrites the size that the local and central headers of the named stored entry declare for
// its unpacked data, leaving the data and its stored length as they are: data longer than
// declared, as no writer would make it. For zips without Zip64 or data descriptors.
void declareUnpackedSize(const QString& path, const std::string& entryName, uint32_t size);

// Gives the named entry the name `raw` (the same number of bytes) in its local and central
// headers, with the UTF-8 flag set or cleared: names in any encoding, marked truly or not.
void respellName(const QString& path, const std::string& entryName, const std::string& raw, bool utf8Flag);

} // namespace testsupport
