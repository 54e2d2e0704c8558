/*
 * Fills the fields of a one-bar click clip, with notes and length taken from the same meter, and
 * has parseClip turn them into an element.
 */
#include "render/ClickClip.h"

#include "document/ClickNotes.h"
#include "document/SectionClips.h"

namespace TemplateSongBuilder {

XMLElement clickClipXML(pugi::xml_document& holder, int64_t numerator, int64_t denominator, int64_t color,
    const QSet<QString>& leaveOut, double start, double end)
{
    const KeyTracks notes = keyTracksXML(clickNotesForBar(numerator, denominator, leaveOut));
    MidiClipFields fields;
    fields.start = start;
    fields.end = end;
    // The bar in quarter-note beats: 6/8 gives 6 * 4 / 8 = 3. The fallback to 1 keeps a
    // denominator of 0 from dividing.
    fields.loopLength = double(numerator) * 4.0 / double(denominator >= 2 ? denominator : 1);
    fields.name = QString::number(numerator) + QLatin1Char('/') + QString::number(denominator) + QStringLiteral(" Acc");
    fields.color = color;
    fields.numerator = numerator;
    fields.denominator = denominator;
    fields.keyTracksXML = notes.xml;
    fields.nextNoteId = notes.nextNoteId;
    return parseClip(holder, fields);
}

} // namespace TemplateSongBuilder
