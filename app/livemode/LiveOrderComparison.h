#pragma once
// The running order against the set open in Live, matched by title: whether they differ, the
// items Live doesn't hold yet, the Live songs the order no longer holds, and the edits the
// inspector makes to the first item of a title.
#include "document/SetItem.h"
#include "live/LiveScene.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

namespace LiveOrderComparison {

// A running-order item's title: "_" as "/", lower case.
QString itemTitleKey(const SetItem& item);
// A Live song name: trimmed, hashtags out, "_" as "/", lower case, then its alias if any.
QString liveKey(const QString& name, const QMap<QString, QString>& aliases);

struct State {
    bool liveMode = false;
    bool connected = false;
    const std::optional<LiveScene>* scene = nullptr;
    const std::vector<SetItem>* items = nullptr;
    const QSet<QUuid>* liveRebuildItems = nullptr;
    const QSet<QString>* unmatched = nullptr;
    QMap<QString, QString> aliases;
};

bool dirty(const State& state);
std::vector<SetItem> pending(const State& state);
QSet<QString> removed(const State& state);

// The index of the first item with that title key.
std::optional<size_t> firstWithTitle(const std::vector<SetItem>& items, const QString& key);
std::optional<double> bpmForTitle(const std::vector<SetItem>& items, const QString& key);

} // namespace LiveOrderComparison
