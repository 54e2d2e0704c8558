#pragma once
// Zips written by libarchive exactly as given (names, kinds, options unchecked), to forge the
// hostile archives our own writer would never make.
#include <QString>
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

} // namespace testsupport
