#pragma once
// A row of joined, exclusive segments: one choice among a few short texts. Arrow keys move the
// choice while it has focus.
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QToolButton;

class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& labels, QWidget* parent = nullptr);

    int currentIndex() const;
    // Sets the choice without saying so.
    void setCurrentIndex(int index);
    QToolButton* segment(int index) const;
    int count() const;
    // What a screen reader calls the control; it says the current choice after it ("Page:
    // Returns").
    void setSpokenTitle(const QString& title);

signals:
    // The user chose a segment.
    void currentIndexChanged(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void followName();

    QButtonGroup* m_group;
    QString m_title;
};
