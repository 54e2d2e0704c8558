/*
 * Sets the pitch of an AUPitch device in two places and renews the device's Ids. The parameter
 * edit writes a normalised number straight into the XML. The state edit unwraps three layers, hex
 * text, then a property list, then a base64 block, patches four bytes and wraps everything up
 * again. Both pass the semitones through the same clamp, and the hex helpers at the end form the
 * outer layer in each direction.
 */
#include "merger/AUPitch.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "foundation/Files.h"
#include "foundation/Numbers.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace ALSMerger {

namespace {

bool isValidUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // hold those bytes back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy proxy. The conversion to QString does the decoding, so hasError()
    // means nothing before this line.
    const QString decoded = decoder.decode(bytes);
    (void)decoded;
    return !decoder.hasError();
}

int64_t clampedSemitones(int64_t semitones)
{
    return std::clamp<int64_t>(semitones, -auPitchMaxSemitones, auPitchMaxSemitones);
}

} // namespace

std::optional<std::string> loadAUPitchTemplate()
{
    const std::optional<QString> path = ZelkCore::resource(QStringLiteral("AUPitch.xml"));
    if (!path)
        return std::nullopt;
    const std::optional<QByteArray> bytes = tressom::readFile(*path);
    if (!bytes || !isValidUtf8(*bytes))
        return std::nullopt;
    return bytes->toStdString();
}

const std::optional<std::string>& auPitchTemplate()
{
    // Initialised by the first call, with concurrent first callers waiting for it. The returned
    // reference stays valid until the process ends.
    static const std::optional<std::string> text = loadAUPitchTemplate();
    return text;
}

void setAUPitchParameter(const XMLElement& device, int64_t semitones)
{
    // Maps -24..24 onto 0..1: 0 gives 0.5, +12 gives 0.75, -24 gives 0.
    const double normalised = double(clampedSemitones(semitones)) / 48.0 + 0.5;
    device.forEachDescendant("PluginFloatParameter", [&](const XMLElement& parameter) {
        const XMLElement name = parameter.firstChild("ParameterName");
        if (!name || name.attributeValue("Value") != std::optional<std::string>("Pitch"))
            return;
        // Only a Manual that is already there is written; none is created.
        if (XMLElement manual = parameter.element("ParameterValue/Manual"))
            manual.setAttribute("Value", tressom::formatNumberKeepingPoint(normalised));
    });
}

void setAUPitchState(const XMLElement& device, int64_t semitones)
{
    const XMLElement buffer = device.firstDescendant("Buffer");
    if (!buffer)
        return;
    std::string hex;
    // bytesFromHex refuses anything but hex digits, so line breaks and indentation in the Buffer
    // have to go first.
    for (const char c : buffer.text()) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            hex.push_back(c);
    }
    const std::optional<QByteArray> bytes = bytesFromHex(hex);
    if (!bytes || !isValidUtf8(*bytes))
        return;

    std::string plist = bytes->toStdString();
    const size_t open = plist.find("<data>");
    const size_t close = plist.find("</data>");
    if (open == std::string::npos || close == std::string::npos)
        return;
    const size_t dataStart = open + std::string_view("<data>").size();
    // Both searches start at the beginning, so a closing tag found ahead of the opening one would
    // make the length below wrap around.
    if (close < dataStart)
        return;
    // Characters outside the base64 alphabet (the line breaks and tabs around it) are skipped.
    QByteArray block = QByteArray::fromBase64(QByteArray::fromStdString(plist.substr(dataStart, close - dataStart)));
    // The four bytes written at offset 24 need a block of at least 28.
    if (block.size() < 28)
        return;

    // Clamping before the multiplication rules out overflow, and whole cents up to 2400 are exact
    // in a float. +12 gives 1200.0, bits 0x44960000, stored as 44 96 00 00.
    const float cents = float(clampedSemitones(semitones) * 100);
    uint32_t bits = 0;
    std::memcpy(&bits, &cents, sizeof bits);
    qToBigEndian<uint32_t>(bits, block.data() + 24);

    plist.replace(dataStart, close - dataStart, "\n\t" + block.toBase64().toStdString() + "\n\t");
    std::string newHex;
    newHex.reserve(plist.size() * 2);
    for (const std::string& pair : hexBytes(QByteArray::fromStdString(plist)))
        newHex += pair;
    buffer.node().text().set(newHex.c_str());
}

void renewDeviceIds(const XMLElement& element, const FreshIdSupplier& freshId, int64_t& counter)
{
    const auto renew = [&](const XMLElement& e) {
        const char* id = e.attributeOrNull("Id");
        if (!id)
            return;
        const std::optional<int64_t> value = tressom::parseInt64(std::string_view(id));
        // parseInt64 gives no value for an Id that is not a number; those and 0 are kept as they
        // are.
        if (!value || *value == 0)
            return;
        XMLElement(e).setAttribute("Id", freshId ? freshId() : nextId(counter));
    };
    if (!element)
        return;
    renew(element);
    element.forEachElement(renew);
}

std::vector<std::string> hexBytes(const QByteArray& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::vector<std::string> pairs;
    pairs.reserve(size_t(bytes.size()));
    for (const char c : bytes) {
        // Unsigned, so that a byte from 0x80 up does not become a negative index after the shift.
        const auto b = static_cast<unsigned char>(c);
        pairs.push_back({ kDigits[b >> 4], kDigits[b & 0x0F] });
    }
    return pairs;
}

std::optional<QByteArray> bytesFromHex(std::string_view text)
{
    // Empty text passes and gives an empty array, not nothing.
    if (text.size() % 2 != 0)
        return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    QByteArray bytes;
    bytes.reserve(qsizetype(text.size() / 2));
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "4B" gives 4 and 11, so (4 << 4) | 11 = 75.
        bytes.append(char((high << 4) | low));
    }
    return bytes;
}

} // namespace ALSMerger
