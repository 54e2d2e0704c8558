#pragma once
// The link to the bridge script inside Live: OSC 1.0 messages over UDP on the local host, one
// request datagram and one reply datagram per call, each call on its own unbound socket. Only
// a datagram from the address and port a call was sent to is its reply; a call reads at most
// `foreignDatagramsPerWait` datagrams from anyone else, then lets the system drop the rest.
// Every failure comes back as nothing; callers decide what that means.
#include "live/LiveScene.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

class OSCClient {
public:
    struct Arg {
        std::variant<int32_t, float, QString> value;

        static Arg integer(int32_t v) { return Arg { v }; }
        static Arg real(float v) { return Arg { v }; }
        static Arg text(const QString& v) { return Arg { v }; }
        friend bool operator==(const Arg&, const Arg&) = default;
    };

    struct Message {
        QString address;
        std::vector<Arg> args;
        friend bool operator==(const Message&, const Message&) = default;
    };

    // How Live's save prompt begins, lower-cased: our reading of Live's English prompt ("Save
    // changes to ... before closing?"). No Live runs here to show it; a prompt in another language
    // is told to the user and never pressed.
    static constexpr const char* savePromptPrefix = "save changes";

    // Live's report of the dialog box it has open.
    struct Dialog {
        int64_t open = 0;
        QString message;
        int64_t buttons = 0;

        // Nothing unless the text is a JSON object with an integral "open".
        static std::optional<Dialog> parse(const std::optional<QString>& reply);
        // Open, and the message begins with "save changes" in any case.
        bool isSavePrompt() const;
        friend bool operator==(const Dialog&, const Dialog&) = default;
    };

    // The reply to a press: the dialog as Live then shows it, and whether the bridge pressed a
    // button (only a "pressed" of true counts; an older bridge never says so).
    struct Press {
        Dialog dialog;
        bool pressed = false;

        static std::optional<Press> parse(const std::optional<QString>& reply);
        friend bool operator==(const Press&, const Press&) = default;
    };

    OSCClient(QString host, uint16_t port, double timeout);

    const QString& host() const { return m_host; }
    uint16_t port() const { return m_port; }
    double timeout() const { return m_timeout; }

    // The receive time-out an exchange waits: whole seconds from one second up, milliseconds
    // below it; zero, negative or NaN waits one second, never forever.
    static std::chrono::milliseconds receiveTimeout(double seconds);

    // A read of a record: the record, or, without one, the bridge's reply when it answered with
    // something else (a refusal, an older bridge's "ERR unknown command"); nothing in `reply`
    // when it did not answer.
    template <class T>
    struct Reading {
        std::optional<T> value;
        std::optional<QString> reply;
        explicit operator bool() const { return value.has_value(); }
    };

    // After this many datagrams from others in one wait, the socket takes only the bridge's: a
    // flood on the local host can no longer fill its buffer and crowd out the reply.
    static constexpr int foreignDatagramsPerWait = 32;

    // What the link has met so far in this process, for looking into a connection.
    struct Diagnostics {
        // Datagrams that reached a call's socket from anyone but the bridge it asked; dropped.
        uint64_t foreignDatagramsDropped = 0;
        // Waits that met more than `foreignDatagramsPerWait` of them.
        uint64_t floodedWaits = 0;
        // Replies from the bridge's address that are no OSC message; logged and taken as none.
        uint64_t undecodableReplies = 0;
    };
    static Diagnostics diagnostics();

    // The ports a bridge may listen on, in the order they are tried.
    static const std::vector<uint16_t>& bridgePorts();

    static QByteArray encode(const QString& address, const std::vector<Arg>& args);
    static std::optional<Message> decode(const QByteArray& bytes);

    // The number right after the first "Live " of a version text ("Live 12.1.5" gives 12).
    static std::optional<int> liveMajorVersion(const QString& text);

    // One request, one reply; nothing on any failure.
    std::optional<Message> exchange(const QString& address, const std::vector<Arg>& args) const;
    // The reply's first text argument; "ok" when it carries none.
    std::optional<QString> request(const QString& address, const std::optional<QString>& payload = std::nullopt) const;
    // A JSON reply, joined from its chunks when the bridge splits it.
    std::optional<QString> requestJSON(const QString& address, const std::optional<QJsonObject>& payload = std::nullopt) const;

    // The bridge's commands.
    std::optional<QString> ping() const;
    std::optional<LiveScene> scene() const;
    std::optional<std::vector<LiveSectionInfo>> sections(double t, double e) const;
    Reading<std::vector<LiveSectionInfo>> readSections(double t, double e) const;
    // The lanes of many song regions in one read, in the order asked (a bridge of version 11 on).
    using Span = std::pair<double, double>;
    Reading<std::vector<std::vector<LiveSectionInfo>>> readLanes(const std::vector<Span>& spans) const;
    // One object as the scene reports it (a bridge of version 11 on); a group track comes without
    // its song's pitch, locator and method.
    Reading<LiveTrackInfo> readTrack(int64_t index) const;
    Reading<LiveReturnInfo> readReturn(int64_t index) const;
    Reading<LiveSongInfo> readSong(double t, double e, int64_t gi) const;
    std::optional<QString> setKey(const QString& group, int64_t audioPitch, int64_t midiShift, const QString& method,
        const std::optional<QString>& keyAbsolute, std::optional<double> bpm, const std::optional<QString>& title,
        double t, double e) const;
    // The source path of a song's material; nothing unless "src" is a non-empty text.
    std::optional<QString> songSource(const QString& group, std::optional<double> t, std::optional<double> e) const;
    std::optional<QString> setMethod(const QString& group, const QString& method, int64_t semitone, std::optional<double> bpm) const;
    std::optional<QString> setSection(double s, const QString& name) const;
    std::optional<QString> setSongName(double t, double e, const QString& name, const QString& old, int64_t gi,
        const std::optional<QString>& suffix) const;

    struct CalloutItem {
        double end = 0;
        QString to;
    };
    std::optional<QString> guideCallouts(double bar, const QStringList& labels, const std::vector<CalloutItem>& items) const;
    std::optional<QString> undo() const;
    std::optional<QString> setTrack(int64_t index, const std::optional<QString>& name, std::optional<bool> mute,
        std::optional<double> volume, std::optional<double> db) const;
    std::optional<QString> setReturn(int64_t index, const QString& name) const;
    std::optional<QString> addReturn(const std::optional<QString>& name) const;
    std::optional<QString> deleteReturn(int64_t index) const;
    std::optional<QString> setSend(int64_t trackIndex, int64_t returnIndex, double value) const;
    std::optional<Dialog> dialog() const;
    std::optional<Press> pressDialogButton(int64_t button) const;

private:
    QString m_host;
    uint16_t m_port;
    double m_timeout;
};

// The time-outs the callers of each command use, in seconds.
namespace BridgeTimeouts {
inline constexpr double ping = 1.2;
inline constexpr double songSource = 2.0;
inline constexpr double command = 8.0;
} // namespace BridgeTimeouts
