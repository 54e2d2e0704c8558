#pragma once
// What each song's title locator says after its name: four switches (artist, key, tempo, time),
// the switch that makes the SONG TITLE lane follow the title, and an example title. The values
// are read once when it is made; each flip is written at once.
#include "document/SetTitles.h"

#include <QColor>
#include <QWidget>

class QLabel;
class TitledToggle;

class SongTitleSettings : public QWidget {
    Q_OBJECT
public:
    SongTitleSettings(const QColor& accent, const QString& takesEffect, QWidget* parent = nullptr);

    const SongTitleFields& fields() const { return m_fields; }
    bool laneMatches() const { return m_laneMatches; }
    // "Mercy " and the braces part of the example song under the switches.
    static QString exampleTitle(const SongTitleFields& fields);

    TitledToggle* artistSwitch() const { return m_artist; }
    TitledToggle* keySwitch() const { return m_key; }
    TitledToggle* tempoSwitch() const { return m_tempo; }
    TitledToggle* timeSwitch() const { return m_time; }
    TitledToggle* laneSwitch() const { return m_lane; }
    QLabel* exampleLabel() const { return m_example; }
    QLabel* emptyNote() const { return m_emptyNote; }
    void setAccent(const QColor& accent);

private:
    void fieldsChanged();
    void refresh();

    SongTitleFields m_fields;
    bool m_laneMatches;
    QLabel* m_example;
    TitledToggle* m_artist;
    TitledToggle* m_key;
    TitledToggle* m_tempo;
    TitledToggle* m_time;
    TitledToggle* m_lane;
    QLabel* m_emptyNote;
};
