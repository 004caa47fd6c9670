/*
 * Runs up to two channels through a feedback delay line whose loop holds a damping low-pass,
 * optional tilt shelves and an optional low cut. prepare sizes the lines, and reset clears them
 * and designs the loop from the present parameters. process moves the ramps on in chunks of up to
 * 16 samples, designs each channel's loop for the chunk's end and interpolates towards it.
 * designLoop shortens the delay by the lag of the damping and the shelves, so that these don't
 * pull the resonance off the set frequency.
 */
#include "effects/classic/CombFilter.h"

#include "core/ParameterRows.h"
#include "dsp/FeedbackTail.h"

#include <cmath>
#include <complex>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { frequency, feedback, enabled, damping, spread, positive, ff, normalise, loopLowCut, tilt, count };

const Row rows[] = {
    //      id            label           start   end       step    skew  default
    number ("frequency",  "Frequency",    20.0f,  8000.0f,  0.1f,   0.3f, 220.0f),
    number ("feedback",   "Feedback",     0.0f,   0.995f,   0.001f, 1.0f, 0.5f),
    toggle ("enabled",    "On", true),
    number ("damping",    "Damping",      200.0f, 20000.0f, 0.1f,   0.3f, 20000.0f),
    number ("spread",     "Spread",       0.0f,   1.0f,     0.001f, 1.0f, 0.0f),
    toggle ("positive",   "Polarity", true),
    number ("ff",         "Feed-forward", 0.0f,   1.0f,     0.001f, 1.0f, 0.0f),
    toggle ("normalise",  "Normalise", true),
    number ("loopLowCut", "Loop Low Cut", 0.0f,   500.0f,   0.1f,   1.0f, 0.0f),
    number ("tilt",       "Loop Tilt",    0.0f,   3.0f,     0.001f, 1.0f, 0.0f),
};
static_assert (std::size (rows) == (size_t) P::count);

constexpr int chunkLength = 16;   // the loop is redesigned this often and interpolated in between
constexpr double fifth = 0.5833333;   // seven semitones, in octaves
constexpr double pi = juce::MathConstants<double>::pi;

float lerp (float from, float to, float t) { return from + t * (to - from); }
} // namespace

void CombFilter::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Comb", rows);
}

CombFilter::CombFilter (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

float CombFilter::signedFeedback() const noexcept
{
    const float fb = params.value (P::feedback);
    return params.on (P::positive) ? fb : -fb;
}

// Only the second channel moves: at a spread of 1, 220 Hz becomes 220 x 1.498, about 329.6 Hz.
double CombFilter::channelFrequency (int channel, double frequency, double spread) const noexcept
{
    return channel == 0 ? frequency : frequency * std::exp2 (spread * fifth);
}

CombFilter::Tilt CombFilter::designTilt (double t) const noexcept
{
    Tilt stages;
    if (t <= 0.01)
        return stages;
    stages.on = true;
    const double sr = sampleRate;
    // At t = 3 this is about 2, so each shelf drops by about 6 dB.
    const double ratio = std::pow (4.0, t / 6.0206);
    // First-order shelves two octaves apart, each 2t dB down above ratio x its corner: about t dB per octave.
    constexpr double corners[4] = { 225.0, 900.0, 3600.0, 14400.0 };
    for (int s = 0; s < 4; ++s)
    {
        // Bilinear transform of both corners. The gain is 1 at DC and y / x at the top, so a shelf
        // never boosts the loop. The clamp keeps the tangent short of its pole; when both corners
        // hit it, as those of the 14400 Hz shelf do at a 22050 Hz sample rate, x equals y and the
        // stage passes its input unchanged.
        const double x = 1.0 / std::tan (pi * std::min (0.49 * sr, corners[s]) / sr);
        const double y = 1.0 / std::tan (pi * std::min (0.49 * sr, ratio * corners[s]) / sr);
        stages.b0[s] = (float) ((1.0 + y) / (1.0 + x));
        stages.b1[s] = (float) ((1.0 - y) / (1.0 + x));
        stages.a1[s] = (float) ((1.0 - x) / (1.0 + x));
    }
    return stages;
}

// Works out the shelves on each call, whereas process and reset pass designLoop the kept ones that
// both channels share.
CombFilter::Coefficients CombFilter::designComb (double f, double fb, double d, double t) const noexcept
{
    return designLoop (f, fb, d, designTilt (t));
}

CombFilter::Coefficients CombFilter::designLoop (double f, double fb, double d, const Tilt& shelves) const noexcept
{
    const double sr = sampleRate;
    Coefficients set;

    // The damping fades in from 20 kHz down to 16 kHz, then is a plain one-pole at d.
    const double m = juce::jlimit (0.0, 1.0, (20000.0 - d) / 4000.0);
    // At d = 18000 m is 0.5; from 20000 up p is 0 and u is 1, so the damping passes its input
    // untouched.
    const double p = m * std::exp (-2.0 * pi * d / sr);
    const double u = 1.0 - p;

    // Negative feedback puts the resonances at f/2, 3f/2, ...: the loop is tuned at the lowest of them.
    double w = 2.0 * pi * f / sr;
    if (fb < 0.0)
        w *= 0.5;

    // Real and imaginary part of the one-pole's denominator 1 - p z^-1 at w, from which its lag in
    // samples and its gain at the resonance follow.
    const double re = 1.0 - p * std::cos (w), im = p * std::sin (w);
    double phaseDelay = std::atan2 (im, re) / w;
    double magnitude = u / std::sqrt (re * re + im * im);

    if (shelves.on)
    {
        set.tilt = true;
        const std::complex<double> z1 = std::polar (1.0, -w);
        std::complex<double> product (1.0, 0.0);
        for (int s = 0; s < 4; ++s)
        {
            set.b0[s] = shelves.b0[s];
            set.b1[s] = shelves.b1[s];
            set.a1[s] = shelves.a1[s];
            product *= ((double) set.b0[s] + (double) set.b1[s] * z1) / (1.0 + (double) set.a1[s] * z1);
        }
        // A lagging filter has a negative argument, so subtracting it adds to the lag that is
        // taken off the delay below.
        phaseDelay -= std::arg (product) / w;
        magnitude *= std::abs (product);
    }

    // One period less the filters' lag: 220 Hz at 48000 Hz with no damping or tilt gives 218.18
    // samples. The limits keep the read and its neighbour inside the line.
    set.delay = (float) juce::jlimit (2.0, (double) (delayLength - 3), sr / f - phaseDelay);
    set.feedback = (float) fb;
    set.damping = (float) u;
    // The geometric mean of the resonance's inverse peak gain (1 - N) and inverse RMS gain.
    const double n = std::abs (fb) * magnitude;
    // Needs a loop gain n below 1, which feedback of at most 0.995 and a damping and shelves that
    // never boost provide. At n = 0.5 the result is 0.931 x 0.707, about 0.658.
    set.normalisation = (float) (std::pow (1.0 - n * n, 0.25) * std::sqrt (1.0 - n));
    return set;
}

void CombFilter::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // One period at 20 Hz, the lowest setting, plus a margin: 2408 samples at 48000 Hz.
    delayLength = 8 + (int) (sampleRate / 20.0);
    const int slow = (int) std::floor (0.05 * sampleRate);
    frequencyRamp.reset (slow);
    dampingRamp.reset (slow);
    spreadRamp.reset (slow);
    tiltRamp.reset (slow);
    feedbackRamp.reset ((int) std::floor (0.02 * sampleRate));
    for (auto& ch : channels)
        ch.line.assign ((size_t) delayLength, 0.0f);
    // Comes last, as the designs in it need the new sampleRate and delayLength.
    reset();
}

void CombFilter::reset()
{
    // The ramps and loop designs start from the present settings as well, so a reset plays as a new instance.
    frequencyRamp.setCurrentAndTargetValue (params.value (P::frequency));
    dampingRamp.setCurrentAndTargetValue (params.value (P::damping));
    feedbackRamp.setCurrentAndTargetValue (signedFeedback());
    spreadRamp.setCurrentAndTargetValue (params.value (P::spread));
    tiltRamp.setCurrentAndTargetValue (juce::jlimit (0.0f, 3.0f, params.value (P::tilt)));
    tiltDesigned = tiltRamp.getCurrentValue();
    tilt = designTilt (tiltDesigned);

    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];
        std::fill (ch.line.begin(), ch.line.end(), 0.0f);
        ch.write = 0;
        ch.damping = ch.interpolation = 0.0f;
        ch.lowCut[0] = ch.lowCut[1] = 0.0f;
        std::fill (std::begin (ch.tiltIn), std::end (ch.tiltIn), 0.0f);
        std::fill (std::begin (ch.tiltOut), std::end (ch.tiltOut), 0.0f);
        if (delayLength > 0)
            ch.current = designLoop (channelFrequency (c, frequencyRamp.getCurrentValue(), spreadRamp.getCurrentValue()),
                                     feedbackRamp.getCurrentValue(), dampingRamp.getCurrentValue(), tilt);
    }
}

double CombFilter::getTailSeconds() const
{
    return feedbackTailSeconds (1.0 / std::max ((double) params.value (P::frequency), 1.0), signedFeedback());
}

void CombFilter::process (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int n = juce::jmin (2, buffer.getNumChannels());
    if (delayLength == 0 || n == 0 || numSamples == 0)
        return;
    juce::ScopedNoDenormals noDenormals;

    frequencyRamp.setTargetValue (params.value (P::frequency));
    feedbackRamp.setTargetValue (signedFeedback());
    dampingRamp.setTargetValue (params.value (P::damping));
    spreadRamp.setTargetValue (params.value (P::spread));
    tiltRamp.setTargetValue (juce::jlimit (0.0f, 3.0f, params.value (P::tilt)));

    const float ff = params.value (P::ff);
    const float cutHz = juce::jlimit (0.0f, 500.0f, params.value (P::loopLowCut));
    const bool lowCut = cutHz > 0.5f;
    // Coefficients of a second-order state-variable high-pass with Butterworth damping: h is 1 /
    // (1 + sqrt (2) g + g^2).
    const float g = std::tan (3.14159265f * cutHz / (float) sampleRate);
    const float k = g + 1.4142135f;
    const float h = 1.0f / (k * g + 1.0f);
    const bool normalise = params.on (P::normalise);

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int length = juce::jmin (chunkLength, numSamples - start);
        // skip returns the value at the chunk's end, so next below is the design for its last
        // sample.
        const double f = frequencyRamp.skip (length);
        const double fb = feedbackRamp.skip (length);
        const double d = dampingRamp.skip (length);
        const double spread = spreadRamp.skip (length);
        const double t = tiltRamp.skip (length);
        // The shelves take powers and tangents to design, so this is left out while the tilt
        // stands still.
        if (t != tiltDesigned)
        {
            tilt = designTilt (t);
            tiltDesigned = t;
        }

        for (int c = 0; c < n; ++c)
        {
            auto& ch = channels[c];
            const auto next = designLoop (channelFrequency (c, f, spread), fb, d, tilt);
            // Refers to ch.current, so that may be overwritten only after the sample loop.
            const auto& from = ch.current;
            float* x = buffer.getWritePointer (c, start);
            float* line = ch.line.data();

            for (int j = 0; j < length; ++j)
            {
                // Reaches 1 on the last sample, so the next chunk starts where this one ended,
                // without a step.
                const float r = (float) (j + 1) / (float) length;
                const float delay = lerp (from.delay, next.delay, r);
                const float feedback = lerp (from.feedback, next.feedback, r);
                const float damping = lerp (from.damping, next.damping, r);
                const float gain = normalise ? lerp (from.normalisation, next.normalisation, r) : 1.0f;

                // First-order allpass between the samples i and i + 1 behind, its fraction kept within 0.5 to 1.5.
                const int i = std::max ((int) std::floor (delay - 0.5f), 1);
                // A delay of 218.18 gives i = 217, e = 1.18 and eta = -0.083.
                const float e = delay - (float) i;
                const float eta = (1.0f - e) / (1.0f + e);
                // ch.write is the slot about to be filled, so the sample i behind lies at write -
                // i, wrapped.
                int ia = ch.write - i;
                if (ia < 0)
                    ia += delayLength;
                const int ib = ia > 0 ? ia - 1 : delayLength - 1;
                const float y = line[ib] + eta * (line[ia] - ch.interpolation);
                ch.interpolation = y;

                ch.damping += (y - ch.damping) * damping;
                float loop = ch.damping;
                if (next.tilt)
                    for (int s = 0; s < 4; ++s)
                    {
                        const float out = next.b0[s] * loop + next.b1[s] * ch.tiltIn[s] - next.a1[s] * ch.tiltOut[s];
                        ch.tiltIn[s] = loop;
                        ch.tiltOut[s] = out;
                        loop = out;
                    }
                if (lowCut)
                {
                    // hp comes first, as band and low are built from it. The two stored values
                    // then step on for the next sample, and only hp goes on round the loop.
                    const float hp = (loop - k * ch.lowCut[0] - ch.lowCut[1]) * h;
                    const float band = ch.lowCut[0] + g * hp;
                    ch.lowCut[0] = band + g * hp;
                    const float low = ch.lowCut[1] + g * band;
                    ch.lowCut[1] = low + g * band;
                    loop = hp;
                }

                const float s = x[j];
                // The line is written after it has been read, and without ff, so feed-forward
                // changes the output but not the decay.
                line[ch.write] = s + feedback * loop;
                ch.write = ch.write + 1 < delayLength ? ch.write + 1 : 0;
                x[j] = (s + feedback * loop + ff * loop) * gain;
            }
            ch.current = next;
        }
    }
}
} // namespace lumvar
