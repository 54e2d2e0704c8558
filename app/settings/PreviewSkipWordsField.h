#pragma once
// The words that keep tracks out of previews and waveforms, as one comma-separated text. It is
// stored on Return, when the field loses focus and when the field is hidden, and then shows the
// list in force in its normal form.
#include <QWidget>

class QLineEdit;
class QPushButton;

class PreviewSkipWordsField : public QWidget {
    Q_OBJECT
public:
    explicit PreviewSkipWordsField(QWidget* parent = nullptr);

    void commit();
    void resetToDefault();

    QLineEdit* field() const { return m_field; }
    QPushButton* resetButton() const { return m_reset; }

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showInForce();
    void refreshReset();

    QLineEdit* m_field;
    QPushButton* m_reset;
};
