/*
 * Formats byte counts in the default locale with one decimal place.
 */
#include "foundation/FileSizeText.h"

#include <QLocale>

namespace tressom {

QString formattedFileSize(int64_t bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace tressom
