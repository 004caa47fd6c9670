/*
 * Filters up to two channels through one state-variable section acting as a low shelf, bell or
 * high shelf, fixed at construction. A design step turns frequency, gain and Q into a warped
 * frequency, a damping and three mix weights; the audio loop then sums input, band-pass and
 * low-pass outputs by those weights. Parameters glide over 3 ms, and the coefficients are
 * redesigned in short chunks only while something moves. The same design also feeds the magnitude
 * curve and the tail estimate, so these follow the filter that is heard.
 */
#include "effects/classic/SingleBandEQ.h"

#include <array>
#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { freq, gain, q, enabled, count };

// The rows differ by mode in the frequency default and the Q range; unknown modes take the high shelf's.
std::array<Row, (size_t) P::count> rowsFor (int mode)
{
    const bool bell = mode == 1;
    const float freq = mode == 0 ? 200.0f : bell ? 1000.0f : 5000.0f;
    return { {
        //      id         label   start                end                  step    skew                default
        number ("freq",    "Freq", 20.0f,               20000.0f,            0.01f,  0.3f,               freq),
        number ("gain",    "Gain", -40.0f,              40.0f,               0.01f,  1.0f,               0.0f),
        number ("q",       "Q",    bell ? 0.05f : 0.3f, bell ? 10.0f : 2.0f, 0.001f, bell ? 0.4f : 0.6f, bell ? 1.0f : 0.707f),
        toggle ("enabled", "On", true),
    } };
}

constexpr int designInterval = 32;
} // namespace

// Takes its rows from the same function as the constructor, so the registered ranges and the ones
// given to the view agree for a band.
void SingleBandEQ::addParameters (params::Layout& layout, const juce::String& prefix, SingleBandEQBand band)
{
    const int mode = (int) band;
    const char* word = mode == 0 ? "Low Shelf" : mode == 1 ? "Bell" : mode == 2 ? "High Shelf" : "";
    const auto rows = rowsFor (mode);
    addRows (layout, prefix, word, rows);
}

SingleBandEQ::SingleBandEQ (ModulationEngine& engine, juce::String prefix, SingleBandEQBand band)
    : mode ((int) band), params (engine, prefix, rowsFor ((int) band))
{
}

SingleBandEQ::Coefficients SingleBandEQ::designCoefficients (int mode, double sampleRate, double frequency,
                                                            double gainDb, double q)
{
    // Staying under half the sample rate keeps the tangent below finite and positive.
    const float f = juce::jlimit (20.0f, (float) (0.499 * sampleRate), (float) frequency);
    // The root of the linear gain, so a * a is the whole of it: +12 dB gives a = 1.995 and a * a =
    // 3.98. Each mode's weights reach a * a where it boosts or cuts: m0 + m2 at 0 Hz for the low
    // shelf, 1 + m1 / k at the bell's centre, and m0 at the top for the high shelf.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double qm = std::max (q, 0.05);
    double g = std::tan (f * juce::MathConstants<double>::pi / sampleRate);
    double k = 1.0 / qm;
    double m0 = 1.0, m1 = 0.0, m2 = 0.0;
    switch (mode)
    {
        case 0:
            g /= std::sqrt (a);
            m1 = k * (a - 1.0);
            m2 = a * a - 1.0;
            break;
        case 1:
            // Dividing by a narrows the damping on a boost and widens it on a cut, which makes
            // equal boosts and cuts mirror images.
            k = 1.0 / (qm * a);
            m1 = k * (a * a - 1.0);
            break;
        case 2:
            g *= std::sqrt (a);
            m0 = a * a;
            m1 = k * (1.0 - a) * a;
            m2 = 1.0 - a * a;
            break;
        default:
            break;
    }
    return { g, k, (float) m0, (float) m1, (float) m2 };
}

// Evaluates the analogue prototype at the warped frequency relative to g, with band-pass and
// low-pass split into real and imaginary parts. At a bell's centre t is 1, the imaginary part
// vanishes and the real part is 1 + m1 / k, the full gain. The floor of 1e-24 stops the logarithm
// at -240 dB.
float SingleBandEQ::magnitudeDb (const Coefficients& c, double sampleRate, double frequency)
{
    const double w = std::tan (std::min (0.49 * sampleRate, frequency) * juce::MathConstants<double>::pi / sampleRate);
    const double t = w / c.g;
    const double oneMinusT2 = 1.0 - t * t;
    const double d = (t * c.k) * (t * c.k) + oneMinusT2 * oneMinusT2;
    const double re = c.m0 + c.m1 * c.k * t * t / d + c.m2 * oneMinusT2 / d;
    const double im = c.m1 * t * oneMinusT2 / d - c.m2 * c.k * t / d;
    return (float) (10.0 * std::log10 (std::max (re * re + im * im, 1e-24)));
}

double SingleBandEQ::getTailSeconds() const
{
    // A flat band passes the input as it is; any other rings on the filter's poles, falling by 60 dB in
    // 6.91 x 2 Q / (2 pi f) at their frequency and quality (a boosted bell's quality is its Q times A).
    if (std::abs (params.value (P::gain)) < 0.005f)
        return 0.0;
    const auto c = designCoefficients (mode, sampleRate, params.value (P::freq), params.value (P::gain),
                                       params.value (P::q));
    // Undoes the tangent warp on the designed g, since a shelf's gain moves its poles away from
    // the set frequency. A bell at 1000 Hz with Q 1 and +20 dB has k = 0.316, giving about 7 ms.
    const double poleHz = sampleRate / juce::MathConstants<double>::pi * std::atan (c.g);
    return 6.91 / (c.k * juce::MathConstants<double>::pi * poleHz);
}

void SingleBandEQ::design()
{
    const auto c = designCoefficients (mode, sampleRate, smoothedFreq.getCurrentValue(), smoothedGain.getCurrentValue(),
                                       smoothedQ.getCurrentValue());
    m0 = c.m0;
    m1 = c.m1;
    m2 = c.m2;
    // Solves the two integrators' feedback loop in closed form, so the audio loop needs no extra
    // sample of delay in it.
    const double d1 = 1.0 / (1.0 + c.g * (c.g + c.k));
    const double d2 = c.g * d1;
    a1 = (float) d1;
    a2 = (float) d2;
    a3 = (float) (c.g * d2);
}

void SingleBandEQ::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    const int ramp = (int) std::floor (0.003 * newSampleRate);
    smoothedFreq.reset (ramp);
    smoothedGain.reset (ramp);
    smoothedQ.reset (ramp);
    reset();
}

void SingleBandEQ::reset()
{
    smoothedFreq.setCurrentAndTargetValue (params.value (P::freq));
    smoothedGain.setCurrentAndTargetValue (params.value (P::gain));
    smoothedQ.setCurrentAndTargetValue (params.value (P::q));
    // Must follow the three lines above, as the design reads the smoothers' current values; it
    // also needs the sample rate, which prepare stores before calling here.
    design();
    for (int ch = 0; ch < 2; ++ch)
        ic1eq[ch] = ic2eq[ch] = 0.0f;
}

void SingleBandEQ::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    smoothedFreq.setTargetValue (std::max (params.value (P::freq), 20.0f));
    smoothedGain.setTargetValue (params.value (P::gain));
    smoothedQ.setTargetValue (params.value (P::q));

    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    for (int start = 0; start < numSamples; start += designInterval)
    {
        const int n = juce::jmin (designInterval, numSamples - start);
        if (smoothedFreq.isSmoothing() || smoothedGain.isSmoothing() || smoothedQ.isSmoothing())
        {
            // Moves the glides to the chunk's end before designing, so the chunk in which they
            // finish already gets the final coefficients. At 48 kHz the ramp is about 144 samples,
            // or five designs in a long block.
            smoothedFreq.skip (n);
            smoothedGain.skip (n);
            smoothedQ.skip (n);
            design();
        }
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* x = buffer.getWritePointer (ch, start);
            float s1 = ic1eq[ch], s2 = ic2eq[ch];
            for (int i = 0; i < n; ++i)
            {
                const float in = x[i];
                const float d = in - s2;
                const float band = a1 * s1 + a2 * d;
                const float low = s2 + a2 * s1 + a3 * d;
                // Trapezoidal integrator updates: each state becomes twice the new output less its
                // old value. Both outputs must be computed first, since they use the old states.
                s1 = 2.0f * band - s1;
                s2 = 2.0f * low - s2;
                x[i] = m0 * in + m1 * band + m2 * low;
            }
            ic1eq[ch] = s1;
            ic2eq[ch] = s2;
        }
    }
}
} // namespace lumvar
