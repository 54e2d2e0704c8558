// Template page: the chips of the song tracks, their payloads, and what a drop or a revert writes.
#include "TemplateMapView.h"

#include "SetupPageParts.h"
#include "TextDropArea.h"
#include "merger/PlacementKeys.h"
#include "ui/FlowLayout.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <limits>

using SetupPageParts::secondary;

namespace {

// Control characters keep the parts distinct from printable text: 0x0002 parts a source key from
// its song number in a payload, 0x0003 parts the fields of a chip id.
const QChar songSeparator(0x0002);
const QChar identitySeparator(0x0003);

QString joined(const std::vector<int64_t>& songs, const QString& separator)
{
    QStringList parts;
    for (int64_t n : songs)
        parts << QString::number(n);
    return parts.join(separator);
}

// A capsule in a state colour: filled lightly, outlined.
class ChipCapsule : public TextDropArea {
public:
    ChipCapsule(const QColor& color, double fill, QWidget* parent = nullptr)
        : TextDropArea(parent)
        , m_color(color)
        , m_fill(fill)
    {
        // Drops fall through to the row or zone underneath.
        setAcceptDrops(false);
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        fill.setAlphaF(float(m_fill));
        QColor border = m_color;
        border.setAlphaF(0.35f);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // The half-pixel inset keeps the one-pixel outline inside the widget, and a radius of half
        // the height makes the ends fully round.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        paintFocus(p);
    }

private:
    QColor m_color;
    double m_fill;
};

} // namespace

// The id is both the key for merging placements and the key kept in m_expanded. A split chip
// therefore stays split over a rebuild while its row, source and two flags stay the same, and
// shows whole again once it lands on another row. A change of name or mapped state doesn't alter
// the id.
QString TemplateMapView::Chip::id() const
{
    QString out = row + identitySeparator + source;
    if (perSong)
        out += identitySeparator + QStringLiteral("p");
    if (refused)
        out += identitySeparator + QStringLiteral("r");
    return out;
}

// Placements that share an id become one chip that gathers their songs in preview order. The same
// source placed on the same row by songs 0 and 2, with equal flags, gives one chip with songs 1
// and 3.
TemplateMapView::ChipsByRow TemplateMapView::chipsByRow(const ALSMerger::TemplatePreview& preview)
{
    // One pass over the placements, not one per row.
    ChipsByRow out;
    // Maps a chip id to its row and its index in that row's list. An index stays valid when
    // push_back moves the vector's elements, where a pointer would not.
    QHash<QString, std::pair<QString, size_t>> seen;
    for (const ALSMerger::Placement& p : preview.placements) {
        // A placement without a target is filed under the empty row id, which is where
        // leftOutChips() looks.
        const QString row = p.target.value_or(QString());
        Chip probe { row, p.source, p.name, p.kind, {}, p.mapped, p.perSong, p.refused, p.wanted };
        const QString id = probe.id();
        auto it = seen.constFind(id);
        std::vector<Chip>& list = out[row];
        if (it == seen.constEnd()) {
            // The name, kind, mapped state and wanted target of a merged chip are those of its
            // first placement; later ones add only their song.
            list.push_back(std::move(probe));
            it = seen.insert(id, { row, list.size() - 1 });
        }
        // Placements count songs from 0, chips from 1. The 1-based number is the one shown, put
        // into payloads and passed to the model.
        list[it->second].songs.push_back(p.song + 1);
    }
    return out;
}

std::vector<TemplateMapView::Chip> TemplateMapView::rowChips(const QString& rowId) const
{
    return m_chips.value(rowId);
}

std::vector<TemplateMapView::Chip> TemplateMapView::leftOutChips() const
{
    return m_chips.value(QString());
}

// Song 3 gives the key, the separator and "3"; without a song the payload is the bare key.
// parsePayload() is the inverse.
QString TemplateMapView::dragPayload(const QString& key, std::optional<int64_t> song)
{
    return song ? key + songSeparator + QString::number(*song) : key;
}

// Splits a dropped text into source key and song. Whatever fails as a number leaves the key
// without a song: "12" after the separator gives song 12, while "1x", a lone sign or nothing gives
// none. Parts after a second separator are ignored. Whether the key means anything is for
// knownSource() to decide.
std::pair<QString, std::optional<int64_t>> TemplateMapView::parsePayload(const QString& text)
{
    const QStringList parts = text.split(songSeparator);
    if (parts.size() < 2)
        return { parts.value(0), std::nullopt };
    // A sign, then digits only, within 64 bits.
    const QString number = parts[1];
    qsizetype start = (number.startsWith(QLatin1Char('+')) || number.startsWith(QLatin1Char('-'))) ? 1 : 0;
    if (number.size() == start)
        return { parts[0], std::nullopt };
    for (qsizetype i = start; i < number.size(); ++i)
        if (number.at(i) < QLatin1Char('0') || number.at(i) > QLatin1Char('9'))
            return { parts[0], std::nullopt };
    // Digits alone can still overflow: 9223372036854775808 is one above the largest 64-bit value
    // and ends up as no song.
    bool ok = false;
    const qlonglong value = number.toLongLong(&ok);
    if (!ok)
        return { parts[0], std::nullopt };
    return { parts[0], int64_t(value) };
}

// Only a per-song chip with exactly one song carries its number, so that dropping it changes that
// song alone. Other chips travel as the bare key.
QString TemplateMapView::chipPayload(const Chip& chip)
{
    const bool one = chip.perSong && chip.songs.size() == 1;
    return dragPayload(chip.source, one ? std::optional<int64_t>(chip.songs.front()) : std::nullopt);
}

// A row is dragged as one of its chips: the first that bears the row's own name and isn't refused,
// or else the first in the list. A row without chips has nothing to drag.
std::optional<QString> TemplateMapView::rowPayload(const ALSMerger::TemplatePreview::Row& row, const std::vector<Chip>& chips)
{
    if (chips.empty())
        return std::nullopt;
    for (const Chip& c : chips)
        if (c.name == row.name && !c.refused)
            return chipPayload(c);
    return chipPayload(chips.front());
}

// The songs come separately from the chip because a capsule of a split chip speaks for one song
// only. Their count picks singular or plural and adds the hint to split from two songs up, so {1,
// 3} reads "songs 1, 3".
QString TemplateMapView::chipHelp(const Chip& chip, const std::vector<int64_t>& songs)
{
    const size_t n = songs.size();
    const QString s = (n == 1 ? QStringLiteral("song ") : QStringLiteral("songs ")) + joined(songs, QStringLiteral(", "));
    if (chip.refused) {
        const QString wanted = chip.wanted ? ALSMerger::placementKeySource(*chip.wanted) : QStringLiteral("that track");
        return chip.name + QStringLiteral(", from ") + s + QStringLiteral(", was going to ") + wanted + QStringLiteral(", but ")
            + (n == 1 ? QStringLiteral("that song already has") : QStringLiteral("those songs already have")) + QStringLiteral(" something on ")
            + wanted
            + QStringLiteral(". Two parts of one song can't share a track, so it stays here. Click to split by song if only some should move.");
    }
    const QString split = n >= 2 ? QStringLiteral(" Click to split by song.") : QString();
    if (chip.kind == QStringLiteral("GroupTrack"))
        return QStringLiteral("Song group ") + chip.name + QStringLiteral(", from ") + s
            + QStringLiteral(". Drag onto a group to pour its tracks in there.") + split;
    return chip.name + QStringLiteral(", from ") + s + QStringLiteral(". Drag onto another track or group to move it.") + split;
}

void TemplateMapView::expandChip(const Chip& chip)
{
    // A chip of one song has nothing to split, so a click on it changes nothing.
    if (chip.songs.size() < 2)
        return;
    m_expanded.insert(chip.id());
    // The rebuild is queued, not run here: this is called from a click on a capsule which the
    // rebuild replaces.
    scheduleRebuild();
}

void TemplateMapView::collapseChip(const Chip& chip)
{
    m_expanded.remove(chip.id());
    scheduleRebuild();
}

// Takes back the choice behind a mapped chip. A per-song chip clears the choice of each song
// passed in, which is a single one when the capsule came from a split chip. Any other chip drops
// the source's entry for all songs, whichever capsule was clicked.
void TemplateMapView::revertChip(const Chip& chip, const std::vector<int64_t>& songs)
{
    if (chip.perSong) {
        for (int64_t n : songs)
            m_model.setTemplateTarget(chip.source, std::nullopt, n);
        return;
    }
    // This is a copy, so the edit takes effect only when the whole map is handed back to the
    // model.
    ZelkModel::TemplateMap map = m_model.templateMap();
    map.remove(chip.source);
    m_model.setTemplateMap(map);
    m_model.refreshTemplatePreview();
}

// The set is refilled from the placements at each rebuild and emptied when there is no preview, so
// without a preview no drop is accepted.
bool TemplateMapView::knownSource(const QString& key) const
{
    return m_sources.contains(key);
}

bool TemplateMapView::rowTakes(const QString& text, const ALSMerger::TemplatePreview::Row& row) const
{
    // The length is checked before parsing, so an oversized text costs no splitting.
    if (text.size() > TextDropArea::maxText)
        return false;
    const QString key = parsePayload(text).first;
    // Only a song track of this preview: any other text would be stored as a choice for good.
    if (!knownSource(key))
        return false;
    // A group row takes a source of any kind; another row only one whose placementKeyName() equals
    // the row's kind.
    return row.kind == QStringLiteral("GroupTrack") || ALSMerger::placementKeyName(key) == row.kind;
}

// Reads only the first text and returns whether a choice was written. The checks of rowTakes() are
// made again here, since a drop reaches this method without passing through it.
bool TemplateMapView::dropOnRow(const QStringList& texts, const ALSMerger::TemplatePreview::Row& row, bool isGroup)
{
    // The drop ends the hover, whether it is accepted or not; otherwise a later rebuild would
    // light the row again.
    m_dropTarget.reset();
    if (texts.isEmpty() || texts.front().size() > TextDropArea::maxText)
        return false;
    const auto [key, song] = parsePayload(texts.front());
    if (!knownSource(key))
        return false;
    if (isGroup) {
        m_model.setTemplateTarget(key, ALSMerger::TemplateTarget::group(row.id), song);
        return true;
    }
    if (ALSMerger::placementKeyName(key) != row.kind)
        return false;
    m_model.setTemplateTarget(key, ALSMerger::TemplateTarget::track(row.id), song);
    return true;
}

// Offers the moves of a drag as a list of named choices. Each choice runs the same drop method as
// a real drop, so both ways obey the same checks.
std::vector<TextDropArea::Target> TemplateMapView::dropChoices(const QString& payload, const QString& fromRow)
{
    std::vector<TextDropArea::Target> out;
    const ZelkModel::OptionalPreview& preview = m_model.templatePreview();
    if (!preview || payload.size() > TextDropArea::maxText || !knownSource(parsePayload(payload).first))
        return out;
    // An empty row id means the chip already lies in Leave out, so that choice is offered only to
    // chips from a row.
    if (!fromRow.isEmpty())
        out.push_back({ QStringLiteral("Leave out"), QString(), [this, payload] { return dropOnLeaveOut({ payload }); } });
    // Every row that takes it, made or not: the list is the preview's.
    for (const auto& row : preview->rows) {
        if (row.id == fromRow || !rowTakes(payload, row))
            continue;
        const bool group = row.kind == QStringLiteral("GroupTrack");
        // The row is captured by value, because the preview may have been replaced by the time the
        // choice is made. Four spaces per level show the nesting: depth 2 gives eight.
        out.push_back({ QString(int(row.depth) * 4, QLatin1Char(' ')) + row.name + (group ? QStringLiteral(" (group)") : QString()), QString(),
            [this, payload, row, group] { return dropOnRow({ payload }, row, group); } });
    }
    return out;
}

bool TemplateMapView::dropOnLeaveOut(const QStringList& texts)
{
    m_dropTarget.reset();
    if (texts.isEmpty() || texts.front().size() > TextDropArea::maxText)
        return false;
    const auto [key, song] = parsePayload(texts.front());
    if (!knownSource(key))
        return false;
    // Leaving out is a stored choice of its own, unlike the empty target in revertChip(), which
    // removes a choice.
    m_model.setTemplateTarget(key, ALSMerger::TemplateTarget::leaveOut(), song);
    return true;
}

// A whole chip is one capsule. A split one becomes a capsule per song followed by a button that
// joins them; each capsule's payload names its song, so dragging it moves that song alone even if
// the chip isn't per-song.
QWidget* TemplateMapView::chipCell(const Chip& chip)
{
    if (!isExpanded(chip))
        return chipView(chip, chip.songs, chipPayload(chip), true);
    auto* split = new QWidget;
    split->setObjectName(QStringLiteral("split:") + chip.id());
    auto* row = new QHBoxLayout(split);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    for (int64_t n : chip.songs)
        row->addWidget(chipView(chip, { n }, dragPayload(chip.source, n), false));
    auto* back = new QToolButton;
    back->setObjectName(QStringLiteral("putBack"));
    back->setAutoRaise(true);
    back->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("chevron.left"), QSize(9, 9), secondary())));
    back->setToolTip(QStringLiteral("Put back together"));
    // The chip is captured by value, since the button can outlive the list the chip came from.
    connect(back, &QToolButton::clicked, this, [this, chip] { collapseChip(chip); });
    row->addWidget(back);
    return split;
}

// Builds one capsule for the songs given. Without clickSplits the list must hold at least one
// song, as its first number goes into the object name.
QWidget* TemplateMapView::chipView(const Chip& chip, const std::vector<int64_t>& songs, const QString& payload, bool clickSplits)
{
    const QColor orange(0xff, 0x95, 0x00);
    // Refused wins over mapped, so a chip that is both shows the warning colour.
    const QColor state = chip.refused ? orange : chip.mapped ? accent() : secondary();
    auto* capsule = new ChipCapsule(state, (chip.refused || chip.mapped) ? 0.2 : 0.12);
    // The song suffix, such as "#3", keeps the capsules of one split chip apart, as they share the
    // chip's id.
    capsule->setObjectName(QStringLiteral("chip:") + chip.id() + (clickSplits ? QString() : QStringLiteral("#") + QString::number(songs.front())));
    capsule->setProperty("stateColor", state);
    capsule->setProperty("songs", joined(songs, QStringLiteral(" ")));
    capsule->payload = payload;
    capsule->setFocusPolicy(Qt::StrongFocus);
    capsule->dropTargets = [this, payload, from = chip.row] { return dropChoices(payload, from); };
    // Qt shows a tooltip that looks like markup as rich text, so names are escaped here; the
    // "help" property keeps the plain wording.
    capsule->setToolTip(chipHelp(chip, songs).toHtmlEscaped());
    capsule->setProperty("help", chipHelp(chip, songs));
    if (clickSplits)
        capsule->onClick = [this, chip] { expandChip(chip); };
    auto* row = new QHBoxLayout(capsule);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    if (chip.refused)
        row->addWidget(SetupPageParts::symbol(QStringLiteral("exclamationmark.triangle.fill"), 9, orange));
    row->addWidget(SetupPageParts::symbol(SetupPageParts::kindSymbol(chip.kind), 9, secondary()));
    row->addWidget(SetupPageParts::text(chip.name, 9));
    QLabel* numbers = SetupPageParts::text(joined(songs, QStringLiteral(" ")), 8, QFont::DemiBold, QColor(0x28, 0xa7, 0x45));
    QFont mono = numbers->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    numbers->setFont(mono);
    numbers->setObjectName(QStringLiteral("chipSongs"));
    row->addWidget(numbers);
    if (chip.mapped) {
        auto* revert = new QToolButton;
        revert->setObjectName(QStringLiteral("revert"));
        revert->setAutoRaise(true);
        revert->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("arrow.uturn.backward"), QSize(9, 9), secondary())));
        revert->setToolTip(chip.perSong ? QStringLiteral("Back to what every song does") : QStringLiteral("Back to matching by name"));
        // The capsule's own songs are captured rather than the chip's, so a per-song revert on a
        // split capsule leaves the other songs alone.
        connect(revert, &QToolButton::clicked, this, [this, chip, songs] { revertChip(chip, songs); });
        row->addWidget(revert);
    }
    return capsule;
}
