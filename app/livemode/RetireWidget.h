#pragma once
// Taking a part of the inspector away when the models change. The change may come from that very
// part (a card's rename, a junction's pick, a row's button), still running its own code: the part
// leaves the view at once and is deleted only once control is back in the event loop.
#include <QWidget>

inline void retireWidget(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}
