// The render path allocates nothing: this binary counts every allocation
// made while counting is on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "synth/preview_synth.h"
#include "test_voices.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace velmora::synth::testing {
namespace {

// Counts the allocations of what runs inside it.
class AllocationCount {
public:
    AllocationCount()
    {
        allocations = 0;
        counting = true;
    }
    ~AllocationCount() { counting = false; }
    long count() const { return allocations.load(); }
};

TEST(AllocationTest, TheCountSeesAnAllocation)
{
    AllocationCount count;
    std::vector<int> grown;
    grown.push_back(1);
    EXPECT_EQ(count.count(), 1);
}

TEST(AllocationTest, RenderingAllocatesNothing)
{
    // Every part of the engine at work: eight notes, a note stolen, feedback,
    // vibrato, tremolo, releases, a voice change and the queue.
    const PanelSnapshot busy = with(sinePanel(), {{"HScroll24", 80}, {"HScroll26", 5}, {"Check5", 1},
                                                  {"HScroll27", 6}, {"HScroll28", 3}, {"Check3", 1},
                                                  {"Check4", 1}, {"HScroll20", 8}, {"HScroll12", 30}});
    const SynthVoice voice = synthVoiceFromPanel(busy);
    const SynthVoice changed = synthVoiceFromPanel(with(busy, {{"HScroll4", 3}}));
    PreviewSynth synth(kRate);
    std::vector<float> period(256);

    AllocationCount count;
    synth.setVoice(voice);
    for (int note = 60; note < 69; ++note)
        synth.noteOn(note, 100);
    for (int i = 0; i < 100; ++i) {
        if (i == 40)
            synth.setVoice(changed);
        if (i == 60)
            synth.noteOff(62);
        if (i == 80)
            synth.allNotesOff();
        synth.render(period);
    }
    EXPECT_EQ(count.count(), 0);
}

}  // namespace
}  // namespace velmora::synth::testing
