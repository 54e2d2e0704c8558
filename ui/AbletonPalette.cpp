/*
 * Turns a palette index or a typed hex text into a QColor, and a MIDI note number into its name.
 * Both colour routes end in fromValue, which takes one packed number, while the table keeps its
 * entries as text that is parsed on each lookup. The table is built on first use and not changed
 * afterwards, so callers may hold on to the reference.
 */
#include "AbletonPalette.h"

namespace AbletonPalette {

namespace {

QColor fromValue(uint32_t v)
{
    // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0xFD95A7 gives 253, 149 and 167,
    // each divided by 255.
    return QColor::fromRgbF(float(((v >> 16) & 0xFF) / 255.0), float(((v >> 8) & 0xFF) / 255.0),
        float((v & 0xFF) / 255.0), 1.0f);
}

bool isBlankOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

} // namespace

const QStringList& hexColors()
{
    static const QStringList colors {
        "FD95A7", "FDA43A", "CB9834", "F7F384", "C0F932", "32FD42", "39FDAA", "65FEE8", "8DC6FD", "5682E1",
        "93A9FC", "D670E2", "E3569F", "FFFFFF", "FC393D", "F46C20", "98714E", "FEEE4A", "8BFD70", "44C121",
        "1EBEAF", "31E9FD", "22A5EB", "127EBE", "8870E1", "B579C4", "FD42D2", "D0D0D0", "E0685D", "FDA378",
        "D2AC75", "EDFEB2", "D2E39C", "BACF79", "9CC38F", "D5FDE2", "CEF1F8", "B9C2E2", "CDBCE3", "AE9AE3",
        "E5DCE1", "A9A9A9", "C5928C", "B68259", "98836B", "BFB96E", "A6BC25", "7EAF52", "8AC2BA", "9CB3C3",
        "86A5C1", "8494CA", "A596B4", "BEA0BD", "BB7296", "7B7B7B", "AD3436", "A75135", "714F42", "DAC229",
        "85952B", "559E38", "1B9B8E", "266383", "1B3393", "3154A0", "624EAB", "A24EAB", "CA326E", "3C3C3C",
    };
    return colors;
}

QColor color(int index)
{
    if (index < 0)
        return QColor(Qt::gray);
    const QStringList& all = hexColors();
    const int at = std::min(index, int(all.size()) - 1);
    return fromValue(all.at(at).toUInt(nullptr, 16));
}

std::optional<QColor> colorFromHex(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // A text of blanks alone ends with start equal to end; the empty view left over then fails the
    // length check.
    while (start < end && isBlankOrTab(text.at(start)))
        ++start;
    while (end > start && isBlankOrTab(text.at(end - 1)))
        --end;
    QStringView digits = QStringView(text).mid(start, end - start);
    if (digits.startsWith(QLatin1Char('#')))
        digits = digits.mid(1);
    // Measured after one "#" is gone: "##12345" still has six characters here, and its second "#"
    // fails the digit check.
    if (digits.size() != 6)
        return std::nullopt;
    // Length alone is not enough: "+12345" must stop here, before toUInt can read the sign as part
    // of a number.
    for (QChar c : digits) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex)
            return std::nullopt;
    }
    return fromValue(digits.toUInt(nullptr, 16));
}

QString noteName(int note)
{
    static const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    int pitch = note % 12;
    if (pitch < 0)
        pitch += 12;
    // Integer division drops the pitch: note 61 has pitch 1 and octave 61 / 12 - 2 = 3, so "C#3";
    // note 0 is "C-2".
    const int octave = note / 12 - 2;
    return QString::fromLatin1(names[pitch]) + QString::number(octave);
}

} // namespace AbletonPalette
