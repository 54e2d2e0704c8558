/*
 * Builds a modal list from which the user picks one section of a song's map, a click loop or a
 * reset. rows() turns the map into plain display values, and the constructor makes one button per
 * value in the same order, so a button's index is the map index handed to m_onPick. A choice runs
 * its callback first and then accepts the dialog, while the close button rejects it and calls
 * nothing back. setOnAddClickLoop() adds its group to the finished list and counts on the stretch
 * being the last layout item.
 */
#include "ui/arrangement/AddSongSectionSheet.h"

#include "document/ClipLabels.h"
#include "document/SectionClips.h"
#include "ui/AbletonPalette.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"
#include "ui/arrangement/ArrangementColors.h"
#include "ui/arrangement/SheetParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using SheetParts::label;

namespace {

QFrame* divider(int inset = 0)
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette p = line->palette();
    QColor c = SheetParts::secondary();
    c.setAlphaF(0.25f);
    p.setColor(QPalette::WindowText, c);
    line->setPalette(p);
    line->setContentsMargins(inset, 0, 0, 0);
    return line;
}

} // namespace

// Keeps the order and length of the map, so out[i] describes map[i]; unused holds map positions. A
// set liveTint changes both the word and the colour of the mark: with 2 in unused, the third row
// reads "skipped" in the tint, or "dropped" in orange when there is no tint.
std::vector<AddSongSectionSheet::Row> AddSongSectionSheet::rows(const std::vector<TemplateSongBuilder::MapSection>& map,
    const std::set<int64_t>& unused, const std::optional<QColor>& liveTint)
{
    std::vector<Row> out;
    for (size_t i = 0; i < map.size(); ++i) {
        const TemplateSongBuilder::MapSection& m = map[i];
        Row row;
        row.badge = TemplateSongBuilder::clipLabelBadge(m.name);
        row.name = TemplateSongBuilder::stripLeadingMarks(m.name);
        row.bars = QStringLiteral("%1 bars").arg(m.barCount);
        // Clamped while still 64 bits wide, since narrowing a huge value to int first could turn
        // it into some other palette index; -1 passes through.
        row.badgeColor = AbletonPalette::color(int(std::clamp<int64_t>(m.color, -1, 1000)));
        if (unused.count(int64_t(i))) {
            row.mark = liveTint ? QStringLiteral("skipped") : QStringLiteral("dropped");
            row.markColor = liveTint ? *liveTint : ArrangementColors::orange();
        }
        out.push_back(row);
    }
    return out;
}

AddSongSectionSheet::AddSongSectionSheet(std::vector<TemplateSongBuilder::MapSection> map, std::set<int64_t> unused, QColor accent,
    std::optional<QColor> liveTint, std::function<void(int64_t)> onPick, std::function<void()> onReset, QWidget* parent)
    : QDialog(parent)
    , m_onPick(std::move(onPick))
    , m_onReset(std::move(onReset))
    , m_resetButton(new QPushButton(QStringLiteral("Reset to Default Song Map")))
    , m_closeButton(SheetParts::closeButton())
    , m_list(new QWidget)
{
    setWindowTitle(QStringLiteral("Add Song Section"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(430, 540);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 12, 14, 12);
    header->addWidget(m_closeButton);
    header->addStretch(1);
    header->addWidget(label(QStringLiteral("Add Song Section"), int(TextStyle::headline)));
    header->addStretch(1);
    header->addSpacing(27);
    column->addLayout(header);
    column->addWidget(divider());

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    const std::vector<Row> shown = rows(map, unused, liveTint);
    for (size_t i = 0; i < shown.size(); ++i) {
        const Row& r = shown[i];
        auto* button = new SheetParts::RowButton;
        button->setAccessibleName(r.name);
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(16, 9, 16, 9);
        row->setSpacing(12);
        row->addWidget(SheetParts::badge(r.badge, r.badgeColor));
        auto* name = label(r.name, int(TextStyle::body));
        name->setMinimumWidth(10);
        // The label's own text width is ignored, so a long name can't push the bar count and the
        // mark out of the row; the name gets the width that is left.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(name, 1);
        row->addSpacing(8);
        row->addWidget(label(r.bars, int(TextStyle::caption2), SheetParts::tertiary()));
        if (!r.mark.isEmpty())
            row->addWidget(label(r.mark, int(TextStyle::caption2), r.markColor));
        button->setMinimumHeight(45);
        connect(button, &QPushButton::clicked, this, [this, i] {
            if (m_onPick)
                m_onPick(int64_t(i));
            accept();
        });
        m_rowButtons.push_back(button);
        list->addWidget(button);
        // 55 is the row's left margin of 16, 27 for an icon of the click loop's size and 12 of
        // spacing, so the line starts where the name does.
        list->addWidget(divider(55));
    }
    // Takes up the spare height of a short list. It must stay the last item, as
    // setOnAddClickLoop() inserts just before it.
    list->addStretch(1);
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);
    column->addWidget(divider());

    m_resetButton->setFlat(true);
    SheetParts::tint(m_resetButton, accent);
    m_resetButton->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 12px; color: %1; }").arg(accent.name()));
    column->addWidget(m_resetButton);
    connect(m_resetButton, &QPushButton::clicked, this, [this] {
        if (m_onReset)
            m_onReset();
        accept();
    });
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

// The callback is replaced on each call, but the group is built once, on the first call with a
// non-empty one. The button reads m_onAddClickLoop when clicked, so a later callback takes over,
// and an emptied one leaves a button that just closes the sheet.
void AddSongSectionSheet::setOnAddClickLoop(std::function<void()> onAddClickLoop)
{
    m_onAddClickLoop = std::move(onAddClickLoop);
    if (!m_onAddClickLoop || m_clickLoopButton)
        return;
    auto* list = static_cast<QVBoxLayout*>(m_list->layout());
    // With three map sections the layout holds 3 buttons, 3 dividers and the stretch, 7 items: the
    // heading goes in at 6, the button at 7, and the stretch moves to 8.
    const int at = list->count() - 1; // before the closing stretch
    m_clickLoopHeading = label(QStringLiteral("NOT PART OF THE SONG"), int(TextStyle::caption2), SheetParts::tertiary());
    QFont f = m_clickLoopHeading->font();
    f.setWeight(QFont::DemiBold);
    m_clickLoopHeading->setFont(f);
    m_clickLoopHeading->setContentsMargins(16, 14, 16, 4);
    list->insertWidget(at, m_clickLoopHeading);

    m_clickLoopButton = new SheetParts::RowButton;
    m_clickLoopButton->setAccessibleName(QStringLiteral("Click loop"));
    auto* row = new QHBoxLayout(m_clickLoopButton);
    row->setContentsMargins(16, 9, 16, 9);
    row->setSpacing(12);
    QColor gray = SheetParts::secondary();
    auto* icon = new QLabel;
    icon->setFixedSize(27, 27);
    // 54 pixels at ratio 2 make a face of 27 by 27 layout units, sharp on dense screens; the
    // 13-unit symbol placed at 7 leaves 7 on the other side.
    QPixmap face(QSize(54, 54));
    face.setDevicePixelRatio(2);
    face.fill(Qt::transparent);
    {
        QPainter p(&face);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(gray);
        p.drawEllipse(QRectF(0, 0, 27, 27));
        p.drawPixmap(QRect(7, 7, 13, 13), SymbolIcon::pixmap(QStringLiteral("repeat"), QSize(26, 26), Qt::white));
    }
    icon->setPixmap(face);
    row->addWidget(icon);
    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    text->addWidget(label(QStringLiteral("Click loop"), int(TextStyle::body)));
    text->addWidget(label(QStringLiteral("A bar of click with no tracks under it, at the tempo of the bar before it or one you set. "
                                         "With AbleSet on it holds on +LOOP until you move on."),
        int(TextStyle::caption2), SheetParts::secondary(), true));
    row->addLayout(text, 1);
    row->addSpacing(8);
    row->addWidget(label(QStringLiteral("1 bar"), int(TextStyle::caption2), SheetParts::tertiary()));
    m_clickLoopButton->setMinimumHeight(88);
    connect(m_clickLoopButton, &QPushButton::clicked, this, [this] {
        if (m_onAddClickLoop)
            m_onAddClickLoop();
        accept();
    });
    list->insertWidget(at + 1, m_clickLoopButton);
}
