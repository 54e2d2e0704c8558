// An audio file's header and frames through libsndfile (WAV, AIFF, FLAC, OGG, and MP3 where it
// reads them) on raw bytes, as every stem and cue a musician drops in is read first. A file
// stating more channels than a stem has is refused unread; an open one is read as
// fuzzing::checkAudioReads asks.
#include "AudioReads.h"

#include "audio/AudioReaders.h"
#include "foundation/Files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzzing::writeScratchFile(QStringLiteral("input.wav"), fuzzing::bytesOf(data, size));
    int tooManyChannels = 0;
    const std::unique_ptr<AudioFile::Source> source = audio_detail::openWithSndfile(tressom::encodeFileName(path), &tooManyChannels);
    fuzzing::checkAudioOpening("audio_sndfile", bool(source), tooManyChannels);
    if (source)
        fuzzing::checkAudioReads("audio_sndfile", *source, size % 2 == 1);
    return 0;
}
