#pragma once
// Text rules shared by every reader: trimming of spaces and tabs only, comparisons that treat
// canonically equivalent text as equal, localized standard order and Unicode scalar order.
#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

namespace tressom {

inline QString qs(const char* utf8) { return QString::fromUtf8(utf8 ? utf8 : ""); }
inline QString qs(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }
inline std::string ss(const QString& text) { return text.toStdString(); }

// Spaces (Unicode Zs) and tabs; never line breaks.
bool isSpaceOrTab(char32_t c);
QString trimSpacesTabs(const QString& text);

QString nfc(const QString& text);
// The same as QString::toLower, several times quicker on text that is plain ASCII.
QString lowered(QString text);
// Equality, prefix and containment under canonical equivalence (both sides NFC).
bool canonicallyEqual(const QString& a, const QString& b);
bool canonicalHasPrefix(const QString& text, const QString& prefix, Qt::CaseSensitivity cs = Qt::CaseSensitive);
bool canonicalContains(const QString& text, const QString& part, Qt::CaseSensitivity cs = Qt::CaseSensitive);

// Localized standard order: locale-aware, case-insensitive, digit runs by numeric value.
// Negative, zero or positive like a three-way comparison.
int localizedStandardCompare(const QString& a, const QString& b);
inline bool localizedStandardLess(const QString& a, const QString& b) { return localizedStandardCompare(a, b) < 0; }
// A collator for one sort (not to be shared across threads).
QCollator localizedCollator();
// Tests pin the collation locale; nullopt returns to the system locale. A C/POSIX locale, pinned
// or the system's, collates as en_US.
void setCollationLocale(std::optional<QLocale> locale);

// Order by Unicode scalar values (code points), not UTF-16 units.
bool unicodeScalarLess(const QString& a, const QString& b);

// Removes characters XML 1.0 cannot hold, so text set into the tree always saves parsably.
QString xmlSafe(const QString& text);

} // namespace tressom

// The key under which cue names are compared wherever they are spoken or typed. It sits with the
// text rules because the section keys of the lane code, below the speech code, use it too.
namespace GuideSpeechCues {

// The text's letters, marks and numbers (Unicode categories L, M and N), in their order.
QString alphanumerics(const QString& text);

} // namespace GuideSpeechCues
