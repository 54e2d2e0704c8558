#pragma once
// The two readers behind AudioFile, and libsndfile's writer. Private to the audio layer.
#include "audio/AudioFile.h"

#include <QByteArray>

#include <memory>

namespace audio_detail {

// Nothing when libsndfile does not take the file.
std::unique_ptr<AudioFile::Source> openWithSndfile(const QByteArray& path);
// Nothing when FFmpeg finds no audio stream it can measure.
std::unique_ptr<AudioFile::Source> openWithFFmpeg(const QByteArray& path);

bool canWriteWithSndfile(const AudioFile::WriteSettings& settings);
// `samples` holds int32_t or float frames, interleaved.
template <class Sample>
bool writeWithSndfile(const QByteArray& path, const AudioFile::WriteSettings& settings, const std::vector<Sample>& samples, QString* error);

} // namespace audio_detail
