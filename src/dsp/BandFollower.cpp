/*
 * Measures the peak level of a frequency band: up to two channels each run through a second-order
 * high-pass and then a low-pass, and the largest absolute output, times a make-up gain, is
 * returned. prepare() comes first, since setBand() designs the filters from its sample rate;
 * process() carries the filter state over from call to call.
 */
#include "dsp/BandFollower.h"

#include <cstring>

#include <cmath>

namespace lumvar
{
void BandFollower::prepare (double rate)
{
    sampleRate = rate;
    // Matches no real band, so the next setBand() designs the filters anew for the new rate.
    lastCentre = lastWidth = -1.0f;
    std::memset (state, 0, sizeof (state));
}

void BandFollower::setBand (float centre, float width)
{
    if (centre == lastCentre && width == lastWidth)
        return;
    lastCentre = centre;
    lastWidth = width;

    const float c = centre * 1.07f;
    // Half the width in octaves goes to each side: centre 1000 and width 2 give c = 1070 and f =
    // 2, so corners at 535 and 2140 Hz. highCorner belongs to the high-pass and is the lower one.
    const float f = std::pow (2.0f, juce::jlimit (0.1f, 10.0f, width) / 2.0f);
    const float limit = (float) (0.45 * sampleRate);
    highCorner = juce::jmin (juce::jmax (c / f, 10.0f), limit);
    lowCorner = juce::jmin (juce::jmax (c * f, 10.0f), limit);

    const auto design = [this] (float corner, bool high)
    {
        const double w = juce::MathConstants<double>::twoPi * corner / sampleRate;
        const double cosw = std::cos (w);
        const double alpha = std::sin (w) / 1.68;
        const double norm = 1.0 + alpha;
        Section s;
        const double edge = high ? (1.0 + cosw) : (1.0 - cosw);
        s.b0 = s.b2 = (float) (edge / 2.0 / norm);
        s.b1 = (float) ((high ? -edge : edge) / norm);
        s.a1 = (float) (-2.0 * cosw / norm);
        s.a2 = (float) ((1.0 - alpha) / norm);
        return s;
    };
    highPass = design (highCorner, true);
    lowPass = design (lowCorner, false);

    // Narrow bands lose level; give them up to 2.75 dB back.
    const float makeupDb = 2.75f * juce::jlimit (0.0f, 1.0f, (7.0f - width) / 5.0f);
    // Full up to width 2, none from 7; width 4.5 gives 1.375 dB, a factor of about 1.17.
    makeup = std::pow (10.0f, makeupDb / 20.0f);
}

float BandFollower::process (const juce::AudioBuffer<float>& view, int channels, int start, int numSamples)
{
    if (channels <= 0)
        return 0.0f;
    float peak = 0.0f;
    for (int ch = 0; ch < juce::jmin (channels, 2, view.getNumChannels()); ++ch)
    {
        const auto* x = view.getReadPointer (ch, start);
        auto* s = state[ch];
        for (int i = 0; i < numSamples; ++i)
        {
            const float in = x[i];
            // s[0] and s[1] are the high-pass's memory, s[2] and s[3] the low-pass's.
            const float h = highPass.b0 * in + s[0];
            s[0] = highPass.b1 * in - highPass.a1 * h + s[1];
            s[1] = highPass.b2 * in - highPass.a2 * h;
            const float y = lowPass.b0 * h + s[2];
            s[2] = lowPass.b1 * h - lowPass.a1 * y + s[3];
            s[3] = lowPass.b2 * h - lowPass.a2 * y;
            peak = std::max (peak, std::abs (y));
        }
    }
    return peak * makeup;
}
} // namespace lumvar
