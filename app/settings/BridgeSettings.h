#pragma once
// The Live bridge: whether it is installed in the User Library's Remote Scripts, whether the
// installed copy is the one this application carries, which bridge Live runs now, and the
// button that installs or updates it. The files are read when it is shown, after an install
// and when the Live model changes.
#include "model/ModelEnvironment.h"

#include <QColor>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class ZelkLiveModel;

class BridgeSettings : public QWidget {
    Q_OBJECT
public:
    struct State {
        bool installed = false;
        bool identical = false;
        std::optional<QString> installedVersion;
        std::optional<QString> carriedVersion;
        std::optional<QString> runningVersion;
        QString folder;
    };

    BridgeSettings(std::shared_ptr<ZelkLiveModel> live, const QColor& accent,
        std::shared_ptr<ZelkModelEnvironment::Workspace> workspace, QWidget* parent = nullptr);

    static State read(const ZelkLiveModel& live);
    static QString headline(const State& state);
    // The headline is drawn in orange.
    static bool warns(const State& state);
    static QString explanation(const State& state);

    void install();
    void revealFolder();
    // Reads the files again.
    void refresh();
    const State& state() const { return m_state; }
    int tick() const { return m_tick; }
    const QString& message() const { return m_message; }
    void setAccent(const QColor& accent);

    QLabel* headlineLabel() const { return m_headline; }
    QLabel* explanationLabel() const { return m_explanation; }
    QLabel* runningLabel() const { return m_running; }
    QPushButton* installButton() const { return m_install; }
    QLabel* folderLabel() const { return m_folder; }
    QPushButton* finderButton() const { return m_finder; }
    QLabel* messageLabel() const { return m_messageLabel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<ZelkLiveModel> m_live;
    std::shared_ptr<ZelkModelEnvironment::Workspace> m_workspace;
    QColor m_accent;
    int m_tick = 0;
    QString m_message;
    State m_state;
    QLabel* m_headline;
    QLabel* m_explanation;
    QLabel* m_running;
    QPushButton* m_install;
    QLabel* m_folder;
    QPushButton* m_finder;
    QLabel* m_messageLabel;
};
