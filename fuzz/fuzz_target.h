#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// libFuzzer's entry point: one input, whole. libFuzzer's own main calls it
// in the fuzz build; replay_main.cpp calls it for saved inputs in the tests.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace velmora::fuzz {

// A broken property ends the run as a crash, so libFuzzer keeps the input.
inline void requireThat(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", property);
        std::abort();
    }
}

}  // namespace velmora::fuzz
