/*
 * Plays the Live end of the bridge: a loopback UDP socket and one thread that turns OSC requests
 * into queued replies. The serve loop hands each datagram to handle, which records it, chooses a
 * scripted reply or has answer build one from the fixture, and queues it for sendDue. Replies that
 * are too long are cut up and kept until their parts are asked for. The test's thread changes
 * scripts and scene and reads the records while the loop runs, so both sides take the same mutex.
 * The constructor binds the socket before starting the thread, and the destructor joins the thread
 * before closing it.
 */
#include "live/FakeBridge.h"

#include <QFile>
#include <QJsonDocument>
#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <lo/lo.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A value that is neither array nor object comes out as "{}", because toObject falls back to an
// empty object.
QByteArray compact(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// A plain reply: the address and one text argument, written by liblo.
QByteArray libloReply(const QString& address, const QByteArray& text)
{
    return libloMessage(address, QStringLiteral("s"), { text });
}

} // namespace

// Each type letter takes the next value from its own list: "ssi" uses strings 0 and 1, then int 0.
// A list that is too short throws from at(), and other letters add nothing.
QByteArray libloMessage(const QString& address, const QString& types, const std::vector<QByteArray>& strings,
    const std::vector<int32_t>& ints, const std::vector<float>& floats)
{
    lo_message m = lo_message_new();
    size_t s = 0, i = 0, f = 0;
    for (QChar type : types) {
        if (type == QLatin1Char('s'))
            lo_message_add_string(m, strings.at(s++).constData());
        else if (type == QLatin1Char('i'))
            lo_message_add_int32(m, ints.at(i++));
        else if (type == QLatin1Char('f'))
            lo_message_add_float(m, floats.at(f++));
    }
    size_t size = 0;
    // Given no buffer, liblo allocates one with malloc and reports its size, so the bytes are
    // copied out and then freed here.
    void* bytes = lo_message_serialise(m, address.toUtf8().constData(), nullptr, &size);
    QByteArray out(static_cast<const char*>(bytes), qsizetype(size));
    std::free(bytes);
    lo_message_free(m);
    return out;
}

// Binding to port 0 lets the system pick a free port. Its number is read back before the socket is
// closed, which leaves the port with no listener.
uint16_t closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    socklen_t len = sizeof at;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len);
    ::close(fd);
    return ntohs(at.sin_port);
}

// Parses the text anew on each call. A request without text, invalid JSON and a JSON array all
// give nothing.
std::optional<QJsonObject> FakeBridge::Request::object() const
{
    if (!payload)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(payload->toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

struct FakeBridge::Impl {
    // Set before the thread starts and closed after it has ended, so it is used without the lock.
    int fd = -1;
    std::atomic<bool> stopping { false };
    std::thread thread;

    // Guards the members below. serve takes it around its own work, and handle, sendDue, chunked,
    // laneOf and answer rely on the caller holding it.
    mutable std::mutex mutex;
    QJsonObject fixture;
    QString ping;
    QJsonObject scene;
    // A part of 60000 bytes still fits in one IPv4 UDP datagram, which carries at most 65507
    // bytes.
    qsizetype chunkSize = 60000;
    std::map<QString, Script> scripts;
    std::map<QString, std::vector<QByteArray>> chunks; // by kind
    std::vector<Request> requests;
    std::vector<int64_t> presses;
    // Counts the dialog replies built so far, and so also picks the next entry of the fixture's
    // dialogs.
    size_t dialogIndex = 0;
    bool dialogWasOpen = false;

    // A reply waiting to go out. It needs both its time reached and its hold lifted; the stray
    // datagram, if any, comes first in the list.
    struct Pending {
        Clock::time_point due;
        sockaddr_in to;
        std::vector<QByteArray> datagrams;
        std::optional<QString> holdUntil;
        QString address;
    };
    std::deque<Pending> pending;

    void serve()
    {
        // Larger than any UDP payload, so no request is cut short.
        QByteArray buffer(65536, '\0');
        while (!stopping) {
            // Waiting at most 20 ms per turn bounds how late a delayed reply goes out and how long
            // the destructor waits for the loop to end.
            int wait = 20;
            {
                // Locked in its own block, so the test's calls can get in while poll waits.
                std::lock_guard lock(mutex);
                sendDue();
            }
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, wait) <= 0)
                continue;
            sockaddr_in from {};
            socklen_t len = sizeof from;
            const ssize_t got = ::recvfrom(fd, buffer.data(), size_t(buffer.size()), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (got <= 0)
                continue;
            std::lock_guard lock(mutex);
            handle(QByteArray(buffer.constData(), qsizetype(got)), from);
        }
    }

    void sendDue()
    {
        const auto now = Clock::now();
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->holdUntil || it->due > now) {
                ++it;
                continue;
            }
            // Copied because erasing the entry destroys its address, which is still needed to lift
            // holds.
            const QString address = it->address;
            for (const QByteArray& datagram : it->datagrams)
                ::sendto(fd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&it->to), sizeof it->to);
            it = pending.erase(it);
            // Replies held for this one go out now.
            for (Pending& held : pending) {
                // Lifts holds just for replies already queued; one queued later waits for the next
                // reply to that address.
                if (held.holdUntil == address)
                    held.holdUntil.reset();
            }
            // A released reply may stand earlier in the queue, so the scan starts over. With a
            // scene reply held for a ping, the first pass skips the scene and sends the ping, and
            // the second sends the scene.
            it = pending.begin();
        }
    }

    void handle(const QByteArray& datagram, const sockaddr_in& from)
    {
        // liblo wants writable bytes, and the path it returns points into them, so the copy has to
        // live until the address is taken.
        QByteArray copy = datagram;
        const char* path = lo_get_path(copy.data(), copy.size());
        int result = 0;
        lo_message m = lo_message_deserialise(copy.data(), size_t(copy.size()), &result);
        // A datagram that isn't an OSC message is dropped without a record or a reply.
        if (!path || !m) {
            if (m)
                lo_message_free(m);
            return;
        }
        Request request { QString::fromUtf8(path), std::nullopt };
        const char* types = lo_message_get_types(m);
        lo_arg** argv = lo_message_get_argv(m);
        const QByteArray typeText(types ? types : "");
        // The type text may begin with a comma, which has no argument of its own. In ",is" the
        // text sits at position 2 and its value at argv[1].
        const qsizetype skip = typeText.startsWith(',') ? 1 : 0;
        for (qsizetype k = skip; k < typeText.size(); ++k) {
            if (typeText.at(k) == 's') {
                request.payload = QString::fromUtf8(&argv[k - skip]->s);
                break;
            }
        }
        lo_message_free(m);
        // Recorded before the script is looked at, so a request that gets silence still counts.
        requests.push_back(request);

        const Script script = scripts.count(request.address) ? scripts.at(request.address) : Script {};
        if (script.silent)
            return;
        Pending reply { Clock::now() + script.delay, from, {}, script.holdUntil, request.address };
        if (script.strayFirst)
            reply.datagrams.push_back(*script.strayFirst);
        // A missing or unreadable "i" counts as -1, so it doesn't match a chunk number from 0 up.
        const bool errHere = request.address == QLatin1String("/zelk/part") && script.errAtChunk
            && request.object().value_or(QJsonObject()).value("i").toInteger(-1) == *script.errAtChunk;
        // The first choice that applies wins: ERR, raw bytes, scripted text, then the fixture. The
        // earlier ones skip answer altogether, so a scripted dialog reply neither records a press
        // nor moves on to the next dialog.
        if (errHere)
            reply.datagrams.push_back(libloReply(request.address, "ERR no such chunk"));
        else if (script.raw)
            reply.datagrams.push_back(*script.raw);
        else if (script.text)
            reply.datagrams.push_back(libloReply(request.address, script.text->toUtf8()));
        else
            reply.datagrams.push_back(libloReply(request.address, answer(request)));
        pending.push_back(reply);
        // Sends a reply without delay or hold at once instead of on the loop's next turn.
        sendDue();
    }

    // Text up to the limit goes out whole. With 60000, a text of 130000 bytes becomes parts of
    // 60000, 60000 and 10000, and the reply only names the count, 3, and the kind.
    QByteArray chunked(const QString& kind, const QByteArray& text)
    {
        if (text.size() <= chunkSize)
            return text;
        std::vector<QByteArray>& parts = chunks[kind];
        // One set is kept per kind, so a new long reply replaces the parts of the one before it.
        parts.clear();
        for (qsizetype at = 0; at < text.size(); at += chunkSize)
            parts.push_back(text.mid(at, chunkSize));
        return compact(QJsonObject { { "chunked", qint64(parts.size()) }, { "kind", kind } });
    }

    // Compares the numbers exactly, so a request has to carry the same values as the fixture. An
    // unknown lane gives an empty array, not an error.
    QJsonArray laneOf(double t, double e) const
    {
        for (const QJsonValue& entry : fixture.value(QLatin1String("lanes")).toArray()) {
            const QJsonObject o = entry.toObject();
            if (o.value("t").toDouble() == t && o.value("e").toDouble() == e)
                return o.value("sections").toArray();
        }
        return {};
    }

    QByteArray answer(const Request& request)
    {
        const QString& a = request.address;
        const QJsonObject payload = request.object().value_or(QJsonObject());
        if (a == QLatin1String("/zelk/ping"))
            return ping.toUtf8();
        if (a == QLatin1String("/zelk/scene"))
            return chunked(QStringLiteral("scene"), compact(scene));
        if (a == QLatin1String("/zelk/sections"))
            return chunked(QStringLiteral("sections"), compact(laneOf(payload.value("t").toDouble(), payload.value("e").toDouble())));
        if (a == QLatin1String("/zelk/lanes")) {
            // One entry per span in the order asked, empty where no lane matches, so the caller
            // can pair them by position.
            QJsonArray lanes;
            for (const QJsonValue& span : payload.value("spans").toArray())
                lanes.append(laneOf(span.toArray().at(0).toDouble(), span.toArray().at(1).toDouble()));
            return chunked(QStringLiteral("lanes"), compact(lanes));
        }
        if (a == QLatin1String("/zelk/track")) {
            // The two defaults differ, so a request without an index can't match a track without
            // "i".
            const int64_t index = payload.value("index").toInteger(-1);
            for (const QJsonValue& entry : scene.value(QLatin1String("tracks")).toArray()) {
                QJsonObject track = entry.toObject();
                if (track.value("i").toInteger(-2) != index)
                    continue;
                // Removed from a copy; the scene keeps them.
                for (const char* songMember : { "p", "loc", "aup" })
                    track.remove(QLatin1String(songMember));
                return compact(track);
            }
            return "no track " + QByteArray::number(qlonglong(index));
        }
        if (a == QLatin1String("/zelk/return")) {
            const int64_t index = payload.value("index").toInteger(-1);
            for (const QJsonValue& entry : scene.value(QLatin1String("returns")).toArray())
                if (entry.toObject().value("i").toInteger(-2) == index)
                    return compact(entry.toObject());
            return "no return " + QByteArray::number(qlonglong(index));
        }
        if (a == QLatin1String("/zelk/song")) {
            for (const QJsonValue& entry : scene.value(QLatin1String("songs")).toArray())
                if (entry.toObject().value("t").toDouble() == payload.value("t").toDouble())
                    return compact(entry.toObject());
            return "no song there";
        }
        if (a == QLatin1String("/zelk/part")) {
            const int64_t i = payload.value("i").toInteger(-1);
            // An unknown kind creates an empty list here, so the range check below answers it with
            // ERR as well.
            const std::vector<QByteArray>& parts = chunks[payload.value("kind").toString()];
            if (i < 0 || i >= int64_t(parts.size()))
                return "ERR no such chunk";
            return parts.at(size_t(i));
        }
        if (a == QLatin1String("/zelk/songsrc")) {
            const QJsonObject sources = fixture.value(QLatin1String("sources")).toObject();
            const QString group = payload.value("group").toString();
            if (!sources.contains(group))
                return "{}";
            return compact(QJsonObject { { "src", sources.value(group) } });
        }
        if (a == QLatin1String("/zelk/dialog")) {
            if (payload.contains("press"))
                presses.push_back(payload.value("press").toInteger());
            const QJsonArray dialogs = fixture.value(QLatin1String("dialogs")).toArray();
            // The index stops at the last entry: two dialogs answer as 0, 1, 1 and so on. Without
            // dialogs the reply says that none is open, and the subtraction is never reached.
            QJsonObject current = dialogs.isEmpty()
                ? QJsonObject { { "open", 0 } }
                : dialogs.at(qsizetype(std::min<size_t>(dialogIndex, size_t(dialogs.size() - 1)))).toObject();
            // Raised before the "loadsAfter" test, so that number includes the reply being built:
            // 3 loads with the third.
            ++dialogIndex;
            if (payload.contains("press") && fixture.contains(QLatin1String("pressed")))
                current.insert(QStringLiteral("pressed"), fixture.value(QLatin1String("pressed")));
            // Live loads the new set once nothing holds it.
            const bool open = current.value("open").toInteger() >= 1;
            // Replies with "open" 1 and then 0 load on the second. A dialog that was never open
            // triggers nothing by this rule.
            const bool loadsNow = (!open && dialogWasOpen)
                || (fixture.contains(QLatin1String("loadsAfter")) && int64_t(dialogIndex) == fixture.value("loadsAfter").toInteger());
            dialogWasOpen = open;
            if (loadsNow && fixture.contains(QLatin1String("loaded")))
                scene = fixture.value(QLatin1String("loaded")).toObject();
            // Comes after the scene is swapped, so the reply that reports the load already carries
            // the new set's "doc".
            if (scene.contains(QLatin1String("doc")))
                current.insert(QStringLiteral("doc"), scene.value(QLatin1String("doc")));
            return compact(current);
        }
        if (a == QLatin1String("/zelk/undo"))
            return "ok undo";
        return "ok";
    }
};

// The port is left at 0 for the system to choose and then read back, so port() is right as soon as
// the object exists.
FakeBridge::FakeBridge(const QJsonObject& fixture) : d(std::make_unique<Impl>())
{
    d->fixture = fixture;
    d->ping = fixture.value(QLatin1String("ping")).toString(QStringLiteral("Live 12.1.5"));
    d->scene = fixture.value(QLatin1String("scene")).toObject();
    d->fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(d->fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    socklen_t len = sizeof at;
    ::getsockname(d->fd, reinterpret_cast<sockaddr*>(&at), &len);
    m_port = ntohs(at.sin_port);
    // Started last, because the loop reads what is set above. It captures the Impl, which stays
    // alive until the destructor has joined the thread.
    d->thread = std::thread([impl = d.get()] { impl->serve(); });
}

// The loop still uses the socket until it has ended, so closing comes last. Replies still waiting
// are dropped.
FakeBridge::~FakeBridge()
{
    d->stopping = true;
    d->thread.join();
    ::close(d->fd);
}

// A file that can't be opened or parsed gives an empty object, so a mistyped name shows up as a
// bridge without scene or lanes.
QJsonObject FakeBridge::fixture(const QString& name)
{
    QFile file(QStringLiteral(TRESSOM_TEST_FIXTURES "/live/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Replaces the whole script for the address. Replies already queued keep the delay and hold they
// were given.
void FakeBridge::script(const QString& address, const Script& script)
{
    std::lock_guard lock(d->mutex);
    d->scripts[address] = script;
}

void FakeBridge::setPing(const QString& text)
{
    std::lock_guard lock(d->mutex);
    d->ping = text;
}

// Parts cut from an earlier scene stay as they are until the next long scene reply.
void FakeBridge::setScene(const QJsonObject& scene)
{
    std::lock_guard lock(d->mutex);
    d->scene = scene;
}

// Must be above zero, since the cutting loop advances by this amount.
void FakeBridge::setChunkSize(qsizetype bytes)
{
    std::lock_guard lock(d->mutex);
    d->chunkSize = bytes;
}

std::vector<FakeBridge::Request> FakeBridge::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

// Takes no lock itself: requests() locks, and locking a std::mutex twice on one thread is not
// allowed.
std::vector<FakeBridge::Request> FakeBridge::requests(const QString& address) const
{
    std::vector<Request> out;
    for (const Request& r : requests()) {
        if (r.address == address)
            out.push_back(r);
    }
    return out;
}

// Includes requests that got silence or whose reply is still waiting.
int FakeBridge::count(const QString& address) const
{
    return int(requests(address).size());
}

std::vector<int64_t> FakeBridge::presses() const
{
    std::lock_guard lock(d->mutex);
    return d->presses;
}
