/*
 * Answers colour questions from two fixed lists, one mapping names to values and one giving their
 * display order. A lookup scans the first list, and swatchColor() falls back to a palette colour
 * when nothing matches.
 */
#include "TagStyle.h"

#include "TextStyles.h"

namespace TagStyle {

QColor tagName(const QPalette& palette)
{
    return TextStyles::isDark(palette) ? QColor::fromRgbF(0.5f, 0.76f, 1.0f) : QColor::fromRgbF(0.16f, 0.52f, 0.88f);
}

const QList<QPair<QString, uint32_t>>& ableSetColors()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const QList<QPair<QString, uint32_t>> table {
        { "gray", 0x6B7280 }, { "red", 0xEF4444 }, { "orange", 0xF97316 }, { "amber", 0xF59E0B },
        { "yellow", 0xEAB308 }, { "lime", 0x84CC16 }, { "green", 0x22C55E }, { "emerald", 0x10B981 },
        { "teal", 0x14B8A6 }, { "cyan", 0x06B6D4 }, { "sky", 0x0EA5E9 }, { "blue", 0x3B82F6 },
        { "indigo", 0x6366F1 }, { "violet", 0x8B5CF6 }, { "purple", 0xA855F7 }, { "fuchsia", 0xD946EF },
        { "pink", 0xEC4899 }, { "rose", 0xF43F5E },
    };
    return table;
}

const QStringList& colorOrder()
{
    // Holds the same 18 names as the table above; a name added to one belongs in the other too.
    static const QStringList order { "red", "orange", "amber", "yellow", "lime", "green", "emerald", "teal",
        "cyan", "sky", "blue", "indigo", "violet", "purple", "fuchsia", "pink", "rose", "gray" };
    return order;
}

std::optional<QColor> color(const QString& name)
{
    for (const auto& [key, value] : ableSetColors()) {
        // The table has no alpha, so the top byte is filled in: 0x6B7280 becomes 0xFF6B7280, fully
        // opaque.
        if (key == name)
            return QColor::fromRgb(QRgb(0xFF000000u | value));
    }
    return std::nullopt;
}

QColor swatchColor(const QString& name, const QPalette& palette)
{
    if (const auto found = color(name))
        return *found;
    return TextStyles::secondary(palette);
}

} // namespace TagStyle
