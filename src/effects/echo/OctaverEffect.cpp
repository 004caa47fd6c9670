#include "effects/echo/OctaverEffect.h"

#include "dsp/Kernels.h"
#include "dsp/Lanes.h"
#include "dsp/Rotor.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { sub, sub2, up, interval, voice, tone, dry, enabled, count };

const Row octaverRows[] = {
    //       id          name        start     end       interval skew  default
    number  ("sub",      "Sub",        0.0f,     1.0f,   0.001f,  1.0f,    0.7f),
    number  ("sub2",     "Sub 2",      0.0f,     1.0f,   0.001f,  1.0f,    0.0f),
    number  ("up",       "Up",         0.0f,     1.0f,   0.001f,  1.0f,    0.0f),
    number  ("interval", "Interval", -12.0f,    12.0f,   1.0f,    1.0f,    7.0f), // semitones
    number  ("voice",    "Voice",      0.0f,     1.0f,   0.001f,  1.0f,    0.0f),
    number  ("tone",     "Tone",     300.0f, 12000.0f,   0.1f,    0.4f, 4000.0f), // Hz
    number  ("dry",      "Dry",        0.0f,     1.0f,   0.001f,  1.0f,    1.0f),
    toggle  ("enabled",  "On",       true),
};
static_assert (std::size (octaverRows) == (size_t) P::count);
} // namespace

void OctaverEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Octaver", octaverRows);
}

namespace
{
// The levels' rows, in the order of the level smoothers.
constexpr P levelRows[5] = { P::sub, P::sub2, P::up, P::voice, P::dry };
// Each voice's window, in seconds.
constexpr double windows[4] = { 0.05, 0.07, 0.03, 0.04 };
} // namespace

OctaverEffect::OctaverEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, octaverRows) {}

void OctaverEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    for (auto& channel : rings)
        for (int v = 0; v < 4; ++v)
        {
            channel[v].prepare (0.08 * sampleRate);
            channel[v].setWindow (windows[v] * sampleRate);
        }
    for (auto& level : levels)
        level.reset ((int) std::floor (0.02 * sampleRate));
    reset();
}

void OctaverEffect::reset()
{
    for (auto& channel : rings)
        for (auto& ring : channel)
            ring.clear();
    lowPass[0] = lowPass[1] = 0.0f;
    started = false;
}

namespace
{
// The sample loop runs the voices side by side in lanes, voice major (lane = voice x channels + channel), so
// that a channel's voices still add up in voice order. Lane for lane it does the operations of the ring's
// processVoice and the rotor in the same order, and the file is built without contraction, so every build
// computes the floats of the one-voice-at-a-time form.
using Quad = FloatLanes4;

template <std::size_t N>
struct Lanes
{
    using D = DoubleLanes<N>;
    using F = FloatLanes<N>;
    using I = IntLanes<N>;
    using L = typename LaneType<std::int64_t, N>::type;
};

/** The largest whole number not above x, lane by lane; exact while x is well inside the 32-bit range. */
template <std::size_t N>
__attribute__ ((always_inline)) inline typename Lanes<N>::I floorOf (typename Lanes<N>::D x) noexcept
{
    using I = typename Lanes<N>::I;
    const I whole = __builtin_convertvector (x, I);   // toward zero
    return whole + __builtin_convertvector (__builtin_convertvector (whole, typename Lanes<N>::D) > x, I);
}

/** What the block's sample loop reads and leaves behind, lane by lane. */
struct VoiceBlock
{
    static constexpr int lanes = 8;
    float* rings[lanes];
    std::int32_t write[lanes], mask[lanes];
    double phase[lanes], step[lanes], window[lanes];
    double s[lanes], c[lanes], stepSin[lanes], stepCos[lanes];   // the crossfades' rotors, started per block
    float lowPass[2];
    float lowPassStep;
    float* data[2];
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>* levels;
};

/** The ring's cubic at x (the write index minus the delay) in every lane. */
template <std::size_t N>
__attribute__ ((always_inline)) inline typename Lanes<N>::F readCubic (const VoiceBlock& b, typename Lanes<N>::D x) noexcept
{
    using F = typename Lanes<N>::F;
    const auto i = floorOf<N> (x);
    const F t = __builtin_convertvector (x - __builtin_convertvector (i, typename Lanes<N>::D), F);
    std::int32_t first[N];
    storeLanes (first, i - 1);
    Quad q[N];
    for (std::size_t l = 0; l < N; ++l)
    {
        const float* ring = b.rings[l];
        const std::int32_t m = b.mask[l], j = first[l] & m;
        if (j <= m - 3)
            std::memcpy (&q[l], ring + j, sizeof (Quad));
        else
            q[l] = Quad { ring[j], ring[(j + 1) & m], ring[(j + 2) & m], ring[(j + 3) & m] };
    }
    // Four points per lane into four vectors of one point each.
    Quad p[4][N / 4];
    for (std::size_t g = 0; g < N / 4; ++g)
    {
        const Quad* r = q + 4 * g;
        const Quad t0 = __builtin_shufflevector (r[0], r[1], 0, 4, 1, 5), t1 = __builtin_shufflevector (r[0], r[1], 2, 6, 3, 7);
        const Quad t2 = __builtin_shufflevector (r[2], r[3], 0, 4, 1, 5), t3 = __builtin_shufflevector (r[2], r[3], 2, 6, 3, 7);
        p[0][g] = __builtin_shufflevector (t0, t2, 0, 1, 4, 5);
        p[1][g] = __builtin_shufflevector (t0, t2, 2, 3, 6, 7);
        p[2][g] = __builtin_shufflevector (t1, t3, 0, 1, 4, 5);
        p[3][g] = __builtin_shufflevector (t1, t3, 2, 3, 6, 7);
    }
    F a, b0, c, e;
    if constexpr (N == 4)
    {
        a = p[0][0], b0 = p[1][0], c = p[2][0], e = p[3][0];
    }
    else
    {
        static_assert (N == 8);
        a = __builtin_shufflevector (p[0][0], p[0][1], 0, 1, 2, 3, 4, 5, 6, 7);
        b0 = __builtin_shufflevector (p[1][0], p[1][1], 0, 1, 2, 3, 4, 5, 6, 7);
        c = __builtin_shufflevector (p[2][0], p[2][1], 0, 1, 2, 3, 4, 5, 6, 7);
        e = __builtin_shufflevector (p[3][0], p[3][1], 0, 1, 2, 3, 4, 5, 6, 7);
    }
    return catmullRomOf (a, b0, c, e, t);
}

template <std::size_t channels>
__attribute__ ((always_inline)) inline void runVoices (VoiceBlock& b, int numSamples) noexcept
{
    constexpr std::size_t N = 4 * channels;
    using D = typename Lanes<N>::D;
    using F = typename Lanes<N>::F;
    using I = typename Lanes<N>::I;
    using L = typename Lanes<N>::L;

    D phase = loadLanes<D> (b.phase), s = loadLanes<D> (b.s), c = loadLanes<D> (b.c);
    const D step = loadLanes<D> (b.step), window = loadLanes<D> (b.window);
    const D stepSin = loadLanes<D> (b.stepSin), stepCos = loadLanes<D> (b.stepCos);
    I write = loadLanes<I> (b.write);
    const I mask = loadLanes<I> (b.mask);
    const L one = (L) (D {} + 1.0);
    float lowPass[channels];
    for (std::size_t ch = 0; ch < channels; ++ch)
        lowPass[ch] = b.lowPass[ch];

    for (int i = 0; i < numSamples; ++i)
    {
        float level[5];
        for (int k = 0; k < 5; ++k)
            level[k] = b.levels[k].getNextValue();
        float x[channels];
        for (std::size_t ch = 0; ch < channels; ++ch)
            x[ch] = b.data[ch][i];

        const F s0 = __builtin_convertvector (s, F);
        const F fade = s0 * s0;
        const D ns = s * stepCos + c * stepSin;
        c = c * stepCos - s * stepSin;
        s = ns;

        std::int32_t at[N];
        storeLanes (at, write);
        for (std::size_t l = 0; l < N; ++l)
            b.rings[l][at[l]] = x[l % channels];

        // The second tap runs half a window from the moving one.
        const L firstHalf = (L) (phase < 0.5);
        const D p2 = (D) (((L) (phase + 0.5) & firstHalf) | ((L) (phase - 0.5) & ~firstHalf));
        const D newest = __builtin_convertvector (write, D);
        const F halfAway = readCubic<N> (b, newest - (window * p2 + 2.0));
        const F moving = readCubic<N> (b, newest - (window * phase + 2.0));
        float voice[N];
        storeLanes (voice, halfAway * (1.0f - fade) + moving * fade);

        for (std::size_t ch = 0; ch < channels; ++ch)
        {
            float sum = 0.0f;
            for (std::size_t v = 0; v < 4; ++v)
                if (level[v] != 0.0f)
                    sum += level[v] * voice[v * channels + ch];
            lowPass[ch] += (sum - lowPass[ch]) * b.lowPassStep;
            b.data[ch][i] = lowPass[ch] + x[ch] * level[4];
        }

        write = (write + 1) & mask;
        phase += step;
        const D whole = __builtin_convertvector (__builtin_convertvector (phase, I), D);
        phase -= whole - (D) (one & (L) (whole > phase));
    }

    storeLanes (b.phase, phase);
    storeLanes (b.write, write);
    for (std::size_t ch = 0; ch < channels; ++ch)
        b.lowPass[ch] = lowPass[ch];
}

// The loops run as kernels, one build per instruction set.
void runStereo (VoiceBlock& b, int numSamples) noexcept
{
    runKernel ([&, numSamples] () LUMVARA_LANES_BODY { runVoices<2> (b, numSamples); });
}

void runMono (VoiceBlock& b, int numSamples) noexcept
{
    runKernel ([&, numSamples] () LUMVARA_LANES_BODY { runVoices<1> (b, numSamples); });
}
} // namespace

void OctaverEffect::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    if (channels == 0 || rings[0][0].samples.empty())
        return;

    juce::ScopedNoDenormals noDenormals;
    for (int k = 0; k < 5; ++k)
    {
        if (! started)
            levels[k].setCurrentAndTargetValue (params.value (levelRows[k]));
        levels[k].setTargetValue (params.value (levelRows[k]));
    }
    started = true;

    const double q = std::pow (2.0, std::round (params.value (P::interval)) / 12.0);
    const double ratios[4] = { 0.5, 0.25, 2.0, q };
    const float a = (float) std::exp (-juce::MathConstants<double>::twoPi * std::min (0.45 * sampleRate, (double) params.value (P::tone)) / sampleRate);

    VoiceBlock b;
    // Each voice's crossfade, sin^2 (pi x phase), carried by rotation: its phase steps evenly, and the square does
    // not care that the phase wraps.
    constexpr double pi = juce::MathConstants<double>::pi;
    for (int ch = 0; ch < channels; ++ch)
        for (int v = 0; v < 4; ++v)
        {
            auto& ring = rings[ch][v];
            const int l = v * channels + ch;
            const Rotor fade (pi * ring.phase, pi * (1.0 - ratios[v]) / ring.window);
            b.rings[l] = ring.samples.data();
            b.write[l] = ring.writeIndex;
            b.mask[l] = ring.mask;
            b.phase[l] = ring.phase;
            b.step[l] = (1.0 - ratios[v]) / ring.window;
            b.window[l] = ring.window;
            b.s[l] = fade.s;
            b.c[l] = fade.c;
            b.stepSin[l] = fade.stepSin;
            b.stepCos[l] = fade.stepCos;
        }
    b.lowPass[0] = lowPass[0];
    b.lowPass[1] = lowPass[1];
    b.lowPassStep = 1.0f - a;
    b.data[0] = buffer.getWritePointer (0);
    b.data[1] = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    b.levels = levels;

    if (channels == 2)
        runStereo (b, buffer.getNumSamples());
    else
        runMono (b, buffer.getNumSamples());

    for (int ch = 0; ch < channels; ++ch)
        for (int v = 0; v < 4; ++v)
        {
            auto& ring = rings[ch][v];
            const int l = v * channels + ch;
            ring.writeIndex = b.write[l];
            ring.phase = b.phase[l];
        }
    lowPass[0] = b.lowPass[0];
    lowPass[1] = b.lowPass[1];
}
} // namespace lumvar
