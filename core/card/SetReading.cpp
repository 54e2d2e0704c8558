/*
 * Reads locators, section clips and meter labels as pairs of beat and text, either from a loaded
 * root or from a set file. The file variants hand their path to a shared loader, and the meter
 * reader then runs the same code as its root variant.
 */
#include "card/SetReading.h"

#include "document/LaneToolkit.h"
#include "document/MasterTrackReaders.h"
#include "document/SectionClips.h"

namespace TemplateSongBuilder {

namespace {
// Shared by both section readers below, so a file and a loaded root select the track by the same
// text.
const QString kSectionsPrefix = QStringLiteral("SECTIONS +CC");
}

std::vector<std::pair<double, QString>> locatorsOfSetFile(const QString& setPath)
{
    return withSetRoot(setPath, [](const XMLElement& root) {
        std::vector<std::pair<double, QString>> out;
        for (const LocatorEntry& l : readLocators(root))
            out.emplace_back(l.beat, l.name);
        return out;
    });
}

std::vector<std::pair<double, QString>> sectionClipsOfSetFile(const QString& setPath)
{
    return loadClipStartsAndNames(setPath, kSectionsPrefix);
}

std::vector<std::pair<double, QString>> sectionClips(const XMLElement& root)
{
    return clipStartsAndNames(root, kSectionsPrefix);
}

bool namedAnyLocatorFromSections(const XMLElement& root)
{
    return nameLocatorsFromSections(root) > 0;
}

std::vector<std::pair<double, QString>> meterLabelsOfSetFile(const QString& setPath)
{
    return withSetRoot(setPath, [](const XMLElement& root) { return meterLabels(root); });
}

std::vector<std::pair<double, QString>> meterLabels(const XMLElement& root)
{
    std::vector<std::pair<double, QString>> out;
    for (const MeterLabelEvent& m : meterEventLabels(readMeterEvents(root)))
        out.emplace_back(m.beat, m.label);
    return out;
}

// Ignores case, hyphens and spaces, then compares the start only. "Count-In 2" squeezes to
// "COUNTIN2" and matches; "Verse Count-In" does not.
bool isCountInName(const QString& name)
{
    QString squeezed = name.toUpper();
    squeezed.remove(QLatin1Char('-'));
    squeezed.remove(QLatin1Char(' '));
    return squeezed.startsWith(QStringLiteral("COUNTIN"));
}

} // namespace TemplateSongBuilder
