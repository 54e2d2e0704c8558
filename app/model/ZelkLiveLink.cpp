/*
 * Passes the link's calls on to the Live mode model, turning its types into the link's own.
 */
#include "model/ZelkLiveLink.h"

#include "live/ZelkLiveModel.h"

// The model is used unchecked in every call, so it must not be null.
ZelkLiveLink::ZelkLiveLink(std::shared_ptr<ZelkLiveModel> model) : m_model(std::move(model)) { }

bool ZelkLiveLink::connected() const { return m_model->connected(); }

std::optional<ZelkModelEnvironment::LiveLink::Scene> ZelkLiveLink::scene() const
{
    const std::optional<LiveScene>& scene = m_model->scene();
    if (!scene)
        return std::nullopt;
    return Scene { scene->live, scene->path };
}

void ZelkLiveLink::openInLive(const QString& setPath, LiveVersion version)
{
    // The version is reduced to a flag: anything but live12 passes false.
    m_model->openInLive(setPath, version == LiveVersion::live12);
}

void ZelkLiveLink::answerSavePrompt(const QString& setPath) { m_model->answerSavePrompt(setPath); }

void ZelkLiveLink::readScene() { m_model->readScene(); }
