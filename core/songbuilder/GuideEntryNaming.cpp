/*
 * Finds the name and the sample file of a guide cue separately, and the two need not agree: the
 * name comes from the naming pack alone, while the sample prefers the user's recordings over the
 * sample pack. Both lookups start from the cue's original name. The functions that move cues add
 * the offset they are given and nothing more, so a cue must pass through them only once.
 */
#include "songbuilder/GuideEntryNaming.h"

#include "document/SectionKinds.h"
#include "foundation/Text.h"

#include <QFileInfo>

namespace TemplateSongBuilder {

namespace {

std::optional<QString> entrySample(const QString& cueName, const Recordings& recordings,
    const std::optional<GuidePack::Pack>& samplePack, const QString& sampleFamily)
{
    // The first lookup upper-cases the cue name, so a recording stored under a lower-case key is
    // not found by it.
    if (!recordings.empty()) {
        // The cue's own name, never the sample name it was given.
        if (auto it = recordings.find(cueName.toUpper()); it != recordings.end())
            return it->second;
        // Lets one recording serve every cue of the same section kind that has none under its own
        // name.
        if (auto it = recordings.find(canonicalSectionKind(cueName)); it != recordings.end())
            return it->second;
    }
    if (samplePack && !sampleFamily.isEmpty())
        return samplePack->sampleURL(cueName, sampleFamily);
    return std::nullopt;
}

} // namespace

QString sampleNameForCue(const QString& cueName, const std::optional<GuidePack::Pack>& pack, const QString& family)
{
    // A pack without a sample for this cue falls through to the plain name.
    if (pack && !family.isEmpty())
        if (auto url = pack->sampleURL(cueName, family))
            return QFileInfo(*url).completeBaseName();
    return cueName;
}

QString nameGuideEntryBySample(const Cue& cue, const std::optional<GuidePack::Pack>& pack, const QString& family)
{
    QString name = sampleNameForCue(cue.name, pack, family);
    // A sample named "Verse {2}" gives "VERSE".
    qsizetype brace = name.indexOf(u'{');
    if (brace >= 0)
        name.truncate(brace);
    return tressom::trimSpacesTabs(name).toUpper();
}

Cue shiftGuideEntry(const Cue& cue, const std::optional<GuidePack::Pack>& pack, const QString& family, double offset)
{
    return { cue.beat + offset, sampleNameForCue(cue.name, pack, family) };
}

GuideEntry shiftGuideEntryWithRecording(const Cue& cue, const std::optional<GuidePack::Pack>& namingPack,
    const QString& namingFamily, double offset, const Recordings& recordings,
    const std::optional<GuidePack::Pack>& samplePack, const QString& sampleFamily)
{
    return { sampleNameForCue(cue.name, namingPack, namingFamily), cue.beat + offset,
        entrySample(cue.name, recordings, samplePack, sampleFamily) };
}

void appendGuideEntry(const QString& cueName, std::vector<GuideEntry>& entries, double beat,
    const std::optional<GuidePack::Pack>& namingPack, const QString& namingFamily, const Recordings& recordings,
    const std::optional<GuidePack::Pack>& samplePack, const QString& sampleFamily)
{
    entries.push_back({ sampleNameForCue(cueName, namingPack, namingFamily), beat,
        entrySample(cueName, recordings, samplePack, sampleFamily) });
}

} // namespace TemplateSongBuilder
