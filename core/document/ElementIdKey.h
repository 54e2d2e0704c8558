#pragma once
// An element Id's text as a key, shared by the walks that look for repeated Ids.
#include "document/HeldChildren.h"
#include "foundation/Numbers.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

namespace ALSMerger {

// An Id's text as a key: an integer's own digits are kept as the integer (which is how held
// slots keep them), any other text where it lies. Two keys match exactly when the texts do.
struct IdKey {
    // Null for an integer.
    const char* text = nullptr;
    // The integer, or the text's length.
    int64_t value = 0;

    static IdKey of(const char* text)
    {
        const std::string_view view(text);
        if (const std::optional<int64_t> number = tressom::integerOfOwnDigits(view))
            return { nullptr, *number };
        return { text, int64_t(view.size()) };
    }
    static IdKey of(const HeldChildren& list, const HeldSlot& slot)
    {
        if (slot.held == HeldSlot::Held::number)
            return { nullptr, slot.number };
        HeldDigits unused;
        const std::string_view view = list.value(slot, unused);
        return { view.data(), int64_t(view.size()) };
    }
    size_t hash() const
    {
        if (text)
            return std::hash<std::string_view>()(std::string_view(text, size_t(value)));
        const uint64_t mixed = uint64_t(value) * 0x9E3779B97F4A7C15ull;
        return size_t(mixed ^ (mixed >> 29));
    }
    bool operator==(const IdKey& other) const
    {
        if (!text || !other.text)
            return !text && !other.text && value == other.value;
        return value == other.value && std::memcmp(text, other.text, size_t(value)) == 0;
    }
};

} // namespace ALSMerger
