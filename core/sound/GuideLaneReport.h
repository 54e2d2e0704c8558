#pragma once
// The shape of a set's guide lanes (drum rack, AbleSet Cues, mixed, audio, none) and what breaks
// the rule that every guide lane hosts the same instrument.
#include "document/XMLElement.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct GuideLaneReport {
    struct Lane {
        QString name;
        bool hostsPlugin = false;
        bool hostsRack = false;
        friend bool operator==(const Lane&, const Lane&) = default;
    };

    // Every top-level guide lane of the set, in track order.
    std::vector<Lane> lanes;
    // "drum rack", "AbleSet Cues", "mixed", "audio" or "none".
    QString shape;
    // Zero, one or two sentences.
    QStringList violations;

    static GuideLaneReport build(const XMLElement& root);
    // Nothing when the set cannot be read or has no root element.
    static std::optional<GuideLaneReport> load(const QString& setPath);

    friend bool operator==(const GuideLaneReport&, const GuideLaneReport&) = default;
};
