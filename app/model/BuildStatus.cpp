/*
 * Composes the closing line of a build from plain values and keeps no state between calls. line()
 * takes its mark from outcome(), which splits the notes and checks each against one fixed pattern.
 */
#include "model/BuildStatus.h"

#include <QRegularExpression>
#include <algorithm>

namespace BuildStatus {

namespace {

// A note must not contain this itself, or notesOf() splits it in two.
const QString separator = QStringLiteral(" · ");

} // namespace

QString mark(Outcome outcome)
{
    switch (outcome) {
    case Outcome::done:
        return QStringLiteral("✅");
    case Outcome::partial:
        return QStringLiteral("⚠️");
    case Outcome::failed:
        return QStringLiteral("⛔");
    }
    return {};
}

QStringList notesOf(const QString& fragment)
{
    // " · a · b" splits into "", "a" and "b"; the empty piece is dropped.
    QStringList notes = fragment.split(separator);
    // The fragment begins with its first separator.
    notes.removeAll(QString());
    return notes;
}

bool tellsWhatWasDone(const QString& note)
{
    // Closed on purpose: a note nobody listed here, whoever adds it, counts as a finding.
    static const QRegularExpression done(QStringLiteral(
        "^(AbleSet carried over|no AbleSet found in template|\\d+ .+ cues in AbleSet/Cues/Custom|no recordings found for .+"
        "|transfer zip \\d[\\d.,]* ?(bytes?|kB|KB|MB|GB|TB))$"));
    // The pattern is anchored at both ends: "transfer zip 12.4 MB" matches, the same words with
    // anything after them do not.
    return done.match(note).hasMatch();
}

Outcome outcome(const Made& made)
{
    if (made.somethingMissing || made.reportLines > 0)
        return Outcome::partial;
    const QStringList notes = notesOf(made.notes);
    // With no notes all_of is true, so the outcome is done.
    return std::all_of(notes.begin(), notes.end(), tellsWhatWasDone) ? Outcome::done : Outcome::partial;
}

QString line(const Made& made) { return mark(outcome(made)) + QLatin1Char(' ') + made.headline + made.notes; }

QString failure(const QString& cause, const QString& notes) { return mark(Outcome::failed) + QLatin1Char(' ') + cause + notes; }

} // namespace BuildStatus
