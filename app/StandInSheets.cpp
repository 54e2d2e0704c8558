/*
 * Provides simple dialogs for the running order. Three functions word a sentence for NamingSheet,
 * which shows it above a Done button. ClickLoopSheet is a working form: it fills its inputs from
 * the fields it is given and, on Apply, checks the tempo, passes the edited fields to the callback
 * and closes. Both kinds are modal and delete themselves when closed, so they must be created with
 * new and not be used afterwards.
 */
#include "StandInSheets.h"

#include "ui/TextStyles.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace StandIn {

NamingSheet::NamingSheet(const QString& title, const QString& line, QWidget* parent)
    : QDialog(parent)
    , m_line(line)
    , m_done(new QPushButton(QStringLiteral("Done")))
{
    setWindowTitle(title);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* text = new QLabel(line);
    // The line can contain song titles and other names, which must not be read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_done->setDefault(true);
    row->addWidget(m_done);
    column->addLayout(row);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    setAttribute(Qt::WA_DeleteOnClose);
}

NamingSheet* sectionArrangeView(const QString& songTitle, const QString& arrangement, QWidget* parent)
{
    // An empty arrangement name means the song plays in its own order. The sheet is returned
    // without being shown; that is left to the caller.
    const QString which = arrangement.isEmpty() ? QStringLiteral("its own order") : QStringLiteral("the \u201C") + arrangement + QStringLiteral("\u201D arrangement");
    return new NamingSheet(QStringLiteral("Sections"),
        QStringLiteral("\u201C") + songTitle + QStringLiteral("\u201D plays ") + which + QStringLiteral(". The section editor comes in a later build."), parent);
}

NamingSheet* cueLibrarySheet(const QString& family, const std::optional<QString>& compare, QWidget* parent)
{
    // An empty family stands for the default guide, while the comparison is added only if one is
    // given: "Alto" with "Bass" reads "Cue Library for Alto, compared with Bass".
    QString line = QStringLiteral("Cue Library for ") + (family.isEmpty() ? QStringLiteral("the default guide") : family);
    if (compare)
        line += QStringLiteral(", compared with ") + *compare;
    return new NamingSheet(QStringLiteral("Cue Library"), line + QStringLiteral(". The cue library comes in a later build."), parent);
}

NamingSheet* settingsView(QWidget* parent)
{
    return new NamingSheet(QStringLiteral("Settings"), QStringLiteral("Click & Guide settings. The settings sheet comes in a later build."), parent);
}

// The inputs read from m_fields because the parameter has already been moved from. Members are
// initialised in the order of their declaration, so m_fields has to be declared before them.
ClickLoopSheet::ClickLoopSheet(const QString& title, Fields fields, Apply onApply, QWidget* parent)
    : QDialog(parent)
    , m_fields(std::move(fields))
    , m_onApply(std::move(onApply))
    , m_name(new QLineEdit(m_fields.name))
    , m_bpm(new QLineEdit(m_fields.bpm))
    , m_meter(new QLineEdit(m_fields.meter))
    , m_countIn(new QComboBox)
    , m_key(new QLineEdit(m_fields.key))
    , m_apply(new QPushButton(QStringLiteral("Apply")))
{
    setWindowTitle(title);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    auto* heading = new QLabel(title);
    heading->setFont(TextStyles::font(TextStyle::headline));
    column->addWidget(heading);
    auto* form = new QFormLayout;
    m_name->setPlaceholderText(QStringLiteral("LOOP"));
    m_bpm->setPlaceholderText(QStringLiteral("same as before"));
    m_meter->setPlaceholderText(QStringLiteral("same as before"));
    m_countIn->addItems({ QStringLiteral("None"), QStringLiteral("1 bar"), QStringLiteral("2 bars") });
    // The list stops at two bars: a count-in that is off selects "None", one of 1 bar selects "1
    // bar", and one of 4 bars shows as "2 bars".
    m_countIn->setCurrentIndex(!m_fields.countIn ? 0 : m_fields.countInBars < 2 ? 1 : 2);
    form->addRow(QStringLiteral("Name"), m_name);
    form->addRow(QStringLiteral("Tempo (BPM)"), m_bpm);
    form->addRow(QStringLiteral("Meter"), m_meter);
    form->addRow(QStringLiteral("Count-in"), m_countIn);
    form->addRow(QStringLiteral("Key"), m_key);
    column->addLayout(form);
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    row->addWidget(cancel);
    row->addStretch(1);
    m_apply->setDefault(true);
    row->addWidget(m_apply);
    column->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });
    setAttribute(Qt::WA_DeleteOnClose);
}

// Has three outcomes: a tempo, 0 for an empty text, which the placeholder calls "same as before",
// and no value for a text that is refused.
std::optional<double> ClickLoopSheet::parseTempo(const QString& text)
{
    // A decimal comma is accepted, so "120,5" gives 120.5. A thousands separator is not: "1,200.5"
    // turns into "1.200.5", which is no number.
    const QString cleaned = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed();
    if (cleaned.isEmpty())
        return 0.0;
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    // Both limits are themselves allowed: 20 and 999 pass, 19.9 and 1000 do not.
    if (!ok || value < 20 || value > 999)
        return std::nullopt;
    return value;
}

bool ClickLoopSheet::apply()
{
    const std::optional<double> tempo = parseTempo(m_bpm->text());
    // A refused tempo leaves the sheet open with its inputs as they are, and the callback is not
    // called.
    if (!tempo)
        return false;
    // Starting from the given fields keeps the values that no input replaces. It is a copy, so
    // m_fields stays as it was handed in.
    Fields fields = m_fields;
    fields.name = m_name->text();
    fields.bpm = m_bpm->text();
    fields.meter = m_meter->text();
    fields.key = m_key->text();
    const int choice = m_countIn->currentIndex();
    // "None" turns the count-in off and keeps the bars it had.
    fields.countIn = choice > 0;
    // The position in the list is also the number of bars: 1 for "1 bar", 2 for "2 bars".
    if (choice > 0)
        fields.countInBars = choice;
    // The callback gets the typed texts within the fields and, beside them, the parsed tempo and
    // meter. It runs before accept(), while the sheet is still open.
    if (m_onApply)
        m_onApply(fields, *tempo, TimeSignature::parse(fields.meter), fields.countIn, fields.countInBars);
    accept();
    return true;
}

} // namespace StandIn
