/*
 * Assembles PDF files as plain bytes for tests of how a reader copes with extreme input. The two
 * public samples each list their objects and hand them to pdfOfObjects, which numbers them by
 * position and adds the cross reference table. References inside the objects are fixed text, so
 * the order of each list is part of its content.
 */
#include "support/HostilePdfs.h"

#include "support/TestSupport.h"

#include <zlib.h>

namespace testsupport {

namespace {

// Its references fix the layout of both samples: the page tree root must be object 2, the font
// object 4 and the content stream object 5.
const QByteArray pageObject = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
                              "/Contents 5 0 R >>";
const QByteArray fontObject = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

QByteArray stream(const QByteArray& dictionaryEntries, const QByteArray& data)
{
    // The length counts the data alone, not the line break before endstream. Extra entries follow
    // the number directly, so they must begin with a space.
    return "<< /Length " + QByteArray::number(data.size()) + dictionaryEntries + " >>\nstream\n" + data + "\nendstream";
}

// A raw deflate stream of one MiB of zeros ending on a full flush: byte-aligned and referring
// to nothing before it, so copies of it chain into one longer stream.
QByteArray zeroMiBDeflated()
{
    const QByteArray zeros(1 << 20, '\0');
    z_stream z {};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(8192, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
    z.avail_in = uInt(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // One call is enough because a MiB of zeros shrinks to about a kilobyte, well inside the 8192
    // bytes of room. Flushing instead of finishing leaves out the final-block mark, which would
    // end the chain at the first copy.
    deflate(&z, Z_FULL_FLUSH);
    out.truncate(out.size() - qsizetype(z.avail_out));
    deflateEnd(&z);
    return out;
}

} // namespace

QByteArray pdfOfObjects(const std::vector<QByteArray>& objects)
{
    QByteArray out = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += QByteArray::number(qulonglong(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(qulonglong(objects.size() + 1)) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(qlonglong(offset)).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qulonglong(objects.size() + 1)) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(qlonglong(xref)) + "\n%%EOF\n";
    return out;
}

QByteArray cyclicPageTreePdf()
{
    // The self-referring node, object 6, is listed before the real page, so a walk in order meets
    // the loop first.
    return pdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [6 0 R 3 0 R] /Count 3 >>",
        pageObject,
        fontObject,
        stream("", "BT /F1 12 Tf 72 700 Td (Hello) Tj ET"),
        "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 6 0 R] /Count 2 >>",
    });
}

QByteArray flateBombPdf(int inflatedMiB)
{
    // zlib header, the chained MiBs, a final empty block, and the Adler-32 of that many zeros
    // (its first sum stays 1, its second is the length).
    const QByteArray mib = zeroMiBDeflated();
    QByteArray inner("\x78\xDA", 2);
    inner.reserve(inner.size() + mib.size() * inflatedMiB + 8);
    for (int i = 0; i < inflatedMiB; ++i)
        inner += mib;
    inner += QByteArray("\x03\x00", 2);
    // For 1 MiB the length 1048576 modulo 65521 is 240, so the checksum becomes 0x00F00001. The
    // shift is done in 64 bits because an int would overflow from 2048 MiB on.
    const quint32 sum2 = quint32((quint64(inflatedMiB) << 20) % 65521);
    const quint32 adler = (sum2 << 16) | 1;
    for (int shift = 24; shift >= 0; shift -= 8)
        inner += char((adler >> shift) & 0xFF);
    return pdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        pageObject,
        fontObject,
        stream(" /Filter [/FlateDecode /FlateDecode]", zlibCompress(std::string_view(inner.constData(), size_t(inner.size())))),
    });
}

} // namespace testsupport
