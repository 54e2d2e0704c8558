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
#include <string>
#include <string_view>

namespace livexml {

inline constexpr char kFold = '\x0B';
inline constexpr size_t kFewestFoldedTabs = 2;
inline constexpr size_t kMostFoldedTabs = 63;
inline constexpr size_t kFewestPackedThrees = 8;
inline constexpr size_t kMostPackedThrees = 127;

// How many bytes foldLayout takes off the text, its CRs not counted: with `dropCr`, as if they
// were dropped first. Each line end the text holds must have its run and digits whole in it: a
// piece between two tags holds all that follows each of its line ends.
size_t foldingSaves(std::string_view text, bool dropCr);
// Writes `size` bytes from `from` to `to`, folded, less every CR with `dropCr`; gives the length
// written. `to` may be `from` or lie before it: the text moves down as it folds.
size_t foldLayout(char* to, const char* from, size_t size, bool dropCr);
// Appends the text, unfolded, to `out`.
void unfoldLayout(std::string_view folded, std::string& out);
std::string unfoldedLayout(std::string_view folded);

// Passes text on to a sink unfolded; a fold may be split between two pieces. Text without a fold
// goes on as it came.
class UnfoldingSink {
public:
    explicit UnfoldingSink(const Sink& sink) : m_sink(sink) {}
    void put(const char* data, size_t size);
    // Passes on what is still buffered; once the text has ended.
    void finish();

private:
    void flush();

    const Sink& m_sink;
    std::string m_buffer;
    // A fold met at the end of a piece, its bytes still to come.
    std::string m_partial;
};

} // namespace livexml
