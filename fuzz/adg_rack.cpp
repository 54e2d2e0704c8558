// The guide rack import on a rack file made from the input: gzip as it comes, else the input is
// the rack's XML ("@SAMPLES@" standing for the folder of the samples beside the rack), gzipped.
// Samples lie beside the rack and in a search folder. The pads are read, then imported as a family
// into a guide folder. Promise: only the import's own errors come out; nothing outside the guide
// folder changes; the rack copy the import writes reads as a rack.
#include "FuzzSupport.h"

#include "audio/AudioFile.h"
#include "document/UserLibrary.h"
#include "sound/ClickFamilies.h"
#include "sound/GuideRackImport.h"

#include <QDir>
#include <QFileInfo>
#include <sndfile.h>
#include <string>
#include <vector>

namespace {

void writeSample(const QString& path, int64_t frames, int channels, int format)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::vector<int32_t> samples(size_t(frames * channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int32_t((i * 2654435761u) & 0x7FFFFF00);
    QString error;
    if (!AudioFile::write(path, AudioFile::WriteSettings { format, 8000, channels }, samples, &error))
        fuzzing::violated("adg_rack", "cannot write a sample: " + error.toStdString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::clearScratch();
    const QDir root(fuzzing::scratch());
    const QString samples = root.filePath(QStringLiteral("rack"));
    const QString search = root.filePath(QStringLiteral("search"));
    const QString guides = root.filePath(QStringLiteral("Guide Samples"));
    GuidePack::setUserLibraryOverride(root.filePath(QStringLiteral("Library")));
    writeSample(samples + QStringLiteral("/Verse.wav"), 1000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeSample(samples + QStringLiteral("/Break.aif"), 2000, 2, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
    writeSample(samples + QStringLiteral("/Chorus.wav"), 500, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeSample(search + QStringLiteral("/Sub/PreChorus.wav"), 300, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    QByteArray bytes = fuzzing::bytesOf(data, size);
    QString rack;
    if (bytes.startsWith("\x1f\x8b")) {
        rack = fuzzing::writeScratchFile(QStringLiteral("rack/Guides.adg"), bytes);
    } else {
        bytes.replace("@SAMPLES@", QFile::encodeName(samples));
        rack = fuzzing::writeScratchGzip(QStringLiteral("rack/Guides.adg"), std::string_view(bytes.constData(), size_t(bytes.size())));
    }
    const fuzzing::Tree before = fuzzing::snapshot(root.path());

    std::optional<GuideRackImport::Report> report;
    try {
        (void)GuideRackImport::readPads(rack, std::nullopt, { search }, {});
        report = GuideRackImport::importRack(rack, guides, std::nullopt, { search }, {}, {}, true);
    } catch (const GuideRackImport::ImportError&) {
    } catch (const GuidePack::FileSystemError&) {
    } catch (const std::exception& e) {
        fuzzing::violated("adg_rack", std::string("an unexpected exception: ") + e.what());
    }

    const fuzzing::Tree after = fuzzing::snapshot(root.path(), { guides });
    if (const std::string change = fuzzing::firstChange(before, after); !change.empty())
        fuzzing::violated("adg_rack", "outside the guide folder: " + change);

    if (report && report->rackURL) {
        if (!report->rackURL->startsWith(guides + QLatin1Char('/')))
            fuzzing::violated("adg_rack", "the rack copy is outside the guide folder: " + report->rackURL->toStdString());
        try {
            (void)GuideRackImport::readPads(*report->rackURL, std::nullopt, {}, {});
        } catch (const GuideRackImport::ImportError& e) {
            if (e.kind == GuideRackImport::ImportError::Kind::unreadable)
                fuzzing::violated("adg_rack", "the rack copy does not read");
        }
    }
    GuidePack::setUserLibraryOverride(QString());
    return 0;
}
