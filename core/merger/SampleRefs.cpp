/*
 * Points the sample references of a set at absolute paths worked out from where its set file lies.
 * The element overload of rewriteFileRefs collects the references and passes them to the vector
 * overload, which sends each one down one of two paths. An older-layout reference has its children
 * replaced whether or not its file exists; a current-layout one is edited in place, and only when
 * its file is found. One resolver and one table of file checks serve all references of a call.
 */
#include "merger/SampleRefs.h"

#include "document/SampleResolver.h"
#include "foundation/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <string>

namespace ALSMerger {

namespace {

QString setFolder(const QString& setFilePath)
{
    return QFileInfo(setFilePath).absolutePath();
}

// Walks relative components from a base folder: ".." goes up, "." and empty parts are skipped.
QString walk(const QString& baseFolder, const QStringList& components, const QString& fileName = QString())
{
    // The split drops the leading slash, which the return puts back. From "/music/song", the
    // components ".." and "Samples" with "kick.wav" give "/music/Samples/kick.wav".
    QStringList parts = QDir::cleanPath(baseFolder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    auto step = [&](const QString& c) {
        if (c.isEmpty() || c == QLatin1String("."))
            return;
        if (c == QLatin1String("..")) {
            // At the root there is nothing left to remove, so a further ".." stays there.
            if (!parts.isEmpty())
                parts.removeLast();
            return;
        }
        parts.append(c);
    };
    for (const QString& c : components)
        step(c);
    if (!fileName.isEmpty())
        parts.append(fileName);
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

std::string childValue(const XMLElement& e, const char* child)
{
    return e.firstChild(child).attributeValue("Value").value_or(std::string());
}

void appendValueChild(XMLElement parent, const char* name, const std::string& value)
{
    parent.addChild(name).setAttribute("Value", value);
}

void rebuildOlderLayout(XMLElement fileRef, const QString& setFilePath)
{
    QStringList components;
    if (XMLElement relative = fileRef.firstChild("RelativePath")) {
        std::string text = relative.attributeValue("Value").value_or(std::string());
        if (!text.empty()) {
            components = tressom::qs(text).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        } else {
            for (const XMLElement& element : relative.children("RelativePathElement")) {
                QString dir = tressom::qs(element.attributeValue("Dir").value_or(std::string()));
                if (!dir.isEmpty())
                    components.append(dir);
            }
        }
    }
    QString fileName = tressom::qs(childValue(fileRef, "Name"));
    // A reference without a path type counts as "1": it resolves from the set's folder, and "1" is
    // written back below.
    std::string pathType = fileRef.firstChild("RelativePathType").attributeValue("Value").value_or("1");
    // Project-relative references resolve against the project folder, as current-layout ones do.
    QString base = pathType == "3" ? projectRoot(setFilePath) : setFolder(setFilePath);
    QString location = walk(base, components, fileName);
    QFileInfo info(location);
    // A missing file gives size 0, but the reference is still rebuilt with the computed path.
    qint64 size = info.isFile() ? info.size() : 0;
    // The relative path keeps its ".." parts, which walk has already applied in the absolute one.
    QStringList relativeParts = components;
    if (!fileName.isEmpty())
        relativeParts.append(fileName);

    pugi::xml_node node = fileRef.node();
    // Everything needed from the old children must be read before this loop. With Name and
    // HasRelativePath gone, a second rewrite takes the reference for current layout.
    while (node.first_child())
        node.remove_child(node.first_child());
    appendValueChild(fileRef, "RelativePathType", pathType);
    appendValueChild(fileRef, "RelativePath", tressom::ss(relativeParts.join(QLatin1Char('/'))));
    appendValueChild(fileRef, "Path", tressom::ss(location));
    appendValueChild(fileRef, "Type", "2");
    appendValueChild(fileRef, "LivePackName", "");
    appendValueChild(fileRef, "LivePackId", "");
    appendValueChild(fileRef, "OriginalFileSize", std::to_string(size > 0 ? size : 0));
    appendValueChild(fileRef, "OriginalCrc", "0");
    appendValueChild(fileRef, "SourceHint", "");
}

void resolveCurrentLayout(XMLElement fileRef, SampleResolver& resolver, QHash<QString, bool>& files)
{
    // The relative step of the one resolver, so the rewrite names the file Live would find there.
    const SampleResolver::Reference reference = SampleResolver::Reference::of(fileRef);
    const std::optional<QString> location = resolver.relativeLocation(reference);
    if (!location)
        return;
    // A song's clips name the same few files many times: each is looked at once in a call.
    auto known = files.constFind(*location);
    // Missing files are remembered too, so repeated references to one cost a single check.
    if (known == files.constEnd())
        known = files.insert(*location, SampleResolver::isFile(*location));
    // A reference whose file is not there keeps its old Path, type and relative path.
    if (!*known)
        return;
    XMLElement path = fileRef.firstChild("Path");
    if (!path)
        path = fileRef.addChild("Path");
    path.setAttribute("Value", tressom::ss(*location));
    // A "1" reference keeps its type and relative path beside the new Path. Unlike Path, the
    // children changed here are not added when absent.
    if (reference.type == QLatin1String("3")) {
        if (XMLElement type = fileRef.firstChild("RelativePathType"))
            type.setAttribute("Value", "0");
        if (XMLElement rel = fileRef.firstChild("RelativePath"))
            rel.setAttribute("Value", "");
    }
}

} // namespace

void rewriteFileRefs(const XMLElement& element, const QString& setFilePath)
{
    // Collected first: rebuilding an older reference replaces its children during the walk.
    rewriteFileRefs(element.descendants("FileRef"), setFilePath);
}

bool rewriteFileRefs(const std::vector<XMLElement>& fileRefs, const QString& setFilePath)
{
    bool rebuilt = false;
    SampleResolver resolver(setFilePath);
    // Lasts for one call, so the next call checks the disk afresh.
    QHash<QString, bool> files;
    for (const XMLElement& fileRef : fileRefs) {
        if (fileRef.firstChild("Name") || fileRef.firstChild("HasRelativePath")) {
            rebuildOlderLayout(fileRef, setFilePath);
            // Tells the caller to read the Ids again, since children were replaced.
            rebuilt = true;
        } else {
            resolveCurrentLayout(fileRef, resolver, files);
        }
    }
    return rebuilt;
}

} // namespace ALSMerger
