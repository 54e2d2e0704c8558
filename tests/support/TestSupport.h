#pragma once
// Helpers shared by the tests: temporary folders, writing gzip sets from XML text.
#include "foundation/Files.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

// UTF-8 text (a literal of a table of cases) as a QString.
inline QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// Gzip-compresses the XML text into a file; returns the path.
QString writeGzip(const QString& path, std::string_view xml);
// Raw bytes to a file (plain XML, broken data).
QString writeBytes(const QString& path, const QByteArray& bytes);
// Raw bytes to a file named by the path's own bytes (a name that need not be UTF-8), its folders
// made; returns the path as the program holds it.
QString writeBytesNamed(const QByteArray& path, const QByteArray& bytes);
// A file's bytes; "<missing>" when it cannot be read, so a comparison shows it.
QByteArray fileBytes(const QString& path);
// The largest resident memory of the process in KiB since its peak was last reset; nothing when
// the system cannot tell.
std::optional<long long> peakResidentKb();
// Resets that peak to what is resident now; false where the system keeps no peak to reset.
bool resetPeakResident();

// Makes the atomic writer fail as given while the scope lasts.
class WriteFaultScope {
public:
    explicit WriteFaultScope(const tressom::WriteFault& fault) { tressom::setWriteFault(fault); }
    ~WriteFaultScope() { tressom::setWriteFault(std::nullopt); }
};
// zlib-wrapped (not gzip) compression.
QByteArray zlibCompress(std::string_view data);
// Inflates a gzip file into text.
std::string readGzip(const QString& path);
// The JSON text parsed as an object; a test failure and an empty object when it is none.
QJsonObject jsonObject(const char* json);
// A file's bytes and modification time: equal stamps show the file was left alone.
struct FileStamp {
    QByteArray bytes;
    QDateTime modified;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
FileStamp fileStamp(const QString& path);
// A fixture file below tests/fixtures.
QString fixturePath(const QString& relative);
std::string readFixture(const QString& relative);
// A sound below tests/fixtures/sound.
QString soundFixture(const char* name);
// The shared real-set folder, or an empty text when it is absent.
QString realSetsFolder();

// While it lives, every set load runs out of memory at its XML buffer; `requested` is the size
// the last load asked for.
class LoadAllocationFailure {
public:
    LoadAllocationFailure();
    ~LoadAllocationFailure();
    LoadAllocationFailure(const LoadAllocationFailure&) = delete;
    LoadAllocationFailure& operator=(const LoadAllocationFailure&) = delete;
    static size_t requested();
};

} // namespace testsupport
