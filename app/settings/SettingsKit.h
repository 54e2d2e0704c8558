#pragma once
// What the settings panes share: a two-way binding to a value someone else keeps, the section
// shell (a titled card), a titled switch or checkbox, and caption texts.
#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;
class SwitchToggle;

template <class T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;
};

namespace SettingsKit {

// A wrapping label of plain text in the caption font and the given colour.
QLabel* caption(const QString& text, const QColor& color, QWidget* parent = nullptr);
// The secondary and tertiary text colours of the application palette.
QColor secondary();
QColor tertiary();
QColor orange();
void setTextColor(QWidget* widget, const QColor& color);
// A thin horizontal line.
QFrame* divider();

} // namespace SettingsKit

// One section of the sheet: its title with a symbol above a rounded card.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    SettingsSection(const QString& title, const QString& symbol, QWidget* parent = nullptr);
    QVBoxLayout* card() const { return m_card; }
    QLabel* titleLabel() const { return m_title; }
    QWidget* cardFrame() const { return m_frame; }

private:
    QLabel* m_title;
    QWidget* m_frame;
    QVBoxLayout* m_card;
};

// A switch (or a checkbox) with a title and a wrapping explanation beside it.
class TitledToggle : public QWidget {
    Q_OBJECT
public:
    enum class Style { switchStyle, checkbox };
    TitledToggle(const QString& title, const QString& explanation, Style style, QWidget* parent = nullptr);
    QAbstractButton* button() const { return m_button; }
    // Null for the checkbox style.
    SwitchToggle* switchToggle() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* explanationLabel() const { return m_explanation; }
    bool isOn() const;
    // Shows the value without reporting it.
    void setOn(bool on);
    void setAccent(const QColor& accent);

signals:
    // The user flipped it.
    void flipped(bool on);

private:
    QAbstractButton* m_button;
    QLabel* m_title;
    QLabel* m_explanation;
};
