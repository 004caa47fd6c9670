#include "effects/time/DubEchoEffect.h"

#include "core/EffectTypes.h"
#include "core/ParameterRows.h"
#include "dsp/FeedbackTail.h"
#include "dsp/Rotor.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { time, sync, division, feedback, lowCut, highCut, drive, wow, pingpong, freeze, duck, enabled, count };

const Row dubEchoRows[] = {
    //       id          name         start   end       interval skew  default
    number  ("time",     "Time",      20.0f,  2000.0f,  0.01f,   0.4f, 375.0f),  // ms
    toggle  ("sync",     "Sync",      true),
    choice  ("division", "Division",  noteDivisionChoices, 6),
    number  ("feedback", "Feedback",  0.0f,   1.2f,     0.001f,  1.0f, 0.6f),
    number  ("lowCut",   "Low Cut",   20.0f,  1000.0f,  0.1f,    0.4f, 150.0f),  // Hz
    number  ("highCut",  "High Cut",  500.0f, 12000.0f, 0.1f,    0.4f, 3500.0f), // Hz
    number  ("drive",    "Drive",     0.0f,   1.0f,     0.001f,  1.0f, 0.3f),
    number  ("wow",      "Wow",       0.0f,   1.0f,     0.001f,  1.0f, 0.25f),
    toggle  ("pingpong", "Ping-Pong", false),
    toggle  ("freeze",   "Freeze",    false),
    number  ("duck",     "Duck",      0.0f,   100.0f,   0.1f,    1.0f, 0.0f).withUnit ("%"),
    toggle  ("enabled",  "On",        true),
};
static_assert (std::size (dubEchoRows) == (size_t) P::count);

// While switched off, the loop rings out at no more than this gain per pass, so the slot can fall asleep.
constexpr float bypassedFeedbackCeiling = 0.95f;

constexpr double wowHz = 0.55, flutterHz = 6.5;

/** tanh without a library call (two run every sample, and a call spills every register the loop holds): the
    [7/6] Pade approximant, held at +-1 where it reaches it. Within 1e-7 below |x| = 2, and 1e-4 at worst near
    |x| = 5, where tanh is within 1e-4 of 1 itself. */
inline float saturate (float x) noexcept
{
    const float x2 = x * x;
    const float num = x * (135135.0f + x2 * (17325.0f + x2 * (378.0f + x2)));
    const float den = 135135.0f + x2 * (62370.0f + x2 * (3150.0f + x2 * 28.0f));
    return juce::jlimit (-1.0f, 1.0f, num / den);
}

/** The Catmull-Rom read d samples (at least 2) before the sample about to be written at w: between the sample
    trunc (d) old and the one before it, by d's fraction. */
inline float readCubic (const float* ring, std::int32_t w, std::int32_t mask, float d) noexcept
{
    const auto n = (std::int32_t) d;
    const float f = d - (float) n;
    const std::int32_t i = w - n;
    return catmullRom (ring[(i + 1) & mask], ring[i & mask], ring[(i - 1) & mask], ring[(i - 2) & mask], f);
}

/** One state-variable stage in topology-preserving form at Q = 1/sqrt 2, the framework's filter inlined (four run
    every sample): g = tan (pi fc / rate), h = 1 / (1 + sqrt 2 g + g^2). */
struct TptStage
{
    float g = 0.0f, h = 1.0f;

    void design (double hz, double sampleRate) noexcept
    {
        const double gd = std::tan (juce::MathConstants<double>::pi * hz / sampleRate);
        g = (float) gd;
        h = (float) (1.0 / (1.0 + std::sqrt (2.0) * gd + gd * gd));
    }

    /** Advances the state pair by x and returns the high-pass (high) or low-pass output. */
    template <bool high>
    float process (float x, float& s1, float& s2) const noexcept
    {
        const float hp = h * (x - s1 * (g + 1.41421356f) - s2);
        const float bp = hp * g + s1;
        s1 = hp * g + bp;
        const float lp = bp * g + s2;
        s2 = bp * g + lp;
        return high ? hp : lp;
    }
};

/** One step of a one-pole follower toward target, with its rising and falling coefficients. */
inline float approach (float state, float target, float rise, float fall) noexcept
{
    return state + (target - state) * (target > state ? rise : fall);
}

using Lanes = float __attribute__ ((vector_size (16)));
inline Lanes splat (float x) noexcept { return Lanes { x, x, x, x }; }

/** The ducker's gain reduction in dB for a level this far above the threshold: a 16.6 dB soft knee, then 0.645 dB
    per dB. */
inline float duckReductionDb (float over) noexcept
{
    if (over <= -8.3f)
        return 0.0f;
    if (over < 8.3f)
        return 0.645f * (over + 8.3f) * (over + 8.3f) / 33.2f;
    return 0.645f * over;
}
} // namespace

void DubEchoEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Dub Echo", dubEchoRows);
}

DubEchoEffect::DubEchoEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& transport)
    : tempo (transport), params (engine, prefix, dubEchoRows)
{
}

DubEchoEffect::~DubEchoEffect() = default;

float DubEchoEffect::delayTargetSamples() const noexcept
{
    double seconds = params.value (P::time) * 0.001;
    if (params.on (P::sync))
        seconds = 60.0 / std::max (tempo.bpm.load (std::memory_order_relaxed), 20.0)
                  * divisionBeats (params.truncatedChoice (P::division));
    return (float) (juce::jlimit (0.001, 2.0, seconds) * sampleRate);
}

float DubEchoEffect::freezeTarget() const noexcept { return params.on (P::freeze) && ! bypassed ? 1.0f : 0.0f; }

float DubEchoEffect::feedbackTarget() const noexcept
{
    const float fb = params.value (P::feedback);
    return bypassed ? std::min (fb, bypassedFeedbackCeiling) : fb;
}

double DubEchoEffect::getTailSeconds() const
{
    if (freezeTarget() > 0.5f)
        return 1000000.0;
    return feedbackTailSeconds (delayTargetSamples() / sampleRate, feedbackTarget());
}

void DubEchoEffect::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    duckGains.assign ((size_t) std::max (1, maxBlock), 0.0f);
    const int length = (int) std::floor (2.05 * sampleRate) + 8;
    for (auto& line : echoLines)
        line.prepare (length);
    readLimit = length - 3;

    delaySmoothing = (float) (1.0 - std::exp (-5.0 / sampleRate));
    const int ramp = (int) std::floor (0.05 * sampleRate);
    feedbackSmoothed.reset (ramp);
    driveSmoothed.reset (ramp);
    wowSmoothed.reset (ramp);
    freezeSmoothed.reset ((int) std::floor (0.02 * sampleRate));
    reset();
}

void DubEchoEffect::reset()
{
    for (auto& line : echoLines)
        line.clear();
    wowPhase = flutterPhase = 0.0;
    for (auto& line : filterState)
        std::fill (std::begin (line), std::end (line), 0.0f);
    duckLevel = duckReduction = 0.0f;
    snapDelay = true;
    // The ramps stand at the settings, as in a new instance.
    feedbackSmoothed.setCurrentAndTargetValue (feedbackTarget());
    driveSmoothed.setCurrentAndTargetValue (params.value (P::drive));
    wowSmoothed.setCurrentAndTargetValue (params.value (P::wow));
    freezeSmoothed.setCurrentAndTargetValue (freezeTarget());
}

void DubEchoEffect::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    if (channels == 0 || numSamples == 0 || echoLines[0].samples.empty())
        return;
    juce::ScopedNoDenormals noDenormals;

    const double nyquistLimit = 0.499 * sampleRate;
    TptStage lowCut, highCut;
    lowCut.design (juce::jlimit (20.0, nyquistLimit, (double) params.value (P::lowCut)), sampleRate);
    highCut.design (juce::jlimit (20.0, nyquistLimit, (double) params.value (P::highCut)), sampleRate);

    feedbackSmoothed.setTargetValue (feedbackTarget());
    driveSmoothed.setTargetValue (params.value (P::drive));
    wowSmoothed.setTargetValue (params.value (P::wow));
    freezeSmoothed.setTargetValue (freezeTarget());

    const float target = delayTargetSamples();
    if (snapDelay)
    {
        delaySmoothed = target;
        snapDelay = false;
    }
    const bool pingpong = params.on (P::pingpong);

    const float amount = juce::jlimit (0.0f, 1.0f, params.value (P::duck) * 0.01f);
    const bool ducking = amount > 0.0f;
    if (! ducking)
        duckLevel = duckReduction = 0.0f;
    const float threshold = (1.0f - amount) * 48.0f - 47.1f;
    const auto coefficient = [this] (double seconds) { return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate))); };
    const float levelAttack = coefficient (0.001), levelRelease = coefficient (0.005);
    const float reductionAttack = coefficient (0.002), reductionRelease = coefficient (0.13);

    const double wowStep = juce::MathConstants<double>::twoPi * wowHz / sampleRate;
    const double flutterStep = juce::MathConstants<double>::twoPi * flutterHz / sampleRate;
    const auto wowDepth = (float) (0.004 * sampleRate);
    const auto flutterDepth = (float) (0.0003 * sampleRate);
    const auto limit = (float) readLimit;

    // Both oscillators by rotation from their true phases; the right line's quarter-cycle lead is the cosine.
    Rotor wowRotor (wowPhase + wowStep, wowStep), flutterRotor (flutterPhase + flutterStep, flutterStep);

    // The loop works on local copies: stores into the lines could otherwise alias every member it touches.
    auto* left = buffer.getWritePointer (0);
    auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    float* const ringL = echoLines[0].samples.data();
    float* const ringR = echoLines[1].samples.data();
    const std::int32_t mask = echoLines[0].mask;
    std::int32_t w = echoLines[0].writeIndex;
    float smoothed = delaySmoothed;
    const float glide = delaySmoothing;
    float state[2][4];
    std::copy (&filterState[0][0], &filterState[0][0] + 8, &state[0][0]);
    float level = duckLevel, reduction = duckReduction;

    // Ramps only while a setting moves; otherwise their steady values.
    const auto steady = [] (auto& smoother) { return smoother.isSmoothing() ? -1.0f : smoother.getTargetValue(); };
    const auto next = [] (auto& smoother, float steadyValue) { return steadyValue >= 0.0f ? steadyValue : smoother.getNextValue(); };
    const float steadyFeedback = steady (feedbackSmoothed), steadyDrive = steady (driveSmoothed),
                steadyWow = steady (wowSmoothed), steadyFreeze = steady (freezeSmoothed);
    const float steadyInverseDrive = 1.0f / (1.0f + 4.0f * steadyDrive);

    // The two lines side by side in the lanes of one register (left, right, two idle lanes): lane for lane the
    // operations of one line alone.
    using V = Lanes;
    const V two = splat (2.0f), top = splat (limit), one = splat (1.0f), minusOne = splat (-1.0f);
    const V flutterDepths = splat (flutterDepth), wowDepths = splat (wowDepth);
    V lowS1 { state[0][0], state[1][0] }, lowS2 { state[0][1], state[1][1] };
    V highS1 { state[0][2], state[1][2] }, highS2 { state[0][3], state[1][3] };
    const auto tpt = [] (V x, V& s1, V& s2, const TptStage& st, bool high) noexcept
    {
        const V g = splat (st.g);
        const V hp = splat (st.h) * (x - s1 * (g + 1.41421356f) - s2);
        const V bp = hp * g + s1;
        s1 = hp * g + bp;
        const V lp = bp * g + s2;
        s2 = bp * g + lp;
        return high ? hp : lp;
    };

    // The ducker hears only the input, so a block's gains can come first, in a loop of their own.
    const auto duckGain = [&] (float inL, float inR) noexcept
    {
        const float power = 0.5f * (inL * inL + inR * inR);
        level = approach (level, power, levelAttack, levelRelease);
        const float over = 10.0f * std::log10 (level + 1.0e-12f) - threshold;
        reduction = approach (reduction, duckReductionDb (over), reductionAttack, reductionRelease);
        return -reduction > -100.0f ? std::pow (10.0f, -reduction / 20.0f) : 0.0f;
    };
    float* const gains = duckGains.data();
    const bool duckAhead = ducking && numSamples <= (int) duckGains.size();
    if (duckAhead)
        for (int i = 0; i < numSamples; ++i)
            gains[i] = duckGain (left[i], right != nullptr ? right[i] : left[i]);

    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = left[i];
        const float inR = right != nullptr ? right[i] : inL;
        const float fb = next (feedbackSmoothed, steadyFeedback);
        const float drive = 1.0f + 4.0f * next (driveSmoothed, steadyDrive);
        const float wow = next (wowSmoothed, steadyWow);
        const float z = next (freezeSmoothed, steadyFreeze);

        const V wows { (float) wowRotor.s, (float) wowRotor.c };
        const V flutters { (float) flutterRotor.s, (float) flutterRotor.c };
        wowRotor.advance();
        flutterRotor.advance();
        smoothed += (target - smoothed) * glide;

        V d = (flutters * flutterDepths + wows * wowDepths) * wow + smoothed;
        d = d < two ? two : (top < d ? top : d);
        V echo { readCubic (ringL, w, mask, d[0]), readCubic (ringR, w, mask, d[1]) };
        // High-pass first, then low-pass.
        const V filtered = tpt (tpt (echo, lowS1, lowS2, lowCut, true), highS1, highS2, highCut, false);

        const float inverseDrive = steadyDrive >= 0.0f ? steadyInverseDrive : 1.0f / drive;
        const V source = pingpong ? V { filtered[1], filtered[0] } : filtered;
        const V input = pingpong ? V { 0.5f * (inL + inR), 0.0f } : V { inL, inR };
        const V driven = drive * (fb * source + input);
        // saturate, lane by lane.
        const V x2 = driven * driven;
        const V num = driven * (135135.0f + x2 * (17325.0f + x2 * (378.0f + x2)));
        const V den = 135135.0f + x2 * (62370.0f + x2 * (3150.0f + x2 * 28.0f));
        V sat = num / den;
        sat = sat < minusOne ? minusOne : (one < sat ? one : sat);
        const V sent = sat * inverseDrive;
        const V held = pingpong ? V { echo[1], echo[0] } : echo;
        const V to = z * held + (1.0f - z) * sent;
        ringL[w] = to[0];
        ringR[w] = to[1];
        w = (w + 1) & mask;

        if (ducking)
            echo *= duckAhead ? gains[i] : duckGain (inL, inR);

        left[i] = echo[0];
        if (right != nullptr)
            right[i] = echo[1];
    }
    state[0][0] = lowS1[0];
    state[1][0] = lowS1[1];
    state[0][1] = lowS2[0];
    state[1][1] = lowS2[1];
    state[0][2] = highS1[0];
    state[1][2] = highS1[1];
    state[0][3] = highS2[0];
    state[1][3] = highS2[1];

    delaySmoothed = smoothed;
    std::copy (&state[0][0], &state[0][0] + 8, &filterState[0][0]);
    duckLevel = level;
    duckReduction = reduction;
    wowPhase = std::fmod (wowPhase + numSamples * wowStep, juce::MathConstants<double>::twoPi);
    flutterPhase = std::fmod (flutterPhase + numSamples * flutterStep, juce::MathConstants<double>::twoPi);
    echoLines[0].writeIndex = echoLines[1].writeIndex = w;
}
} // namespace lumvar
