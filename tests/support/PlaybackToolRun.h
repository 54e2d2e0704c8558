#pragma once
// Runs the playback tool itself, as a musician would from a shell.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace testsupport {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

inline ToolRun runPlaybackTool(const QStringList& arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.start(QStringLiteral(TRESSOM_PLAYBACK_TOOL), arguments);
    EXPECT_TRUE(process.waitForFinished(timeoutMs));
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
             QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError()) };
}

} // namespace testsupport
