#pragma once
// The set templates that ship with the application: a bare base for default builds, one per Live
// version. Also the summary of a user's template, and two tools no command starts: a cleaner
// that turns a set into a bare template and a repair into the Live 11 form.
#include "document/LiveVersion.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

class ALSDocument;

namespace SetTemplate {

// The one return a cleaned template keeps.
inline const QString returnName = QStringLiteral("TRACKS +G:TRACKS");

// "SetTemplate" for Live 12, "SetTemplate11" for Live 11 (extension "als").
QString resourceName(LiveVersion version);
// The shipped template of the version; stops the process when the resource is missing.
QString bundledTemplateURL(LiveVersion version);

struct Info {
    LiveVersion version = LiveVersion::live12;
    // Top-level groups in document order.
    QStringList groups;

    friend bool operator==(const Info&, const Info&) = default;
};

// Nothing when the set cannot be read or has no LiveSet/Tracks; never throws.
std::optional<Info> info(const QString& path);

struct Result {
    std::unique_ptr<ALSDocument> document;
    QStringList lines;
};

// The set as a bare template (not saved) and what was done to it. Throws the load errors and
// MergeError::badDocument for a set without LiveSet, Tracks or any return.
Result clean(const QString& path);
// The set repaired for Live 11 (not saved) and the repair's fix lines. Throws the load errors.
Result repairForLive11(const QString& path);

} // namespace SetTemplate
