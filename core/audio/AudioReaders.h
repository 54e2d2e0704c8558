#pragma once
// The two readers behind AudioFile, and libsndfile's writer. Private to the audio layer.
#include "audio/AudioFile.h"

#include <QByteArray>

#include <memory>

namespace audio_detail {

// Nothing when libsndfile does not take the file. A file whose header states more than
// AudioFile::maxChannels channels is refused unread, with the count in *tooManyChannels.
std::unique_ptr<AudioFile::Source> openWithSndfile(const QByteArray& path, int* tooManyChannels);
// Nothing when FFmpeg finds no audio stream it can measure; more channels than a stem has are
// refused as above, before any frame is decoded. With shared layers FFmpeg lives in a module of
// its own, loaded on the first file that needs it: most programs never decode compressed audio,
// and loading FFmpeg's hundred libraries costs every start a quarter of a second.
std::unique_ptr<AudioFile::Source> openWithFFmpeg(const QByteArray& path, int* tooManyChannels);
// The FFmpeg reader itself (in the module when there is one).
std::unique_ptr<AudioFile::Source> openFFmpegSource(const QByteArray& path, int* tooManyChannels);

bool canWriteWithSndfile(const AudioFile::WriteSettings& settings);
// `samples` holds int32_t or float frames, interleaved.
template <class Sample>
bool writeWithSndfile(const QByteArray& path, const AudioFile::WriteSettings& settings, const std::vector<Sample>& samples, QString* error);

} // namespace audio_detail
