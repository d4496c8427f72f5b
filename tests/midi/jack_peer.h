#pragma once

#include <RtMidi.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QTest>

#include "midi/midi_backend.h"
#include "midi/midi_ports.h"

// These tests run beside the private JACK server that scripts/with-jack starts
// and names; run without one (a bare ctest), they are skipped, never failed.
#define SKIP_WITHOUT_JACK_SERVER()                                                      \
    do {                                                                                \
        if (qEnvironmentVariableIsEmpty("JACK_DEFAULT_SERVER"))                         \
            GTEST_SKIP() << "needs a JACK server: run it through scripts/with-jack (./test does)"; \
    } while (false)

namespace velmora::midi {

inline QByteArray qbytes(const Bytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// Opens `port` on the device its list names `name`; false when none is named so.
inline bool openDevice(MidiPort& port, const std::string& name)
{
    const int count = port.deviceCount();
    const int first = qobject_cast<MidiOutput*>(&port) != nullptr ? -1 : 0;
    for (int id = first; id < count; ++id) {
        if (port.deviceName(id).toStdString() == name) {
            port.open(id);
            return true;
        }
    }
    return false;
}

// Another program on the JACK server, played by bare RtMidi ports: a client
// NAME with an input "in" and a client NAME-src with an output "out".
class JackPeer {
public:
    explicit JackPeer(const std::string& clientName) : name_(clientName)
    {
        input_.ignoreTypes(false, false, false);
        input_.setCallback(&JackPeer::received, this);
        input_.openVirtualPort("in");
        output_.openVirtualPort("out");
    }

    // Names as the ports list them.
    std::string inputName() const { return "[JACK] " + name_ + ":in"; }
    std::string outputName() const { return "[JACK] " + outputPort(); }
    // The full JACK name of the peer's output.
    std::string outputPort() const { return name_ + "-src:out"; }

    void send(const Bytes& message) { output_.sendMessage(message.data(), message.size()); }

    // Connects the peer's input to the port of that full JACK name. JACK's
    // own jack_connect does it, so the input stays open: closing and
    // reopening an RtMidi JACK port while events arrive raced with its thread.
    void listenTo(const std::string& fullName)
    {
        const int status = QProcess::execute(QStringLiteral("jack_connect"),
                                             {QString::fromStdString(fullName), QString::fromStdString(name_ + ":in")});
        if (status != 0)
            throw std::runtime_error("no JACK port " + fullName);
    }

    std::vector<Bytes> receivedMessages() const
    {
        const std::lock_guard lock(mutex_);
        return received_;
    }

    // What the peer has received once it holds `count` messages, or after ten
    // seconds; the caller's events are handled meanwhile.
    std::vector<Bytes> receivedSoon(std::size_t count) const
    {
        (void)QTest::qWaitFor([&] { return receivedMessages().size() >= count; }, 10000);
        return receivedMessages();
    }

private:
    static void received(double, std::vector<unsigned char>* message, void* self)
    {
        auto* peer = static_cast<JackPeer*>(self);
        const std::lock_guard lock(peer->mutex_);
        peer->received_.emplace_back(message->begin(), message->end());
    }

    std::string name_;
    RtMidiIn input_{RtMidi::UNIX_JACK, name_};
    RtMidiOut output_{RtMidi::UNIX_JACK, name_ + "-src"};
    mutable std::mutex mutex_;
    std::vector<Bytes> received_;
};

}  // namespace velmora::midi
