// What a voice sounds like, heard by playing it: features that hold at any
// rate and on every run, categories that a listener would give voices made to
// be one, and a distance that finds a voice's near relations.
#include "synth/sound_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <string>
#include <map>
#include <functional>

#include "harmonic_analysis.h"
#include "synth/note_pictures.h"
#include "synth/sound_categories.h"

namespace velmora::synth {
namespace {

constexpr int kModulator = 0;
constexpr int kCarrier = 1;

// A carrier alone, a sine at full level, on at once and held.
SynthVoice plainSine()
{
    SynthVoice voice;
    voice.operators[kModulator].level = 0;
    voice.operators[kCarrier].level = 99;
    for (OperatorParams& op : voice.operators) {
        op.multiple = 1;
        op.attackRate = 63;
        op.releaseRate = 15;
    }
    return voice;
}

// Low (the carrier an octave down), dark (a soft modulator) and dying away fast.
SynthVoice bass()
{
    SynthVoice voice = plainSine();
    voice.operators[kCarrier].multiple = 0;
    voice.operators[kModulator].multiple = 0;
    voice.operators[kModulator].level = 40;
    voice.operators[kCarrier].decay1Rate = 36;
    voice.operators[kCarrier].decay1Level = 40;
    voice.operators[kCarrier].decay2Rate = 30;
    voice.operators[kCarrier].releaseRate = 12;
    return voice;
}

// A slow swell that holds and fades slowly.
SynthVoice pad()
{
    SynthVoice voice = plainSine();
    voice.operators[kModulator].level = 55;
    voice.operators[kCarrier].attackRate = 22;
    voice.operators[kModulator].attackRate = 22;
    voice.operators[kCarrier].releaseRate = 5;
    return voice;
}

// Bright and inharmonic (the modulator a tritone off its multiple), struck and ringing away.
SynthVoice bell()
{
    SynthVoice voice = plainSine();
    voice.operators[kModulator].multiple = 3;
    voice.operators[kModulator].coarseDetune = 1;
    voice.operators[kModulator].level = 85;
    for (OperatorParams& op : voice.operators) {
        op.decay1Rate = 24;
        op.decay1Level = 63;
        op.releaseRate = 6;
    }
    return voice;
}

// Full level, on and off at once, harmonic, level while held.
SynthVoice organ()
{
    SynthVoice voice = plainSine();
    voice.operators[kModulator].multiple = 2;
    voice.operators[kModulator].level = 60;
    return voice;
}

// Everything the engine can make a mess of at once: feedback at its most.
SynthVoice noise()
{
    SynthVoice voice = plainSine();
    voice.operators[kModulator].multiple = 5;
    voice.operators[kModulator].level = 99;
    voice.feedback = 7;
    return voice;
}

struct MadeVoice {
    const char* made;
    SynthVoice (*voice)();
    std::string_view category;
};

const MadeVoice kMadeVoices[] = {
    {"low, fast-decaying and dark", bass, "bass"},
    {"a slow attack that holds", pad, "pad"},
    {"bright, inharmonic, ringing away", bell, "bell"},
    {"full level, held, harmonic", organ, "organ"},
    {"feedback at its most", noise, "noise/effect"},
};

TEST(SoundCategoriesTest, VoicesMadeToBeOneAreHeardAsIt)
{
    for (const MadeVoice& made : kMadeVoices)
        EXPECT_EQ(categoryOf(soundFeatures(made.voice())), made.category) << made.made;
    SynthVoice silent = plainSine();
    silent.operators[kCarrier].level = 0;
    EXPECT_EQ(categoryOf(soundFeatures(silent)), "silent");
}

// The same voice gives the same features on every run, and nearly the same at
// 44.1 and 48 kHz. Feedback at its most is chaotic: where key off falls in the
// noise (half a millisecond later through the resampler) changes the little
// it leaves behind, and its release ends in that remnant, 30 dB down, whose
// crossing moves by frames; so its release is left out of the distance.
TEST(SoundFeaturesTest, AreTheSameOnEveryRunAndCloseAtEitherRate)
{
    for (const MadeVoice& made : kMadeVoices) {
        const bool chaotic = made.category == "noise/effect";
        const SoundFeatures at44 = soundFeatures(made.voice(), 44100.0);
        EXPECT_EQ(soundFeatures(made.voice(), 44100.0), at44) << made.made;
        const SoundFeatures at48 = soundFeatures(made.voice(), 48000.0);
        // Its noise reaches 24 kHz at 48, of which 44.1 carries none above 22.05.
        EXPECT_NEAR(at48.loudnessDb, at44.loudnessDb, chaotic ? 1.0 : 0.5) << made.made;
        EXPECT_NEAR(at48.brightness, at44.brightness, (chaotic ? 0.12 : 0.05) * at44.brightness + 0.02) << made.made;
        EXPECT_NEAR(at48.inharmonicity, at44.inharmonicity, chaotic ? 0.06 : 0.03) << made.made;
        EXPECT_NEAR(at48.noisiness, at44.noisiness, 0.05) << made.made;
        EXPECT_NEAR(at48.attackMs, at44.attackMs, 5.0) << made.made;  // a frame of the loudness envelope
        EXPECT_NEAR(at48.decayDb, at44.decayDb, 1.0) << made.made;
        EXPECT_NEAR(at48.sustainDb, at44.sustainDb, 1.0) << made.made;
        EXPECT_NEAR(at48.releaseMs, at44.releaseMs, 10.0) << made.made;
        SoundFeatures compared = at48;
        if (chaotic)
            compared.releaseMs = at44.releaseMs;
        EXPECT_LT(soundDistance(at44, compared), chaotic ? 0.4 : 0.2) << made.made;
    }
}

// What each feature measures, checked on voices whose sound is known without the engine.
TEST(SoundFeaturesTest, MeasureWhatTheirNamesSay)
{
    const SoundFeatures sine = soundFeatures(plainSine());
    EXPECT_NEAR(sine.brightness, 1.0, 0.02) << "a sine's centroid is its own frequency";
    EXPECT_LT(sine.inharmonicity, 0.01);
    EXPECT_LT(sine.noisiness, 0.01);
    EXPECT_GT(sine.sustainDb, -1.0) << "held at its level";
    EXPECT_LT(sine.attackMs, 10.0);

    SynthVoice octaveDown = plainSine();
    octaveDown.operators[kCarrier].multiple = 0;
    EXPECT_NEAR(soundFeatures(octaveDown).brightness, 0.5, 0.02) << "one half of the note";

    SynthVoice quieter = plainSine();
    quieter.operators[kCarrier].level = 79;  // 20 steps of 0.75 dB below the loudest
    EXPECT_NEAR(soundFeatures(quieter).loudnessDb - sine.loudnessDb, -15.0, 1.0);

    const SoundFeatures slow = soundFeatures(pad());
    EXPECT_GT(slow.attackMs, 60.0);
    EXPECT_GT(slow.releaseMs, 100.0) << "release rate 5 is slow";
}

// A woodblock: struck, bright (the modulator three times the note) and gone
// within some 30 ms. Its brightness was read 30 ms after its loudest moment,
// where nothing sounds (0.03 harmonics at -75 dBFS).
SynthVoice woodblock()
{
    SynthVoice voice = plainSine();
    voice.operators[kModulator].multiple = 3;
    voice.operators[kModulator].level = 75;
    for (OperatorParams& op : voice.operators) {
        op.decay1Rate = 44;
        op.decay1Level = 63;
        op.releaseRate = 15;
    }
    return voice;
}

TEST(SoundFeaturesTest, AShortSoundIsHeardWhereItSounds)
{
    // The centroid of what sounds, as an analyser shows it with the strike in
    // the middle of its window: the note's first 20 ms, silence before.
    const std::vector<float> note = renderNote(
        woodblock(), {kFeatureNote, kFeatureVelocity, kFeatureHoldSeconds, kFeatureTailSeconds, 48000.0});
    std::vector<float> centred(2048, 0.0f);
    std::copy_n(note.begin(), 960, centred.begin() + 1024);
    ASSERT_GT(testing::peakDbfs(centred), -40.0) << "the strike is heard";
    // Power-weighted, below 16 kHz (what 44.1 kHz carries with room to spare), in harmonics of A4.
    const testing::Spectrum spectrum = testing::spectrumOf(centred, 48000.0);
    double power = 0, weighted = 0;
    for (std::size_t bin = 1; bin < spectrum.magnitude.size() && static_cast<double>(bin) * spectrum.binHz < 16000.0;
         ++bin) {
        const double p = spectrum.magnitude[bin] * spectrum.magnitude[bin];
        power += p;
        weighted += p * static_cast<double>(bin) * spectrum.binHz;
    }
    const double heard = weighted / power / 440.0;
    ASSERT_GT(heard, 1.2) << "brighter than its fundamental";
    EXPECT_NEAR(soundFeatures(woodblock()).brightness, heard, 0.3 * heard);
}

// Voices made by recipe to be one kind of sound, as a player would name each.
struct Recipe {
    const char* made;
    std::string_view category;
    SynthVoice voice;
};

SynthVoice with(SynthVoice voice, const std::function<void(SynthVoice&)>& change)
{
    change(voice);
    return voice;
}

// Both operators struck: on at once, falling at `rate` to nothing.
void strike(SynthVoice& voice, int carrierRate, int modulatorRate)
{
    voice.operators[kCarrier].decay1Rate = carrierRate;
    voice.operators[kCarrier].decay1Level = 63;
    voice.operators[kModulator].decay1Rate = modulatorRate;
    voice.operators[kModulator].decay1Level = 63;
}

std::vector<Recipe> labelledVoices()
{
    const auto tremolo = [](SynthVoice& voice) {
        voice.operators[kCarrier].amplitudeModulation = 1;
        voice.amplitudeModulationSensitivity = 2;
    };
    const SynthVoice flute = with(plainSine(), [](SynthVoice& v) {
        v.operators[kModulator].level = 35;
        v.operators[kCarrier].attackRate = v.operators[kModulator].attackRate = 30;
        v.operators[kCarrier].releaseRate = 10;
    });
    return {
        {"sub bass: a sine an octave down, held", "bass", with(plainSine(), [](SynthVoice& v) {
             v.operators[kCarrier].multiple = 0;
             v.operators[kModulator].multiple = 0;
             v.operators[kModulator].level = 30;
         })},
        {"plucked bass", "bass", bass()},
        {"organ", "organ", organ()},
        {"organ with tremolo", "organ", with(organ(), tremolo)},
        {"flute", "lead", flute},
        {"flute with tremolo", "lead", with(flute, tremolo)},
        {"brass: a bright swell, held", "brass-like", with(plainSine(), [](SynthVoice& v) {
             v.operators[kModulator].level = 90;
             v.operators[kModulator].attackRate = 28;
             v.operators[kCarrier].attackRate = 32;
             v.feedback = 2;
         })},
        {"pad", "pad", pad()},
        {"bell", "bell", bell()},
        {"bell on a harmonic", "bell", with(plainSine(), [](SynthVoice& v) {
             v.operators[kModulator].multiple = 7;
             v.operators[kModulator].level = 78;
             strike(v, 22, 22);
             v.operators[kCarrier].releaseRate = v.operators[kModulator].releaseRate = 5;
         })},
        {"metallic: detuned, struck", "bell", with(plainSine(), [](SynthVoice& v) {
             v.operators[kModulator].multiple = 5;
             v.operators[kModulator].coarseDetune = 1;
             v.operators[kModulator].fineDetune = 5;
             v.operators[kModulator].level = 80;
             strike(v, 22, 22);
         })},
        {"pluck", "pluck/piano-like", with(plainSine(), [](SynthVoice& v) {
             v.operators[kModulator].multiple = 2;
             v.operators[kModulator].level = 70;
             strike(v, 26, 30);
             v.operators[kCarrier].releaseRate = 10;
         })},
        {"piano-like", "pluck/piano-like", with(plainSine(), [](SynthVoice& v) {
             v.operators[kModulator].level = 65;
             strike(v, 28, 30);
             v.operators[kCarrier].releaseRate = 9;
         })},
        {"marimba", "pluck/piano-like", with(plainSine(), [](SynthVoice& v) {
             v.operators[kModulator].multiple = 4;
             v.operators[kModulator].level = 50;
             strike(v, 28, 34);
         })},
        {"woodblock", "percussive", woodblock()},
        {"click", "percussive", with(woodblock(), [](SynthVoice& v) { strike(v, 52, 52); })},
        {"feedback at its most", "noise/effect", noise()},
    };
}

// Struck sounds were filed as bass, plucks never as pluck, bells and brass
// as lead, and a tremolo turned an organ into a lead and a flute into a pad.
TEST(SoundCategoriesTest, ALabelledSetOfVoicesIsHeardAsEachWasMade)
{
    std::map<std::string_view, std::pair<int, int>> rightOfAll;
    for (const Recipe& recipe : labelledVoices()) {
        const SoundFeatures features = soundFeatures(recipe.voice);
        const std::string_view heard = categoryOf(features);
        auto& [right, all] = rightOfAll[recipe.category];
        ++all;
        right += heard == recipe.category ? 1 : 0;
        EXPECT_EQ(heard, recipe.category)
            << recipe.made << ": brightness " << features.brightness << ", inharmonicity " << features.inharmonicity
            << ", noisiness " << features.noisiness << ", attack " << features.attackMs << " ms, decay "
            << features.decayDb << " dB, sustain " << features.sustainDb << " dB, release " << features.releaseMs
            << " ms";
    }
    for (const auto& [category, counts] : rightOfAll)
        std::printf("%s: %d of %d\n", std::string(category).c_str(), counts.first, counts.second);
}

}  // namespace
}  // namespace velmora::synth
