#pragma once
// Held text keeps its layout folded: a line end and the run of 2 to 127 tabs after it are held as
// two bytes, kFold and 0x80 plus the run's length. Deep in a device list a line is indented by a
// dozen tabs and more, a third of the list's bytes. No text the writer writes as it is holds
// kFold (a control character XML cannot hold), so every kFold in held text starts a folded run.
#include "document/LiveXmlWriter.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace livexml {

inline constexpr char kFold = '\x0B';
inline constexpr size_t kFewestFoldedTabs = 2;
inline constexpr size_t kMostFoldedTabs = 127;

// How many bytes foldLayout takes off the text, its CRs not counted: with `dropCr`, as if they
// were dropped first. Each run must lie whole in the text: a piece between two tags holds every
// run it starts.
size_t foldingSaves(std::string_view text, bool dropCr);
// Writes `size` bytes from `from` to `to`, folded, less every CR with `dropCr`; gives the length
// written. `to` may be `from` or lie before it: the text moves down as it folds.
size_t foldLayout(char* to, const char* from, size_t size, bool dropCr);
// Appends the text, unfolded, to `out`.
void unfoldLayout(std::string_view folded, std::string& out);
std::string unfoldedLayout(std::string_view folded);

// Passes text on to a sink unfolded; a run may be split between two pieces. Text without a fold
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
    // A fold met at the end of a piece, its length byte still to come.
    bool m_pendingRun = false;
};

} // namespace livexml
