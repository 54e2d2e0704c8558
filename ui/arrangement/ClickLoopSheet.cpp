/*
 * Edits one click loop in a dialog and keeps the working state in m_fields. Widget signals write a
 * field and call edited(), which redraws through refresh() and then reports the fields through
 * onEdit; apply() hands over the parsed tempo, the meter and the count-in. Lyrics come from a
 * listed song or from a chart. A text chart is loaded at once, a PDF is read by a helper process
 * whose answer arrives later, and both lead to openJob(), whose callbacks write the result back.
 * m_readGeneration tells which PDF answer still counts, and done() ends a read under way.
 */
#include "ui/arrangement/ClickLoopSheet.h"

#include "chart/ChartImporterLoad.h"
#include "chart/ChartParse.h"
#include "chart/PdfChartReader.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/LibraryConverter.h"
#include "ui/chart/ChartFileChooser.h"
#include "ui/chart/ChartLyricsSheet.h"
#include "ui/TextStyles.h"
#include "ui/arrangement/ArrangementColors.h"
#include "ui/arrangement/SheetParts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using SheetParts::label;

namespace {

bool isPdf(const QString& path)
{
    return QFileInfo(path).suffix().toLower() == QLatin1String("pdf");
}

// Shows the chart review sheet of the application's chart views.
decltype(ClickLoopSheet::ChartHooks::presentChartSheet) shippedChartSheet()
{
    return [](QWidget* parent, const ClickLoopSheet::ChartJob& job, const QList<QString>& laneSources, bool hasKey,
               std::function<void(const ClickLoopSheet::LoopLyrics&)> apply,
               std::function<void(std::optional<double>, std::optional<QString>, std::optional<QString>)> songInfo,
               std::function<void()> closed) {
        auto* sheet = new ChartLyricsSheet(job.chart, job.url, job.editing, QStringList(laneSources), hasKey, std::move(songInfo),
            std::move(apply), parent);
        // open() returns at once, so the sheet has to delete itself. finished comes on accept and
        // on reject alike, so closed runs either way.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(sheet, &QDialog::finished, sheet, [closed] { closed(); });
        sheet->open();
    };
}

} // namespace

// Marks the chart entry in the menu's item data, which otherwise holds song paths; the control
// character in front keeps it from being taken for one. importValue() works the same way.
QString ClickLoopSheet::chartValue()
{
    return QString(QChar(1)) + QStringLiteral("chart");
}

QString ClickLoopSheet::importValue()
{
    return QString(QChar(1)) + QStringLiteral("import");
}

// Builds the list once: the twelve pitches as major, Cmaj to Bmaj, then as minor. The black keys
// carry flat names, which is why normalizedKey() turns sharps into flats before it looks here.
const QStringList& ClickLoopSheet::keyNames()
{
    static const QStringList names = [] {
        const QStringList pitches { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
        QStringList out;
        for (const QString& mode : { QStringLiteral("maj"), QStringLiteral("min") })
            for (const QString& p : pitches)
                out << p + mode;
        return out;
    }();
    return names;
}

const QStringList& ClickLoopSheet::meterChoices()
{
    static const QStringList choices { "2/4", "3/4", "4/4", "5/4", "6/4", "6/8", "7/8", "9/8", "12/8" };
    return choices;
}

// Tells three cases apart: blank gives 0, meaning no tempo of its own, a number from 20 to 999
// gives itself, and other text gives nullopt. A comma counts as the decimal point, so "96,5" reads
// as 96.5, while "19" and "1000" fail.
std::optional<double> ClickLoopSheet::readTempo(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    t = tressom::trimSpacesTabs(t);
    if (t.isEmpty())
        return 0.0;
    const std::optional<double> value = tressom::parseDouble(t);
    if (!value || !std::isfinite(*value) || *value < 20 || *value > 999)
        return std::nullopt;
    return value;
}

// Splits the bars as refresh() does for the buttons: below 2 reads as one bar, 2 or more as two.
QString ClickLoopSheet::countInText(bool countIn, int64_t bars)
{
    if (!countIn)
        return QStringLiteral("None");
    return bars < 2 ? QStringLiteral("1 bar") : QStringLiteral("2 bars");
}

// Splits the text into root and mode, major when no mode is given, then accepts just the names in
// keyNames(). "F#m" becomes root F# and min, then Gb, so "Gbmin"; "Bb" becomes "Bbmaj". Case
// matters and a space inside isn't removed, so "bbm" and "F min" give nullopt.
std::optional<QString> ClickLoopSheet::normalizedKey(const QString& text)
{
    const QString t = tressom::trimSpacesTabs(text);
    QString root;
    QString mode;
    if (t.endsWith(QLatin1String("min"))) {
        mode = QStringLiteral("min");
        root = t.left(t.size() - 3);
    } else if (t.endsWith(QLatin1String("maj"))) {
        mode = QStringLiteral("maj");
        root = t.left(t.size() - 3);
    } else if (t.endsWith(QLatin1Char('m'))) {
        mode = QStringLiteral("min");
        root = t.left(t.size() - 1);
    } else {
        mode = QStringLiteral("maj");
        root = t;
    }
    static const QList<std::pair<QString, QString>> flats { { "C#", "Db" }, { "D#", "Eb" }, { "F#", "Gb" }, { "G#", "Ab" }, { "A#", "Bb" } };
    for (const auto& [sharp, flat] : flats)
        if (root == sharp)
            root = flat;
    const QString name = root + mode;
    if (keyNames().contains(name))
        return name;
    return std::nullopt;
}

// Turns a menu value into lyrics. The two marker values aren't songs, so they return current with
// changed set to false. An empty value means none, and a path that isn't in songs clears the
// lyrics as well.
std::optional<ClickLoopSheet::LoopLyrics> ClickLoopSheet::chooseLyricsSource(const QString& value, const std::optional<LoopLyrics>& current,
    const std::vector<LyricsSong>& songs, bool* changed)
{
    if (changed)
        *changed = true;
    if (value == chartValue() || value == importValue()) {
        if (changed)
            *changed = false;
        return current;
    }
    if (value.isEmpty())
        return std::nullopt;
    for (const LyricsSong& song : songs) {
        if (song.path != value)
            continue;
        LoopLyrics lyrics;
        lyrics.song = song.path;
        lyrics.title = song.title;
        lyrics.chartContent = LoopLyrics::ChartContent::lyrics;
        return lyrics;
    }
    return std::nullopt;
}

// Copies the sections of the chosen arrangement into the lyrics. Clearing them first matters for
// "As built", whose value is an empty name, and for a name no longer offered: without a match the
// sections end up empty instead of keeping the earlier order.
std::optional<ClickLoopSheet::LoopLyrics> ClickLoopSheet::chooseArrangement(const QString& name, const std::optional<LoopLyrics>& current,
    const Arrangements& offered)
{
    if (!current)
        return current;
    LoopLyrics lyrics = *current;
    lyrics.arrangement = name;
    lyrics.sections.clear();
    for (const auto& [offeredName, sections] : offered) {
        if (offeredName == name) {
            lyrics.sections = sections;
            break;
        }
    }
    return lyrics;
}

// Judges each value on its own and leaves a field as it was when its value is missing or unfit:
// 1200 BPM with "4/4" changes the meter alone. The tempo range is that of readTempo(), so a chart
// can't bring in a tempo that blocks Apply. A key is taken only if the loop has a key field.
void ClickLoopSheet::applySongInfo(Fields& fields, std::optional<double> bpm, std::optional<QString> timeSig, std::optional<QString> key)
{
    if (bpm && std::isfinite(*bpm) && *bpm >= 20 && *bpm <= 999)
        fields.bpm = LibraryConverter::formatBPM(*bpm);
    if (timeSig && meterChoices().contains(*timeSig))
        fields.meter = *timeSig;
    if (key && fields.key) {
        if (const std::optional<QString> name = normalizedKey(*key))
            fields.key = *name;
    }
}

// Members are initialised in the order of their declaration, so m_inputs has to be declared before
// m_fields, and m_fields before the line edits that take their text from it. The lyrics widgets
// are made only with hasLyrics; refresh() leaves them out otherwise.
ClickLoopSheet::ClickLoopSheet(Inputs inputs, QWidget* parent)
    : QDialog(parent)
    , m_inputs(std::move(inputs))
    , m_fields(m_inputs.fields)
    , m_name(new QLineEdit(m_fields.name))
    , m_tempo(new QLineEdit(m_fields.bpm))
    , m_meter(new QComboBox)
    , m_countIn(new QButtonGroup(this))
    , m_tempoWarning(label(QStringLiteral("20 to 999 BPM, or blank"), int(TextStyle::caption), ArrangementColors::orange()))
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
    , m_apply(new QPushButton(QStringLiteral("Apply")))
{
    setWindowTitle(m_inputs.title);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(460);
    // The chart views the application ships, unless the opener gives its own.
    if (!m_inputs.charts.presentChartSheet)
        m_inputs.charts.presentChartSheet = shippedChartSheet();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    addHeader(column);
    column->addLayout(buildNameRow());
    column->addLayout(buildTempoRow());
    addCountIn(column);
    if (m_inputs.hasLyrics)
        column->addLayout(buildLyricsBlock());
    addFooter(column);
    // Connected after the rows are filled, so filling them doesn't run edited() on a half-built
    // sheet.
    connectFields();
    refresh();
    // "Edit Chart…" of a chart from a PDF reads that PDF again: its helper loads now.
    if (m_inputs.hasLyrics && m_fields.lyrics && m_fields.lyrics->chart && m_fields.lyrics->chartSource && isPdf(*m_fields.lyrics->chartSource))
        pdfReader().prepare();
}

void ClickLoopSheet::addHeader(QVBoxLayout* column)
{
    column->addWidget(label(m_inputs.title, int(TextStyle::headline)));
    column->addWidget(label(QStringLiteral("A bar of click with no tracks under it. With AbleSet on it holds until you move on. Leave the tempo "
                                           "blank and the meter on Same to carry on from the bar before it, or set the next song's and the band "
                                           "can lock in first."),
        int(TextStyle::caption), SheetParts::secondary(), true));
}

// The key menu is made only when the loop has a key, so m_key may be null in the loop below. A
// non-empty nameLock disables name and key together and becomes their tooltip.
QHBoxLayout* ClickLoopSheet::buildNameRow()
{
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addWidget(label(QStringLiteral("Name"), int(TextStyle::caption), SheetParts::secondary()));
    m_name->setPlaceholderText(QStringLiteral("LOOP"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    nameRow->addWidget(m_name, 1);
    if (m_fields.key) {
        nameRow->addWidget(label(QStringLiteral("Key"), int(TextStyle::caption), SheetParts::secondary()));
        nameRow->addWidget(buildKeyMenu());
    }
    if (!m_inputs.nameLock.isEmpty()) {
        for (QWidget* locked : { static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_key) }) {
            if (!locked)
                continue;
            locked->setEnabled(false);
            locked->setToolTip(m_inputs.nameLock);
        }
    }
    return nameRow;
}

QComboBox* ClickLoopSheet::buildKeyMenu()
{
    m_key = new QComboBox;
    m_key->setFixedWidth(90);
    m_key->setAccessibleName(QStringLiteral("Key"));
    m_key->setToolTip(QStringLiteral("Shows on AbleSet with the loop's name, the way a song's key does"));
    m_key->addItem(QStringLiteral("None"), QString());
    m_key->insertSeparator(1);
    for (const QString& k : keyNames())
        m_key->addItem(k, k);
    // A key that isn't in keyNames() shows as None, while the field keeps its text until another
    // entry is chosen. The index is set before the connection below, so opening the sheet is no
    // edit.
    const int at = m_key->findData(*m_fields.key);
    m_key->setCurrentIndex(at < 0 ? 0 : at);
    connect(m_key, &QComboBox::currentIndexChanged, this, [this] {
        m_fields.key = m_key->currentData().toString();
        edited();
    });
    return m_key;
}

QHBoxLayout* ClickLoopSheet::buildTempoRow()
{
    auto* tempoRow = new QHBoxLayout;
    tempoRow->setSpacing(14);
    auto* tempoGroup = new QHBoxLayout;
    tempoGroup->setSpacing(6);
    tempoGroup->addWidget(label(QStringLiteral("Tempo"), int(TextStyle::caption), SheetParts::secondary()));
    m_tempo->setFixedWidth(70);
    m_tempo->setPlaceholderText(QStringLiteral("same"));
    m_tempo->setAccessibleName(QStringLiteral("Tempo"));
    tempoGroup->addWidget(m_tempo);
    tempoGroup->addWidget(label(QStringLiteral("BPM"), int(TextStyle::caption), SheetParts::secondary()));
    tempoRow->addLayout(tempoGroup);
    m_meter->setFixedWidth(150);
    m_meter->setAccessibleName(QStringLiteral("Time signature"));
    m_meter->addItem(QStringLiteral("Same as before"), QString());
    for (const QString& m : meterChoices())
        m_meter->addItem(m, m);
    m_meter->setCurrentIndex(std::max(0, m_meter->findData(m_fields.meter)));
    tempoRow->addWidget(m_meter);
    tempoRow->addStretch(1);
    return tempoRow;
}

void ClickLoopSheet::addCountIn(QVBoxLayout* column)
{
    auto* countRow = new QHBoxLayout;
    countRow->setSpacing(10);
    countRow->addWidget(label(QStringLiteral("Count-in"), int(TextStyle::caption), SheetParts::secondary()));
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    const QStringList names { QStringLiteral("None"), QStringLiteral("1 bar"), QStringLiteral("2 bars") };
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(names[i]);
        b->setCheckable(true);
        b->setFixedWidth(200 / 3);
        b->setAccessibleName(QStringLiteral("Count-in ") + names[i]);
        // The id doubles as the bar count: connectFields() stores 1 or 2 straight into
        // countInBars, and 0 means none. The group is exclusive, so checking one segment releases
        // the others.
        m_countIn->addButton(b, i);
        segments->addWidget(b);
    }
    countRow->addLayout(segments);
    countRow->addStretch(1);
    column->addLayout(countRow);
    column->addWidget(label(QStringLiteral("Before the loop, not looped, counted out loud by the guide, leading into it."), int(TextStyle::caption),
        SheetParts::secondary(), true));
}

QVBoxLayout* ClickLoopSheet::buildLyricsBlock()
{
    auto* block = new QVBoxLayout;
    block->setSpacing(4);
    block->addLayout(buildLyricsRow());
    m_chartErrorLabel = label(QString(), int(TextStyle::caption), QColor(255, 59, 48), true);
    block->addWidget(m_chartErrorLabel);
    block->addWidget(label(QStringLiteral("The whole song's lyrics on the loop, or a chart's, one clip a lyrics track, a line each, so AbleSet "
                                          "shows them while it loops."),
        int(TextStyle::caption), SheetParts::secondary(), true));
    // activated comes from the user's choice alone, even of the entry already shown, so a chart
    // can be imported twice in a row and refilling the menu sets nothing off.
    connect(m_lyricsMenu, &QComboBox::activated, this, [this](int index) { chooseLyrics(m_lyricsMenu->itemData(index).toString()); });
    connect(m_arrangementMenu, &QComboBox::activated, this, [this](int index) {
        const QString name = m_arrangementMenu->itemData(index).toString();
        const Arrangements offered = m_fields.lyrics && m_inputs.lyricsArrangements ? m_inputs.lyricsArrangements(m_fields.lyrics->song) : Arrangements {};
        m_fields.lyrics = chooseArrangement(name, m_fields.lyrics, offered);
        edited();
    });
    connect(m_editChart, &QPushButton::clicked, this, &ClickLoopSheet::editChart);
    connect(m_cancelReading, &QPushButton::clicked, this, &ClickLoopSheet::cancelReading);
    return block;
}

QHBoxLayout* ClickLoopSheet::buildLyricsRow()
{
    auto* lyricsRow = new QHBoxLayout;
    lyricsRow->setSpacing(6);
    lyricsRow->addWidget(label(QStringLiteral("Lyrics"), int(TextStyle::caption), SheetParts::secondary()));
    m_lyricsMenu = new QComboBox;
    m_lyricsMenu->setAccessibleName(QStringLiteral("Lyrics"));
    m_lyricsMenu->setMinimumWidth(180);
    lyricsRow->addWidget(m_lyricsMenu);
    m_readingLabel = label(QStringLiteral("Reading the chart…"), int(TextStyle::caption), SheetParts::secondary());
    lyricsRow->addWidget(m_readingLabel);
    m_cancelReading = new QPushButton(QStringLiteral("Cancel"));
    m_cancelReading->setAccessibleName(QStringLiteral("Cancel Reading"));
    m_cancelReading->setToolTip(QStringLiteral("Stop reading this PDF; nothing is imported"));
    m_cancelReading->setAutoDefault(false);
    lyricsRow->addWidget(m_cancelReading);
    m_editChart = new QPushButton(QStringLiteral("Edit Chart…"));
    lyricsRow->addWidget(m_editChart);
    m_arrangementMenu = new QComboBox;
    m_arrangementMenu->setFixedWidth(150);
    m_arrangementMenu->setAccessibleName(QStringLiteral("Arrangement"));
    m_arrangementMenu->setToolTip(QStringLiteral("The order the song's sections, and so its lyrics, go in"));
    lyricsRow->addWidget(m_arrangementMenu);
    lyricsRow->addStretch(1);
    return lyricsRow;
}

void ClickLoopSheet::addFooter(QVBoxLayout* column)
{
    column->addWidget(m_tempoWarning);
    auto* buttons = new QHBoxLayout;
    if (m_inputs.onRemove) {
        m_remove = new QPushButton(QStringLiteral("Remove"));
        SheetParts::tint(m_remove, QColor(255, 59, 48));
        buttons->addWidget(m_remove);
        connect(m_remove, &QPushButton::clicked, this, [this] {
            m_inputs.onRemove();
            accept();
        });
    }
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    // Enter applies. Cancel gives up auto-default so that it doesn't take Enter over when it has
    // the focus.
    m_apply->setDefault(true);
    m_cancel->setAutoDefault(false);
    column->addLayout(buttons);
}

void ClickLoopSheet::connectFields()
{
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_fields.name = t;
        edited();
    });
    connect(m_tempo, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_fields.bpm = t;
        edited();
    });
    connect(m_meter, &QComboBox::currentIndexChanged, this, [this] {
        m_fields.meter = m_meter->currentData().toString();
        edited();
    });
    // idClicked comes from a click and not from setChecked(), so refresh() can set the segment
    // without coming back here. None leaves countInBars as it was.
    connect(m_countIn, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == 0) {
            m_fields.countIn = false;
        } else {
            m_fields.countIn = true;
            m_fields.countInBars = id;
        }
        edited();
    });
    connect(m_apply, &QPushButton::clicked, this, &ClickLoopSheet::apply);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Generated here, where PdfChartReader is a complete type, as the unique_ptr that owns the reader
// needs for deleting it.
ClickLoopSheet::~ClickLoopSheet() = default;

QPushButton* ClickLoopSheet::countInButton(int index) const
{
    return qobject_cast<QPushButton*>(m_countIn->button(index));
}

// Call it after m_fields has changed. onEdit also gets fields that can't be applied yet, such as a
// tempo half typed, because bpm is passed on as raw text.
void ClickLoopSheet::edited()
{
    refresh();
    if (onEdit)
        onEdit(m_fields);
}

// Brings the widgets in line with m_fields. The line edits are set only when they differ, which
// keeps the cursor in place while typing; when they do differ, setText() runs edited() once more,
// and that inner pass goes no deeper because text and field now agree. The combo boxes signal on
// index changes made by code too, so their signals are blocked.
void ClickLoopSheet::refresh()
{
    const bool tempoValid = bool(readTempo(m_fields.bpm));
    m_tempoWarning->setVisible(!tempoValid);
    m_apply->setEnabled(tempoValid);
    if (m_tempo->text() != m_fields.bpm)
        m_tempo->setText(m_fields.bpm);
    if (m_name->text() != m_fields.name)
        m_name->setText(m_fields.name);
    {
        const QSignalBlocker block(m_meter);
        m_meter->setCurrentIndex(std::max(0, m_meter->findData(m_fields.meter)));
    }
    if (m_key && m_fields.key) {
        const QSignalBlocker block(m_key);
        m_key->setCurrentIndex(std::max(0, m_key->findData(*m_fields.key)));
    }
    const int segment = !m_fields.countIn ? 0 : m_fields.countInBars < 2 ? 1 : 2;
    m_countIn->button(segment)->setChecked(true);
    if (m_lyricsMenu)
        rebuildLyricsMenus();
}

// Refills the menus from m_fields on each refresh. m_rebuilding turns away a nested call, which
// could come through the lyricsArrangements callback while a menu is half filled.
void ClickLoopSheet::rebuildLyricsMenus()
{
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    const std::optional<LoopLyrics>& lyrics = m_fields.lyrics;
    const bool hasChart = lyrics && lyrics->chart.has_value();
    {
        const QSignalBlocker block(m_lyricsMenu);
        m_lyricsMenu->clear();
        m_lyricsMenu->addItem(QStringLiteral("None"), QString());
        // The chart entry exists only while a chart is set. With it, the songs start at index 4,
        // after None, chart, import and separator; without it, at 3. Entries are therefore found
        // by their data and not by index.
        if (hasChart)
            m_lyricsMenu->addItem(QStringLiteral("Chart: ") + lyrics->title, chartValue());
        m_lyricsMenu->addItem(QStringLiteral("Import a Chart…"), importValue());
        m_lyricsMenu->insertSeparator(m_lyricsMenu->count());
        for (const LyricsSong& song : m_inputs.lyricsSongs)
            m_lyricsMenu->addItem(song.title, song.path);
        const QString shown = !lyrics ? QString() : hasChart ? chartValue() : lyrics->song;
        m_lyricsMenu->setCurrentIndex(std::max(0, m_lyricsMenu->findData(shown)));
    }
    m_readingLabel->setVisible(m_readingChart);
    m_cancelReading->setVisible(m_readingChart);
    m_editChart->setVisible(!m_readingChart && hasChart);
    // An arrangement applies to a song's lyrics, so the menu is hidden for a chart and during a
    // read.
    const bool arrangements = !m_readingChart && !hasChart && lyrics.has_value();
    m_arrangementMenu->setVisible(arrangements);
    if (arrangements) {
        const QSignalBlocker block(m_arrangementMenu);
        m_arrangementMenu->clear();
        m_arrangementMenu->addItem(QStringLiteral("As built"), QString());
        const Arrangements offered = m_inputs.lyricsArrangements ? m_inputs.lyricsArrangements(lyrics->song) : Arrangements {};
        for (const auto& [name, sections] : offered)
            m_arrangementMenu->addItem(name, name);
        m_arrangementMenu->setCurrentIndex(std::max(0, m_arrangementMenu->findData(lyrics->arrangement)));
    }
    m_chartErrorLabel->setVisible(m_chartError.has_value());
    m_chartErrorLabel->setText(m_chartError.value_or(QString()));
    m_rebuilding = false;
}

// Does nothing on an unreadable tempo; a blank one goes out as 0. Name, key and lyrics aren't
// handed over here, as they go out through onEdit while they are edited.
void ClickLoopSheet::apply()
{
    const std::optional<double> tempo = readTempo(m_fields.bpm);
    if (!tempo)
        return;
    const std::optional<TimeSignature> meter = TimeSignature::parse(m_fields.meter);
    if (m_inputs.onApply)
        m_inputs.onApply(*tempo, meter, m_fields.countIn, m_fields.countInBars);
    accept();
}

void ClickLoopSheet::chooseLyrics(const QString& value)
{
    if (value == importValue()) {
        importChart();
        // The combo box now shows the import entry just picked; this puts it back to the source in
        // use, also when the user chose no file.
        refresh();
        return;
    }
    bool changed = false;
    std::optional<LoopLyrics> next = chooseLyricsSource(value, m_fields.lyrics, m_inputs.lyricsSongs, &changed);
    if (!changed) {
        refresh();
        return;
    }
    m_fields.lyrics = std::move(next);
    edited();
}

void ClickLoopSheet::importChart()
{
    // The PDF helper loads while the user chooses, so a PDF chosen reads at once.
    pdfReader().prepare();
    const std::optional<QString> path = m_inputs.charts.pickFile ? m_inputs.charts.pickFile() : ChartImporter::pickFile(ChartImporter::fileDialogPanel(this));
    if (!path)
        return;
    m_chartError.reset();
    if (isPdf(*path)) {
        readPdf(*path, std::nullopt);
        return;
    }
    // PDFs have branched off above, so the opener passed for them is empty. If loading fails, the
    // lyrics in use stay and the message shows.
    const ChartImporter::Loaded loaded = ChartImporter::load(*path, PdfTextOpener {});
    // A text read ends any older PDF read still under way: that one no longer applies.
    stopReading();
    if (!loaded.chart) {
        m_chartError = loaded.error;
        refresh();
        return;
    }
    openJob(ChartJob { QUuid::createUuid(), *loaded.chart, std::nullopt, std::nullopt });
}

// A chart whose PDF is still in place is read from it again; a missing file or another kind of
// source falls back to the chart text kept in the lyrics. Either way the present lyrics go along
// in the job as what is being edited.
void ClickLoopSheet::editChart()
{
    if (!m_fields.lyrics || !m_fields.lyrics->chart)
        return;
    m_chartError.reset();
    const LoopLyrics lyrics = *m_fields.lyrics;
    const std::optional<QString> source = lyrics.chartSource && QFileInfo(*lyrics.chartSource).isFile() ? lyrics.chartSource : std::nullopt;
    if (source && isPdf(*source)) {
        readPdf(*source, lyrics);
        return;
    }
    stopReading();
    openJob(ChartJob { QUuid::createUuid(), ChartParser::parse(lyrics.chart.value_or(QString())), std::nullopt, lyrics });
}

// Each read takes a new number, and its answer counts only while that number is current: when read
// 2 starts before read 1 has answered, the late answer finds 2 instead of 1 and is dropped. After
// a failure a new import ends with the message, while an edit still opens from its text.
void ClickLoopSheet::readPdf(const QString& path, std::optional<LoopLyrics> editing)
{
    const uint64_t generation = ++m_readGeneration;
    m_readingChart = true;
    refresh();
    // The helper program reads the PDF; this window only waits for its answer through the event
    // loop. The reader belongs to the sheet, so no answer comes after the sheet is gone.
    pdfReader().start(path, [this, path, editing, generation](const PdfChartReader::Result& result) {
        if (generation != m_readGeneration)
            return; // a newer read or a text chart has taken over
        m_readingChart = false;
        if (!result.chart) {
            m_chartError = result.error;
            // A PDF the helper refused is not opened here, not even beside the chart: a re-opened
            // chart goes on from its own text alone.
            if (editing) {
                openJob(ChartJob { QUuid::createUuid(), ChartParser::parse(editing->chart.value_or(QString())), std::nullopt, editing });
                return;
            }
            refresh();
            return;
        }
        openJob(ChartJob { QUuid::createUuid(), *result.chart, path, editing });
    });
}

// Made on first use and kept for later reads, so prepare() can load the helper before a path is
// known. pdfLimits is taken at that moment; done() drops the reader.
PdfChartReader& ClickLoopSheet::pdfReader()
{
    if (!m_pdfReader)
        m_pdfReader = std::make_unique<PdfChartReader>(m_inputs.charts.pdfLimits);
    return *m_pdfReader;
}

// The number goes up before cancel(), so an answer that came during the cancelling would already
// be out of date. The widgets aren't updated here: a caller that keeps the sheet open has to
// refresh or go on to openJob().
void ClickLoopSheet::stopReading()
{
    ++m_readGeneration;
    m_readingChart = false;
    if (m_pdfReader)
        m_pdfReader->cancel();
}

void ClickLoopSheet::cancelReading()
{
    if (!m_readingChart)
        return;
    stopReading();
    refresh();
}

qint64 ClickLoopSheet::pdfReaderProcessId() const { return m_pdfReader ? m_pdfReader->processId() : 0; }

// accept() and reject() both pass through here, so Apply, Remove, Cancel and Escape end a read
// alike.
void ClickLoopSheet::done(int result)
{
    // A read under way and a helper still waiting for a path end with the sheet.
    stopReading();
    m_pdfReader.reset();
    QDialog::done(result);
}

// A plain Escape during a read stops the read and keeps the sheet open; once nothing is being
// read, Escape goes to QDialog, which rejects the sheet.
void ClickLoopSheet::keyPressEvent(QKeyEvent* event)
{
    if (m_readingChart && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancelReading();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Makes this the current job and shows the chart sheet for it. The callbacks may run later, when
// this sheet could be gone, so they hold a QPointer and test it first.
void ClickLoopSheet::openJob(ChartJob job)
{
    m_chartJob = std::move(job);
    refresh();
    if (!m_inputs.charts.presentChartSheet)
        return;
    QPointer<ClickLoopSheet> self(this);
    const QUuid id = m_chartJob->id;
    m_inputs.charts.presentChartSheet(
        this, *m_chartJob, m_inputs.lyricLaneSources, m_fields.key.has_value(),
        [self](const LoopLyrics& lyrics) {
            if (!self)
                return;
            self->m_fields.lyrics = lyrics;
            self->edited();
        },
        [self](std::optional<double> bpm, std::optional<QString> timeSig, std::optional<QString> key) {
            if (!self)
                return;
            applySongInfo(self->m_fields, bpm, timeSig, key);
            self->edited();
        },
        [self, id] {
            // Clears the job only if it is still the one this chart sheet was opened for; closing
            // an older chart sheet after a newer job has started leaves the newer job in place.
            if (self && self->m_chartJob && self->m_chartJob->id == id) {
                self->m_chartJob.reset();
                self->refresh();
            }
        });
}
