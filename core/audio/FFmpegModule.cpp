// Compressed audio through FFmpeg: straight to the reader in static builds, else through the
// module beside this library, loaded once, on the first file that needs it.
#include "audio/AudioReaders.h"

#ifdef TRESSOM_FFMPEG_MODULE_NAME
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <dlfcn.h>
#endif

namespace audio_detail {

#ifdef TRESSOM_FFMPEG_MODULE_NAME

namespace {

using OpenSource = AudioFile::Source* (*)(const QByteArray*, int*);

OpenSource loadFFmpegModule()
{
    Dl_info self {};
    if (!dladdr(reinterpret_cast<void*>(&loadFFmpegModule), &self) || !self.dli_fname)
        return nullptr;
    const QByteArray path = QFile::encodeName(QFileInfo(QFile::decodeName(self.dli_fname)).absolutePath())
        + "/" TRESSOM_FFMPEG_MODULE_NAME;
    void* module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        qWarning("Couldn't load the compressed audio reader: %s", dlerror());
        return nullptr;
    }
    return reinterpret_cast<OpenSource>(dlsym(module, "tressomOpenFFmpegSource"));
}

} // namespace

std::unique_ptr<AudioFile::Source> openWithFFmpeg(const QByteArray& path, int* tooManyChannels)
{
    static const OpenSource open = loadFFmpegModule();
    if (!open)
        return nullptr;
    return std::unique_ptr<AudioFile::Source>(open(&path, tooManyChannels));
}

#else

std::unique_ptr<AudioFile::Source> openWithFFmpeg(const QByteArray& path, int* tooManyChannels)
{
    return openFFmpegSource(path, tooManyChannels);
}

#endif

} // namespace audio_detail
