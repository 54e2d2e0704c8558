#pragma once
// The semitone stepper of a running row: minus, the value, plus. The buttons keep the value
// within -12..+12 but the control shows whatever value it is given. Until its row has been
// entered the step buttons are look-alikes that do nothing.
#include <QAbstractButton>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;

// A quiet rounded key that darkens and shrinks a little while pressed and fades when disabled.
class StepButton : public QAbstractButton {
    Q_OBJECT
public:
    StepButton(const QString& symbol, bool live, QWidget* parent = nullptr);
    bool isLive() const { return m_live; }
    // The opacity the face is drawn at: dimmed only for a real, disabled button.
    double faceOpacity() const;
    QSize sizeHint() const override { return { 38, 28 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_symbol;
    bool m_live;
};

class TransposeControl : public QWidget {
    Q_OBJECT
public:
    TransposeControl(int64_t semis, bool live, std::function<void(int64_t)> write, QWidget* parent = nullptr);

    static int64_t stepDown(int64_t semis) { return std::max<int64_t>(semis - 1, -12); }
    static int64_t stepUp(int64_t semis) { return std::min<int64_t>(semis + 1, 12); }
    static QString valueText(int64_t semis);

    // Shows a new value in place: the buttons keep their focus.
    void setSemis(int64_t semis);
    int64_t semis() const { return m_semis; }

    StepButton* minusButton() const { return m_minus; }
    StepButton* plusButton() const { return m_plus; }
    QString shownValue() const;

private:
    int64_t m_semis;
    StepButton* m_minus;
    QLabel* m_value;
    StepButton* m_plus;
};
