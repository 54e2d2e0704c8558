// The menus at the end of the cue library's rows: answering which recording plays a cue, going
// back to the automatic match, the user's own recordings (add, replace, delete) and showing a
// file in the file manager.
#include "cues/CueLibrarySheet.h"
#include "ui/MenuText.h"

#include <QAction>
#include <QMenu>

// Fills a cue row's menu from the state of that row. The actions capture copies of the key, url or
// row, because they run after this call has returned and the caller's row may be gone by then.
void CueLibrarySheet::rowMenu(QMenu* menu, const MatchRow& row)
{
    const bool own = row.url && isOwnPath(*row.url);
    if (row.plays) {
        const MatchRow copy = row;
        menu->addAction(own ? QStringLiteral("Replace Your Recording\u2026") : QStringLiteral("Use Your Own Recording\u2026"), this,
            [this, copy] { ownRecordingAction(copy); });
    } else {
        const QString key = row.key;
        menu->addAction(QStringLiteral("Add Recording\u2026"), this, [this, key] { addRecording(key); });
    }
    QMenu* choices = menu->addMenu(QStringLiteral("Play a Different Recording"));
    recordingChoices(choices, row);
    // Only an answer the user set can be taken back. Passing no recording to setAnswer is what
    // clears it.
    if (row.isExplicit) {
        const QString key = row.key;
        menu->addAction(QStringLiteral("Back to Automatic"), this, [this, key] { setAnswer(key, std::nullopt); });
    }
    if (own) {
        // requestDelete needs the whole Recording, for its name and overridesStock, while the row
        // holds only a url. If no loaded recording has that url, the delete item is left out.
        const auto it = std::find_if(m_loaded.recordings.begin(), m_loaded.recordings.end(),
            [&](const Recording& r) { return r.url == *row.url; });
        if (it != m_loaded.recordings.end()) {
            const Recording recording = *it;
            menu->addSeparator();
            menu->addAction(QStringLiteral("Delete Your Recording\u2026"), this, [this, recording] { requestDelete(recording); });
        }
    }
    if (row.url) {
        const QString url = *row.url;
        menu->addSeparator();
        menu->addAction(QStringLiteral("Show in Folder"), this, [this, url] { m_services.workspace->reveal(url); });
    }
}

void CueLibrarySheet::recordingChoices(QMenu* menu, const MatchRow& row)
{
    // The suggestion goes on top as a shortcut. The loop below skips nothing, so a suggested
    // recording that is also in the list appears there a second time.
    if (row.suggestion) {
        const QString key = row.key;
        const QString suggestion = *row.suggestion;
        menu->addAction(MenuText::shownAsIs(suggestion) + QStringLiteral("  (suggested)"), this, [this, key, suggestion] { setAnswer(key, suggestion); });
        menu->addSeparator();
    }
    for (const Recording& recording : m_loaded.recordings)
        recordingChoiceButton(menu, recording, row);
}

void CueLibrarySheet::recordingChoiceButton(QMenu* menu, const Recording& recording, const MatchRow& row)
{
    // The tick compares raw names. Only the label goes through shownAsIs; the captured name stays
    // raw, since setAnswer stores it.
    const bool plays = row.plays && *row.plays == recording.name;
    const QString key = row.key;
    const QString name = recording.name;
    // Picking the one that plays already still stores it as the answer.
    menu->addAction((plays ? QStringLiteral("\u2713 ") : QString()) + MenuText::shownAsIs(recording.name), this, [this, key, name] { setAnswer(key, name); });
}

// Replaces the file if the row already plays the user's own recording, otherwise adds one. For a
// cue "Refrain" that plays a stock "Chorus", the new file is added as "Chorus", not "Refrain".
void CueLibrarySheet::ownRecordingAction(const MatchRow& row)
{
    if (row.url && isOwnPath(*row.url)) {
        replaceRecording(*row.url);
        return;
    }
    // Saved under the stock recording's own name, it takes that recording's place.
    addRecording(row.plays.value_or(row.key));
}

// The counterpart of rowMenu for a recording without a cue row. There is no key here, so it offers
// no answers to choose or take back, only work on the file itself.
void CueLibrarySheet::otherRecordingMenu(QMenu* menu, const Recording& recording)
{
    const Recording copy = recording;
    if (recording.mine)
        menu->addAction(QStringLiteral("Replace Your Recording\u2026"), this, [this, copy] { replaceRecording(copy.url); });
    else
        menu->addAction(QStringLiteral("Use Your Own Recording\u2026"), this, [this, copy] { addRecording(copy.name); });
    if (recording.mine) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Delete Your Recording\u2026"), this, [this, copy] { requestDelete(copy); });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Show in Folder"), this, [this, copy] { m_services.workspace->reveal(copy.url); });
}
