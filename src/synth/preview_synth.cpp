/*
 * Passes voice and note changes from the window's thread to the audio thread through a queue. Each
 * render first drains that queue in posted order, then lets the engine fill the block. A change
 * therefore takes effect at the first sample of the next block.
 */
#include "preview_synth.h"

namespace velmora::synth {

PreviewSynth::PreviewSynth(double sampleRate) : engine_(sampleRate) {}

bool PreviewSynth::setVoice(const SynthVoice& voice)
{
    return changes_.push({.kind = Change::Kind::Voice, .voice = voice});
}

bool PreviewSynth::noteOn(int note, int velocity)
{
    return changes_.push({.kind = Change::Kind::NoteOn, .note = note, .velocity = velocity});
}

bool PreviewSynth::noteOff(int note)
{
    return changes_.push({.kind = Change::Kind::NoteOff, .note = note});
}

bool PreviewSynth::allNotesOff()
{
    return changes_.push({.kind = Change::Kind::AllNotesOff});
}

void PreviewSynth::prepare(double sampleRate)
{
    // This is called on the audio side and goes straight to the engine, not through the queue.
    engine_.setSampleRate(sampleRate);
}

void PreviewSynth::apply(const Change& change)
{
    switch (change.kind) {
    case Change::Kind::Voice:
        engine_.setVoice(change.voice);
        break;
    case Change::Kind::NoteOn:
        engine_.noteOn(change.note, change.velocity);
        break;
    case Change::Kind::NoteOff:
        engine_.noteOff(change.note);
        break;
    case Change::Kind::AllNotesOff:
        engine_.allNotesOff();
        break;
    }
}

void PreviewSynth::render(std::span<float> out)
{
    Change change;
    // Draining everything before rendering means all changes posted since the last block land
    // together.
    while (changes_.pop(change))
        apply(change);
    engine_.render(out);
}

}  // namespace velmora::synth
