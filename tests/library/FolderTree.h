#pragma once
// Builds small folder trees for the library tests: empty files and folders, with explicit
// modification times where ranking depends on them.
#include "foundation/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <stdexcept>

namespace foldertree {

inline QString touch(const QString& root, const QString& relative, const QByteArray& bytes = {})
{
    const QString path = QDir(root).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

inline QString folder(const QString& root, const QString& relative)
{
    const QString path = QDir(root).filePath(relative);
    QDir().mkpath(path);
    return path;
}

// Sets the modification time to a fixed moment plus the given seconds.
inline void setAge(const QString& path, int seconds)
{
    const std::chrono::sys_seconds start { std::chrono::sys_days(std::chrono::year(2024) / 1 / 1) };
    const auto base = std::chrono::file_clock::from_sys(start);
    tressom::setModificationTime(path, std::filesystem::file_time_type(base + std::chrono::seconds(seconds)));
}

} // namespace foldertree
