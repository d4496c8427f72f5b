/*
 * Turns samples at kMatchRate into a SoundPicture and compares pictures. For each layer spec,
 * frames a hop apart are shaped by a Hann window, passed two at a time through one power-spectrum
 * call, and their bin powers are summed into log-spaced bands in decibels. Each thread's plans
 * hold the windows, band bin ranges and work buffers, built once and reused by every pictureOf
 * call on that thread. SoundMeasure sets a candidate's level to the target's by whole-sound
 * energy, then averages the per-cell decibel differences of each layer.
 */
#include "sound_measure.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "synth/fft.h"

namespace velmora::match {

namespace {

// One resolution of the picture: its frame, its step, and its bands.
struct LayerSpec {
    std::size_t frameSize;
    std::size_t hop;
    double bandsPerOctave;
    double lowHz;
    double highHz;
    double weight;  // its share of the distance
};

// The two weights add to 1, so each layer's mean difference counts equally.
constexpr std::array kLayers{
    LayerSpec{2048, 512, 12.0, 80.0, 12000.0, 0.5},
    LayerSpec{256, 128, 3.0, 125.0, 12000.0, 0.5},
};

constexpr float kSilentDb = -200.0f;

// The bins each band sums: those whose centre lies in the band, or the
// nearest one when the band is narrower than a bin.
struct BandBins {
    std::size_t first;
    std::size_t last;  // one past
};

struct LayerPlan {
    synth::PowerSpectra spectra;
    std::vector<float> window;
    std::vector<BandBins> bands;
    std::vector<float> frameA, frameB, powerA, powerB;

    explicit LayerPlan(const LayerSpec& spec)
        : spectra(spec.frameSize), window(spec.frameSize), frameA(spec.frameSize), frameB(spec.frameSize),
          powerA(spec.frameSize / 2 + 1), powerB(spec.frameSize / 2 + 1)
    {
        for (std::size_t i = 0; i < spec.frameSize; ++i)
            window[i] = static_cast<float>(
                0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(spec.frameSize))));
        const double binHz = kMatchRate / static_cast<double>(spec.frameSize);
        const double step = std::pow(2.0, 1.0 / spec.bandsPerOctave);
        // The small tolerance keeps the last band that ends at highHz despite rounding in the
        // repeated multiplication.
        for (double low = spec.lowHz; low * step <= spec.highHz * 1.0001; low *= step) {
            const double high = low * step;
            auto first = static_cast<std::size_t>(std::ceil(low / binHz));
            auto last = static_cast<std::size_t>(std::ceil(high / binHz));
            // With a 2048 frame, bins are 15.625 Hz apart: the band 80 to 84.8 Hz has ceil(5.12) =
            // ceil(5.42) = 6, so it takes bin round(82.3 / 15.625) = 5 alone.
            if (last <= first) {
                first = static_cast<std::size_t>(std::lround(std::sqrt(low * high) / binHz));
                last = first + 1;
            }
            // Bands are clipped to the frameSize / 2 + 1 bins the power spectrum has.
            bands.push_back({first, std::min(last, spec.frameSize / 2 + 1)});
        }
    }
};

// Each thread that measures keeps its own plans: they hold the work buffers.
std::array<LayerPlan, kLayers.size()>& plans()
{
    // The plans are built in kLayers order, once for each thread, on its first call.
    thread_local std::array<LayerPlan, kLayers.size()> own{LayerPlan(kLayers[0]), LayerPlan(kLayers[1])};
    return own;
}

void windowedFrame(std::span<const float> samples, std::size_t start, const std::vector<float>& window,
                   std::vector<float>& frame)
{
    // Past the end of the samples, the frame is padded with zeros.
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = start + i < samples.size() ? samples[start + i] * window[i] : 0.0f;
}

void addBands(const LayerPlan& plan, const std::vector<float>& power, SoundPicture::Layer& layer)
{
    for (const BandBins& band : plan.bands) {
        float sum = 0;
        for (std::size_t bin = band.first; bin < band.last; ++bin)
            sum += power[bin];
        // A band with no power gets kSilentDb rather than the log of zero.
        const float db = sum > 1e-20f ? 10.0f * std::log10(sum) : kSilentDb;
        layer.db.push_back(db);
        layer.loudestDb = std::max(layer.loudestDb, db);
    }
}

SoundPicture::Layer layerOf(std::span<const float> samples, const LayerSpec& spec, LayerPlan& plan)
{
    SoundPicture::Layer layer;
    layer.bands = plan.bands.size();
    // Frames are ceil(size / hop): 1000 samples with a hop of 512 give 2 frames, the second
    // padded.
    layer.frames = samples.empty() ? 0 : (samples.size() + spec.hop - 1) / spec.hop;
    layer.db.reserve(layer.frames * layer.bands);
    // An odd last frame is paired with a zeroed frame whose power is not used.
    for (std::size_t frame = 0; frame < layer.frames; frame += 2) {
        const auto startOf = [&](std::size_t f) { return f * spec.hop; };
        windowedFrame(samples, startOf(frame), plan.window, plan.frameA);
        const bool second = frame + 1 < layer.frames;
        if (second)
            windowedFrame(samples, startOf(frame + 1), plan.window, plan.frameB);
        else
            std::fill(plan.frameB.begin(), plan.frameB.end(), 0.0f);
        plan.spectra.ofTwo(plan.frameA, plan.frameB, plan.powerA, plan.powerB);
        addBands(plan, plan.powerA, layer);
        if (second)
            addBands(plan, plan.powerB, layer);
    }
    return layer;
}

}  // namespace

SoundPicture pictureOf(std::span<const float> samples)
{
    SoundPicture picture;
    auto& own = plans();
    for (std::size_t i = 0; i < kLayers.size(); ++i)
        picture.layers[i] = layerOf(samples, kLayers[i], own[i]);
    double energy = 0;
    for (float sample : samples)
        energy += double{sample} * sample;
    picture.energyDb = energy > 1e-20 ? 10.0 * std::log10(energy) : kSilentDb;
    return picture;
}

SoundMeasure::SoundMeasure(SoundPicture target) : target_(std::move(target)) {}

double SoundMeasure::distanceTo(const SoundPicture& candidate) const
{
    // When either sound is silent, no gain is applied and every candidate cell is taken at the
    // floor.
    const bool silent = candidate.energyDb <= kSilentDb || target_.energyDb <= kSilentDb;
    // The level that makes the two alike in energy, within reason.
    const double gain = silent ? 0.0 : std::clamp(target_.energyDb - candidate.energyDb, -40.0, 40.0);
    double distance = kLevelWeight * std::abs(gain);
    for (std::size_t l = 0; l < kLayers.size(); ++l) {
        const SoundPicture::Layer& t = target_.layers[l];
        const SoundPicture::Layer& c = candidate.layers[l];
        // Cells more than kRangeDb below the target's loudest are raised to this floor, so they
        // compare as alike.
        const auto floor = static_cast<float>(t.loudestDb - kRangeDb);
        const std::size_t cells = t.frames * t.bands;
        if (cells == 0)
            continue;
        double sum = 0;
        for (std::size_t cell = 0; cell < cells; ++cell) {
            // A candidate shorter than the target counts as the floor past its end; its cells past
            // the target's are not read.
            const float heard = cell < c.db.size() && !silent ? c.db[cell] + static_cast<float>(gain) : floor;
            sum += std::abs(std::max(t.db[cell], floor) - std::max(heard, floor));
        }
        distance += kLayers[l].weight * sum / static_cast<double>(cells);
    }
    return distance;
}

}  // namespace velmora::match
