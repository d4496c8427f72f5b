/*
 * Builds the table that ties each panel control to a field of SynthVoice, with text on what the
 * field does to the sound and which chip behaviour its curve follows, and reads a panel snapshot
 * into a voice through that table. Each row names one control per operator, or one for the whole
 * voice, and gives a setter that takes the voice, an operator index and a value.
 * synthVoiceFromPanel walks the rows, skips those without a setter and empty control slots, clamps
 * each panel value to its control's range and passes it to the setter. synthParameters hands the
 * same table out for listings.
 */
#include "voice_model.h"

#include <algorithm>

namespace velmora::synth {
namespace {

// One setter for any int field of OperatorParams: the member pointer is a template argument, so
// each instantiation is a separate plain function that fits a row's apply pointer. The operator
// index is not checked here; synthVoiceFromPanel passes only 0 to kOperatorCount - 1.
template <int OperatorParams::*Field>
void setOperator(SynthVoice& voice, int operatorIndex, int value)
{
    voice.operators[operatorIndex].*Field = value;
}

// The voice-wide counterpart: the operator index exists only to match the apply signature and is
// ignored. Voice rows fill only the first control slot, so each of these setters runs once per
// panel read.
template <int SynthVoice::*Field>
void setVoice(SynthVoice& voice, int, int value)
{
    voice.*Field = value;
}

// The dump carries AM sens's two low bits only, so the keyboard hears no more.
void setAmplitudeModulationSensitivity(SynthVoice& voice, int, int value)
{
    // Only the two low bits are kept: a panel value of 6 stores 2, and 3 stores 3.
    voice.amplitudeModulationSensitivity = value & 3;
}

// The modulator's control goes in slot kModulator (0) and the carrier's in slot kCarrier (1), the
// order synthVoiceFromPanel walks with its op index.
constexpr SynthParameter operatorRow(std::string_view modulatorControl, std::string_view carrierControl,
                                     void (*apply)(SynthVoice&, int, int), std::string_view effect,
                                     std::string_view modelledOn)
{
    return {{modulatorControl, carrierControl}, apply, effect, modelledOn};
}

// The carrier slot stays an empty view, which synthVoiceFromPanel skips, so the control is read
// once, as operator 0.
constexpr SynthParameter voiceRow(std::string_view control, void (*apply)(SynthVoice&, int, int),
                                  std::string_view effect, std::string_view modelledOn)
{
    return {{control, {}}, apply, effect, modelledOn};
}

// Shared texts for rows whose panel value the engine does not read.
constexpr std::string_view kUnknownEffect = "ignored: what it does on the keyboard is not known";
constexpr std::string_view kUnknownModel = "none";

// A row with a null setter: synthVoiceFromPanel never looks up its control, yet synthParameters
// still lists it with its effect and model.
constexpr SynthParameter ignoredRow(std::string_view control)
{
    return voiceRow(control, nullptr, kUnknownEffect, kUnknownModel);
}

// The order of rows is the order values are applied in; each setter writes a separate field, so
// the order leaves the resulting voice the same. Every field of OperatorParams and SynthVoice has
// a row with a setter here, so each is set from the panel; combobank and the ignoredRow rows have
// none.
constexpr std::array kParameters{
    operatorRow("HScroll3", "HScroll4", setOperator<&OperatorParams::multiple>,
                "the operator's frequency as a multiple of the note's: 0 plays one half, 1 to 15 that many times",
                "MUL of the OPM and OPN families (0 = x1/2, 1-15 = x1-x15)"),
    operatorRow("HScroll1", "HScroll2", setOperator<&OperatorParams::fineDetune>,
                "detunes the operator by 1.5 cents a step, up for positive values, down for negative",
                "DT1 of the OPM and OPN families: a small detune of a few cents either way"),
    operatorRow("Check1", "Check2", setOperator<&OperatorParams::coarseDetune>,
                "raises the operator's frequency by a factor of the square root of two (600 cents)",
                "the first step of DT2 on the OPM (YM2151)"),
    operatorRow("HScroll24", "HScroll25", setOperator<&OperatorParams::level>,
                "the operator's output level: each step below 99 takes 0.75 dB off, and 0 is silent; on the "
                "modulator it sets how far it swings the carrier's phase (at 99, two cycles), so brightness",
                "TL of the OPM and OPN families (7 bits of attenuation, 0.75 dB a step)"),
    operatorRow("Combo2", "Combo3", setOperator<&OperatorParams::wave>,
                "the operator's wave: Sine; Sq-sine, the sine squared with its sign (odd harmonics); Sine-half, "
                "the positive half of the sine (even harmonics); Sq-sine-half, that half squared (both)",
                "the selectable waves of the OPL2 (YM3812) and the half-sine of the OPLL (YM2413)"),
    operatorRow("HScroll11", "HScroll12", setOperator<&OperatorParams::attackRate>,
                "attack rate: the rise from silence to the peak takes 2.8 s at rate 4 and halves every 4 steps; "
                "60 and above start at the peak; 0 never rises",
                "the attack of the OPL2 (2826 ms at rate 1, instant at 15, effective rates 4 x R + key scaling), "
                "an exponential approach in decibels"),
    operatorRow("HScroll13", "HScroll14", setOperator<&OperatorParams::decay1Rate>,
                "first decay rate: the fall from the peak towards D1L, linear in decibels; 96 dB take 39 s at "
                "rate 4 and half that every 4 steps; 0 holds the peak",
                "the decay of the OPL2 (39280 ms for 96 dB at rate 1, 2.4 ms at 15)"),
    operatorRow("HScroll17", "HScroll18", setOperator<&OperatorParams::decay1Level>,
                "the level where the first decay hands over to the second: 1.5 dB below the peak a step, so 0 "
                "decays no further and 63 nearly to silence",
                "D1L (sustain level) of the OPM and OPN families, at finer steps"),
    operatorRow("HScroll15", "HScroll16", setOperator<&OperatorParams::decay2Rate>,
                "second decay rate, from D1L on while the note is held, timed as the first; 0 holds the level",
                "D2R (sustain rate) of the OPM and OPN families"),
    operatorRow("HScroll19", "HScroll20", setOperator<&OperatorParams::releaseRate>,
                "release rate after note off, 4 effective rate steps a step: 0 lingers for nearly a minute, "
                "15 stops within 2 ms",
                "RR of the OPM and OPN families (4 bits, effective rate 4 x RR + 2)"),
    operatorRow("HScroll21", "HScroll22", setOperator<&OperatorParams::sustainReleaseRate>,
                "the release rate after note off in place of RR while Sustain is on, timed as RR",
                "the OPLL (YM2413), whose sustain bit switches the release to a slower rate"),
    operatorRow("HScroll9", "HScroll10", setOperator<&OperatorParams::rateKeyScaling>,
                "makes every rate faster for higher notes: 0 not at all, 4 the most (the note's key code, 4 to "
                "the octave, added to the rate)",
                "KS (rate key scaling) of the OPM and OPN families, one step more"),
    operatorRow("HScroll5", "HScroll6", setOperator<&OperatorParams::levelScalingHigh>,
                "quietens the operator for notes above middle C: 0.5 dB an octave a step",
                "KSL of the OPL family (up to 6 dB an octave), split at middle C"),
    operatorRow("HScroll7", "HScroll8", setOperator<&OperatorParams::levelScalingLow>,
                "quietens the operator for notes below middle C: 0.5 dB an octave a step",
                "KSL of the OPL family, mirrored for the low side"),
    operatorRow("Check3", "Check4", setOperator<&OperatorParams::amplitudeModulation>,
                "lets the tremolo move the operator's level",
                "AM-ENA of the OPM and OPN families, AM of the OPL"),
    voiceRow("HScroll26", setVoice<&SynthVoice::feedback>,
             "feeds the modulator's output back into its own phase: 0 off, then doubling a step from pi/16 to "
             "4 pi, from the mean of its last two samples; more harmonics, towards noise at 7",
             "FB of the OPL, OPM and OPN families"),
    voiceRow("Check5", setVoice<&SynthVoice::vibrato>, "turns the vibrato on",
             "PMS of the OPM: a sensitivity of 0 turns it off; here the switch does"),
    voiceRow("HScroll23", setVoice<&SynthVoice::vibratoDelay>,
             "the time from note on to the vibrato: 20 ms a step, so up to 2.5 s",
             "the LFO delay of Yamaha's four-operator synthesizers (DX21, DX100)"),
    voiceRow("HScroll27", setVoice<&SynthVoice::pitchModulationSensitivity>,
             "the vibrato's depth, a 6.1 Hz triangle: 0, 3.4, 6.7, 10, 14, 20, 40 or 80 cents",
             "PMS of the OPN family (YM2608, YM2612), with the OPL's vibrato rate"),
    voiceRow("HScroll28", setAmplitudeModulationSensitivity,
             "the tremolo's depth, a 3.7 Hz triangle, for operators with Amplitude Modulation on: 0, 1.4, 5.9 or "
             "11.8 dB, from the two low bits (the dump carries no more)",
             "AMS of the OPN family (YM2608, YM2612), with the OPL's tremolo rate"),
    voiceRow("Check6", setVoice<&SynthVoice::sustain>,
             "after note off the release runs at SRR instead of RR",
             "the sustain bit of the OPLL (YM2413)"),
    voiceRow("combobank", nullptr, "ignored: the bank the voice goes to on the keyboard, not its sound", "none"),
    ignoredRow("HScroll29"),  // d17H
    ignoredRow("HScroll32"),  // d17L
    ignoredRow("HScroll37"),  // d23L
    ignoredRow("HScroll30"),  // d18H
    ignoredRow("HScroll33"),  // d18L
    ignoredRow("Check7"),     // d15Hb2
    ignoredRow("HScroll31"),  // d19H
    ignoredRow("HScroll34"),  // d19L
    ignoredRow("Check8"),     // d16Lb3
    ignoredRow("HScroll35"),  // d20H
    ignoredRow("HScroll36"),  // d21H
};

// A combo box gives the index of its shown text in the control's item list; any other kind gives
// its number as the panel holds it. Either may fall outside the control's range; the caller clamps
// it.
int panelValue(const PanelSnapshot& panel, const ControlSpec& control)
{
    if (control.kind == ControlKind::ComboBox)
        return itemIndex(control.items, textOf(panel, control));
    return numberOf(panel, control);
}

}  // namespace

// A view of the static table, which lives for the whole program, so the span stays valid for any
// caller.
std::span<const SynthParameter> synthParameters()
{
    return kParameters;
}

// Builds a voice from the panel by walking every row and every operator slot of kParameters.
SynthVoice synthVoiceFromPanel(const PanelSnapshot& panel)
{
    SynthVoice voice;
    for (const SynthParameter& parameter : kParameters) {
        // Rows without a setter are skipped before any control is looked up.
        if (!parameter.apply)
            continue;
        for (int op = 0; op < kOperatorCount; ++op) {
            // Voice rows leave the carrier slot empty, so their setters run only with op 0.
            if (parameter.controls[op].empty())
                continue;
            // "Form", no wave chosen, is below the list and clamps to Sine.
            const ControlSpec* control = findControl(parameter.controls[op]);
            // Clamping keeps every stored value inside the range its control declares: a value of
            // 20 read from a control declared 0..15 is stored as 15, and one below min is stored
            // as min.
            parameter.apply(voice, op, std::clamp(panelValue(panel, *control), control->min, control->max));
        }
    }
    return voice;
}

}  // namespace velmora::synth
