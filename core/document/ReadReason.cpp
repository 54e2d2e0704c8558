/*
 * Builds the reason a set could not be read, from a parse offset or from a path that did not open,
 * and gives each kind its fixed words.
 */
#include "document/ReadReason.h"

#include <QFileInfo>
#include <algorithm>

ReadReason ReadReason::xmlDamagedAtOffset(std::string_view text, size_t offset)
{
    const std::string_view before = text.substr(0, std::min(offset, text.size()));
    return xmlDamagedAt(int64_t(std::count(before.begin(), before.end(), '\n')) + 1);
}

std::string ReadReason::text() const
{
    switch (kind) {
    case Kind::missing:
        return "the file is missing";
    case Kind::empty:
        return "the file is empty";
    case Kind::unknownFormat:
        return "not a Live set (unknown format)";
    case Kind::notLiveSet:
        return "not a Live set";
    case Kind::cutShort:
        return "the file is cut short";
    case Kind::damaged:
        return "the file is damaged";
    case Kind::xmlDamaged:
        return "its XML is damaged (line " + std::to_string(line) + ")";
    case Kind::tooLarge:
        return "too large to read";
    case Kind::unopenable:
        return "the file can't be opened";
    }
    // Reached only when kind holds a value outside the enum.
    return "the file is damaged";
}

ReadReason ReadReason::ofUnopened(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return of(Kind::missing);
    if (info.isDir())
        return of(Kind::unknownFormat);
    return of(Kind::unopenable);
}
