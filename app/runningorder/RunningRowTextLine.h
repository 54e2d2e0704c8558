#pragma once
// One line of a running row's text in runs of their own colours (a title with its colour dot
// and tags, or an artist), cut at the tail with an ellipsis when given less width than it needs.
// Its least width is the ellipsis alone, so it gives up width before the parts beside it.
#include "ui/SongTitleText.h"

#include <QLabel>
#include <QList>

class RunningRowTextLine : public QLabel {
    Q_OBJECT
public:
    // Runs without a colour take the colour given, or the palette's text colour.
    RunningRowTextLine(QList<StyledRun> runs, const QFont& font, const QColor& color = QColor(), QWidget* parent = nullptr);

    const QList<StyledRun>& runs() const { return m_runs; }
    // The text as drawn at a width (the present one when none is given).
    QString shownText(int width = -1) const;
    bool isTruncated() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<StyledRun> fitted(int width) const;
    int fullWidth() const;

    QList<StyledRun> m_runs;
};
