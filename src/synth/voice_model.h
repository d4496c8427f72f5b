#pragma once

#include <array>
#include <span>
#include <string_view>

#include "core/panel.h"

namespace velmora::synth {

enum OperatorIndex { kModulator = 0, kCarrier = 1 };
inline constexpr int kOperatorCount = 2;

// The four wave lists of the panel, in the order of its combo boxes.
enum class Wave { Sine = 0, SquaredSine = 1, HalfSine = 2, SquaredHalfSine = 3 };
inline constexpr int kWaveCount = 4;

// One operator as the panel sets it, in the panel's own numbers; what each
// number does to the sound is said in synthParameters().
struct OperatorParams {
    int fineDetune = 0;           // -7..7
    int coarseDetune = 0;         // 0 or 1
    int multiple = 1;             // 0..15, 0 meaning one half
    int level = 0;                // 0 silent .. 99 loudest
    int wave = 0;                 // a Wave
    int attackRate = 63;          // 0..63, as the other three rates below
    int decay1Rate = 0;
    int decay1Level = 0;
    int decay2Rate = 0;
    int releaseRate = 15;         // 0..15
    int sustainReleaseRate = 15;  // 0..15
    int rateKeyScaling = 0;       // 0..4
    int levelScalingHigh = 0;     // 0..15
    int levelScalingLow = 0;      // 0..15
    int amplitudeModulation = 0;  // 0 or 1: follows the tremolo
};

// A whole voice: what the engine plays.
struct SynthVoice {
    std::array<OperatorParams, kOperatorCount> operators{};
    int feedback = 0;                 // 0..7
    int vibrato = 0;                  // 0 or 1
    int vibratoDelay = 0;             // 0..127
    int pitchModulationSensitivity = 0;  // 0..7
    int amplitudeModulationSensitivity = 0;  // 0..3: the two bits the dump carries
    int sustain = 0;                  // 0 or 1

    bool operator==(const SynthVoice&) const = default;
};

// One row of the table of parameters: the panel's control (one per operator
// for an operator's parameter, else the first alone), where its value goes
// (nothing for a parameter the engine ignores), what it does to the sound and
// which published behaviour of Yamaha's FM chips its curve follows.
struct SynthParameter {
    std::array<std::string_view, kOperatorCount> controls;
    void (*apply)(SynthVoice& voice, int operatorIndex, int value);
    std::string_view effect;
    std::string_view modelledOn;
};

std::span<const SynthParameter> synthParameters();

// The voice a panel holds, read by walking synthParameters(). A wave box
// still showing "Form" plays a sine.
SynthVoice synthVoiceFromPanel(const PanelSnapshot& panel);

}  // namespace velmora::synth
