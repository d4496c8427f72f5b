#include "voice_pictures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "synth/fft.h"

namespace velmora {
namespace {

using synth::EnvelopePoint;
using synth::EnvelopeStage;

// The envelope picture holds the note until both operators have settled
// (a little longer, to show it), and shows the release to its end.
constexpr double kShortestHoldSeconds = 0.3;
constexpr double kLongestHoldSeconds = 10.0;
constexpr double kHoldMargin = 1.25;
constexpr double kLongestTailSeconds = 10.0;
constexpr double kShortestTailSeconds = 0.05;
constexpr int kSearchPoints = 2000;
constexpr int kEnvelopePoints = 1000;

// The rendered note: analysed once its attack is over, but not waited for long.
constexpr double kPictureRate = 48000.0;
constexpr double kEarliestAnalysisSeconds = 0.02;
constexpr double kLatestAnalysisSeconds = 2.0;
constexpr std::size_t kAnalysisSamples = 8192;  // 0.17 s: harmonics of the lowest notes stay apart
constexpr double kWaveformPeriods = 3.0;
constexpr double kHarmonicsShown = 16.5;
constexpr double kFloorDbfs = -120.0;
// Hann's main lobe holds one and a half times a centred tone's peak power
// within two bins of the peak, wherever the tone falls between bins.
constexpr int kLobeBins = 2;
constexpr double kHannLobePower = 1.5;

constexpr std::array<const char*, 12> kPitchClasses{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Level 0, or an attack that never rises.
bool isSilent(const std::vector<EnvelopePoint>& curve)
{
    return std::ranges::all_of(curve, [](const EnvelopePoint& point) {
        return point.amplitude <= 0 || point.envelopeDb >= synth::kSilenceDb;
    });
}

double firstSecondsOf(const std::vector<EnvelopePoint>& curve, bool (*reached)(EnvelopeStage))
{
    const auto found = std::ranges::find_if(curve, [&](const EnvelopePoint& point) { return reached(point.stage); });
    return found == curve.end() ? -1.0 : found->seconds;
}

bool pastAttack(EnvelopeStage stage)
{
    return stage != EnvelopeStage::Attack;
}

bool pastDecay1(EnvelopeStage stage)
{
    return stage != EnvelopeStage::Attack && stage != EnvelopeStage::Decay1;
}

// When an operator held for good has settled: the end of its first decay, or
// of its attack when D1R 0 holds the peak; the whole search while it still moves.
double settleSeconds(const synth::OperatorParams& op, const std::vector<EnvelopePoint>& curve, double searchedSeconds)
{
    if (isSilent(curve))
        return 0;
    const double settled = firstSecondsOf(curve, op.decay1Rate == 0 ? pastAttack : pastDecay1);
    return settled >= 0 ? settled : searchedSeconds;
}

double holdToShow(const synth::SynthVoice& voice, int note)
{
    double settled = 0;
    for (int op = 0; op < synth::kOperatorCount; ++op)
        settled = std::max(settled, settleSeconds(voice.operators[static_cast<std::size_t>(op)],
                                                  synth::envelopeCurve(voice, op, note, kLongestHoldSeconds,
                                                                       kLongestHoldSeconds, kSearchPoints),
                                                  kLongestHoldSeconds));
    return std::clamp(settled * kHoldMargin, kShortestHoldSeconds, kLongestHoldSeconds);
}

double spanToShow(const synth::SynthVoice& voice, int note, double holdSeconds)
{
    double end = holdSeconds + kShortestTailSeconds;
    for (int op = 0; op < synth::kOperatorCount; ++op)
        end = std::max(end, synth::envelopeCurve(voice, op, note, holdSeconds, holdSeconds + kLongestTailSeconds,
                                                 kSearchPoints)
                                .back()
                                .seconds);
    return end;
}

double toDbfs(double amplitude)
{
    return amplitude > 0 ? std::max(20.0 * std::log10(amplitude), kFloorDbfs) : kFloorDbfs;
}

// A Hann-windowed FFT of `samples`, bin by bin up to the highest harmonic
// shown, scaled so that a sine of amplitude A centred on a bin reads A.
std::vector<SpectrumPoint> spectrumOf(std::span<const float> samples, double sampleRate, double fundamentalHz)
{
    std::vector<std::complex<double>> bins(samples.size());
    const double size = static_cast<double>(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        bins[i] = samples[i] * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / size));
    synth::fft(bins);
    const double binHz = sampleRate / size;
    const auto shown = std::min(bins.size() / 2, static_cast<std::size_t>(kHarmonicsShown * fundamentalHz / binHz));
    std::vector<SpectrumPoint> spectrum;
    spectrum.reserve(shown + 1);
    for (std::size_t bin = 0; bin <= shown; ++bin)
        spectrum.push_back({static_cast<double>(bin) * binHz / fundamentalHz, toDbfs(4.0 * std::abs(bins[bin]) / size)});
    return spectrum;
}

std::size_t risingZeroCrossing(std::span<const float> samples, std::size_t from, std::size_t within)
{
    const std::size_t end = std::min(samples.size(), from + within);
    for (std::size_t i = from + 1; i < end; ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0)
            return i;
    return from;
}

}  // namespace

// SynthVoice is whole numbers with no padding between them, so its bytes are its value.
static_assert(std::has_unique_object_representations_v<synth::SynthVoice>);

bool sameVoice(const synth::SynthVoice& a, const synth::SynthVoice& b)
{
    return std::memcmp(&a, &b, sizeof(synth::SynthVoice)) == 0;
}

double noteHz(int note)
{
    return 440.0 * std::exp2((note - 69) / 12.0);
}

std::string noteName(int note)
{
    const int octave = note / 12 - 1;
    return kPitchClasses[static_cast<std::size_t>(note % 12)] + std::to_string(octave);
}

VoicePictures drawVoice(const synth::SynthVoice& voice, int note)
{
    VoicePictures pictures;
    pictures.voice = voice;
    pictures.note = note;
    pictures.holdSeconds = holdToShow(voice, note);
    pictures.spanSeconds = spanToShow(voice, note, pictures.holdSeconds);
    double attackEnd = kEarliestAnalysisSeconds;
    for (int op = 0; op < synth::kOperatorCount; ++op) {
        EnvelopeTrace& trace = pictures.envelopes[static_cast<std::size_t>(op)];
        trace.points =
            synth::envelopeCurve(voice, op, note, pictures.holdSeconds, pictures.spanSeconds, kEnvelopePoints);
        trace.attackSeconds = firstSecondsOf(trace.points, pastAttack);
        if (!isSilent(trace.points))
            attackEnd = std::max(attackEnd, trace.attackSeconds);
    }

    const double fundamentalHz = noteHz(note);
    const auto period = static_cast<std::size_t>(std::ceil(kPictureRate / fundamentalHz));
    const auto waveformLength = static_cast<std::size_t>(std::lround(kWaveformPeriods * kPictureRate / fundamentalHz));
    const double analysisSeconds = std::min({attackEnd, pictures.holdSeconds, kLatestAnalysisSeconds});
    const auto start = static_cast<std::size_t>(std::lround(analysisSeconds * kPictureRate));
    const std::size_t length = std::max(kAnalysisSamples, period + waveformLength);
    const std::vector<float> rendered = synth::renderNote(
        voice, {.note = note,
                .velocity = 127,
                .holdSeconds = static_cast<double>(start + length) / kPictureRate,
                .tailSeconds = 0,
                .sampleRate = kPictureRate});

    const std::span<const float> held(rendered);
    const std::size_t trigger = risingZeroCrossing(held, start, period);
    pictures.waveform.assign(held.begin() + static_cast<std::ptrdiff_t>(trigger),
                             held.begin() + static_cast<std::ptrdiff_t>(trigger + waveformLength));
    pictures.sampleRate = kPictureRate;
    pictures.spectrum = spectrumOf(held.subspan(start, kAnalysisSamples), kPictureRate, fundamentalHz);
    return pictures;
}

double partialDbfs(const VoicePictures& pictures, double harmonic)
{
    const std::vector<SpectrumPoint>& spectrum = pictures.spectrum;
    constexpr double kWithin = 0.25;
    auto peak = spectrum.end();
    for (auto point = spectrum.begin(); point != spectrum.end(); ++point)
        if (std::abs(point->harmonic - harmonic) <= kWithin && (peak == spectrum.end() || point->dbfs > peak->dbfs))
            peak = point;
    if (peak == spectrum.end())
        return kFloorDbfs;
    const std::ptrdiff_t centre = peak - spectrum.begin();
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(spectrum.size()) - 1;
    double power = 0;
    for (std::ptrdiff_t bin = std::max<std::ptrdiff_t>(0, centre - kLobeBins);
         bin <= std::min(last, centre + kLobeBins); ++bin)
        power += std::pow(10.0, spectrum[static_cast<std::size_t>(bin)].dbfs / 10.0);
    return toDbfs(std::sqrt(power / kHannLobePower));
}

}  // namespace velmora
