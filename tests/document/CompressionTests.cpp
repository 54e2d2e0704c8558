#include "document/Compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

using tressom::CompressionError;
using tressom::deflateGzip;
using tressom::inflateAuto;

namespace {

// Repetitive like a set's XML: it packs far tighter than the six to one a first buffer guesses.
std::string repetitiveText(size_t bytes)
{
    std::string text;
    for (int i = 0; text.size() < bytes; ++i)
        text += "<MidiNoteEvent Time=\"" + std::to_string(i % 64) + "\" Duration=\"0.25\" Velocity=\"100\" />\n";
    return text;
}

std::string zlibOf(const std::string& text)
{
    uLongf size = compressBound(uLong(text.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()));
    out.resize(size);
    return out;
}

} // namespace

TEST(Compression, GzipOfAnyRatioComesBackWhole)
{
    for (size_t bytes : { size_t(0), size_t(10), size_t(70000), size_t(3000000) }) {
        const std::string text = repetitiveText(bytes);
        const QByteArray packed = deflateGzip(text.data(), text.size());
        EXPECT_EQ(inflateAuto(packed.constData(), size_t(packed.size())), text) << bytes;
    }
}

TEST(Compression, ZlibStreamsHaveNoStatedLengthAndStillInflate)
{
    const std::string text = repetitiveText(2000000);
    const std::string packed = zlibOf(text);
    EXPECT_EQ(inflateAuto(packed.data(), packed.size()), text);
}

// The length a gzip stream states sets no limit aside: more than the limit is refused.
TEST(Compression, StatedLengthAboveTheLimitIsRefused)
{
    const std::string text = repetitiveText(500000);
    const QByteArray packed = deflateGzip(text.data(), text.size());
    EXPECT_THROW(inflateAuto(packed.constData(), size_t(packed.size()), 400000), CompressionError);
    EXPECT_EQ(inflateAuto(packed.constData(), size_t(packed.size()), text.size()), text);
}

// A trailer that states a wrong length is caught by zlib's own check.
TEST(Compression, WrongStatedLengthIsCorrupt)
{
    const std::string text = repetitiveText(500000);
    QByteArray packed = deflateGzip(text.data(), text.size());
    packed[packed.size() - 1] = char(0x7f);
    EXPECT_THROW(inflateAuto(packed.constData(), size_t(packed.size())), CompressionError);
}
