// Cue words by language: the table, translations, canonical sample names and detection.
#include "sound/CueWords.h"

#include "sound/GuideSampleLibrary.h"
#include "sound/SampleTree.h"

namespace {

using namespace GuidePack;

// These counts pin the word tables, so adding or removing a cue word means changing the number
// here too.
TEST(CueWordsTest, TableSizes)
{
    EXPECT_EQ(cueWordTable().at("es").size(), 33);
    EXPECT_EQ(cueWordTable().at("fr").size(), 22);
    EXPECT_EQ(cueWordTable().at("pt").size(), 38);
    EXPECT_EQ(englishCueWords().size(), 40);
}

TEST(CueWordsTest, TranslationsAndCanonicalNames)
{
    // One row type serves five functions. The language is read only by "translated" rows and stays
    // empty in the others.
    struct Case {
        const char* function;
        QString input;
        QString language;
        QString expected;
    };
    // A trailing number is set aside and put back as written: "Verse 02" gives "VERSO 02". In
    // canonical names the language in the prefix picks the word: "Spanish Male - Coro (Chorus)"
    // keeps CORO, while "Voice - Coro (Chorus)", naming no language, becomes CHORUS. A closed
    // bracket is dropped, an unclosed one is kept as text.
    const std::vector<Case> cases {
        { "translated", "Chorus 2", "es", "CORO 2" },
        { "translated", " pre-chorus ", "pt", QString::fromUtf8("PRÉ-REFRÃO") },
        { "translated", "3", "es", "3" },
        { "translated", "Verse 02", "es", "VERSO 02" },
        { "translated", "Verse  3", "en", "VERSE 3" },
        { "translated", "PRE CHORUS", "es", "PRE CHORUS" },
        { "translated", "Coro", "es", "CORO" },
        { "canonical", "Spanish Male - Coro (Chorus)", "", "SPANISH MALE - CORO" },
        { "canonical", "English Female - 3", "", "ENGLISH FEMALE - THREE" },
        { "canonical", "Jam - a capella", "", "JAM - ACAPELLA" },
        { "canonical", "Voice - Chorus (Coro", "", "VOICE - CHORUS (CORO" },
        { "canonical", "Voice - Chorus (take 2)", "", "VOICE - CHORUS" },
        { "canonical", "Voice - Coro (Chorus)", "", "VOICE - CHORUS" },
        { "canonical", "French - Chorus 2", "", "FRENCH - REFRAIN 2" },
        { "canonical", "Chorus", "", "CHORUS" },
        { "cue", "English Female - 8", "", "8" },
        { "leaf", "a/b/", "", "b" },
        { "leaf", "/", "", "/" },
        { "language", "Portuguese (BR)", "", "pt" },
        { "language", "Stock/English", "", "en" },
        { "language", "Stock/French", "", "fr" },
    };
    for (const Case& c : cases) {
        const QString f = QString::fromLatin1(c.function);
        // A name that is none of the first four falls through to pathLanguage, so a new function
        // needs its own branch here.
        const QString got = f == "translated" ? translatedCueName(c.input, c.language)
            : f == "canonical"                ? canonicalSampleName(c.input)
            : f == "cue"                      ? canonicalSampleCue(c.input)
            : f == "leaf"                     ? leafName(c.input)
                                              : pathLanguage(c.input);
        EXPECT_EQ(got, c.expected) << c.function << ": " << c.input.toStdString();
    }
}

class LanguageDetectionTest : public soundtest::SampleTree { };

TEST_F(LanguageDetectionTest, FromSamplesUnlessTheFolderNamesALanguage)
{
    // Voz Latina has three Spanish cue words and is taken as Spanish; Dos has only two and stays
    // English. Stock/French holds English words, yet its folder name decides before any recording
    // is looked at.
    guides({ "Voz Latina/Coro.wav", "Voz Latina/Verso.wav", "Voz Latina/Puente.wav", "Dos/Coro.wav", "Dos/Verso.wav",
        "Stock/French/MAIN/Chorus.wav", "Stock/French/MAIN/Verse.wav", "Stock/French/MAIN/Bridge.wav", "Mix/Final.wav",
        "Mix/Suave.wav", "Mix/Pausa.wav" });
    const auto pack = GuidePack::init(guideSamples());
    // Fatal, because the pack is dereferenced in every check below.
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->familyLanguage("Voz Latina"), "es");
    // Families are looked up without regard to letter case.
    EXPECT_EQ(pack->familyLanguage("voz latina"), "es");
    EXPECT_EQ(pack->familyLanguage("Dos"), "en");
    EXPECT_EQ(pack->familyLanguage("Stock/French"), "fr");
    // A tie between es and pt goes to the first language walked.
    EXPECT_EQ(pack->familyLanguage("Mix"), "es");
    // So a Spanish-speaking family finds "CORO" when asked for CHORUS.
    EXPECT_EQ(pack->sampleURL("Chorus", "Voz Latina"), guide("Voz Latina/Coro.wav"));
}

} // namespace
