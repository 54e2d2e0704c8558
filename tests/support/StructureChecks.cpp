#include "support/StructureChecks.h"

#include "document/ALSDocument.h"

#include <QDir>
#include <QTemporaryDir>

namespace testsupport {

namespace {
std::string line(const LiveVersionRules::Violation& v)
{
    return (v.rule + QStringLiteral(": ") + v.detail).toStdString();
}
} // namespace

std::string fatalStructureFindings(const QString& setPath, LiveVersion target)
{
    std::string out;
    for (const auto& v : LiveVersionRules::check(setPath, target))
        if (v.fatal)
            out += line(v) + "\n";
    return out;
}

std::string fatalStructureFindings(const ALSDocument& document, LiveVersion target)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return "cannot make a temporary folder\n";
    QString path = QDir(folder.path()).filePath(QStringLiteral("checked.als"));
    try {
        document.save(path);
    } catch (const std::exception& e) {
        return std::string("save failed: ") + e.what() + "\n";
    }
    return fatalStructureFindings(path, target);
}

std::string describeViolations(const std::vector<LiveVersionRules::Violation>& violations)
{
    std::string out;
    for (const auto& v : violations)
        out += line(v) + (v.fatal ? " [fatal]\n" : "\n");
    return out;
}

} // namespace testsupport

namespace LiveVersionRules {
void PrintTo(const Violation& violation, std::ostream* out)
{
    *out << "{" << violation.rule.toStdString() << ": " << violation.detail.toStdString() << (violation.fatal ? " [fatal]}" : "}");
}
} // namespace LiveVersionRules
