/*
 * Turns the lines of a ChordPro file into a chart: title fields, named sections with inline
 * chords, the order they are played in, notes and warnings. A one-use reader takes the lines in
 * order, sending braces to the directive handlers and the rest to the text path, and both work on
 * shared state: the open block, the open paragraph, a name waiting for its lines and a chord row
 * waiting for its lyric. Anything waiting must be flushed before a section, block or transposition
 * changes, or it lands in the wrong place. The body is composed after the last line.
 */
#include "chart/ChordProParser.h"

#include "chart/ChordsOverLyricsParser.h"
#include "chart/TextChartParsers.h"

#include <algorithm>
#include <utility>

namespace ChartParser {

namespace {

// Short forms of the block directives, by the long form's block kind.
QString blockKind(const QString& name, bool& start)
{
    // Returns the kind shared by the short and long forms, so "soc" can be closed by
    // "end_of_chorus". An empty result means no block directive, and callers must test it before
    // trusting start.
    static const QHash<QString, QString> shortForms { { "soc", "chorus" }, { "sov", "verse" }, { "sob", "bridge" },
        { "sot", "tab" }, { "sog", "grid" }, { "eoc", "chorus" }, { "eov", "verse" }, { "eob", "bridge" }, { "eot", "tab" },
        { "eog", "grid" } };
    if (const auto it = shortForms.find(name); it != shortForms.end()) {
        // The table's keys begin with "s" for a start and "e" for an end, so the first letter
        // tells them apart. A new short form has to follow that pattern.
        start = name.startsWith(QLatin1Char('s'));
        return *it;
    }
    if (name.startsWith(QStringLiteral("start_of_"))) {
        start = true;
        // 9 is the length of "start_of_" and 7 below that of "end_of_". The rest may be any word:
        // "start_of_pre_chorus" gives "pre_chorus".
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
    // Blocks of these kinds are dropped line by line and counted for one closing warning.
    static const QSet<QString> kinds { "tab", "abc", "ly", "svg", "textblock" };
    return kinds.contains(kind);
}

// The label of a block start: label="Middle 8", or the bare value of the older form. A grid's
// bare value is its shape ("4x6", "1+4x2+4"), no name; a label is text only (an image in
// markup names nothing).
QString blockLabel(const QString& kind, const QString& value)
{
    static const QRegularExpression quoted = pattern(QStringLiteral("label\\s*=\\s*\"([^\"]*)\""));
    static const QRegularExpression bare = pattern(QStringLiteral("label\\s*=\\s*(\\S+)"));
    static const QRegularExpression shape = pattern(QStringLiteral("^[0-9+x ]+$"));
    QString label;
    // The quoted form goes first because the bare pattern stops at a blank: on label="Middle 8" it
    // would take "Middle with its opening quote. A value that has "=" but no label stays without a
    // name.
    if (const auto m = search(quoted, value); m.hasMatch())
        label = m.captured(1);
    else if (const auto m = search(bare, value); m.hasMatch())
        label = m.captured(1);
    else if (!value.contains(QLatin1Char('=')) && !(kind == QLatin1String("grid") && matches(shape, value)))
        label = value;
    return trimmed(withoutMarkup(label));
}

// The number of a "Verse n" name; 0 for any other name.
int verseNumber(const QString& name)
{
    static const QRegularExpression verse = pattern(QStringLiteral("^Verse (\\d+)$"));
    const auto m = search(verse, name);
    // A number too large for an int also gives 0, which leaves the verse count as it was.
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// A lyric line with inline chords, or a line of chords only written "[A] [B]".
QString lyricLine(const QString& line)
{
    // With the brackets removed, only blanks remaining means the line has no words. It is then
    // rebuilt with one blank between chords, while a line with words keeps its chords where they
    // stand.
    const QString outside = QString(line).remove(bracketRegex());
    if (trimmed(outside).isEmpty()) {
        QStringList chords;
        for (const QString& chord : bracketedChords(line))
            chords << QLatin1Char('[') + chord + QLatin1Char(']');
        return chords.join(QLatin1Char(' '));
    }
    return collapseBlanks(line);
}

bool isChordOnly(const QString& written)
{
    // Also true for empty text, so add() turns that away before asking.
    return trimmed(QString(written).remove(bracketRegex())).isEmpty();
}

// "Repeat Chorus", "(Repeat chorus x2)", "Rpt. Bridge": the section to play again.
std::optional<QString> repeatedSection(const QString& text)
{
    static const QRegularExpression repeat = pattern(QStringLiteral("^\\(?\\s*(?:repeat|rpt\\.?)\\s+(?:the\\s+)?(.+?)\\s*\\)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = search(repeat, trimmed(text));
    if (!m.hasMatch())
        return std::nullopt;
    const QString label = m.captured(1);
    // The first letter is raised before the lookup, so "(Repeat the bridge)" is looked up as
    // "Bridge". When the rest is no label, the result is empty and the text is treated as
    // something other than a repeat.
    return labelLineName(label.isEmpty() ? label : label.at(0).toUpper() + label.mid(1));
}

// "Chorus (softly)": the label and the remark after it; a repeat mark is no remark.
std::optional<std::pair<QString, QString>> labelWithRemark(const QString& text)
{
    static const QRegularExpression remark = pattern(QStringLiteral("^(.+?)\\s*\\(([^()]*)\\)$"));
    static const QRegularExpression repeatMark = pattern(QStringLiteral("^\\s*(?:[xX×]\\s*\\d+|\\d+\\s*[xX×])\\s*$"));
    const auto m = search(remark, trimmed(text));
    if (!m.hasMatch())
        return std::nullopt;
    const auto name = labelLineName(m.captured(1));
    if (!name)
        return std::nullopt;
    // "Chorus (x2)" still gives the name, but with an empty note, which comment() does not store.
    const QString note = matches(repeatMark, m.captured(2)) ? QString() : trimmed(m.captured(2));
    return std::pair { *name, note };
}

// The letter chords of a chart line moved by a number of semitones.
class Transposer {
public:
    int semitones = 0;

    QString chord(const QString& symbol) const
    {
        // Whole octaves change nothing, and text in brackets that is no chord, such as a label,
        // passes through untouched.
        if (semitones % 12 == 0 || !matches(chordRegex(), symbol))
            return symbol;
        // Moved up 2, "D/F#" first becomes "D/G#" and then "E/G#". In "C6/9" the part after the
        // slash starts with no letter note, so note() hands it back as it is.
        QString out = symbol;
        // The bass after the last "/", then the root, so the first index stays valid.
        if (const qsizetype slash = out.lastIndexOf(QLatin1Char('/')); slash > 0)
            out = out.left(slash + 1) + note(out.mid(slash + 1));
        return note(out);
    }

    QString line(const QString& text) const
    {
        if (semitones % 12 == 0 || !text.contains(QLatin1Char('[')))
            return text;
        QString out;
        qsizetype last = 0;
        // Copies the text between brackets unchanged and rewrites the inside of each pair, so
        // words and spacing survive the move.
        for (const QRegularExpressionMatch& m : bracketRegex().globalMatch(text)) {
            out += text.mid(last, m.capturedStart() - last);
            out += QLatin1Char('[') + chord(m.captured(1)) + QLatin1Char(']');
            last = m.capturedEnd();
        }
        return out + text.mid(last);
    }

    // A grid's bars: each token that is a chord.
    QString tokens(const QString& text) const
    {
        if (semitones % 12 == 0)
            return text;
        // Splitting and joining on a single blank keeps the spacing, and chord() returns bar lines
        // and other marks as they are.
        QStringList pieces = text.split(QLatin1Char(' '));
        for (QString& piece : pieces)
            piece = chord(piece);
        return pieces.join(QLatin1Char(' '));
    }

private:
    // The letter note that starts the text, moved; anything after it kept. Other roots (numbers,
    // numerals, syllables) name degrees of the key and stay.
    QString note(const QString& text) const
    {
        // Semitones above C, indexed from the letter A.
        static const int natural[7] = { 9, 11, 0, 2, 4, 5, 7 }; // A to G
        if (text.isEmpty() || text.at(0) < QLatin1Char('A') || text.at(0) > QLatin1Char('G'))
            return text;
        int pitch = natural[text.at(0).unicode() - 'A'];
        qsizetype length = 1;
        bool flat = false;
        if (text.size() > 1) {
            const QChar accidental = text.at(1);
            if (accidental == QLatin1Char('#') || accidental == QChar(0x266F)) {
                ++pitch;
                length = 2;
            } else if (accidental == QLatin1Char('b') || accidental == QChar(0x266D)) {
                --pitch;
                length = 2;
                flat = true;
            }
        }
        static const char* sharps[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        static const char* flats[12] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
        // A flat stays a flat and a move down writes flats; otherwise sharps.
        const int moved = ((pitch + semitones) % 12 + 12) % 12;
        // "Bb7" moved up 3 goes from 10 to 13, wraps to 1 and, being a flat, is written "Db7" and
        // not "C#7".
        const bool useFlats = flat || semitones < 0;
        return QString::fromLatin1(useFlats ? flats[moved] : sharps[moved]) + text.mid(length);
    }
};

// Holds the state of one reading and never resets it, so each file needs a new reader.
class ChordProReader {
public:
    ParsedChart read(const QStringList& lines)
    {
        chart_.format = ChartFormat::chordPro;
        // Looks ahead through the whole file, because a title directive may come after the first
        // text lines, and headerLine() must know by then that those lines are no title.
        for (const QString& line : lines)
            if (const auto d = chordProDirective(line); d && d->selector.isEmpty() && (d->name == QLatin1String("title") || d->name == QLatin1String("t")))
                titled_ = true;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& raw = lines[i];
            const QString line = trimmed(raw);
            if (const auto directive = chordProDirective(line)) {
                if (directive->name == QLatin1String("new_song") || directive->name == QLatin1String("ns")) {
                    // A file that opens with it holds its first song after it.
                    if (started_)
                        ++songs_;
                    continue;
                }
                // Later songs are passed over, but the loop runs on to count them for the warning.
                if (songs_ == 1)
                    directiveLine(*directive);
                continue;
            }
            // This comes before the test for an empty line, so a "#" line in the middle of a verse
            // does not end the verse.
            if (songs_ > 1 || line.startsWith(QLatin1Char('#')) || !skipUntil_.isEmpty())
                continue;
            if (line.isEmpty()) {
                // The order matters: a flushed row may itself become a held line, and
                // releaseHeld() must then still find it.
                flushChordRow();
                releaseHeld();
                // Inside a block a blank line does not end the section, since the block's end
                // directive does that.
                if (block_.isEmpty())
                    paragraphOpen_ = false;
                continue;
            }
            if (isLyriclessBlock(block_))
                continue;
            started_ = true;
            content(raw, line, i + 1 < lines.size() ? trimmed(lines[i + 1]) : QString());
        }
        // A chord row under a waiting name opens that section, so the row is flushed before the
        // name is closed. The other way round, the name would count as a mere reference and its
        // chords would go elsewhere.
        flushChordRow();
        releaseHeld();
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
    void directiveLine(const ChordProDirective& d)
    {
        // A directive for some instrument or singer applies to none of them here; a block it
        // starts goes whole.
        bool start = false;
        const QString kind = blockKind(d.name, start);
        if (!skipUntil_.isEmpty()) {
            // Compares kinds, not spellings, so "{sov-alto}" ends at "{end_of_verse}" with or
            // without a selector. Until then all directives of the song are dropped.
            if (!kind.isEmpty() && !start && kind == skipUntil_)
                skipUntil_.clear();
            return;
        }
        if (!d.selector.isEmpty()) {
            if (!kind.isEmpty() && start)
                skipUntil_ = kind;
            return;
        }
        apply(d);
    }

    void open(const QString& name)
    {
        // Both calls come before the new section is added: the waiting chords belong to what came
        // before, and a name still waiting takes its place in the arrangement ahead of this one.
        flushChordRow();
        closePendingName();
        sections_.append({ name, {} });
        arrangement_ << name;
        if (const int n = verseNumber(name))
            lastVerse_ = std::max(lastVerse_, n);
        // The section exists by now, so addNote() stores each note and does not add to the list
        // being walked.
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
        // Stored directly under the recalled name, since addNote() would give the notes to the
        // last written section.
        for (const QString& note : waitingNotes_)
            chart_.sectionCues.append({ name, note });
        waitingNotes_.clear();
    }

    QString numbered(const QString& base, int& count)
    {
        ++count;
        // The first one gets no number: "Chorus", "Chorus 2", "Chorus 3".
        return count == 1 ? base : base + QLatin1Char(' ') + QString::number(count);
    }

    void addNote(const QString& note)
    {
        // Notes ahead of the first section wait for open() to hand them over.
        if (sections_.isEmpty()) {
            waitingNotes_ << note;
            return;
        }
        const QString& section = sections_.last().name;
        // Sections are matched by name, so two of the same name share a cue: "softly" and then
        // "slower" become "softly; slower".
        for (ChartSectionCue& cue : chart_.sectionCues)
            if (cue.section == section) {
                cue.note += QStringLiteral("; ") + note;
                return;
            }
        chart_.sectionCues.append({ section, note });
    }

    void apply(const ChordProDirective& directive)
    {
        // Works on a copy, so that markup is gone before numbers are parsed or values stored.
        ChordProDirective d = directive;
        d.value = trimmed(withoutMarkup(d.value));
        const QString& n = d.name;
        // These three say nothing about a song having begun, so a new_song after them still opens
        // the first song.
        if (n != QLatin1String("transpose") && n != QLatin1String("define") && n != QLatin1String("chord"))
            started_ = true;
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
            // "{meta: key G}" is applied again as "key" with the value "G", so it follows the same
            // rules as the plain directive. A field name without a value is ignored.
            if (space > 0)
                apply({ d.value.left(space).toLower(), {}, trimmed(d.value.mid(space + 1)) });
        } else if (n == QLatin1String("key")) {
            if (!chart_.key && !d.value.isEmpty())
                chart_.key = d.value;
        } else if (n == QLatin1String("tempo")) {
            bool ok = false;
            // The whole value must be a number, so "120 bpm" is passed over and a later valid
            // tempo can still be taken.
            const double bpm = d.value.toDouble(&ok);
            if (ok && bpm > 0 && !chart_.bpm)
                chart_.bpm = bpm;
        } else if (n == QLatin1String("time")) {
            if (!chart_.timeSig && !d.value.isEmpty())
                chart_.timeSig = d.value;
        } else if (n == QLatin1String("capo")) {
            bool ok = false;
            const int fret = d.value.toInt(&ok);
            // The capo gives a warning and leaves the chords as written.
            if (ok && fret > 0)
                warnings_ << capoWarning(QString::number(fret));
        } else if (n == QLatin1String("transpose")) {
            // "+2", "-3"; none sets the chords back as written.
            flushChordRow();
            bool ok = false;
            const int semitones = QString(d.value).remove(QLatin1Char('+')).toInt(&ok);
            transposer_.semitones = ok ? semitones : 0;
        } else if (n == QLatin1String("comment") || n == QLatin1String("c") || n == QLatin1String("comment_italic")
            || n == QLatin1String("ci") || n == QLatin1String("comment_box") || n == QLatin1String("cb")
            || n == QLatin1String("highlight")) {
            comment(d.value);
        } else if (n == QLatin1String("chorus")) {
            flushChordRow();
            releaseHeld();
            closePendingName();
            paragraphOpen_ = false;
            // Recalls the chorus in the playing order without adding a section. The name is that
            // of the latest chorus block, if there was one.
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

    // A comment, or a line that holds only a label: a label names the lines after it; a
    // repeat names a section played again; anything else is a note for its section.
    void comment(const QString& text)
    {
        if (text.isEmpty())
            return;
        // Within a block the section is already named, so even a label there is kept as a note.
        if (block_.isEmpty()) {
            if (const auto again = repeatedSection(text)) {
                flushChordRow();
                releaseHeld();
                closePendingName();
                arrangement_ << *again;
                paragraphOpen_ = false;
                return;
            }
            std::optional<QString> name = labelLineName(text);
            QString remark;
            if (!name)
                if (const auto labelled = labelWithRemark(text)) {
                    name = labelled->first;
                    remark = labelled->second;
                }
            if (name) {
                flushChordRow();
                releaseHeld();
                // Must come before the new name and remark are stored, because it hands the
                // waiting notes to the old name and empties the list.
                closePendingName();
                pendingName_ = *name;
                paragraphOpen_ = false;
                if (!remark.isEmpty())
                    waitingNotes_ << remark;
                return;
            }
        }
        // The named section is not open yet, so the note waits for it and does not go to the
        // section before.
        if (pendingName_) {
            waitingNotes_ << text;
            return;
        }
        addNote(text);
    }

    // A block right after a comment that names it takes that name, once; a comment that
    // recalls a section already there, before a block of another kind, stays a recall.
    bool pendingNamesBlock(const QString& kind) const
    {
        if (!pendingName_)
            return false;
        const QString pending = pendingName_->toLower();
        // A name containing the block's kind belongs to the block even if such a section exists:
        // "Verse 2" before a verse block names it.
        if (pending.contains(kind))
            return true;
        static const QRegularExpression number = pattern(QStringLiteral(" ?[0-9]+$"));
        // Without its number, "chorus 2" also matches a section called "Chorus". Before a bridge
        // block it then stays a recall, and open() puts it in the arrangement.
        const QString base = QString(pending).remove(number);
        for (const ChartSection& section : sections_)
            if (section.name.toLower() == pending || section.name.toLower() == base)
                return false;
        return true;
    }

    void startBlock(const QString& kind, const QString& value)
    {
        // Closes a block whose end directive is absent, so its last chord row stays with it.
        endBlock();
        releaseHeld();
        if (isLyriclessBlock(kind)) {
            ++skippedBlocks_;
            if (!skippedKinds_.contains(kind))
                skippedKinds_ << kind;
            // read() drops the lines while this kind is set. No section is opened, and a waiting
            // name keeps waiting.
            block_ = kind;
            return;
        }
        // A label that names nothing ("x2") is none.
        const QString label = normalizeSectionName(blockLabel(kind, value));
        QString name;
        // The waiting name goes first, then the block's own label, then a default for the kind. If
        // the label differs from the waiting name, the label wins and open() records the other as
        // a reference.
        if (pendingNamesBlock(kind) && (label.isEmpty() || label == *pendingName_)) {
            name = *pendingName_;
            pendingName_.reset();
        } else if (!label.isEmpty()) {
            name = label;
        } else if (kind == QLatin1String("verse")) {
            // Verses are numbered from the highest verse number so far, while the kinds below
            // count just their own unnamed blocks.
            name = QStringLiteral("Verse ") + QString::number(lastVerse_ + 1);
        } else if (kind == QLatin1String("chorus")) {
            name = numbered(QStringLiteral("Chorus"), choruses_);
        } else if (kind == QLatin1String("bridge")) {
            name = numbered(QStringLiteral("Bridge"), bridges_);
        } else if (kind == QLatin1String("grid")) {
            name = numbered(QStringLiteral("Grid"), grids_);
        } else {
            name = normalizeSectionName(QString(kind).replace(QLatin1Char('_'), QLatin1Char(' ')));
        }
        // Remembered for a later "{chorus}", which recalls the latest one by this name.
        if (kind == QLatin1String("chorus"))
            lastChorus_ = name;
        block_ = kind;
        if (!name.isEmpty())
            open(name);
        paragraphOpen_ = true;
    }

    void endBlock()
    {
        // Done while the paragraph is still open, so a last chord row goes straight into the
        // block's section.
        flushChordRow();
        releaseHeld();
        block_.clear();
        paragraphOpen_ = false;
    }

    // The first lines of a file with no title, before any chord or section: its title and artist.
    bool headerLine(const QString& line, const QString& next)
    {
        static const QRegularExpression sentenceEnd = pattern(QStringLiteral("[.!?;,]$"));
        // Any sign that the song has begun rules a header out, as do chords and labels in the line
        // itself. False sends the line on to be read as content.
        if (titled_ || !sections_.isEmpty() || !block_.isEmpty() || paragraphOpen_ || pendingName_ || !held_.isEmpty() || chordRow_
            || headerLines_ >= 2 || line.contains(QLatin1Char('[')) || isChordRow(line) || labelLineName(line))
            return false;
        const QString plain = trimmed(withoutMarkup(line));
        if (headerLines_ == 0) {
            chart_.title = plain;
        } else {
            // An artist line must be the end of the header. A title, then "The Band", then a blank
            // line gives an artist, but if plain words follow, the second line is taken as the
            // first lyric.
            const bool closes = next.isEmpty() || next.startsWith(QLatin1Char('{')) || next.contains(QLatin1Char('[')) || labelLineName(next)
                || isChordRow(next);
            if (chart_.artist || characterCount(plain) > 60 || matches(sentenceEnd, plain) || !closes)
                return false;
            chart_.artist = plain;
        }
        ++headerLines_;
        return true;
    }

    void content(const QString& raw, const QString& line, const QString& next)
    {
        if (block_ == QLatin1String("grid")) {
            // Bars are kept as bar lines; a margin label before the first bar goes.
            if (const qsizetype bar = line.indexOf(QLatin1Char('|')); bar >= 0) {
                paragraphOpen_ = true;
                appendToLastSection(transposer_.tokens(collapseBlanks(withoutMarkup(line.mid(bar)))), sections_);
            }
            return;
        }
        if (headerLine(line, next))
            return;
        // A line holding only a label, as printed charts write them, is a comment naming a section.
        if (block_.isEmpty() && !hasChord(line) && (labelLineName(line) || repeatedSection(line) || labelWithRemark(line))) {
            comment(line);
            return;
        }
        if (isChordRow(line)) {
            // Two chord rows in succession have no lyric between them, so the first is written out
            // as chords alone.
            flushChordRow();
            // Kept untrimmed, as is the lyric it is merged with: the column of each chord shows
            // which syllable it belongs to, and trimming either line would shift them.
            chordRow_ = raw;
            return;
        }
        QString written;
        if (chordRow_) {
            written = mergeChordRowIntoLyric(*chordRow_, withoutMarkup(raw));
            chordRow_.reset();
        } else {
            written = lyricLine(withoutMarkup(line));
        }
        // Text is moved here, once it is merged, and a row without a lyric is moved in
        // flushChordRow(). Moving it again in add() would shift the chords twice.
        add(transposer_.line(written));
    }

    static bool hasChord(const QString& line)
    {
        const QStringList inside = bracketedChords(line);
        // One real chord is enough; brackets holding other text do not count.
        return std::any_of(inside.begin(), inside.end(), [](const QString& chord) { return matches(chordRegex(), trimmed(chord)); });
    }

    // A written line into the open paragraph's section. Chord-only lines with no section of
    // their own wait: they open the song as its intro, or stay with the section before them.
    void add(const QString& written)
    {
        if (written.isEmpty())
            return;
        // "[C] [G]" directly above a lyric joins that verse, but with a blank line between them it
        // becomes the "Intro", or goes to the section before.
        if (!paragraphOpen_ && !pendingName_ && isChordOnly(written)) {
            held_ << written;
            return;
        }
        if (!paragraphOpen_) {
            if (pendingName_) {
                const QString name = *pendingName_;
                // Cleared before open(), which would otherwise take the name for a reference and
                // list it in the arrangement a second time.
                pendingName_.reset();
                open(name);
            } else {
                open(QStringLiteral("Verse ") + QString::number(lastVerse_ + 1));
            }
            paragraphOpen_ = true;
            // Held lines came earlier in the file, so they go in ahead of the line that opened the
            // section.
            for (const QString& line : std::exchange(held_, {}))
                appendToLastSection(line, sections_);
        }
        appendToLastSection(written, sections_);
    }

    void releaseHeld()
    {
        if (held_.isEmpty())
            return;
        // No paragraph is opened here, so the next lyric starts a section of its own and does not
        // continue the intro.
        if (sections_.isEmpty())
            open(QStringLiteral("Intro"));
        for (const QString& line : std::exchange(held_, {}))
            appendToLastSection(line, sections_);
    }

    void flushChordRow()
    {
        if (!chordRow_)
            return;
        const QString line = chordOnlyLine(*chordRow_);
        // Cleared before add(), which can reach open() and from there this method again; a row
        // still set would be flushed without end.
        chordRow_.reset();
        add(transposer_.line(line));
    }

    ParsedChart chart_;
    ChartSections sections_;
    // Names in playing order, recalls included, so it can be longer than the list of sections.
    QStringList arrangement_;
    QStringList warnings_;
    QStringList skippedKinds_;
    // Notes for a section that is not open yet.
    QStringList waitingNotes_;
    // Chord-only lines, already transposed, that do not yet know their section.
    QStringList held_;
    std::optional<QString> subtitle_;
    // Set by a label and cleared by the first line or block that takes it, or when it turns out to
    // be a reference.
    std::optional<QString> pendingName_;
    std::optional<QString> chordRow_;
    // Kind of the open block; empty outside one.
    QString block_;
    // Kind whose end directive stops the skipping of a conditional block; empty when nothing is
    // skipped.
    QString skipUntil_;
    QString lastChorus_;
    Transposer transposer_;
    int skippedBlocks_ = 0;
    int songs_ = 1;
    int lastVerse_ = 0;
    int choruses_ = 0;
    int bridges_ = 0;
    int grids_ = 0;
    int headerLines_ = 0;
    // True while new lines belong to the last section; when false, the next lyric opens a section.
    bool paragraphOpen_ = false;
    bool artistSet_ = false;
    bool titled_ = false;
    bool started_ = false;
};

} // namespace

std::optional<ChordProDirective> chordProDirective(const QString& line)
{
    // A selector after the name ("c-guitar", "start_of_verse-alto!") makes a directive conditional.
    static const QRegularExpression directive
        = pattern(QStringLiteral("^\\{\\s*([A-Za-z_+][A-Za-z0-9_.+]*)(?:-([A-Za-z0-9_.-]*!?))?\\s*(?:[:\\s]\\s*(.*?))?\\s*\\}$"));
    // Trims the line itself, so callers may pass it raw. "{c-guitar!: loud}" splits into "c",
    // "guitar!" and "loud"; a hyphen cannot be part of the name, so the first one starts the
    // selector.
    const auto m = search(directive, trimmed(line));
    if (!m.hasMatch())
        return std::nullopt;
    // The name is lowered but the selector keeps its case. A part that is absent comes out empty.
    return ChordProDirective { m.captured(1).toLower(), m.captured(2), trimmed(m.captured(3)) };
}

bool looksLikeChordPro(const QStringList& lines)
{
    static const QSet<QString> names { "title", "t", "subtitle", "st", "artist", "soc", "eoc", "sov", "eov", "sob", "eob",
        "sot", "eot", "sog", "eog", "new_song", "ns", "tempo", "capo", "comment", "c", "ci", "define", "transpose", "key", "time", "meta" };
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
        // A value is asked for so that a short word in braces, like "{c}", does not decide the
        // format. Names of three letters pass without one, which lets a bare "{soc}" count.
        if (names.contains(d->name) && (hasValue || d->name.size() == 3 || d->name == QLatin1String("new_song") || d->name == QLatin1String("ns")))
            return true;
    }
    return false;
}

ParsedChart parseChordPro(const QStringList& lines)
{
    // A new reader for each call, so no section, count or transposition carries over from another
    // file.
    return ChordProReader().read(lines);
}

} // namespace ChartParser
