#include "library/StemNames.h"

#include <gtest/gtest.h>

using MultiTracksImporter::normalizedStemName;

TEST(StemNames, NormalForm)
{
    const std::vector<std::pair<QString, QString>> cases {
        { "Drums (Live) 2", "drums" }, { "Bass Track", "bass" }, { "Click Group", "click" }, { "Track 01", "" },
        { "AG 1 (Stereo)", "ag" }, { "  Pad   (FX)  TRACK   3  ", "pad" }, { "Gtr2", "gtr2" }, { "(Click)", "" },
        { "Bass 2 (DI)", "bass" }, { "Keys (L) (R)", "keys" }, { "Vox\tFX", "vox fx" }, { "Trackers", "trackers" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalizedStemName(in), out) << in.toStdString();
}
