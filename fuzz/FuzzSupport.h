#pragma once
// What every fuzz target shares: a sandboxed HOME and scratch folder made once per process, file
// helpers, and the one way a target reports a broken promise (a message, then abort()).
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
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

// Reports the broken promise and aborts, so libFuzzer keeps the input.
[[noreturn]] void violated(const char* target, const std::string& what);

} // namespace fuzzing
