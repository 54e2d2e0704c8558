/*
 * Checks the text forms of song metadata and how that metadata is gathered from a downloaded set.
 * The first tests cover pure string and JSON conversions; the last writes small sets into named
 * folders and shows that key and tempo come from the folder name while the meter comes from the
 * XML, with defaults where either is silent.
 */
#include "QtPrinters.h"
#include "library/LibraryConverter.h"

#include "FolderTree.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using LibraryConverter::Meta;

namespace LibraryConverter {
// Placed in Meta's namespace so that GoogleTest finds it. The artist is printed separately because
// the summary line drops a blank one, which would hide a difference.
void PrintTo(const Meta& m, std::ostream* os)
{
    *os << m.summaryLine().toStdString() << " (" << m.artist.toStdString() << ")";
}
} // namespace LibraryConverter

TEST(LibraryConverter, FormatsTempi)
{
    // Tempi are rounded to two decimals and trailing zeros are cut: 128.0049 becomes 128.00 and
    // then "128", and 99.999 carries over to "100". A negative value that rounds to zero loses its
    // sign.
    const std::pair<double, const char*> cases[] = {
        { 120, "120" }, { 120.5, "120.5" }, { 99.999, "100" }, { 87.25, "87.25" }, { 0.1, "0.1" },
        { 128.0049, "128" }, { 128.005, "128.01" }, { -0.5, "-0.5" }, { -0.001, "0" }, { 72.50, "72.5" },
    };
    for (const auto& [bpm, text] : cases)
        EXPECT_EQ(LibraryConverter::formatBPM(bpm), text) << bpm;
}

TEST(LibraryConverter, WritesSummaryLines)
{
    EXPECT_EQ((Meta { "Grace", "Chris", "Ebmaj", 72.5, "3/4" }.summaryLine()), "Grace - Chris | Ebmaj | 72.5 BPM | 3/4");
    // A blank artist takes its hyphen along, but an empty key or meter keeps its separators, so
    // the line still has four parts.
    EXPECT_EQ((Meta { "Grace", " \t", "", 120, "" }.summaryLine()), "Grace |  | 120 BPM | ");
    // The artist is written as stored, untrimmed.
    EXPECT_EQ((Meta { "Grace", " Chris", "C", 90, "4:4" }.summaryLine()), "Grace -  Chris | C | 90 BPM | 4:4");
}

TEST(LibraryConverter, InitialsAndFileNames)
{
    // Words are split at blanks, and "&" counts as a word of its own.
    EXPECT_EQ(LibraryConverter::artistInitials("Reed & Vale"), "R&V");
    EXPECT_EQ(LibraryConverter::artistInitials(" harbor\tlane  "), "HL");
    EXPECT_EQ(LibraryConverter::artistInitials("\u00e9mile stra\u00dfe"), "\u00c9S");
    // Upper-casing a sharp s gives two letters, so one word can yield two initials.
    EXPECT_EQ(LibraryConverter::artistInitials("\u00dfx"), "SS");
    EXPECT_EQ(LibraryConverter::artistInitials(""), "");
    EXPECT_EQ(LibraryConverter::fileSafeName("Up/Down Medley "), "Up_Down Medley");
    // Turns underscores back into slashes, including one at the end. The blank that fileSafeName
    // trims does not come back.
    EXPECT_EQ(LibraryConverter::titleFromFileName("Up_Down_"), "Up/Down/");
}

// fromJson gives an empty optional for a missing key or a wrong type; the text "72" is not
// converted into a number.
TEST(LibraryConverter, MetaJsonNeedsAllKeys)
{
    const Meta meta { "Grace", "Chris", "Ebmaj", 72.5, "3/4" };
    EXPECT_EQ(Meta::fromJson(meta.toJson()), meta);
    QJsonObject partial = meta.toJson();
    partial.remove("timeSig");
    EXPECT_FALSE(Meta::fromJson(partial));
    QJsonObject wrong = meta.toJson();
    wrong["bpm"] = "72";
    EXPECT_FALSE(Meta::fromJson(wrong));
}

TEST(LibraryConverter, ReadsMultiTracksDownloads)
{
    QTemporaryDir tmp;
    const QString seven = testsupport::writeGzip(tmp.path() + "/Goodness - Ab - 68bpm/Goodness.als",
        R"(<?xml version="1.0" encoding="UTF-8"?><Ableton Creator="Ableton Live 8.2"><LiveSet><MasterTrack><DeviceChain><Mixer>)"
        R"(<TimeSignature><AutomationTarget Id="1"/><ArrangerAutomation><Events><EnumEvent Time="-63072000" Value="204"/></Events></ArrangerAutomation></TimeSignature>)"
        R"(</Mixer></DeviceChain></MasterTrack></LiveSet></Ableton>)");
    // The event value 204 reads as 7:4, and the folder's "Ab" is spelled out as "Abmaj".
    EXPECT_EQ(LibraryConverter::multiTracksMeta(seven), (Meta { "Goodness", "", "Abmaj", 68, "7:4" }));

    const QString main = testsupport::writeGzip(tmp.path() + "/Song - Dorian - x/Song.als",
        R"(<Ableton><LiveSet><MainTrack><TimeSignature><EnumEvent Value="300"/></TimeSignature></MainTrack></LiveSet></Ableton>)");
    // The meter is found under MainTrack as well as MasterTrack. "Dorian" passes as the key
    // unchanged, and without a tempo in the name 120 is used.
    EXPECT_EQ(LibraryConverter::multiTracksMeta(main), (Meta { "Song", "", "Dorian", 120, "4:8" }));

    const QString broken = testsupport::writeBytes(tmp.path() + "/Plain/Plain.als", "not gzip");
    // An unreadable set still yields a result, with tempo 120 and meter 4:4 as defaults.
    EXPECT_EQ(LibraryConverter::multiTracksMeta(broken), (Meta { "Plain", "", "", 120, "4:4" }));
    const QString noMeter = testsupport::writeGzip(tmp.path() + "/Tune - 99 BPM/Tune.als", "<Ableton><LiveSet/></Ableton>");
    // result() blocks until the asynchronous read has finished.
    EXPECT_EQ(LibraryConverter::multiTracksMetaAsync(noMeter).result(), (Meta { "Tune", "", "Tune", 99, "4:4" }));
}
