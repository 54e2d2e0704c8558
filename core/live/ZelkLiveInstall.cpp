// Installing the bridge into Live's Remote Scripts, and the versions its scripts declare.
#include "live/ZelkLiveModel.h"

#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "foundation/RemoveTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace {

// Copies a resource (a Qt resource path or a file) to a new file, owner-writable: a copy out of
// the resources is read-only otherwise.
std::optional<QString> copyOut(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return in.errorString();
    // The x in the mode makes fopen fail when the target already exists, so this never writes over
    // a file. copyBridgeFiles therefore removes a leftover temporary before it calls here.
    FILE* out = std::fopen(QFile::encodeName(target).constData(), "wbx");
    if (!out)
        return tressom::errnoText(errno);
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out) == size_t(bytes.size());
    // Saved at once, because fclose may change errno. The value is used only when the write fell
    // short.
    const int writeError = errno;
    // fclose flushes what stdio still buffers, so a full disk may show only here. Either failure
    // removes the partial copy, and the caller never has to clean up a file that was not reported
    // as copied.
    if (std::fclose(out) != 0 || !written) {
        const int error = written ? errno : writeError;
        std::remove(QFile::encodeName(target).constData());
        return tressom::errnoText(error);
    }
    ::chmod(QFile::encodeName(target).constData(), 0644);
    return std::nullopt;
}

const QRegularExpression& versionPattern()
{
    // The multiline option lets ^ match at the start of every line, so the assignment may stand
    // anywhere in the script, but not indented. At least one character is needed between the
    // quotes.
    static const QRegularExpression pattern(QStringLiteral("^VERSION\\s*=\\s*\"[^\"]+\""), QRegularExpression::MultilineOption);
    return pattern;
}

} // namespace

const QStringList& ZelkLiveModel::bridgeFiles()
{
    // copyBridgeFiles pairs its sources and staged copies with this list by position, so the order
    // must stay the same throughout a run. A script the bridge needs has to be named here to be
    // installed at all.
    static const QStringList files { QStringLiteral("__init__.py"), QStringLiteral("TressomBridge.py"), QStringLiteral("zelk_ops.py"),
        QStringLiteral("zelk_wire.py"), QStringLiteral("zelk_names.py"), QStringLiteral("zelk_view.py"),
        QStringLiteral("zelk_context.py"), QStringLiteral("zelk_reads.py"), QStringLiteral("zelk_edits.py"), QStringLiteral("zelk_dialog.py") };
    return files;
}

std::optional<QString> ZelkLiveModel::bridgeResourceFile(const QString& fileName) const
{
    QString root = m_config.bridgeResourceRoot;
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    // The flat layout wins over the one with a subfolder. With the root ":/", zelk_ops.py is
    // looked for as ":/zelk_ops.py" and then as ":/TressomBridge/zelk_ops.py".
    for (const QString& candidate : { root + fileName, root + bridgeFolderName + QLatin1Char('/') + fileName }) {
        const QFileInfo info(candidate);
        if (info.exists() && !info.isDir())
            return candidate;
    }
    return std::nullopt;
}

QString ZelkLiveModel::installationFolder() const
{
    return GuidePack::userLibraryURL() + QStringLiteral("/Remote Scripts/") + bridgeFolderName;
}

std::optional<QString> ZelkLiveModel::copyBridgeFiles() const
{
    // Every resource is found and copied beside the install first, then all are renamed into
    // place: a failure part way keeps the old install whole, since Live cannot load a mix.
    QStringList sources;
    // Done before the folder is made, so a missing resource leaves the disk untouched.
    for (const QString& name : bridgeFiles()) {
        const std::optional<QString> source = bridgeResourceFile(name);
        if (!source)
            return name + QStringLiteral(" is missing from the app bundle");
        sources.append(*source);
    }
    const QString folder = installationFolder();
    if (std::optional<QString> failed = tressom::makeFolderWithParents(folder))
        return failed;

    QStringList staged;
    // Also called from rollBack, when some staged files have already been renamed away. Removing
    // those names simply fails, and the result is ignored.
    auto discard = [&staged] {
        for (const QString& path : staged)
            std::remove(QFile::encodeName(path).constData());
    };
    for (qsizetype k = 0; k < sources.size(); ++k) {
        const QString target = folder + QLatin1Char('/') + bridgeFiles().at(k);
        // A folder under a script's name could be renamed aside like a file, so it is refused
        // here, while nothing of the old install has moved yet.
        if (QFileInfo(target).isDir()) {
            discard();
            return tressom::errnoText(EISDIR);
        }
        // The temporary lies in the target's own folder, which keeps the later rename within one
        // file system, where it replaces a name without copying data.
        const QString temporary = folder + QStringLiteral("/.") + bridgeFiles().at(k) + QStringLiteral(".installing");
        std::remove(QFile::encodeName(temporary).constData());
        if (std::optional<QString> failed = copyOut(sources.at(k), temporary)) {
            discard();
            return failed;
        }
        staged.append(temporary);
    }
    // Each old file is set aside before its new one is renamed in, so that a failure at any
    // rename can put every old file back.
    auto rename = [this](const QString& from, const QString& to) -> int {
        if (m_config.renameFile)
            return m_config.renameFile(from, to);
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
    };
    // The record of how far one file got, which tells rollBack what there is to undo for it.
    struct Swap {
        QString target;
        QString aside; // empty when there was no old file
        bool placed = false;
    };
    std::vector<Swap> swaps;
    auto rollBack = [&] {
        // If the second rename fails for the third file, that entry has an aside but is not
        // placed, so only its old file goes back. For the two before it the new file is removed
        // first and then the old one returns. A file that had no predecessor is just removed.
        for (auto swap = swaps.rbegin(); swap != swaps.rend(); ++swap) {
            if (swap->placed)
                std::remove(QFile::encodeName(swap->target).constData());
            if (!swap->aside.isEmpty())
                rename(swap->aside, swap->target);
        }
        discard();
    };
    for (qsizetype k = 0; k < staged.size(); ++k) {
        Swap swap { folder + QLatin1Char('/') + bridgeFiles().at(k), {}, false };
        // exists() follows links and is false for a broken one, so the link itself is asked about
        // too. It is then set aside and can be put back like a file.
        if (QFileInfo::exists(swap.target) || QFileInfo(swap.target).isSymLink()) {
            const QString aside = folder + QStringLiteral("/.") + bridgeFiles().at(k) + QStringLiteral(".replaced");
            std::remove(QFile::encodeName(aside).constData());
            if (const int error = rename(swap.target, aside)) {
                rollBack();
                return tressom::errnoText(error);
            }
            swap.aside = aside;
        }
        // Recorded before the new file is renamed in, so that a failure there still finds this
        // file's aside. A failure of the rename above needs no entry, as nothing of this file has
        // moved.
        swaps.push_back(swap);
        if (const int error = rename(staged.at(k), swap.target)) {
            rollBack();
            return tressom::errnoText(error);
        }
        swaps.back().placed = true;
    }
    // The old files are deleted only once every new one is in place. Until then they are what
    // rollBack restores from.
    for (const Swap& swap : swaps)
        if (!swap.aside.isEmpty())
            std::remove(QFile::encodeName(swap.aside).constData());
    // Python's cache of the old scripts; a link there goes as a link.
    tressom::removeTree(folder + QStringLiteral("/__pycache__"), tressom::OwnedFolder::dataFolder(folder));
    return std::nullopt;
}

void ZelkLiveModel::installBridge()
{
    // The copying runs on the calling thread, and the status is set only when it has ended.
    const std::optional<QString> failure = copyBridgeFiles();
    if (failure)
        assign(m_installStatus, QStringLiteral("Couldn't install: ") + *failure);
    else
        assign(m_installStatus,
            QStringLiteral("Installed to ") + installationFolder()
                + QStringLiteral(". Restart Ableton, then pick TressomBridge as a Control Surface."));
    emit changed();
}

bool ZelkLiveModel::bridgeInstalled() const
{
    // Looks for this one script alone. It says nothing about the other files or their versions.
    return QFileInfo::exists(installationFolder() + QStringLiteral("/TressomBridge.py"));
}

std::optional<QString> ZelkLiveModel::scriptVersion(const std::optional<QString>& file)
{
    // Taking an optional lets the result of bridgeResourceFile be passed straight in, found or
    // not.
    if (!file)
        return std::nullopt;
    // An installed script larger than any of ours tells no version: it is not read whole.
    constexpr qint64 kMaxScriptBytes = 1024 * 1024;
    const std::optional<QByteArray> bytes = tressom::readFile(*file, kMaxScriptBytes);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion to QString does the decoding, so hasError has an answer only after this line.
    const QString text = decoder(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    const QRegularExpressionMatch match = versionPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // A match such as VERSION = "9" splits at the quotes into the part before them and 9. The
    // empty piece after the closing quote is skipped, so the version is at index 1.
    const QStringList pieces = match.captured(0).split(QLatin1Char('"'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    return pieces.at(1);
}

std::optional<QString> ZelkLiveModel::installedOpsVersion() const
{
    return scriptVersion(installationFolder() + QStringLiteral("/zelk_ops.py"));
}

bool ZelkLiveModel::bridgeIsCurrent() const
{
    // This is about the bridge that answered the last scene read, not the files on disk: after an
    // install it changes only when a new scene arrives. Without a scene the answer is false;
    // version 9 passes and 8 does not.
    return m_scene && m_scene->bridgeVersionNumber() >= 9;
}
