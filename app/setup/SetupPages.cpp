/*
 * Makes the Template and Track Lanes pages on the shared model and names them; the widgets have no
 * parent until the caller places them.
 */
#include "SetupPages.h"

#include "ControlTracksReviewView.h"
#include "TemplateMapView.h"

namespace SetupPages {

QWidget* makeTemplatePage(ZelkModel& model)
{
    auto* page = new TemplateMapView(model);
    page->setObjectName(QStringLiteral("templatePage"));
    return page;
}

QWidget* makeTrackLanesPage(ZelkModel& model)
{
    auto* page = new ControlTracksReviewView(model);
    page->setObjectName(QStringLiteral("trackLanesPage"));
    return page;
}

} // namespace SetupPages
