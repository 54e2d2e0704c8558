/*
 * Shows one click loop of a set as a card and writes edits back through the item binding. Typing
 * in the name field and applying the editor sheet both end in updateLoop, which reads the item,
 * changes its loop, writes it back and, in live mode, either reports a new name and key or marks
 * the item for rebuilding. The sheet works on m_working, a copy filled when it opens, so closing
 * it without applying leaves the loop as it was. The accent comes from the live version until
 * setAccent supplies one.
 */
#include "ClickLoopCard.h"

#include "ui/ElidingLabel.h"

#include "AccentFade.h"
#include "foundation/Files.h"
#include "model/ZelkModel.h"
#include "ui/SongTitleText.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"
#include "ui/VersionAccent.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Strips just spaces and tabs at the two ends: "  Verse A\t" becomes "Verse A", with the inner
// space kept. Other white space, such as a line break, stays, and a text of blanks alone gives an
// empty string.
QString trimSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The first section is taken by value so that its name and key can be overwritten with those of
// the second; whatever still differs is a change to something else. Two identical sections also
// give true.
bool sameExceptNameAndKey(ClickLoopCard::Section a, const ClickLoopCard::Section& b)
{
    a.clickLoopName = b.clickLoopName;
    a.clickLoopKey = b.clickLoopKey;
    return a == b;
}

} // namespace

// %g drops trailing zeros and keeps six significant digits: 120.0 gives "120" and 92.5 gives
// "92.5".
QString ClickLoopCard::tempoText(double bpm) { return QString::asprintf("%g", bpm); }

QString ClickLoopCard::loopName(const SetItem& item) { return item.clickLoop ? item.clickLoop->clickLoopName : QString(); }

// Joins the loop's settings into one line. A meter part below 1 or a tempo of 0 or less means that
// the loop carries on with what came before it. A loop in G with neither set and a one-bar
// count-in reads "Click loop · Key: G · same meter as before · same tempo as before · count-in".
// An item without a loop gives an empty text.
QString ClickLoopCard::summary(const SetItem& item)
{
    if (!item.clickLoop)
        return {};
    const Section& loop = *item.clickLoop;
    QStringList parts;
    if (loop.clickLoopNumerator < 1 || loop.clickLoopDenominator < 1)
        parts << QStringLiteral("same meter as before");
    else
        parts << TimeSignature { loop.clickLoopNumerator, loop.clickLoopDenominator }.description();
    parts << (loop.clickLoopBPM > 0 ? tempoText(loop.clickLoopBPM) + QStringLiteral(" BPM") : QStringLiteral("same tempo as before"));
    if (loop.clickLoopCountIn)
        parts << (loop.clickLoopCountInBars < 2 ? QStringLiteral("count-in") : QStringLiteral("2-bar count-in"));
    // Prepending puts the key ahead of the meter, although it is handled after it.
    if (!loop.clickLoopKey.isEmpty())
        parts.prepend(QStringLiteral("Key: ") + loop.clickLoopKey);
    if (loop.clickLoopLyrics) {
        const TemplateSongBuilder::LoopLyrics& lyrics = *loop.clickLoopLyrics;
        QString part = QStringLiteral("lyrics: ") + lyrics.title;
        if (!lyrics.arrangement.isEmpty())
            part += QStringLiteral(" (") + lyrics.arrangement + QStringLiteral(")");
        parts << part;
    }
    return QStringLiteral("Click loop \u00B7 ") + parts.join(QStringLiteral(" \u00B7 "));
}

// The presence of onLiveNameKey decides the form of the card: without it the name is an editable
// field, with it a styled title that is changed through the editor. The item is read once here to
// fill the widgets; later changes from outside arrive through refresh.
ClickLoopCard::ClickLoopCard(Binding item, int number, bool allowsRemove, std::function<void()> onRemove,
    std::function<void(const QString&, const QString&)> onLiveNameKey, ZelkModel& versionModel, QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_onLiveNameKey(std::move(onLiveNameKey))
    , m_model(versionModel)
{
    const SetItem current = m_item.read();
    const QColor accent = VersionAccent::of(m_model.liveVersion());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    auto* handle = new QLabel;
    handle->setPixmap(SymbolIcon::pixmap(QStringLiteral("line.3.horizontal"), QSize(14, 14), TextStyles::tertiary(palette())));
    row->addWidget(handle);
    auto* numberLabel = new QLabel(QString::number(number));
    m_number = numberLabel;
    numberLabel->setFont(TextStyles::font(TextStyle::title3));
    numberLabel->setFixedWidth(22);
    numberLabel->setAlignment(Qt::AlignCenter);
    QPalette secondary = numberLabel->palette();
    secondary.setColor(QPalette::WindowText, TextStyles::secondary(palette()));
    numberLabel->setPalette(secondary);
    row->addWidget(numberLabel);
    m_mark = new QLabel;
    m_mark->setPixmap(SymbolIcon::pixmap(QStringLiteral("repeat"), QSize(13, 13), accent));
    m_mark->setFixedWidth(30);
    m_mark->setAlignment(Qt::AlignCenter);
    row->addWidget(m_mark);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    QFont titleFont = TextStyles::font(TextStyle::title3);
    titleFont.setWeight(QFont::DemiBold);
    if (!m_onLiveNameKey) {
        m_name = new QLineEdit(loopName(current));
        m_name->setPlaceholderText(QStringLiteral("LOOP"));
        m_name->setFrame(false);
        m_name->setFont(titleFont);
        m_name->setToolTip(QStringLiteral("What this click loop is called on the timeline and in AbleSet"));
        m_name->setObjectName(QStringLiteral("loopName"));
        // textEdited reports typing but not setText, so refresh can update the field without
        // writing the same name back to the item.
        connect(m_name, &QLineEdit::textEdited, this, &ClickLoopCard::renameLoop);
        text->addWidget(m_name);
    } else {
        auto* title = new QLabel(SongTitleText::toHtml(SongTitleText::styledText(current.song.titleWithSlashes(), current.song.nameTags,
            current.song.color(), palette())));
        title->setTextFormat(Qt::RichText);
        title->setFont(titleFont);
        title->setToolTip(QStringLiteral("Rename it, or give it a key, in Edit\u2026"));
        text->addWidget(title);
    }
    // One line, cut at its end when the row is narrow: it never widens the card.
    m_summary = new ElidingLabel;
    m_summary->setText(summary(current));
    m_summary->setFont(TextStyles::font(TextStyle::subheadline));
    m_summary->setPalette(secondary);
    text->addWidget(m_summary);
    // The stretch gives the text column all spare width, which keeps the buttons at the right
    // edge.
    row->addLayout(text, 1);
    row->addSpacing(4);

    m_edit = new QPushButton(QStringLiteral("Edit\u2026"));
    m_edit->setObjectName(QStringLiteral("loopEdit"));
    connect(m_edit, &QPushButton::clicked, this, &ClickLoopCard::openEditor);
    row->addWidget(m_edit);
    if (allowsRemove) {
        m_remove = new QPushButton;
        m_remove->setFlat(true);
        m_remove->setObjectName(QStringLiteral("loopRemove"));
        m_remove->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("xmark.circle.fill"), QSize(16, 16), TextStyles::secondary(palette()))));
        m_remove->setToolTip(QStringLiteral("Remove this click loop"));
        connect(m_remove, &QPushButton::clicked, this, [onRemove] {
            if (onRemove)
                onRemove();
        });
        row->addWidget(m_remove);
    }
}

void ClickLoopCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QColor fill = TextStyles::secondary(palette());
    fill.setAlphaF(0.08);
    painter.fillPath(shape, fill);
    QColor border = accent();
    border.setAlphaF(0.35);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}

QColor ClickLoopCard::accent() const { return m_accent.isValid() ? m_accent : VersionAccent::of(m_model.liveVersion()); }

// The comparison uses the effective accent and must come before the assignment. If the first
// colour given equals the live version's, it is stored and the card keeps its pixels; from then on
// the card holds that colour even when the version changes, until the next call.
void ClickLoopCard::setAccent(const QColor& accent)
{
    const bool same = accent == this->accent();
    m_accent = accent;
    if (same)
        return;
    m_mark->setPixmap(AccentFade::symbol(QStringLiteral("repeat"), QSize(13, 13), accent));
    update();
}

void ClickLoopCard::refresh(const SetItem& item, int number)
{
    m_number->setText(QString::number(number));
    m_summary->setText(summary(item));
    // A focused field is left alone so that an outside update can't replace a name while it is
    // being typed. The text comparison avoids a needless reset of the cursor.
    if (m_name && !m_name->hasFocus() && m_name->text() != loopName(item))
        m_name->setText(loopName(item));
}

// A non-empty reason disables the name field and becomes its tooltip; an empty one unlocks it
// again. The reason is also kept for openEditor, which hands it to the sheet, so it matters on
// cards without a name field too.
void ClickLoopCard::lockName(const QString& reason)
{
    m_nameLock = reason;
    if (m_name) {
        m_name->setEnabled(reason.isEmpty());
        m_name->setToolTip(reason.isEmpty() ? QStringLiteral("What this click loop is called on the timeline and in AbleSet") : reason);
    }
}

void ClickLoopCard::renameLoop(const QString& name)
{
    updateLoop([name](Section& loop) { loop.clickLoopName = name; });
}

// The one path by which this card writes its loop. The item is read afresh on each call, so the
// change applies to its present state and not to the one the card was built with. An item that no
// longer has a loop is left untouched.
void ClickLoopCard::updateLoop(const std::function<void(Section&)>& change)
{
    SetItem item = m_item.read();
    if (!item.clickLoop)
        return;
    // The old values are copied before the change because the live-mode decision below compares
    // both states.
    const Section old = *item.clickLoop;
    Section next = old;
    change(next);
    item.updateClickLoop(next);
    m_item.write(item);
    if (m_summary)
        m_summary->setText(summary(item));
    if (!m_model.liveMode())
        return;
    // With the callback set, renaming "Intro" to "Outro" alone reports the new name and key and
    // needs no rebuild, and an apply that changes nothing does neither. If the tempo also moves
    // from 120 to 124, the callback is skipped and the item goes to the rebuild set. Without the
    // callback, each edit in live mode, even of the name, leads to the rebuild set.
    if (m_onLiveNameKey && sameExceptNameAndKey(next, old)) {
        if (next.clickLoopName != old.clickLoopName || next.clickLoopKey != old.clickLoopKey)
            m_onLiveNameKey(next.clickLoopName, next.clickLoopKey);
        return;
    }
    // The item is added to those already waiting, so earlier entries survive; repeated edits of
    // the same loop leave a single entry.
    QSet<QUuid> rebuild = m_model.liveRebuildItems();
    rebuild.insert(item.id);
    m_model.setLiveRebuildItems(rebuild);
}

// Fills the working copy from the loop, hands the sheet its starting fields and choices, and
// connects its callbacks before opening it. Unset values turn into empty texts here, by the same
// tests that summary uses, and go back to 0 on apply.
void ClickLoopCard::openEditor()
{
    const SetItem item = m_item.read();
    if (!item.clickLoop)
        return;
    const Section& loop = *item.clickLoop;
    m_working.name = loop.clickLoopName;
    m_working.bpm = loop.clickLoopBPM > 0 ? tempoText(loop.clickLoopBPM) : QString();
    m_working.meter = loop.clickLoopNumerator < 1 || loop.clickLoopDenominator < 1
        ? QString()
        : TimeSignature { loop.clickLoopNumerator, loop.clickLoopDenominator }.description();
    m_working.countIn = loop.clickLoopCountIn;
    m_working.countInBars = loop.clickLoopCountInBars;
    m_working.key = loop.clickLoopKey;
    m_working.lyrics = loop.clickLoopLyrics ? std::optional<TemplateSongBuilder::LoopLyrics>(*loop.clickLoopLyrics) : std::nullopt;
    m_editing = true;

    ClickLoopSheet::Inputs inputs;
    inputs.fields = ClickLoopSheet::Fields { m_working.name, m_working.bpm, m_working.meter, m_working.countIn, m_working.countInBars,
        m_working.key, m_working.lyrics };
    inputs.hasLyrics = true;
    for (const auto& [path, title] : m_model.lyricsSongChoices(std::nullopt))
        inputs.lyricsSongs.push_back({ path, title });
    // The sheet keeps this function and may call it later, so it holds a guarded pointer: once the
    // model is gone it returns no arrangements.
    QPointer<ZelkModel> model(&m_model);
    inputs.lyricsArrangements = [model](const QString& path) {
        return model ? model->lyricsArrangementChoices(path) : ClickLoopSheet::Arrangements {};
    };
    // Songs whose id is not a local file have no path to offer and are passed over.
    for (const SetItem& song : m_model.songItems())
        if (song.song.id.isLocalFile())
            inputs.lyricLaneSources << tressom::localPath(song.song.id);
    inputs.title = QStringLiteral("Click loop");
    inputs.nameLock = m_nameLock;
    // The sheet passes tempo, meter and count-in as values, while name, key and lyrics are taken
    // from the working copy, which onEdit must therefore have kept up to date. A missing meter is
    // stored as 0 over 0, the form read elsewhere as "same meter as before".
    inputs.onApply = [this](double bpm, std::optional<TimeSignature> meter, bool countIn, int64_t bars) {
        const Working w = m_working;
        updateLoop([w, bpm, meter, countIn, bars](Section& loop) {
            // The name is trimmed on apply; renameLoop stores it just as typed, so a space between
            // two words is not lost halfway through typing.
            loop.clickLoopName = trimSpacesAndTabs(w.name);
            loop.clickLoopKey = w.key;
            loop.clickLoopLyrics = w.lyrics ? TemplateSongBuilder::IndirectOptional<TemplateSongBuilder::LoopLyrics>(*w.lyrics) : TemplateSongBuilder::IndirectOptional<TemplateSongBuilder::LoopLyrics>();
            loop.clickLoopBPM = bpm;
            loop.clickLoopNumerator = meter ? meter->numerator : 0;
            loop.clickLoopDenominator = meter ? meter->denominator : 0;
            loop.clickLoopCountIn = countIn;
            loop.clickLoopCountInBars = bars;
        });
    };
    m_sheet = new ClickLoopSheet(std::move(inputs), window());
    // The sheet edits the card's working copy; only Apply writes the loop.
    m_sheet->onEdit = [this](const ClickLoopSheet::Fields& f) {
        m_working.name = f.name;
        m_working.bpm = f.bpm;
        m_working.meter = f.meter;
        m_working.countIn = f.countIn;
        m_working.countInBars = f.countInBars;
        // A missing key is held as an empty text, which summary treats as no key to show.
        m_working.key = f.key.value_or(QString());
        m_working.lyrics = f.lyrics;
    };
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // finished is emitted for applying and cancelling alike, so the editing flag drops either way.
    // open() below returns at once, which is why the flag is cleared from a signal and not after
    // the call.
    connect(m_sheet, &QDialog::finished, this, [this] { m_editing = false; });
    m_sheet->open();
}
