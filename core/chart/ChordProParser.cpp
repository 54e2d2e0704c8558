#include "chart/ChordProParser.h"

#include "chart/ChordsOverLyricsParser.h"
#include "chart/TextChartParsers.h"

#include <algorithm>

namespace ChartParser {

namespace {

// Short forms of the block directives, by the long form's block kind.
QString blockKind(const QString& name, bool& start)
{
    static const QHash<QString, QString> shortForms { { "soc", "chorus" }, { "sov", "verse" }, { "sob", "bridge" },
        { "sot", "tab" }, { "sog", "grid" }, { "eoc", "chorus" }, { "eov", "verse" }, { "eob", "bridge" }, { "eot", "tab" },
        { "eog", "grid" } };
    if (const auto it = shortForms.find(name); it != shortForms.end()) {
        start = name.startsWith(QLatin1Char('s'));
        return *it;
    }
    if (name.startsWith(QStringLiteral("start_of_"))) {
        start = true;
        return name.mid(9);
    }
    if (name.startsWith(QStringLiteral("end_of_"))) {
        start = false;
        return name.mid(7);
    }
    return {};
}

bool isLyriclessBlock(const QString& kind)
{
    static const QSet<QString> kinds { "tab", "abc", "ly", "svg", "textblock" };
    return kinds.contains(kind);
}

// The label of a block start: label="Middle 8", or the bare value of the older form.
QString blockLabel(const QString& value)
{
    static const QRegularExpression quoted = pattern(QStringLiteral("label\\s*=\\s*\"([^\"]*)\""));
    static const QRegularExpression bare = pattern(QStringLiteral("label\\s*=\\s*(\\S+)"));
    if (const auto m = search(quoted, value); m.hasMatch())
        return trimmed(m.captured(1));
    if (const auto m = search(bare, value); m.hasMatch())
        return trimmed(m.captured(1));
    return value.contains(QLatin1Char('=')) ? QString() : trimmed(value);
}

// The number of a "Verse n" name; 0 for any other name.
int verseNumber(const QString& name)
{
    static const QRegularExpression verse = pattern(QStringLiteral("^Verse (\\d+)$"));
    const auto m = search(verse, name);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// A lyric line with inline chords, or a line of chords only written "[A] [B]".
QString lyricLine(const QString& line)
{
    const QString outside = QString(line).remove(bracketRegex());
    if (trimmed(outside).isEmpty()) {
        QStringList chords;
        for (const QString& chord : bracketedChords(line))
            chords << QLatin1Char('[') + chord + QLatin1Char(']');
        return chords.join(QLatin1Char(' '));
    }
    return collapseBlanks(line);
}

class ChordProReader {
public:
    ParsedChart read(const QStringList& lines)
    {
        chart_.format = ChartFormat::chordPro;
        for (const QString& raw : lines) {
            const QString line = trimmed(raw);
            if (const auto directive = chordProDirective(line)) {
                if (directive->name == QLatin1String("new_song") || directive->name == QLatin1String("ns")) {
                    ++songs_;
                    continue;
                }
                if (songs_ == 1)
                    apply(*directive);
                continue;
            }
            if (songs_ > 1 || line.startsWith(QLatin1Char('#')))
                continue;
            if (line.isEmpty()) {
                flushChordRow();
                if (block_.isEmpty())
                    paragraphOpen_ = false;
                continue;
            }
            if (isLyriclessBlock(block_))
                continue;
            content(raw, line);
        }
        flushChordRow();
        closePendingName();
        chart_.body = composeBody(sections_);
        chart_.arrangement = arrangement_;
        chart_.warnings = warnings_;
        if (!skippedKinds_.isEmpty())
            chart_.warnings << QStringLiteral("Skipped %1 block(s) without lyrics (%2).").arg(skippedBlocks_).arg(skippedKinds_.join(QStringLiteral(", ")));
        if (songs_ > 1)
            chart_.warnings << QStringLiteral("This file holds %1 songs; only the first").arg(songs_)
                    + (chart_.title ? QStringLiteral(", “") + *chart_.title + QStringLiteral("”,") : QString()) + QStringLiteral(" was imported.");
        return chart_;
    }

private:
    void open(const QString& name)
    {
        flushChordRow();
        closePendingName();
        sections_.append({ name, {} });
        arrangement_ << name;
        if (const int n = verseNumber(name))
            lastVerse_ = std::max(lastVerse_, n);
        for (const QString& note : waitingNotes_)
            addNote(note);
        waitingNotes_.clear();
    }

    // A section named by a comment with no lines under it is a reference to that section.
    void closePendingName()
    {
        if (!pendingName_)
            return;
        const QString name = *pendingName_;
        pendingName_.reset();
        arrangement_ << name;
        for (const QString& note : waitingNotes_)
            chart_.sectionCues.append({ name, note });
        waitingNotes_.clear();
    }

    QString numbered(const QString& base, int& count)
    {
        ++count;
        return count == 1 ? base : base + QLatin1Char(' ') + QString::number(count);
    }

    void addNote(const QString& note)
    {
        if (sections_.isEmpty()) {
            waitingNotes_ << note;
            return;
        }
        const QString& section = sections_.last().name;
        for (ChartSectionCue& cue : chart_.sectionCues)
            if (cue.section == section) {
                cue.note += QStringLiteral("; ") + note;
                return;
            }
        chart_.sectionCues.append({ section, note });
    }

    void apply(const ChordProDirective& d)
    {
        const QString& n = d.name;
        if (n == QLatin1String("title") || n == QLatin1String("t")) {
            if (!chart_.title && !d.value.isEmpty())
                chart_.title = d.value;
        } else if (n == QLatin1String("subtitle") || n == QLatin1String("st")) {
            if (!subtitle_ && !d.value.isEmpty())
                subtitle_ = d.value;
            if (!chart_.artist && subtitle_ && !artistSet_)
                chart_.artist = subtitle_;
        } else if (n == QLatin1String("artist")) {
            if (!d.value.isEmpty() && !artistSet_) {
                chart_.artist = d.value;
                artistSet_ = true;
            }
        } else if (n == QLatin1String("meta")) {
            const qsizetype space = d.value.indexOf(QLatin1Char(' '));
            if (space > 0)
                apply({ d.value.left(space).toLower(), trimmed(d.value.mid(space + 1)) });
        } else if (n == QLatin1String("key")) {
            if (!chart_.key && !d.value.isEmpty())
                chart_.key = d.value;
        } else if (n == QLatin1String("tempo")) {
            bool ok = false;
            const double bpm = d.value.toDouble(&ok);
            if (ok && bpm > 0 && !chart_.bpm)
                chart_.bpm = bpm;
        } else if (n == QLatin1String("time")) {
            if (!chart_.timeSig && !d.value.isEmpty())
                chart_.timeSig = d.value;
        } else if (n == QLatin1String("capo")) {
            bool ok = false;
            const int fret = d.value.toInt(&ok);
            if (ok && fret > 0)
                warnings_ << capoWarning(QString::number(fret));
        } else if (n == QLatin1String("comment") || n == QLatin1String("c") || n == QLatin1String("comment_italic")
            || n == QLatin1String("ci") || n == QLatin1String("comment_box") || n == QLatin1String("cb")
            || n == QLatin1String("highlight")) {
            comment(d.value);
        } else if (n == QLatin1String("chorus")) {
            flushChordRow();
            closePendingName();
            paragraphOpen_ = false;
            arrangement_ << (lastChorus_.isEmpty() ? QStringLiteral("Chorus") : lastChorus_);
        } else {
            bool start = false;
            const QString kind = blockKind(n, start);
            if (kind.isEmpty())
                return; // a directive this reader does not use
            if (start)
                startBlock(kind, d.value);
            else
                endBlock();
        }
    }

    void comment(const QString& text)
    {
        if (text.isEmpty())
            return;
        if (block_.isEmpty())
            if (const auto name = labelLineName(text)) {
                flushChordRow();
                closePendingName();
                pendingName_ = *name;
                paragraphOpen_ = false;
                return;
            }
        if (pendingName_) {
            waitingNotes_ << text;
            return;
        }
        addNote(text);
    }

    void startBlock(const QString& kind, const QString& value)
    {
        endBlock();
        if (isLyriclessBlock(kind)) {
            ++skippedBlocks_;
            if (!skippedKinds_.contains(kind))
                skippedKinds_ << kind;
            block_ = kind;
            return;
        }
        const QString label = blockLabel(value);
        QString name;
        if (!label.isEmpty())
            name = normalizeSectionName(label);
        else if (kind == QLatin1String("verse"))
            name = QStringLiteral("Verse ") + QString::number(lastVerse_ + 1);
        else if (kind == QLatin1String("chorus"))
            name = numbered(QStringLiteral("Chorus"), choruses_);
        else if (kind == QLatin1String("bridge"))
            name = numbered(QStringLiteral("Bridge"), bridges_);
        else if (kind == QLatin1String("grid"))
            name = sections_.isEmpty() ? QStringLiteral("Grid") : QString();
        else
            name = normalizeSectionName(QString(kind).replace(QLatin1Char('_'), QLatin1Char(' ')));
        if (kind == QLatin1String("chorus"))
            lastChorus_ = name;
        block_ = kind;
        if (!name.isEmpty())
            open(name);
        paragraphOpen_ = true;
    }

    void endBlock()
    {
        flushChordRow();
        block_.clear();
        paragraphOpen_ = false;
    }

    void content(const QString& raw, const QString& line)
    {
        if (block_ == QLatin1String("grid")) {
            // Bars are kept as bar lines; a margin label before the first bar goes.
            if (const qsizetype bar = line.indexOf(QLatin1Char('|')); bar >= 0)
                appendToLastSection(collapseBlanks(line.mid(bar)), sections_);
            return;
        }
        if (!paragraphOpen_) {
            if (pendingName_) {
                const QString name = *pendingName_;
                pendingName_.reset();
                open(name);
            } else {
                open(QStringLiteral("Verse ") + QString::number(lastVerse_ + 1));
            }
            paragraphOpen_ = true;
        }
        if (isChordRow(line)) {
            flushChordRow();
            chordRow_ = raw;
            return;
        }
        if (chordRow_) {
            appendToLastSection(mergeChordRowIntoLyric(*chordRow_, raw), sections_);
            chordRow_.reset();
            return;
        }
        if (const QString written = lyricLine(line); !written.isEmpty())
            appendToLastSection(written, sections_);
    }

    void flushChordRow()
    {
        if (!chordRow_)
            return;
        if (const QString line = chordOnlyLine(*chordRow_); !line.isEmpty())
            appendToLastSection(line, sections_);
        chordRow_.reset();
    }

    ParsedChart chart_;
    ChartSections sections_;
    QStringList arrangement_;
    QStringList warnings_;
    QStringList skippedKinds_;
    QStringList waitingNotes_;
    std::optional<QString> subtitle_;
    std::optional<QString> pendingName_;
    std::optional<QString> chordRow_;
    QString block_;
    QString lastChorus_;
    int skippedBlocks_ = 0;
    int songs_ = 1;
    int lastVerse_ = 0;
    int choruses_ = 0;
    int bridges_ = 0;
    bool paragraphOpen_ = false;
    bool artistSet_ = false;
};

} // namespace

std::optional<ChordProDirective> chordProDirective(const QString& line)
{
    static const QRegularExpression directive = pattern(QStringLiteral("^\\{\\s*([A-Za-z_+][A-Za-z0-9_.+-]*)\\s*(?:[:\\s]\\s*(.*?))?\\s*\\}$"));
    const auto m = search(directive, trimmed(line));
    if (!m.hasMatch())
        return std::nullopt;
    return ChordProDirective { m.captured(1).toLower(), trimmed(m.captured(2)) };
}

bool looksLikeChordPro(const QStringList& lines)
{
    static const QSet<QString> names { "title", "t", "subtitle", "st", "artist", "soc", "eoc", "sov", "eov", "sob", "eob",
        "sot", "eot", "sog", "eog", "new_song", "ns", "tempo", "capo", "comment", "c", "ci", "define" };
    for (const QString& line : lines) {
        const auto d = chordProDirective(line);
        if (!d)
            continue;
        // "{Chorus}" or "{Verse 1}" is a header of the standard notation; directives are lower case.
        const QString written = trimmed(line).mid(1).trimmed();
        if (written.isEmpty() || !written.at(0).isLower())
            continue;
        const bool hasValue = !d->value.isEmpty();
        if (d->name.startsWith(QStringLiteral("start_of_")) || d->name.startsWith(QStringLiteral("end_of_")))
            return true;
        if (names.contains(d->name) && (hasValue || d->name.size() == 3 || d->name == QLatin1String("new_song") || d->name == QLatin1String("ns")))
            return true;
    }
    return false;
}

ParsedChart parseChordPro(const QStringList& lines)
{
    return ChordProReader().read(lines);
}

} // namespace ChartParser
