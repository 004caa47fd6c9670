#include "effects/classic/FreqShift.h"

#include "dsp/FeedbackTail.h"
#include "dsp/Rotor.h"
#include "dsp/Svf.h"
#include "effects/SlotDisplay.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { shift, spread, feedback, delay, enabled, count };

const Row rows[] = {
    //         id          label       start     end      step    skew  default
    symmetric ("shift",    "",         -8000.0f, 8000.0f, 0.01f,  0.3f, 50.0f),
    number    ("spread",   "Spread",   0.0f,     1.0f,    0.001f, 1.0f, 0.0f),
    number    ("feedback", "Feedback", 0.0f,     0.95f,   0.001f, 1.0f, 0.0f),
    number    ("delay",    "FB Delay", 1.0f,     1000.0f, 0.01f,  0.4f, 100.0f),
    toggle    ("enabled",  "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);

// Squares of the pole radii of the two chains; with chain A's output one sample late the two stay about 90 degrees
// apart across the audio band.
constexpr float chainACoefficients[4] = { 0.4794009f, 0.8762185f, 0.97659755f, 0.99749923f };
constexpr float chainBCoefficients[4] = { 0.1617585f, 0.73302889f, 0.94534963f, 0.99059916f };

// The shifted signal is exact only for input whose new frequency neither passes Nyquist nor 0 Hz: what does folds
// back onto other components, and in a loop the folded and the direct ones can add up to more than the loop took in.
// So the fed-back signal is band-limited to where the shift does not fold, with edges (in tangent terms) this far
// inside the folds; there a Butterworth pair has cut 10 dB, enough to hold the loop below unity at feedback 0.95.
constexpr double foldMargin = 1.8;
// The all-pass pair stays within a degree of quadrature from this many hertz to as far below Nyquist.
constexpr double quadratureEdge = 25.0;

void designFeedbackBand (FreqShift::Channel& c, double shift, double sampleRate) noexcept
{
    constexpr double pi = juce::MathConstants<double>::pi;
    const double top = 0.5 * sampleRate - std::max (shift, quadratureEdge);
    const double bottom = std::max (-shift, quadratureEdge);
    const double low = sampleRate / pi * std::atan (std::tan (pi * std::max (top, 1.0) / sampleRate) / foldMargin);
    const double high = sampleRate / pi * std::atan (std::tan (pi * bottom / sampleRate) * foldMargin);
    SvfCoefficients (c.lowpass, (float) low, 0.70710678f, sampleRate);
    SvfCoefficients (c.highpass, (float) high, 0.70710678f, sampleRate);
}
} // namespace

void FreqShift::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Freq Shift", rows);
}

float FreqShift::AllpassChain::process (float x) noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        const float y = coefficient[k] * (x + y2[k]) - x2[k];
        x2[k] = x1[k];
        x1[k] = x;
        y2[k] = y1[k];
        y1[k] = y;
        x = y;
    }
    return x;
}

void FreqShift::AllpassChain::reset() noexcept
{
    for (int k = 0; k < 4; ++k)
        x1[k] = x2[k] = y1[k] = y2[k] = 0.0f;
}

FreqShift::FreqShift (ModulationEngine& engine, juce::String prefix)
    : indicator (slotDisplayValue (engine, prefix, 0)), params (engine, prefix, rows)
{
    for (auto& c : channels)
        for (int k = 0; k < 4; ++k)
        {
            c.chainA.coefficient[k] = chainACoefficients[k];
            c.chainB.coefficient[k] = chainBCoefficients[k];
        }
}

double FreqShift::getTailSeconds() const
{
    const float feedback = params.value (P::feedback);
    return feedback <= 0.0f ? 0.0 : feedbackTailSeconds (params.value (P::delay) * 0.001, feedback);
}

void FreqShift::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    for (auto& c : channels)
        c.delayLine.assign ((size_t) std::ceil (sampleRate) + 1, 0.0f);
    reset();
}

void FreqShift::reset()
{
    for (auto& c : channels)
    {
        c.chainA.reset();
        c.chainB.reset();
        c.previousA = 0.0f;
        c.lowpass.clear();
        c.highpass.clear();
        c.phase = 0.0;
        std::fill (c.delayLine.begin(), c.delayLine.end(), 0.0f);
        c.writeIndex = 0;
    }
}

void FreqShift::process (juce::AudioBuffer<float>& buffer)
{
    advanceBlockCounter (indicator, 4096.0f);
    if (channels[0].delayLine.empty())
        return;

    juce::ScopedNoDenormals noDenormals;
    const float fb = params.value (P::feedback);
    const float shift = params.value (P::shift);
    const float shifts[2] = { shift, (1.0f - params.value (P::spread) * 2.0f) * shift };
    const int length = (int) channels[0].delayLine.size();
    const int d = juce::jmin ((int) juce::jmax (1.0, std::round (params.value (P::delay) * 0.001 * sampleRate)), length - 1);
    constexpr double pi = juce::MathConstants<double>::pi;

    for (int ch = 0, numChannels = juce::jmin (2, buffer.getNumChannels()); ch < numChannels; ++ch)
    {
        auto& c = channels[ch];
        auto* x = buffer.getWritePointer (ch);
        const double increment = shifts[ch] * 2.0 * pi / sampleRate;
        designFeedbackBand (c, shifts[ch], sampleRate);
        Rotor oscillator (c.phase, increment);
        for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
        {
            int readIndex = c.writeIndex - d;
            if (readIndex < 0)
                readIndex += length;
            const float fed = c.highpass.highpass (c.lowpass.lowpass (c.delayLine[(size_t) readIndex], 0), 0);
            const float in = x[i] + fb * fed;
            const float a = c.chainA.process (in);
            const float b = c.chainB.process (in);
            const float y = (float) oscillator.s * b + (float) oscillator.c * c.previousA;
            oscillator.advance();
            c.previousA = a;
            c.phase += increment;
            if (c.phase > pi)
                c.phase -= 2.0 * pi;
            else if (c.phase < -pi)
                c.phase += 2.0 * pi;
            c.delayLine[(size_t) c.writeIndex] = y;
            if (++c.writeIndex >= length)
                c.writeIndex = 0;
            x[i] = y;
        }
    }
}
} // namespace lumvar
