#pragma once
// A dry run of deleting or repeating one section of a built set in place: the section's span,
// how far everything after it moves, which clips would be cut at its edges, what would move
// and what the user should be warned about. Nothing is written.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace SectionSplice {

enum class Operation { duplicate, del };
inline constexpr std::array<Operation, 2> allOperations { Operation::duplicate, Operation::del };
// "duplicate" or "delete".
QString rawValue(Operation operation);
std::optional<Operation> operationFromRawValue(const QString& raw);

struct ClipCut {
    QString laneName;
    QString clipName;
    double clipStart = 0;
    double clipEnd = 0;
    double cutAt = 0;
    bool isWarped = false;
    friend bool operator==(const ClipCut&, const ClipCut&) = default;
};

struct Plan {
    Operation operation = Operation::duplicate;
    QString sectionName;
    QString songTitle;
    double startBeat = 0;
    double endBeat = 0;
    int64_t startBar = 1;
    int64_t barCount = 0;
    double shiftBeats = 0;
    std::vector<ClipCut> cuts;
    int64_t clipsShifted = 0;
    int64_t clipsInRange = 0;
    int64_t locatorsShifted = 0;
    int64_t tempoPointsShifted = 0;
    int64_t meterPointsShifted = 0;
    QStringList warnings;

    bool isEmpty() const { return shiftBeats == 0; }
    friend bool operator==(const Plan&, const Plan&) = default;
};

// The plan for the section at `beat`; nothing when the set cannot be read or no section is
// found there. Never throws.
std::optional<Plan> plan(const QString& path, Operation operation, double beat);

} // namespace SectionSplice
