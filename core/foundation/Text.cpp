/*
 * Trims, normalizes, compares, sorts and filters text for the rest of the program. The canonical
 * comparisons all go through nfc(), so a composed and a decomposed spelling meet in one form
 * before they are compared. Localized order takes its locale from collationLocale(), builds a
 * collator from it and compares with that. The pinned locale is the one piece of shared state
 * here, and a mutex guards it; the other functions depend on their arguments alone.
 */
#include "foundation/Text.h"

#include <algorithm>

#include <QCollator>
#include <QMutex>
#include <QStringView>

namespace tressom {

bool isSpaceOrTab(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

QString trimSpacesTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Only whole characters are dropped, and a line break stops the scan: "\t Cue \n" becomes "Cue
    // \n", since the newline shields the space before it.
    while (start < end) {
        char32_t c = text.at(start).unicode();
        qsizetype width = 1;
        if (text.at(start).isHighSurrogate() && start + 1 < end && text.at(start + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(start), text.at(start + 1));
            width = 2;
        }
        if (!isSpaceOrTab(c))
            break;
        start += width;
    }
    // Blank text has already moved start up to end, so this loop does not run and the result is
    // empty. Otherwise the bound on start keeps a pair from reaching into the part trimmed away in
    // front.
    while (end > start) {
        char32_t c = text.at(end - 1).unicode();
        qsizetype width = 1;
        if (text.at(end - 1).isLowSurrogate() && end - 2 >= start && text.at(end - 2).isHighSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(end - 2), text.at(end - 1));
            width = 2;
        }
        if (!isSpaceOrTab(c))
            break;
        end -= width;
    }
    return text.mid(start, end - start);
}

QString nfc(const QString& text)
{
    // Below U+0300 there are no combining marks, so such text is already composed.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; }))
        return text;
    return text.normalized(QString::NormalizationForm_C);
}

QString lowered(QString text)
{
    // Qt's general case mapping costs far more than the ASCII one; use it only where needed.
    const QChar* const begin = text.constData();
    const QChar* const end = begin + text.size();
    if (std::any_of(begin, end, [](QChar c) { return c.unicode() >= 0x80; }))
        return std::move(text).toLower();
    bool upper = std::any_of(begin, end, [](QChar c) { return c.unicode() >= 'A' && c.unicode() <= 'Z'; });
    if (!upper)
        return text;
    // The scans above are over before this loop writes, because detaching may move the text and
    // leave begin and end pointing at the old buffer.
    for (QChar& c : text) // detaches once
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(char16_t(c.unicode() + ('a' - 'A')));
    return text;
}

bool canonicallyEqual(const QString& a, const QString& b)
{
    // Identical code units need no normalizing. Otherwise U+00E9 and "e" followed by U+0301 differ
    // here but match below.
    if (a == b)
        return true;
    return nfc(a) == nfc(b);
}

bool canonicalHasPrefix(const QString& text, const QString& prefix, Qt::CaseSensitivity cs)
{
    // Composing comes first, so "e" is no prefix of "e" followed by U+0301: that text has become
    // the single character U+00E9.
    return nfc(text).startsWith(nfc(prefix), cs);
}

bool canonicalContains(const QString& text, const QString& part, Qt::CaseSensitivity cs)
{
    return nfc(text).contains(nfc(part), cs);
}

namespace {
QMutex collationMutex;
std::optional<QLocale> pinnedLocale;

QLocale collationLocale()
{
    QLocale locale = QLocale::system();
    {
        // The pinned locale is copied under the lock, so a change made meanwhile cannot disturb
        // the collator built from it.
        QMutexLocker lock(&collationMutex);
        if (pinnedLocale)
            locale = *pinnedLocale;
    }
    // Qt's collation ignores numeric mode under the C locale ("Cue 2" after "cue 10"): use
    // en_US there, whether the C locale is the system's or a pinned one.
    if (locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}
} // namespace

void setCollationLocale(std::optional<QLocale> locale)
{
    QMutexLocker lock(&collationMutex);
    pinnedLocale = std::move(locale);
}

QCollator localizedCollator()
{
    QCollator collator(collationLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

int localizedStandardCompare(const QString& a, const QString& b)
{
    // One collator per comparison keeps this safe from any thread.
    return localizedCollator().compare(a, b);
}

bool unicodeScalarLess(const QString& a, const QString& b)
{
    // UTF-16 units would misplace characters above U+FFFF: U+1F600 begins with unit 0xD83D and
    // would sort before U+FF5E, though its code point is larger.
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

QString xmlSafe(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        char16_t u = c.unicode();
        // A complete pair is copied whole, and ++i steps over its second half. Any surrogate that
        // gets past this test is unpaired and is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
            continue;
        }
        if (c.isSurrogate())
            continue;
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
            continue;
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        out.append(c);
    }
    return out;
}

} // namespace tressom

namespace GuideSpeechCues {

QString alphanumerics(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Going by code points keeps letters outside the 16-bit range whole. "Cue 2-B" gives "Cue2B";
    // case and composition stay as they were.
    for (const char32_t c : text.toUcs4())
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c))
            out.append(QString::fromUcs4(&c, 1));
    return out;
}

} // namespace GuideSpeechCues
