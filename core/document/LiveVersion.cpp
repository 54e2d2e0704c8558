/*
 * Gives the texts and header values that belong to a target release and writes the header onto a
 * document's root. The stamp and the header check both read the one table in header, so a changed
 * value reaches both. Stamping touches root attributes alone: the elements below keep the form
 * they had.
 */
#include "document/LiveVersion.h"

#include "document/ALSDocument.h"

namespace LiveVersions {

QString rawValue(LiveVersion v)
{
    return v == LiveVersion::live11 ? QStringLiteral("live11") : QStringLiteral("live12");
}

std::optional<LiveVersion> fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("live11"))
        return LiveVersion::live11;
    if (raw == QLatin1String("live12"))
        return LiveVersion::live12;
    return std::nullopt;
}

QString label(LiveVersion v)
{
    return v == LiveVersion::live11 ? QStringLiteral("Ableton Live 11") : QStringLiteral("Ableton Live 12");
}

QString majorNumber(LiveVersion v)
{
    return v == LiveVersion::live11 ? QStringLiteral("11") : QStringLiteral("12");
}

const Header& header(LiveVersion v)
{
    // Static, so the returned reference stays valid. The part of the second value before its dot
    // must stay the release number, since the checks derive the major from it: "12.0_12402" gives
    // 12.
    static const Header live11 { "5", "11.0_11300", "3", "Ableton Live 11.3.22", "86c4913d7978d564614e61d7105424edb3d2ee4b" };
    static const Header live12 { "5", "12.0_12402", "2", "Ableton Live 12.4.2", "a687113d716f39a6a38af4d25e05391da53174c6" };
    return v == LiveVersion::live11 ? live11 : live12;
}

void stamp(ALSDocument& document, LiveVersion v)
{
    XMLElement root = document.root();
    if (!root)
        return;
    const Header& h = header(v);
    root.setAttribute("MajorVersion", h.majorVersion);
    root.setAttribute("MinorVersion", h.minorVersion);
    root.setAttribute("SchemaChangeCount", h.schemaChangeCount);
    root.setAttribute("Creator", h.creator);
    root.setAttribute("Revision", h.revision);
}

} // namespace LiveVersions
