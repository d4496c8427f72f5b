#include "randomizer.h"

#include <cmath>

namespace velmora {
namespace {

// The formulas work on real numbers and take the whole part at the end.
int wholePart(double x)
{
    return static_cast<int>(std::floor(x));
}

class VoiceDice {
public:
    VoiceDice(PanelSnapshot& panel, const std::function<double()>& draw) : panel_(panel), draw_(draw) {}

    // Every whole number from the slider's Min to its Max, alike.
    void fullRange(SliderId slider) { set(slider, wholePart((max(slider) - min(slider) + 1) * draw_() + min(slider))); }

    // Half the range: for 0 to 15 that is 0 to 7, and 8 half as often.
    void halvedRange(SliderId slider)
    {
        set(slider, wholePart((max(slider) / 2.0 - min(slider) + 1) * draw_() + min(slider)));
    }

    // Releases of 7 and up, so an optimized voice never cuts off short.
    void releaseFloor(SliderId slider) { set(slider, wholePart((max(slider) - 6) * draw_() + 7)); }

    // An attack rate of 0 would make no sound at all.
    void fullRangeNeverZero(SliderId slider)
    {
        fullRange(slider);
        if (panel_.sliders[slider] == 0)
            set(slider, 1);
    }

    void fixed(SliderId slider, int value) { set(slider, value); }

    void coin(CheckId check) { panel_.checks[check] = static_cast<std::int16_t>(wholePart(2 * draw_())); }
    void clear(CheckId check) { panel_.checks[check] = 0; }

    // One of the four waves, or the empty text when 4r rounds to 4.
    void wavePick(ComboIndex combo)
    {
        const auto item = static_cast<std::size_t>(std::nearbyint(4 * draw_()));  // halves go to the even neighbour
        panel_.combos[combo] = item < kWaveItems.size() ? std::string(kWaveItems[item]) : std::string();
    }

    void fillEmptyWave(ComboIndex combo)
    {
        if (panel_.combos[combo].empty())
            panel_.combos[combo] = std::string(kWaveItems[1]);
    }

private:
    // The range of a slider, as the panel's table gives it.
    static const ControlSpec& slider(SliderId n)
    {
        static const auto sliders = [] {
            std::array<const ControlSpec*, 38> byNumber{};
            for (const ControlSpec& spec : panelControls()) {
                if (spec.kind == ControlKind::Slider)
                    byNumber.at(spec.index) = &spec;
            }
            return byNumber;
        }();
        return *sliders.at(n);
    }
    static double min(SliderId n) { return slider(n).min; }
    static double max(SliderId n) { return slider(n).max; }
    void set(SliderId n, int value) { panel_.sliders[n] = static_cast<std::int16_t>(value); }

    PanelSnapshot& panel_;
    const std::function<double()>& draw_;
};

}  // namespace

SeededSource::SeededSource()
{
    std::random_device entropy;
    std::seed_seq seed{entropy(), entropy(), entropy(), entropy(), entropy(), entropy(), entropy(), entropy()};
    engine_.seed(seed);
}

double SeededSource::draw()
{
    // generate_canonical may round up to 1 on rare draws; a draw stays below 1.
    const double r = std::generate_canonical<double, 53>(engine_);
    return r < 1.0 ? r : std::nextafter(1.0, 0.0);
}

void randomizeVoice(PanelSnapshot& panel, RandomizeMode mode, const std::function<double()>& draw)
{
    const bool optimized = mode == RandomizeMode::Optimized;
    VoiceDice dice(panel, draw);

    dice.fixed(kCarrierTotalLevel, 90);
    dice.fullRange(kModulatorFineDetune);
    optimized ? dice.fixed(kCarrierFineDetune, 0) : dice.fullRange(kCarrierFineDetune);
    optimized ? dice.halvedRange(kModulatorFrequencyMultiple) : dice.fullRange(kModulatorFrequencyMultiple);
    optimized ? dice.halvedRange(kCarrierFrequencyMultiple) : dice.fullRange(kCarrierFrequencyMultiple);
    dice.fullRange(kModulatorLevelKeyScalingHigh);
    optimized ? dice.fixed(kCarrierLevelKeyScalingHigh, 0) : dice.fullRange(kCarrierLevelKeyScalingHigh);
    dice.fullRange(kModulatorLevelKeyScalingLow);
    optimized ? dice.fixed(kCarrierLevelKeyScalingLow, 0) : dice.fullRange(kCarrierLevelKeyScalingLow);
    dice.fullRange(kModulatorRateKeyScaling);
    dice.fullRange(kCarrierRateKeyScaling);
    dice.fullRangeNeverZero(kModulatorAttackRate);
    dice.fullRangeNeverZero(kCarrierAttackRate);
    for (const SliderId rateOrLevel : {kModulatorFirstDecayRate, kCarrierFirstDecayRate, kModulatorSecondDecayRate,
                                        kCarrierSecondDecayRate, kModulatorFirstDecayLevel, kCarrierFirstDecayLevel})
        dice.fullRange(rateOrLevel);
    optimized ? dice.releaseFloor(kModulatorReleaseRate) : dice.fullRange(kModulatorReleaseRate);
    optimized ? dice.releaseFloor(kCarrierReleaseRate) : dice.fullRange(kCarrierReleaseRate);
    for (const SliderId slider : {kModulatorSustainReleaseRate, kCarrierSustainReleaseRate, kVibratoDelay,
                                  kModulatorTotalLevel, kModulatorFeedback, kPitchModulationSensitivity,
                                  kAmplitudeModulationSensitivity})
        dice.fullRange(slider);
    dice.coin(kModulatorCoarseDetune);
    optimized ? dice.clear(kCarrierCoarseDetune) : dice.coin(kCarrierCoarseDetune);
    for (const CheckId check : {kModulatorAmplitudeModulation, kCarrierAmplitudeModulation, kVibrato, kSustain})
        dice.coin(check);
    dice.wavePick(kModulatorWaveCombo);
    dice.wavePick(kCarrierWaveCombo);
    dice.fillEmptyWave(kModulatorWaveCombo);
    dice.fillEmptyWave(kCarrierWaveCombo);
}

}  // namespace velmora
