// A burst of short messages waiting at once: the window drains them in one
// event, stores what the library can hold and counts the rest as dropped.
// Target: the drain of 10,000 messages takes under 50 ms.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "midi/loopback_backend.h"
#include "midi/midi_ports.h"
#include "editor/library_model.h"
#include "ui/port_control.h"
#include "ui/main_window.h"

namespace {

using velmora::MainWindow;
namespace midi = velmora::midi;

void receiveBurst(benchmark::State& state)
{
    const auto burst = static_cast<int>(state.range(0));
    auto backend = std::make_shared<midi::LoopbackBackend>(std::vector<std::string>{"PSS-680"},
                                                           std::vector<std::string>{});
    for (auto _ : state) {
        state.PauseTiming();
        MainWindow form({.midiBackend = backend});
        form.show();
        midi::MidiInput& input = form.ports().input();
        input.open(0);
        form.receiveSysex();
        // The whole burst waits in the queue before the window hears of it.
        input.blockSignals(true);
        for (int i = 0; i < burst; ++i)
            backend->deliver("PSS-680", {0x90, static_cast<std::uint8_t>(i & 0x7F), 0x40});
        while (input.waiting() < burst)
            QCoreApplication::processEvents();
        input.blockSignals(false);
        state.ResumeTiming();

        emit input.MessageReceived();
        while (input.waiting() > 0)
            QCoreApplication::processEvents();

        state.PauseTiming();
        if (form.library().count() != velmora::LibraryModel::kCapacity)
            state.SkipWithError("the burst did not fill the library");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(receiveBurst)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
