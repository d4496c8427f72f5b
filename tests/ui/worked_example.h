#pragma once

#include <string>

#include "random/randomizer.h"

namespace velmora {

// The worked example voice as the library holds it, written out by hand: bank
// "BANK 3", modulator fine detune -3 and AR 40, vibrato delay 100, every field
// the panel shows set, checksum 102 (66H).
inline const std::string kWorkedExampleText =
    "F0 43 76 0 0 2 B 1 2 2 4 5 6 3 5 6 7 8 6 8 3 F 9 4 6 1 7 2 8 5 C 9 3 F 2 8 3 A 1 2 3 4 5 6 7 A 8 B 6 4 0 9 "
    "8 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 66 F7";

// Draws that are all the same number, so that a random voice is known beforehand.
class FixedDraws : public RandomSource {
public:
    explicit FixedDraws(double draw) : draw_(draw) {}
    double draw() override { return draw_; }

private:
    double draw_;
};

}  // namespace velmora
