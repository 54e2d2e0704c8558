#pragma once
// What every fuzz target shares: a sandboxed HOME and scratch folder made once per process, file
// helpers, and the one way a target reports a broken promise (a message, then abort()).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace fuzzing {

// Points HOME, the XDG folders and the user defaults into a temporary folder. The targets get it
// from LLVMFuzzerInitialize (defined here); other programs call it first.
void setUpSandbox();
// A folder inside the sandbox that only this process uses; emptied by clearScratch().
QString scratch();
void clearScratch();
// Writes bytes to a file below the scratch folder and returns its path.
QString writeScratchFile(const QString& name, const QByteArray& bytes);
QByteArray bytesOf(const uint8_t* data, size_t size);
// A gzip file as Live writes it.
QString writeScratchGzip(const QString& name, std::string_view xml);

// Every entry below `root` by its path relative to it, links not followed: "folder", "file:" and
// the bytes, "link:" and the target, or "other". The folders in `skip` (absolute) are left out.
using Tree = std::map<std::string, std::string>;
Tree snapshot(const QString& root, const QStringList& skip = {});
// The first difference between two snapshots, or "" when there is none.
std::string firstChange(const Tree& before, const Tree& after);

// Reports the broken promise and aborts, so libFuzzer keeps the input.
[[noreturn]] void violated(const char* target, const std::string& what);

} // namespace fuzzing
