/*
 * Shows one song of the open set as a card with its title, key, controls and, when expanded, its
 * tracks. The constructor builds the fixed widgets once, and follow() then fills them from the
 * stored Inputs. update() swaps in a new snapshot and runs follow() again with the old one, so
 * that costly parts are replaced only when their value changed. Controls report through callbacks
 * and leave the stored inputs alone, so a change shows only when the owner sends new inputs. The
 * stepper, badge, section area and track rows come and go during the row's life.
 */
#include "LiveSongRow.h"

#include "ui/ElidingLabel.h"

#include "runningorder/IdentityThenControls.h"
#include "runningorder/TransposeControl.h"
#include "LiveMuteButton.h"
#include "RetireWidget.h"
#include "merger/Transposition.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"
#include "ui/VersionBadge.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The sections chip, painted here rather than styled per row: a rounded face, the symbol and
// the arrangement's name.
class SectionsChip : public QToolButton {
public:
    void setLook(const QColor& face, const QColor& ink, const QString& text)
    {
        // The m_set flag lets the first call through whatever its arguments, so the symbol is
        // rendered at least once.
        if (face == m_face && ink == m_ink && text == m_text && m_set)
            return;
        // Worked out before m_text is overwritten. A change of colour alone repaints without a new
        // layout pass.
        const bool resized = text != m_text || !m_set;
        m_face = face;
        m_ink = ink;
        m_text = text;
        m_set = true;
        m_symbol = SymbolIcon::pixmap(QStringLiteral("rectangle.split.3x1.fill"), QSize(12, 12), ink);
        setText(text);
        if (resized)
            updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(chipFont());
        // The gap of 4 counts only when there is text: an empty chip is 7 + 12 + 7 = 26 wide, and
        // one with a 40-pixel name is 70. paintEvent() uses the same offsets.
        const int textWidth = m_text.isEmpty() ? 0 : 4 + fm.horizontalAdvance(m_text);
        return { 7 + 12 + textWidth + 7, 4 + std::max(12, fm.height()) + 4 };
    }
    // Keeps layouts from squeezing the chip below the size its text needs.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(hasFocus() ? QPen(palette().color(QPalette::Highlight), 1) : Qt::NoPen);
        p.setBrush(m_face);
        // The half-pixel inset keeps the one-pixel focus outline inside the widget and sharp.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.drawPixmap(7, (height() - 12) / 2, m_symbol);
        if (!m_text.isEmpty()) {
            p.setFont(chipFont());
            p.setPen(m_ink);
            p.drawText(QRect(7 + 12 + 4, 0, width() - 7 - 12 - 4 - 7, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
        }
    }

private:
    // Shared by measuring and painting, so the width reserved fits the weight that is drawn.
    QFont chipFont() const
    {
        QFont f = font();
        f.setWeight(QFont::Medium);
        return f;
    }

    QColor m_face;
    QColor m_ink;
    QString m_text;
    QPixmap m_symbol;
    bool m_set = false;
};

} // namespace

LiveSongRow::LiveSongRow(const Inputs& inputs, const QColor& accent, Callbacks callbacks, QWidget* parent)
    : QFrame(parent)
    , m_inputs(inputs)
    , m_accent(accent)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("liveSongRow"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(8);
    // The identity, then the controls beside it when both fit, else under it: at the running
    // order pane's least width the controls would otherwise run past the list's edge.
    // 12 points, a flexible space of at least 4, 12 points; wrapped, 8 points below.
    auto* pair = new IdentityThenControls(12 + 4 + 12, 8);
    pair->addWidget(buildIdentity());
    pair->addWidget(buildControls());
    m_column->addLayout(pair);
    // The column now holds the head line at 0 and this label at 1, with the tracks added next at
    // 2. followSectionArea() inserts by index, so this order matters.
    m_column->addWidget(buildSectionFailure());
    m_tracks = new QWidget;
    m_tracksColumn = new QVBoxLayout(m_tracks);
    m_tracksColumn->setContentsMargins(22, 0, 0, 0);
    m_tracksColumn->setSpacing(6);
    m_column->addWidget(m_tracks);
    // With no previous inputs, the badge and the stepper are made unconditionally.
    follow(nullptr);
}

// Chevron, number, version badge, then the title column.
QWidget* LiveSongRow::buildIdentity()
{
    auto* identity = new QWidget;
    auto* head = new QHBoxLayout(identity);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(12);
    m_chevron = new QToolButton;
    m_chevron->setAutoRaise(true);
    m_chevron->setFixedWidth(14);
    m_chevron->setFocusPolicy(Qt::StrongFocus);
    // The song is read from m_inputs at the click, so the callback gets the latest snapshot rather
    // than the one the row was built with. As with the row's other callbacks, a missing one makes
    // the control do nothing.
    connect(m_chevron, &QToolButton::clicked, this, [this] { if (m_callbacks.toggleTracks) m_callbacks.toggleTracks(m_inputs.song); });
    head->addWidget(m_chevron);
    // As wide as the chevron and shown in its place, so that songs with and without a group start
    // their numbers at the same x.
    m_chevronSpacer = new QWidget;
    m_chevronSpacer->setFixedSize(14, 1);
    head->addWidget(m_chevronSpacer);
    m_number = TextStyles::emptyLabel(TextStyle::title3, TextStyles::secondary(palette()));
    m_number->setMinimumWidth(20);
    head->addWidget(m_number);
    // A fixed place in the line for a badge that is replaced over time; without it a new badge
    // would be added after the title.
    m_badgeSlot = new QWidget;
    auto* badgeLayout = new QHBoxLayout(m_badgeSlot);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    head->addWidget(m_badgeSlot);
    head->addLayout(buildTitleColumn(), 1);
    return identity;
}

// The title, the key line (info, arrow to the played key, warning) and the status line.
QLayout* LiveSongRow::buildTitleColumn()
{
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(2);
    // One line, cut at its end when the row is narrow.
    m_title = new ElidingLabel;
    m_title->setFont(TextStyles::font(TextStyle::title3));
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    // Long names and info lines give way before the controls do.
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_title->setMinimumWidth(110);
    titleColumn->addWidget(m_title);
    titleColumn->addLayout(buildKeyLine());
    // m_info exists only once buildKeyLine() has run, so these lines must stay after that call.
    m_info->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_info->setMinimumWidth(40);
    m_status = TextStyles::emptyLabel(TextStyle::caption, Qt::red);
    m_status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_status->setMinimumWidth(40);
    titleColumn->addWidget(m_status);
    return titleColumn;
}

QLayout* LiveSongRow::buildKeyLine()
{
    auto* keyLine = new QHBoxLayout;
    keyLine->setSpacing(5);
    // One line, cut at its end when the row is narrow.
    m_info = new ElidingLabel;
    m_info->setFont(TextStyles::font(TextStyle::subheadline));
    {
        QPalette p = m_info->palette();
        p.setColor(QPalette::WindowText, TextStyles::secondary(palette()));
        m_info->setPalette(p);
    }
    keyLine->addWidget(m_info);
    m_arrow = TextStyles::emptyLabel(TextStyle::subheadline, versionColor(m_inputs.version));
    QFont arrowFont = m_arrow->font();
    arrowFont.setWeight(QFont::DemiBold);
    m_arrow->setFont(arrowFont);
    keyLine->addWidget(m_arrow);
    m_warning = new QLabel;
    m_warning->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QSize(10, 10), QColor(255, 204, 0)));
    m_warning->setToolTip(QStringLiteral("Original key not found in the source folder, so the key is transposed relative to the locator"));
    keyLine->addWidget(m_warning);
    keyLine->addStretch(1);
    return keyLine;
}

// Sections chip, Edit, the transposer's slot, the group's mute, remove.
QWidget* LiveSongRow::buildControls()
{
    auto* controlsHolder = new QWidget;
    auto* controls = new QHBoxLayout(controlsHolder);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    m_chip = new SectionsChip;
    m_chip->setToolTip(QStringLiteral("This song's sections"));
    m_chip->setFocusPolicy(Qt::StrongFocus);
    connect(m_chip, &QToolButton::clicked, this, [this] { if (m_callbacks.toggleSections) m_callbacks.toggleSections(m_inputs.song); });
    controls->addWidget(m_chip);
    m_edit = new QPushButton(QStringLiteral("Edit\u2026"));
    m_edit->setToolTip(QStringLiteral("This song's name in the set and how it's transposed"));
    connect(m_edit, &QPushButton::clicked, this, [this] { if (m_callbacks.edit) m_callbacks.edit(m_inputs.song); });
    controls->addWidget(m_edit);
    // Holds the stepper's place between Edit and the mute button, since replaceTranspose() puts in
    // a new one whenever the transposition changes.
    m_transposeSlot = new QWidget;
    auto* transposeLayout = new QHBoxLayout(m_transposeSlot);
    transposeLayout->setContentsMargins(0, 0, 0, 0);
    controls->addWidget(m_transposeSlot);
    // Starts unmuted; follow() sets the real state. The track is read at the click and tested
    // first, because a song may have none.
    m_groupMute = new LiveMuteButton(false, [this] {
        if (m_callbacks.groupMute && m_inputs.groupTrack)
            m_callbacks.groupMute(*m_inputs.groupTrack);
    });
    controls->addWidget(m_groupMute);
    m_remove = new QToolButton;
    m_remove->setAutoRaise(true);
    m_remove->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("xmark.circle.fill"), QSize(14, 14), TextStyles::secondary(palette()))));
    m_remove->setToolTip(QStringLiteral("Remove this song from the running order (Build & Reapply to apply)"));
    m_remove->setFocusPolicy(Qt::StrongFocus);
    connect(m_remove, &QToolButton::clicked, this, [this] { if (m_callbacks.remove) m_callbacks.remove(m_inputs.song); });
    controls->addWidget(m_remove);
    return controlsHolder;
}

QWidget* LiveSongRow::buildSectionFailure()
{
    m_sectionFailure = new QLabel;
    m_sectionFailure->setObjectName(QStringLiteral("sectionReadFailure"));
    m_sectionFailure->setTextFormat(Qt::PlainText);
    m_sectionFailure->setWordWrap(true);
    m_sectionFailure->setFont(TextStyles::font(TextStyle::caption));
    QPalette orange = m_sectionFailure->palette();
    orange.setColor(QPalette::WindowText, QColor(255, 149, 0));
    m_sectionFailure->setPalette(orange);
    m_sectionFailure->hide();
    return m_sectionFailure;
}

bool LiveSongRow::update(const Inputs& inputs)
{
    // Equal inputs leave every widget untouched and report false, so the caller can tell whether
    // the row changed.
    if (inputs == m_inputs)
        return false;
    // Copied before the overwrite, since follow() compares the old values with the new.
    const Inputs previous = m_inputs;
    m_inputs = inputs;
    follow(&previous);
    return true;
}

void LiveSongRow::paintEvent(QPaintEvent*)
{
    // The card behind the row, painted rather than styled so its many children keep the
    // plain style.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor card = TextStyles::secondary(palette());
    card.setAlphaF(0.08f);
    p.setPen(Qt::NoPen);
    p.setBrush(card);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

void LiveSongRow::setAccent(const QColor& accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    // The accent is not part of Inputs, so it is handed on here. Rows of a collapsed song are
    // reached too, and rows made later take m_accent when they are created.
    for (const auto& [index, row] : m_members)
        row->setAccent(accent);
}

// isHidden() tells what was set on the widget itself, so the answer also holds while the row is
// not on screen.
bool LiveSongRow::hasEmptyChevronFrame() const { return !m_chevronSpacer->isHidden() && m_chevron->isHidden(); }

QColor LiveSongRow::versionColor(LiveVersion version)
{
    // Every version other than live11 gets the second colour.
    return version == LiveVersion::live11 ? QColor::fromRgbF(0.36f, 0.66f, 0.92f) : QColor::fromRgbF(0.96f, 0.78f, 0.29f);
}

std::optional<QString> LiveSongRow::originalKey(const LiveSongInfo& song, const std::optional<QString>& origKeyEntry)
{
    if (origKeyEntry)
        return origKeyEntry;
    // The locator's key already includes the transposition, so it is undone by moving the key
    // back. With a locator key of D and p = 2, D is moved by -2.
    if (const auto key = song.locatorKey())
        return ALSMerger::transposeKey(*key, -song.p);
    return std::nullopt;
}

QString LiveSongRow::targetKeyText(const LiveSongInfo& song, const std::optional<QString>& originalKey)
{
    if (originalKey)
        return ALSMerger::transposeKey(*originalKey, song.p);
    // With no original key to move, the signed offset stands in for it: 3 gives "+3" and -2 gives
    // "-2".
    return QString::asprintf("%+d", int(song.p));
}

QString LiveSongRow::infoLine(const LiveSongInfo& song, const std::optional<SetItem>& item, const std::optional<QString>& originalKey)
{
    QStringList parts;
    // The artist from the locator wins over the one from the running-order item.
    if (const auto artist = song.locatorArtist())
        parts << *artist;
    else if (item && item->song.artist)
        parts << *item->song.artist;
    if (item && item->song.timeSignature)
        parts << item->song.timeSignature->description();
    if (item && item->song.bpm)
        parts << QString::asprintf("%g", *item->song.bpm) + QStringLiteral(" BPM");
    if (originalKey)
        parts << *originalKey;
    return parts.join(QStringLiteral(" \u00B7 "));
}

void LiveSongRow::follow(const Inputs* previous)
{
    // Most steps simply set the current state again; only the badge and the stepper are compared
    // with the previous inputs.
    followIdentity(previous);
    followKeyLine();
    followStatus();
    followChip();
    m_edit->setVisible(!m_inputs.removed);
    m_remove->setVisible(!m_inputs.removed);
    // A new stepper would disturb the focus, so changes elsewhere in the inputs leave the current
    // one in place.
    if (!previous || previous->song.p != m_inputs.song.p)
        replaceTranspose();
    m_groupMute->setVisible(m_inputs.groupTrack.has_value());
    if (m_inputs.groupTrack)
        m_groupMute->setMuted(m_inputs.groupTrack->m);
    followRemovedFade();
    followSectionArea();
    followMembers();
}

// Chevron, number, version badge and title.
void LiveSongRow::followIdentity(const Inputs* previous)
{
    const Inputs& in = m_inputs;
    const bool group = in.song.hasGroup();
    m_chevron->setVisible(group);
    m_chevronSpacer->setVisible(!group);
    m_chevron->setIcon(QIcon(SymbolIcon::pixmap(in.expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), QSize(11, 11),
        TextStyles::secondary(palette()))));
    m_chevron->setToolTip(in.expanded ? QStringLiteral("Hide this song's tracks") : QStringLiteral("Show this song's tracks to edit them"));
    m_number->setText(QString::number(in.number));

    // The badge is made anew only when its value differs, and is dropped when the new inputs have
    // none.
    if (!previous || previous->badge != in.badge) {
        retireWidget(m_badge);
        m_badge = nullptr;
        if (in.badge) {
            m_badge = new VersionBadge(in.badge->text, QColor::fromRgbF(float(in.badge->color.red), float(in.badge->color.green), float(in.badge->color.blue)));
            m_badgeSlot->layout()->addWidget(m_badge);
        }
    }
    // An empty slot left visible would still take the line's spacing of 12; a hidden one takes
    // none.
    m_badgeSlot->setVisible(m_badge != nullptr);

    m_title->setText(in.song.n);
    QFont titleFont = m_title->font();
    titleFont.setStrikeOut(in.removed);
    m_title->setFont(titleFont);
}

void LiveSongRow::followKeyLine()
{
    const LiveSongInfo& song = m_inputs.song;
    const std::optional<QString> original = originalKey(song, m_inputs.origKeyEntry);
    m_info->setText(infoLine(song, m_inputs.item, original));
    // Without a transposition the played key equals the original, which the info line already
    // shows.
    m_arrow->setVisible(song.p != 0);
    m_arrow->setText(QStringLiteral("\u2192 ") + targetKeyText(song, original));
    QPalette arrowPalette = m_arrow->palette();
    arrowPalette.setColor(QPalette::WindowText, versionColor(m_inputs.version));
    m_arrow->setPalette(arrowPalette);
    // Shown even when originalKey() could derive a key from the locator, because that key is not
    // an entry of its own.
    m_warning->setVisible(!m_inputs.origKeyEntry);
}

void LiveSongRow::followStatus()
{
    QPalette statusPalette = m_status->palette();
    // Removal wins when the song is also unmatched. When neither holds, the old text stays in the
    // label, which is hidden below.
    if (m_inputs.removed) {
        m_status->setText(QStringLiteral("Removed from the running order. Gone on the next build."));
        statusPalette.setColor(QPalette::WindowText, Qt::red);
    } else if (m_inputs.unmatched) {
        m_status->setText(QStringLiteral("Not in your library, so a rebuild can't include it. Live edits still work."));
        statusPalette.setColor(QPalette::WindowText, QColor(255, 149, 0));
    }
    m_status->setPalette(statusPalette);
    m_status->setVisible(m_inputs.removed || m_inputs.unmatched);
}

// The chip shows the arrangement's name and stays lit while the item is arranged.
void LiveSongRow::followChip()
{
    const Inputs& in = m_inputs;
    const bool arranged = in.item && in.item->isArranged();
    m_chipHighlighted = in.sectionsOpen || arranged;
    QColor chipBack = m_chipHighlighted ? versionColor(in.version) : TextStyles::secondary(palette());
    if (!m_chipHighlighted)
        chipBack.setAlphaF(0.16f);
    const QColor chipInk = m_chipHighlighted ? QColor(Qt::white) : TextStyles::secondary(palette());
    // The cast relies on buildControls() storing a SectionsChip in m_chip. An arranged song keeps
    // its name on the chip when the sections are closed; an open one without an arrangement is lit
    // but has no name.
    static_cast<SectionsChip*>(m_chip)->setLook(chipBack, chipInk, arranged ? in.item->arrangement : QString());
}

// A new stepper for the song's transposition.
void LiveSongRow::replaceTranspose()
{
    // The focus is read before the old stepper is retired, as it can't be asked afterwards. On the
    // first call there is no stepper and both flags are false.
    const bool minusFocused = m_transpose && m_transpose->minusButton()->hasFocus();
    const bool plusFocused = m_transpose && m_transpose->plusButton()->hasFocus();
    retireWidget(m_transpose);
    // This counter goes up when a stepper is made, when the section area comes or goes, and when
    // track rows are made, retired or reordered.
    ++m_partsChanged;
    m_transpose = new TransposeControl(m_inputs.song.p, true, [this](int64_t semis) {
        if (m_callbacks.setSemitones)
            m_callbacks.setSemitones(m_inputs.song, semis);
    });
    m_transposeSlot->layout()->addWidget(m_transpose);
    // Stepping by keyboard goes on from the same key of the new stepper, shown at once so
    // that it holds the focus even if the next reading replaces it again.
    if (minusFocused || plusFocused) {
        m_transpose->show();
        (minusFocused ? m_transpose->minusButton() : m_transpose->plusButton())->setFocus(Qt::OtherFocusReason);
    }
}

void LiveSongRow::followRemovedFade()
{
    if (m_inputs.removed) {
        // The effect fades the row with all its children. It is made once and kept while the song
        // stays removed, rather than on each update.
        if (!graphicsEffect()) {
            auto* fade = new QGraphicsOpacityEffect(this);
            fade->setOpacity(0.55);
            setGraphicsEffect(fade);
        }
    } else if (graphicsEffect())
        setGraphicsEffect(nullptr);
}

void LiveSongRow::followSectionArea()
{
    const Inputs& in = m_inputs;
    // A section editor whose lane Live did not give says so above it.
    const bool failed = in.sectionsOpen && in.sectionFailure;
    // The failure text is read only when failed is true, which guarantees that it is there.
    m_sectionFailure->setText(failed ? QStringLiteral("Couldn't read the sections from Live: ") + *in.sectionFailure : QString());
    m_sectionFailure->setVisible(failed);

    // The section area is made when it opens and kept while it stays open.
    if (in.sectionsOpen && !m_sectionArea) {
        // The editor gets the song as it is at opening; later updates of the row don't pass a new
        // one. A missing callback and one that returns null both lead to the label below.
        m_sectionArea = m_callbacks.inlineEditor ? m_callbacks.inlineEditor(m_inputs.song) : nullptr;
        if (!m_sectionArea) {
            auto* none = TextStyles::emptyLabel(TextStyle::caption, TextStyles::secondary(palette()));
            none->setText(QStringLiteral("Not in your library, so its sections can't be edited here."));
            m_sectionArea = none;
        }
        // Index 2 places it after the failure label and before the tracks. The layout also makes
        // the row its parent.
        m_column->insertWidget(2, m_sectionArea);
        ++m_partsChanged;
    } else if (!in.sectionsOpen && m_sectionArea) {
        retireWidget(m_sectionArea);
        // Cleared so that the next opening asks for a fresh editor.
        m_sectionArea = nullptr;
        ++m_partsChanged;
    }
}

void LiveSongRow::followMembers()
{
    const bool shown = m_inputs.song.hasGroup() && m_inputs.expanded;
    m_tracks->setVisible(shown);
    // A collapsed song keeps its existing rows as they are. They are matched against the current
    // members when it is expanded again.
    if (!shown)
        return;
    // Rows are moved over by the track's i, so what stays behind in m_members belongs to no
    // current track. From rows 3, 4, 5 and members 4, 5, 6, rows 4 and 5 are reused, 6 is made and
    // 3 is retired. Each member needs its own i, as the map holds one row for each.
    std::map<int64_t, LiveMemberRow*> rows;
    for (const LiveTrackInfo& track : m_inputs.members) {
        auto found = m_members.find(track.i);
        LiveMemberRow* row = nullptr;
        if (found != m_members.end()) {
            row = found->second;
            m_members.erase(found);
            // Reusing a row keeps its widgets, and with them focus and any control in use, across
            // an update.
            row->update(track, m_inputs.returns);
        } else {
            row = new LiveMemberRow(track, m_inputs.returns, m_accent, m_callbacks.members, m_tracks);
            ++m_partsChanged;
        }
        rows[track.i] = row;
    }
    for (auto& [index, gone] : m_members) {
        retireWidget(gone);
        ++m_partsChanged;
    }
    m_members = std::move(rows);
    // Rows stand in set order; the layout is touched only when that order changed.
    bool inOrder = m_tracksColumn->count() == int(m_inputs.members.size());
    // The loop stops at the first mismatch. Each lookup finds an existing row, since the map has
    // just been rebuilt from these same members.
    for (int k = 0; inOrder && k < m_tracksColumn->count(); ++k)
        inOrder = m_tracksColumn->itemAt(k)->widget() == m_members[m_inputs.members[size_t(k)].i];
    if (inOrder)
        return;
    ++m_partsChanged;
    // removeWidget() takes a row out of the layout without deleting it. The map runs in order of
    // i, so the rows are put back by walking the members instead.
    for (const auto& [index, row] : m_members)
        m_tracksColumn->removeWidget(row);
    for (const LiveTrackInfo& track : m_inputs.members)
        m_tracksColumn->addWidget(m_members[track.i]);
}
