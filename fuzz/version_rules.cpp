// The version check and repair on parseable Live XML. The check never throws; for each target
// the repair never throws, the repaired set saves and loads back, and the check of the saved set
// no longer reports what the repair mends (header, rejected elements, selection flags, group
// freeze slots, editor lanes, dangling grooves).
#include "FuzzSupport.h"

#include "document/ALSDocument.h"
#include "document/LiveVersionRules.h"

#include <QDir>
#include <string>

namespace {

// Rules that the repair of the target always mends.
bool mendedByRepair(const QString& rule, LiveVersion target)
{
    if (rule.startsWith(QLatin1String("header.")) || rule.startsWith(QLatin1String("forbidden.")) || rule == QLatin1String("danglingGrooveId"))
        return true;
    if (target != LiveVersion::live11)
        return false;
    return rule == QLatin1String("selectionFlag") || rule == QLatin1String("groupFreezeNotEmpty") || rule.startsWith(QLatin1String("emptyEditorLanes."));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<ALSDocument> parsed;
    try {
        parsed = ALSDocument::fromXMLText(xml);
    } catch (const DocumentError&) {
        return 0;
    }
    if (!parsed->root())
        return 0;
    const QString input = fuzzing::writeScratchGzip(QStringLiteral("input.als"), xml);

    for (LiveVersion target : LiveVersions::allCases) {
        (void)LiveVersionRules::check(input, target);

        auto document = ALSDocument::fromXMLText(xml);
        (void)LiveVersionRules::repair(*document, target, true);
        const QString repaired = QDir(fuzzing::scratch()).filePath(QStringLiteral("repaired.als"));
        try {
            document->save(repaired);
            ALSDocument again(repaired);
            if (again.xmlText() != document->xmlText())
                fuzzing::violated("version_rules", "a repaired set loads back as other XML");
        } catch (const DocumentError& e) {
            fuzzing::violated("version_rules", std::string("a repaired set does not save and load: ") + e.what());
        }
        for (const LiveVersionRules::Violation& v : LiveVersionRules::check(repaired, target))
            if (mendedByRepair(v.rule, target))
                fuzzing::violated("version_rules", "the repair for " + LiveVersions::label(target).toStdString() + " left " + v.rule.toStdString()
                        + ": " + v.detail.toStdString());
    }
    return 0;
}
