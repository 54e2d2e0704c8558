#include "FieldStart.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>

namespace {

// Focus given by the program (not a click, which places the cursor, nor Tab, which selects all)
// continues the text: the cursor goes back to its end.
class EndOnFocus : public QObject {
public:
    explicit EndOnFocus(QLineEdit* field)
        : QObject(field)
        , m_field(field)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_field && event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            const bool placed = reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
            if (!placed && !m_field->hasSelectedText())
                m_field->setCursorPosition(int(m_field->text().size()));
        }
        return false;
    }

private:
    QLineEdit* m_field;
};

} // namespace

namespace FieldStart {

void keep(QLineEdit* field)
{
    if (!field)
        return;
    if (!field->hasFocus())
        field->setCursorPosition(0);
    field->installEventFilter(new EndOnFocus(field));
    QObject::connect(field, &QLineEdit::editingFinished, field, [field] {
        if (!field->hasFocus())
            field->setCursorPosition(0);
    });
}

} // namespace FieldStart
