#pragma once
// Readers of song sets for the application's planning before a build: a song's return tracks,
// which of them any track sends to, its grouped track rows, its end, the default colour of a
// stem, and the preview of the template after every song was placed onto it. They never fail:
// a set that cannot be read gives an empty result.
#include "document/LaneToolkit.h"
#include "document/MergeTypes.h"
#include "document/XMLElement.h"

#include <QMap>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace ALSMerger {

// One row per grouped audio or MIDI track of LiveSet/Tracks, click and guide tracks left out.
std::vector<SongTrack> readSongTracks(const XMLElement& root);
// One row per return track: name without its return letter, output target and label, devices.
std::vector<ReturnInfo> returnInfos(const XMLElement& root);
// One flag per return track: some non-return track's send to it is not off.
std::vector<bool> returnsInUse(const XMLElement& root);

// The reader's list for the root of the set file; an empty list when the set cannot be read.
template <class Reader>
auto readSetRoot(const QString& setPath, Reader&& reader) -> decltype(reader(XMLElement()))
{
    return TemplateSongBuilder::withSetRoot(setPath, std::forward<Reader>(reader));
}

std::vector<ReturnInfo> songReturns(const QString& setPath);
std::vector<bool> songReturnsInUse(const QString& setPath);
// The grouped track rows; for a MultiTracks download one audio row per stem of its folder, the
// set itself unopened.
std::vector<SongTrack> songTracks(const QString& setPath);
// The song's end in beats; nothing when it is not above 0 or the set cannot be read.
std::optional<double> songLocators(const QString& setPath);

// The Live colour index the stem colour table gives the name's normalised stem form.
std::optional<int64_t> defaultColorIndex(const QString& name);

// The template's track list after every song was placed onto it (clips not copied, Ids never
// renumbered), with where each song element landed. Nothing when the template cannot be read
// or has no track list; a song that cannot be read is left out.
std::optional<TemplatePreview> templatePreview(const QString& templatePath, const std::vector<SongSpec>& songs,
                                               const QMap<QString, TemplateTarget>& userMap, bool templateSharesTracks);

} // namespace ALSMerger
