// Live sending over JACK, as the keyboard (a peer on the server) hears it:
//   change_to_last_byte_ms  one change on an idle line, from submit() to the
//                           program change's arrival (median);
//   floor_ms                the same bytes sent by bare RtMidi to the same peer (median);
//   cable_target_ms         what a MIDI cable allows: the dump and its program change
//                           (76 bytes, 24.32 ms at 31,250 baud) plus one JACK period;
//   change_over_cable_target  change_to_last_byte_ms over cable_target_ms;
//   dumps_per_sweep         dumps that arrived for 200 slider steps over 2 s;
//   final_lag_ms            from the sweep's last step to its dump's program change arriving;
//   cpu_percent_during_sweep  process CPU time over wall time, sweep start to that arrival.
// Targets: change_over_cable_target at most 1. (Bare RtMidi writes both
// messages into one period at once, faster than a cable carries them, so
// floor_ms is shown for comparison only: paced at the cable, a change cannot
// arrive sooner than the cable carries it.) dumps_per_sweep from
// 28 to 83 (what a 31,250-baud cable carries in 2 s); final_lag_ms at most
// final_lag_target_ms: the last change may wait for the dump before it to
// leave (a wire time), then takes its own (another), and the output places
// messages at period starts and keeps a period after a sysex, so that a cycle
// missed under load cannot bring two dumps closer than the cable carries
// them (two periods): two wire times and two periods, 59.3 ms at 256 frames
// and 48 kHz (it was stated as 49, two wire times, which no output paced by
// periods can hold); CPU under 10%. Needs a JACK server: scripts/bench-midi
// starts a private one.
#include <RtMidi.h>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "live_peer.h"
#include "midi/live_sender.h"
#include "midi/midi_ports.h"
#include "midi/rtmidi_backend.h"

namespace {

using namespace velmora::live_bench;
namespace midi = velmora::midi;

constexpr int kIdleRounds = 200;
constexpr int kSweepSteps = 200;
constexpr auto kStepInterval = std::chrono::milliseconds(10);

// The dump of slider step `step`: 72 bytes that tell the step.
Bytes stepDump(int step)
{
    Bytes dump(72, 0x11);
    const Bytes head{0xF0, 0x43, 0x76, 0x00, static_cast<std::uint8_t>(step & 0x7F),
                     static_cast<std::uint8_t>(step >> 7)};
    std::copy(head.begin(), head.end(), dump.begin());
    dump.back() = 0xF7;
    return dump;
}

QByteArray qbytes(const Bytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Sends of one change on an idle line, timed to the program change's arrival.
// A random pause first spreads the sends over JACK's 5.3 ms period, and lets
// the line free after the change before.
template <typename Send>
std::vector<double> idleChanges(Peer& peer, Send send)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause(30000, 36000);
    std::vector<double> times;
    for (int round = 0; round < kIdleRounds; ++round) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        QCoreApplication::processEvents();
        const std::size_t before = peer.count();
        const Clock::time_point start = Clock::now();
        send(round);
        if (const std::optional<Clock::time_point> arrival = peer.nextArrival(before))
            times.push_back(milliseconds(*arrival - start));
        QCoreApplication::processEvents();  // the output's answer
    }
    return times;
}

struct Sweep {
    int dumps = 0;
    double finalLagMs = 0;
    double cpuPercent = 0;
    bool lastDumpWhole = false;
};

// 200 slider steps, 10 ms apart, each submitted as the window would.
Sweep sweep(Peer& peer, midi::LiveSender& sender)
{
    peer.clear();
    QEventLoop loop;
    const Bytes lastDump = stepDump(kSweepSteps - 1);
    peer.wakeOn(lastDump, loop);
    QTimer slider;
    slider.setTimerType(Qt::PreciseTimer);
    slider.setInterval(kStepInterval);
    int step = 0;
    Clock::time_point lastStep{};
    QObject::connect(&slider, &QTimer::timeout, [&] {
        sender.submit(qbytes(stepDump(step)), qbytes(kProgramChange));
        if (++step == kSweepSteps) {
            lastStep = Clock::now();
            slider.stop();
        }
    });
    const TimedRun run = runTimed(slider, loop);

    const std::vector<Peer::Arrival> arrivals = peer.arrivals();
    Sweep result;
    result.dumps = static_cast<int>(arrivals.size());
    result.lastDumpWhole = !arrivals.empty() && arrivals.back().dump == lastDump;
    if (result.lastDumpWhole)
        result.finalLagMs = milliseconds(arrivals.back().at - lastStep);
    result.cpuPercent = run.cpuPercent();
    return result;
}

std::unique_ptr<RtMidiOut> bareOutputTo(const std::string& port)
{
    auto bare = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "live-bench-bare");
    for (unsigned i = 0; i < bare->getPortCount(); ++i)
        if (bare->getPortName(i) == port)
            bare->openPort(i, "out");
    return bare;
}

void liveSend(benchmark::State& state)
{
    Peer peer;
    auto backend = std::make_shared<midi::RtMidiBackend>();
    midi::MidiOutput output(backend, QStringLiteral("MIDIOutput1"));
    const std::vector<std::string> outputs = backend->outputNames();
    const auto listed = std::find(outputs.begin(), outputs.end(), std::string("[JACK] ") + kPeerClient + ":in");
    if (listed == outputs.end()) {
        state.SkipWithError("the peer's port is not listed");
        return;
    }
    output.deviceCount();
    output.open(static_cast<int>(listed - outputs.begin()));
    midi::LiveSender sender(output);
    // The window stops the output after each send; so does the bench.
    QObject::connect(&output, &midi::MidiOutput::OutputDone, &output, [&output] { output.stop(); });

    for (auto _ : state) {
        const std::vector<double> live = idleChanges(peer, [&](int round) {
            sender.submit(qbytes(stepDump(round)), qbytes(kProgramChange));
        });
        const std::vector<double> bare = [&] {
            std::unique_ptr<RtMidiOut> port = bareOutputTo(std::string(kPeerClient) + ":in");
            return idleChanges(peer, [&](int round) {
                const Bytes dump = stepDump(round);
                port->sendMessage(dump.data(), dump.size());
                port->sendMessage(kProgramChange.data(), kProgramChange.size());
            });
        }();
        if (live.size() < kIdleRounds / 2 || bare.size() < kIdleRounds / 2) {
            state.SkipWithError("too few changes arrived");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QCoreApplication::processEvents();
        const Sweep swept = sweep(peer, sender);
        if (!swept.lastDumpWhole) {
            state.SkipWithError("the sweep's last dump did not arrive as sent");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(kStepInterval * kSweepSteps).count());
        state.counters["change_to_last_byte_ms"] = median(live);
        state.counters["floor_ms"] = median(bare);
        // Ten bits a byte at 31,250 baud, and the period the output waits for.
        const double cableTargetMs =
            76 * 10 * 1000.0 / 31250.0 + std::chrono::duration<double, std::milli>(output.deliveryQuantum()).count();
        state.counters["cable_target_ms"] = cableTargetMs;
        state.counters["change_over_cable_target"] = median(live) / cableTargetMs;
        state.counters["dumps_per_sweep"] = swept.dumps;
        state.counters["final_lag_ms"] = swept.finalLagMs;
        state.counters["final_lag_target_ms"] =
            2 * 76 * 10 * 1000.0 / 31250.0 + 2 * std::chrono::duration<double, std::milli>(output.deliveryQuantum()).count();
        state.counters["cpu_percent_during_sweep"] = swept.cpuPercent;
    }
}
BENCHMARK(liveSend)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsEmpty("JACK_DEFAULT_SERVER")) {
        std::fprintf(stderr, "velmora_live_send_bench needs a JACK server: run it through scripts/bench-midi\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
