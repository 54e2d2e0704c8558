/*
 * Makes the placeholder pages for the template and the track lanes. Both are a centred, wrapping
 * label from one helper and differ only in object name and text.
 */
#include "SetupPages.h"

#include "ui/TextStyles.h"

#include <QLabel>

namespace SetupPages {

namespace {

// A page that says what it will hold, until its own view comes.
QWidget* comingPage(const QString& objectName, const QString& text)
{
    // Made without a parent, so whoever asks for the page has to place it or own it.
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(24, 24, 24, 24);
    QPalette palette = label->palette();
    // The secondary colour is derived from the label's own palette, then set on a copy, because a
    // widget's palette can only be replaced as a whole.
    palette.setColor(QPalette::WindowText, TextStyles::secondary(palette));
    label->setPalette(palette);
    return label;
}

} // namespace

QWidget* makeTemplatePage(ZelkModel&)
{
    return comingPage(QStringLiteral("templatePage"),
        QStringLiteral("Template: how each song's tracks land on your template's tracks, and moving them, comes to this page in a later build."));
}

QWidget* makeTrackLanesPage(ZelkModel&)
{
    return comingPage(QStringLiteral("trackLanesPage"),
        QStringLiteral("Track Lanes: the songs' control lanes and tracks, how they merge, their names, order and categories, comes to this "
                       "page in a later build."));
}

} // namespace SetupPages
