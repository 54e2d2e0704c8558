/*
 * Edits one click pad's mute, family and pitch through bindings to maps keyed by pad. The getters
 * read the map afresh on each call; the setters read it, change this pad's entry, write the whole
 * map back and call refresh() to redraw. A missing entry stands for the default: Classic, pitch 0,
 * not muted. The family menu is rebuilt from the tree whenever it opens, so it needs no upkeep
 * when the tree or the selection changes.
 */
#include "settings/ClickPadControls.h"

#include "ui/MenuText.h"
#include "ui/Stepper.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace ClickPadBranch {

// Walks the tree depth first, giving each child folder a submenu and filling it before adding this
// level's own families. The triggered handler copies onPick and family, because it runs after this
// call has returned.
void fill(QMenu* menu, const GuidePack::ClickNode& node, const QString& selection, const std::function<void(const QString&)>& onPick)
{
    for (const GuidePack::ClickNode& child : node.children) {
        QMenu* sub = menu->addMenu(MenuText::shownAsIs(child.name));
        fill(sub, child, selection, onPick);
    }
    for (const QString& family : node.families) {
        QAction* action = menu->addAction(MenuText::shownAsIs(family));
        // An empty selection marks nothing. Case is ignored, and a family listed in more than one
        // folder is marked in each.
        const bool marked = !selection.isEmpty() && selection.compare(family, Qt::CaseInsensitive) == 0;
        action->setCheckable(marked);
        action->setChecked(marked);
        QObject::connect(action, &QAction::triggered, menu, [onPick, family] { onPick(family); });
    }
}

} // namespace ClickPadBranch

ClickPadControls::ClickPadControls(const QString& pad, const GuidePack::ClickNode& tree, Binding<Families> families,
    Binding<Pitches> pitches, std::optional<Binding<Mutes>> mutes, int nameWidth, QWidget* parent)
    : QWidget(parent)
    , m_pad(pad)
    , m_tree(tree)
    , m_families(std::move(families))
    , m_pitches(std::move(pitches))
    , m_mutes(std::move(mutes))
    , m_name(new QLabel(pad))
    , m_family(new QToolButton)
    , m_menu(new QMenu(this))
    , m_pitch(new Stepper(-24, 24))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Without a mutes binding no button is made and m_mute stays null, which refresh() checks for.
    if (m_mutes) {
        m_mute = new QToolButton;
        m_mute->setAutoRaise(true);
        m_mute->setFixedWidth(18);
        connect(m_mute, &QToolButton::clicked, this, &ClickPadControls::toggleMute);
        row->addWidget(m_mute);
    }
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(TextStyles::font(TextStyle::caption));
    m_name->setFixedWidth(nameWidth);
    row->addWidget(m_name);
    m_family->setPopupMode(QToolButton::InstantPopup);
    m_family->setMenu(m_menu);
    m_family->setFont(TextStyles::font(TextStyle::callout));
    m_family->setFocusPolicy(Qt::StrongFocus);
    m_family->setMinimumWidth(96);
    connect(m_menu, &QMenu::aboutToShow, this, [this] { familyMenu(); });
    row->addWidget(m_family);
    m_pitch->setLabelText(&ClickPadControls::pitchText);
    connect(m_pitch, &Stepper::valueChanged, this, &ClickPadControls::setPitch);
    row->addWidget(m_pitch);
    row->addStretch(1);
    refresh();
}

QString ClickPadControls::currentFamily() const
{
    const Families map = m_families.get();
    const auto it = map.find(padKey());
    return it == map.end() ? QString() : it->second;
}

int ClickPadControls::pitch() const
{
    const Pitches map = m_pitches.get();
    const auto it = map.find(padKey());
    return it == map.end() ? 0 : it->second;
}

bool ClickPadControls::isMuted() const
{
    if (!m_mutes)
        return false;
    const Mutes map = m_mutes->get();
    const auto it = map.find(padKey());
    return it != map.end() && it->second;
}

bool ClickPadControls::usesDefault() const
{
    const QString family = currentFamily();
    return family.isEmpty() || family.compare(defaultFamily, Qt::CaseInsensitive) == 0;
}

// Lists a node's own families before those of its folders, the reverse of the menu's order, so
// classicFamily() finds a top-level match first.
QStringList ClickPadControls::allFamilies(const GuidePack::ClickNode& node)
{
    QStringList all = node.families;
    for (const GuidePack::ClickNode& child : node.children)
        all += allFamilies(child);
    return all;
}

std::optional<QString> ClickPadControls::classicFamily() const
{
    for (const QString& family : allFamilies(m_tree))
        if (family.compare(defaultFamily, Qt::CaseInsensitive) == 0)
            return family;
    return std::nullopt;
}

// Positive values need their sign added, while number() supplies the minus: 3 gives "+3 st", 0
// gives "0 st" and -2 gives "-2 st".
QString ClickPadControls::pitchText(int pitch)
{
    return (pitch > 0 ? QStringLiteral("+") : QString()) + QString::number(pitch) + QStringLiteral(" st");
}

void ClickPadControls::pick(const QString& name)
{
    Families map = m_families.get();
    // An empty name clears the pad's choice instead of storing an empty string.
    if (name.isEmpty())
        map.erase(padKey());
    else
        map[padKey()] = name;
    m_families.set(map);
    refresh();
}

void ClickPadControls::pickDefault()
{
    Families map = m_families.get();
    // Stores the tree's own spelling of Classic when the tree has one and drops the entry
    // otherwise. usesDefault() accepts both forms.
    if (const std::optional<QString> classic = classicFamily())
        map[padKey()] = *classic;
    else
        map.erase(padKey());
    m_families.set(map);
    refresh();
}

void ClickPadControls::setPitch(int value)
{
    Pitches map = m_pitches.get();
    // Zero is kept as no entry, which pitch() reads back as 0, so returning to zero leaves nothing
    // behind in the map.
    if (value == 0)
        map.erase(padKey());
    else
        map[padKey()] = value;
    m_pitches.set(map);
    refresh();
}

void ClickPadControls::toggleMute()
{
    if (!m_mutes)
        return;
    Mutes map = m_mutes->get();
    // Unmuting stores false rather than erasing the entry; isMuted() treats the two alike.
    map[padKey()] = !isMuted();
    m_mutes->set(map);
    refresh();
}

void ClickPadControls::setTree(const GuidePack::ClickNode& tree)
{
    m_tree = tree;
    refresh();
}

QMenu* ClickPadControls::familyMenu()
{
    m_menu->clear();
    const bool byDefault = usesDefault();
    QAction* classic = m_menu->addAction(defaultItem);
    classic->setCheckable(byDefault);
    classic->setChecked(byDefault);
    connect(classic, &QAction::triggered, this, &ClickPadControls::pickDefault);
    if (!m_tree.families.isEmpty() || !m_tree.children.empty()) {
        m_menu->addSeparator();
        // On the default, the selection is passed as empty so that the check mark sits on the
        // default item alone and not also on a Classic family in the tree.
        ClickPadBranch::fill(m_menu, m_tree, byDefault ? QString() : currentFamily(), [this](const QString& name) { pick(name); });
    }
    return m_menu;
}

void ClickPadControls::refresh()
{
    const bool muted = isMuted();
    if (m_mute) {
        const QColor tint = muted ? QColor(0xff, 0x3b, 0x30) : TextStyles::secondary(palette());
        m_mute->setIcon(SymbolIcon::pixmap(muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill"), QSize(14, 14), tint));
        m_mute->setToolTip(muted ? QStringLiteral("Muted: click to unmute this pad") : QStringLiteral("Playing: click to mute this pad"));
    }
    SettingsKit::setTextColor(m_name, muted ? TextStyles::secondary(palette()) : palette().color(QPalette::Active, QPalette::WindowText));
    const bool byDefault = usesDefault();
    m_family->setText(MenuText::shownAsIs(byDefault ? defaultFamily : currentFamily()));
    QPalette familyPalette = m_family->palette();
    familyPalette.setColor(QPalette::ButtonText, byDefault ? TextStyles::secondary(palette()) : palette().color(QPalette::WindowText));
    m_family->setPalette(familyPalette);
    m_pitch->setValue(pitch());
}
