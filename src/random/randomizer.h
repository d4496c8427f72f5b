#pragma once

#include <cstdint>
#include <functional>
#include <random>

#include "core/panel.h"

namespace velmora {

// Uniform draws r with 0 <= r < 1 for "Randomize and Send".
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual double draw() = 0;
};

// Seeded once, from the system's entropy source, and never again: seeding
// from the clock at every press made two presses in the same tick give the
// same voice.
class SeededSource : public RandomSource {
public:
    SeededSource();
    // A fixed seed, so that a run can be repeated.
    explicit SeededSource(std::uint64_t seed) : engine_(seed) {}
    double draw() override;

private:
    std::mt19937_64 engine_;
};

enum class RandomizeMode { Plain, Optimized };

// Fills the randomized controls of the panel with a random voice, row by row
// in a fixed order, one draw a formula: 35 draws in plain mode, 31 in
// optimized mode. The bank, the "Unknown parameters " group, Check7 and
// Check8 keep their values.
void randomizeVoice(PanelSnapshot& panel, RandomizeMode mode, const std::function<double()>& draw);

}  // namespace velmora
