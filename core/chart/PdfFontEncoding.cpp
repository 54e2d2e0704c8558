/*
 * Turns the codes and glyph names of simple PDF fonts into Unicode text. Each encoding starts from
 * the printable ASCII codes that latinBase fills in and then lays its own upper codes on top; a
 * code left untouched stays an empty string. byName picks an encoding by its PDF name, while
 * glyphText reads a single glyph name, first by lookup and then by its hexadecimal forms. The
 * lookup data sits in function-local statics, so the first call that needs a table builds it and
 * later calls share it.
 */
#include "chart/PdfFontEncoding.h"

#include <QHash>

namespace PdfFontEncoding {

namespace {

// One row of the name list. A single UTF-16 unit is enough because the listed code points all lie
// below 0x10000; a glyph beyond that would need a surrogate pair and so a wider field.
struct Named {
    const char* name;
    char16_t unit;
};

// Glyph names of the Latin texts charts print, and of the two accidentals.
constexpr Named glyphNames[] = {
    { "space", 0x20 }, { "exclam", 0x21 }, { "quotedbl", 0x22 }, { "numbersign", 0x23 }, { "dollar", 0x24 },
    { "percent", 0x25 }, { "ampersand", 0x26 }, { "quotesingle", 0x27 }, { "parenleft", 0x28 }, { "parenright", 0x29 },
    { "asterisk", 0x2A }, { "plus", 0x2B }, { "comma", 0x2C }, { "hyphen", 0x2D }, { "period", 0x2E }, { "slash", 0x2F },
    { "zero", 0x30 }, { "one", 0x31 }, { "two", 0x32 }, { "three", 0x33 }, { "four", 0x34 }, { "five", 0x35 },
    { "six", 0x36 }, { "seven", 0x37 }, { "eight", 0x38 }, { "nine", 0x39 }, { "colon", 0x3A }, { "semicolon", 0x3B },
    { "less", 0x3C }, { "equal", 0x3D }, { "greater", 0x3E }, { "question", 0x3F }, { "at", 0x40 },
    { "bracketleft", 0x5B }, { "backslash", 0x5C }, { "bracketright", 0x5D }, { "asciicircum", 0x5E },
    { "underscore", 0x5F }, { "grave", 0x60 }, { "braceleft", 0x7B }, { "bar", 0x7C }, { "braceright", 0x7D },
    { "asciitilde", 0x7E }, { "quoteleft", 0x2018 }, { "quoteright", 0x2019 },
    { "nbspace", 0xA0 }, { "exclamdown", 0xA1 }, { "cent", 0xA2 }, { "sterling", 0xA3 }, { "currency", 0xA4 },
    { "yen", 0xA5 }, { "brokenbar", 0xA6 }, { "section", 0xA7 }, { "dieresis", 0xA8 }, { "copyright", 0xA9 },
    { "ordfeminine", 0xAA }, { "guillemotleft", 0xAB }, { "logicalnot", 0xAC }, { "registered", 0xAE },
    { "macron", 0xAF }, { "degree", 0xB0 }, { "plusminus", 0xB1 }, { "twosuperior", 0xB2 }, { "threesuperior", 0xB3 },
    { "acute", 0xB4 }, { "mu", 0xB5 }, { "paragraph", 0xB6 }, { "periodcentered", 0xB7 }, { "cedilla", 0xB8 },
    { "onesuperior", 0xB9 }, { "ordmasculine", 0xBA }, { "guillemotright", 0xBB }, { "onequarter", 0xBC },
    { "onehalf", 0xBD }, { "threequarters", 0xBE }, { "questiondown", 0xBF }, { "Agrave", 0xC0 }, { "Aacute", 0xC1 },
    { "Acircumflex", 0xC2 }, { "Atilde", 0xC3 }, { "Adieresis", 0xC4 }, { "Aring", 0xC5 }, { "AE", 0xC6 },
    { "Ccedilla", 0xC7 }, { "Egrave", 0xC8 }, { "Eacute", 0xC9 }, { "Ecircumflex", 0xCA }, { "Edieresis", 0xCB },
    { "Igrave", 0xCC }, { "Iacute", 0xCD }, { "Icircumflex", 0xCE }, { "Idieresis", 0xCF }, { "Eth", 0xD0 },
    { "Ntilde", 0xD1 }, { "Ograve", 0xD2 }, { "Oacute", 0xD3 }, { "Ocircumflex", 0xD4 }, { "Otilde", 0xD5 },
    { "Odieresis", 0xD6 }, { "multiply", 0xD7 }, { "Oslash", 0xD8 }, { "Ugrave", 0xD9 }, { "Uacute", 0xDA },
    { "Ucircumflex", 0xDB }, { "Udieresis", 0xDC }, { "Yacute", 0xDD }, { "Thorn", 0xDE }, { "germandbls", 0xDF },
    { "agrave", 0xE0 }, { "aacute", 0xE1 }, { "acircumflex", 0xE2 }, { "atilde", 0xE3 }, { "adieresis", 0xE4 },
    { "aring", 0xE5 }, { "ae", 0xE6 }, { "ccedilla", 0xE7 }, { "egrave", 0xE8 }, { "eacute", 0xE9 },
    { "ecircumflex", 0xEA }, { "edieresis", 0xEB }, { "igrave", 0xEC }, { "iacute", 0xED }, { "icircumflex", 0xEE },
    { "idieresis", 0xEF }, { "eth", 0xF0 }, { "ntilde", 0xF1 }, { "ograve", 0xF2 }, { "oacute", 0xF3 },
    { "ocircumflex", 0xF4 }, { "otilde", 0xF5 }, { "odieresis", 0xF6 }, { "divide", 0xF7 }, { "oslash", 0xF8 },
    { "ugrave", 0xF9 }, { "uacute", 0xFA }, { "ucircumflex", 0xFB }, { "udieresis", 0xFC }, { "yacute", 0xFD },
    { "thorn", 0xFE }, { "ydieresis", 0xFF }, { "Euro", 0x20AC }, { "quotesinglbase", 0x201A }, { "florin", 0x0192 },
    { "quotedblbase", 0x201E }, { "ellipsis", 0x2026 }, { "dagger", 0x2020 }, { "daggerdbl", 0x2021 },
    { "circumflex", 0x02C6 }, { "perthousand", 0x2030 }, { "Scaron", 0x0160 }, { "guilsinglleft", 0x2039 },
    { "OE", 0x0152 }, { "Zcaron", 0x017D }, { "quotedblleft", 0x201C }, { "quotedblright", 0x201D },
    { "bullet", 0x2022 }, { "endash", 0x2013 }, { "emdash", 0x2014 }, { "tilde", 0x02DC }, { "trademark", 0x2122 },
    { "scaron", 0x0161 }, { "guilsinglright", 0x203A }, { "oe", 0x0153 }, { "zcaron", 0x017E }, { "Ydieresis", 0x0178 },
    { "fi", 0xFB01 }, { "fl", 0xFB02 }, { "dotlessi", 0x0131 }, { "Lslash", 0x0141 }, { "lslash", 0x0142 },
    { "fraction", 0x2044 }, { "breve", 0x02D8 }, { "dotaccent", 0x02D9 }, { "ring", 0x02DA }, { "hungarumlaut", 0x02DD },
    { "ogonek", 0x02DB }, { "caron", 0x02C7 }, { "minus", 0x2212 }, { "notequal", 0x2260 }, { "infinity", 0x221E },
    { "lessequal", 0x2264 }, { "greaterequal", 0x2265 }, { "partialdiff", 0x2202 }, { "summation", 0x2211 },
    { "product", 0x220F }, { "pi", 0x03C0 }, { "integral", 0x222B }, { "Omega", 0x2126 }, { "radical", 0x221A },
    { "approxequal", 0x2248 }, { "Delta", 0x2206 }, { "lozenge", 0x25CA }, { "apple", 0xF8FF },
    { "musicsharpsign", 0x266F }, { "musicflatsign", 0x266D },
};

// The lookup behind glyphText. Keys are case-sensitive, which keeps "eacute" (0xE9) and "Eacute"
// (0xC9) apart.
const QHash<QString, QString>& names()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const Named& n : glyphNames)
            t.insert(QString::fromLatin1(n.name), QString(QChar(n.unit)));
        // A basic letter is its own glyph name, so glyphNames leaves letters out and these two
        // loops add them: "A" maps to "A".
        for (char c = 'A'; c <= 'Z'; ++c)
            t.insert(QString(QLatin1Char(c)), QString(QLatin1Char(c)));
        for (char c = 'a'; c <= 'z'; ++c)
            t.insert(QString(QLatin1Char(c)), QString(QLatin1Char(c)));
        return t;
    }();
    return table;
}

// Maps 0x20 to 0x7E to themselves; the control codes and 0x7F stay empty. The result is returned
// by value, so each encoding can change its own copy, as standard() does with the quotes.
Table latinBase()
{
    Table t;
    for (int c = 0x20; c < 0x7F; ++c)
        t[size_t(c)] = QString(QChar(char16_t(c)));
    return t;
}

} // namespace

const Table& winAnsi()
{
    static const Table table = [] {
        // Codes 0x80 to 0x9F, where this encoding departs from Latin-1. The index is the code
        // minus 0x80, so 0x80 reads high[0] and gives the euro sign 0x20AC. A zero marks an
        // undefined code: 0x81 reads high[1] and stays empty.
        static constexpr char16_t high[32] = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
            0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
            0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178 };
        Table t = latinBase();
        // Zeros must be skipped: a string holding one NUL character is not empty, so the code
        // would no longer count as undefined.
        for (int c = 0x80; c < 0xA0; ++c)
            if (high[c - 0x80])
                t[size_t(c)] = QString(QChar(high[c - 0x80]));
        // From 0xA0 up, code and Unicode value are the same number: 0xE9 is the small e with
        // acute.
        for (int c = 0xA0; c <= 0xFF; ++c)
            t[size_t(c)] = QString(QChar(char16_t(c)));
        return t;
    }();
    return table;
}

const Table& macRoman()
{
    static const Table table = [] {
        // The whole upper half, sixteen codes to a row, with the row's first code in the comment
        // at its end. Position is the only link to the code, so an entry added or dropped shifts
        // those after it. Code 0x8E is entry 14 of the first row, 0xE9; the zero at 0xF0 leaves
        // that code undefined.
        static constexpr char16_t high[128] = {
            0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8, // 80
            0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC, // 90
            0x2020, 0xB0, 0xA2, 0xA3, 0xA7, 0x2022, 0xB6, 0xDF, 0xAE, 0xA9, 0x2122, 0xB4, 0xA8, 0x2260, 0xC6, 0xD8, // A0
            0x221E, 0xB1, 0x2264, 0x2265, 0xA5, 0xB5, 0x2202, 0x2211, 0x220F, 0x3C0, 0x222B, 0xAA, 0xBA, 0x2126, 0xE6, 0xF8, // B0
            0xBF, 0xA1, 0xAC, 0x221A, 0x192, 0x2248, 0x2206, 0xAB, 0xBB, 0x2026, 0xA0, 0xC0, 0xC3, 0xD5, 0x152, 0x153, // C0
            0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0xF7, 0x25CA, 0xFF, 0x178, 0x2044, 0xA4, 0x2039, 0x203A, 0xFB01, 0xFB02, // D0
            0x2021, 0xB7, 0x201A, 0x201E, 0x2030, 0xC2, 0xCA, 0xC1, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xD3, 0xD4, // E0
            0, 0xD2, 0xDA, 0xDB, 0xD9, 0x131, 0x2C6, 0x2DC, 0xAF, 0x2D8, 0x2D9, 0x2DA, 0xB8, 0x2DD, 0x2DB, 0x2C7, // F0
        };
        Table t = latinBase();
        for (int c = 0x80; c <= 0xFF; ++c)
            if (high[c - 0x80])
                t[size_t(c)] = QString(QChar(high[c - 0x80]));
        return t;
    }();
    return table;
}

const Table& standard()
{
    static const Table table = [] {
        Table t = latinBase();
        // Here the two ASCII quote codes show curly quotes. The straight quote and the grave
        // accent they displace come back at 0xA9 and 0xC1 in the list below.
        t[0x27] = QString(QChar(0x2019));
        t[0x60] = QString(QChar(0x2018));
        // Pairs of code and Unicode unit, as this upper half has many gaps. A code not listed,
        // such as 0xB0, stays empty; 0xAE gives the "fi" ligature 0xFB01.
        static constexpr std::pair<int, char16_t> high[] = { { 0xA1, 0xA1 }, { 0xA2, 0xA2 }, { 0xA3, 0xA3 }, { 0xA4, 0x2044 },
            { 0xA5, 0xA5 }, { 0xA6, 0x192 }, { 0xA7, 0xA7 }, { 0xA8, 0xA4 }, { 0xA9, 0x27 }, { 0xAA, 0x201C }, { 0xAB, 0xAB },
            { 0xAC, 0x2039 }, { 0xAD, 0x203A }, { 0xAE, 0xFB01 }, { 0xAF, 0xFB02 }, { 0xB1, 0x2013 }, { 0xB2, 0x2020 },
            { 0xB3, 0x2021 }, { 0xB4, 0xB7 }, { 0xB6, 0xB6 }, { 0xB7, 0x2022 }, { 0xB8, 0x201A }, { 0xB9, 0x201E },
            { 0xBA, 0x201D }, { 0xBB, 0xBB }, { 0xBC, 0x2026 }, { 0xBD, 0x2030 }, { 0xBF, 0xBF }, { 0xC1, 0x60 }, { 0xC2, 0xB4 },
            { 0xC3, 0x2C6 }, { 0xC4, 0x2DC }, { 0xC5, 0xAF }, { 0xC6, 0x2D8 }, { 0xC7, 0x2D9 }, { 0xC8, 0xA8 }, { 0xCA, 0x2DA },
            { 0xCB, 0xB8 }, { 0xCD, 0x2DD }, { 0xCE, 0x2DB }, { 0xCF, 0x2C7 }, { 0xD0, 0x2014 }, { 0xE1, 0xC6 }, { 0xE3, 0xAA },
            { 0xE8, 0x141 }, { 0xE9, 0xD8 }, { 0xEA, 0x152 }, { 0xEB, 0xBA }, { 0xF1, 0xE6 }, { 0xF5, 0x131 }, { 0xF8, 0x142 },
            { 0xF9, 0xF8 }, { 0xFA, 0x153 }, { 0xFB, 0xDF } };
        for (const auto& [code, unit] : high)
            t[size_t(code)] = QString(QChar(unit));
        return t;
    }();
    return table;
}

// A leading "/" is tolerated and the rest must match exactly, case included. Null means an unknown
// name, so callers test it first. The pointer leads to the shared static table, which the caller
// does not own.
const Table* byName(std::string_view name)
{
    if (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    if (name == "WinAnsiEncoding")
        return &winAnsi();
    if (name == "MacRomanEncoding")
        return &macRoman();
    if (name == "StandardEncoding")
        return &standard();
    return nullptr;
}

// The name list is asked before the hexadecimal forms, and both see the name without its slash and
// suffix: "/eacute.alt" is looked up as "eacute" and gives 0xE9.
std::optional<QString> glyphText(std::string_view glyphName)
{
    if (!glyphName.empty() && glyphName.front() == '/')
        glyphName.remove_prefix(1);
    // "a.sc", "eacute.alt": the part before the first period names the glyph.
    if (const size_t dot = glyphName.find('.'); dot != std::string_view::npos && dot > 0)
        glyphName = glyphName.substr(0, dot);
    // A period in first place cuts nothing off, so ".notdef" gets here whole and ends as nothing.
    // The name is empty for "" and "/". The limit of 64 still admits a "uni" name of 15 groups, 63
    // characters long.
    if (glyphName.empty() || glyphName.size() > 64)
        return std::nullopt;
    const QString name = QString::fromLatin1(glyphName.data(), qsizetype(glyphName.size()));
    if (const auto it = names().constFind(name); it != names().constEnd())
        return *it;
    // A failed conversion also writes to out, setting it to 0, so the returned flag decides and
    // not the number.
    const auto hexValue = [](const QString& digits, uint& out) {
        bool ok = false;
        out = digits.toUInt(&ok, 16);
        return ok;
    };
    uint value = 0;
    // "uni00E9" (one or more four-digit groups), "u1D11E" (four to six digits).
    if (name.startsWith(QLatin1String("uni")) && name.size() >= 7 && (name.size() - 3) % 4 == 0) {
        QString text;
        // Starts behind "uni" and takes four digits a step: "uni00E900E8" gives two characters,
        // 0xE9 and 0xE8.
        for (qsizetype i = 3; i < name.size(); i += 4) {
            // A group becomes one UTF-16 unit, and half a surrogate pair is no character. One bad
            // group rejects the whole name, so no partial text gets out.
            if (!hexValue(name.mid(i, 4), value) || (value >= 0xD800 && value <= 0xDFFF))
                return std::nullopt;
            text += QChar(char16_t(value));
        }
        return text;
    }
    // Five to seven characters are the "u" and four to six digits. Six digits can reach 0xFFFFFF,
    // hence the check against 0x10FFFF, the last Unicode code point.
    if (name.startsWith(QLatin1Char('u')) && name.size() >= 5 && name.size() <= 7 && hexValue(name.mid(1), value)
        && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
        const char32_t scalar = value;
        // Values above 0xFFFF need two UTF-16 units, which a single QChar cannot hold: "u1D11E"
        // becomes the pair 0xD834, 0xDD1E.
        return QString::fromUcs4(&scalar, 1);
    }
    return std::nullopt;
}

} // namespace PdfFontEncoding
