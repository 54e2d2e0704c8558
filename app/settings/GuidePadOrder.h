#pragma once
// The template's guide rack pads in the model's cue order: what the cue order sheet shows and the
// rack reorder sheet starts from.
#include "lanes/GuideRackPads.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace GuidePadOrder {

using Pad = TemplateSongBuilder::GuideRackPad;
// Asks whether to apply the new pad order (title, message); the pad sheet's alert.
using Confirm = std::function<bool(QWidget* parent, const QString& title, const QString& message)>;

// The template's guide rack pads, read again only when the file's path or date changed.
std::vector<Pad> templatePads();
// The pads in cue order: the order's names first (exact upper-case matches; the first pad of
// a name stands for it), then the rest by note.
std::vector<Pad> orderedCues(const std::vector<Pad>& pads, const QStringList& order);

} // namespace GuidePadOrder
