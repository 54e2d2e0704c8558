/*
 * Shows a tick box per available file and stores the picks as a list of names, where an empty list
 * stands for every file. A tick goes from the box to setTicked(), through the static function that
 * works out the new list, into the binding and back to the boxes by refresh(). Changes reach the
 * binding at once, so Done has nothing left to commit and just closes the dialog.
 */
#include "settings/FilePicker.h"

#include "ui/TextStyles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

FilePicker::FilePicker(const QString& title, const QString& noun, const QStringList& available, Binding<QStringList> chosen, Note note,
    QWidget* parent)
    : QDialog(parent)
    , m_available(available)
    , m_chosen(std::move(chosen))
    , m_note(std::move(note))
    , m_all(new QPushButton(QStringLiteral("All")))
    , m_count(new QLabel)
    , m_list(new QListWidget)
    , m_done(new QPushButton(QStringLiteral("Done")))
{
    setWindowTitle(title);
    setFixedSize(420, 460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    auto* heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    QFont font = TextStyles::font(TextStyle::title3);
    font.setBold(true);
    heading->setFont(font);
    column->addWidget(heading);
    column->addWidget(SettingsKit::caption(QStringLiteral("With none ticked, every ") + noun
            + QStringLiteral(" is copied, including any you add to the template ") + QStringLiteral("later."),
        SettingsKit::secondary()));
    auto* allRow = new QHBoxLayout;
    m_all->setAutoDefault(false);
    allRow->addWidget(m_all);
    allRow->addStretch(1);
    m_count->setFont(TextStyles::font(TextStyle::caption));
    SettingsKit::setTextColor(m_count, SettingsKit::secondary());
    allRow->addWidget(m_count);
    column->addLayout(allRow);
    // Rows are added in the order of m_available, and refresh() relies on that to match row i with
    // name i.
    for (const QString& name : m_available) {
        auto* item = new QListWidgetItem(m_list);
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(4, 2, 4, 2);
        layout->setSpacing(6);
        auto* box = new QCheckBox;
        // Keeps the full file name, while the visible text drops ".json".
        box->setObjectName(name);
        box->setAccessibleName(rowName(name));
        layout->addWidget(box);
        auto* label = new QLabel(rowName(name));
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
        if (const std::optional<QString> remark = m_note ? m_note(name) : std::nullopt) {
            auto* noteLabel = new QLabel(*remark);
            noteLabel->setFont(TextStyles::font(TextStyle::caption));
            SettingsKit::setTextColor(noteLabel, SettingsKit::secondary());
            layout->addWidget(noteLabel);
        }
        layout->addStretch(1);
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
        // refresh() sets the boxes from code, which also fires toggled. The flag keeps that from
        // being taken for a click and written back to the binding.
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
            if (!m_refreshing)
                setTicked(name, on);
        });
    }
    column->addWidget(m_list, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_done->setDefault(true);
    bottom->addWidget(m_done);
    column->addLayout(bottom);
    connect(m_all, &QPushButton::clicked, this, &FilePicker::tickAll);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    refresh();
}

bool FilePicker::isTicked(const QStringList& chosen, const QString& name) { return chosen.isEmpty() || chosen.contains(name); }

// With a, b and c available and an empty choice, unticking b gives a, c. Ticking b again gives a,
// c, b, which covers everything and so returns to empty. Unticking the last remaining name also
// ends in an empty list, which isTicked() reads as all ticked.
QStringList FilePicker::setTicked(const QStringList& chosen, const QStringList& available, const QString& name, bool ticked)
{
    // Empty must be spelled out as the full list first; otherwise there would be nothing to remove
    // the unticked name from.
    QStringList next = chosen.isEmpty() ? available : chosen;
    if (ticked) {
        if (!next.contains(name))
            next.append(name);
    } else {
        next.removeAll(name);
    }
    // Compared as sets because ticking appends at the end, so the order can differ from the
    // available list.
    const QSet<QString> nextSet(next.begin(), next.end());
    const QSet<QString> availableSet(available.begin(), available.end());
    return nextSet == availableSet ? QStringList() : next;
}

// The match is case-sensitive: "intro.json" is shown as "intro", while "intro.JSON" stays whole.
QString FilePicker::rowName(const QString& name)
{
    return name.endsWith(QLatin1String(".json")) ? name.chopped(5) : name;
}

void FilePicker::tickAll()
{
    m_chosen.set({});
    refresh();
}

void FilePicker::setTicked(const QString& name, bool ticked)
{
    m_chosen.set(setTicked(m_chosen.get(), m_available, name, ticked));
    refresh();
}

void FilePicker::refresh()
{
    m_refreshing = true;
    const QStringList chosen = m_chosen.get();
    for (int i = 0; i < m_list->count(); ++i) {
        if (auto* box = m_list->itemWidget(m_list->item(i))->findChild<QCheckBox*>())
            box->setChecked(isTicked(chosen, m_available.at(i)));
    }
    m_all->setStyleSheet(chosen.isEmpty() ? QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text); "
                                                           "border-radius: 5px; padding: 3px 12px; }")
                                          : QString());
    m_count->setText(chosen.isEmpty() ? QStringLiteral("copying all %1").arg(m_available.size())
                                      : QStringLiteral("copying %1").arg(chosen.size()));
    m_refreshing = false;
}
