// Opening a built set in the matching Live, and answering Live's save prompt for the set it
// replaces.
#include "live/ZelkLiveModel.h"

#include "foundation/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>

using namespace tressom;

namespace {

class SystemWorkspace final : public ZelkLiveModel::Workspace {
public:
    // No portable way to ask which applications open a file; the default one is used then.
    QStringList applicationsToOpen(const QString&) override { return {}; }

    void open(const QString& file, const QString& application) override
    {
#ifdef Q_OS_MACOS
        QProcess::startDetached(QStringLiteral("open"), { QStringLiteral("-a"), application, file });
#else
        Q_UNUSED(application);
        openWithDefault(file);
#endif
    }

    void openWithDefault(const QString& file) override
    {
#ifdef Q_OS_MACOS
        QProcess::startDetached(QStringLiteral("open"), { file });
#else
        QProcess::startDetached(QStringLiteral("xdg-open"), { file });
#endif
    }
};

QString lastComponent(const QString& path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? path : pieces.last();
}

} // namespace

std::shared_ptr<ZelkLiveModel::Workspace> ZelkLiveModel::Workspace::system()
{
    static const std::shared_ptr<Workspace> workspace = std::make_shared<SystemWorkspace>();
    return workspace;
}

int ZelkLiveModel::editionRank(const QString& application)
{
    const QString name = lastComponent(application);
    if (name.contains(QLatin1String("Suite")))
        return 0;
    if (name.contains(QLatin1String("Standard")))
        return 1;
    return 2;
}

QStringList ZelkLiveModel::liveApps(const QString& folder, const QString& prefix)
{
    QStringList apps;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (entry.suffix() == QLatin1String("app") && name.startsWith(prefix))
            apps.append(entry.filePath());
    }
    return apps;
}

bool ZelkLiveModel::liveAppOrder(const QString& a, const QString& b)
{
    const int rankA = editionRank(a);
    const int rankB = editionRank(b);
    if (rankA != rankB)
        return rankA < rankB;
    return unicodeScalarLess(nfc(lastComponent(a)), nfc(lastComponent(b)));
}

void ZelkLiveModel::sortLiveApps(QStringList& applications)
{
    std::stable_sort(applications.begin(), applications.end(), liveAppOrder);
}

void ZelkLiveModel::openInLive(const QString& setPath, bool forLive12)
{
    const QString prefix = forLive12 ? QStringLiteral("Ableton Live 12") : QStringLiteral("Ableton Live 11");
    QStringList candidates;
    for (const QString& folder : m_config.applicationFolders)
        candidates += liveApps(folder, prefix);
    sortLiveApps(candidates);
    std::optional<QString> application;
    if (!candidates.isEmpty()) {
        application = candidates.front();
    } else {
        for (const QString& app : m_config.workspace->applicationsToOpen(setPath)) {
            if (lastComponent(app).startsWith(prefix)) {
                application = app;
                break;
            }
        }
    }
    if (application)
        m_config.workspace->open(setPath, *application);
    else
        m_config.workspace->openWithDefault(setPath);
}

void ZelkLiveModel::answerSavePrompt(const QString& setPath)
{
    if (!m_answersSavePrompt)
        return;
    const int64_t version = m_scene ? m_scene->bridgeVersionNumber() : 0;
    if (version < 8) {
        assign(m_status, QStringLiteral("Update the bridge and Tressom will answer Live's save prompt for you."));
        return;
    }
    const OSCClient client(QStringLiteral("127.0.0.1"), m_port, m_config.dialogTimeout);
    const QString fileName = lastComponent(setPath);
    runDetached([client, fileName](std::shared_ptr<ZelkLiveModel> self) {
        const Config& config = self->m_config;
        Clock& clock = *config.clock;
        // Nothing when the read failed: that is no answer either way.
        auto promptShown = [&client]() -> std::optional<bool> {
            const std::optional<OSCClient::Dialog> dialog = client.dialog();
            if (!dialog)
                return std::nullopt;
            return dialog->open >= 1 && dialog->isSavePrompt();
        };
        // Only a fresh read showing the prompt gone counts as an answer.
        auto goneWithin = [&](Duration step, Duration limit) {
            const auto until = clock.now() + limit;
            while (clock.now() < until) {
                clock.sleep(step);
                if (promptShown() == false)
                    return true;
            }
            return false;
        };
        auto say = [&self](const QString& text) {
            onMain(self, [text](ZelkLiveModel& model) { model.assign(model.m_status, text); });
        };
        auto load = [&](const QString& text) {
            say(text);
            clock.sleep(config.afterSavePromptAnswer);
            onMain(self, [](ZelkLiveModel& model) { model.readScene(); });
        };
        const auto deadline = clock.now() + config.savePromptDeadline;
        while (clock.now() < deadline) {
            const std::optional<OSCClient::Dialog> dialog = client.dialog();
            if (dialog && dialog->open >= 1 && dialog->isSavePrompt()) {
                // Button 0 is the answer that does not save: the set on disk is the one just built.
                const std::optional<OSCClient::Press> press = client.pressDialogButton(0);
                if (press && press->pressed && goneWithin(config.savePromptConfirmRetry, config.savePromptConfirmLimit)) {
                    load(QStringLiteral("Answered Live's save prompt with Don't Save. Loading %1.").arg(fileName));
                    return;
                }
                say(QStringLiteral("Live is asking whether to save the set it is closing: answer it in Live."));
                if (goneWithin(config.savePromptWaitRetry, config.savePromptWaitLimit)) {
                    load(QStringLiteral("Live's save prompt was answered in Live. Loading %1.").arg(fileName));
                    return;
                }
                say(QStringLiteral("Live's save prompt is still open: answer it in Live, then press Refresh."));
                return;
            }
            clock.sleep(config.savePromptRetry);
        }
    });
}
