/*
 * Runs a stereo or mono block through a swept phaser at the processing rate, with the settings and
 * filter designs computed by SwirlModel. prepare builds the oversampler and ramp lengths and then
 * calls reset, which snaps the ramps to the present parameters; until then process returns at
 * once. process reads the settings per block, while ramps, step source and phase advance per
 * oversampled sample. A control update turns them into the coefficients, feedback and wet gain
 * that the passes use until the next update.
 */
#include "effects/character/SwirlReference.h"

#include "dsp/DspMath.h"
#include "effects/character/SwirlCompressor.h"

#include <cmath>

namespace lumvar
{
namespace
{
using M = SwirlModel;

const char* const customIds[M::numCustomPoints] = {
    "c0",  "c1",  "c2",  "c3",  "c4",  "c5",  "c6",  "c7",  "c8",  "c9",  "c10", "c11", "c12", "c13", "c14", "c15",
    "c16", "c17", "c18", "c19", "c20", "c21", "c22", "c23", "c24", "c25", "c26", "c27", "c28", "c29", "c30", "c31",
};

// The cast drops the fraction before the clamp: 7.9 with last 7 gives 7, and -0.5 gives 0. The
// results index tables, so last must be a valid index.
int truncated (float value, int last) { return juce::jlimit (0, last, (int) value); }
} // namespace

SwirlReference::SwirlReference (ModulationEngine& engine, const juce::String& prefix, const TempoProvider& tempoProvider)
    : v (engine, prefix,
         { "style", "frequency", "resonance", "depth", "freqMod", "shape", "sync", "rate", "division", "lrOffset",
           "lrReverse", "resMod", "resModRev", "resOfsMod", "resOfsRev", "analog", "input", "output", "mix",
           "c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10", "c11", "c12", "c13", "c14", "c15",
           "c16", "c17", "c18", "c19", "c20", "c21", "c22", "c23", "c24", "c25", "c26", "c27", "c28", "c29", "c30",
           "c31", "source", "stepThreshold", "stepGlide" }),
      tempo (tempoProvider)
{
}

void SwirlReference::prepare (double sampleRate, int maxBlock)
{
    // At 48 kHz this is 96 kHz with one doubling stage. At 96 kHz it stays, and the oversampler
    // gets zero stages, so process needs no separate path.
    rate = M::processingRate (sampleRate);
    const bool doubled = rate > sampleRate;
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, doubled ? 1 : 0, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    oversampler->initProcessing ((size_t) std::max (maxBlock, 1));
    latency = juce::roundToInt (oversampler->getLatencyInSamples());
    for (auto* ramp : { &inputGain, &outputGain, &mix, &resonance })
        ramp->reset ((int) std::floor (0.02 * rate));
    // The ramps count oversampled samples: 2880 here at 96 kHz. Lengths must be set before reset
    // places the values.
    frequency.reset ((int) std::floor (0.03 * rate));
    reset();
}

void SwirlReference::reset()
{
    phase = 0.0;
    for (auto& channel : passes)
        for (auto& pass : channel)
            pass = {};
    if (oversampler != nullptr)
        oversampler->reset();
    stepLevel = stepValue = stepTarget = 0.0f;
    armed = true;
    stepCount = 0;
    for (int c = 0; c < 2; ++c)
        envelope[c] = lastShaped[c] = lastOut[c] = 0.0f;
    inputGain.setCurrentAndTargetValue (dbToGainOrSilence (v ("input")));
    outputGain.setCurrentAndTargetValue (dbToGainOrSilence (v ("output")));
    mix.setCurrentAndTargetValue (juce::jlimit (0.0f, 1.0f, v ("mix")));
    // The ramp runs in octaves, so halfway from 100 Hz to 400 Hz it stands at 200 Hz.
    frequency.setCurrentAndTargetValue (std::log2 (M::frequencyHz (v ("frequency"))));
    resonance.setCurrentAndTargetValue (M::resonanceDb (v ("resonance")));
}

float SwirlReference::analogStage (int c, float x, const SwirlModel::AnalogSettings& k) noexcept
{
    float& e = envelope[c];
    const float level = std::abs (x);
    // A larger coefficient moves slower: from 0.2 towards a level of 1 with attack 0.9, the
    // envelope goes to 0.28.
    e += (level - e) * (1.0f - (level > e ? k.attack : k.release));
    const float g = swirlCompressorGain (e, k);

    // Maps -8..8 onto table positions 0..1024, holding the ends: 0 lands on 512, 1 on 576.
    const float p = juce::jlimit (0.0f, 1024.0f, (g * x / 16.0f + 0.5f) * 1024.0f);
    // Stopping at 1023 keeps i + 1 inside the table; at p = 1024 the fraction is 1, which yields
    // the last point.
    const int i = std::min ((int) p, swirlShaperPoints - 2);
    const float shaped = (k.curve[i] + (k.curve[i + 1] - k.curve[i]) * (p - (float) i)) * k.makeUp;

    // A one-pole DC blocker, needed because the curves are not symmetric about zero. It uses the
    // previous shaped value, so lastShaped is updated afterwards.
    lastOut[c] = k.dc * lastOut[c] + (shaped - lastShaped[c]);
    lastShaped[c] = shaped;
    return lastOut[c];
}

void SwirlReference::process (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int channels = std::min (2, buffer.getNumChannels());
    if (n == 0 || channels == 0 || oversampler == nullptr)
        return;
    juce::ScopedNoDenormals noDenormals;

    const int style = truncated (v ("style"), numSwirlStyles - 1);
    const auto& row = phaserStyleTable[style];
    const int analog = truncated (v ("analog"), 8);
    const auto analogSettings = M::analogSettings (analog, rate);

    inputGain.setTargetValue (dbToGainOrSilence (v ("input")));
    outputGain.setTargetValue (dbToGainOrSilence (v ("output")));
    mix.setTargetValue (juce::jlimit (0.0f, 1.0f, v ("mix")));
    frequency.setTargetValue (std::log2 (M::frequencyHz (v ("frequency"))));
    resonance.setTargetValue (M::resonanceDb (v ("resonance")));

    // The sweep source and its speed.
    const int shape = truncated (v ("shape"), 7);
    float points[M::numCustomPoints] {};
    if (shape == 7)
        for (int i = 0; i < M::numCustomPoints; ++i)
            points[i] = v (customIds[i]);
    const double beats = swirlDivisionBeats[truncated (v ("division"), 7)];
    double speed = M::rateHz (v ("rate"));
    if (v.on ("sync"))
    {
        // Cycles per second: 120 bpm with a 4-beat division gives 0.5. The floor of 20 bpm keeps
        // the sweep moving.
        speed = std::max (tempo.bpm.load(), 20.0) / 60.0 / beats;
        // While the host plays, its position overrides the running phase at the block start;
        // otherwise the phase runs on from the last block.
        if (tempo.playing.load() && tempo.ppqValid.load())
            phase = tempo.ppq.load() / beats;
    }
    const auto sweep = M::sweep (v ("freqMod"), v ("lrOffset"), v.on ("lrReverse"), v ("resMod"), v.on ("resModRev"),
                                 v ("resOfsMod"), v.on ("resOfsRev"), v ("depth"));
    const auto chain = M::secondChain (row, sweep.offsetMod);
    const bool stepSource = v ("source") > 0.5f;
    const auto steps = M::stepSettings (v ("stepThreshold"), v ("stepGlide"), rate);

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
    auto up = oversampler->processSamplesUp (block);
    const int upN = (int) up.getNumSamples();
    for (int i = 0; i < upN; ++i)
    {
        // In mono both reads take channel 0. They must precede the channel loop, which overwrites
        // this sample.
        const float a = up.getSample (0, i), b = up.getSample (channels - 1, i);
        if (stepSource)
        {
            stepLevel += (std::max (a * a, b * b) - stepLevel) * (1.0f - steps.detector);
            // One crossing takes one step value; the level must fall below rearm before the next
            // can fire.
            if (armed && stepLevel > steps.threshold)
            {
                armed = false;
                stepTarget = M::stepValues[stepCount % M::numStepValues];
                ++stepCount;
            }
            else if (! armed && stepLevel < steps.rearm)
            {
                armed = true;
            }
            stepValue += (stepTarget - stepValue) * steps.glide;
        }
        const float log2Hz = frequency.getNextValue(), resDb = resonance.getNextValue();

        // The count restarts with the block, so sample 0 gets fresh coefficients whatever the
        // block length.
        if (i % 16 == 0)
        {
            const float hz = std::exp2 (log2Hz);
            const float u = stepSource ? stepValue : M::shapeValue (shape, phase, points);
            M::ChannelControl controls[2];
            float offsetLeft = 0.0f;
            // The right channel's factor is taken at its own shifted frequency: an offset of one
            // octave turns 1000 Hz into 2000 Hz.
            M::channelControls (sweep, hz, M::frequencyFactor (hz), M::frequencyFactor (hz * std::exp2 (sweep.lrOffset)),
                                u, resDb, controls, offsetLeft);
            for (int c = 0; c < 2; ++c)
            {
                M::designCoefficients (row, chain, controls[c], (float) rate, coefficients[c]);
                feedback[c] = M::feedbackAmount (row, controls[c].resonanceDb);
                wet[c] = M::wetGain (row, controls[c].resonanceDb);
            }
        }
        phase += speed / rate;

        const float ig = inputGain.getNextValue(), og = outputGain.getNextValue(), mx = mix.getNextValue();
        for (int c = 0; c < channels; ++c)
        {
            const float x = up.getSample (c, i);
            float y = x * ig;
            if (analog > 0)
                y = analogStage (c, y, analogSettings);
            y = M::phaserPass (passes[c][0], coefficients[c], chain, style, y, feedback[c], false);
            // passes is a flag, not a count: 1 adds a second pass, which has its own state.
            if (row.passes == 1)
                y = M::phaserPass (passes[c][1], coefficients[c], chain, style, y, feedback[c], true);
            // The dry signal is the upsampled input, so it shares the wet path's oversampling
            // delay. Input gain does not touch it; output gain scales both.
            up.setSample (c, i, (y * wet[c] * mx + x * (1.0f - mx)) * og);
        }
    }
    oversampler->processSamplesDown (block);
    // Keeps the fraction of a cycle, so the phase does not grow and lose precision.
    phase -= std::floor (phase);
}
} // namespace lumvar
