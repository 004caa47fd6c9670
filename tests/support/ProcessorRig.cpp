/*
 * Drives a complete processor offline, block by block, and measures the audio that comes back. The
 * constructor prepares the processor, set or setParameter changes values in the parameters' own
 * units, and render feeds a buffer such as makeSignal's through it. render neither prepares nor
 * resets, so a second call carries on from the state the first one left. The free functions at the
 * end reduce a buffer to one number that a test can hold against a limit.
 */
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumvar::test
{
juce::AudioBuffer<float> makeSignal (Signal kind, int numSamples, double sampleRate, double frequency,
                                     float amplitude, int channels)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    buffer.clear();
    // The fixed seed gives the same noise on every call, so separate renders can be compared
    // sample by sample.
    juce::Random random (1234);
    for (int i = 0; i < numSamples; ++i)
    {
        float v = 0.0f;
        switch (kind)
        {
            case Signal::silence: break;
            case Signal::impulse: v = i == 0 ? amplitude : 0.0f; break;
            case Signal::sine: v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate); break;
            case Signal::noise: v = amplitude * (random.nextFloat() * 2.0f - 1.0f); break;
        }
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, v);
    }
    return buffer;
}

ProcessorRig::ProcessorRig (double sampleRate, int blockSize)
    : proc (std::make_unique<LumvarAudioProcessor>()), rate (sampleRate), block (blockSize)
{
    // prepareToPlay does not itself store the rate and block size in the base class, so
    // getSampleRate and getBlockSize depend on this call.
    proc->setRateAndBufferSizeDetails (rate, block);
    proc->prepareToPlay (rate, block);
}

juce::RangedAudioParameter* findParameter (LumvarAudioProcessor& p, const juce::String& id)
{
    // An id found in stateTree wins over one in effectTree; the result is null when neither has
    // it.
    if (auto* param = p.stateTree.getParameter (id))
        return param;
    return p.effectTree.getParameter (id);
}

void setParameter (LumvarAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = findParameter (p, id);
    if (param == nullptr)
        ADD_FAILURE() << "no parameter " << id;
    else
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

float parameterValue (LumvarAudioProcessor& p, const juce::String& id)
{
    auto* param = findParameter (p, id);
    // NaN marks a missing parameter: it equals nothing, so an equality check on it fails.
    return param != nullptr ? param->convertFrom0to1 (param->getValue()) : std::nanf ("");
}

bool ProcessorRig::set (const juce::String& id, float value)
{
    auto* param = findParameter (*proc, id);
    if (param == nullptr)
        return false;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    return true;
}

float ProcessorRig::get (const juce::String& id) const
{
    auto* param = findParameter (*proc, id);
    return param != nullptr ? param->convertFrom0to1 (param->getValue()) : std::nanf ("");
}

juce::AudioBuffer<float> ProcessorRig::render (const juce::AudioBuffer<float>& input)
{
    const int total = input.getNumSamples();
    const int channels = juce::jmax (proc->getTotalNumInputChannels(), proc->getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (input.getNumChannels(), total);
    juce::AudioBuffer<float> work (channels, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += block)
    {
        const int n = juce::jmin (block, total - start);
        // The last block may be short: 1300 samples in blocks of 512 run as 512, 512 and 276. The
        // storage is reused, so clear also silences the channels that the copy below does not
        // fill.
        work.setSize (channels, n, false, false, true);
        work.clear();
        for (int ch = 0; ch < juce::jmin (2, input.getNumChannels()); ++ch)
            work.copyFrom (ch, 0, input, ch, start, n);
        midi.clear();
        proc->processBlock (work, midi);
        // Copies back as many channels as the input has, so the input must not have more than
        // work.
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            output.copyFrom (ch, start, work, ch, 0, n);
    }
    return output;
}

float peak (const juce::AudioBuffer<float>& b, int channel) { return b.getMagnitude (channel, 0, b.getNumSamples()); }

float rms (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    if (length < 0)
        length = b.getNumSamples() - start;
    return b.getRMSLevel (channel, start, length);
}

int countNonFinite (const juce::AudioBuffer<float>& b)
{
    int count = 0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                ++count;
    return count;
}

double bandEnergy (const juce::AudioBuffer<float>& b, int start, float cornerHz, bool high, double sampleRate)
{
    // One-pole coefficient for the corner: 1000 Hz at 48000 gives 1 - exp (-0.131), about 0.123.
    const float k = 1.0f - std::exp (-juce::MathConstants<float>::twoPi * cornerHz / (float) sampleRate);
    float low = 0.0f;
    double energy = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const float x = b.getSample (0, i);
        low += k * (x - low);
        // The filter runs from sample 0 and only the sum waits for start, which keeps the settling
        // out. The sum is not divided by the length, so only spans of equal length compare.
        if (i >= start)
            energy += juce::square ((double) (high ? x - low : low));
    }
    return energy;
}

float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int offsetB)
{
    float worst = 0.0f;
    // offsetB lines up a delayed b: with 64, sample 0 of a meets sample 64 of b. Samples without a
    // partner are left out.
    for (int ch = 0; ch < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = 0; i + offsetB < b.getNumSamples() && i < a.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i + offsetB)));
    return worst;
}
} // namespace lumvar::test
