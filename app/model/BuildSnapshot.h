#pragma once
// What the build command hands to its task: the running order and the settings the task needs,
// taken in one go on the model's thread once every refusal check has passed. Plain values: the
// task shares nothing with the model but its hops.
#include "document/AudioOutput.h"
#include "document/LiveVersion.h"
#include "document/MergeTypes.h"
#include "document/SetItem.h"
#include "sound/SoundLibrary.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

struct BuildSnapshot {
    // The set open in Live, whose routing the new set takes over.
    std::optional<QString> openSetURL;
    bool isProject = true;
    QString outputFolder;
    // The file-safe set name the written files are named after.
    QString baseName;
    std::vector<SetItem> items;
    // Keys set on rows that the set card keeps: item id -> `MusicalKey` text.
    QHash<QUuid, QString> rowKeys;
    // "Setlist" for an empty name; not made file-safe.
    QString setName;
    OutputRouting routing;
    bool useAUPitch = false;
    LiveVersion liveVersion = LiveVersion::live12;
    std::optional<ALSMerger::ReturnPlan> returnPlan;
    SoundLibrary sound;
    bool audioDefault = false;
    QStringList guideFamilies;
    // Lower-cased track names the return plan routes by name.
    QSet<QString> plannedTrackNames;
    bool midiClickDefault = true;
    std::optional<QString> templateFolder;
    // The project of the set card the running order was opened from.
    std::optional<QString> setCardProject;
    std::optional<QString> transferZip;
    int64_t songCount = 0;
    // When the build was asked for: a replaced set's backup is named after it (local time).
    QDateTime startedAt;
};
