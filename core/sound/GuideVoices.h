#pragma once
// Which of a guide pack's voices the user can choose, and the voice a build uses when none is
// given. Both read only the voice names, as paths with "/" between folder levels.
#include "sound/GuideSampleLibrary.h"

#include <QString>
#include <QStringList>

namespace GuidePack {

// The voices without a "<language> guide" voice when a plain voice of its language is there,
// in the given order.
QStringList selectableVoices(const QStringList& voices);
QStringList selectableVoices(const Pack& pack);
// Of the selectable voices: "English Female" (any case), else the first English one, else the
// first; the empty text when there is none.
QString defaultVoice(const QStringList& voices);
QString defaultVoice(const Pack& pack);

} // namespace GuidePack
