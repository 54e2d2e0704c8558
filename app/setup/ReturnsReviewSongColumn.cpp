// The focused song of the Returns page: its tracks in the song's order beside its returns, the
// first return as a pill and the others as capsules in their final returns' colours, and the
// final-return column's "Add Return".
#include "ReturnsReviewView.h"

#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Builds the focused song's body and the control that adds a final return. The body puts the
// song's track rows on the left and its returns, sorted by local index, on the right, where one
// may be drawn as a pill and the rest are capsules. Both shapes are painted by the same frame
// widget in the colour of the return's final return, or in the secondary colour if there is none.
// Each is stored by row ID and registered as an anchor, so the whole shape takes the place a small
// dot has in the track rows.
QLabel* plainLabel(const QString& text, TextStyle style, const QColor& color = QColor(), bool bold = false)
{
    return TextStyles::plainLabel(text, style, color, bold ? QFont::Bold : QFont::Normal);
}

// A rounded frame over the window colour: tinted fill and border in the return's colour.
class ReturnShape : public QWidget {
public:
    // A negative radius asks for fully rounded ends, worked out from the height at paint time.
    // fill and border are opacities from 0 to 1, both applied to the same colour.
    ReturnShape(QColor color, double radius, double fill, double border, double borderWidth)
        : m_color(color)
        , m_radius(radius)
        , m_fill(fill)
        , m_border(border)
        , m_borderWidth(borderWidth)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so the frame is drawn half a border width inside the
        // widget. With a width of 2 that is 1 pixel on each side; without it the outer half of the
        // border would be cut off.
        const QRectF r = QRectF(rect()).adjusted(m_borderWidth / 2, m_borderWidth / 2, -m_borderWidth / 2, -m_borderWidth / 2);
        // For a capsule 25 pixels high with a 1.5 border, r is 23.5 high and the radius 11.75.
        const double radius = m_radius < 0 ? r.height() / 2 : m_radius;
        p.setPen(Qt::NoPen);
        // The window colour goes down first, so that what lies behind the widget does not show
        // through the translucent tint drawn over it.
        p.setBrush(palette().color(QPalette::Window));
        p.drawRoundedRect(r, radius, radius);
        QColor fill = m_color;
        fill.setAlphaF(m_fill);
        p.setBrush(fill);
        QColor edge = m_color;
        edge.setAlphaF(m_border);
        p.setPen(QPen(edge, m_borderWidth));
        p.drawRoundedRect(r, radius, radius);
    }

private:
    QColor m_color;
    double m_radius;
    double m_fill;
    double m_border;
    double m_borderWidth;
};

} // namespace

// Only songs that have an entry in songsWithReturns() can be found; for others the title is the
// plain word "Song".
QString ReturnsReviewView::focusedSongTitle(int64_t songIndex) const
{
    for (const auto& entry : m_review.songsWithReturns())
        if (entry.songIndex == songIndex)
            return entry.title;
    return QStringLiteral("Song");
}

QWidget* ReturnsReviewView::focusedSongBody(int64_t songIndex, const QHash<int64_t, QSet<QString>>& usage)
{
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* tracks = new QVBoxLayout;
    tracks->setSpacing(5);
    for (const auto& track : m_review.songTrackRowsOfSong(songIndex))
        tracks->addWidget(trackRow(track, usage), 0, Qt::AlignRight);
    tracks->addStretch(1);
    // The track rows were added while this layout had no widget. Adding it to the row is what
    // makes them children of body.
    row->addLayout(tracks);
    row->addSpacing(56);
    row->addStretch(1);

    std::vector<ReturnsReview::SongReturnRow> returns;
    for (const auto& r : m_model.songReturnRows())
        if (r.songIndex == songIndex)
            returns.push_back(r);
    // The sort is stable, so returns with equal local indexes keep the model's order.
    std::stable_sort(returns.begin(), returns.end(), [](const auto& a, const auto& b) { return a.localIndex < b.localIndex; });
    // Without a first return index every return becomes a capsule.
    const std::optional<int64_t> first = m_review.firstReturnIndex(songIndex);
    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    column->addStretch(1);
    // Keeps the pill to one even if an index repeats: local indexes 0, 0, 1 with 0 as the first
    // give a pill and two capsules.
    bool pillShown = false;
    const QString title = focusedSongTitle(songIndex);
    for (const auto& r : returns) {
        if (first && !pillShown && r.localIndex == *first) {
            column->addWidget(firstReturnPill(r, title), 0, Qt::AlignHCenter);
            pillShown = true;
        } else {
            column->addWidget(songReturnCapsule(r), 0, Qt::AlignHCenter);
        }
    }
    column->addStretch(1);
    row->addLayout(column);
    return body;
}

QWidget* ReturnsReviewView::firstReturnPill(const ReturnsReview::SongReturnRow& row, const QString& title)
{
    const QColor color = m_review.finalReturnColorByID(row.finalID).value_or(secondary());
    // The final return's own output label is preferred; the row's label stands in when finalID
    // matches no final return.
    QString output = row.outputLabel;
    for (const auto& f : m_model.finalReturns())
        if (f.id == row.finalID)
            output = f.outputLabel;
    auto* pill = new ReturnShape(color, 9, 0.2, 0.9, 2);
    pill->setObjectName(QStringLiteral("firstReturnPill"));
    auto* line = new QHBoxLayout(pill);
    line->setContentsMargins(14, 8, 14, 8);
    line->setSpacing(6);
    auto* glyph = new QLabel;
    glyph->setPixmap(SymbolIcon::pixmap(QStringLiteral("square.stack.3d.up.fill"), QSize(10, 10), color));
    line->addWidget(glyph);
    line->addWidget(plainLabel(title, TextStyle::caption, QColor(), true));
    auto* out = plainLabel(QStringLiteral("\u00b7 ") + output, TextStyle::caption2, secondary());
    out->setObjectName(QStringLiteral("pillOutput"));
    line->addWidget(out);
    m_pills.insert(row.id, pill);
    registerDot(ReturnsReview::anchorID(row.id), pill);
    return pill;
}

QWidget* ReturnsReviewView::songReturnCapsule(const ReturnsReview::SongReturnRow& row)
{
    const std::optional<QColor> own = m_review.finalReturnColorByID(row.finalID);
    const QColor color = own.value_or(secondary());
    // The radius of -1 selects the fully rounded ends.
    auto* capsule = new ReturnShape(color, -1, 0.22, 0.75, 1.5);
    capsule->setObjectName(QStringLiteral("returnCapsule"));
    // Keeps the resolved colour readable from outside, since the shape only paints it and holds it
    // privately.
    capsule->setProperty("returnColor", color);
    auto* line = new QHBoxLayout(capsule);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(5);
    auto* dot = new RouteDot(7, color, false);
    line->addWidget(dot);
    QFont font = TextStyles::font(TextStyle::caption);
    // plainLabel offers only normal and bold, so the weight between them is set on a font of its
    // own and applied afterwards.
    font.setWeight(QFont::DemiBold);
    auto* name = plainLabel(ReturnsReview::returnShownName(row.name), TextStyle::caption);
    name->setFont(font);
    line->addWidget(name);
    line->addWidget(plainLabel(row.outputLabel, TextStyle::caption2, secondary()));
    m_capsules.insert(row.id, capsule);
    registerDot(ReturnsReview::anchorID(row.id), capsule);
    return capsule;
}

// Each call makes a new button and points m_addReturn at it. The holder has no parent, so the
// caller has to place it in a layout.
QWidget* ReturnsReviewView::addReturnControl()
{
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(15, 2, 0, 0);
    m_addReturn = new QToolButton;
    m_addReturn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addReturn->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("plus"), QSize(10, 10), palette().color(QPalette::ButtonText))));
    m_addReturn->setText(QStringLiteral("Add Return"));
    connect(m_addReturn, &QToolButton::clicked, this, [this] { m_review.addFinalReturn(); });
    line->addWidget(m_addReturn);
    line->addStretch(1);
    return holder;
}
