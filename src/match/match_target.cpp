/*
 * Turns a recorded note into a MatchTarget. loadTarget opens a plain sound file through
 * libsndfile, mixes its channels to mono within the requested window and passes the samples to
 * targetFromSamples. That function checks the rate and the values, finds the sounding stretch from
 * 10 ms RMS frames, trims it with a short lead and resamples it to kMatchRate. It then takes the
 * pitch from the request or from a YIN estimate, and the release from the request or from the
 * level curve. Finally it scales the samples so their loudest frame matches the preview's loudest
 * note, and loadTarget puts the quoted path in front of the text of any TargetRefused.
 */
#include "match_target.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <system_error>

#include "sound_measure.h"

namespace velmora::match {

namespace {

// Every level, onset and release measure works in frames of this length; at 48000 Hz a frame is
// 480 samples.
constexpr double kLevelFrameSeconds = 0.010;
constexpr double kSilentRms = 1e-5;         // -100 dBFS: nothing there
constexpr double kSoundStartsDb = -40.0;    // below the loudest moment: not begun yet
constexpr double kSoundEndsDb = -60.0;      // below the loudest moment: over
constexpr double kOnsetLeadSeconds = 0.005; // kept before the first sound, so that its onset is whole
// These bounds are checked both when a file is opened and when samples are given directly.
constexpr double kLowestRate = 4000.0;
constexpr double kHighestRate = 384000.0;
// A full-level sine note of the preview at velocity 127 (an eighth of full
// scale, as the engine plays one of eight notes): the level a target is set to.
constexpr double kPreviewLoudestRms = 0.125 / std::numbers::sqrt2;

// Each level is the RMS of one frame. The last frame may be shorter and is averaged over its own
// length: 1000 samples in 480-sample frames give three levels, the last from 40 samples.
std::vector<double> levelFrames(std::span<const float> samples, std::size_t frame)
{
    std::vector<double> levels;
    for (std::size_t start = 0; start < samples.size(); start += frame) {
        const std::size_t end = std::min(samples.size(), start + frame);
        double sum = 0;
        for (std::size_t i = start; i < end; ++i)
            sum += double{samples[i]} * samples[i];
        levels.push_back(std::sqrt(sum / static_cast<double>(end - start)));
    }
    return levels;
}

double toDb(double level)
{
    // Levels at or below 1e-10 map to -200 dB, which is 20*log10(1e-10), instead of taking the log
    // of zero.
    return level > 1e-10 ? 20.0 * std::log10(level) : -200.0;
}

std::string millisecondsText(double seconds)
{
    return std::to_string(std::lround(seconds * 1000.0)) + " ms";
}

// The frame from `first` to `last` where the level's fall steepens most:
// the slope of the 30 ms after it against that of the 30 ms before.
std::size_t sharpestBend(const std::vector<double>& db, std::size_t first, std::size_t last)
{
    constexpr std::size_t kSide = 3;
    std::size_t sharpest = first;
    double most = -1e9;
    // j starts at kSide or later so that j - kSide stays in range, and it stops kSide frames
    // before the end. With dB levels -20, -21, -22, -23, -35, -47, -59, the bend at the -23 frame
    // is (-23+59) - (-20+23) = 33. If no j qualifies, first is returned.
    for (std::size_t j = std::max(first, kSide); j <= last && j + kSide < db.size(); ++j) {
        const double bend = (db[j] - db[j + kSide]) - (db[j - kSide] - db[j]);
        if (bend > most) {
            most = bend;
            sharpest = j;
        }
    }
    return sharpest;
}

// Where the key was let go: the first moment after the loudest where the
// level falls clearly faster than it fell before (12 dB in the next 100 ms,
// and well beyond the slope of the 200 ms behind). A note that only dies away
// as it was dying was held to its end.
double foundHoldSeconds(const std::vector<double>& levels)
{
    // Counted in 10 ms frames: 100 ms ahead, 200 ms behind, and the first 50 ms after the peak are
    // skipped.
    constexpr std::size_t kAhead = 10, kBehind = 20, kSettle = 5;
    std::vector<double> db(levels.size());
    std::ranges::transform(levels, db.begin(), toDb);
    const auto peak = static_cast<std::size_t>(std::ranges::max_element(levels) - levels.begin());
    for (std::size_t i = peak + kSettle; i + kAhead < db.size(); ++i) {
        const double dropAhead = db[i] - db[i + kAhead];
        // Until 200 ms past the peak the slope behind is taken from the peak itself. It is scaled
        // to a 10-frame drop so it compares with dropAhead, and i is always at least kSettle past
        // the peak, so i - from is never zero.
        const std::size_t from = i >= peak + kBehind ? i - kBehind : peak;
        const double dropBehind = (db[from] - db[i]) * static_cast<double>(kAhead) / static_cast<double>(i - from);
        // A tail that fell 4 dB per 10 frames behind needs a drop ahead of at least 2.5*4 + 6 = 16
        // dB; a flat or rising tail needs only the 12 dB floor.
        if (dropAhead >= 12.0 && dropAhead >= 2.5 * std::max(dropBehind, 0.0) + 6.0)
            return static_cast<double>(sharpestBend(db, i, i + kAhead)) * kLevelFrameSeconds;
    }
    // With no release found, the hold covers every frame of the levels.
    return static_cast<double>(levels.size()) * kLevelFrameSeconds;
}

double blackman(double u)
{
    // Blackman window over u in -1..1: at u = 0 it gives 0.42 + 0.5 + 0.08 = 1, at u = ±1 it gives
    // 0.
    return 0.42 + 0.5 * std::cos(std::numbers::pi * u) + 0.08 * std::cos(2.0 * std::numbers::pi * u);
}

}  // namespace

std::string noteName(int note)
{
    static constexpr std::array<const char*, 12> kNames{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Octaves count with note 60 as C4: 60/12 - 1 = 4 and 60 % 12 = 0 give "C4", and 69 gives
    // "A4".
    const int octave = note / 12 - 1;
    return kNames[static_cast<std::size_t>(note % 12)] + std::to_string(octave);
}

std::vector<float> resampled(std::span<const float> samples, double from, double to)
{
    if (from == to)
        return {samples.begin(), samples.end()};
    // A windowed sinc, its cut-off just below the lower of the two Nyquist frequencies.
    const double cutoff = 0.95 * std::min(1.0, to / from);
    // The kernel reaches 16 zero crossings of the sinc on each side, so at cut-off 0.475 it spans
    // about 33.7 input samples each way.
    const double halfWidth = 16.0 / cutoff;  // in input samples
    // The output length scales by the rate ratio and rounds down: 1000 samples at 44100 Hz become
    // floor(1088.4) = 1088 at 48000 Hz.
    const auto count = static_cast<std::size_t>(std::floor(static_cast<double>(samples.size()) * to / from));
    std::vector<float> out(count);
    for (std::size_t n = 0; n < count; ++n) {
        // x is output sample n's position in input samples; the taps are the integers within
        // halfWidth of it, clipped to the input.
        const double x = static_cast<double>(n) * from / to;
        const auto first = static_cast<std::ptrdiff_t>(std::ceil(x - halfWidth));
        const auto last = static_cast<std::ptrdiff_t>(std::floor(x + halfWidth));
        double sum = 0;
        for (std::ptrdiff_t k = std::max<std::ptrdiff_t>(first, 0); k <= last && k < std::ssize(samples); ++k) {
            const double t = x - static_cast<double>(k);
            const double arg = std::numbers::pi * cutoff * t;
            const double sinc = t == 0.0 ? 1.0 : std::sin(arg) / arg;
            // The factor cutoff keeps the filter's gain at one when the band is narrowed.
            sum += samples[static_cast<std::size_t>(k)] * cutoff * sinc * blackman(t / halfWidth);
        }
        out[n] = static_cast<float>(sum);
    }
    return out;
}

std::optional<double> pitchOf(std::span<const float> samples, double rate)
{
    // YIN: the cumulative mean normalised difference, its first dip below the threshold.
    constexpr double kThreshold = 0.15;
    constexpr double kLowestHz = 40.0, kHighestHz = 1600.0;
    constexpr int kFrames = 8;
    // At 48000 Hz: a 1920-sample window, and lags from 30 samples (1600 Hz) to 1200 (40 Hz).
    const auto window = static_cast<std::size_t>(0.040 * rate);
    const auto shortest = static_cast<std::size_t>(rate / kHighestHz);
    const auto longest = static_cast<std::size_t>(rate / kLowestHz);
    // Each frame needs its window, the longest lag and two more lags for the parabola; shorter
    // input gives no pitch.
    if (samples.size() < window + longest + 2)
        return std::nullopt;
    const std::size_t room = samples.size() - window - longest - 2;
    std::vector<double> found;
    std::vector<double> difference(longest + 2);
    for (int f = 0; f < kFrames; ++f) {
        // The eight frames are spread evenly, the first at 0 and the last at room.
        const std::size_t start = room * static_cast<std::size_t>(f) / (kFrames - 1);
        double running = 0;
        std::optional<double> period;
        for (std::size_t tau = 1; tau <= longest + 1; ++tau) {
            double sum = 0;
            for (std::size_t j = 0; j < window; ++j) {
                const double step = double{samples[start + j]} - samples[start + j + tau];
                sum += step * step;
            }
            running += sum;
            // Each lag's difference is divided by the mean of the differences up to it
            // (sum*tau/running). A zero running sum means silence so far and is set to 1.0, which
            // is no dip.
            difference[tau] = running > 0 ? sum * static_cast<double>(tau) / running : 1.0;
        }
        for (std::size_t tau = shortest; tau <= longest; ++tau) {
            if (difference[tau] >= kThreshold)
                continue;
            // From the first lag under the threshold, the search walks on to the bottom of that
            // dip.
            while (tau + 1 <= longest && difference[tau + 1] < difference[tau])
                ++tau;
            // A parabola through the dip and its neighbours places it between samples.
            const double a = difference[tau - 1], b = difference[tau], c = difference[tau + 1];
            const double bend = a - 2.0 * b + c;
            // With a = 0.3, b = 0.1 and c = 0.2 the bend is 0.3 and the shift is 0.05/0.3 ≈ 0.17,
            // so the period is tau + 0.17. A flat or inverted bend leaves the period at tau.
            const double shift = bend > 0 ? 0.5 * (a - c) / bend : 0.0;
            period = static_cast<double>(tau) + std::clamp(shift, -0.5, 0.5);
            break;
        }
        if (period)
            found.push_back(rate / *period);
    }
    // At least four of the eight frames must have found a period, and the median of those found is
    // returned, so a minority of stray estimates does not set it.
    if (found.size() * 2 < kFrames)
        return std::nullopt;
    std::ranges::sort(found);
    return found[found.size() / 2];
}

MatchTarget targetFromSamples(std::span<const float> samples, double rate, const TargetRequest& request,
                              std::string source)
{
    // The test is written as a negated range so that a NaN rate also fails it.
    if (!(rate >= kLowestRate && rate <= kHighestRate))
        throw TargetRefused("its sample rate, " + std::to_string(std::lround(rate)) + " Hz, is not one a note is recorded at");
    if (std::ranges::any_of(samples, [](float s) { return !std::isfinite(s); }))
        throw TargetRefused("it holds samples that are not numbers (NaN or infinite)");
    // Frames round to whole samples and are never empty: 4000 Hz gives 40.
    const auto frame = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(kLevelFrameSeconds * rate)));
    const std::vector<double> levels = levelFrames(samples, frame);
    const double loudest = levels.empty() ? 0.0 : std::ranges::max(levels);
    if (loudest < kSilentRms)
        throw TargetRefused("it is silent");
    // isAbove(db) yields a test of a level against the loudest frame: with kSoundStartsDb, a frame
    // 30 dB down passes and one 45 dB down does not.
    const auto isAbove = [&](double db) { return [&, db](double level) { return toDb(level) - toDb(loudest) >= db; }; };
    // The loudest frame passes both tests, so neither search comes up empty. first is the earliest
    // frame within 40 dB of the peak, and last is the latest within 60 dB, so quiet gaps between
    // them stay in.
    const auto first = static_cast<std::size_t>(std::ranges::find_if(levels, isAbove(kSoundStartsDb)) - levels.begin());
    const auto last = levels.size() - 1 -
                      static_cast<std::size_t>(std::find_if(levels.rbegin(), levels.rend(), isAbove(kSoundEndsDb)) - levels.rbegin());
    // Frames 12 through 61 make 50 frames, 0.5 s.
    const double soundSeconds = static_cast<double>(last + 1 - first) * kLevelFrameSeconds;
    if (soundSeconds < kShortestSoundSeconds)
        throw TargetRefused("it holds only " + millisecondsText(soundSeconds) + " of sound, and a note needs at least " +
                            millisecondsText(kShortestSoundSeconds));

    const std::size_t lead = static_cast<std::size_t>(kOnsetLeadSeconds * rate);
    // The cut starts 5 ms before the first sounding frame, or at 0 when that is earlier: at 48000
    // Hz with first = 10 it starts at 4800 - 240 = 4560.
    const std::size_t from = first * frame > lead ? first * frame - lead : 0;
    const std::size_t longest = static_cast<std::size_t>(kLongestNoteSeconds * rate);
    // The cut ends after the last sounding frame or at the end of the samples, and never spans
    // more than kLongestNoteSeconds.
    const std::size_t to = std::min({samples.size(), (last + 1) * frame, from + longest});
    MatchTarget target;
    target.source = std::move(source);
    target.samples = resampled(samples.subspan(from, to - from), rate, kMatchRate);
    target.lengthSeconds = static_cast<double>(target.samples.size()) / kMatchRate;

    // The levels are measured again on the trimmed, resampled samples, in frames at kMatchRate.
    const auto matchFrame = static_cast<std::size_t>(kLevelFrameSeconds * kMatchRate);
    const std::vector<double> noteLevels = levelFrames(target.samples, matchFrame);
    if (request.note) {
        target.note = *request.note;
        // Equal temperament from A4 = 440 Hz at note 69: note 60 gives about 261.63 Hz.
        target.pitchHz = 440.0 * std::pow(2.0, (*request.note - 69) / 12.0);
    } else {
        // The pitch is read from where the note is first nearly at its
        // loudest (past the onset's noise) for half a second, or less where
        // the note is shorter.
        const double loudestLevel = std::ranges::max(noteLevels);
        // risen is the first frame at 70% of the loudest RMS.
        const auto risen = static_cast<std::size_t>(
            std::ranges::find_if(noteLevels, [&](double level) { return level >= loudestLevel * 0.7; }) - noteLevels.begin());
        const std::size_t span = std::min(target.samples.size(), static_cast<std::size_t>(0.5 * kMatchRate));
        // The start is pulled back so that the half-second window ends within the samples; a note
        // shorter than the window is read whole from 0.
        const std::size_t start = std::min(risen * matchFrame, target.samples.size() - span);
        const std::optional<double> pitch = pitchOf(std::span(target.samples).subspan(start, span), kMatchRate);
        if (!pitch)
            throw TargetRefused("it has no clear pitch; say which note it is");
        target.pitchHz = *pitch;
        // This is the note nearest the measured pitch: 261.63 Hz gives 69 + 12*log2(0.5946) ≈ 69 -
        // 9 = 60.
        target.note = static_cast<int>(std::lround(69.0 + 12.0 * std::log2(*pitch / 440.0)));
    }
    // A requested hold is capped to the trimmed length as well.
    target.holdSeconds = std::min(target.lengthSeconds, request.holdSeconds ? *request.holdSeconds : foundHoldSeconds(noteLevels));

    // The scale comes from the levels measured before scaling, so the loudest frame ends at
    // kPreviewLoudestRms, about 0.088.
    const double scale = kPreviewLoudestRms / std::ranges::max(noteLevels);
    for (float& sample : target.samples)
        sample = static_cast<float>(sample * scale);
    return target;
}

MatchTarget loadTarget(const std::string& path, const TargetRequest& request)
{
    const std::string named = "\"" + path + "\"";
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // A failed status or a path that does not exist is refused, with the system's message when
    // there is one.
    if (error || !std::filesystem::exists(status))
        throw TargetRefused("cannot read " + named + ": " + (error ? error.message() : "there is no such file"));
    // A FIFO or a device would be read without end, or block: only a plain file holds a recording.
    if (!std::filesystem::is_regular_file(status))
        throw TargetRefused(named + " is not a plain file (a folder, a FIFO or a device cannot hold a note)");

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        throw TargetRefused(named + " is not a sound file VELMORA reads (WAV, FLAC, Ogg and the like): " + sf_strerror(nullptr));
    // Closer closes the file on every exit below, including each throw.
    struct Closer {
        SNDFILE* file;
        ~Closer() { sf_close(file); }
    } closer{file};
    if (info.channels < 1 || info.channels > kMostChannels)
        throw TargetRefused(named + " has " + std::to_string(info.channels) + " channels; a note is read from at most " +
                            std::to_string(kMostChannels));
    const double rate = info.samplerate;
    if (!(rate >= kLowestRate && rate <= kHighestRate))
        throw TargetRefused(named + " has a sample rate of " + std::to_string(info.samplerate) + " Hz, out of reach");

    const auto startFrame = static_cast<sf_count_t>(std::llround(request.startSeconds * rate));
    // The start is rounded to a frame. A start at or past the last frame, or a failed seek, is
    // refused; a zero or negative start reads from the beginning.
    if (startFrame > 0 && (startFrame >= info.frames || sf_seek(file, startFrame, SEEK_SET) < 0))
        throw TargetRefused(named + " ends before " + std::to_string(request.startSeconds) + " s");
    // No more than kLongestReadSeconds is read, whatever length is asked for.
    const double seconds = std::min(request.lengthSeconds.value_or(kLongestReadSeconds), kLongestReadSeconds);
    const auto wanted = static_cast<std::size_t>(std::llround(seconds * rate));

    std::vector<float> mono;
    // The reservation is capped at the file's stated frame count, taken as zero when that count is
    // negative.
    mono.reserve(std::min<std::size_t>(wanted, static_cast<std::size_t>(std::max<sf_count_t>(info.frames, 0))));
    constexpr sf_count_t kChunk = 4096;
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> chunk(static_cast<std::size_t>(kChunk) * channels);
    while (mono.size() < wanted) {
        // Each read asks for at most one chunk and no more than is still wanted; a zero or failed
        // read ends the loop with what has been gathered.
        const sf_count_t asked = std::min<sf_count_t>(kChunk, static_cast<sf_count_t>(wanted - mono.size()));
        const sf_count_t got = sf_readf_float(file, chunk.data(), asked);
        if (got <= 0)
            break;
        for (sf_count_t f = 0; f < got; ++f) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c)
                sum += chunk[static_cast<std::size_t>(f) * channels + c];
            // Channels are averaged, so a stereo frame of 0.5 and -0.5 becomes 0.
            mono.push_back(sum / static_cast<float>(channels));
        }
    }
    try {
        return targetFromSamples(mono, rate, request, path);
    } catch (const TargetRefused& refused) {
        // Refusals from the samples are thrown again with the quoted path in front.
        throw TargetRefused(named + ": " + refused.what());
    }
}

}  // namespace velmora::match
