#pragma once
// The running order's "Add song" button: raises the model's adding-song flag, and the main
// window presents the add-song sheet while it is up.
#include "ui/PressButton.h"

class ZelkModel;

class AddSongButton : public PressButton {
    Q_OBJECT
public:
    explicit AddSongButton(ZelkModel& model, QWidget* parent = nullptr);

    // Sets the flag, also when it is already set; it never lowers it.
    void open();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static QString helpText();

protected:
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    ZelkModel& m_model;
};

namespace AppendRowProbe {

// The room left below the drop zone at the end of the running-order list, seen from the
// list's start: the visible height less the scroll area's top and bottom insets, less the
// zone's top in the list and 2, never below 0.
double remainingHeight(double visibleHeight, double insetTop, double insetBottom, double zoneTop);

} // namespace AppendRowProbe
