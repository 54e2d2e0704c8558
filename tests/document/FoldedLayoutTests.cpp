// Held text folds each line end's run of tabs into two bytes, and the hex digits that begin the
// line three into two: folded and unfolded again, any text the writer writes comes back byte for
// byte, and every place noted in the text before the fold moves to where the folded text has it.
#include "document/FoldedLayout.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string tabs(size_t n)
{
    return std::string(n, '\t');
}

// `n` upper-case hex digits, every one of the sixteen among them.
std::string hex(size_t n, size_t from = 0)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += kDigits[(i * 7 + from) % 16];
    return out;
}

std::string withoutCr(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

std::string folded(std::string_view text, bool dropCr)
{
    std::string out(text.size(), '\0');
    out.resize(livexml::foldLayout(out.data(), text.data(), text.size(), dropCr));
    return out;
}

struct Case {
    const char* what;
    std::string text;
    bool dropCr = false;
    // Bytes the fold takes off, CRs not counted.
    size_t saved = 0;
};

// Lines longer than sixteen bytes going down to a list's depth and back: a text folded where it
// lies moves down by less than sixteen bytes first, then by more.
Case deepLines()
{
    Case c { "long lines down to a deep run and back", "" };
    for (size_t depth : { 2, 3, 5, 8, 12, 16, 20, 30, 40, 63, 40, 20, 9, 4, 2, 1, 0, 2 }) {
        c.text += "\n" + tabs(depth) + "<Element Id=\"" + std::to_string(depth) + "\" Value=\"a value longer than sixteen bytes\" />";
        c.saved += depth >= 2 ? depth - 1 : 0;
    }
    return c;
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all {
        { "nothing", "" },
        { "no line end", "<Eq8 Id=\"1\" />" },
        { "a line end alone", "\n" },
        { "one tab", "\n\t<On />", false, 0 },
        { "two tabs, the fewest folded", "\n\t\t<On />", false, 1 },
        { "a device list's depth", "\n" + tabs(7) + "<Eq8 Id=\"1\">\n" + tabs(8) + "<On />\n" + tabs(7) + "</Eq8>\n" + tabs(6), false,
          6 + 7 + 6 + 5 },
        { "the most folded", "\n" + tabs(63) + "<A />", false, 62 },
        { "one tab more than the most", "\n" + tabs(64) + "<A />", false, 0 },
        { "a run at the end", "<A />\n" + tabs(9), false, 8 },
        { "line ends after one another", "\n\n\t\t\t\n\t\t\n", false, 2 + 1 },
        { "tabs not after a line end", "<A>\t\t\t0A\t\t</A>", false, 0 },
        { "a plug-in's text over lines", "<Buffer>\n" + tabs(12) + "0A0B\n" + tabs(12) + "0C0D\n" + tabs(11) + "</Buffer>", false,
          11 + 11 + 10 },
        { "CR LF line ends", "\r\n" + tabs(7) + "<Eq8 />\r\n" + tabs(6), true, 6 + 5 },
        // A plug-in's state: 80 digits a line, 78 of them packed in 26 threes.
        { "a plug-in's saved state", "<ProcessorState>\n" + tabs(13) + hex(80) + "\n" + tabs(13) + hex(80, 7) + "\n" + tabs(12) + "</ProcessorState>",
          false, 2 * (12 + 25) + 11 },
        { "the fewest digits packed", "\n\t\t" + hex(24), false, 1 + 7 },
        { "a digit short of them", "\n\t\t" + hex(23), false, 1 },
        { "digits, then other text", "\n\t\t" + hex(28) + "XYZ", false, 1 + 8 },
        // Digits are looked at 16 at a time: the first other byte may lie anywhere among them.
        { "digits, then a tag among the next 16", "\n\t\t" + hex(27) + "</Buffer>" + hex(30), false, 1 + 8 },
        { "digits, then UTF-8 among the next 16", "\n\t\t" + hex(26) + "\xc3\xa9" + hex(40), false, 1 + 7 },
        { "digits, then lower case among the next 16", "\n\t\t" + hex(33) + "abcdef0123456789", false, 1 + 10 },
        { "lower-case digits", "\n\t\t0a1b2c3d4e5f0a1b2c3d4e5f0a1b2c3d", false, 1 },
        { "more digits than one fold packs", "\n\t\t\t" + hex(400) + "\n\t\t", false, 2 + 126 + 1 },
        { "digits after one tab", "\n\t" + hex(90), false, 0 },
        { "digits on CR LF lines", "\r\n\t\t" + hex(30) + "\r\n\t", true, 1 + 9 },
        { "a CR among the tabs", "\n\t\t\r\t\t<A />", true, 3 },
        { "UTF-8 beside a run", "\xc3\xa9\n\t\t\t\xe2\x82\xac", false, 2 },
        // Tabs are counted sixteen at a time: runs around a multiple of sixteen.
        { "runs of 15 to 17 tabs", "\n" + tabs(15) + "<A />\n" + tabs(16) + "<B />\n" + tabs(17) + "<C />", false, 14 + 15 + 16 },
        { "runs of 31 to 33 tabs", "\n" + tabs(31) + "<A />\n" + tabs(32) + "<B />\n" + tabs(33), false, 30 + 31 + 32 },
        deepLines(),
    };
    return all;
}

TEST(FoldedLayout, FoldsAndUnfoldsEveryTextBackAsItWas)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const std::string folds = folded(c.text, c.dropCr);
        const std::string plain = c.dropCr ? withoutCr(c.text) : c.text;
        EXPECT_EQ(livexml::unfoldedLayout(folds), plain);
        EXPECT_EQ(folds.size(), plain.size() - c.saved);
        // Folded where it lies, as a cut moves a list down its own block, with where the folds lie.
        std::string inPlace = c.text;
        livexml::FoldPlaces places;
        inPlace.resize(livexml::foldLayout(inPlace.data(), inPlace.data(), inPlace.size(), c.dropCr, &places));
        EXPECT_EQ(inPlace, folds);
        EXPECT_EQ(places.folds.empty() ? 0 : places.folds.back().second, c.saved);
        // Every tag, line end and the text's end move to where the folded text has them.
        for (size_t at = 0; at <= plain.size(); ++at)
            if (at == plain.size() || plain[at] == '<' || plain[at] == '\n')
                EXPECT_EQ(livexml::unfoldedLayout(std::string_view(folds).substr(places.moved(uint32_t(at)))), plain.substr(at)) << "at " << at;
        // Behind other text, as each list follows the one before in the block: a little way and
        // further than the sixteen bytes the fold moves at once.
        for (size_t gap : { 3, 20 }) {
            std::string behind = std::string(gap, '<') + c.text;
            behind.resize(livexml::foldLayout(behind.data(), behind.data() + gap, c.text.size(), c.dropCr, &places));
            EXPECT_EQ(behind, folds) << "behind " << gap;
            EXPECT_EQ(places.folds.empty() ? 0 : places.folds.back().second, c.saved);
        }
    }
}

TEST(FoldedLayout, TheSinkUnfoldsRunsSplitBetweenPieces)
{
    std::string text;
    for (const Case& c : cases())
        text += c.dropCr ? withoutCr(c.text) : c.text;
    const std::string folds = folded(text, false);
    ASSERT_LT(folds.size(), text.size());
    // Every place the text may be split at, a run's two bytes included.
    for (size_t split = 0; split <= folds.size(); ++split) {
        std::string out;
        const livexml::Sink sink = [&](const char* data, size_t size) { out.append(data, size); };
        livexml::UnfoldingSink unfolding(sink);
        unfolding.put(folds.data(), split);
        unfolding.put(folds.data() + split, folds.size() - split);
        unfolding.finish();
        ASSERT_EQ(out, text) << "split at " << split;
    }
    // A byte at a time, and a long text without a fold passed on as it is.
    std::string out;
    const livexml::Sink sink = [&](const char* data, size_t size) { out.append(data, size); };
    livexml::UnfoldingSink unfolding(sink);
    for (char c : folds)
        unfolding.put(&c, 1);
    const std::string plain(300000, 'x');
    unfolding.put(plain.data(), plain.size());
    unfolding.put(folds.data(), folds.size());
    unfolding.finish();
    EXPECT_EQ(out, text + plain + text);
}

} // namespace
