/*
 * Carries out a rename plan: apply refuses a plan with collisions or overlong names, performs the
 * moves, then has rewriteSession bring the session at its final path into line with the renamed
 * files. The rewrite depends on the moves being done, because it looks for the stems folder and
 * the stems on disk under their new names. Inside it, stem references are relinked first, clip
 * names are then derived from them, and titles and locators follow. The document is saved once, at
 * the end, so an error on the way leaves the session file as it was.
 */
#include "library/SongRenamer.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "card/SongCard.h"
#include "document/ALSDocument.h"
#include "document/SetTitles.h"
#include "foundation/FileMoves.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "library/HeldSession.h"
#include "library/SetRetitling.h"
#include "library/SongFolderLayout.h"

#include <algorithm>
#include <map>

namespace FileMoves = tressom::FileMoves;
using namespace SongLayout;

namespace SongRenamer {

namespace {

QString valueOf(const XMLElement& e)
{
    return e ? tressom::qs(e.attributeValue("Value").value_or("")) : QString();
}

// A dot in first place starts a hidden name, not an extension, so ".wav" stays whole.
QString withoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// Where the moves, done in order, took the item at the path or the folder holding it; nothing
// when none touched it.
std::optional<QString> followMoves(const QString& path, const std::vector<Move>& moves)
{
    if (path.isEmpty())
        return std::nullopt;
    QString at = path;
    bool moved = false;
    // Each move is applied to the result of the one before. With "/L/A/Old Project" to "/L/A/New
    // Project" and then "/L/A" to "/L/B", the path "/L/A/Old Project/x.wav" ends as "/L/B/New
    // Project/x.wav". The added slash keeps "/L/AB" from matching "/L/A".
    for (const Move& move : moves) {
        if (at == move.from) {
            at = move.to;
            moved = true;
        } else if (at.startsWith(move.from + QLatin1Char('/'))) {
            at = move.to + at.mid(move.from.size());
            moved = true;
        }
    }
    return moved ? std::optional<QString>(at) : std::nullopt;
}

// "Bass | Old" gives "Old"; text without a bar gives an empty string.
QString partAfterLastBar(const QString& text)
{
    const QString bar = QStringLiteral(" | ");
    const qsizetype at = text.lastIndexOf(bar);
    return at < 0 ? QString() : text.mid(at + bar.size());
}

} // namespace

// A stem reference's relative path with a new last component, and the absolute path that goes
// with it: the "_MultiTracks" folder joined with everything the relative path holds after
// "_MultiTracks/", so a stem in a subfolder keeps its subfolder in both.
void relinkStem(const XMLElement& fileRef, const QString& multiTracks, const QString& newName, bool renameRelative)
{
    XMLElement relative = fileRef.firstChild("RelativePath");
    QString value = valueOf(relative);
    // With newName "Bass | New.wav", the value "../_MultiTracks/Bass | Old.wav" becomes
    // "../_MultiTracks/Bass | New.wav". The reference must have a RelativePath here, which holds
    // for what stemReferences returns.
    if (renameRelative) {
        const qsizetype slash = value.lastIndexOf(QLatin1Char('/'));
        value = slash < 0 ? newName : value.left(slash) + QLatin1Char('/') + newName;
        relative.setAttribute("Value", tressom::ss(value));
    }
    if (XMLElement path = fileRef.firstChild("Path")) {
        const QString marker = multiTracksName + QLatin1Char('/');
        const qsizetype at = value.lastIndexOf(marker);
        // This reads the value as just updated, so the absolute path carries the new name as well.
        // Without the folder marker in the value, the new name alone is joined to the folder.
        const QString inside = at < 0 ? newName : value.mid(at + marker.size());
        path.setAttribute("Value", tressom::ss(appending(multiTracks, inside)));
    }
}

// Looks at the last folder only: true for "../_MultiTracks/Bass.wav", false for
// "../_MultiTracks/sub/Pad.wav" and for a bare file name.
bool directlyInMultiTracks(const QString& relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 && fileName(relativePath.left(slash)) == multiTracksName;
}

// Every FileRef whose first RelativePath holds "_MultiTracks", in document order.
std::vector<XMLElement> stemReferences(const XMLElement& root)
{
    std::vector<XMLElement> out;
    root.forEachDescendant("FileRef", [&](const XMLElement& ref) {
        const XMLElement relative = ref.firstChild("RelativePath");
        if (relative && relative.attributeValue("Value") && valueOf(relative).contains(multiTracksName))
            out.push_back(ref);
    });
    return out;
}

// Both failures are thrown as DocumentError, which apply turns into a sessionRewriteFailed error.
void saveSession(const ALSDocument& document, const QString& session)
{
    if (const int code = FileMoves::injectedFault(FileMoves::Operation::write))
        throw DocumentError(DocumentError::Kind::write, tressom::ss(tressom::errnoText(code)));
    const QByteArray bytes = sessionBytes(document);
    QString error;
    if (!tressom::writeFileAtomically(session, bytes, &error))
        throw DocumentError(DocumentError::Kind::write, tressom::ss(error));
}

QString apply(const Plan& plan, const LibraryConverter::Meta& meta)
{
    // Both refusals come before the first move, so a declined plan leaves the disk untouched.
    if (!plan.collisions.isEmpty())
        throw RenameError::collision(plan.collisions);
    if (!plan.tooLong.isEmpty()) {
        QStringList names;
        for (const QString& l : plan.tooLong)
            names << fileName(l);
        throw RenameError::declined(tressom::errnoText(ENAMETOOLONG) + QStringLiteral(": ") + names.join(QStringLiteral(", ")));
    }
    // Outside the try block, so a failed move reaches the caller as moveFailed and not as a
    // rewrite failure.
    performMoves(plan.moves);
    try {
        rewriteSession(plan.finalALS, plan.oldShort, plan.newShort, meta, plan.moves);
    } catch (const RenameError&) {
        // RenameError is itself a std::exception. Without this clause the next one would catch it
        // and wrap its finished message in a second one.
        throw;
    } catch (const std::exception& e) {
        // The moves are not undone here. The files keep their new names, and a later run finishes
        // the session through the check for already renamed stems in rewriteSession.
        throw RenameError::sessionRewriteFailed(QString::fromStdString(e.what()));
    }
    return plan.finalALS;
}

// Moves run strictly in list order, since a later one may rename the folder that holds earlier
// targets. A source that no longer exists is passed over, and the first failure ends the run with
// the earlier moves kept.
void performMoves(const std::vector<Move>& moves)
{
    for (const Move& move : moves) {
        if (!FileMoves::exists(move.from))
            continue;
        // A change of letter case only, of one item: through a free name in between, so that a
        // disk that ignores case sees a real rename.
        const bool caseOnly = move.from != move.to && move.from.toLower() == move.to.toLower()
            && (!FileMoves::exists(move.to) || FileMoves::sameItem(move.from, move.to));
        if (caseOnly) {
            const QString between = appending(parentFolder(move.to), QStringLiteral(".rename-") + tressom::newUuidText());
            FileMoves::Result r = FileMoves::move(move.from, between);
            if (r.ok())
                r = FileMoves::move(between, move.to);
            if (!r.ok())
                throw RenameError::moveFailed(move.from, move.to, r.description());
            continue;
        }
        const FileMoves::Result r = FileMoves::move(move.from, move.to);
        if (!r.ok())
            throw RenameError::moveFailed(move.from, move.to, r.description());
    }
}

void rewriteSession(const QString& session, const QString& oldShort, const QString& newShort, const LibraryConverter::Meta& meta,
    const std::vector<Move>& moves)
{
    ALSDocument document(session);
    const XMLElement root = document.root();
    if (!root)
        throw RenameError::sessionRewriteFailed(QStringLiteral("no root element"));
    // Looked up on disk from the session's final path, so the folder moves must already have
    // happened.
    const QString multiTracks = multiTracksFolder(session);
    const bool shortChanges = oldShort != newShort;
    const std::vector<XMLElement> stems = stemReferences(root);
    // Other samples keep their relative path; an absolute one inside a moved folder or file goes
    // where the moves took it, or the set would name the old song folder.
    root.forEachDescendant("FileRef", [&](const XMLElement& ref) {
        // Stem references get both of their paths from the loop below and must not be handled
        // twice.
        if (std::find(stems.begin(), stems.end(), ref) != stems.end())
            return;
        if (XMLElement path = ref.firstChild("Path"))
            if (const std::optional<QString> moved = followMoves(valueOf(path), moves))
                path.setAttribute("Value", tressom::ss(*moved));
    });
    for (const XMLElement& ref : stems) {
        const QString value = valueOf(ref.firstChild("RelativePath"));
        const QString stem = fileName(value);
        // Only stems directly in the folder are renamed by the plan; one in a subfolder keeps its
        // name and gets only its absolute path.
        if (!directlyInMultiTracks(value)) {
            relinkStem(ref, multiTracks, stem, false);
            continue;
        }
        // When the short name stays the same the stem keeps its name, but its absolute path is
        // still rewritten, because a folder above it may have moved.
        QString renamed = shortChanges ? replaceShortAfterBar(stem, oldShort, newShort) : stem;
        // A second run after a failed rewrite: the stems already carry the new name while the
        // session still names the old one.
        if (!shortChanges && !FileMoves::exists(appending(multiTracks, stem))) {
            const QString bar = QStringLiteral(" | ");
            const qsizetype at = stem.lastIndexOf(bar);
            const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
            if (at >= 0) {
                // For "Bass | Old.wav" the bar is at 4 and the dot at 10, so the candidate is
                // "Bass | " + "New" + ".wav". A dot before the bar belongs to the track name and
                // is not taken for an extension. The candidate counts only when such a file
                // exists.
                const QString candidate = tressom::nfc(stem.left(at + bar.size()) + newShort + (dot > at ? stem.mid(dot) : QString()));
                if (FileMoves::exists(appending(multiTracks, candidate)))
                    renamed = candidate;
            }
        }
        relinkStem(ref, multiTracks, renamed, renamed != stem);
    }
    // Must follow the relinking, because clip names are taken from the new relative paths.
    syncClipNames(root);

    const QString title = tressom::trimSpacesTabs(meta.title);
    if (const XMLElement liveSet = root.firstChild("LiveSet")) {
        if (const XMLElement tracks = liveSet.firstChild("Tracks")) {
            for (const XMLElement& track : tracks.childElements()) {
                if (!tressom::qs(track.value("Name/EffectiveName").value_or("")).startsWith(QLatin1String("SONG TITLE")))
                    continue;
                XMLElement events = track.element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
                // The second location is tried only when the first is absent.
                if (!events)
                    events = track.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
                if (events) {
                    for (const XMLElement& clip : events.childElements()) {
                        if (!QByteArray(clip.name()).endsWith("Clip"))
                            continue;
                        if (XMLElement name = clip.firstChild("Name"))
                            name.setAttribute("Value", tressom::ss(title));
                    }
                }
                // Only the first track whose name starts with "SONG TITLE" is updated, even when
                // it holds no events.
                break;
            }
        }
        const QString artist = tressom::trimSpacesTabs(meta.artist);
        // With title "Dawn", artist "Ann" and key "Am", a locator becomes "Dawn {Ann / Key: Am}";
        // without an artist it is "Dawn {Key: Am}".
        const QString braced = artist.isEmpty() ? QStringLiteral("Key: ") + meta.key
                                                : artist + QStringLiteral(" / Key: ") + meta.key;
        if (const XMLElement outer = liveSet.firstChild("Locators")) {
            if (const XMLElement inner = outer.firstChild("Locators")) {
                for (const XMLElement& locator : inner.children("Locator")) {
                    XMLElement name = locator.firstChild("Name");
                    const QString current = valueOf(name);
                    // Only locators that already carry a brace are song headings to replace; those
                    // starting with ">" are left alone, brace or not.
                    if (!name || !current.contains(QLatin1Char('{')) || current.startsWith(QLatin1Char('>')))
                        continue;
                    name.setAttribute("Value", tressom::ss(title + QStringLiteral(" {") + braced + QLatin1Char('}')));
                }
            }
        }
        // True stands unless a card is found, can be read and decoded, and stores a choice of its
        // own.
        bool tagsInTitle = true;
        if (const std::optional<QString> card = TemplateSongBuilder::cardURL(session)) {
            if (const std::optional<QByteArray> bytes = TemplateSongBuilder::readCardFile(*card)) {
                if (const std::optional<TemplateSongBuilder::SongCard> decoded = TemplateSongBuilder::SongCard::fromJsonBytes(*bytes); decoded && decoded->storedTagsInTitle)
                    tagsInTitle = *decoded->storedTagsInTitle;
            }
        }
        SetTitles::retitle(root, SongTitleFields::current(), {}, tagsInTitle, {},
            SetTitles::laneMatchesTitle(tressom::UserDefaults::standard()), {});
    }
    saveSession(document, session);
}

// Names each stem's clip after its file, without the extension, and returns how many names
// changed. A clip going from "Bass | Old" to "Bass | New" also records "Old" to "New", which is
// then applied to track names consisting of exactly "Old".
int syncClipNames(const XMLElement& root)
{
    int count = 0;
    std::map<QString, QString> songParts;
    for (const XMLElement& ref : stemReferences(root)) {
        const QString base = withoutExtension(fileName(valueOf(ref.firstChild("RelativePath"))));
        XMLElement clip = ref;
        // Climbs to the nearest enclosing clip element. A reference outside any clip runs past the
        // root and is skipped.
        while (clip && !QByteArray(clip.name()).endsWith("Clip"))
            clip = clip.parent();
        if (!clip)
            continue;
        XMLElement name = clip.firstChild("Name");
        if (!name)
            continue;
        const QString current = valueOf(name);
        if (current == base)
            continue;
        // Both names need a bar, otherwise there is no song part to compare and an empty key could
        // enter the map.
        if (current.contains(QStringLiteral(" | ")) && base.contains(QStringLiteral(" | "))) {
            const QString was = partAfterLastBar(current);
            const QString now = partAfterLastBar(base);
            if (was != now)
                songParts[was] = now;
        }
        name.setAttribute("Value", tressom::ss(base));
        ++count;
    }
    if (songParts.empty())
        return count;
    for (const char* element : { "EffectiveName", "UserName" }) {
        root.forEachDescendant(element, [&](const XMLElement& e) {
            // The whole value must match, so a name that merely contains the old song part is
            // kept.
            const auto found = songParts.find(valueOf(e));
            if (found == songParts.end())
                return;
            XMLElement(e).setAttribute("Value", tressom::ss(found->second));
            ++count;
        });
    }
    return count;
}

int syncClipNamesInFile(const QString& session)
{
    ALSDocument document(session);
    const XMLElement root = document.root();
    if (!root)
        throw RenameError::sessionRewriteFailed(QStringLiteral("no root element"));
    const int count = syncClipNames(root);
    // With nothing changed the file is not written at all.
    if (count > 0)
        saveSession(document, session);
    return count;
}

} // namespace SongRenamer
