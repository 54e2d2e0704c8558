/*
 * Shows one track's reading in a row of controls and turns edits into callbacks. The constructor
 * makes the parts and follow() fills them from m_track and m_returns; later readings come through
 * update(), which calls follow() only on a difference. An edit doesn't touch m_track: it goes out
 * with the track's index, and the row's reading changes with the next update(). The static helpers
 * convert between the full track name, which may carry a no-shift tag, and the name shown without
 * it.
 */
#include "LiveMemberRow.h"

#include "document/TrackElements.h"
#include "foundation/Text.h"
#include "DbField.h"
#include "LiveMuteButton.h"
#include "LiveRoutingChip.h"
#include "NameField.h"
#include "VolumeSlider.h"
#include "ui/IndexColor.h"
#include "ui/MenuText.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QToolButton>

namespace {

// Every way of writing the tag that the no-shift test accepts in brackets.
const QRegularExpression& tagPattern()
{
    static const QRegularExpression re(QStringLiteral("\\[\\s*no\\s*shift\\s*\\]"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString withoutTags(const QString& name)
{
    QString out = name;
    out.remove(tagPattern());
    // Taking the tag out of "Kick [no shift] L" leaves two spaces, which become one. A run of
    // three becomes two, as the replacement isn't repeated.
    out.replace(QStringLiteral("  "), QStringLiteral(" "));
    return tressom::trimSpacesTabs(out);
}

QPixmap memberDot(const QColor& color)
{
    // Dots are shared between rows: one pixmap per colour, alpha included, is drawn once and kept
    // while the program runs.
    static QHash<QRgb, QPixmap> made;
    if (const auto found = made.constFind(color.rgba()); found != made.constEnd())
        return *found;
    QPixmap pixmap(9, 9);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, 9, 9));
    // Drawing ends here, before the pixmap is copied into the cache.
    p.end();
    made.insert(color.rgba(), pixmap);
    return pixmap;
}

// "NS" on a small rounded face, painted here rather than styled per row.
class NoShiftBadge : public QToolButton {
public:
    void setOn(bool on)
    {
        // m_set lets the first call through even when it asks for the initial false.
        if (on == m_on && m_set)
            return;
        m_on = on;
        m_set = true;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor face = m_on ? QColor(255, 149, 0) : TextStyles::secondary(palette());
        face.setAlphaF(m_on ? 0.9f : 0.15f);
        // This paintEvent replaces the style's own drawing, so keyboard focus has to be shown
        // here.
        p.setPen(hasFocus() ? QPen(palette().color(QPalette::Highlight), 1) : Qt::NoPen);
        p.setBrush(face);
        // Moved in by half a pixel so that the 1-pixel focus outline falls inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        QFont f = font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(m_on ? QColor(Qt::white) : TextStyles::secondary(palette()));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_on = false;
    bool m_set = false;
};

} // namespace

// The five callbacks are called without a check, so the caller has to set each of them; an empty
// std::function throws when called.
LiveMemberRow::LiveMemberRow(const LiveTrackInfo& track, const std::vector<LiveReturnInfo>& returns, const QColor& accent, Callbacks callbacks,
    QWidget* parent)
    : QWidget(parent)
    , m_track(track)
    , m_returns(returns)
    , m_callbacks(std::move(callbacks))
{
    setFont(TextStyles::font(TextStyle::callout));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The lambdas read m_track when they run, not the constructor's argument, so they act on the
    // latest reading.
    m_mute = new LiveMuteButton(track.m, [this] { m_callbacks.onMute(m_track.i, !m_track.m); });
    row->addWidget(m_mute);
    m_db = new DbField(track.db, [this](double db) { m_callbacks.onDb(m_track.i, db); });
    row->addWidget(m_db);
    m_slider = new VolumeSlider(track.v, [this](double v) { m_callbacks.onVolume(m_track.i, v); });
    row->addWidget(m_slider);
    m_badge = new NoShiftBadge;
    m_badge->setText(QStringLiteral("NS"));
    m_badge->setFixedSize(22, 18);
    m_badge->setFocusPolicy(Qt::StrongFocus);
    connect(m_badge, &QToolButton::clicked, this, [this] { m_callbacks.onRename(m_track.i, noShiftToggled(m_track.n)); });
    row->addWidget(m_badge);
    m_dot = new QLabel;
    m_dot->setFixedSize(9, 9);
    row->addWidget(m_dot);
    // The field shows and edits the name without its tag; renamed() puts the tag back from the
    // full name.
    m_name = new NameField(displayName(track.n), accent, [this](const QString& edited) { m_callbacks.onRename(m_track.i, renamed(m_track.n, edited)); });
    row->addWidget(m_name, 1);
    row->addSpacing(6);
    m_sends = new QToolButton;
    m_sends->setAutoRaise(true);
    m_sends->setToolTip(QStringLiteral("Choose which return(s) this track sends to"));
    m_sends->setFocusPolicy(Qt::StrongFocus);
    // The chip is a child of the button and lies on it; follow() gives the button the chip's size.
    m_chip = new LiveRoutingChip(routingSummary(track, returns), m_sends);
    // The menu is made and filled as it opens, below the chip.
    connect(m_sends, &QToolButton::clicked, this, [this] {
        buildSendsMenu();
        m_menu->popup(m_sends->mapToGlobal(QPoint(0, m_sends->height())));
    });
    row->addWidget(m_sends);
    // Comes last because it writes to the parts made above. It also counts as the first refresh.
    follow();
}

bool LiveMemberRow::update(const LiveTrackInfo& track, const std::vector<LiveReturnInfo>& returns)
{
    if (track == m_track && returns == m_returns)
        return false;
    m_track = track;
    m_returns = returns;
    follow();
    return true;
}

// The accent is no part of the reading that update() compares, so it has to be set separately.
void LiveMemberRow::setAccent(const QColor& accent) { m_name->setAccent(accent); }

void LiveMemberRow::follow()
{
    ++m_refreshes;
    m_mute->setMuted(m_track.m);
    m_db->setDb(m_track.db);
    m_slider->setValueFromLive(m_track.v);
    const bool noShift = nameSaysNoShift(m_track.n);
    // The cast holds because the constructor makes m_badge a NoShiftBadge; the member is declared
    // as the base class since that type is local to this file.
    static_cast<NoShiftBadge*>(m_badge)->setOn(noShift);
    m_badge->setToolTip(noShift ? QStringLiteral("No-shift is on: this track keeps its pitch when the song is transposed. Tap to remove.")
                                : QStringLiteral("No-shift is off: this track transposes with the song. Tap to keep its pitch (drums, 808s)."));
    m_dot->setPixmap(memberDot(indexColor(m_track.c)));
    m_name->setName(displayName(m_track.n));
    m_chip->setDest(routingSummary(m_track, m_returns));
    m_chip->adjustSize();
    // Set after the chip has its new text, so the button grows and shrinks with the routing
    // summary.
    m_sends->setFixedSize(m_chip->sizeHint());
}

void LiveMemberRow::buildSendsMenu()
{
    if (!m_menu)
        m_menu = new QMenu(m_sends);
    // The menu is reused, so the last opening's actions go first; clear() deletes those the menu
    // owns, and their connections with them.
    m_menu->clear();
    if (m_returns.empty()) {
        m_menu->addAction(QStringLiteral("No return tracks. Add one below."))->setEnabled(false);
        return;
    }
    for (const LiveReturnInfo& ret : m_returns) {
        // In a menu text an ampersand marks a shortcut letter, so the return's name goes through
        // MenuText first.
        QAction* action = m_menu->addAction(MenuText::shownAsIs(returnLabel(ret.n)));
        if (sendsTo(m_track, ret.i))
            action->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("checkmark"), QSize(12, 12), palette().color(QPalette::WindowText))));
        // Copied because the loop's reference is gone when the action fires; the track's index is
        // read at that time.
        const int64_t index = ret.i;
        connect(action, &QAction::triggered, this, [this, index] { m_callbacks.onToggleSend(m_track.i, index); });
    }
}

QColor LiveMemberRow::indexColor(int64_t index) { return LiveColors::indexColor(index); }

QString LiveMemberRow::displayName(const QString& name) { return withoutTags(name); }

bool LiveMemberRow::nameSaysNoShift(const QString& name)
{
    // Spaces, brackets and case drop out before the search: "Kick [No Shift]" becomes
    // "kicknoshift", which matches.
    QString letters;
    for (const QChar c : name.toLower())
        if (c.isLetterOrNumber())
            letters.append(c);
    return letters.contains(QLatin1String("noshift"));
}

QString LiveMemberRow::noShiftToggled(const QString& name)
{
    // "Kick" becomes "Kick [noshift]", and toggling that gives "Kick" again.
    if (nameSaysNoShift(name))
        return withoutTags(name);
    return tressom::trimSpacesTabs(name) + QStringLiteral(" [noshift]");
}

QString LiveMemberRow::renamed(const QString& current, const QString& edited)
{
    // With "Kick [noshift]" as the current name, an edit to "Snare" sends "Snare [noshift]". The
    // name of a track without the tag goes out just as typed.
    if (nameSaysNoShift(current))
        return tressom::trimSpacesTabs(edited) + QStringLiteral(" [noshift]");
    return edited;
}

bool LiveMemberRow::sendsTo(const LiveTrackInfo& track, int64_t returnIndex)
{
    // The value has to be above the threshold: 0.0004 counts as off, 0.001 as on. A return with no
    // pair counts as off too.
    for (const auto& [index, value] : track.sendPairs())
        if (index == returnIndex && value > 0.0004)
            return true;
    return false;
}

QString LiveMemberRow::returnLabel(const QString& name) { return ALSMerger::stripReturnLetter(name); }

QString LiveMemberRow::routingSummary(const LiveTrackInfo& track, const std::vector<LiveReturnInfo>& returns)
{
    const auto pairs = track.sendPairs();
    // Without sends the summary names the track's group, or "Main" when it has none.
    if (pairs.empty())
        return !track.g.isEmpty() ? track.g : QStringLiteral("Main");
    QStringList labels;
    for (const auto& [index, value] : pairs) {
        (void)value;
        // The name used when no return has this index: a pair for index 2 then starts from "R2".
        QString name = QStringLiteral("R") + QString::number(index);
        for (const LiveReturnInfo& ret : returns)
            if (ret.i == index) {
                name = ret.n;
                break;
            }
        labels.append(returnLabel(name));
    }
    return labels.join(QStringLiteral(", "));
}
