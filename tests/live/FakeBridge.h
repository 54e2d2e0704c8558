#pragma once
// A stand-in for the bridge inside Live: a UDP socket on 127.0.0.1 (a free port) served by one
// thread that stops with the object. Requests are decoded with liblo and plain replies encoded
// with it, so every round trip crosses an OSC implementation other than ours. It answers from a
// fixture (ping text, scene, section lanes by (t, e), song sources by group, a dialog script),
// records every request, and lets a test script per address: silence, raw bytes, a delay, "ERR"
// at chunk k, a stray datagram before the reply, or a reply held until a later one is sent.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class FakeBridge {
public:
    struct Script {
        bool silent = false;
        // Sent instead of the reply, as they are.
        std::optional<QByteArray> raw;
        // A plain reply with this text instead of the fixture's answer.
        std::optional<QString> text;
        std::chrono::milliseconds delay { 0 };
        // For "/zelk/part": the chunk that answers "ERR".
        std::optional<int64_t> errAtChunk;
        // Sent to the requester just before the reply.
        std::optional<QByteArray> strayFirst;
        // The reply waits until a reply to a later request for this address has gone out.
        std::optional<QString> holdUntil;
    };

    struct Request {
        QString address;
        // The request's first text argument; nothing without one.
        std::optional<QString> payload;
        std::optional<QJsonObject> object() const;
    };

    // The fixture is a JSON object: "ping", "scene", "lanes" ([{"t","e","sections"}]),
    // "sources" (group name -> source path), "dialogs" (the replies to "/zelk/dialog" in
    // turn, the last one repeating), "pressed" (added to the replies to a press), and "loaded":
    // the scene Live has once it has loaded another set, which it does when a dialog reply shows
    // no dialog after one that showed one, or after "loadsAfter" dialog replies. Like the real
    // bridge, a dialog reply carries the scene's "doc" when the scene has one. A track, a return
    // or a song is read alone from the scene; many lanes at once from "lanes".
    explicit FakeBridge(const QJsonObject& fixture);
    // Reads tests/fixtures/live/<name>.json.
    static QJsonObject fixture(const QString& name);
    ~FakeBridge();
    FakeBridge(const FakeBridge&) = delete;
    FakeBridge& operator=(const FakeBridge&) = delete;

    uint16_t port() const { return m_port; }

    void script(const QString& address, const Script& script);
    void setPing(const QString& text);
    void setScene(const QJsonObject& scene);
    // Scene and section replies longer than this go out in "/zelk/part" chunks.
    void setChunkSize(qsizetype bytes);

    std::vector<Request> requests() const;
    std::vector<Request> requests(const QString& address) const;
    int count(const QString& address) const;
    // Buttons pressed through "/zelk/dialog", in order.
    std::vector<int64_t> presses() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    uint16_t m_port = 0;
};

// A local UDP port that nothing listens on.
uint16_t closedPort();
// One OSC message as liblo writes it (only text, int and float arguments).
QByteArray libloMessage(const QString& address, const QString& types, const std::vector<QByteArray>& strings,
    const std::vector<int32_t>& ints = {}, const std::vector<float>& floats = {});
