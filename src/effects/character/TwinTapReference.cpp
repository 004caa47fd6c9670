#include "effects/character/TwinTapReference.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
enum Algorithm { classic, parallel, reverb, series, crissCross, pingPong };

// An eighth-order Butterworth low-pass, one Q per section.
constexpr float butterworthQ[4] = { 0.5098f, 0.6013f, 0.9f, 2.5629f };

// The write chain's elliptic prototype at 1 rad/s: zero, pole real part, pole imaginary part.
constexpr float ellipticPrototype[4][3] = {
    { 1.513574329f, -0.057922145f, 1.050547934f },
    { 1.72067592f, -0.190520249f, 0.94604731f },
    { 2.437743012f, -0.353394343f, 0.696134984f },
    { 6.664398937f, -0.490062932f, 0.264293327f },
};

// Per clock factor 1x .. 8x: extra low-pass Hz and Q, the two equalisers (Hz, dB, Q), the feedback shelf's pole
// and zero and the feedback one-pole.
struct Voicing
{
    float extraHz, extraQ, eq1Hz, eq1Db, eq1Q, eq2Hz, eq2Db, eq2Q, shelfPoleHz, shelfZeroHz, onePoleHz;
};
constexpr Voicing voicings[4] = {
    { 16104.0f, 0.33f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 2887.0f, 5883.0f, 14575.0f },
    { 6257.3f, 1.62f, 2774.6f, -1.18f, 0.8f, 5745.0f, -5.51f, 1.89f, 2948.0f, 5443.0f, 10088.0f },
    { 3082.0f, 1.78f, 1434.7f, -1.53f, 0.64f, 2863.5f, -5.46f, 1.98f, 2613.0f, 3604.0f, 5400.0f },
    { 1553.4f, 1.63f, 752.7f, -1.95f, 0.74f, 1457.3f, -5.37f, 2.07f, 100.0f, 102.0f, 2355.0f },
};

// Every corner stops at 0.45 of its section's rate.
double clampedCorner (double corner, double rate) { return std::min (corner, 0.45 * rate); }
double prewarped (double corner, double rate) { return std::tan (pi * clampedCorner (corner, rate) / rate); }

void lowPass (TapBiquad& s, double corner, double q, double rate)
{
    const double w = 2.0 * pi * clampedCorner (corner, rate) / rate;
    const double alpha = std::sin (w) / (2.0 * q), cw = std::cos (w), n = 1.0 + alpha;
    s.b0 = s.b2 = (float) ((1.0 - cw) / 2.0 / n);
    s.b1 = (float) ((1.0 - cw) / n);
    s.a1 = (float) (-2.0 * cw / n);
    s.a2 = (float) ((1.0 - alpha) / n);
}

void peaking (TapBiquad& s, double corner, double db, double q, double rate)
{
    const double w = 2.0 * pi * clampedCorner (corner, rate) / rate;
    const double alpha = std::sin (w) / (2.0 * q), cw = std::cos (w), a = std::pow (10.0, db / 40.0);
    const double n = 1.0 + alpha / a;
    s.b0 = (float) ((1.0 + alpha * a) / n);
    s.b1 = s.a1 = (float) (-2.0 * cw / n);
    s.b2 = (float) ((1.0 - alpha * a) / n);
    s.a2 = (float) ((1.0 - alpha / a) / n);
}

// (s^2 + q^2) / (s^2 - 2 r s + r^2 + i^2) at unit DC gain, bilinear with 1 rad/s on the corner.
void elliptic (TapBiquad& s, double q, double r, double i, double corner, double rate)
{
    const double k = prewarped (corner, rate), p = r * r + i * i, q2 = q * q, m = 1.0 - 2.0 * r * k + p * k * k;
    s.b0 = s.b2 = (float) ((q2 * k * k + 1.0) * p / q2 / m);
    s.b1 = (float) ((2.0 * q2 * k * k - 2.0) * p / q2 / m);
    s.a1 = (float) ((2.0 * p * k * k - 2.0) / m);
    s.a2 = (float) ((1.0 + 2.0 * r * k + p * k * k) / m);
}

void highPassFirst (TapFirstOrder& s, double corner, double rate, bool lowerClamp)
{
    const double k = prewarped (lowerClamp ? std::max (corner, 0.01) : corner, rate);
    s.b0 = (float) (1.0 / (1.0 + k));
    s.b1 = -s.b0;
    s.a1 = (float) ((k - 1.0) / (k + 1.0));
}

void lowPassFirst (TapFirstOrder& s, double corner, double rate)
{
    const double k = prewarped (corner, rate);
    s.b0 = s.b1 = (float) (k / (k + 1.0));
    s.a1 = (float) ((k - 1.0) / (k + 1.0));
}

// (1 + s / zero) / (1 + s / pole): unity at DC.
void shelf (TapFirstOrder& s, double pole, double zero, double rate)
{
    const double g = 1.0 / prewarped (pole, rate), l = prewarped (zero, rate), h = g + 1.0;
    s.b0 = (float) ((1.0 / l + 1.0) / h);
    s.b1 = (float) ((1.0 - 1.0 / l) / h);
    s.a1 = (float) ((1.0 - g) / h);
}

float vcoWave (int shape, double phase)
{
    const auto p = (float) phase;
    switch (shape)
    {
        case 0:  return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        case 1:  return p < 0.5f ? 1.0f : -1.0f;
        case 2:  return std::sin (juce::MathConstants<float>::twoPi * p);
        case 3:  return 2.0f * p - 1.0f;
        default: return 1.0f - 2.0f * p;
    }
}

float feedbackGainOf (float knob)
{
    const float c = juce::jlimit (0.0f, 1.0f, knob);
    return 1.25f * c * c;
}
} // namespace

float TwinTapReference::ToneChain::process (float x, float amount, bool onePoleOn) noexcept
{
    const float y = highPass.process (x);
    const float z = lowPass.process (y);
    const float u = shelf.process (y + amount * (z - y));
    return onePoleOn ? onePole.process (u) : u;
}

float TwinTapReference::WriteChain::process (float x, bool extraOn, bool eqOn) noexcept
{
    for (auto& s : elliptic)
        x = s.process (x);
    x = deEmphasis.process (TwinTapEffect::compand (preEmphasis.process (x)));
    if (extraOn)
        x = extraLowPass.process (x);
    if (eqOn)
        x = eq2.process (eq1.process (x));
    return x;
}

TwinTapReference::TwinTapReference (ModulationEngine& engine, const juce::String& prefix, const TempoProvider& t)
    : tempo (t),
      v (engine, prefix,
         { "unitA", "timeA", "beatsA", "unitB", "timeB", "beatsB", "link", "adjust", "multiply", "inLevel", "autoGain",
           "algorithm", "fbA", "fbB", "outA", "outB", "depth", "rate", "freeze", "rolloff", "highCut", "lowCut", "panA",
           "panB", "phaseA", "phaseB", "vcoA", "vcoB", "shape", "flipA", "flipB" })
{
}

double TwinTapReference::tapSeconds (int tap) const
{
    const bool useB = tap == 1 || v.on ("link");
    double seconds;
    if (v.on (useB ? "unitB" : "unitA"))
    {
        const double beats = juce::jlimit (0.0f, 1.0f, v (useB ? "beatsB" : "beatsA")) * 4.072;
        seconds = beats * 60.0 / std::max (tempo.bpm.load (std::memory_order_relaxed), 20.0);
    }
    else
        seconds = TwinTapEffect::knobToMs (v (useB ? "timeB" : "timeA")) * 0.001;
    const int m = juce::jlimit (0, 3, (int) v ("multiply"));
    return std::exp2 (-(double) juce::jlimit (0.0f, 1.0f, v ("adjust"))) * std::min (seconds, 8.0) * (double) (1 << m);
}

void TwinTapReference::prepare (double newRate, int)
{
    sampleRate = newRate;
    const int length = (int) juce::nextPowerOfTwo (8 + (int) (8.1 * sampleRate));
    for (auto* line : { &lineA, &lineB })
    {
        line->buffer.assign ((size_t) length, 0.0f);
        line->mask = length - 1;
    }
    for (auto* warp : { &warpA, &warpB })
        warp->stamps.assign ((size_t) length, 0.0);
    const int gainSteps = (int) std::floor (0.02 * sampleRate), delaySteps = (int) std::floor (0.05 * sampleRate);
    for (auto* s : { &inputGain, &outputA, &outputB })
        s->reset (gainSteps);
    delayA.reset (delaySteps);
    delayB.reset (delaySteps);
    clockFactor = -1;
    reset();
}

void TwinTapReference::reset()
{
    for (auto* line : { &lineA, &lineB })
    {
        std::fill (line->buffer.begin(), line->buffer.end(), 0.0f);
        line->w = 0;
    }
    for (auto* warp : { &warpA, &warpB })
    {
        std::fill (warp->stamps.begin(), warp->stamps.end(), 0.0);
        warp->total = 0.0;
        warp->hint = 1;
    }
    for (int n = 0; n < 4; ++n)
        decimation[n].clear(), interpolationL[n].clear(), interpolationR[n].clear();
    for (auto* chain : { &feedbackA, &feedbackB, &rolloffL, &rolloffR })
        for (auto* s : { &chain->highPass, &chain->lowPass, &chain->shelf, &chain->onePole })
            s->clear();
    for (auto* chain : { &writeA, &writeB })
    {
        for (auto& s : chain->elliptic)
            s.clear();
        chain->preEmphasis.clear(), chain->deEmphasis.clear();
        chain->extraLowPass.clear(), chain->eq1.clear(), chain->eq2.clear();
    }
    lastA = lastB = 0.0f;
    counter = 0;
    vcoPhase = 0.0;
    setClockFactor (1 << juce::jlimit (0, 3, (int) v ("multiply")));
    link = v.on ("link");
    setTargets (false);
    warpA.hint = (int) delayA.getTargetValue();
    warpB.hint = (int) delayB.getTargetValue();
}

void TwinTapReference::setClockFactor (int h)
{
    clockFactor = h;
    const double fs = sampleRate, rate = fs / h;
    const int g = juce::jlimit (0, 3, (int) std::lround (std::log2 ((double) h)));
    const auto& row = voicings[g];

    // Redesigns keep every section's state.
    for (int n = 0; n < 4; ++n)
        for (auto* s : { &decimation[n], &interpolationL[n], &interpolationR[n] })
            lowPass (*s, 0.4 * rate, butterworthQ[n], fs);
    for (auto* chain : { &writeA, &writeB })
    {
        for (int n = 0; n < 4; ++n)
            elliptic (chain->elliptic[n], ellipticPrototype[n][0], ellipticPrototype[n][1], ellipticPrototype[n][2],
                      12596.0 / h, rate);
        lowPass (chain->extraLowPass, row.extraHz, row.extraQ, rate);
        peaking (chain->eq1, row.eq1Hz, row.eq1Db, row.eq1Q, rate);
        peaking (chain->eq2, row.eq2Hz, row.eq2Db, row.eq2Q, rate);
        shelf (chain->preEmphasis, 7824.0, 664.0, rate);
        shelf (chain->deEmphasis, 664.0, 7824.0, rate);
    }
    extraLowPassOn = 0.46 * rate > row.extraHz;
    equalisersOn = g > 0;
    feedbackOnePoleOn = 0.46 * rate > row.onePoleHz;
    outputOnePoleOn = 0.46 * fs > 20334.0;
    for (auto* chain : { &feedbackA, &feedbackB })
    {
        shelf (chain->shelf, row.shelfPoleHz, row.shelfZeroHz, rate);
        lowPassFirst (chain->onePole, row.onePoleHz, rate);
    }
    for (auto* chain : { &rolloffL, &rolloffR })
    {
        shelf (chain->shelf, 4102.0, 13385.0, fs);
        lowPassFirst (chain->onePole, 20334.0, fs);
    }

    // The taps are shortened by the group delay at DC of what a pass goes through.
    gdFilters = groupDelayAtDc (feedbackA.shelf);
    for (const auto& s : writeA.elliptic)
        gdFilters += groupDelayAtDc (s);
    if (extraLowPassOn)
        gdFilters += groupDelayAtDc (writeA.extraLowPass);
    if (equalisersOn)
        gdFilters += groupDelayAtDc (writeA.eq1) + groupDelayAtDc (writeA.eq2);
    if (feedbackOnePoleOn)
        gdFilters += groupDelayAtDc (feedbackA.onePole);
    gdResample = 0.0f;
    if (h >= 2)
    {
        for (const auto& s : decimation)
            gdResample += groupDelayAtDc (s);
        gdResample = 2.0f * gdResample / (float) h;
    }
    cutCache = { -1.0f, -1.0f, -1.0f };
}

void TwinTapReference::updateCuts (float lowKnob, float highKnob)
{
    const double rate = sampleRate / clockFactor;
    const double g = lowKnob < 0.001f ? 0.01 : TwinTapEffect::lowCutHz (lowKnob);
    auto [corner, amount] = TwinTapEffect::highCutResponse (highKnob);
    if (highKnob < 0.001f)
        amount = 0.0f;
    for (auto* chain : { &feedbackA, &feedbackB })
    {
        highPassFirst (chain->highPass, g, rate, true);
        lowPassFirst (chain->lowPass, corner, rate);
    }
    for (auto* chain : { &rolloffL, &rolloffR })
    {
        highPassFirst (chain->highPass, std::min (g, 0.45 * sampleRate), sampleRate, false);
        lowPassFirst (chain->lowPass, corner, sampleRate);
    }
    highCutAmount = amount;
}

void TwinTapReference::setTargets (bool ramp)
{
    const double rate = sampleRate / clockFactor;
    const double comp = gdResample + gdFilters - 8.3;
    const auto a = (float) std::max (1.0, tapSeconds (0) * rate - comp);
    const auto b = (float) std::max (1.0, tapSeconds (1) * rate - comp);
    const float in = juce::jlimit (0.0f, 1.0f, v ("inLevel"));
    const float extra = v.on ("autoGain") ? -32.0f * in / 3.0f : 0.0f;
    const float levelA = juce::jlimit (0.0f, 1.0f, v (link ? "outB" : "outA"));
    const float levelB = juce::jlimit (0.0f, 1.0f, v ("outB"));
    const float targets[5] = { a, b, dbToGainOrSilence (32.0f * in - 3.5f), dbToGainOrSilence (40.0f * levelA - 40.0f + extra),
                               dbToGainOrSilence (40.0f * levelB - 40.0f + extra) };
    juce::SmoothedValue<float>* ramps[5] = { &delayA, &delayB, &inputGain, &outputA, &outputB };
    for (int k = 0; k < 5; ++k)
        ramp ? ramps[k]->setTargetValue (targets[k]) : ramps[k]->setCurrentAndTargetValue (targets[k]);
}

void TwinTapReference::internalSample (float x) noexcept
{
    const float wave = incrementA != 0.0f || incrementB != 0.0f ? vcoWave (shape, vcoPhase) : 0.0f;
    vcoPhase += vcoStep;
    if (vcoPhase >= 1.0)
        vcoPhase -= 1.0;
    warpA.total += (double) ((wave * signA + 1.0f) * incrementA);
    warpB.total += (double) ((wave * signB + 1.0f) * incrementB);

    // The warp acts on the part of a delay beyond 34 internal samples.
    const int w = lineA.w, mask = lineA.mask;
    const float dA = delayA.getNextValue(), dB = delayB.getNextValue();
    const float cA = std::min (dA - 1.0f, 34.0f), cB = std::min (dB - 1.0f, 34.0f);
    const float tapA = lineA.read (std::max (1.0f, cA + warpA.find (dA - cA, w, mask, mask - 4) - 1.0f));
    const float tapB = (algorithm == classic ? lineA : lineB).read (std::max (1.0f, cB + warpB.find (dB - cB, w, mask, mask - 4) - 1.0f));
    lastA = tapA, lastB = tapB;

    const float input = freeze ? 0.0f : x;
    const bool runB = algorithm != classic || link;
    const float a = freeze ? tapA : feedbackA.process (tapA, highCutAmount, feedbackOnePoleOn);
    const float b = freeze || ! runB ? tapB : feedbackB.process (tapB, highCutAmount, feedbackOnePoleOn);
    float inA = 0.0f, inB = 0.0f;
    switch (algorithm)
    {
        case classic:    inA = gainA * a + input + (link ? gainB * b : 0.0f); break;
        case parallel:   inA = gainA * a + input; inB = gainB * b + input; break;
        case reverb:     inA = gainB * (0.59f * b + 0.81f * a) + input; inB = gainB * (0.59f * a - 0.81f * b) + input; break;
        case series:     inA = gainA * a + input; inB = gainB * b + a; break;
        case crissCross: inA = gainB * b + input; inB = gainA * a + input; break;
        default:         inA = gainB * b + input; inB = a; break;
    }
    if (! freeze)
    {
        inA = writeA.process (inA, extraLowPassOn, equalisersOn);
        inB = writeB.process (inB, extraLowPassOn, equalisersOn);
    }
    warpA.record (w);
    warpB.record (w);
    lineA.write (TwinTapEffect::writeClip (inA));
    lineB.write (TwinTapEffect::writeClip (inB));
}

void TwinTapReference::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples(), channels = buffer.getNumChannels();
    if (n == 0 || channels == 0)
        return;

    const int h = 1 << juce::jlimit (0, 3, (int) v ("multiply"));
    if (h != clockFactor)
        setClockFactor (h);
    const double rate = sampleRate / clockFactor;
    const std::array<float, 3> cuts { v ("lowCut"), v ("highCut"), v ("rolloff") >= 0.5f ? 1.0f : 0.0f };
    if (! (cuts == cutCache))
    {
        cutCache = cuts;
        updateCuts (cuts[0], cuts[1]);
    }
    const bool rolloffOutput = cuts[2] > 0.5f;

    algorithm = juce::jlimit (0, 5, (int) v ("algorithm"));
    freeze = v.on ("freeze");
    link = v.on ("link");
    gainB = freeze ? 1.0f : feedbackGainOf (v ("fbB"));
    gainA = freeze ? 1.0f : link ? gainB : feedbackGainOf (v ("fbA"));
    setTargets (true);

    const float depth = juce::jlimit (0.0f, 1.0f, v ("depth"));
    const float d = (depth < 0.001f ? 0.0f : std::exp2 (10.0f * depth - 10.0f)) * 0.487f;
    incrementA = TwinTapEffect::vcoCurve (v ("vcoA")) * d;
    incrementB = TwinTapEffect::vcoCurve (v ("vcoB")) * d;
    signA = v.on ("phaseA") ? -1.0f : 1.0f;
    signB = v.on ("phaseB") ? -1.0f : 1.0f;
    vcoStep = 0.1 * std::pow (2560.0, (double) juce::jlimit (0.0f, 1.0f, v ("rate"))) * 1.01 / rate;
    shape = std::max (0, (int) v ("shape"));

    const auto panA = TwinTapEffect::panGains (v ("panA")), panB = TwinTapEffect::panGains (v ("panB"));
    const float polarityA = v.on ("flipA") ? -1.0f : 1.0f, polarityB = v.on ("flipB") ? -1.0f : 1.0f;
    auto* left = buffer.getWritePointer (0);
    auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    const auto factor = (float) clockFactor;

    for (int i = 0; i < n; ++i)
    {
        float x = (left[i] + (right != nullptr ? right[i] : left[i])) * 0.5f * inputGain.getNextValue();
        if (clockFactor > 1)
            for (auto& s : decimation)
                x = s.process (x);
        const bool ran = counter == 0;
        if (ran)
            internalSample (x);
        if (++counter >= clockFactor)
            counter = 0;

        const float oA = outputA.getNextValue() * polarityA, oB = outputB.getNextValue() * polarityB;
        float l, r;
        if (clockFactor == 1)
        {
            const float a = oA * lastA, b = oB * lastB;
            l = panA[0] * a + panB[0] * b;
            r = panA[1] * a + panB[1] * b;
        }
        else
        {
            // Zero-stuffed back to the full rate, H times louder to keep the level.
            const float a = ran ? factor * oA * lastA : 0.0f, b = ran ? factor * oB * lastB : 0.0f;
            l = panA[0] * a + panB[0] * b;
            r = panA[1] * a + panB[1] * b;
            for (int k = 0; k < 4; ++k)
            {
                l = interpolationL[k].process (l);
                r = interpolationR[k].process (r);
            }
        }
        if (rolloffOutput)
        {
            l = rolloffL.process (l, highCutAmount, outputOnePoleOn);
            r = rolloffR.process (r, highCutAmount, outputOnePoleOn);
        }
        left[i] = l;
        if (right != nullptr)
            right[i] = r;
    }
}
} // namespace lumvar
