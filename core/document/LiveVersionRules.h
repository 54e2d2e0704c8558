#pragma once
// What Live 11 and Live 12 each write and accept: repairs that bring a set's XML into the
// target release's own form, and read-only checks of a set file against that form. The checks
// also serve as the structural test of every set this application writes.
#include "document/LiveVersion.h"
#include "document/XMLElement.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class ALSDocument;

namespace LiveVersionRules {

// ---- Tables shared by checks and repairs ------------------------------------------------------

// An element the older release spells differently.
struct RespelledElement {
    const char* live12Name;
    const char* live11Name;
    bool fatal; // whether finding the Live 12 spelling is fatal to a check
};

// Element names the target refuses to load ("Unknown class").
const std::vector<const char*>& rejectedElementNames(LiveVersion target);
const std::vector<RespelledElement>& respelledElements(LiveVersion target);

// An optional '+' or '-', ASCII digits, within int64; the empty text is not one.
bool isWholeDecimalInteger(std::string_view text);

// A ScaleInformation entry with a Root, or a numeric Name.
bool isLive12Scale(const XMLElement& scaleInformation);
// A ScaleInformation entry with a RootNote, or a non-empty non-numeric Name.
bool isLive11Scale(const XMLElement& scaleInformation);
// Live 12 names scales by index, Live 11 by a non-empty name.
bool scaleNameFitsTarget(std::string_view value, LiveVersion target);

// ClipSlotList elements inside the freeze sequencers of the group tracks of a Tracks element.
std::vector<XMLElement> groupFreezeSlotLists(const XMLElement& tracks);
// Ids of the grooves in a LiveSet's groove pool.
std::set<std::string> groovePoolIds(const XMLElement& liveSet);

// ---- Repairs ----------------------------------------------------------------------------------

struct ScaleCounts {
    int rewritten = 0;
    int nonDefault = 0; // of the rewritten ones, those whose scale name was not a default
};

// Brings the document into the target's form in place; one report line per step that changed
// something. The master track transplant runs when asked to, into the target's own master
// track; for Live 12 every track is brought into Live 12's form as well.
QStringList repair(ALSDocument& document, LiveVersion target, bool transplantMaster);
// Writes Live 11's note-editor lane lists under LiveSet; returns how many lists were written.
int writeExpressionLanes(const XMLElement& root);
ScaleCounts resetScales(const XMLElement& element, LiveVersion target);
// Clears every IsContentSelectedInDocument that is "true"; returns how many.
int clearSelectionFlags(const XMLElement& element);

// ---- Checks -----------------------------------------------------------------------------------

struct Violation {
    QString rule;
    QString detail;
    bool fatal = false;
    friend bool operator==(const Violation&, const Violation&) = default;
};

// Inspects a set file against the target without changing it; never throws.
std::vector<Violation> check(const QString& path, LiveVersion target);

// Walks the element and everything below: Ids of automation targets, pointees and modulation
// targets (other than "0") go into `seen`, repeats into `duplicates`.
void collectPointeeIds(const XMLElement& element, std::unordered_set<std::string>& seen, std::set<std::string>& duplicates);
// Counts the elements (this one and below) whose child elements repeat an Id; the example is the
// first such element in the order in which the walk finishes them.
void countDuplicateListIds(const XMLElement& element, int& count, std::string& exampleName);

} // namespace LiveVersionRules
