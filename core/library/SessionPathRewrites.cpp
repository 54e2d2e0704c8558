/*
 * Repairs file paths stored inside sessions after folders have moved. rewriteMovedPaths walks a
 * folder tree and, for each session, goes from cheap to costly: read, inflate, search the text,
 * and parse only on a hit. migrateDataFolderRefs does a fixed folder rename for one session and
 * checks the disk before changing a reference. Both count first and write only when apply is true,
 * after SongBackup has made its copy, so a call with apply false serves as a preview.
 */
#include "library/SessionPathRewrites.h"

#include "document/Compression.h"
#include "foundation/FileMoves.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "library/HeldSession.h"
#include "library/SongBackup.h"
#include "library/SongFolderLayout.h"

#include <QDir>
#include <QFileInfo>

namespace SongLayout {

namespace {

// Both paths end in "/", so moving "/Music/Song" leaves "/Music/Song 2/a.wav" alone.
struct Prefix {
    QString from;
    QString to;
    // The longest start of the old prefix that the XML text holds unchanged (up to the first
    // character an attribute escapes), to find the sessions worth parsing.
    std::string needle;
};

std::string plainStart(const QString& prefix)
{
    const std::string utf8 = prefix.toStdString();
    // "/Music/Rock & Roll/" gives "/Music/Rock ", because the XML text holds the ampersand as an
    // entity. A shorter needle can only cause extra parsing, not a missed session.
    const size_t special = utf8.find_first_of("&<>\"'");
    return special == std::string::npos ? utf8 : utf8.substr(0, special);
}

bool isSkippedFolder(const QString& name)
{
    // Sessions below these folders are neither counted nor rewritten, whatever the case of the
    // folder name.
    const QString lower = name.toLower();
    return lower == QLatin1String("backup") || lower == QLatin1String("_multitracks")
        || lower == QLatin1String("ableton project info") || lower == QLatin1String("samples");
}

// Depth first, by name; links are neither followed nor taken.
void walk(const QString& folder, const std::function<void(const QString&)>& onSession)
{
    QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QStringList paths;
    for (const QFileInfo& info : entries)
        paths << info.absoluteFilePath();
    sortByFileName(paths);
    for (const QString& path : paths) {
        // The link test has to come before isDir, which follows links: a link to a folder higher
        // up would lead the walk back to where it came from.
        const QString name = fileName(path);
        if (name.startsWith(QLatin1Char('.')) || tressom::FileMoves::isLink(path))
            continue;
        const QFileInfo info(path);
        if (info.isDir()) {
            if (!isSkippedFolder(name))
                walk(path, onSession);
        } else if (isSession(path)) {
            onSession(path);
        }
    }
}

QString valueOf(const XMLElement& e)
{
    return e ? tressom::qs(e.attributeValue("Value").value_or("")) : QString();
}

} // namespace

std::vector<SessionRefs> rewriteMovedPaths(const QString& root, const std::vector<FolderMove>& moves, bool apply)
{
    std::vector<SessionRefs> result;
    if (moves.empty() || !QFileInfo(root).isDir())
        return result;
    std::vector<Prefix> prefixes;
    for (const FolderMove& move : moves) {
        // cleanPath removes a trailing slash, so the one added here is not doubled when a move was
        // given with it.
        Prefix p { QDir::cleanPath(move.from) + QLatin1Char('/'), QDir::cleanPath(move.to) + QLatin1Char('/'), {} };
        p.needle = plainStart(p.from);
        prefixes.push_back(std::move(p));
    }
    walk(root, [&](const QString& path) {
        std::optional<QByteArray> bytes = tressom::readFile(path, tressom::kMaxSetFileBytes);
        if (!bytes)
            return;
        std::string xml;
        // A session that cannot be inflated or parsed is passed over, and the walk goes on with
        // the next one.
        try {
            xml = tressom::inflateAuto(bytes->constData(), size_t(bytes->size()));
        } catch (const std::exception&) {
            return;
        }
        bool mentioned = false;
        for (const Prefix& p : prefixes)
            mentioned = mentioned || xml.find(p.needle) != std::string::npos;
        if (!mentioned)
            return;
        HeldSession held { path, std::move(*bytes), nullptr };
        try {
            held.document = ALSDocument::fromXMLText(xml);
        } catch (const std::exception&) {
            return;
        }
        xml.clear();
        if (!held.root())
            return;
        int count = 0;
        held.root().forEachDescendant("Path", [&](const XMLElement& e) {
            const std::optional<std::string> stored = e.attributeValue("Value");
            if (!stored)
                return;
            const QString value = tressom::qs(*stored);
            // The first matching move wins and a path is rewritten once, so with nested folders
            // the more specific move must come earlier in the list. Moving "/A/Song" to "/B/Song"
            // turns "/A/Song/x.wav" into "/B/Song/x.wav".
            for (const Prefix& p : prefixes) {
                if (value.startsWith(p.from)) {
                    XMLElement(e).setAttribute("Value", tressom::ss(p.to + value.mid(p.from.size())));
                    ++count;
                    return;
                }
            }
        });
        // The text search can hit outside a Path value, or on a shortened needle, so a parsed
        // session may still have nothing to change.
        if (count == 0)
            return;
        result.push_back({ path, count });
        if (!apply)
            return;
        // The backup must succeed before writeHeld runs; without a copy the session keeps its old
        // paths.
        try {
            SongBackup::backUp(path);
        } catch (const SongBackup::CopyError&) {
            return;
        }
        writeHeld(held, path);
    });
    return result;
}

int migrateDataFolderRefs(const QString& session, bool apply)
{
    std::optional<HeldSession> held = holdSession(session);
    if (!held)
        return 0;
    const QString legacy = QStringLiteral("/User Library/Tressom/");
    const QString current = QStringLiteral("/User Library/ZelkCore/");
    int count = 0;
    held->root().forEachDescendant("FileRef", [&](const XMLElement& ref) {
        XMLElement pathChild = ref.firstChild("Path");
        const QString p = valueOf(pathChild);
        // A path that still leads to a file is left alone, even when it contains the old folder
        // name.
        if (!p.contains(legacy) || QFileInfo::exists(p))
            return;
        const QString q = QString(p).replace(legacy, current);
        // The reference changes only if the file is found under the new folder, so one missing
        // path is not swapped for another.
        if (!QFileInfo::exists(q))
            return;
        pathChild.setAttribute("Value", tressom::ss(q));
        if (XMLElement relative = ref.firstChild("RelativePath")) {
            const QString r = valueOf(relative);
            // The relative path is rewritten only when it starts with the old folder; mid(8) drops
            // that name and its slash, 8 characters.
            if (r.startsWith(QLatin1String("Tressom/")))
                relative.setAttribute("Value", tressom::ss(QStringLiteral("ZelkCore/") + r.mid(8)));
        }
        // Counts references, not attributes: a FileRef with both paths changed adds one.
        ++count;
    });
    if (!apply || count == 0)
        return count;
    try {
        SongBackup::backUp(session);
    } catch (const SongBackup::CopyError&) {
        // Nothing was written, so the count found above must not be reported.
        return 0;
    }
    writeHeld(*held, session);
    return count;
}

} // namespace SongLayout
