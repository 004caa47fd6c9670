/*
 * Computes a recurrent network sample by sample, with smoothed gain and two filter sections before
 * it, and coupling, four more sections, a one-sample delay and smoothed gain after it. process
 * reads the settings once a block, then passes the samples through step, which moves the channel's
 * ring of hidden states on by one. The contents of that ring belong to currentStyle, so a change
 * of style has to go through restart before the next step. prepare sets the rate and the hidden
 * delay first and ends in reset, which fills the rings and settles the gains.
 */
#include "effects/character/OverloadReference.h"

#include "dsp/DspMath.h"
#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
OverloadReference::OverloadReference (ModulationEngine& engine, const juce::String& prefix)
    : v (engine, prefix, { "drive", "punish", "style", "lowCut", "thump", "tone", "highCut", "steep", "output", "auto" })
{
}

int OverloadReference::style() const noexcept
{
    // Rounded before it is clamped, so 1.6 selects style 2; the clamp keeps the result a valid
    // index into overloadWeights.
    return std::clamp ((int) std::lround (v ("style")), 0, overloadStyles - 1);
}

float OverloadReference::driveDb (int s) const noexcept
{
    return OverloadEffect::driveDecibels (s, v ("drive"), v.on ("punish"));
}

void OverloadReference::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // The hidden state's delay in samples: 1 up to 48 kHz, 2 at 96 kHz. The limit of 7 is the
    // farthest that step can interpolate to in a ring of eight slots, where it reads index - 6 and
    // index - 7.
    hiddenDelay = (float) std::clamp (sampleRate / 48000.0, 1.0, 7.0);
    coupling.setSampleRate (sampleRate);
    inputGain.reset ((int) std::floor (0.02 * sampleRate));
    outputGain.reset ((int) std::floor (0.02 * sampleRate));
    reset();
}

void OverloadReference::restart (int s) noexcept
{
    currentStyle = s;
    const auto& m = overloadWeights[s];
    for (auto& channel : channels)
    {
        // Zeroes the units beyond m.hidden, the index and the delayed sample; the slots then take
        // the rest state, so that whichever slot step reads first is at rest.
        channel = {};
        for (auto& slot : channel.slots)
            std::copy (m.rest, m.rest + m.hidden, slot.begin());
    }
}

void OverloadReference::reset()
{
    restart (style());
    sections = {};
    coupling.clear();
    inputGain.setCurrentAndTargetValue (dbToGain (driveDb (currentStyle)));
    outputGain.setCurrentAndTargetValue (dbToGain (std::clamp (v ("output"), 0.0f, 1.0f) * 24.0f - 24.0f));
}

// One step of the gated recurrent unit: the state hiddenDelay samples back, the two features, the gate sums, the
// gates, the new state and the read-out less the rest output.
float OverloadReference::step (Channel& channel, float x) const noexcept
{
    const auto& m = overloadWeights[currentStyle];
    const int h = m.hidden;
    float hp[maxHidden];
    if (hiddenDelay <= 1.0f)
    {
        std::copy (channel.slots[(size_t) channel.index].begin(), channel.slots[(size_t) channel.index].begin() + h, hp);
    }
    else
    {
        const int k = (int) hiddenDelay;
        const float f = hiddenDelay - (float) k;
        // The newest slot is one step back, so a lies k steps back and b one farther. At a delay
        // of 1.5, k is 1 and the two newest slots are averaged. The mask also wraps negative
        // indices: -1 & 7 is 7.
        const auto& a = channel.slots[(size_t) ((channel.index + 1 - k) & 7)];
        const auto& b = channel.slots[(size_t) ((channel.index - k) & 7)];
        for (int j = 0; j < h; ++j)
            hp[j] = a[(size_t) j] + (b[(size_t) j] - a[(size_t) j]) * f;
    }

    const float u0 = std::asinh (x), u1 = 0.5f * std::asinh (16.0f * x);
    float gi[3 * maxHidden], gh[3 * maxHidden];
    for (int l = 0; l < 3 * h; ++l)
    {
        gi[l] = (u0 * m.input[2 * l] + m.inputBias[l]) + u1 * m.input[2 * l + 1];
        gh[l] = m.recurrentBias[l];
    }
    for (int j = 0; j < h; ++j)
        for (int l = 0; l < 3 * h; ++l)
            gh[l] += m.recurrent[j * 3 * h + l] * hp[j];

    // Moves on only after hp has been read; the slot it reaches is the oldest one, which may be
    // the one just read.
    channel.index = (channel.index + 1) & 7;
    auto& next = channel.slots[(size_t) channel.index];
    // Starting from the bias less the rest output brings y to about 0 while the state is at rest.
    float y = m.outputBias - m.restOutput;
    for (int k = 0; k < h; ++k)
    {
        const float z = fastSigmoid (gh[h + k] + gi[h + k]);
        const float r = fastSigmoid (gh[k] + gi[k]);
        // The reset gate scales the recurrent sum, bias included, and leaves the input sum whole.
        const float n = fastTanh (r * gh[2 * h + k] + gi[2 * h + k]);
        const float state = n * (1.0f - z) + z * hp[k];
        next[(size_t) k] = state;
        y += state * m.output[k];
    }
    return y;
}

void OverloadReference::process (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    if (n == 0)
        return;
    juce::ScopedNoDenormals noDenormals;
    const int count = std::min (buffer.getNumChannels(), 2);

    const int s = style();
    if (s != currentStyle)
        restart (s);
    // Designing every block gives the coefficients the effect keeps until a setting moves; the states stay.
    const auto designed = OverloadEffect::designSections (sampleRate, v ("lowCut"), v.on ("thump"), v ("tone"),
                                                          v ("highCut"), v.on ("steep"));
    for (size_t k = 0; k < sections.size(); ++k)
    {
        auto& section = sections[k];
        section.b0 = designed[k].b0, section.b1 = designed[k].b1, section.b2 = designed[k].b2;
        section.a1 = designed[k].a1, section.a2 = designed[k].a2;
    }

    const float drive = v ("drive");
    const bool punish = v.on ("punish");
    const float inDb = OverloadEffect::driveDecibels (s, drive, punish);
    // The knob spans -24 to 0 dB, so 0.75 gives -6 dB before the trim.
    float outDb = std::clamp (v ("output"), 0.0f, 1.0f) * 24.0f - 24.0f + OverloadEffect::levelTrimDecibels (s, inDb);
    if (v.on ("auto"))
        outDb -= OverloadEffect::autoAttenuationDecibels (s, drive, punish);
    inputGain.setTargetValue (dbToGainOrSilence (inDb));
    outputGain.setTargetValue (dbToGainOrSilence (outDb));

    for (int i = 0; i < n; ++i)
    {
        // Taken once per sample, outside the channel loop, so both channels get the same gain and
        // the ramps keep their length.
        const float gIn = inputGain.getNextValue(), gOut = outputGain.getNextValue();
        for (int c = 0; c < count; ++c)
        {
            // A sample the drive takes past the float range enters as silence.
            float x = gIn * buffer.getSample (c, i);
            x = std::isfinite (x) ? x : 0.0f;
            x = sections[1].run (c, sections[0].run (c, x));
            float z = coupling.run (c, step (channels[c], x));
            for (size_t k = 2; k < 6; ++k)
                z = sections[k].run (c, z);
            // The previous result goes out before z replaces it; the output gain is therefore that
            // of the current sample, not of the one z was made in.
            buffer.setSample (c, i, channels[c].previous * gOut);
            channels[c].previous = z;
        }
    }
}
} // namespace lumvar
