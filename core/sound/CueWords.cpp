/*
 * Translates cue words from English into three other languages and recognises a family's language
 * by the same words. One constant table feeds the per-language map and the set of English words,
 * and the map in turn feeds the lookup keys for detection; each is built once, on first use, and
 * only read afterwards. The canonical name of a sample joins the two sides: its voice part selects
 * the language, and its cue part is brought to an English table word where possible and then
 * translated.
 */
#include "sound/CueWords.h"

#include "foundation/Text.h"
#include "sound/GuideSampleLibrary.h"

#include <array>
#include <mutex>

namespace GuidePack {

namespace {

// The words are UTF-8 text with accents, so they have to be read with fromUtf8.
struct Row {
    const char* english;
    const char* es;
    const char* fr;
    const char* pt;
};

// nullptr: the language has no word for it.
constexpr std::array<Row, 40> rows { {
    { "CHORUS", "CORO", "REFRAIN", "REFRÃO" },
    { "VERSE", "VERSO", "COUPLET", "VERSO" },
    { "BRIDGE", "PUENTE", "PONT", "PONTE" },
    { "PRE-CHORUS", "PRE CORO", "PRÉ-REFRAIN", "PRÉ-REFRÃO" },
    { "POST-CHORUS", "POST-CORO", "POST-REFRAIN", "PÓS-REFRÃO" },
    { "INTERLUDE", "INTERLUDIO", nullptr, "INTERLÚDIO" },
    { "TAG", "REPETIR", nullptr, "REPETE" },
    { "ACAPELLA", "ACAPELA", "A CAPPELLA", "A CAPELA" },
    { "EXHORTATION", "EXHORTACIÓN", nullptr, "ADMINISTRAÇÃO" },
    { "ENDING", "FINAL", "FINALE", "FINAL" },
    { "BIG ENDING", "FINAL GRANDE", nullptr, "FIRMATA" },
    { "BREAKDOWN", "BAJAR INTENSIDAD", nullptr, "GRANDE PAUSA" },
    { "BUILD", "SUBIR INTENSIDAD", nullptr, "CRESCI" },
    { "DRUMS", "BATERÍA", "BATTERIE", "BATERIA" },
    { "DRUMS IN", "ENTRA BATERÍA", "BATTERIE IN", "ENTRA A BATERIA" },
    { "BASS", "BAJO", nullptr, "BAIXO" },
    { "GUITAR", "GUITARRA", "GUITARE", "GUITARRA" },
    { "KEYS", "TECLADOS", "CLAVIER", "TECLAS" },
    { "HITS", "PULSOS", "ACCENT", "ATAQUE" },
    { "HOLD", "SOSTENER", "TENIR", "SEGURA" },
    { "SOFTLY", "SUAVE", nullptr, "SUAVE" },
    { "ALL IN", "TODA LA BANDA", nullptr, "TODA A BANDA" },
    { "BREAK", "PAUSA", "PAUSE", "PAUSA" },
    { "KEY CHANGE UP", "SUBE TONO", nullptr, "SOBE O TOM" },
    { "KEY CHANGE DOWN", "BAJA TONO", nullptr, "DESCE O TOM" },
    { "LAST TIME", "ÚLTIMA VEZ", nullptr, "ÚLTIMA VEZ" },
    { "ONE", "UNO", "UN", "UM" },
    { "TWO", "DOS", "DEUX", "DOIS" },
    { "THREE", "TRES", "TROIS", "TRES" },
    { "FOUR", "CUATRO", "QUATRE", "QUATRO" },
    { "FIVE", "CINCO", "CINQ", "CINCO" },
    { "SIX", "SEIS", nullptr, "SEIS" },
    { "SEVEN", "SIETE", nullptr, nullptr },
    { "VAMP", nullptr, "TRANSITION", "RAMPA" },
    { "TURNAROUND", nullptr, "RETOUR", nullptr },
    { "REFRAIN", nullptr, "BOUCLE", "CHORO" },
    { "OUTRO", nullptr, nullptr, "SAÍDA" },
    { "SLOWLY BUILD", nullptr, nullptr, "CRESCENDO" },
    { "CHANNEL", nullptr, nullptr, "CANAL" },
    { "CLICK", nullptr, nullptr, "CLIQUE" },
} };

// The languages in the order detection walks them; the first wins a tie.
constexpr std::array<const char*, 3> languages { "es", "fr", "pt" };

// Each language's words as lookup keys, for detection.
const std::map<QString, QList<QString>>& wordKeys()
{
    static std::once_flag once;
    static std::map<QString, QList<QString>> keys;
    std::call_once(once, [] {
        for (const auto& [language, words] : cueWordTable())
            for (const QString& word : words)
                keys[language].append(normalizedKey(word));
    });
    return keys;
}

// Accepts one optional sign and then ASCII digits only; an empty text or a lone sign is no number.
// The size is not limited here.
bool isWholeNumberText(const QString& text)
{
    qsizetype i = 0;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

const CueWordTable& cueWordTable()
{
    static std::once_flag once;
    static CueWordTable table;
    std::call_once(once, [] {
        for (const Row& row : rows) {
            const QString english = QString::fromUtf8(row.english);
            // The order has to match `languages`, because one index picks both the word and its
            // language. A missing word gets no entry, so "TURNAROUND" stays English in Spanish.
            const std::array<const char*, 3> words { row.es, row.fr, row.pt };
            for (size_t i = 0; i < words.size(); ++i)
                if (words[i])
                    table[QString::fromLatin1(languages[i])].insert(english, QString::fromUtf8(words[i]));
        }
    });
    return table;
}

const QSet<QString>& englishCueWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const Row& row : rows)
            set.insert(QString::fromUtf8(row.english));
        return set;
    }();
    return words;
}

const QHash<int, QString>& numberWords()
{
    static const QHash<int, QString> words { { 1, QStringLiteral("ONE") }, { 2, QStringLiteral("TWO") },
        { 3, QStringLiteral("THREE") }, { 4, QStringLiteral("FOUR") }, { 5, QStringLiteral("FIVE") }, { 6, QStringLiteral("SIX") },
        { 7, QStringLiteral("SEVEN") } };
    return words;
}

// "MultiTracks/Spanish/" gives "Spanish", while "/" has no piece and comes back unchanged.
QString leafName(const QString& path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? path : pieces.last();
}

// Only the start is compared, so "Spanish Male" counts as Spanish. Any other language, German for
// one, ends as "en", for which the word table has no entry; its cues therefore keep their English
// words.
QString pathLanguage(const QString& path)
{
    const QString leaf = leafName(path).toUpper();
    if (leaf.startsWith(QLatin1String("SPANISH")))
        return QStringLiteral("es");
    if (leaf.startsWith(QLatin1String("FRENCH")))
        return QStringLiteral("fr");
    if (leaf.startsWith(QLatin1String("PORTUG")))
        return QStringLiteral("pt");
    return QStringLiteral("en");
}

QHash<QString, QString> detectLanguages(const QHash<QString, QHash<QString, QString>>& familyLookup)
{
    QHash<QString, QString> detected;
    const auto& keys = wordKeys();
    for (auto family = familyLookup.cbegin(); family != familyLookup.cend(); ++family) {
        QString candidate;
        int best = 0;
        for (const char* language : languages) {
            int count = 0;
            // at() throws for an unknown key; it holds here because each language has at least one
            // word in the table.
            for (const QString& key : keys.at(QString::fromLatin1(language)))
                if (family.value().contains(key))
                    ++count;
            // Strictly greater, so that an equal count keeps the earlier language. Some words are
            // shared: samples named CORO, VERSO and FINAL count 3 for Spanish and 2 for
            // Portuguese. With VERSO and FINAL alone both reach 2, too few for a result.
            if (count > best) {
                best = count;
                candidate = QString::fromLatin1(language);
            }
        }
        if (best > 2)
            detected.insert(family.key(), candidate);
    }
    return detected;
}

QString translatedCueName(const QString& cue, const QString& language)
{
    const QString t = tressom::trimSpacesTabs(cue);
    // A trailing run of digits after white space is a number suffix; a number alone is none.
    qsizetype digits = t.size();
    while (digits > 0 && t.at(digits - 1).isDigit())
        --digits;
    qsizetype space = digits;
    while (space > 0 && t.at(space - 1).isSpace())
        --space;
    // For "Chorus 2" in Spanish, the digits start at 7 and the white space at 6, so "CHORUS" is
    // looked up and the result is "CORO 2". "VERSE2" has no space and "4" has no word before it;
    // both are looked up whole and stay as they are.
    const bool hasNumber = digits < t.size() && space < digits;
    const QString base = hasNumber ? t.left(space) : t;
    QString word = base.toUpper();
    if (auto table = cueWordTable().find(language); table != cueWordTable().end())
        word = table->second.value(word, word);
    return hasNumber ? word + QLatin1Char(' ') + t.mid(digits) : word;
}

// "Spanish - Coro (Chorus)" gives "SPANISH - CORO": the bracketed "Chorus" replaces "Coro" as the
// word to look up and is then translated. A name without " - " has no voice to take a language
// from and is only upper-cased.
QString canonicalSampleName(const QString& name)
{
    const qsizetype dash = name.indexOf(QLatin1String(" - "));
    if (dash < 0)
        return name.toUpper();
    const QString voice = name.left(dash).trimmed();
    QString rest = name.mid(dash + 3).trimmed();
    QString alternative;
    if (const qsizetype paren = rest.indexOf(QLatin1String(" (")); paren >= 0 && rest.endsWith(QLatin1Char(')'))) {
        // The 3 taken off are the space and the two brackets: for "Coro (Chorus)", 13 - 4 - 3 = 6
        // characters, "Chorus".
        alternative = rest.mid(paren + 2, rest.size() - paren - 3).trimmed();
        rest = rest.left(paren).trimmed();
    }
    QString word = rest;
    // The table is looked up by English words, so the bracketed text is preferred only when it is
    // one and the text before it is not.
    if (!alternative.isEmpty() && englishCueWords().contains(alternative.toUpper()) && !englishCueWords().contains(rest.toUpper()))
        word = alternative;
    if (isWholeNumberText(word)) {
        // "French - 2" becomes "TWO" and then "DEUX". Outside 1 to 7 there is no number word, and
        // the lookup would give an empty text, so "8" stays "8". A number too large for int
        // converts to 0 and is kept as text too.
        const int number = word.toInt();
        if (number >= 1 && number <= 7)
            word = numberWords().value(number);
    }
    // Brings two other spellings to the one the table uses; it has to happen before the
    // translation, which would not find them.
    if (const QString upper = word.toUpper(); upper == QLatin1String("A CAPELLA") || upper == QLatin1String("ACAPPELLA"))
        word = QStringLiteral("ACAPELLA");
    return voice.toUpper() + QStringLiteral(" - ") + translatedCueName(word, pathLanguage(voice));
}

QString canonicalSampleCue(const QString& name)
{
    const QString canonical = canonicalSampleName(name);
    const qsizetype dash = canonical.indexOf(QLatin1String(" - "));
    // Cuts at the first " - " only, so "English - Verse - Soft" gives "VERSE - SOFT".
    return dash < 0 ? canonical : canonical.mid(dash + 3);
}

} // namespace GuidePack
