// The sound library file on raw bytes, as the User Library holds it. The load and the decoder
// agree; a library that loaded encodes and decodes back to itself without a reset; a save keeps
// a file that did not read whole as "<file>.bak", byte for byte, keeps the keys it does not know,
// and loads back as the same library with nothing reset.
#include "FuzzSupport.h"

#include "foundation/Json.h"
#include "sound/SoundLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <string>

namespace {

// The top-level keys left out of the dropped-key check after a save. A key added to the library's
// encoding belongs here too once a save may leave it out; any other key of the input has to appear
// in the saved file.
const QStringList& knownKeys()
{
    static const QStringList keys { QStringLiteral("packPath"), QStringLiteral("guideVoice"), QStringLiteral("clickFamily"),
        QStringLiteral("clickPadFamilies"), QStringLiteral("clickPitches"), QStringLiteral("clickPadMutes"),
        QStringLiteral("guidePadOrder"), QStringLiteral("guideCueGroups"), QStringLiteral("ableSet") };
    return keys;
}

// A file that cannot be opened gives the same empty array as an empty file. Where that difference
// counts, as with the backup, the caller asks for existence first: for an empty input, a missing
// backup would otherwise compare equal.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A ".bak" left by an earlier input would look like one made by this save, so every run starts
    // from an empty scratch folder.
    fuzzing::clearScratch();
    const QString userLibrary = QDir(fuzzing::scratch()).filePath(QStringLiteral("Library"));
    const QString file = SoundLibrary::fileURL(userLibrary);
    const QByteArray bytes = fuzzing::bytesOf(data, size);
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            fuzzing::violated("sound_library", "cannot write the file");
    }

    // Starts as missing, so a load that never sets the state is caught by the first check below.
    SoundLibrary::FileState state = SoundLibrary::FileState::missing;
    QStringList resets;
    const SoundLibrary loaded = SoundLibrary::load(userLibrary, state, &resets);
    QStringList decodeResets;
    const std::optional<SoundLibrary> decoded = SoundLibrary::decode(bytes, &decodeResets);
    if (state == SoundLibrary::FileState::missing)
        fuzzing::violated("sound_library", "a file there loads as missing");
    // Tested in both directions: unreadable goes with an empty decode result, and every other
    // state with a decoded library.
    if ((state == SoundLibrary::FileState::unreadable) != !decoded)
        fuzzing::violated("sound_library", "the load and the decoder disagree on whether the file reads");
    // The resets are compared as lists, so their order counts as well as their content.
    if (decoded && (!(*decoded == loaded) || decodeResets != resets))
        fuzzing::violated("sound_library", "the load and the decoder read different libraries");
    if ((state == SoundLibrary::FileState::repaired) != !resets.isEmpty())
        fuzzing::violated("sound_library", "a repaired file without resets, or resets in a whole file");

    QStringList again;
    // Runs for each state, so the library that a load returns for an unreadable file has to
    // survive encoding too.
    const std::optional<SoundLibrary> roundTrip = SoundLibrary::decode(loaded.encode(), &again);
    if (!roundTrip || !(*roundTrip == loaded))
        fuzzing::violated("sound_library", "a library changes through encoding");
    if (!again.isEmpty())
        fuzzing::violated("sound_library", "an encoded library reads with resets: " + again.join(QLatin1Char(',')).toStdString());

    QString error;
    if (!loaded.save(userLibrary, &error))
        fuzzing::violated("sound_library", "a save fails: " + error.toStdString());
    const QString backup = file + QStringLiteral(".bak");
    // Only the decoded state counts as read whole. Repaired and unreadable both take the else
    // branch and need a backup equal to the input bytes.
    if (state == SoundLibrary::FileState::decoded) {
        if (QFileInfo::exists(backup))
            fuzzing::violated("sound_library", "a file that read whole was copied aside");
    } else if (!QFileInfo::exists(backup) || readAll(backup) != bytes) {
        fuzzing::violated("sound_library", "a file that did not read whole is not kept as it was");
    }

    // Input that is not a JSON object has no keys to keep and skips this step. Only the presence
    // of an unknown key is tested, not its value.
    if (const std::optional<QJsonObject> original = tressom::json::parseObject(bytes)) {
        const std::optional<QJsonObject> saved = tressom::json::parseObject(readAll(file));
        for (const QString& key : original->keys())
            if (!knownKeys().contains(key) && (!saved || !saved->contains(key)))
                fuzzing::violated("sound_library", "a save drops the key \"" + key.toStdString() + "\"");
    }

    // Set to missing again, so that the state has to come from the second load and not from the
    // first.
    SoundLibrary::FileState stateAfter = SoundLibrary::FileState::missing;
    QStringList resetsAfter;
    const SoundLibrary reloaded = SoundLibrary::load(userLibrary, stateAfter, &resetsAfter);
    if (stateAfter != SoundLibrary::FileState::decoded)
        fuzzing::violated("sound_library", "a saved library reads with resets: " + resetsAfter.join(QLatin1Char(',')).toStdString());
    if (!(reloaded == loaded))
        fuzzing::violated("sound_library", "a saved library loads back changed");
    return 0;
}
