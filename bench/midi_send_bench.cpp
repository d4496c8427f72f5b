// How long a voice send (72-byte dump, then C0 66) takes from the send to the
// program change's arrival at another program's input over JACK: through the
// port objects (their typed send), and through a bare RtMidi port sending the same
// bytes, side by side in one run on one server. Needs a JACK server; run it
// through scripts/bench-midi, which starts a private one.
#include <RtMidi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "midi/midi_ports.h"
#include "midi/rtmidi_backend.h"

namespace {

using Clock = std::chrono::steady_clock;
using velmora::midi::Bytes;

constexpr int kRounds = 300;
constexpr double kTargetMs = 1.0;

Bytes voiceDump()
{
    Bytes dump(72, 0x01);
    dump.front() = 0xF0;
    dump.back() = 0xF7;
    return dump;
}

// The receiving program: notes when the program change arrives.
class Receiver {
public:
    Receiver()
    {
        input_.ignoreTypes(false, false, false);
        input_.setCallback(&Receiver::received, this);
        input_.openVirtualPort("in");
    }
    void expect() { arrived_ = false; }
    // The arrival time, once the program change is in; waits at most a second.
    Clock::time_point wait() const
    {
        const auto limit = Clock::now() + std::chrono::seconds(1);
        while (!arrived_ && Clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return at_;
    }
    bool arrived() const { return arrived_; }

private:
    static void received(double, std::vector<unsigned char>* message, void* self)
    {
        auto* receiver = static_cast<Receiver*>(self);
        if (message->size() == 2 && (*message)[0] == 0xC0) {
            receiver->at_ = Clock::now();
            receiver->arrived_ = true;
        }
    }

    RtMidiIn input_{RtMidi::UNIX_JACK, "bench-peer"};
    std::atomic<bool> arrived_{false};
    Clock::time_point at_{};
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile90(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() * 9 / 10];
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsEmpty("JACK_DEFAULT_SERVER")) {
        std::fprintf(stderr, "velmora_midi_bench needs a JACK server: run it through scripts/bench-midi\n");
        return 1;
    }
    Receiver receiver;

    auto backend = std::make_shared<velmora::midi::RtMidiBackend>();
    velmora::midi::MidiOutput port(backend, QStringLiteral("MIDIOutput1"));
    const std::vector<std::string> outputs = backend->outputNames();
    const auto peer = std::find(outputs.begin(), outputs.end(), "[JACK] bench-peer:in");
    if (peer == outputs.end()) {
        std::fprintf(stderr, "the receiving port is not listed\n");
        return 1;
    }
    port.deviceCount();
    port.open(static_cast<int>(peer - outputs.begin()));

    RtMidiOut bare(RtMidi::UNIX_JACK, "bench-bare");
    for (unsigned i = 0; i < bare.getPortCount(); ++i)
        if (bare.getPortName(i) == "bench-peer:in")
            bare.openPort(i, "out");

    Bytes voice = voiceDump();
    const Bytes programChange{0xC0, 0x66};
    Bytes prepared = voice;
    prepared.insert(prepared.end(), programChange.begin(), programChange.end());
    const QByteArray preparedBytes(reinterpret_cast<const char*>(prepared.data()),
                                   static_cast<qsizetype>(prepared.size()));

    // The JACK period is 5.3 ms; a random pause before each send spreads the
    // sends over it, so both ways meet the cycle alike.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause(0, 6000);
    std::vector<double> throughPorts, throughBareRtMidi;
    for (int round = 0; round < kRounds; ++round) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        receiver.expect();
        const Clock::time_point portSend = Clock::now();
        port.send(preparedBytes);
        const Clock::time_point portArrival = receiver.wait();
        if (receiver.arrived())
            throughPorts.push_back(millisecondsBetween(portSend, portArrival));
        QCoreApplication::processEvents();  // OutputDone
        port.stop();

        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        receiver.expect();
        const Clock::time_point bareSend = Clock::now();
        bare.sendMessage(voice.data(), voice.size());
        bare.sendMessage(programChange.data(), programChange.size());
        const Clock::time_point bareArrival = receiver.wait();
        if (receiver.arrived())
            throughBareRtMidi.push_back(millisecondsBetween(bareSend, bareArrival));
    }
    if (throughPorts.size() < kRounds / 2 || throughBareRtMidi.size() < kRounds / 2) {
        std::fprintf(stderr, "too few sends arrived: %zu through the ports, %zu bare\n", throughPorts.size(),
                     throughBareRtMidi.size());
        return 1;
    }

    const double added = median(throughPorts) - median(throughBareRtMidi);
    std::printf("Voice send (72 + 2 bytes) to the program change's arrival over JACK, %d rounds:\n", kRounds);
    std::printf("  through the port objects: median %.3f ms, 90%% %.3f ms (%zu arrived)\n", median(throughPorts),
                percentile90(throughPorts), throughPorts.size());
    std::printf("  through bare RtMidi:      median %.3f ms, 90%% %.3f ms (%zu arrived)\n",
                median(throughBareRtMidi), percentile90(throughBareRtMidi), throughBareRtMidi.size());
    std::printf("  the port objects add:     %.3f ms (target: at most %.1f ms) %s\n", added, kTargetMs,
                added <= kTargetMs ? "met" : "MISSED");
    return 0;
}
