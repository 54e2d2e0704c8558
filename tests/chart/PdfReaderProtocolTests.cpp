// The helper's answer on its way through standard output: every chart field survives, and
// anything but exactly one well-formed frame is refused.
#include "chart/PdfReaderProtocol.h"

#include <gtest/gtest.h>

namespace {

// Sets each field the tests rely on to a value that is easy to lose in transit; a field added to
// the chart needs a value here too, or the round trip below checks it only at its default.
ParsedChart fullChart()
{
    ParsedChart chart;
    chart.format = ChartFormat::songMap;
    // The last character lies outside the 16-bit range: two code units in a QString, four bytes in
    // UTF-8, so a length counted in characters would not match the bytes.
    chart.title = QString::fromUtf8("Grace “Live” – 𝄞");
    // Present but empty, which differs from the absent title of a default chart.
    chart.artist = "";
    chart.key = "F#m";
    chart.bpm = 72.5;
    chart.timeSig = "6/8";
    chart.arrangement = { "Verse 1", "Chorus" };
    // Line breaks, a tab and a backslash all have to be escaped inside a JSON string.
    chart.body = "{Verse 1}\n[G]Amazing\n\ttab\\slash";
    chart.warnings = { "Check chord [E1]: “x”" };
    chart.sectionCues = { { "Verse 1", "" }, { "Chorus", "Build" } };
    return chart;
}

TEST(PdfReaderProtocol, AnswersSurviveTheFrame)
{
    ParsedChart bare;
    for (const PdfReaderProtocol::Answer& answer :
        { PdfReaderProtocol::Answer { fullChart() }, PdfReaderProtocol::Answer { bare }, PdfReaderProtocol::Answer {} }) {
        const auto back = PdfReaderProtocol::unframe(PdfReaderProtocol::frame(answer));
        // A failure ends the whole test here, so the unchecked dereferences after the loop are
        // reached only once the same answers have come back.
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, answer);
    }
    // Absent fields stay absent, an empty one stays empty.
    const auto back = PdfReaderProtocol::unframe(PdfReaderProtocol::frame({ bare }));
    EXPECT_FALSE(back->chart->title);
    EXPECT_FALSE(back->chart->bpm);
    // An absent optional never equals a value, so this fails if the empty artist comes back as
    // absent.
    EXPECT_EQ(PdfReaderProtocol::unframe(PdfReaderProtocol::frame({ fullChart() }))->chart->artist, QString(""));
}

TEST(PdfReaderProtocol, AnythingButOneFrameIsRefused)
{
    const QByteArray good = PdfReaderProtocol::frame({ fullChart() });
    // The first line break ends the header line; what follows is the JSON.
    const qsizetype newline = good.indexOf('\n');
    const QByteArray json = good.mid(newline + 1);
    // Takes the length from the body, as in "tressom-pdf-chart 1 2" for "[]", so a framed case can
    // only be refused for its content.
    const auto framed = [](const QByteArray& body) { return "tressom-pdf-chart 1 " + QByteArray::number(body.size()) + "\n" + body; };
    const std::vector<std::pair<const char*, QByteArray>> cases {
        { "nothing", QByteArray() },
        { "cut short", good.left(good.size() - 1) },
        { "bytes after it", good + "x" },
        { "two frames", good + good },
        { "another version", "tressom-pdf-chart 2 " + QByteArray::number(json.size()) + "\n" + json },
        { "signed length", "tressom-pdf-chart 1 +" + QByteArray::number(json.size()) + "\n" + json },
        { "no length line", json },
        { "not JSON", framed("chart") },
        { "an array", framed("[]") },
        { "unopenable false", framed(R"({"unopenable":false})") },
        { "both answers", framed(R"({"unopenable":true,"chart":{}})") },
        { "unknown format", framed(R"({"chart":{"format":"x","arrangement":[],"body":"","warnings":[],"sectionCues":[]}})") },
        { "title a number", framed(R"({"chart":{"format":"unknown","title":1,"arrangement":[],"body":"","warnings":[],"sectionCues":[]}})") },
        { "bpm a string", framed(R"({"chart":{"format":"unknown","bpm":"72","arrangement":[],"body":"","warnings":[],"sectionCues":[]}})") },
        { "body missing", framed(R"({"chart":{"format":"unknown","arrangement":[],"warnings":[],"sectionCues":[]}})") },
        { "a cue without note", framed(R"({"chart":{"format":"unknown","arrangement":[],"body":"","warnings":[],"sectionCues":[{"section":"V"}]}})") },
        { "a warning a number", framed(R"({"chart":{"format":"unknown","arrangement":[],"body":"","warnings":[3],"sectionCues":[]}})") },
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(PdfReaderProtocol::unframe(bytes)) << name;
    // The smallest chart the cases above vary is accepted, so their refusals come from the one
    // thing each changes.
    EXPECT_TRUE(PdfReaderProtocol::unframe(framed(R"({"chart":{"format":"unknown","arrangement":[],"body":"","warnings":[],"sectionCues":[]}})")));
}

} // namespace
