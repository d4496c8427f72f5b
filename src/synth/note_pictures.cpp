/*
 * Renders a voice's notes offline into one mono buffer, and samples one operator's envelope for
 * drawing. renderNote is a one-note chord. renderChord runs a single FmEngine through the buffer
 * in stretches. It sends each note on at its staggered sample offset and every note off at one
 * shared release sample. envelopeCurve drives a separate Envelope with the engine's slopes,
 * ticking in seconds, and starts its release at the hold time.
 */
#include "note_pictures.h"

#include <algorithm>
#include <cmath>

#include "fm_engine.h"

namespace velmora::synth {

std::vector<float> renderNote(const SynthVoice& voice, const NoteRequest& request)
{
    return renderChord(voice, {.notes = {request.note},
                               .velocity = request.velocity,
                               .holdSeconds = request.holdSeconds,
                               .tailSeconds = request.tailSeconds,
                               .sampleRate = request.sampleRate,
                               .resampling = request.resampling});
}

std::vector<float> renderChord(const SynthVoice& voice, const ChordRequest& request)
{
    const auto samplesOf = [&](double seconds) {
        return static_cast<std::size_t>(std::lround(seconds * request.sampleRate));
    };
    FmEngine engine(request.sampleRate, request.resampling);
    engine.setVoice(voice);
    const std::size_t stagger = samplesOf(request.staggerSeconds);
    // With three notes and a stagger of 4800 samples (0.1 s at 48 kHz), the last note starts at
    // sample 9600, and all notes are released holdSeconds after that. With no notes, everything
    // starts at zero.
    const std::size_t lastStart = request.notes.empty() ? 0 : stagger * (request.notes.size() - 1);
    const std::size_t releaseAt = lastStart + samplesOf(request.holdSeconds);
    std::vector<float> samples(releaseAt + samplesOf(request.tailSeconds));
    std::size_t rendered = 0;
    // Each call fills only from `rendered` up to `end`, so an event lands on its exact sample. The
    // ends must never decrease; the stagger order and releaseAt >= lastStart keep this true.
    const auto renderUntil = [&](std::size_t end) {
        engine.render(std::span(samples).subspan(rendered, end - rendered));
        rendered = end;
    };
    for (std::size_t i = 0; i < request.notes.size(); ++i) {
        renderUntil(stagger * i);
        engine.noteOn(request.notes[i], request.velocity);
    }
    renderUntil(releaseAt);
    for (int note : request.notes)
        engine.noteOff(note);
    renderUntil(samples.size());
    return samples;
}

std::vector<EnvelopePoint> envelopeCurve(const SynthVoice& voice, int operatorIndex, int note, double holdSeconds,
                                         double spanSeconds, int points)
{
    // The engine's own envelope and slopes, ticking in seconds.
    const OperatorParams& op = voice.operators[operatorIndex];
    const EnvelopeSlopes slopes = envelopeSlopes(op, note, 1.0);
    // Turns the operator's attenuation into a linear gain: 6 dB gives about 0.5.
    const double levelFactor = std::pow(10.0, -operatorAttenuationDb(op, note) / 20.0);

    Envelope envelope;
    envelope.noteOn();
    std::vector<EnvelopePoint> curve;
    curve.reserve(static_cast<std::size_t>(points) + 1);
    const double step = spanSeconds / std::max(points, 1);
    double seconds = 0;
    double db = envelope.attenuationDb();
    for (int i = 0; i <= points && envelope.stage() != EnvelopeStage::Off; ++i) {
        curve.push_back({seconds, db, levelFactor * std::pow(10.0, -db / 20.0), envelope.stage()});
        const double next = seconds + step;
        // A step that crosses the hold time is split, so the release starts at holdSeconds and not
        // up to a step late. With a step of 0.01 and a hold of 0.025, the step from 0.02 advances
        // 0.005, sends the note off, then advances 0.005 more.
        if (seconds < holdSeconds && next >= holdSeconds) {
            db = envelope.advance(slopes, holdSeconds - seconds);
            envelope.noteOff(voice.sustain != 0);
            db = envelope.advance(slopes, next - holdSeconds);
        } else {
            db = envelope.advance(slopes, step);
        }
        seconds = next;
    }
    // The loop stops once the release ends, so this final point takes the curve down to silence.
    if (envelope.stage() == EnvelopeStage::Off)
        curve.push_back({seconds, db, 0.0, EnvelopeStage::Off});
    return curve;
}

}  // namespace velmora::synth
