#include "lanes/SampleReferences.h"

#include "foundation/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace TemplateSongBuilder {

namespace {

bool isMediaExtension(const QString& reference)
{
    static const QSet<QString> extensions { QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("aac"), QStringLiteral("ogg") };
    const QString file = reference.mid(reference.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    return extensions.contains(file.mid(dot + 1).toLower());
}

QString valueOf(const XMLElement& fileRef, const char* child)
{
    return tressom::qs(fileRef.firstChild(child).attributeOrNull("Value"));
}

} // namespace

QStringList sampleFileRefs(const XMLElement& root, const QString& setFolder)
{
    QStringList missing;
    QSet<QString> seen;
    const QDir folder(setFolder);
    root.forEachDescendant("FileRef", [&](const XMLElement& fileRef) {
        const QString path = valueOf(fileRef, "Path");
        const QString relative = valueOf(fileRef, "RelativePath");
        const QString reference = path.isEmpty() ? relative : path;
        if (reference.isEmpty() || !isMediaExtension(reference))
            return;
        if (!path.isEmpty() && QFileInfo::exists(path))
            return;
        if (!relative.isEmpty() && QFileInfo::exists(QDir::cleanPath(folder.absoluteFilePath(relative))))
            return;
        const QString name = reference.mid(reference.lastIndexOf(QLatin1Char('/')) + 1);
        if (!seen.contains(name)) {
            seen.insert(name);
            missing << name;
        }
    });
    return missing;
}

} // namespace TemplateSongBuilder
