#pragma once
// A guide family's aliases: which recording speaks a cue, chosen by the user and kept in the
// family folder's "aliases.json" (a flat JSON object, upper-cased cue -> sample name). The
// inverse maps and canonical cue names are operations of GuidePack::Pack.
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace GuidePack {

// An aliases file's object, every member a text; nothing when the file is not there, is larger
// than any aliases file, or does not read so.
std::optional<QJsonObject> readAliasObject(const QString& path);

// The stored members as written; empty when the file is missing or not an object of texts.
QHash<QString, QString> aliases(const QString& family, const QString& userLibrary);

// Sets (or, with a blank alias, removes) one alias and rewrites the file atomically under the
// file's update lock; the last removal deletes the file. A file that does not read is moved
// aside first, never written over or deleted. Refuses a family path that could leave the sample
// tree. False, with the reason in *error, when nothing could be written.
bool saveAliases(const QString& family, const QString& cue, const std::optional<QString>& alias, const QString& userLibrary,
    QString* error = nullptr);

} // namespace GuidePack
