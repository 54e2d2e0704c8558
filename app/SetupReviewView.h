#pragma once
// The Set Up window: the last stop before a build. It prepares the songs' returns when it
// opens, and its build bar starts the build and closes the window. The review pages come later;
// until then a line names them.
#include <QColor>
#include <QWidget>

class Pulsing;
class QLabel;
class QPushButton;
class ZelkModel;

class SetupReviewView : public QWidget {
    Q_OBJECT
public:
    explicit SetupReviewView(ZelkModel& model, QWidget* parent = nullptr);

    static QColor buildTint(bool liveMode, bool live12);

    QPushButton* buildButton() const { return m_build; }
    QPushButton* cancelButton() const { return m_cancel; }
    QWidget* statusGroup() const { return m_status; }
    QString statusText() const;
    bool buildPulsing() const;
    bool buildEnabled() const;
    // Steps 1-3 of a build: the return plan when there are final returns, the build, then close.
    void startBuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();

    ZelkModel& m_model;
    bool m_prepared = false;
    QWidget* m_status;
    QLabel* m_statusText;
    QPushButton* m_cancel;
    QPushButton* m_build;
    Pulsing* m_pulse;
};
