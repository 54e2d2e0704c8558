/*
 * Turns chart text into named sections in one pass: the text is split into lines, each line is
 * trimmed, and a brace header closes the running section and opens the next. Every other line goes
 * to the open section twice, as written and through plainText.
 */
#include "lanes/LyricsChart.h"

#include "foundation/Text.h"

#include <QRegularExpression>
#include <QStringList>

namespace LyricsChart {

namespace {

bool isNewline(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Windows charts end their lines with "\r\n": one break, not two.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isNewline(text.at(i)))
            continue;
        lines.append(text.mid(start, i - start));
        if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // The rest after the last break is added even when empty, so "{A}\nx\n" gives section A the
    // line x and then a blank one.
    lines.append(text.mid(start));
    return lines;
}

bool isHeader(const QString& line)
{
    return line.size() >= 2 && line.startsWith(QLatin1Char('{')) && line.endsWith(QLatin1Char('}'));
}

} // namespace

QString plainText(const QString& line)
{
    static const QRegularExpression chord(QStringLiteral("\\[[^\\]]*\\]"));
    static const QRegularExpression blanks(QStringLiteral("\\s{2,}"), QRegularExpression::UseUnicodePropertiesOption);
    QString plain = line;
    plain.remove(chord);
    // Must follow the chord removal, which can leave two spaces side by side: "Amazing [C] grace"
    // becomes "Amazing  grace", then "Amazing grace".
    plain.replace(blanks, QStringLiteral(" "));
    return tressom::trimSpacesTabs(plain);
}

std::vector<Section> parse(const QString& text)
{
    std::vector<Section> sections;
    Section current;
    bool open = false;
    // Runs before each header and once after the loop, or the last section would be lost. An empty
    // header still opens a section, so its lines are dropped here with it and not added to the one
    // before.
    auto close = [&] {
        if (open && !current.name.isEmpty())
            sections.push_back(std::move(current));
        current = Section {};
        open = false;
    };
    for (const QString& raw : splitLines(text)) {
        const QString line = tressom::trimSpacesTabs(raw);
        if (isHeader(line)) {
            close();
            current.name = tressom::trimSpacesTabs(line.mid(1, line.size() - 2));
            open = true;
        } else if (!open) {
            continue;
        } else if (line.isEmpty()) {
            current.lines.push_back(Line {});
        } else {
            current.lines.push_back(Line { line, plainText(line) });
        }
    }
    close();
    return sections;
}

} // namespace LyricsChart
