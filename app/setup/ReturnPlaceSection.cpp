/*
 * Edits the active place's returns: a row for each with its name, output and remove button, then a
 * button to add one and the choice of where everything else goes. Controls write to the model
 * straight away through handlers that carry the place's id and the return's position. Model
 * signals come back to refresh, which rebuilds all the rows, except while a name is being typed,
 * when it only updates titles. With no active place, a hint takes the place of the rows.
 */
#include "ReturnPlaceSection.h"

#include "ReturnPlaces.h"
#include "model/ZelkModel.h"
#include "ui/FieldStart.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ReturnPlaces;

namespace {

// The label has no parent yet; the layout it is added to gives it one. Secondary text gets its
// colour through the label's own palette, so the caller's palette is untouched.
QLabel* sectionCaption(const QString& text, bool secondary)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setFont(TextStyles::font(TextStyle::caption));
    if (secondary) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, TextStyles::secondary(p));
        l->setPalette(p);
    }
    return l;
}

// Everything-else choices as item data: a position, or -1 for a song group and -2 for nothing.
constexpr qlonglong songGroupData = -1;
// Both constants are negative so that they can't collide with a return's position, which starts at
// 0. The handler in rebuild relies on this when it tests for data >= 0.
constexpr qlonglong nothingData = -2;

} // namespace

ReturnPlaceSection::ReturnPlaceSection(ZelkModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_header(sectionCaption(QString(), true))
    , m_body(new QVBoxLayout)
{
    // The header stays for the life of the widget and only its text changes; everything in m_body
    // is thrown away and made again by rebuild.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QFont font = TextStyles::font(TextStyle::caption2);
    font.setBold(true);
    m_header->setFont(font);
    column->addWidget(m_header);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(6);
    column->addLayout(m_body);
    for (auto signal : { &ZelkModel::returnDefaultsChanged, &ZelkModel::activeReturnDefaultIDChanged, &ZelkModel::outputCountChanged })
        connect(&m_model, signal, this, &ReturnPlaceSection::refresh);
    rebuild();
}

// Called for each connected model signal, including those sent while this widget's own handlers
// are still writing.
void ReturnPlaceSection::refresh()
{
    // A name being typed is the change itself: the field stays, only the titles follow.
    if (m_editing) {
        const auto place = m_model.activeReturnDefault();
        // The returns come first in m_rest, so item i is return i. With two returns only items 0
        // and 1 are renamed, and the separator and the two fixed choices after them stay as they
        // are. m_rest is null when the last rebuild found no place.
        if (place && m_rest)
            for (int i = 0; i < int(place->finals.size()) && i < m_rest->count(); ++i)
                m_rest->setItemText(i, returnTitle(*place, i));
        return;
    }
    rebuild();
}

void ReturnPlaceSection::rebuild()
{
    // The lists and pointers are emptied before their widgets go, so nothing here refers to a
    // control that is waiting to be deleted. Without an active place they stay empty, apart from
    // the hint.
    m_names.clear();
    m_outputs.clear();
    m_removes.clear();
    m_addReturn = nullptr;
    m_rest = nullptr;
    m_hint = nullptr;
    // Later, not now: the change may come from a control of a row going away.
    while (QLayoutItem* item = m_body->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once, since the deletion waits for the event loop and the old row would
            // otherwise stay visible beside the new ones.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the layout item, which doesn't own its widget, so the two are deleted
        // separately.
        delete item;
    }
    const auto place = m_model.activeReturnDefault();
    m_header->setText(place ? QStringLiteral("RETURNS \u00b7 ") + place->name.toUpper() : QStringLiteral("RETURNS"));
    if (!place) {
        m_hint = sectionCaption(QStringLiteral("Add a place you play, top right, to give it returns and pick the return each track goes to. "
                                             "Apply them to a set from the Returns page."),
            true);
        m_hint->setWordWrap(true);
        m_body->addWidget(m_hint);
        return;
    }
    // Handlers capture this id and a position instead of a reference into place, which is local to
    // this call. Positions shift when a return is removed, and the rebuild that follows a change
    // gives the rows fresh ones.
    const QUuid id = place->id;
    const std::vector<OutputChoice> choices = outputChoices(m_model);
    for (int i = 0; i < int(place->finals.size()); ++i) {
        const auto& final = place->finals[size_t(i)];
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* letter = sectionCaption(ZelkModel::returnLabel(i), true);
        QFont mono = TextStyles::monospaced(11);
        mono.setBold(true);
        letter->setFont(mono);
        letter->setFixedWidth(14);
        letter->setAlignment(Qt::AlignCenter);
        line->addWidget(letter);

        auto* name = new QLineEdit(final.name);
        name->setPlaceholderText(QStringLiteral("Return name"));
        name->setAccessibleName(QStringLiteral("Return ") + ZelkModel::returnLabel(i) + QStringLiteral(" name"));
        connect(name, &QLineEdit::textEdited, this, [this, id, i](const QString& text) {
            // The flag covers the whole call, so a change signal sent during it finds refresh in
            // its editing branch. A rebuild at that moment would replace the field and lose the
            // cursor. textEdited fires only for typing, not for text set by code.
            m_editing = true;
            renameReturn(m_model, id, i, text);
            m_editing = false;
        });
        FieldStart::keep(name);
        line->addWidget(name, 1);
        m_names.push_back(name);

        auto* output = new QComboBox;
        output->setFixedWidth(150);
        output->setAccessibleName(QStringLiteral("Return ") + ZelkModel::returnLabel(i) + QStringLiteral(" output"));
        bool offered = false;
        for (const OutputChoice& c : choices) {
            output->addItem(c.label, c.target);
            offered = offered || c.target == final.output;
        }
        // A target the output count no longer offers keeps its own label as a last option.
        if (!offered)
            output->addItem(final.outputLabel, final.output);
        // The lookup finds an item in either case, because a target missing from the choices was
        // just appended.
        output->setCurrentIndex(output->findData(final.output));
        // The choices are copied into the handler, so it passes on the same list that the items
        // were made from. Using activated limits it to user choices; the setCurrentIndex above
        // doesn't trigger a write.
        connect(output, &QComboBox::activated, this, [this, id, i, output, choices](int index) {
            setReturnOutput(m_model, id, i, output->itemData(index).toString(), choices);
        });
        line->addWidget(output);
        m_outputs.push_back(output);

        auto* remove = new QToolButton;
        remove->setAutoRaise(true);
        remove->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("minus.circle"), QSize(13, 13), TextStyles::secondary(palette()))));
        remove->setToolTip(QStringLiteral("Remove this return. Tracks sent to it go to everything else."));
        remove->setAccessibleName(QStringLiteral("Remove return ") + ZelkModel::returnLabel(i));
        // The last return can't be removed here, so a place keeps at least one through this
        // control.
        remove->setEnabled(place->finals.size() >= 2);
        connect(remove, &QToolButton::clicked, this, [this, id, i] { m_model.removePlaceReturn(id, i); });
        line->addWidget(remove);
        m_removes.push_back(remove);
        m_body->addWidget(row);
    }

    auto* bottom = new QWidget;
    auto* line = new QHBoxLayout(bottom);
    line->setContentsMargins(0, 0, 0, 0);
    m_addReturn = new QToolButton;
    m_addReturn->setAutoRaise(true);
    m_addReturn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addReturn->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("plus"), QSize(10, 10), TextStyles::secondary(palette()))));
    m_addReturn->setText(QStringLiteral("Add Return"));
    m_addReturn->setFont(TextStyles::font(TextStyle::caption));
    connect(m_addReturn, &QToolButton::clicked, this, [this, id] { addReturn(m_model, id); });
    line->addWidget(m_addReturn);
    line->addStretch(1);
    line->addWidget(sectionCaption(QStringLiteral("Everything else goes to"), true));
    m_rest = new QComboBox;
    m_rest->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_rest->setToolTip(QStringLiteral("Where a track goes when neither it nor its group has a return picked. Song group: into the song's "
                                      "group, which plays out to Main. Nothing: no return, so it's silent."));
    m_rest->setAccessibleName(QStringLiteral("Everything else goes to"));
    for (int i = 0; i < int(place->finals.size()); ++i)
        m_rest->addItem(returnTitle(*place, i), qlonglong(i));
    // With three returns, items 0 to 2 are the returns, 3 is the separator, 4 is the song group
    // and 5 is nothing. The returns must stay in front, because refresh addresses them by index.
    m_rest->insertSeparator(m_rest->count());
    m_rest->addItem(QStringLiteral("Song group"), songGroupData);
    m_rest->addItem(QStringLiteral("Nothing"), nothingData);
    const RestPick pick = restPick(*place);
    // Relies on restPick setting none whenever final is empty, as none is dereferenced without a
    // check. A pick of return 1 gives 1, and a song group gives -1.
    const qlonglong current = pick.final ? qlonglong(*pick.final) : (*pick.none == Direct::songGroup ? songGroupData : nothingData);
    m_rest->setCurrentIndex(m_rest->findData(current));
    // The reverse of the mapping above: 0 or more is a return's position, -1 is the song group and
    // the remaining value is nothing.
    connect(m_rest, &QComboBox::activated, this, [this, id](int index) {
        const qlonglong data = m_rest->itemData(index).toLongLong();
        if (data >= 0)
            setRest(m_model, id, RestPick::toFinal(data));
        else
            setRest(m_model, id, RestPick::toNone(data == songGroupData ? Direct::songGroup : Direct::nothing));
    });
    line->addWidget(m_rest);
    m_body->addWidget(bottom);
}
