#pragma once
// The two readers behind AudioFile. Private to the audio layer.
#include "audio/AudioFile.h"

#include <QByteArray>

#include <memory>

namespace audio_detail {

// Nothing when libsndfile does not take the file.
std::unique_ptr<AudioFile::Source> openWithSndfile(const QByteArray& path);
// Nothing when FFmpeg finds no audio stream it can measure.
std::unique_ptr<AudioFile::Source> openWithFFmpeg(const QByteArray& path);

} // namespace audio_detail
