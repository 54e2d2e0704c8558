/*
 * Turns a decibel level into the text of a line edit and back. commit never writes m_db: a typed
 * number goes only to the callback, and the stored level changes when the owner calls setDb.
 */
#include "DbField.h"

#include "foundation/Text.h"
#include "ui/TextStyles.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

DbField::DbField(std::optional<double> db, std::function<void(double)> onCommit, QWidget* parent)
    : QLineEdit(levelText(db), parent)
    , m_db(db)
    , m_onCommit(std::move(onCommit))
{
    setPlaceholderText(QStringLiteral("dB"));
    setFixedWidth(46);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    static const QFont mono = [] {
        QFont f = TextStyles::font(TextStyle::caption);
        f.setStyleHint(QFont::Monospace);
        f.setFamily(QStringLiteral("monospace"));
        return f;
    }();
    setFont(mono);
    // editingFinished comes on Return and on losing focus alike.
    connect(this, &QLineEdit::editingFinished, this, &DbField::commit);
}

QString DbField::levelText(std::optional<double> db)
{
    if (!db)
        return QStringLiteral("-\u221E");
    return QString::asprintf("%.1f", *db);
}

std::optional<double> DbField::parse(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char('+'));
    t.remove(QStringLiteral("dB"));
    t = tressom::trimSpacesTabs(t);
    if (t.isEmpty())
        return std::nullopt;
    const QByteArray bytes = t.toUtf8();
    // Made once and kept. With it the decimal sign is a point in any system locale: "-6.5" reads
    // as -6.5, while "-6,5" stops at the comma and is refused below.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    if (end != bytes.constData() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void DbField::setDb(std::optional<double> db)
{
    if (db == m_db)
        return;
    m_db = db;
    // A text being edited is not overwritten; m_db is already the new level, so a refused commit
    // shows that one.
    if (!hasFocus())
        setText(levelText(db));
}

void DbField::commit()
{
    if (const auto value = parse(text())) {
        m_onCommit(*value);
        return;
    }
    setText(levelText(m_db));
}
