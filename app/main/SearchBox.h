#pragma once
// The rounded search box of the library pane and the add-song sheet: magnifying glass, a plain
// field, an optional clear button and the tag menu, on a faint fill.
#include <QWidget>

class QLineEdit;
class QToolButton;
namespace TagFilterMenu {
class Widget;
}

class SearchBox : public QWidget {
    Q_OBJECT
public:
    // With `clearable` a clear button shows while the field holds text.
    explicit SearchBox(bool clearable, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QToolButton* clearButton() const { return m_clear; }
    TagFilterMenu::Widget* tags() const { return m_tags; }

    static QString placeholder();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_field;
    QToolButton* m_clear = nullptr;
    TagFilterMenu::Widget* m_tags;
};
