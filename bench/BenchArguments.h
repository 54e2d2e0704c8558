#pragma once
// The command-line arguments the benchmarks share: counts with a floor, and the folder to work
// in, a temporary one unless named.
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>

namespace {

// Argument `index` as a whole number no less than `least`; `fallback` when it is not given.
inline int countArgument(int argc, char** argv, int index, int fallback, int least = 1)
{
    return argc > index ? std::max(least, std::atoi(argv[index])) : fallback;
}

// The folder named by argument `index`, else (not given, or given empty to reach a later
// argument) the temporary one; made when missing.
inline QString folderArgument(int argc, char** argv, int index, const QTemporaryDir& temporary)
{
    const QString named = argc > index ? QString::fromLocal8Bit(argv[index]) : QString();
    const QString folder = named.isEmpty() ? temporary.path() : named;
    QDir().mkpath(folder);
    return folder;
}

} // namespace
