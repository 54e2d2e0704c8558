#pragma once
// The line a build ends with, by one rule for every build:
//  "✅ " only when everything asked was done and the build found nothing the musician should know;
//  "⚠️ " when a set was made but something asked for is missing from it (a song or a loop left
//        out, stems missing from the transfer zip, another click than the one chosen) or the
//        build found something (any line of its report counts, whatever it says);
//  "⛔ " when nothing usable was made (nothing written, the set unfinished, the zip not packed):
//        the cause comes first.
// The mark is followed by the headline, then the notes, each note a fragment " · <text>".
#include <QString>
#include <QStringList>

namespace BuildStatus {

enum class Outcome { done, partial, failed };

QString mark(Outcome outcome);

// A set that was made.
struct Made {
    // "Created 5-song set → Encore.als", "Created “Gig Project”".
    QString headline;
    // The notes in the order they show, as one fragment.
    QString notes;
    // Lines of the build's report: each is a finding.
    qsizetype reportLines = 0;
    // Something asked for is not in what was made (songs left out, stems missing from the zip).
    bool somethingMissing = false;
};

// partial when anything is missing, the report has a line, or any note is other than one that
// only tells what was done; done otherwise.
Outcome outcome(const Made& made);
QString line(const Made& made);
// "⛔ " + the cause, then the notes that still hold.
QString failure(const QString& cause, const QString& notes = {});

// The notes of a fragment, without their " · ".
QStringList notesOf(const QString& fragment);
// A note that only tells what was done (AbleSet carried or not found, the cue recordings copied
// or none found, the transfer zip's size). Every other note is a finding.
bool tellsWhatWasDone(const QString& note);

} // namespace BuildStatus
