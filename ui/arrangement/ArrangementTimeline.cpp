/*
 * Draws an arrangement as a row of cards inside a scroll area and sends clicks back as section
 * positions. setValues() works out which positions show, grows or cuts the card list at its end,
 * fills each card through cardValues() and then lets reposition() lay out the row and the Tab
 * order. m_cards and m_markers run in parallel, one seam marker per card, and index k stands for
 * position k as long as the card lives. Callbacks need to be set before the first values, because
 * the menu callback runs when a card is made.
 */
#include "ui/arrangement/ArrangementTimeline.h"

#include "ui/arrangement/InsertDot.h"
#include "ui/arrangement/SeamMarker.h"

#include <QScrollBar>
#include <QToolButton>

namespace {

constexpr int padding = 12;

} // namespace

ArrangementTimeline::ArrangementTimeline(QWidget* parent)
    : QScrollArea(parent)
    , m_row(new QWidget)
    , m_leadingDot(new InsertDot(m_row))
{
    setAccessibleName(QStringLiteral("Sections"));
    m_leadingDot->setAccessibleName(QStringLiteral("Add a section at the start"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // The row keeps the size reposition() gives it and scrolls, instead of being fitted to the
    // viewport.
    setWidgetResizable(false);
    setWidget(m_row);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_row->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    connect(m_leadingDot, &InsertDot::clicked, this, [this] {
        if (m_callbacks.onAdd)
            m_callbacks.onAdd(0);
    });
    setMinimumHeight(int(SectionCard::cardHeight) + 2 * padding + horizontalScrollBar()->sizeHint().height());
}

void ArrangementTimeline::setCallbacks(Callbacks callbacks)
{
    m_callbacks = std::move(callbacks);
}

std::vector<int64_t> ArrangementTimeline::visiblePositions(const Values& values)
{
    std::vector<int64_t> positions;
    if (!values.draft)
        return positions;
    const int64_t count = int64_t(values.draft->sections().size());
    // A count past the end or below zero is brought into range: of 5 sections, 8 shows 5 and -1
    // shows none.
    const int64_t shown = values.visibleCount ? std::clamp<int64_t>(*values.visibleCount, 0, count) : count;
    for (int64_t i = 0; i < shown; ++i)
        positions.push_back(i);
    return positions;
}

// Needs a draft and a position inside it. setValues() meets that, since no draft means no
// positions and so no cards. A section with no map entry gets colour -1 and 0 full bars.
SectionCard::Values ArrangementTimeline::cardValues(const Values& values, int64_t i)
{
    SectionCard::Values card;
    const ArrangementDraft& draft = *values.draft;
    const TemplateSongBuilder::ArrangedSection& s = draft.sections()[size_t(i)];
    const std::optional<TemplateSongBuilder::MapSection> m = draft.mapSection(i);
    card.color = m ? m->color : -1;
    card.played = draft.sectionBars(s);
    card.loopCount = s.loopCount;
    card.trimmed = s.trimStartBars + s.trimEndBars > 0;
    card.countIn = s.countIn;
    card.displayName = draft.clickLoopDetail(i);
    card.fullBars = m ? m->barCount : 0;
    if (values.pendingTrim && values.pendingTrim->index == i)
        card.preview = std::make_pair(values.pendingTrim->head, values.pendingTrim->tail);
    card.width = SectionCard::cardWidth(card.played, values.zoom);
    card.height = SectionCard::cardHeight;
    card.waveform.peaks = values.peaks;
    card.waveform.duration = values.duration;
    card.waveform.range = draft.sourceBeatRange(i);
    card.waveform.tempo = values.tempo;
    card.waveform.bars = std::max<int64_t>(1, card.played);
    card.accent = values.accent;
    if (auto tint = values.liveTints.find(i); tint != values.liveTints.end())
        card.liveTint = tint->second;
    // The dot on card i adds after it, at i + 1: addingAt 3 arms the dot of card 2, and 0 belongs
    // to the leading dot.
    card.addArmed = values.addingAt && *values.addingAt == i + 1;
    card.loopsEnabled = values.loopsEnabled;
    return card;
}

SeamMarker* ArrangementTimeline::seamMarker(int64_t position) const
{
    if (position < 0 || size_t(position) >= m_markers.size())
        return nullptr;
    SeamMarker* marker = m_markers[size_t(position)];
    // isHidden() reads the marker's own state, so this also finds a marker before the strip is on
    // screen, when isVisible() would be false.
    return marker && !marker->isHidden() ? marker : nullptr;
}

void ArrangementTimeline::setValues(const Values& values)
{
    m_values = values;
    const std::vector<int64_t> positions = visiblePositions(values);
    m_leadingDot->setArmed(values.addingAt && *values.addingAt == 0, values.accent);

    // Cards keep their place: card i always shows position i.
    while (m_cards.size() > positions.size()) {
        // Cutting from the end keeps the index that each remaining card captured in its
        // connections equal to its position.
        delete m_cards.back();
        m_cards.pop_back();
        delete m_markers.back();
        m_markers.pop_back();
    }
    while (m_cards.size() < positions.size()) {
        const int64_t i = int64_t(m_cards.size());
        auto* card = new SectionCard(m_row);
        connect(card, &SectionCard::removeClicked, this, [this, i] {
            if (m_callbacks.onRemove)
                m_callbacks.onRemove(i);
        });
        connect(card, &SectionCard::loopClicked, this, [this, i] {
            if (m_callbacks.onLoop)
                m_callbacks.onLoop(i);
        });
        connect(card, &SectionCard::loopChosen, this, [this, i](int64_t n) {
            if (m_callbacks.onSetLoop)
                m_callbacks.onSetLoop(i, n);
        });
        connect(card, &SectionCard::loopCustomClicked, this, [this, i] {
            if (m_callbacks.onLoopCustom)
                m_callbacks.onLoopCustom(i);
        });
        connect(card, &SectionCard::playRequested, this, [this, i] {
            if (m_callbacks.onPlay)
                m_callbacks.onPlay(i);
        });
        connect(card, &SectionCard::addClicked, this, [this, i] {
            if (m_callbacks.onAdd)
                m_callbacks.onAdd(i + 1);
        });
        // Runs once per card, so a menu callback set later doesn't reach cards already made; the
        // click callbacks are looked up at each click.
        if (m_callbacks.menu)
            m_callbacks.menu(i, card->menuButton());
        card->show();
        m_cards.push_back(card);
        auto* marker = new SeamMarker(m_row);
        connect(marker, &SeamMarker::clicked, this, [this, i] {
            if (m_callbacks.onSeam)
                m_callbacks.onSeam(i);
        });
        m_markers.push_back(marker);
    }
    for (size_t k = 0; k < m_cards.size(); ++k) {
        SectionCard::Values card = cardValues(values, int64_t(k));
        // Which loop controls a card offers is taken from the callbacks on each update, so a
        // changed callback shows from the next setValues().
        card.hasSetLoop = bool(m_callbacks.onSetLoop);
        card.hasLoopCustom = bool(m_callbacks.onLoopCustom);
        m_cards[k]->setValues(card);
        const auto splice = values.splices.find(int64_t(k));
        // An entry in the map is enough to show the marker; its bool isn't tested here but handed
        // on to the marker.
        const bool showMarker = splice != values.splices.end() && bool(m_callbacks.onSeam);
        if (showMarker)
            m_markers[k]->set(splice->second, values.accent);
        m_markers[k]->setVisible(showMarker);
    }
    reposition();
}

// Runs after the cards have their values, since it adds up their widths. Hidden markers are placed
// too but left out of the Tab order.
void ArrangementTimeline::reposition()
{
    const int height = int(SectionCard::cardHeight) + 2 * padding;
    int x = padding;
    m_leadingDot->move(x, height / 2 - m_leadingDot->height() / 2);
    x += m_leadingDot->width() + 8;
    // Tab order follows the strip: the leading dot, then each card's controls.
    QWidget* previous = m_leadingDot;
    for (size_t k = 0; k < m_cards.size(); ++k) {
        SectionCard* card = m_cards[k];
        card->move(x, padding);
        SeamMarker* marker = m_markers[k];
        // Starts 9 to the left of the card's edge, over the seam with the card before, and is
        // raised so that neither card covers it.
        marker->move(x - 9, padding + int(SectionCard::cardHeight) / 2 - marker->height() / 2);
        marker->raise();
        if (!marker->isHidden()) {
            QWidget::setTabOrder(previous, marker);
            previous = marker;
        }
        for (QWidget* control : { static_cast<QWidget*>(card->removeButton()), static_cast<QWidget*>(card->loopButton()),
                 static_cast<QWidget*>(card->menuButton()), static_cast<QWidget*>(card->insertDot()) }) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
        x += card->width();
    }
    m_row->resize(x + padding, height);
}
