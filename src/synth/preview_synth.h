#pragma once

#include <span>

#include "audio_source.h"
#include "fm_engine.h"
#include "spsc_queue.h"

namespace velmora::synth {

// The preview's synthesizer: the window's thread posts voice and note
// changes, the audio thread renders. They meet only in a lock-free queue, so
// the audio thread never waits on the window.
class PreviewSynth : public AudioSource {
public:
    explicit PreviewSynth(double sampleRate = 48000.0);

    // The window's side. Each returns false when the queue is full (the audio
    // thread has not run for a long while) and the change is dropped.
    bool setVoice(const SynthVoice& voice);
    bool noteOn(int note, int velocity);
    bool noteOff(int note);
    bool allNotesOff();

    // The audio thread's side: applies what was posted, then renders.
    void prepare(double sampleRate) override;
    void render(std::span<float> out) override;

    static constexpr std::size_t kQueueCapacity = 256;

private:
    struct Change {
        enum class Kind { Voice, NoteOn, NoteOff, AllNotesOff };
        Kind kind = Kind::AllNotesOff;
        int note = 0;
        int velocity = 0;
        SynthVoice voice{};
    };
    void apply(const Change& change);

    SpscQueue<Change, kQueueCapacity> changes_;
    FmEngine engine_;
};

}  // namespace velmora::synth
