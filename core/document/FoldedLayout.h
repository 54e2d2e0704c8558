#pragma once
// Held text keeps its layout folded: a line end and the run of 2 to 63 tabs after it are held as
// two bytes, kFold and 0x80 plus the run's length. Deep in a device list a line is indented by a
// dozen tabs and more, a third of the list's bytes. A plug-in's saved state is lines of hex
// digits: the upper-case digits that begin a folded line, 24 and more, are held packed, three
// digits in two bytes (0x40 set in the run's byte, then 0x80 plus the number of threes, then the
// bytes, each 0x80 plus six bits). No text the writer writes as it is holds kFold (a control
// character XML cannot hold), so every kFold in held text starts a folded run; every byte a fold
// writes after it is 0x80 or more, so none is mistaken for markup.
#include "document/LiveXmlWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace livexml {

inline constexpr char kFold = '\x0B';
inline constexpr size_t kFewestFoldedTabs = 2;
inline constexpr size_t kMostFoldedTabs = 63;
inline constexpr size_t kFewestPackedThrees = 8;
inline constexpr size_t kMostPackedThrees = 127;

// Where a text's folds lie: for each, the place of its line end in the text (its CRs dropped)
// and what the folds up to it, it included, take off. foldLayout fills it when asked: a reading
// that notes places in the text as it lies moves them where the folded text has them.
struct FoldPlaces {
    std::vector<std::pair<uint32_t, uint32_t>> folds;
    // Where a place of the text lies in the folded text; none lies inside a fold.
    uint32_t moved(uint32_t place) const;
};
// Writes `size` bytes from `from` to `to`, folded, less every CR with `dropCr`; gives the length
// written, and with `places` (cleared first) where the folds lie. `to` has room for `size` bytes,
// of which those past the length written may change. `to` may be `from` or lie before it: the
// text moves down as it folds.
size_t foldLayout(char* to, const char* from, size_t size, bool dropCr, FoldPlaces* places = nullptr);
// Appends the text, unfolded, to `out`.
void unfoldLayout(std::string_view folded, std::string& out);
std::string unfoldedLayout(std::string_view folded);

// Passes text on to a sink unfolded; a fold may be split between two pieces. Text without a fold
// goes on as it came.
class UnfoldingSink {
public:
    explicit UnfoldingSink(const Sink& sink);
    void put(const char* data, size_t size);
    // Passes on what is still buffered; once the text has ended.
    void finish();

private:
    // Copies the text from `p` on into the buffer, unfolded, while sixteen bytes or more are
    // left; gives where it stopped: the last bytes, or a fold the piece cuts short.
    const char* copyUnfolding(const char* p, const char* end);
    void flush();
    // Room in the buffer for `size` bytes more.
    char* room(size_t size);

    const Sink& m_sink;
    std::vector<char> m_buffer;
    size_t m_used = 0;
    // A fold met at the end of a piece, its bytes still to come.
    std::string m_partial;
};

} // namespace livexml
