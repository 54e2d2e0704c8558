// An audio file's header and frames through FFmpeg (m4a, aac, mp3, and whatever libsndfile
// refuses) on raw bytes, as a compressed stem or cue is read. A file whose streams state more
// channels than a stem has is refused before a frame is decoded; an open one is read as
// fuzzing::checkAudioReads asks. Its seeds are a few packets long: each input is probed and
// decoded from its start.
#include "AudioReads.h"

#include "audio/AudioReaders.h"
#include "foundation/Files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzzing::writeScratchFile(QStringLiteral("input.m4a"), fuzzing::bytesOf(data, size));
    int tooManyChannels = 0;
    const std::unique_ptr<AudioFile::Source> source = audio_detail::openFFmpegSource(tressom::encodeFileName(path), &tooManyChannels);
    fuzzing::checkAudioOpening("audio_ffmpeg", bool(source), tooManyChannels);
    if (source)
        fuzzing::checkAudioReads("audio_ffmpeg", *source, size % 2 == 1);
    return 0;
}
