#pragma once
// Carrying a song's new section order into the set open in Live without a rebuild: the new
// locator names that make AbleSet play it by flags, or the reason it can't, and the guide
// callouts for the jumps once Live has the new names.
#include "card/AbleSetLayout.h"
#include "document/TimeSignature.h"
#include "live/LiveScene.h"
#include "live/OSCClient.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace LiveSectionEdits {

struct PlanInput {
    bool ableSetAddOn = false;
    // The lane as last read from Live; absent when never read.
    std::optional<std::vector<LiveSectionInfo>> liveSections;
    // The sections the open set was last built with for the item.
    std::optional<AbleSetArrangement::Layout> baseline;
    // The new order; empty means the song unchanged, one section per card label.
    AbleSetArrangement::Sections sections;
    int64_t cardLabelCount = 0;
    bool viaAbleSet = false;
};

// Position in the lane -> the new locator name.
using RenamePlan = std::map<int64_t, QString>;
// A plan, or the reason none exists (possibly empty).
struct Refusal {
    QString reason;
    friend bool operator==(const Refusal&, const Refusal&) = default;
};
std::variant<RenamePlan, Refusal> renamePlan(const PlanInput& input);

// The status line for a refusal.
QString statusText(const QString& reason);

// The lane's base names.
QStringList labels(const std::vector<LiveSectionInfo>& lane);
// One callout per jump of the lane's flags: at the next section's start, else the section's end.
std::vector<OSCClient::CalloutItem> calloutItems(const std::vector<LiveSectionInfo>& lane);
// Quarter notes per bar; 4 without a meter.
double beatsPerBar(const std::optional<TimeSignature>& meter);

} // namespace LiveSectionEdits
