/*
 * Builds the key and tempo filter controls and keeps them in step with the model. A user's action
 * goes to a model setter, and the model's change signals lead back to follow(), which rereads the
 * model and refreshes the whole box. Typed text takes a detour through commitBPM() or
 * commitBPMTol(), which parse it once editing ends. Since both directions meet in the same
 * widgets, the handlers must not write back what follow() has just shown.
 */
#include "CompatibilityBox.h"

#include "document/MusicalKey.h"
#include "model/ZelkModel.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"
#include "ui/VersionAccent.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

QLabel* label(const QString& text, TextStyle style, const QColor& color, bool bold = false)
{
    return TextStyles::plainLabel(text, style, color, bold ? QFont::Bold : QFont::Normal);
}

// The button shows only an icon, so the name serves both screen readers and the tooltip. It is
// created without a parent; the layout it is put in hands it to the box, which then owns it.
QToolButton* sizedSymbolButton(const QString& symbol, const QColor& color, const QSize& size, const QSize& icon, const QString& name)
{
    auto* button = new QToolButton;
    button->setIcon(QIcon(SymbolIcon::pixmap(symbol, icon, color)));
    button->setIconSize(icon);
    button->setFixedSize(size);
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}

} // namespace

// Creates the widgets, then connects them, then calls follow(). That order matters because the
// widget members have no initial value: follow() would use stray pointers if it ran before the
// last of them exists.
CompatibilityBox::CompatibilityBox(ZelkModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    const QColor secondary = TextStyles::secondary(palette());
    const QColor tertiary = TextStyles::tertiary(palette());
    const QColor text = palette().color(QPalette::WindowText);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    m_scope = new QLabel;
    heading->addWidget(m_scope);
    heading->addWidget(label(QStringLiteral("COMPATIBILITY"), TextStyle::caption, secondary, true));
    heading->addWidget(label(QStringLiteral("tick Key or BPM to filter"), TextStyle::caption, tertiary));
    heading->addStretch(1);
    column->addLayout(heading);

    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    m_keyOn = new QCheckBox(QStringLiteral("Key"));
    m_keyOn->setAccessibleName(QStringLiteral("Filter by key"));
    keyRow->addWidget(m_keyOn);
    m_key = new QComboBox;
    // An item's position is the value itself: the picker passes its index to setTargetPC(), and
    // follow() selects by the target modulo 12. Reordering the names would change what a choice
    // means.
    m_key->addItems(MusicalKey::names());
    m_key->setFixedWidth(72);
    m_key->setAccessibleName(QStringLiteral("Target key"));
    keyRow->addWidget(m_key);
    keyRow->addStretch(1);
    keyRow->addWidget(label(QStringLiteral("\u00B1"), TextStyle::body, secondary));
    m_minus = sizedSymbolButton(QStringLiteral("minus"), text, QSize(26, 24), QSize(12, 12), QStringLiteral("Narrower key tolerance"));
    keyRow->addWidget(m_minus);
    m_tol = new QLabel;
    m_tol->setFont(TextStyles::monospaced(13));
    m_tol->setMinimumWidth(18);
    m_tol->setAlignment(Qt::AlignCenter);
    keyRow->addWidget(m_tol);
    m_plus = sizedSymbolButton(QStringLiteral("plus"), text, QSize(26, 24), QSize(12, 12), QStringLiteral("Wider key tolerance"));
    keyRow->addWidget(m_plus);
    keyRow->addWidget(label(QStringLiteral("semis"), TextStyle::caption, secondary));
    column->addLayout(keyRow);

    auto* bpmRow = new QHBoxLayout;
    bpmRow->setSpacing(8);
    m_bpmOn = new QCheckBox(QStringLiteral("BPM"));
    m_bpmOn->setAccessibleName(QStringLiteral("Filter by tempo"));
    bpmRow->addWidget(m_bpmOn);
    m_bpm = new QLineEdit;
    m_bpm->setFixedWidth(56);
    m_bpm->setAccessibleName(QStringLiteral("Target tempo"));
    bpmRow->addWidget(m_bpm);
    auto* stepper = new QVBoxLayout;
    stepper->setSpacing(0);
    m_up = sizedSymbolButton(QStringLiteral("arrowtriangle.up.fill"), secondary, QSize(18, 12), QSize(8, 8), QStringLiteral("Raise the target tempo"));
    m_down = sizedSymbolButton(QStringLiteral("arrowtriangle.down.fill"), secondary, QSize(18, 12), QSize(8, 8), QStringLiteral("Lower the target tempo"));
    // Holding an arrow repeats its click, one beat per repeat, until follow() disables the arrow
    // at 0 or 300.
    m_up->setAutoRepeat(true);
    m_down->setAutoRepeat(true);
    stepper->addWidget(m_up);
    stepper->addWidget(m_down);
    bpmRow->addLayout(stepper);
    bpmRow->addStretch(1);
    bpmRow->addWidget(label(QStringLiteral("\u00B1"), TextStyle::body, secondary));
    m_bpmTol = new QLineEdit;
    m_bpmTol->setFixedWidth(46);
    m_bpmTol->setAccessibleName(QStringLiteral("Tempo tolerance"));
    bpmRow->addWidget(m_bpmTol);
    bpmRow->addWidget(label(QStringLiteral("BPM"), TextStyle::caption, secondary));
    column->addLayout(bpmRow);

    // toggled also fires when follow() calls setChecked(). The comparison stops that echo, because
    // the model already holds the value by then.
    connect(m_keyOn, &QCheckBox::toggled, this, [this](bool on) {
        if (on != m_model.keyFilterOn())
            m_model.setKeyFilterOn(on);
    });
    // activated fires for the user's choices only, so the setCurrentIndex() in follow() does not
    // come back here and needs no guard.
    connect(m_key, &QComboBox::activated, this, [this](int index) { m_model.setTargetPC(index); });
    connect(m_minus, &QToolButton::clicked, this, [this] { m_model.setKeyTol(std::max<int64_t>(m_model.keyTol() - 1, 0)); });
    connect(m_plus, &QToolButton::clicked, this, [this] { m_model.setKeyTol(std::min<int64_t>(m_model.keyTol() + 1, 12)); });
    connect(m_bpmOn, &QCheckBox::toggled, this, [this](bool on) {
        if (on != m_model.bpmFilterOn())
            m_model.setBpmFilterOn(on);
    });
    // editingFinished comes with Return or when the field loses focus, so the "1" and "12" on the
    // way to "120" do not reach the model.
    connect(m_bpm, &QLineEdit::editingFinished, this, &CompatibilityBox::commitBPM);
    connect(m_bpmTol, &QLineEdit::editingFinished, this, &CompatibilityBox::commitBPMTol);
    connect(m_up, &QToolButton::clicked, this, [this] { m_model.setTargetBPM(stepped(m_model.targetBPM(), 1)); });
    connect(m_down, &QToolButton::clicked, this, [this] { m_model.setTargetBPM(stepped(m_model.targetBPM(), -1)); });

    // The braced list compiles only while its signals share one type; a signal with other
    // parameters needs its own connect. The live version is among them because it colours the
    // scope symbol.
    for (auto signal : { &ZelkModel::keyFilterOnChanged, &ZelkModel::targetPCChanged, &ZelkModel::keyTolChanged,
             &ZelkModel::bpmFilterOnChanged, &ZelkModel::targetBPMChanged, &ZelkModel::bpmTolChanged,
             &ZelkModel::liveVersionChanged })
        connect(&m_model, signal, this, &CompatibilityBox::follow);
    follow();
}

std::optional<double> CompatibilityBox::parseNumber(const QString& text)
{
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString CompatibilityBox::numberText(double value) { return QLocale().toString(value, 'f', 0); }

double CompatibilityBox::stepped(double bpm, int direction) { return std::clamp(bpm + direction, 0.0, 300.0); }

void CompatibilityBox::commitBPM()
{
    // Leaving the field with an unchanged number writes nothing to the model.
    if (const auto value = parseNumber(m_bpm->text()); value && *value != m_model.targetBPM())
        m_model.setTargetBPM(*value);
    // Runs whether or not the text was accepted: after "abc" the model's tempo reappears. It is
    // also needed after Return, when the field still has focus and follow() leaves it alone.
    m_bpm->setText(numberText(m_model.targetBPM()));
}

void CompatibilityBox::commitBPMTol()
{
    // Works as commitBPM() does, but no range is applied here: what parses as a finite number goes
    // to the model as it is.
    if (const auto value = parseNumber(m_bpmTol->text()); value && *value != m_model.bpmTol())
        m_model.setBpmTol(*value);
    m_bpmTol->setText(numberText(m_model.bpmTol()));
}

// Safe to call repeatedly, as it only copies the model into the widgets. It takes no hint of what
// changed and refreshes everything.
void CompatibilityBox::follow()
{
    const int side = QFontMetrics(TextStyles::font(TextStyle::caption)).height();
    m_scope->setPixmap(SymbolIcon::pixmap(QStringLiteral("scope"), QSize(side, side), VersionAccent::of(m_model.liveVersion())));
    m_keyOn->setChecked(m_model.keyFilterOn());
    // The double modulo brings negative targets into 0 to 11 as well: -1 % 12 is -1 in C++, plus
    // 12 is 11, and 11 % 12 stays 11. A target of 14 selects index 2.
    m_key->setCurrentIndex(int(((m_model.targetPC() % 12) + 12) % 12));
    m_tol->setText(QString::number(m_model.keyTol()));
    // These limits match the clamps in the click handlers, 0 and 12; change them together.
    m_minus->setEnabled(m_model.keyTol() >= 1);
    m_plus->setEnabled(m_model.keyTol() <= 11);
    m_bpmOn->setChecked(m_model.bpmFilterOn());
    // A focused field may hold half-typed text, which a model change must not overwrite. Its
    // commit method sets the text when editing ends.
    if (!m_bpm->hasFocus())
        m_bpm->setText(numberText(m_model.targetBPM()));
    if (!m_bpmTol->hasFocus())
        m_bpmTol->setText(numberText(m_model.bpmTol()));
    m_up->setEnabled(m_model.targetBPM() < 300);
    m_down->setEnabled(m_model.targetBPM() > 0);
}

void CompatibilityBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel edge line inside the widget; on the bare
    // rectangle, half of the line would be cut off.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QColor fill = TextStyles::secondary(palette());
    QColor edge = fill;
    fill.setAlphaF(0.06f);
    edge.setAlphaF(0.15f);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(shape);
}
