#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace lumvar
{
/** Rewrites shared second-order coefficients as a Butterworth low-pass at the cutoff, in place: every filter that
    shares them sees the change at once, and nothing is allocated. */
inline void setButterworthLowPass (juce::dsp::IIR::Coefficients<float>& coefficients, float cutoffHz,
                                   double sampleRate) noexcept
{
    const float k = 1.0f / std::tan (juce::MathConstants<float>::pi * cutoffHz / (float) sampleRate);
    const float c1 = 1.0f / (1.0f + juce::MathConstants<float>::sqrt2 * k + k * k);
    auto* c = coefficients.getRawCoefficients();
    // JUCE keeps b0, b1, b2, a1, a2, with a0 normalised to 1.
    c[0] = c1;
    c[1] = 2.0f * c1;
    c[2] = c1;
    c[3] = 2.0f * c1 * (1.0f - k * k);
    c[4] = c1 * (1.0f - juce::MathConstants<float>::sqrt2 * k + k * k);
}
} // namespace lumvar
