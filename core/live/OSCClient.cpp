/*
 * Sends one OSC datagram to the bridge over a fresh IPv4 UDP socket and waits for the answer until
 * a fixed deadline. A request is built by encode, goes through exchangeBytes and is read by
 * decodeRaw; reply text stays as bytes until the last step, so that a reply split into chunks can
 * be joined first. A client holds just its host, port and time-out, while the three counters are
 * shared by all clients in the process and are atomic for that reason.
 */
#include "live/OSCClient.h"

#include "foundation/Json.h"

#include <QJsonDocument>
#include <QtGlobal>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// An OSC string ends in at least one NUL and fills whole 4-byte groups: 3 bytes get 1 NUL, and 4
// bytes get 4, never 0.
void appendOscString(QByteArray& out, const QByteArray& utf8)
{
    out.append(utf8);
    const qsizetype pad = 4 - utf8.size() % 4;
    out.append(pad, '\0');
}

void appendBigEndian(QByteArray& out, uint32_t v)
{
    const char bytes[4] = { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
    out.append(bytes, 4);
}

uint32_t readBigEndian(const QByteArray& in, qsizetype at)
{
    // Read as unsigned, since a plain char of 0x80 or more could spread its sign into the higher
    // bits. The caller has already checked that four bytes are left.
    const auto* p = reinterpret_cast<const unsigned char*>(in.constData() + at);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The next field starts at the first multiple of 4 after the NUL that ends this one.
qsizetype afterNul(qsizetype nulIndex) { return (nulIndex / 4 + 1) * 4; }

// A decoded argument whose text is still the bytes received, so chunks can be joined before
// they are read as UTF-8.
using RawArg = std::variant<int32_t, float, QByteArray>;
struct RawMessage {
    QByteArray address;
    std::vector<RawArg> args;
};

// Gives nothing when the address has no end or an argument is cut short; a message without a
// complete tag string still counts, with no arguments. Tags and data are walked side by side, t
// through the tags and at through the data.
std::optional<RawMessage> decodeRaw(const QByteArray& bytes)
{
    const qsizetype addressEnd = bytes.indexOf('\0');
    if (addressEnd < 0)
        return std::nullopt;
    RawMessage message { bytes.left(addressEnd), {} };
    // For "/ok" the NUL is at 3 and the tags start at 4; a four-byte address has its NUL at 4 and
    // its tags at 8.
    const qsizetype tagStart = afterNul(addressEnd);
    if (tagStart >= bytes.size() || bytes.at(tagStart) != ',')
        return message;
    const qsizetype tagEnd = bytes.indexOf('\0', tagStart);
    if (tagEnd < 0)
        return message;
    qsizetype at = afterNul(tagEnd);
    for (qsizetype t = tagStart + 1; t < tagEnd; ++t) {
        const char tag = bytes.at(t);
        if (tag == 'i' || tag == 'f') {
            if (at + 4 > bytes.size())
                return std::nullopt;
            const uint32_t bits = readBigEndian(bytes, at);
            at += 4;
            if (tag == 'i') {
                message.args.emplace_back(int32_t(bits));
            } else {
                float f;
                // Copying the bits keeps the float as sent; a cast would convert the integer's
                // value instead.
                std::memcpy(&f, &bits, 4);
                message.args.emplace_back(f);
            }
        } else if (tag == 's') {
            // afterNul can point past a datagram that ends without its padding, so the position is
            // tested before the search starts from it.
            if (at >= bytes.size())
                return std::nullopt;
            const qsizetype end = bytes.indexOf('\0', at);
            if (end < 0)
                return std::nullopt;
            message.args.emplace_back(bytes.mid(at, end - at));
            at = afterNul(end);
        } else {
            // The data size of an unknown tag isn't known, so nothing after it can be located; the
            // arguments read so far are kept.
            break;
        }
    }
    return message;
}

std::atomic<uint64_t> foreignDatagrams { 0 };
std::atomic<uint64_t> floodedWaits { 0 };
std::atomic<uint64_t> undecodableReplies { 0 };

bool sameSender(const sockaddr_in& bridge, const sockaddr_storage& from, socklen_t fromLength)
{
    // The cast below holds only for a full-length IPv4 address. Both sides are then compared in
    // network byte order.
    if (from.ss_family != AF_INET || fromLength < socklen_t(sizeof(sockaddr_in)))
        return false;
    const auto& sender = reinterpret_cast<const sockaddr_in&>(from);
    return sender.sin_addr.s_addr == bridge.sin_addr.s_addr && sender.sin_port == bridge.sin_port;
}

// One unbound socket per exchange: send, then wait for the first datagram from the bridge's
// address and port. Any other local process can reach the socket's port; what it sends is
// dropped and counted, and the wait goes on until the same deadline. Past the bound the socket is
// connected to the bridge, so that the system drops the rest before they take buffer room.
std::optional<QByteArray> exchangeBytes(const QString& host, uint16_t port, double timeout, const QByteArray& datagram)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &to.sin_addr) != 1)
        return std::nullopt;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    const auto wait = OSCClient::receiveTimeout(timeout);
    // Set once, before the send, so that foreign datagrams and interrupted waits can't extend it.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    if (::sendto(fd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        ::close(fd);
        return std::nullopt;
    }
    // Larger than an IPv4 UDP payload can be (65507 bytes), so no reply is cut.
    QByteArray buffer(65536, '\0');
    int foreign = 0;
    for (;;) {
        // Rounded up: with 0.4 ms left, a truncated value would be 0 and end the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd readable { fd, POLLIN, 0 };
        const int ready = ::poll(&readable, 1, int(std::min<int64_t>(left.count(), std::numeric_limits<int>::max())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        sockaddr_storage from {};
        socklen_t fromLength = sizeof from;
        // poll can report a datagram that is then discarded, as when its checksum fails. Not
        // blocking here keeps the deadline in force: the loop goes back to poll.
        const ssize_t got = ::recvfrom(fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // A connected socket hears of a closed port at once; the call still waits its time.
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED))
            continue;
        if (got < 0)
            break;
        if (!sameSender(to, from, fromLength)) {
            foreignDatagrams.fetch_add(1, std::memory_order_relaxed);
            // Equality makes the count and the connect happen once per wait. Datagrams queued
            // before the connect can still arrive here and are dropped as before.
            if (++foreign == OSCClient::foreignDatagramsPerWait) {
                floodedWaits.fetch_add(1, std::memory_order_relaxed);
                ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
            continue;
        }
        ::close(fd);
        // An empty datagram from the bridge ends the wait as no answer.
        if (got == 0)
            return std::nullopt;
        buffer.truncate(qsizetype(got));
        return buffer;
    }
    ::close(fd);
    return std::nullopt;
}

// A datagram from the bridge that is no message: never taken for an answer, and said so.
void undecodable(const QString& address, qsizetype size)
{
    const uint64_t count = undecodableReplies.fetch_add(1, std::memory_order_relaxed) + 1;
    qWarning("The bridge answered %s with %lld bytes that are no OSC message (%llu so far); taken as no answer.",
        qUtf8Printable(address), static_cast<long long>(size), static_cast<unsigned long long>(count));
}

// The first text argument of the reply, as bytes; "ok" when there is none.
std::optional<QByteArray> requestRaw(const OSCClient& client, const QString& address, const std::optional<QByteArray>& payload)
{
    std::vector<OSCClient::Arg> args;
    if (payload)
        args.push_back(OSCClient::Arg::text(QString::fromUtf8(*payload)));
    const std::optional<QByteArray> reply
        = exchangeBytes(client.host(), client.port(), client.timeout(), OSCClient::encode(address, args));
    if (!reply)
        return std::nullopt;
    const std::optional<RawMessage> message = decodeRaw(*reply);
    if (!message) {
        undecodable(address, reply->size());
        return std::nullopt;
    }
    // Numbers ahead of the text are passed over. The "ok" below keeps an answer without text apart
    // from no answer at all.
    for (const RawArg& arg : message->args) {
        if (const auto* text = std::get_if<QByteArray>(&arg))
            return *text;
    }
    return QByteArray("ok");
}

} // namespace

OSCClient::OSCClient(QString host, uint16_t port, double timeout) : m_host(std::move(host)), m_port(port), m_timeout(timeout) {}

std::chrono::milliseconds OSCClient::receiveTimeout(double seconds)
{
    using std::chrono::milliseconds;
    // Written as a negation so that NaN, which fails every comparison, lands here too.
    if (!(seconds > 0))
        return milliseconds(1000);
    // 0.25 waits 250 ms, while 0.0004 rounds to 0 and is raised to 1 ms. From one second up, the
    // cap of 86400 also keeps a huge or infinite value from overflowing the integer.
    if (seconds < 1)
        return milliseconds(std::max<int64_t>(1, int64_t(std::llround(seconds * 1000))));
    // Whole seconds, truncated, as the bridge's callers expect (1.2 waits 1 s).
    return milliseconds(int64_t(std::min(seconds, 86400.0)) * 1000);
}

OSCClient::Diagnostics OSCClient::diagnostics()
{
    // Each counter is loaded on its own, so the three needn't belong to the same instant.
    return Diagnostics { foreignDatagrams.load(std::memory_order_relaxed), floodedWaits.load(std::memory_order_relaxed),
        undecodableReplies.load(std::memory_order_relaxed) };
}

const std::vector<uint16_t>& OSCClient::bridgePorts()
{
    static const std::vector<uint16_t> ports { 9800, 9801 };
    return ports;
}

QByteArray OSCClient::encode(const QString& address, const std::vector<Arg>& args)
{
    QByteArray out;
    appendOscString(out, address.toUtf8());
    QByteArray tags(",");
    for (const Arg& arg : args)
        tags.append(std::holds_alternative<int32_t>(arg.value) ? 'i' : std::holds_alternative<float>(arg.value) ? 'f' : 's');
    // Written even without arguments, as a lone comma. The integer 5 gives ",i" with two NULs,
    // then the bytes 00 00 00 05.
    appendOscString(out, tags);
    for (const Arg& arg : args) {
        if (const auto* i = std::get_if<int32_t>(&arg.value)) {
            appendBigEndian(out, uint32_t(*i));
        } else if (const auto* f = std::get_if<float>(&arg.value)) {
            uint32_t bits;
            std::memcpy(&bits, f, 4);
            appendBigEndian(out, bits);
        } else {
            appendOscString(out, std::get<QString>(arg.value).toUtf8());
        }
    }
    return out;
}

std::optional<OSCClient::Message> OSCClient::decode(const QByteArray& bytes)
{
    // Text is read as UTF-8 only after the whole datagram is taken apart; joining chunks needs the
    // bytes and goes through requestRaw instead.
    const std::optional<RawMessage> raw = decodeRaw(bytes);
    if (!raw)
        return std::nullopt;
    Message message { QString::fromUtf8(raw->address), {} };
    message.args.reserve(raw->args.size());
    for (const RawArg& arg : raw->args) {
        if (const auto* i = std::get_if<int32_t>(&arg))
            message.args.push_back(Arg::integer(*i));
        else if (const auto* f = std::get_if<float>(&arg))
            message.args.push_back(Arg::real(*f));
        else
            message.args.push_back(Arg::text(QString::fromUtf8(std::get<QByteArray>(arg))));
    }
    return message;
}

std::optional<int> OSCClient::liveMajorVersion(const QString& text)
{
    const qsizetype at = text.indexOf(QLatin1String("Live "));
    if (at < 0)
        return std::nullopt;
    // 5 is the length of "Live ": in "Live 12.1.5" the end moves from 5 to 7. Without digits the
    // piece is empty and toInt fails, as it does for a number beyond int.
    qsizetype end = at + 5;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    bool ok = false;
    const int major = text.mid(at + 5, end - at - 5).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return major;
}

std::optional<OSCClient::Message> OSCClient::exchange(const QString& address, const std::vector<Arg>& args) const
{
    const std::optional<QByteArray> reply = exchangeBytes(m_host, m_port, m_timeout, encode(address, args));
    if (!reply)
        return std::nullopt;
    std::optional<Message> message = decode(*reply);
    if (!message)
        undecodable(address, reply->size());
    return message;
}

std::optional<QString> OSCClient::request(const QString& address, const std::optional<QString>& payload) const
{
    const std::optional<QByteArray> reply
        = requestRaw(*this, address, payload ? std::optional<QByteArray>(payload->toUtf8()) : std::nullopt);
    if (!reply)
        return std::nullopt;
    return QString::fromUtf8(*reply);
}

std::optional<QString> OSCClient::requestJSON(const QString& address, const std::optional<QJsonObject>& payload) const
{
    std::optional<QByteArray> text;
    if (payload) {
        // A payload that can't be encoded fails the call before anything is sent.
        text = tressom::json::encodeCompact(*payload);
        if (!text)
            return std::nullopt;
    }
    const std::optional<QByteArray> reply = requestRaw(*this, address, text);
    if (!reply)
        return std::nullopt;
    const QString replyText = QString::fromUtf8(*reply);
    const QJsonDocument doc = QJsonDocument::fromJson(*reply);
    // A reply that is no chunk header, such as a refusal in plain text, is handed back whole for
    // the caller to judge.
    if (!doc.isObject())
        return replyText;
    const QJsonObject head = doc.object();
    const std::optional<int64_t> count = tressom::json::toInteger(head.value(QLatin1String("chunked")));
    const std::optional<QString> kind = tressom::json::toText(head.value(QLatin1String("kind")));
    if (!count || !kind)
        return replyText;
    // Zero is accepted: no part is asked for and the result is an empty text, not a failure.
    if (*count < 0)
        return std::nullopt;
    // Chunks are joined as bytes and read once: a cut may fall inside a character.
    QByteArray joined;
    // A count of 3 asks for i 0, 1 and 2 in turn. Each is an exchange with its own time-out, so
    // with the first request the call can wait about four time-outs.
    for (int64_t i = 0; i < *count; ++i) {
        QJsonObject part;
        part.insert(QLatin1String("kind"), *kind);
        part.insert(QLatin1String("i"), qint64(i));
        const std::optional<QByteArray> chunk = requestRaw(*this, QStringLiteral("/zelk/part"), tressom::json::encodeCompact(part));
        // One missing or refused chunk fails the whole call, so no text with a gap is returned.
        if (!chunk || chunk->startsWith("ERR"))
            return std::nullopt;
        joined.append(*chunk);
    }
    return QString::fromUtf8(joined);
}
