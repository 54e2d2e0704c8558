// Return names, row edits and the return plan the build hands to the merge.
#include "model/ZelkModel.h"

#include "document/AudioOutput.h"

#include <QHash>

namespace {

bool isLetterSeparator(QChar c) { return c == QLatin1Char('-') || c == QLatin1Char(':') || c == QLatin1Char(' '); }

} // namespace

void ZelkModel::SongTrackRow::setRedirectFinalID(const std::optional<QUuid>& id)
{
    // A track goes either to a final return or direct, so setting a redirect clears the direct
    // route. Passing no id only removes the redirect and leaves the direct route as it was.
    redirectFinalID = id;
    if (id)
        direct.reset();
}

// The local return is compared only when the track has no direct route, because a direct track
// does not use it.
bool ZelkModel::SongTrackRow::isDefaultRouting() const
{
    return !redirectFinalID && direct == defaultDirect && (direct || returnLocal == defaultReturnLocal);
}

// Splits a leading letter and its separators from a return name: "A-Reverb" gives "-" and
// "Reverb", "B: Delay" gives ": " and "Delay". Names without that start, such as "Reverb", come
// back whole with "-" as the separator.
ZelkModel::StrippedReturnName ZelkModel::stripReturnLetter(const QString& name)
{
    if (name.size() < 2 || !name.at(0).isLetter() || !isLetterSeparator(name.at(1)))
        return { QStringLiteral("-"), name };
    qsizetype end = 1;
    while (end < name.size() && isLetterSeparator(name.at(end)))
        ++end;
    return { name.mid(1, end - 1), name.mid(end) };
}

// Names that differ only in case or spacing share a key: "Big Verb" and "bigverb" become one final
// return.
QString ZelkModel::returnNameKey(const QString& name)
{
    QString key;
    key.reserve(name.size());
    for (QChar c : name.toLower())
        if (!c.isSpace())
            key.append(c);
    return key;
}

// Position 0 is A and 25 is Z; from 26 on there are no letters left, so it reads R27.
QString ZelkModel::returnLabel(int64_t position)
{
    if (position >= 0 && position < 26)
        return QString(QChar(u'A' + char16_t(position)));
    return QStringLiteral("R") + QString::number(position + 1);
}

// Finds the first stereo output at or after the counter that is not taken, marks it taken and
// moves the counter past it. With output 0 taken and the counter at 0, it gives output 1 and
// leaves the counter at 2.
ZelkModel::FreeOutput ZelkModel::nextFreeOutput(QSet<QString>& taken, int64_t& counter)
{
    int64_t n = counter;
    while (taken.contains(AudioOutput::stereo(n).routingTarget()))
        ++n;
    const AudioOutput output = AudioOutput::stereo(n);
    taken.insert(output.routingTarget());
    counter = n + 1;
    return { output.routingTarget(), output.label() };
}

const std::vector<int64_t>& ZelkModel::returnColors()
{
    static const std::vector<int64_t> colors { 14, 1, 17, 19, 20, 22, 24, 26, 16, 6, 11, 2 };
    return colors;
}

// Turns the rows' ids into positions in the list of finals, which is how the plan refers to them.
// A row whose final is not in that list adds no entry.
ALSMerger::ReturnPlan ZelkModel::buildReturnPlan(const std::vector<FinalReturn>& finals, const std::vector<SongReturnRow>& returns,
                                                 const std::vector<SongTrackRow>& tracks)
{
    ALSMerger::ReturnPlan plan;
    const std::vector<int64_t>& colors = returnColors();
    QHash<QUuid, int64_t> position;
    plan.finals.reserve(finals.size());
    for (size_t i = 0; i < finals.size(); ++i) {
        // The colours repeat after twelve returns: the thirteenth has index 12 and takes the first
        // colour again.
        plan.finals.push_back({ finals[i].name, finals[i].output, colors[i % colors.size()] });
        position.insert(finals[i].id, int64_t(i));
    }

    // (song, local return) -> the first row's final, for the tracks that follow another return.
    QHash<QPair<int64_t, int64_t>, QUuid> finalOfReturn;
    for (const SongReturnRow& row : returns) {
        if (auto it = position.constFind(row.finalID); it != position.constEnd())
            plan.map[row.songIndex].insert(row.localIndex, it.value());
        const QPair<int64_t, int64_t> key(row.songIndex, row.localIndex);
        if (!finalOfReturn.contains(key))
            finalOfReturn.insert(key, row.finalID);
    }

    for (const SongTrackRow& row : tracks) {
        if (row.redirectFinalID) {
            if (auto it = position.constFind(*row.redirectFinalID); it != position.constEnd())
                plan.trackOverrides[row.songIndex].insert(row.trackName, it.value());
        } else if (!row.direct && (row.returnLocal != row.defaultReturnLocal || row.defaultDirect)) {
            // The track was moved to another return of its own song. The plan can only name a
            // final, so the chosen local return is looked up first: if local return 2 goes to the
            // final at position 1, the track's override is 1.
            if (auto own = finalOfReturn.constFind({ row.songIndex, row.returnLocal }); own != finalOfReturn.constEnd())
                if (auto it = position.constFind(own.value()); it != position.constEnd())
                    plan.trackOverrides[row.songIndex].insert(row.trackName, it.value());
        }
        // The default route needs no entry: the merge takes the same one.
        if (!row.redirectFinalID && row.direct && row.direct != row.defaultDirect)
            plan.trackDirect[row.songIndex].insert(row.trackName, *row.direct);
        // Added whatever the route, so a track on its default route can still be listed here.
        if (row.noShift)
            plan.noShiftTracks[row.songIndex].append(row.trackName);
    }
    return plan;
}
