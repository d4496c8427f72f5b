#include "note_pictures.h"

#include <algorithm>
#include <cmath>

#include "fm_engine.h"

namespace velmora::synth {

std::vector<float> renderNote(const SynthVoice& voice, const NoteRequest& request)
{
    FmEngine engine(request.sampleRate);
    engine.setVoice(voice);
    const auto held = static_cast<std::size_t>(std::lround(request.holdSeconds * request.sampleRate));
    const auto tail = static_cast<std::size_t>(std::lround(request.tailSeconds * request.sampleRate));
    std::vector<float> samples(held + tail);
    engine.noteOn(request.note, request.velocity);
    engine.render(std::span(samples).first(held));
    engine.noteOff(request.note);
    engine.render(std::span(samples).subspan(held));
    return samples;
}

std::vector<EnvelopePoint> envelopeCurve(const SynthVoice& voice, int operatorIndex, int note, double holdSeconds,
                                         double spanSeconds, int points)
{
    // The engine's own envelope and slopes, ticking in seconds.
    const OperatorParams& op = voice.operators[operatorIndex];
    const EnvelopeSlopes slopes = envelopeSlopes(op, note, 1.0);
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
        if (seconds < holdSeconds && next >= holdSeconds) {
            db = envelope.advance(slopes, holdSeconds - seconds);
            envelope.noteOff(voice.sustain != 0);
            db = envelope.advance(slopes, next - holdSeconds);
        } else {
            db = envelope.advance(slopes, step);
        }
        seconds = next;
    }
    if (envelope.stage() == EnvelopeStage::Off)
        curve.push_back({seconds, db, 0.0, EnvelopeStage::Off});
    return curve;
}

}  // namespace velmora::synth
