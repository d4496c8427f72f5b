#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "core/pack.h"
#include "core/panel.h"
#include "core/unpack.h"
#include "core/voice_buffer.h"

namespace velmora {
namespace {

// A panel with every control away from its start-up value, so that every
// slot and every combo box has real work to do.
PanelSnapshot busyPanel()
{
    PanelSnapshot panel;
    int position = 0;
    for (const ControlSpec& control : panelControls()) {
        const int value = control.min + (7 * position++ + 3) % (control.max - control.min + 1);
        if (control.kind == ControlKind::ComboBox)
            textOf(panel, control) = std::string(control.items[value]);
        else
            numberOf(panel, control) = static_cast<std::int16_t>(value);
    }
    return panel;
}

// Panel to dump text and back, as a user's edit followed by a click on the
// library entry does it.
void editCycle(benchmark::State& state)
{
    const PanelSnapshot panel = busyPanel();
    VoiceBuffer voice{};
    TokenBuffer tokens;
    for (auto _ : state) {
        packVoice(panel, voice);
        const std::string text = dumpHexText(voice);
        DecodedVoice decoded = decodeLibraryText(text, tokens, voice);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(editCycle);

void pack(benchmark::State& state)
{
    const PanelSnapshot panel = busyPanel();
    VoiceBuffer voice{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(packVoice(panel, voice));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(pack);

void decode(benchmark::State& state)
{
    VoiceBuffer voice{};
    packVoice(busyPanel(), voice);
    const std::string text = dumpHexText(voice);
    TokenBuffer tokens;
    for (auto _ : state) {
        DecodedVoice decoded = decodeLibraryText(text, tokens, voice);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(decode);

}  // namespace
}  // namespace velmora
