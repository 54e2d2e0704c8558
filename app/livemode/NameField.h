#pragma once
// The inline rename field of the inspector's track and return rows: it hands a name on only
// when it is really new, shows "Apply" while such an edit waits, and follows the name from
// Live only while it has no focus.
#include <QColor>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLineEdit;
class QPushButton;

class NameField : public QWidget {
    Q_OBJECT
public:
    NameField(const QString& name, const QColor& accent, std::function<void(const QString&)> onApply, QWidget* parent = nullptr);

    // A new name from Live; the text follows only while the field has no focus.
    void setName(const QString& name);
    // The Apply button's tint, which follows the Live version.
    void setAccent(const QColor& accent);
    const QString& name() const { return m_name; }
    bool pending() const;
    void apply();

    QLineEdit* field() const { return m_field; }
    // Made the first time an edit is pending; null until then.
    QPushButton* applyButton() const { return m_apply; }
    bool applyShown() const;

    // Spaces and tabs off both ends.
    static QString trimmed(const QString& text);

private:
    void follow();
    QString applyStyle() const;

    QString m_name;
    std::function<void(const QString&)> m_onApply;
    QColor m_accent;
    QHBoxLayout* m_row;
    QLineEdit* m_field;
    QPushButton* m_apply = nullptr;
};
