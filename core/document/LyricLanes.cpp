/*
 * Turns chart text into the single string a lyric lane holds, and reduces lane names to a form
 * that can be compared. lyricLaneText sorts the chart's lines into blocks, one per heading, and
 * passes them to encodeLyricLane, which joins them with backslashes and asks lyricLineSection for
 * the marker of each block. lyricLaneKey stands apart and works on track names.
 */
#include "document/LyricLanes.h"

#include "document/SectionKinds.h"
#include "foundation/Text.h"

#include <QRegularExpression>

namespace TemplateSongBuilder {

namespace {
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression& bracketed()
{
    static const QRegularExpression re(QStringLiteral("\\[[^\\]]*\\]"), kUnicode);
    return re;
}
} // namespace

// The cuts come first, so flags and tags never reach the marker: "> Chorus +LOOP:2 {x}" is cut to
// "> Chorus", loses its leading mark and goes on as "CHORUS". Asterisks go before the leading mark
// is looked for, so "**> Chorus**" ends the same way.
std::optional<QString> lyricLineSection(const QString& heading)
{
    static const QRegularExpression braces(QStringLiteral("\\{[^}]*\\}"), kUnicode);
    static const QRegularExpression leadingMark(QStringLiteral("^\\s*>\\s*"), kUnicode);
    QString text = heading;
    if (qsizetype brace = text.indexOf(QLatin1Char('{')); brace >= 0)
        text.truncate(brace);
    if (qsizetype flag = text.indexOf(QStringLiteral(" +")); flag >= 0)
        text.truncate(flag);
    if (qsizetype jump = text.indexOf(QStringLiteral(">>>")); jump >= 0)
        text.truncate(jump);
    text = tressom::trimSpacesTabs(text);
    text.remove(braces);
    text.remove(QLatin1Char('*'));
    text.remove(leadingMark);
    text = tressom::trimSpacesTabs(text).toUpper();
    if (text.isEmpty())
        return std::nullopt;
    return QStringLiteral("**") + normalizedCueName(text) + QStringLiteral("**");
}

// A block without lines is dropped along with its heading. Lines "a" and "b" under the marker
// "**VERSE**" give "**VERSE**\a\b"; a heading that names no section just leaves the marker out.
QString encodeLyricLane(const std::vector<LyricBlock>& blocks)
{
    QStringList parts;
    for (const LyricBlock& block : blocks) {
        if (block.lines.isEmpty())
            continue;
        QStringList items;
        if (std::optional<QString> marker = lyricLineSection(block.heading))
            items << *marker;
        items << block.lines;
        parts << items.join(QLatin1Char('\\'));
    }
    return parts.join(QStringLiteral("\\\\"));
}

QString lyricLaneText(const QString& chartText, LoopLyrics::ChartContent content)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"), kUnicode);
    static const QRegularExpression chord(QStringLiteral("\\[([^\\]]*)\\]"), kUnicode);
    static const QRegularExpression spaces(QStringLiteral("\\s+"), kUnicode);

    // Starting with one block keeps blocks.back() valid and takes the lines that stand before the
    // first heading; its empty heading yields no marker.
    std::vector<LyricBlock> blocks(1);
    // CR LF splits twice and leaves an empty line between, which is skipped below like any blank
    // one.
    for (const QString& raw : chartText.split(lineBreak)) {
        const QString line = tressom::trimSpacesTabs(raw);
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('{')) && line.endsWith(QLatin1Char('}')) && line.size() >= 2) {
            const QString heading = tressom::trimSpacesTabs(line.mid(1, line.size() - 2));
            // A heading that follows another with no lines between replaces it, so only the last
            // of them is shown.
            if (!blocks.back().lines.isEmpty())
                blocks.push_back({ heading, {} });
            else
                blocks.back().heading = heading;
            continue;
        }
        QString shown;
        switch (content) {
        case LoopLyrics::ChartContent::lyrics:
            shown = line;
            shown.remove(bracketed());
            // Taking a chord out can leave two spaces: "Hold [G] on" would otherwise read "Hold
            // on".
            shown.replace(spaces, QStringLiteral(" "));
            shown = tressom::trimSpacesTabs(shown);
            break;
        case LoopLyrics::ChartContent::chords: {
            QStringList names;
            // "[G]Amazing [C]grace" gives "G C"; a line without chords gives an empty string and
            // is not added.
            for (auto it = chord.globalMatch(line); it.hasNext();)
                names << it.next().captured(1);
            shown = names.join(QLatin1Char(' '));
            break;
        }
        case LoopLyrics::ChartContent::both:
            shown = line;
            break;
        }
        if (!shown.isEmpty())
            blocks.back().lines << shown;
    }
    return encodeLyricLane(blocks);
}

QString lyricLaneKey(const QString& name)
{
    QString key = name;
    key.remove(bracketed());
    key.remove(QStringLiteral("+LYRICS"), Qt::CaseInsensitive);
    // Trimmed last, since the removals above can leave spaces at either end.
    return tressom::trimSpacesTabs(key).toLower();
}

} // namespace TemplateSongBuilder
