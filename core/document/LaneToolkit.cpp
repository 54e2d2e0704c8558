#include "document/LaneToolkit.h"

#include "document/BuildError.h"
#include "document/SectionClips.h"
#include "document/TimedOrder.h"
#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <QRegularExpression>

namespace TemplateSongBuilder {

TrailingNumber splitTrailingNumber(const QString& name)
{
    static const QRegularExpression trailing(QStringLiteral("\\s+(\\d+)$"), QRegularExpression::UseUnicodePropertiesOption);
    QRegularExpressionMatch m = trailing.match(name);
    if (!m.hasMatch())
        return { name, std::nullopt };
    TrailingNumber out;
    out.base = tressom::trimSpacesTabs(name.left(m.capturedStart(0)));
    // parseInt64 takes ASCII digits only and refuses what does not fit.
    out.number = tressom::parseInt64(m.captured(1));
    return out;
}

bool numberedNameOrder(const QString& a, const QString& b)
{
    TrailingNumber na = splitTrailingNumber(a);
    TrailingNumber nb = splitTrailingNumber(b);
    if (!na.number && nb.number)
        return true;
    if (na.number && !nb.number)
        return false;
    if (na.number && nb.number && *na.number != *nb.number)
        return *na.number < *nb.number;
    return tressom::localizedStandardCompare(a, b) < 0;
}

namespace {
double timeOf(const XMLElement& e)
{
    return tressom::doubleOrZero(e.attributeOrNull("Time"));
}
} // namespace

bool timeAttribute(const XMLElement& a, const XMLElement& b)
{
    return beatLess(timeOf(a), timeOf(b));
}

bool timeAttributeOrder(const XMLElement& a, const XMLElement& b)
{
    // A missing attribute reads as "0": the same number as in timeAttribute.
    return beatLess(timeOf(a), timeOf(b));
}

std::unique_ptr<ALSDocument> loadSetQuietly(const QString& path)
{
    try {
        auto doc = std::make_unique<ALSDocument>(path);
        if (!doc->root())
            return nullptr;
        return doc;
    } catch (const DocumentError& e) {
        if (e.kind == DocumentError::Kind::memory)
            throw;
        return nullptr;
    }
}

std::vector<std::pair<double, QString>> loadClipStartsAndNames(const QString& path, const QString& prefix)
{
    return withSetRoot(path, [&](const XMLElement& root) { return clipStartsAndNames(root, prefix); });
}

std::vector<std::pair<double, QString>> loadSectionClipStartsAndNames(const QString& path)
{
    return loadClipStartsAndNames(path, QStringLiteral("SECTIONS +CC"));
}

LoadedSet::LoadedSet(const QString& path)
    : m_doc(std::make_unique<ALSDocument>(path))
{
}

LoadedSet::LoadedSet(std::unique_ptr<ALSDocument> doc)
    : m_doc(std::move(doc))
{
    if (!m_doc)
        m_doc = std::make_unique<ALSDocument>();
}

XMLElement LoadedSet::trackNamed(const QString& name) const
{
    XMLElement tracks = m_doc->root().firstChild("LiveSet").firstChild("Tracks");
    if (tracks) {
        for (const XMLElement& track : tracks.childElements()) {
            std::optional<std::string> trackName = ALSMerger::effectiveName(track);
            if (trackName && tressom::canonicallyEqual(tressom::qs(*trackName), name))
                return track;
        }
    }
    throw BuildError::trackNotFound(name);
}

} // namespace TemplateSongBuilder
