#pragma once
// File helpers: atomic writes, modification times with full precision, sorted listings.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <filesystem>
#include <optional>

namespace tressom {

// Writes through a temporary file in the same folder and renames it over the target, so a
// failure leaves the old file intact. Returns false (with the reason in *error) on failure.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
std::optional<QByteArray> readFile(const QString& path);

std::optional<std::filesystem::file_time_type> modificationTime(const QString& path);
bool setModificationTime(const QString& path, std::filesystem::file_time_type time);

std::filesystem::path fsPath(const QString& path);

// Upper-case 8-4-4-4-12 text, and reading back only that shape.
QString newUuidText();
QString uuidText(const QUuid& uuid);
std::optional<QUuid> parseUuidText(const QString& text);

// ISO 8601 UTC with whole seconds and "Z".
QString isoDateNow();

} // namespace tressom
