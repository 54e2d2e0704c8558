#pragma once
// The Set Up window's Template and Track Lanes pages, made new each time they are chosen. Each
// maker gives a page on the shared model; the window owns it and deletes it when another page is
// chosen or the window closes.
class QWidget;
class ZelkModel;

namespace SetupPages {

QWidget* makeTemplatePage(ZelkModel& model);
QWidget* makeTrackLanesPage(ZelkModel& model);

} // namespace SetupPages
