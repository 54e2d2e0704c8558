// Writes the core package's template resources into a folder:
//   tressom_make_resources <output folder>
#include "Resources.h"

#include "document/ALSDocument.h"
#include "foundation/Files.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstdio>
#include <exception>

namespace {

bool writeText(const QString& path, const std::string& text)
{
    QString error;
    if (tressom::writeFileAtomically(path, QByteArray::fromStdString(text), &error))
        return true;
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    try {
        resources::tracksTemplate()->save(out.filePath(QStringLiteral("TracksTemplate.als")));
        resources::setTemplate(LiveVersion::live12)->save(out.filePath(QStringLiteral("SetTemplate.als")));
        resources::setTemplate(LiveVersion::live11)->save(out.filePath(QStringLiteral("SetTemplate11.als")));
        resources::skeleton(LiveVersion::live12)->save(out.filePath(QStringLiteral("Skeleton.als")));
        resources::skeleton(LiveVersion::live11)->save(out.filePath(QStringLiteral("Skeleton11.als")));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write a template set: %s\n", e.what());
        return 1;
    }
    if (!writeText(out.filePath(QStringLiteral("ClipTemplate.xml")), resources::clipTemplate()))
        return 1;
    if (!writeText(out.filePath(QStringLiteral("AUPitch.xml")), resources::auPitch()))
        return 1;
    return 0;
}
