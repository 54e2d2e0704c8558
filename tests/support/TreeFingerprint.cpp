#include "support/TreeFingerprint.h"

#include "foundation/Files.h"

#include <QCryptographicHash>
#include <QFile>
#include <filesystem>

namespace testsupport {

namespace {

void walk(const std::filesystem::path& root, const std::filesystem::path& folder, std::map<QString, QString>& out)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const QString relative = tressom::pathText(entry.path().lexically_relative(root));
        const auto status = entry.symlink_status();
        if (std::filesystem::is_symlink(status)) {
            out[relative] = QStringLiteral("link -> ") + tressom::pathText(std::filesystem::read_symlink(entry.path()));
        } else if (std::filesystem::is_directory(status)) {
            out[relative] = QStringLiteral("folder");
            walk(root, entry.path(), out);
        } else {
            QFile f(tressom::pathText(entry.path()));
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (f.open(QIODevice::ReadOnly))
                hash.addData(&f);
            out[relative] = QStringLiteral("file %1 %2").arg(f.size()).arg(QString::fromLatin1(hash.result().toHex()));
        }
    }
}

} // namespace

std::map<QString, QString> fingerprint(const QString& root)
{
    std::map<QString, QString> out;
    walk(tressom::fsPath(root), tressom::fsPath(root), out);
    return out;
}

} // namespace testsupport
