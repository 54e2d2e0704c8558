#pragma once
// The model's link to a running Live through the Live mode model: the application makes one
// `ZelkLiveModel`, keeps it for the life of the process and hands the model this link.
#include "model/ModelEnvironment.h"

#include <memory>

class ZelkLiveLink final : public ZelkModelEnvironment::LiveLink {
public:
    explicit ZelkLiveLink(std::shared_ptr<ZelkLiveModel> model);

    bool connected() const override;
    std::optional<Scene> scene() const override;
    void openInLive(const QString& setPath, LiveVersion version) override;
    void answerSavePrompt(const QString& setPath) override;
    void readScene() override;
    std::shared_ptr<ZelkLiveModel> liveModel() const override { return m_model; }

private:
    std::shared_ptr<ZelkLiveModel> m_model;
};
