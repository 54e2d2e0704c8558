/*
 * Fills a combo box with the active place's returns and writes the chosen one back to that place.
 * The base class owns the list and the mapping from items to positions, with item data -1 for no
 * pick, while the subclasses supply the first option, the current pick, the tooltip and the write.
 * Model signals run refresh, which refills the items; a user's choice runs write through
 * activated. The text and pick hooks dereference the active place unchecked, so they may run only
 * after refresh has found one.
 */
#include "ReturnPickers.h"

#include "ReturnPlaces.h"
#include "model/ZelkModel.h"


using namespace ReturnPlaces;

// Leaves the list empty, because refresh calls pure virtual methods that can't reach a subclass
// while the base is being built. Each subclass constructor calls refresh once its own key is
// stored.
PlaceReturnPicker::PlaceReturnPicker(ZelkModel& model, QWidget* parent)
    : QComboBox(parent)
    , m_model(model)
{
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setAttribute(Qt::WA_MacSmallSize);
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QVariant data = itemData(index);
        write(data.isValid() && data.toLongLong() >= 0 ? std::optional<int64_t>(data.toLongLong()) : std::nullopt);
    });
    for (auto signal : { &ZelkModel::returnDefaultsChanged, &ZelkModel::activeReturnDefaultIDChanged, &ZelkModel::trackGroupAssignChanged })
        connect(&m_model, signal, this, &PlaceReturnPicker::refresh);
}

std::optional<int64_t> PlaceReturnPicker::value() const
{
    const QVariant data = currentData();
    if (!data.isValid() || data.toLongLong() < 0)
        return std::nullopt;
    return data.toLongLong();
}

// setCurrentIndex doesn't emit activated, so it is emitted by hand to run the same write as a
// click. A position not in the list, such as 3 with two returns, changes nothing.
void PlaceReturnPicker::choose(std::optional<int64_t> position)
{
    const int index = findData(QVariant::fromValue<qlonglong>(position.value_or(-1)));
    if (index < 0)
        return;
    setCurrentIndex(index);
    emit activated(index);
}

void PlaceReturnPicker::refresh()
{
    const auto place = m_model.activeReturnDefault();
    const QSignalBlocker block(this);
    clear();
    if (!place || place->finals.empty()) {
        hide();
        return;
    }
    // With two returns the items are the first option (data -1), a separator, then the returns
    // with data 0 and 1 at indexes 2 and 3. Look positions up by data, not by index.
    addItem(firstOption(), QVariant::fromValue<qlonglong>(-1));
    insertSeparator(1);
    for (int64_t i = 0; i < int64_t(place->finals.size()); ++i)
        addItem(returnTitle(*place, i), QVariant::fromValue<qlonglong>(i));
    const int index = findData(QVariant::fromValue<qlonglong>(current().value_or(-1)));
    // A pick without a matching item gives -1, raised to 0 here so that the first option shows.
    setCurrentIndex(std::max(index, 0));
    setToolTip(tooltip());
    setAccessibleName(tooltip());
    show();
}

// ---- TrackReturnPicker

TrackReturnPicker::TrackReturnPicker(ZelkModel& model, QString name, QWidget* parent)
    : PlaceReturnPicker(model, parent)
    , m_name(std::move(name))
{
    refresh();
}

// Names what applies when the track has no pick of its own: its category's return if the place has
// one, otherwise the place's rest. The text depends on the category, so a changed group assignment
// must refresh it too.
QString TrackReturnPicker::firstOption() const
{
    const auto place = m_model.activeReturnDefault();
    const QString category = m_model.category(m_name);
    if (const auto group = place->groupFinalIndex(category))
        return categoryDisplayName(category) + QStringLiteral(" (") + ZelkModel::returnLabel(*group) + QStringLiteral(")");
    return QStringLiteral("Everything else (") + restLabel(*place) + QStringLiteral(")");
}

std::optional<int64_t> TrackReturnPicker::current() const
{
    return trackPick(*m_model.activeReturnDefault(), ZelkModel::placeTrackKey(m_name));
}

QString TrackReturnPicker::tooltip() const
{
    return QStringLiteral("The return ") + m_name + QStringLiteral(" goes to at ") + m_model.activeReturnDefault()->name;
}

void TrackReturnPicker::write(std::optional<int64_t> position)
{
    // A pick made while no place is active is dropped.
    if (const auto place = m_model.activeReturnDefault())
        setTrackPick(m_model, place->id, ZelkModel::placeTrackKey(m_name), position);
}

// ---- GroupReturnPicker

GroupReturnPicker::GroupReturnPicker(ZelkModel& model, QString category, QWidget* parent)
    : PlaceReturnPicker(model, parent)
    , m_category(std::move(category))
{
    refresh();
}

QString GroupReturnPicker::firstOption() const
{
    return QStringLiteral("Everything else (") + restLabel(*m_model.activeReturnDefault()) + QStringLiteral(")");
}

std::optional<int64_t> GroupReturnPicker::current() const { return m_model.activeReturnDefault()->groupFinalIndex(m_category); }

QString GroupReturnPicker::tooltip() const
{
    return QStringLiteral("The return every ") + categoryDisplayName(m_category) + QStringLiteral(" track goes to at ")
        + m_model.activeReturnDefault()->name + QStringLiteral(", unless the track picks its own");
}

void GroupReturnPicker::write(std::optional<int64_t> position)
{
    if (const auto place = m_model.activeReturnDefault())
        setGroupPick(m_model, place->id, m_category, position);
}
