#pragma once
// The failures of unpacking, cue-pack imports and family creation. The calling view words them;
// an unzip failure carries the reason the archive was refused or could not be read.
#include <QString>
#include <stdexcept>

namespace GuidePack {

struct ImportError : std::runtime_error {
    enum class Kind {
        noAudio,     // a generic import copied no audio file
        emptyName,   // a family name is empty, "." or ".." after cleaning
        unzipFailed, // the archive could not be unpacked
    };
    explicit ImportError(Kind kind, const QString& reason = QString());
    Kind kind;
    QString reason;
};

} // namespace GuidePack
