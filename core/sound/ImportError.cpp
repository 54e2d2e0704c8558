/*
 * Builds an import failure's message from its kind and optional reason, such as "noAudio" alone or
 * "unzipFailed: " and the reason, and keeps both as fields.
 */
#include "sound/ImportError.h"

namespace GuidePack {

namespace {

std::string kindText(ImportError::Kind kind)
{
    switch (kind) {
    case ImportError::Kind::noAudio:
        return "noAudio";
    case ImportError::Kind::emptyName:
        return "emptyName";
    case ImportError::Kind::unzipFailed:
        return "unzipFailed";
    }
    return {};
}

} // namespace

ImportError::ImportError(Kind k, const QString& r)
    : std::runtime_error(r.isEmpty() ? kindText(k) : kindText(k) + ": " + r.toStdString()), kind(k), reason(r)
{
}

} // namespace GuidePack
