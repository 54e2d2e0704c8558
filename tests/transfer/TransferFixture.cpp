/*
 * Builds the computers that the transfer tests pack from, each in its own temporary directory,
 * along with helpers that write Live sets and read their references back. ComputerA is a fixed
 * scene of bare XML sets with absolute paths, while Packing starts nearly empty and is filled by
 * addSong, then build, then pack. Both constructors point the GuidePack user library at their own
 * Library folder and both destructors set it again. That setting lives outside the objects, so two
 * of them should not be alive at once.
 */
#include "TransferFixture.h"

#include "card/CardIO.h"
#include "document/ALSDocument.h"
#include "document/SampleResolver.h"
#include "document/UserLibrary.h"
#include "foundation/Text.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"
#include "transfer/SetCard.h"

#include <QDir>
#include <QFileInfo>

using TemplateSongBuilder::ArrangedSection;

namespace transfertest {

namespace {

// toHtmlEscaped replaces <, >, & and the double quote, which is enough for a value inside a
// double-quoted attribute.
QString xmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

std::string setXml(const QStringList& paths)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\"><LiveSet><Tracks>");
    // Repeated paths are kept, one clip for each, because the count of missing stems is tested
    // with one path given three times. The relative path is left empty, so the absolute Path is
    // the only lead to the file. An empty list gives a set without clips.
    for (const QString& p : paths) {
        xml += QStringLiteral("<AudioClip><SampleRef><FileRef><RelativePathType Value=\"0\" /><RelativePath Value=\"\" />"
                              "<Path Value=\"%1\" /></FileRef></SampleRef></AudioClip>")
                   .arg(xmlEscaped(p));
    }
    xml += QStringLiteral("</Tracks></LiveSet></Ableton>\n");
    return xml.toStdString();
}

// Visits every FileRef below the root, at whatever depth. A Value that is not there comes back as
// empty text, so the positions still match the references in the set.
std::vector<Ref> refsIn(const QString& setFile)
{
    ALSDocument document(setFile);
    std::vector<Ref> refs;
    document.root().forEachDescendant("FileRef", [&](XMLElement fileRef) {
        const auto value = [&](const char* child) {
            return tressom::qs(fileRef.firstChild(child).attributeValue("Value").value_or(std::string()));
        };
        refs.push_back({ value("Path"), value("RelativePathType"), value("RelativePath") });
    });
    return refs;
}

QStringList pathsIn(const QString& setFile)
{
    QStringList paths;
    for (const Ref& r : refsIn(setFile))
        paths.append(r.path);
    return paths;
}

// The folder name is passed separately and need not match the real path; ComputerA relies on that
// for Song B, which lies in "B Folder" but is given the name "Other".
SetItem songItem(const QString& setPath, const QString& folderName, const QString& title)
{
    return SetItem(Song(QUrl::fromLocalFile(setPath), folderName, title), 0, SongTransition(), QString(), {}, false, std::nullopt);
}

// Each call makes a new id, so two click loops of the same length remain different items.
SetItem clickLoopItem(int bars)
{
    return SetItem::makeClickLoop(ArrangedSection::makeClickLoop(bars), QUuid::createUuid());
}

Sample audio(const QString& path, const QByteArray& bytes)
{
    testsupport::writeBytes(path, bytes);
    return { path, QString(), "0", bytes.size() };
}

QString writeSongSet(const QString& setFile, const std::vector<Sample>& samples)
{
    testsupport::LiveSetBuilder set;
    int n = 0;
    for (const Sample& sample : samples) {
        testsupport::ClipSpec clip = testsupport::ClipSpec::at(0, 4);
        clip.path = sample.path.toStdString();
        clip.relativePath = sample.relative.toStdString();
        clip.relativePathType = sample.type.toStdString();
        clip.originalFileSize = sample.size;
        // The counter goes up before it is used, so the tracks are named from "Track 1" and stay
        // distinct even when samples repeat.
        set.audio("Track " + std::to_string(++n)).withClip(clip);
    }
    return set.write(setFile);
}

// Compares by content and not by path, so a test can follow a sample that was moved or renamed. An
// unresolved reference still takes its place in the list, which keeps later positions lined up.
QList<QByteArray> playedBytes(const QString& setFile)
{
    QList<QByteArray> played;
    ALSDocument document(setFile);
    SampleResolver resolver(setFile);
    document.root().forEachDescendant("FileRef", [&](XMLElement fileRef) {
        const std::optional<SampleResolver::Found> found = resolver.resolve(fileRef);
        played.append(found ? testsupport::fileBytes(found->path) : QByteArray("<missing>"));
    });
    return played;
}

Packing::Packing()
{
    GuidePack::setUserLibraryOverride(path("Library"));
    QDir().mkpath(path("Library"));
    QDir().mkpath(project() + "/Ableton Project Info");
}

// The body runs before m_root is destroyed, so the setting no longer names the temporary folder
// when that is removed.
Packing::~Packing()
{
    GuidePack::setUserLibraryOverride(QString());
}

// Writes only the set; the audio it refers to is the caller's business. The title comes from the
// file name, so "Song C Project/Song C.als" is titled "Song C" whatever the folder name is. Call
// it before build, which takes the items as they are then.
void Packing::addSong(const QString& relativeSet, const QString& folderName, const std::vector<Sample>& samples)
{
    const QString set = writeSongSet(songs() + "/" + relativeSet, samples);
    items.push_back(songItem(set, folderName, QFileInfo(set).completeBaseName()));
}

void Packing::buildSameNamedOutsideLoops()
{
    const Sample ext1 = audio(path("Ext1/Loop.wav"), "loop of song a");
    const Sample ext2 = audio(path("Ext2/Loop.wav"), "the loop of song b");
    const Sample ext3 = audio(path("Ext3/Loop.wav"), "loop of song a");
    addSong("Song A/Song A.als", "Song A", { ext1 });
    addSong("Song B/Song B.als", "Song B", { ext2, ext3 });
    build({ ext1, ext2, ext3 });
}

// The card describes the built set, so the set is written first. No search folders are given, and
// songs added to items afterwards are not in the card until build runs again.
void Packing::build(const std::vector<Sample>& samples)
{
    writeSongSet(builtSet(), samples);
    SetCard::write(builtSet(), project(), items, "Gig", {});
}

SetTransfer::Packed Packing::pack() const
{
    return SetTransfer::pack(project(), items, zip(), path("Library"));
}

// Only folders are listed, hidden ones included, so the zip survives as a file directly under the
// root. The project is gone afterwards, so pack has to come before this.
void Packing::leave()
{
    for (const QString& name : QDir(m_root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        QDir(path(name)).removeRecursively();
}

ComputerA::ComputerA()
{
    using testsupport::writeBytes;
    using testsupport::writeGzip;
    GuidePack::setUserLibraryOverride(userLibrary());

    writeBytes(chorus(), QByteArray(64, 'c'));
    // The two Hit.wav files have the same name and the same size of 100 bytes but different
    // content, so only their bytes tell them apart.
    writeBytes(path("Library/Tools/Hit.wav"), QByteArray(100, 'h'));
    writeBytes(path("Search/deep/Hit.wav"), QByteArray(100, 'g'));
    writeBytes(path("Elsewhere/Loop.wav"), QByteArray(10, 'l'));

    // Song A refers to its stems, one deleted and referred to three times, and to outside audio.
    writeBytes(path("Songs/Song A/_MultiTracks/Bass.wav"), QByteArray(20, 'b'));
    // This path is referred to but the file is never written, which makes it the deleted stem.
    const QString keys = path("Songs/Song A/_MultiTracks/Keys.wav");
    writeGzip(songA(), setXml({ path("Songs/Song A/_MultiTracks/Bass.wav"), keys, keys, keys, path("Elsewhere/Loop.wav") }));
    QDir().mkpath(path("Songs/Song A/Song A Project/Ableton Project Info"));
    TemplateSongBuilder::writeCard("{\"song\":\"A\"}", songA());
    writeGzip(songB(), setXml({}));
    TemplateSongBuilder::writeCard("{\"song\":\"B\"}", songB());
    writeGzip(otherSongA(), setXml({}));

    // The built set is written without a card; a test that needs one writes it itself, as
    // PackFixture does in SetUp.
    QDir().mkpath(path("Out/Gig Project/Ableton Project Info"));
    writeGzip(builtSet(), setXml(builtReferences()));
}

ComputerA::~ComputerA()
{
    GuidePack::setUserLibraryOverride(QString());
}

// Seven references to five different paths: the chorus sample appears three times, and
// gone/Hit.wav exists nowhere under that path.
QStringList ComputerA::builtReferences() const
{
    return { chorus(), chorus(), path("Library/Tools/Hit.wav"), path("gone/Hit.wav"), chorus(),
        path("Elsewhere/Loop.wav"), path("Songs/Song A/_MultiTracks/Bass.wav") };
}

// The last item has the same folder name and title as the first but another set file, which gives
// the tests their clash of names.
std::vector<SetItem> ComputerA::items() const
{
    return { songItem(songA(), "Song A", "Song A"), clickLoopItem(4), songItem(songB(), "Other", "Song B"),
        songItem(otherSongA(), "Song A", "Song A") };
}

} // namespace transfertest
