/*
 * Names, saves and deletes arrangements on the song's card, and offers to save when the editor is
 * closed with unsaved changes. Card writes run on a worker thread and bring back the card's list
 * as read after the write; the finished handlers, on the window's thread, take it into m_saved
 * when the write succeeded. The trimmed m_name, looked up in m_saved, decides whether a save is an
 * update and what the draft is compared with. done() either dismisses the editor or opens the
 * confirmation, whose Save button dismisses it once the card is written.
 */
#include "SectionArrangeParts.h"
#include "SectionArrangeView.h"

#include "card/NamedArrangements.h"
#include "foundation/Files.h"
#include "ui/TextStyles.h"
#include "ui/arrangement/SheetParts.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using SectionArrangeParts::withReason;
using SectionArrangeParts::withSections;
using SheetParts::label;


// ---- Names and saving -------------------------------------------------------------------------

namespace {

// What a write of the song card's arrangements left, read on the window's thread.
struct CardWriteResult {
    // Starts as false, so a result counts as failed until the write reports success.
    bool ok = false;
    // Why the card was not written (its file and the system's reason), when that was it.
    QString error;
    // Filled after a failed write as well, but the handlers take it over just on success.
    std::vector<TemplateSongBuilder::NamedArrangement> saved;
};

} // namespace

void SectionArrangeView::setName(const QString& name)
{
    m_name = name;
    // Setting equal text again would move the cursor to the end of the field while the user is
    // typing.
    if (m_nameField && m_nameField->text() != name)
        m_nameField->setText(name);
    refreshHeaderAndFooter();
}

bool SectionArrangeView::isUpdate() const
{
    // The match is exact apart from blanks at the ends: " Live " finds "Live", but "live" does
    // not.
    const QString n = trimmedName(m_name);
    return std::any_of(m_saved.begin(), m_saved.end(), [&](const NamedArrangement& a) { return a.name == n; });
}

bool SectionArrangeView::canSave() const
{
    // Needs a loaded draft with at least one section and a name that is more than blanks.
    return m_loaded && m_loadError.isEmpty() && m_draft && !m_draft->sections().empty() && !trimmedName(m_name).isEmpty();
}

bool SectionArrangeView::hasUnsavedChanges() const
{
    if (!m_loaded || !m_loadError.isEmpty() || !m_draft)
        return false;
    // With a name that is on the card, the draft is compared with that entry, sections and flag
    // both. With an unknown name any departure from the default counts as unsaved, so typing a new
    // name over an untouched song does not.
    const QString n = trimmedName(m_name);
    for (const NamedArrangement& a : m_saved)
        if (a.name == n)
            return a.sections != m_draft->sections() || a.viaAbleSet != m_draft->viaAbleSet();
    return !m_draft->isDefault();
}

void SectionArrangeView::chooseSaved(const QString& name)
{
    const auto found = std::find_if(m_saved.begin(), m_saved.end(), [&](const NamedArrangement& a) { return a.name == name; });
    if (found == m_saved.end())
        return;
    // Storing the draft writes its sections to the item at once; the name field follows
    // afterwards.
    if (m_draft)
        store(withSections(*m_draft, found->sections, found->name, found->viaAbleSet));
    setName(found->name);
}

void SectionArrangeView::songAsBuilt()
{
    edit([](ArrangementDraft& d) { d.resetToDefault(); });
    setName(QString());
}

void SectionArrangeView::duplicateName()
{
    if (trimmedName(m_name).isEmpty())
        return;
    // Just the name changes. The draft stays, and the next save adds it to the card as a second
    // entry beside the old one.
    setName(uniqueName(m_name, m_saved));
}

void SectionArrangeView::resetToDefault()
{
    // Unlike songAsBuilt() this keeps the name, so saving afterwards updates the arrangement of
    // that name.
    edit([](ArrangementDraft& d) { d.resetToDefault(); });
}

void SectionArrangeView::saveArrangement(std::function<void()> completion)
{
    if (!m_draft)
        return;
    const QString name = trimmedName(m_name);
    // The arrangement is copied before the worker starts, so edits made while the card is being
    // written do not get into it.
    NamedArrangement arrangement;
    arrangement.name = name;
    arrangement.sections = m_draft->sections();
    arrangement.viaAbleSet = m_draft->viaAbleSet();
    const QString setPath = tressom::localPath(m_inputs.song.id);
    using Result = CardWriteResult;
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, name, completion] {
        const Result result = watcher->result();
        watcher->deleteLater();
        if (result.ok) {
            m_saved = result.saved;
            // The item gets just the name here, since commit() has already written its sections
            // and flag with the edits.
            m_inputs.bindings.write(std::nullopt, name, std::nullopt);
            m_seenSections = m_inputs.bindings.sections();
            m_status = QStringLiteral("Saved \u201c") + name + QStringLiteral("\u201d");
            refresh();
            emit cardWriteFinished();
            // The completion runs last because it may dismiss the editor. After a failed write it
            // is not called, so the editor stays open and shows the reason.
            if (completion)
                completion();
            return;
        }
        m_status = withReason(QStringLiteral("Could not write the song card."), result.error);
        refresh();
        emit cardWriteFinished();
    });
    watcher->setFuture(QtConcurrent::run([setPath, arrangement] {
        Result r;
        // The list is read after the write, so m_saved matches the card and includes the entry
        // just saved.
        r.ok = TemplateSongBuilder::saveNamedArrangement(setPath, arrangement, &r.error);
        r.saved = TemplateSongBuilder::namedArrangements(setPath);
        return r;
    }));
}

void SectionArrangeView::deleteArrangement(const QString& name)
{
    const QString setPath = tressom::localPath(m_inputs.song.id);
    using Result = CardWriteResult;
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, name] {
        const Result result = watcher->result();
        watcher->deleteLater();
        if (!result.ok) {
            m_status = withReason(QStringLiteral("Could not update the song card."), result.error);
            refresh();
            emit cardWriteFinished();
            return;
        }
        m_saved = result.saved;
        m_status = QStringLiteral("Deleted \u201c") + name + QStringLiteral("\u201d");
        // The item lets go of the name if it was using the deleted arrangement; an item with
        // another name is left alone.
        if (m_inputs.bindings.chosen() == name) {
            m_inputs.bindings.write(std::nullopt, QString(), std::nullopt);
            m_seenSections = m_inputs.bindings.sections();
        }
        // If the editor shows the deleted arrangement, its draft goes back to the song as built,
        // and edit() writes that to the item as well.
        if (m_name == name) {
            setName(QString());
            if (m_draft)
                edit([](ArrangementDraft& d) { d.resetToDefault(); });
        }
        refresh();
        emit cardWriteFinished();
    });
    watcher->setFuture(QtConcurrent::run([setPath, name] {
        Result r;
        r.ok = TemplateSongBuilder::deleteNamedArrangement(setPath, name, &r.error);
        r.saved = TemplateSongBuilder::namedArrangements(setPath);
        return r;
    }));
}

void SectionArrangeView::done()
{
    // With nothing to save the editor closes without asking.
    if (!hasUnsavedChanges()) {
        if (m_inputs.dismiss)
            m_inputs.dismiss();
        return;
    }
    if (trimmedName(m_name).isEmpty()) {
        // An empty name gets a suggestion that is not on the card yet, "Arrangement" or, if that
        // is taken, "Arrangement 2" and so on, so the offer does not start out as an update of
        // another entry.
        const bool taken = std::any_of(m_saved.begin(), m_saved.end(), [](const NamedArrangement& a) { return a.name == QStringLiteral("Arrangement"); });
        setName(taken ? uniqueName(QStringLiteral("Arrangement"), m_saved) : QStringLiteral("Arrangement"));
    }
    showSaveConfirmation();
}

void SectionArrangeView::showSaveConfirmation()
{
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFixedWidth(380);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    const bool update = isUpdate();
    const QString title = update ? QStringLiteral("Update \u201c") + trimmedName(m_name) + QStringLiteral("\u201d on this song?")
                                 : QStringLiteral("Save this arrangement on the song?");
    dialog->setWindowTitle(title);
    auto* titleLabel = label(title, int(TextStyle::headline), QColor(), true);
    titleLabel->setObjectName(QStringLiteral("title"));
    column->addWidget(titleLabel);
    column->addWidget(label(QStringLiteral("This set plays it either way. Saving keeps it on ") + m_inputs.song.title
            + QStringLiteral(", so any set can load it from the arrangements menu, and Quarvel's Library shows it too."),
        int(TextStyle::caption), SheetParts::secondary(), true));
    auto* field = new QLineEdit(m_name);
    field->setObjectName(QStringLiteral("name"));
    field->setPlaceholderText(QStringLiteral("Name"));
    // The signal textEdited fires for typing and not for setText(), so copying the text between
    // the two name fields cannot go round in circles.
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_name = text;
        if (m_nameField)
            m_nameField->setText(text);
        refreshHeaderAndFooter();
    });
    column->addWidget(field);
    column->addLayout(buildConfirmationButtons(dialog, update));
    m_confirm = dialog;
    // open() returns at once; what happens next is decided in the button handlers.
    dialog->open();
}

// "Don't Save", "Cancel" and "Save" (or "Update") of the offer to save.
QHBoxLayout* SectionArrangeView::buildConfirmationButtons(QDialog* dialog, bool update)
{
    auto* buttons = new QHBoxLayout;
    auto* dontSave = new QPushButton(QStringLiteral("Don't Save"));
    dontSave->setObjectName(QStringLiteral("dontSave"));
    SheetParts::tint(dontSave, QColor(255, 59, 48));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* save = new QPushButton(update ? QStringLiteral("Update") : QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("save"));
    // Save is the default button, and the other two give up autoDefault so that Return does not
    // move to them when they have the focus.
    save->setDefault(true);
    dontSave->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(dontSave);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    // Cancel closes just the dialog; the editor stays open with its draft.
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The item already holds the edits through commit(), so leaving this way skips the card but
    // does not undo anything in the set.
    connect(dontSave, &QPushButton::clicked, this, [this, dialog] {
        dialog->accept();
        if (m_inputs.dismiss)
            m_inputs.dismiss();
    });
    connect(save, &QPushButton::clicked, this, [this, dialog] {
        dialog->accept();
        // The name can be emptied in the dialog, so one is filled in before saveArrangement()
        // reads it.
        if (trimmedName(m_name).isEmpty())
            setName(QStringLiteral("Arrangement"));
        // The completion runs after the worker has finished, and by then the view may be gone; the
        // guarded pointer turns that case into no action.
        QPointer<SectionArrangeView> self(this);
        saveArrangement([self] {
            if (self && self->m_inputs.dismiss)
                self->m_inputs.dismiss();
        });
    });
    return buttons;
}
