/*
 * Writes a small Live set and its sound files to disk from the plain fields of Download, so a test
 * can change one field and get a variant of the set. write() takes the text from xml(), has it
 * gzipped, then fills the folder beside it. The tracks in the set come from `referenced` and the
 * files on disk from `stems`; the two lists are independent, so a set may name a file that is not
 * there.
 */
#include "support/MultiTracksDownload.h"

#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace testsupport {

std::string Download::xml() const
{
    std::string tracks;
    // Track ids count up from 12 in list order, so the five default files get 12 to 16.
    int id = 12;
    for (const QString& file : referenced) {
        // Only the last suffix goes: "Click.wav" names the track and the clip "Click", while the
        // file reference keeps the full name.
        const std::string name = QFileInfo(file).completeBaseName().toStdString();
        tracks += "<AudioTrack Id=\"" + std::to_string(id++) + "\"><Name><EffectiveName Value=\"" + name
            + "\" /><UserName Value=\"\" /></Name><DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events>"
              "<AudioClip Time=\"0\"><Name Value=\"" + name + "\" /><SampleRef><FileRef><HasRelativePath Value=\"true\" />"
              "<RelativePathType Value=\"3\" /><Name Value=\"" + file.toStdString() + "\" /></FileRef></SampleRef></AudioClip>"
              "</Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain></AudioTrack>";
    }
    // Ids start at 0 again in each lane; this `id` hides the track counter outside.
    auto events = [](const char* kind, const Points& points) {
        std::string out;
        int id = 0;
        for (const auto& [time, value] : points)
            out += std::string("<") + kind + " Id=\"" + std::to_string(id++) + "\" Time=\"" + time + "\" Value=\"" + value + "\" />";
        return out;
    };
    std::string locatorXml;
    int locatorId = 0;
    for (const auto& [time, name] : locators)
        locatorXml += "<Locator Id=\"" + std::to_string(locatorId++) + "\"><Time Value=\"" + time + "\" /><Name Value=\"" + name
            + "\" /><Annotation Value=\"\" /><IsSongStart Value=\"false\" /></Locator>";
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="4" MinorVersion="8.2_307" SchemaChangeCount="3" Creator="Ableton Live 8.2.2"><LiveSet><Tracks>)"
        + tracks + "</Tracks><MasterTrack><DeviceChain><Mixer><Tempo><Manual Value=\"68\" /><ArrangerAutomation><Events>"
        + events("FloatEvent", tempo) + "</Events></ArrangerAutomation></Tempo><TimeSignature><Manual Value=\"201\" />"
        + "<ArrangerAutomation><Events>" + events("EnumEvent", meter)
        + "</Events></ArrangerAutomation></TimeSignature></Mixer></DeviceChain></MasterTrack><Locators><Locators>" + locatorXml
        + "</Locators></Locators></LiveSet></Ableton>";
}

// Writes the download below the folder; returns the set's path.
QString Download::write(const QString& folder) const
{
    const QString download = folder + QLatin1Char('/') + folderName;
    const QString set = writeGzip(download + QStringLiteral("/Goodness.als"), xml());
    if (!stemsFolder)
        return set;
    // Made before the loop, so the folder exists even when `stems` is empty.
    QDir().mkpath(download + QStringLiteral("/MultiTracks"));
    for (const auto& [file, seconds] : stems) {
        const QString path = download + QStringLiteral("/MultiTracks/") + file;
        // Zero is not negative and still takes the audio branch, with no frames; 3 seconds give
        // 132300 frames.
        if (seconds < 0)
            writeBytes(path, "not audio");
        else
            writeFrames(path, 44100, 1, std::llround(seconds * 44100), [](int64_t frame, int) { return toneSample(frame, 44100); });
    }
    return set;
}

} // namespace testsupport
