// Finding spoken cue names in a recogniser's words: one table of scripted tokens.
#include "sound/GuideSpeechCues.h"

#include <gtest/gtest.h>

namespace {

using namespace GuideSpeechCues;

// Start times are given by hand here, for the cases where the spacing or the order of the words
// decides the result.
std::vector<SpokenToken> tokens(std::initializer_list<std::pair<const char*, double>> words)
{
    std::vector<SpokenToken> out;
    for (const auto& [text, start] : words)
        out.push_back({ QString::fromUtf8(text), start });
    return out;
}

// Start times run 1.0, 1.5, 2.0 and so on, so an expected time tells which word matched: 2.0 is
// the third word. Words that get skipped still take up their half second.
std::vector<SpokenToken> said(std::initializer_list<const char*> words)
{
    std::vector<SpokenToken> out;
    double t = 1.0;
    for (const char* w : words) {
        out.push_back({ QString::fromUtf8(w), t });
        t += 0.5;
    }
    return out;
}

QSet<QString> names(std::initializer_list<const char*> list)
{
    QSet<QString> out;
    for (const char* n : list)
        out.insert(QString::fromUtf8(n));
    return out;
}

TEST(SpokenCueMatching, Table)
{
    // VERSE stands beside VERSE 2 so that a match on the first word alone would show as a wrong
    // name. THREE and COUNTIN 4/4 are allowed names too, so when they stay out it is the numbers
    // switch that stops them, not a missing name.
    const QSet<QString> common = names({ "CHORUS", "VERSE 2", "VERSE", "BRIDGE", "PRE CHORUS", "THREE", "COUNTIN 4/4", "DRUMS IN" });
    struct Case {
        const char* what;
        std::vector<SpokenToken> tokens;
        QSet<QString> names;
        bool numbers;
        const char* language;
        double minGap;
        std::vector<TimedName> expected;
    };
    // In the minGap case the chorus is heard at 10, 12 and 14.5 with a gap of 3. The last lies 4.5
    // after the kept one but only 2.5 after the dropped one, and it is still dropped: the gap runs
    // from the previous hearing, not from the last cue kept. A gap of exactly 3 is enough to keep
    // a repeat.
    const std::vector<Case> cases {
        { "two words make one name at the first word's time; scanning goes on after them",
            said({ "pre", "chorus", "chorus" }), names({ "PRE CHORUS", "CHORUS" }), false, "en", 0,
            { { "PRE CHORUS", 1.0 }, { "CHORUS", 2.0 } } },
        { "a number word becomes its digit", said({ "verse", "two" }), common, false, "en", 3, { { "VERSE 2", 1.0 } } },
        { "a spoken digit the same", said({ "verse", "2" }), common, false, "en", 3, { { "VERSE 2", 1.0 } } },
        { "punctuation vanishes from the key", said({ "Chorus," }), common, false, "en", 3, { { "CHORUS", 1.0 } } },
        { "count words and count-ins stay out with numbers off", said({ "three", "countin", "4/4", "3" }), common, false, "en", 3, {} },
        { "a count word with numbers on", said({ "three" }), common, true, "en", 3, { { "THREE", 1.0 } } },
        { "fixed misspelling, allowed", said({ "Acapela" }), names({ "ACAPELLA" }), false, "en", 3, { { "ACAPELLA", 1.0 } } },
        { "fixed misspelling, not allowed", said({ "Acapela" }), names({ "CHORUS" }), false, "en", 3, {} },
        { "the guide's language: es", said({ "coro" }), common, false, "es", 3, { { "CHORUS", 1.0 } } },
        { "es: a numbered word pair holds a digit, so only its first word matches", said({ "verso", "dos" }), common, false, "es",
            3, { { "VERSE", 1.0 } } },
        { "es: a number alone is nothing", said({ "dos" }), common, false, "es", 3, {} },
        { "English words are not Spanish", said({ "coro" }), common, false, "en", 3, {} },
        { "one letter missing in a long word", said({ "Brige" }), common, false, "en", 3, { { "BRIDGE", 1.0 } } },
        { "a 4-character key is never matched fuzzily", said({ "vamb" }), names({ "VAMP" }), false, "en", 3, {} },
        { "one edit from two candidates is nothing", said({ "bassa" }), names({ "BASSO", "BASSI" }), false, "en", 3, {} },
        { "repeats within minGap keep only the first of the run",
            tokens({ { "Chorus", 10.0 }, { "Chorus", 12.0 }, { "Chorus", 14.5 } }), common, false, "en", 3, { { "CHORUS", 10.0 } } },
        { "a repeat 3 s later is kept", tokens({ { "Chorus", 10.0 }, { "Chorus", 13.0 } }), common, false, "en", 3,
            { { "CHORUS", 10.0 }, { "CHORUS", 13.0 } } },
        { "empty and punctuation-only tokens are skipped", said({ "", "...", "bridge" }), common, false, "en", 3, { { "BRIDGE", 2.0 } } },
        { "no tokens", {}, common, false, "en", 3, {} },
        { "no names", said({ "chorus" }), {}, false, "en", 3, {} },
        { "a three-word key with a digit is not fuzzy, the single words after it still may be", said({ "brige", "2", "chous" }),
            names({ "BRIDGE 2", "CHORUS" }), false, "en", 3, { { "CHORUS", 2.0 } } },
        { "results come in time order", tokens({ { "bridge", 5.0 }, { "chorus", 1.0 } }), common, false, "en", 3,
            { { "CHORUS", 1.0 }, { "BRIDGE", 5.0 } } },
    };
    // Times are compared exactly, which works because a cue carries the start of its first token
    // unchanged. The order counts as well, since the vectors are compared element by element.
    for (const Case& c : cases)
        EXPECT_EQ(matchCues(c.tokens, c.names, c.numbers, QString::fromLatin1(c.language), c.minGap), c.expected) << c.what;
}

TEST(SpokenCueMatching, FuzzyNameAmbiguity)
{
    // Keys are names without spaces or punctuation, values the names as they are shown. Candidates
    // are passed as keys, and the answer comes back as a value.
    const QHash<QString, QString> map { { "BRIDGE", "BRIDGE" }, { "BRIDGE2", "BRIDGE 2" }, { "BASSO", "BASSO" }, { "BASSI", "BASSI" } };
    // BRIGE is one insertion away from BRIDGE. Listing that candidate twice must not count as a
    // tie between two names.
    EXPECT_EQ(fuzzyName("BRIGE", { "BRIDGE", "BRIDGE" }, map), QString("BRIDGE")) << "the same candidate twice";
    // BASSA is one substitution away from both, so either choice would be a guess and the result
    // is nothing.
    EXPECT_EQ(fuzzyName("BASSA", { "BASSO", "BASSI" }, map), std::nullopt);
    // The word has 8 characters. BRIDGE has 6 and is passed over, while BRIDGE2 has 7 and is
    // reached by dropping the X; the answer is the shown name with its space.
    EXPECT_EQ(fuzzyName("BRIDGEX2", { "BRIDGE", "BRIDGE2" }, map), QString("BRIDGE 2")) << "a length two apart is skipped";
    // Four characters against six: the word is both too short for fuzzy matching and two away in
    // length.
    EXPECT_EQ(fuzzyName("BRIG", { "BRIDGE" }, map), std::nullopt);
}

TEST(SpokenCueMatching, KeysAndDistance)
{
    // Only the hyphen and the exclamation mark go. Case and the umlaut stay, so folding case is
    // not this function's work.
    EXPECT_EQ(alphanumerics(QStringLiteral("Über-2!")), QStringLiteral("Über2"));
    // The long-vowel mark counts as a letter and has to survive; a filter for ASCII letters would
    // leave only the 2.
    EXPECT_EQ(alphanumerics(QStringLiteral("コーラス 2")), QStringLiteral("コーラス2"));
    struct Case {
        const char* a;
        const char* b;
        int distance;
    };
    // KITTEN to SITTING takes three edits: K to S, E to I, and a G added. The umlaut pair shows
    // that characters are compared, not UTF-8 bytes, which would give 2.
    for (const Case& c : std::vector<Case> { { "", "", 0 }, { "BRIGE", "BRIDGE", 1 }, { "KITTEN", "SITTING", 3 }, { "", "ABC", 3 },
             { "ÜBER", "UBER", 1 } })
        EXPECT_EQ(editDistance(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.distance) << c.a << " / " << c.b;
}

} // namespace
