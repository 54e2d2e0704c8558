#pragma once
// A tree's fingerprint: every entry below a folder by relative path, with its type, size,
// SHA-256 and link target, so a test can say that an operation changed nothing, or exactly what.
#include <QString>
#include <map>

namespace testsupport {

// "folder", "file <size> <sha256>" or "link -> <target>"; links are not followed.
std::map<QString, QString> fingerprint(const QString& root);

} // namespace testsupport
