/*
 * Builds a settings panel over a working copy of the title fields, read from user defaults as the
 * widget is constructed. Flipping one of the four field toggles changes that copy, saves it whole
 * and then refreshes the toggles, the example text and the empty note from it. The lane toggle
 * takes a shorter path: it stores its own bool under its own key and redraws nothing else. The
 * constructor creates the widgets, then colours and fills them, and connects the signals last.
 */
#include "settings/SongTitleSettings.h"

#include "document/TimeSignature.h"
#include "foundation/UserDefaults.h"
#include "settings/SettingsKit.h"
#include "ui/TextStyles.h"

#include <QLabel>
#include <QVBoxLayout>

SongTitleSettings::SongTitleSettings(const QColor& accent, const QString& takesEffect, QWidget* parent)
    : QWidget(parent)
    , m_fields(SongTitleFields::current())
    , m_laneMatches(SetTitles::laneMatchesTitle(tressom::UserDefaults::standard()))
    , m_example(new QLabel)
{
    using namespace SettingsKit;
    using Style = TitledToggle::Style;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    // Plain text keeps Qt from reading a title as markup, so the example appears character for
    // character.
    m_example->setTextFormat(Qt::PlainText);
    m_example->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_example->setFont(TextStyles::monospaced(TextStyles::font(TextStyle::callout).pixelSize()));
    m_example->setContentsMargins(8, 6, 8, 6);
    QColor fill = secondary();
    fill.setAlphaF(0.1);
    // The name is taken as HexArgb because the default form drops the alpha, which would turn the
    // faint tint into a solid block.
    m_example->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; }").arg(fill.name(QColor::HexArgb)));
    header->addWidget(m_example);
    header->addWidget(caption(QStringLiteral("What each song's title locator says after its name, which is what AbleSet shows with the "
                                             "song. Takes effect ")
            + takesEffect + QStringLiteral("."),
        secondary()));
    // The column already belongs to this widget, so adding the header to it is what gives the two
    // labels inside a parent.
    column->addLayout(header);

    m_artist = new TitledToggle(QStringLiteral("Artist"), QStringLiteral("The song's artist, from its folder name."), Style::switchStyle);
    m_key = new TitledToggle(QStringLiteral("Key"),
        QStringLiteral("The key the song plays in, transposed with it. Click loops keep their key either way, since the title is the "
                       "only place a loop's key is kept."),
        Style::switchStyle);
    m_tempo = new TitledToggle(QStringLiteral("BPM"), QStringLiteral("The tempo the song starts at, read off the tempo map."), Style::switchStyle);
    m_time = new TitledToggle(QStringLiteral("Time signature"), QStringLiteral("The meter the song starts in."), Style::switchStyle);
    for (TitledToggle* toggle : { m_artist, m_key, m_tempo, m_time })
        column->addWidget(toggle);
    column->addWidget(divider());
    m_lane = new TitledToggle(QStringLiteral("Song name lane matches the title"),
        QStringLiteral("The SONG TITLE lane's name follows the title locator, #tags included or left out."), Style::switchStyle);
    column->addWidget(m_lane);
    m_emptyNote = caption(QStringLiteral("With everything off the title keeps an empty {}, so Tressom and Live mode still know it's a "
                                         "song's title and not a section."),
        secondary());
    column->addWidget(m_emptyNote);

    // Both calls use the five toggles, and refresh() also the empty note, so they have to follow
    // the creation of those widgets. They come before the connections so that the first fill can't
    // reach the handlers and write to the defaults.
    setAccent(accent);
    refresh();
    connect(m_artist, &TitledToggle::flipped, this, [this](bool on) { m_fields.artist = on; fieldsChanged(); });
    connect(m_key, &TitledToggle::flipped, this, [this](bool on) { m_fields.key = on; fieldsChanged(); });
    connect(m_tempo, &TitledToggle::flipped, this, [this](bool on) { m_fields.tempo = on; fieldsChanged(); });
    connect(m_time, &TitledToggle::flipped, this, [this](bool on) { m_fields.time = on; fieldsChanged(); });
    connect(m_lane, &TitledToggle::flipped, this, [this](bool on) {
        m_laneMatches = on;
        tressom::UserDefaults::standard().setBool(SetTitles::laneMatchesTitleKey, on);
    });
}

// Depends on nothing but the fields passed in: the song is a fixed one at 72 BPM in 4/4, so two
// results differ just by the switches.
QString SongTitleSettings::exampleTitle(const SongTitleFields& fields)
{
    return QStringLiteral("Mercy ")
        + SetTitles::composeTitle(QStringLiteral("Cedar Hill Choir"), QStringLiteral("Amaj"), 72.0, TimeSignature { 4, 4 }, false, {}, fields);
}

void SongTitleSettings::setAccent(const QColor& accent)
{
    for (TitledToggle* toggle : { m_artist, m_key, m_tempo, m_time, m_lane })
        toggle->setAccent(accent);
}

// The whole struct is saved, not one field, so a handler must have put its new value into m_fields
// before it calls this.
void SongTitleSettings::fieldsChanged()
{
    m_fields.save(tressom::UserDefaults::standard());
    refresh();
}

void SongTitleSettings::refresh()
{
    m_artist->setOn(m_fields.artist);
    m_key->setOn(m_fields.key);
    m_tempo->setOn(m_fields.tempo);
    m_time->setOn(m_fields.time);
    m_lane->setOn(m_laneMatches);
    m_example->setText(exampleTitle(m_fields));
    // The lane switch doesn't count here: with the four fields off the note shows even if the lane
    // follows the title, and turning on Key alone hides it.
    m_emptyNote->setVisible(!m_fields.artist && !m_fields.key && !m_fields.tempo && !m_fields.time);
}
