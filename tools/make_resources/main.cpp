// Writes the core package's template resources into a folder and checks what it wrote:
//   tressom_make_resources sets <output folder> [--dump <folder>]
//   tressom_make_resources sounds <output folder> <espeak-ng program>
// The second makes the guide and click packs and the cue fingerprints (see Sounds.h).
// Every set must load, pass the version check of its Live release without a finding and keep the
// invariants of every set Live saves; the clip and device templates must each parse as one
// element of their kind. Any finding fails the run (and so the build) and removes the outputs.
// --dump also writes each set's uncompressed XML into the given folder, for reading.
#include "Resources.h"
#include "Sounds.h"

#include "document/ALSDocument.h"
#include "document/LiveVersionRules.h"
#include "foundation/Files.h"
#include "merger/AUPitch.h"
#include "support/LiveInvariants.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Maker {
    QDir out;
    QString dump; // empty: no dump
    std::vector<QString> written;
    std::string problems;

    void fail(const QString& file, const std::string& problem)
    {
        problems += file.toStdString() + ": " + problem + "\n";
    }

    void writeText(const QString& name, const std::string& text)
    {
        const QString path = out.filePath(name);
        QString error;
        if (!tressom::writeFileAtomically(path, QByteArray::fromStdString(text), &error))
            return fail(name, "cannot write: " + error.toStdString());
        written.push_back(path);
    }

    void set(const QString& name, LiveVersion version, const std::function<std::unique_ptr<ALSDocument>()>& make)
    {
        const QString path = out.filePath(name);
        try {
            make()->save(path);
            written.push_back(path);
            // What was written, read back: the release's own check, then Live's invariants.
            for (const LiveVersionRules::Violation& v : LiveVersionRules::check(path, version))
                fail(name, (v.rule + ": " + v.detail + (v.fatal ? " [fatal]" : "")).toStdString());
            const auto saved = ALSDocument::load(path);
            if (const std::string findings = testsupport::liveInvariantFindings(*saved); !findings.empty())
                fail(name, findings);
            if (!dump.isEmpty()) {
                QString error;
                const QString xml = QDir(dump).filePath(QString(name).replace(QStringLiteral(".als"), QStringLiteral(".xml")));
                if (!tressom::writeFileAtomically(xml, QByteArray::fromStdString(saved->xmlText()), &error))
                    fail(name, "cannot dump: " + error.toStdString());
            }
        } catch (const std::exception& e) {
            fail(name, e.what());
        }
    }

    // The element a resource's text holds, when the text is that one element and nothing else.
    XMLElement oneElement(ALSDocument& holder, const QString& name, const std::string& text, std::initializer_list<const char*> kinds)
    {
        const XMLElement element = holder.parseElement(text);
        bool known = false;
        for (const char* kind : kinds)
            known = known || element.is(kind);
        // Nothing before or after it: no declaration, comment or text.
        const std::string opening = "<" + std::string(element.name());
        const std::string closing = "</" + std::string(element.name()) + ">";
        if (!known || !text.starts_with(opening) || !text.ends_with(closing) || text.find("<!--") != std::string::npos)
            fail(name, "not one element of its kind alone");
        return element;
    }

    void clipTemplate()
    {
        const std::string text = resources::clipTemplate();
        ALSDocument holder;
        const XMLElement clip = oneElement(holder, QStringLiteral("ClipTemplate.xml"), text, { "AudioClip" });
        if (clip && (clip.attributeValue("Time") != "0" || clip.value("Loop/OutMarker") != clip.value("Loop/LoopEnd")))
            fail(QStringLiteral("ClipTemplate.xml"), "not at time 0 or its out marker is not its loop end");
        writeText(QStringLiteral("ClipTemplate.xml"), text);
    }

    void auPitch()
    {
        const QString name = QStringLiteral("AUPitch.xml");
        const std::string text = resources::auPitch();
        ALSDocument holder;
        const XMLElement device = oneElement(holder, name, text, { "AuPluginDevice", "PluginDevice" });
        // The state edit needs a property list whose data block holds the pitch at bytes 24-27.
        const std::optional<QByteArray> plist = ALSMerger::bytesFromHex(device.firstDescendant("Buffer").text());
        const qsizetype open = plist ? plist->indexOf("<data>") : -1;
        const qsizetype close = plist ? plist->indexOf("</data>") : -1;
        if (open < 0 || close < open
            || QByteArray::fromBase64(plist->mid(open + 6, close - open - 6).simplified().replace(' ', "")).size() < 28)
            fail(name, "its state holds no data block of 28 bytes or more");
        bool pitch = false;
        device.forEachDescendant("PluginFloatParameter", [&](const XMLElement& p) {
            pitch = pitch || (p.value("ParameterName") == "Pitch" && p.value("ParameterValue/Manual") == "0.5");
        });
        if (!pitch)
            fail(name, "no Pitch parameter at no shift");
        writeText(name, text);
    }

    bool finish()
    {
        if (problems.empty())
            return true;
        std::fputs(problems.c_str(), stderr);
        // A failed run leaves nothing behind, so the next build makes everything again.
        for (const QString& path : written)
            QFile::remove(path);
        return false;
    }
};

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s sets <output folder> [--dump <folder>]\n       %s sounds <output folder> <espeak-ng>\n", program, program);
    return 2;
}

} // namespace

int makeSounds(const QString& out, const QString& espeak)
{
    // Zip entry times are written as local DOS dates: UTC keeps the bytes the same everywhere.
    setenv("TZ", "UTC", 1);
    tzset();
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot make the output folder\n");
        return 1;
    }
    std::string problems;
    resources::makeSounds(out, espeak, problems);
    std::fputs(problems.c_str(), stderr);
    return problems.empty() ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "sounds")
        return makeSounds(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc < 3 || std::string(argv[1]) != "sets")
        return usage(argv[0]);
    Maker maker;
    maker.out = QDir(QString::fromLocal8Bit(argv[2]));
    if (argc == 5 && std::string(argv[3]) == "--dump")
        maker.dump = QString::fromLocal8Bit(argv[4]);
    else if (argc != 3)
        return usage(argv[0]);
    if (!QDir().mkpath(maker.out.path()) || (!maker.dump.isEmpty() && !QDir().mkpath(maker.dump))) {
        std::fprintf(stderr, "cannot make the output folders\n");
        return 1;
    }

    maker.set(QStringLiteral("TracksTemplate.als"), LiveVersion::live12, [] { return resources::tracksTemplate(); });
    maker.set(QStringLiteral("SetTemplate.als"), LiveVersion::live12, [] { return resources::setTemplate(LiveVersion::live12); });
    maker.set(QStringLiteral("SetTemplate11.als"), LiveVersion::live11, [] { return resources::setTemplate(LiveVersion::live11); });
    maker.set(QStringLiteral("Skeleton.als"), LiveVersion::live12, [] { return resources::skeleton(LiveVersion::live12); });
    maker.set(QStringLiteral("Skeleton11.als"), LiveVersion::live11, [] { return resources::skeleton(LiveVersion::live11); });
    maker.clipTemplate();
    maker.auPitch();
    return maker.finish() ? 0 : 1;
}
