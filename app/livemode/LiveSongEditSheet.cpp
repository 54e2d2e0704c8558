/*
 * Builds a window-modal form for one song from a copy of its data, then hands the edited name and
 * pitch method to a callback. Two flags decide whether the name can be edited and which
 * explanation is shown, and a third whether the pitch choice exists at all. Cancel closes the
 * sheet without reaching the callback.
 */
#include "LiveSongEditSheet.h"

#include "foundation/Text.h"
#include "ui/TextStyles.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QLabel* caption(const QString& text, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(TextStyles::font(TextStyle::caption));
    QPalette p = label->palette();
    // WindowText is the palette role a label draws its text in.
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

QLabel* fieldLabel(const QString& text, const QPalette& palette)
{
    QLabel* label = caption(text, TextStyles::secondary(palette));
    label->setWordWrap(false);
    // One width for all field labels lines up the controls beside them.
    label->setFixedWidth(70);
    return label;
}

} // namespace

LiveSongEditSheet::LiveSongEditSheet(const LiveSongInfo& song, bool canRename, bool hasTracks, std::function<void(const QString&, bool)> onApply,
    QWidget* parent, bool liveRenamesLocators)
    : QDialog(parent)
    , m_song(song)
    , m_onApply(std::move(onApply))
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(440);
    setWindowTitle(QStringLiteral("Edit \u201C") + song.n + QStringLiteral("\u201D"));
    // Widgets are created without a parent below; adding them to this layout or one nested in it
    // makes the dialog their owner.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    m_title = new QLabel(QStringLiteral("Edit \u201C") + song.n + QStringLiteral("\u201D"));
    // Keeps a song name that looks like markup from being shown as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(TextStyles::font(TextStyle::headline));
    column->addWidget(m_title);

    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    nameLine->addWidget(fieldLabel(QStringLiteral("Name"), palette()));
    m_name = new QLineEdit(song.n);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    // Renaming needs both flags. When both are false, the tooltip and the explanation name the
    // bridge, because canRename is tested first.
    m_name->setEnabled(canRename && liveRenamesLocators);
    if (!canRename)
        m_name->setToolTip(QStringLiteral("Update the bridge to rename songs."));
    else if (!liveRenamesLocators)
        m_name->setToolTip(QStringLiteral("This Live can't rename locators: rename the song in Live."));
    nameLine->addWidget(m_name, 1);
    column->addLayout(nameLine);
    m_explanation = !canRename ? caption(QStringLiteral("Update the bridge to rename songs."), QColor(255, 149, 0))
        : !liveRenamesLocators
        ? caption(QStringLiteral("This Live can't rename locators: rename the song in Live."), QColor(255, 149, 0))
        : caption(QStringLiteral("The name in this set: its title, the SONG TITLE clip and its group. Your library song keeps its name."), TextStyles::secondary(palette()));
    column->addWidget(m_explanation);

    // Without tracks both radio buttons stay null, and applyEdit() relies on that to keep the
    // song's current method.
    if (hasTracks) {
        auto* methodLine = new QHBoxLayout;
        methodLine->setSpacing(6);
        methodLine->addWidget(fieldLabel(QStringLiteral("Transpose"), palette()));
        m_warp = new QRadioButton(QStringLiteral("Warp (clip pitch)"));
        m_auPitch = new QRadioButton(QStringLiteral("AUPitch device"));
        auto* group = new QButtonGroup(this);
        group->addButton(m_warp);
        group->addButton(m_auPitch);
        (song.aup ? m_auPitch : m_warp)->setChecked(true);
        methodLine->addWidget(m_warp);
        methodLine->addWidget(m_auPitch);
        methodLine->addStretch(1);
        column->addLayout(methodLine);
        column->addWidget(caption(QStringLiteral("Switching adds or takes off the AUPitch device on every stem, keeping the key."), TextStyles::secondary(palette())));
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    // An auto-default button in a dialog takes over Enter while it has the focus; turning that off
    // here leaves Enter with Apply.
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    m_apply = new QPushButton(QStringLiteral("Apply"));
    m_apply->setDefault(true);
    buttons->addWidget(m_apply);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &LiveSongEditSheet::applyEdit);
}

void LiveSongEditSheet::applyEdit()
{
    QString name = tressom::trimSpacesTabs(m_name->text());
    // A name of only spaces and tabs counts as no edit, so the old name is handed back.
    if (name.isEmpty())
        name = m_song.n;
    const bool aup = m_auPitch ? m_auPitch->isChecked() : m_song.aup;
    // The callback may destroy this sheet, for example by closing its parent. The guarded pointer
    // is then null and accept() is not called on a dead object.
    const QPointer<LiveSongEditSheet> self(this);
    // Runs while the sheet is still open, and is called unchecked, so the constructor must be
    // given a real function.
    m_onApply(name, aup);
    if (self)
        accept();
}
