// The editor's window with Live on, over JACK, as the keyboard (a peer on the
// server) hears a slider swept through 200 steps over 2 s:
//   window_dumps_per_sweep           dumps that arrived;
//   window_final_lag_ms              from the last step to the program change
//                                    after the final panel's dump arriving;
//   window_cpu_percent_during_sweep  the whole process's CPU time (window,
//                                    ports, peer) over wall time.
// Targets: the window's CPU under 10% of one core; window_final_lag_ms at
// most window_final_lag_target_ms, two wire times and two JACK periods, as
// live_send_bench explains. Needs a JACK server:
// scripts/bench-midi starts a private one.

#include <benchmark/benchmark.h>

#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTimer>

#include "core/pack.h"
#include "live_peer.h"
#include "midi/midi_ports.h"
#include "midi/rtmidi_backend.h"
#include "ui/port_control.h"
#include "ui/main_window.h"

namespace {

using namespace velmora::live_bench;

constexpr int kSweepSteps = 200;
constexpr auto kStepInterval = std::chrono::milliseconds(10);

// The attack rate runs 0..63 and back, so every step changes the voice.
int attackAt(int step)
{
    const int phase = step % 126;
    return phase < 63 ? phase : 126 - phase;
}

void windowLiveSweep(benchmark::State& state)
{
    Peer peer;
    auto backend = std::make_shared<velmora::midi::RtMidiBackend>();
    velmora::MainWindow form({.midiBackend = backend});
    velmora::midi::MidiOutput& output = form.ports().output();
    const int listed = [&] {
        const int count = output.deviceCount();
        for (int device = 0; device < count; ++device)
            if (output.deviceName(device).endsWith(QString::fromLatin1(kPeerClient) + QStringLiteral(":in")))
                return device;
        return -1;
    }();
    if (listed < 0) {
        state.SkipWithError("the peer's port is not listed");
        return;
    }
    output.open(listed);
    form.findChild<QComboBox*>(QStringLiteral("combobank"))->setCurrentIndex(2);  // BANK 3: C0 66
    form.setLive(true);
    auto* attack = form.findChild<QScrollBar*>(QStringLiteral("HScroll11"));

    for (auto _ : state) {
        peer.clear();
        QEventLoop loop;
        QTimer slider;
        slider.setTimerType(Qt::PreciseTimer);
        slider.setInterval(kStepInterval);
        int step = 0;
        Clock::time_point lastStep{};
        Bytes finalDump;
        QObject::connect(&slider, &QTimer::timeout, [&] {
            attack->setValue(attackAt(++step));
            if (step == kSweepSteps) {
                lastStep = Clock::now();
                slider.stop();
                velmora::VoiceBuffer voice = form.voiceBuffer();
                velmora::packVoice(form.panel().snapshot(), voice);
                finalDump = velmora::dumpBytes(voice);
                peer.wakeOn(finalDump, loop);
            }
        });
        const TimedRun run = runTimed(slider, loop);

        const std::vector<Peer::Arrival> arrivals = peer.arrivals();
        if (arrivals.empty() || arrivals.back().dump != finalDump) {
            state.SkipWithError("the final panel's dump did not arrive as packed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(kStepInterval * kSweepSteps).count());
        state.counters["window_dumps_per_sweep"] = static_cast<double>(arrivals.size());
        state.counters["window_final_lag_ms"] = milliseconds(arrivals.back().at - lastStep);
        state.counters["window_final_lag_target_ms"] =
            2 * 76 * 10 * 1000.0 / 31250.0 +
            2 * std::chrono::duration<double, std::milli>(output.deliveryQuantum()).count();
        state.counters["window_cpu_percent_during_sweep"] = run.cpuPercent();
    }
}
BENCHMARK(windowLiveSweep)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (qEnvironmentVariableIsEmpty("JACK_DEFAULT_SERVER")) {
        std::fprintf(stderr, "velmora_live_window_bench needs a JACK server: run it through scripts/bench-midi\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
