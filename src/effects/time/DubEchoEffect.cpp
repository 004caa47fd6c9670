#include "effects/time/DubEchoEffect.h"

#include "core/EffectTypes.h"
#include "core/ParameterRows.h"
#include "dsp/FastMath.h"
#include "dsp/Lanes.h"
#include "dsp/FastTrig.h"
#include "dsp/FeedbackTail.h"
#include "dsp/Kernels.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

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

using Lanes = FloatLanes4;
inline Lanes splat (float x) noexcept { return Lanes { x, x, x, x }; }

// Eight lanes, for the passes that run across samples: two registers of the baseline, one of the wider sets. They
// are passed by value only between functions inlined into the kernel below, so the warning that their ABI differs
// between instruction sets is moot (it comes at the file's end, hence no pop).
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif
using Lanes8 = FloatLanes8;
inline Lanes8 splat8 (float x) noexcept { return Lanes8 { x, x, x, x, x, x, x, x }; }
inline Lanes8 load8 (const float* x) noexcept
{
    Lanes8 v;
    std::memcpy (&v, x, sizeof (v));
    return v;
}
inline void store8 (float* x, Lanes8 v) noexcept { std::memcpy (x, &v, sizeof (v)); }
inline Lanes8 join (Lanes low, Lanes high) noexcept { return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7); }
inline void storeHalves (float* low, float* high, Lanes8 v) noexcept
{
    const Lanes a = __builtin_shufflevector (v, v, 0, 1, 2, 3), b = __builtin_shufflevector (v, v, 4, 5, 6, 7);
    std::memcpy (low, &a, sizeof (a));
    std::memcpy (high, &b, sizeof (b));
}

/** 32 steps of the oscillators' rotation for pairs of runs, one run a half of each x, into at: run after run of 32
    samples, four lanes a sample. Several independent rotations at once, so their dependent steps overlap. */
template <int pairs>
__attribute__ ((always_inline)) inline void rotateRuns (float* at, Lanes8* x, Lanes8 rotateCos, Lanes8 rotateSin) noexcept
{
    for (int t = 0; t < 32; ++t)
        for (int k = 0; k < pairs; ++k)
        {
            storeHalves (at + 4 * (64 * k + t), at + 4 * (64 * k + 32 + t), x[k]);
            x[k] = x[k] * rotateCos + __builtin_shufflevector (x[k], x[k], 1, 0, 3, 2, 5, 4, 7, 6) * rotateSin;
        }
}

/** The Catmull-Rom reads of two samples of both lines, their positions d (at least 2 samples before the sample
    about to be written) interleaved left, right from sample w on, into y the same way: each between the sample
    trunc (d) old and the one before it, by d's fraction. The rings' padding past their ends holds their first three
    samples again, so each read's four points are contiguous from the oldest, one load; lane for lane the
    operations of catmullRom. Four reads keep to few registers, so the filters' states stay in theirs beside it. */
inline void readCubicPair (const float* ringL, const float* ringR, std::int32_t w, std::int32_t mask, const float* d,
                           float* y) noexcept
{
    Lanes at;
    std::memcpy (&at, d, sizeof (at));
    const IntLanes4 n = __builtin_convertvector (at, IntLanes4);
    const Lanes t = at - __builtin_convertvector (n, Lanes);
    const IntLanes4 oldest = (IntLanes4 { 0, 0, 1, 1 } + (w - 2) - n) & mask;
    Lanes e, c, b, a;
    std::memcpy (&e, ringL + oldest[0], sizeof (Lanes));
    std::memcpy (&c, ringR + oldest[1], sizeof (Lanes));
    std::memcpy (&b, ringL + oldest[2], sizeof (Lanes));
    std::memcpy (&a, ringR + oldest[3], sizeof (Lanes));
    transposeLanes (e, c, b, a);
    const Lanes r = b + t * (0.5f * (c - a) + t * ((a - 2.5f * b + 2.0f * c - 0.5f * e)
                                                   + t * (1.5f * (b - c) + 0.5f * (e - a))));
    std::memcpy (y, &r, sizeof (r));
}

/** tanh without a library call, lane by lane: the [7/6] Pade approximant, held at +-1 where it reaches it. Within
    1e-7 below |x| = 2, and 1e-4 at worst near |x| = 5, where tanh is within 1e-4 of 1 itself. */
inline Lanes8 saturate (Lanes8 x) noexcept
{
    const Lanes8 x2 = x * x;
    const Lanes8 num = x * (135135.0f + x2 * (17325.0f + x2 * (378.0f + x2)));
    const Lanes8 den = 135135.0f + x2 * (62370.0f + x2 * (3150.0f + x2 * 28.0f));
    const Lanes8 y = num / den, one = splat8 (1.0f), minusOne = splat8 (-1.0f);
    return y < minusOne ? minusOne : (one < y ? one : y);
}

/** One step of a one-pole follower toward target, with its rising and falling coefficients. On noisy levels the
    direction is a coin toss and a branch on it would mispredict: both steps are worked out and one picked, so the
    chain from one sample to the next is a subtraction, a multiply-add and a select. */
inline float approach (float state, float target, float rise, float fall) noexcept
{
    const float towards = target - state;
    const float up = state + towards * rise, down = state + towards * fall;
    return target > state ? up : down;
}

/** The ducker's coefficients and its two followers. */
struct Ducker
{
    float threshold, levelAttack, levelRelease, reductionAttack, reductionRelease;
    float level, reduction;
};

// 10 log10 x = 3.0103 log2 x and 10^(-dB / 20) = 2^(-0.166096 dB). log2Fast is within 2e-7 of log2 and exp2Fast
// within 2e-7 relative, so the level is within 1e-6 dB and the gain within 2e-6 dB of the library's calls.
constexpr float dbPerOctaveOfPower = 3.01029996f, octavesPerDb = 0.166096405f;

/** The ducker's gains for n samples of the input, into gains. Its two followers are recurrences: the level's, over
    the input's mean square, and the reduction's, over the level in dB past the knee. They run a stretch of 32
    samples apart in one loop, the level's a stretch ahead, so that their chains overlap; the level in dB, the knee
    and the gain run a stretch at a time between them, so they vectorise. Each follower steps sample by sample
    exactly as alone. */
inline void duckGains (Ducker& k, const float* inL, const float* inR, float* gains, int n) noexcept
{
    constexpr int stretch = 32;
    float level = k.level, reduction = k.reduction;
    const auto levelStep = [&] (int i)
    {
        level = approach (level, 0.5f * (inL[i] * inL[i] + inR[i] * inR[i]), k.levelAttack, k.levelRelease);
        gains[i] = level;
    };
    const auto reductionStep = [&] (int i)
    {
        reduction = approach (reduction, gains[i], k.reductionAttack, k.reductionRelease);
        gains[i] = reduction;
    };
    for (int i = 0; i < std::min (stretch, n); ++i)
        levelStep (i);
    for (int start = 0; start < n; start += stretch)
    {
        const int end = std::min (start + stretch, n), nextEnd = std::min (end + stretch, n);
        // A 16.6 dB soft knee, then 0.645 dB per dB, branch-free: the knee's parabola meets the line at 8.3 dB.
        for (int i = start; i < end; ++i)
        {
            const float over = dbPerOctaveOfPower * log2Fast (gains[i] + 1.0e-12f) - k.threshold;
            const float inKnee = std::max (over + 8.3f, 0.0f);
            const float knee = (0.645f / 33.2f) * inKnee * inKnee, line = 0.645f * over;
            gains[i] = over < 8.3f ? knee : line;
        }
        // The next stretch is never longer than this one.
        const int ahead = nextEnd - end;
        for (int i = 0; i < ahead; ++i)
        {
            levelStep (end + i);
            reductionStep (start + i);
        }
        for (int i = start + ahead; i < end; ++i)
            reductionStep (i);
    }
    k.level = level;
    k.reduction = reduction;

    for (int i = 0; i < n; ++i)
    {
        const float g = exp2Fast (-octavesPerDb * gains[i]);
        gains[i] = gains[i] < 100.0f ? g : 0.0f;
    }
}

using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** fmod (x, 2 pi) for x >= 0, without the call for the usual x below 4 pi: x - 2 pi is then exact. */
inline double wrapPhase (double x) noexcept
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    if (x < twoPi)
        return x;
    return x < 2.0 * twoPi ? x - twoPi : std::fmod (x, twoPi);
}

// Samples a stretch of the echo loop works through at a time (see echoLoop).
constexpr int chunkLength = 256;
// The rings' padding: copies of their first samples, so that a read's four points never wrap.
constexpr int ringPadding = 3;

/** Everything the echo loop reads and carries through one stretch of samples. */
struct EchoBlock
{
    float* left;
    float* right;   // the left again for a one-channel buffer
    bool stereoOut;
    Ducker* ducker;   // or none
    float* ringL;
    float* ringR;
    std::int32_t mask, w;
    float target, smoothed, glide, limit, wowDepth, flutterDepth;
    TptStage lowCut, highCut;
    float state[2][4];   // per line: the low cut's two states, then the high cut's
    double wowPhase, flutterPhase;   // at the stretch's first sample, within [0, 2 pi)
    double wowStep, flutterStep;
    float rotation[4];   // the cosine and sine of the wow's step, then of the flutter's
    bool pingpong;
    Smoother* feedbackRamp;
    Smoother* driveRamp;
    Smoother* wowRamp;
    Smoother* freezeRamp;
};

/** The echo loop; steady, no setting moves this stretch and the ramps' values are constants; ducking, the ducker is
    on.

    It runs in chunks no longer than the shortest delay in them, so that no read in a chunk reaches a sample written
    in it. Each chunk then takes three passes: the read positions, which vectorise across samples (the oscillators'
    32-sample runs side by side, the glide a recurrence only while it moves); the filters, whose states are a
    recurrence, sample by sample, with the reads interleaved two samples ahead (the filters' chain of dependent
    operations leaves the processor idle enough to do them beside it); then the saturator, the writes into the
    lines and the output, which depend on nothing before them and vectorise across samples. The ducker's level
    follower, a recurrence too, runs after the positions. Each pass does, sample for sample, the operations of one
    loop doing them all. */
template <bool steady, bool ducking>
__attribute__ ((always_inline)) inline void echoLoop (EchoBlock& b, int numSamples) noexcept
{
    // Locals, so that the stores into the lines and the buffer cannot alias what the loop carries.
    float* const left = b.left;
    float* const right = b.right;
    float* const ringL = b.ringL;
    float* const ringR = b.ringR;
    const std::int32_t mask = b.mask;
    std::int32_t w = b.w;
    float smoothed = b.smoothed;
    const float target = b.target, glide = b.glide;
    const bool pingpong = b.pingpong, stereoOut = b.stereoOut;
    // The ducker's followers, locals too; it hears only the input.
    Ducker duck = b.ducker != nullptr ? *b.ducker : Ducker {};
    const TptStage lowCut = b.lowCut, highCut = b.highCut;
    // The oscillators in float, by rotation, restarted every 32 samples from the stretch's exact start phase plus
    // i steps, so rounding cannot build up. Lanes: the wow's sine and cosine (left, right), then the flutter's.
    // Against the exact double oscillators the read position moves by below 0.01 samples
    // (DubEcho.FloatOscillatorsStayWithinAHundredthOfASample).
    constexpr double quarter = juce::MathConstants<double>::halfPi;
    const Lanes phase0 { (float) b.wowPhase, (float) (b.wowPhase + quarter), (float) b.flutterPhase,
                         (float) (b.flutterPhase + quarter) };
    const Lanes phaseStep { (float) b.wowStep, (float) b.wowStep, (float) b.flutterStep, (float) b.flutterStep };
    const float wowC = b.rotation[0], wowS = b.rotation[1], flutterC = b.rotation[2], flutterS = b.rotation[3];
    const Lanes8 rotateCos8 { wowC, wowC, flutterC, flutterC, wowC, wowC, flutterC, flutterC };
    const Lanes8 rotateSin8 { wowS, -wowS, flutterS, -flutterS, wowS, -wowS, flutterS, -flutterS };

    // Ramps only while a setting moves; otherwise their steady values.
    const auto held = [] (Smoother& smoother) { return smoother.isSmoothing() ? -1.0f : smoother.getTargetValue(); };
    const auto next = [] (Smoother& smoother, float steadyValue)
    { return steadyValue >= 0.0f ? steadyValue : smoother.getNextValue(); };
    const float steadyFeedback = held (*b.feedbackRamp), steadyDrive = held (*b.driveRamp),
                steadyWow = held (*b.wowRamp), steadyFreeze = held (*b.freezeRamp);
    const float steadyInverseDrive = 1.0f / (1.0f + 4.0f * steadyDrive);
    // The most the wow can be this stretch: a linear ramp stays between where it stands and its target.
    const float largestWow = steadyWow >= 0.0f ? steadyWow
                                               : std::max (b.wowRamp->getCurrentValue(), b.wowRamp->getTargetValue());
    // The read position never falls further below the glide than this (the oscillators stay within 1 + 1e-6),
    // with a sample to spare.
    const float largestSwing = (b.wowDepth + b.flutterDepth) * largestWow * 1.001f + 1.0f;

    // The two lines side by side in the lanes of one register (left, right, two idle lanes): lane for lane the
    // operations of one line alone.
    using V = Lanes;
    const V two = splat (2.0f), top = splat (b.limit);
    const V flutterDepths = splat (b.flutterDepth), wowDepths = splat (b.wowDepth);
    // Both cuts in one register, a sample apart: lanes 0 and 1 the low cut of a sample (left, right), lanes 2 and 3
    // the high cut of the sample before, fed by the low cut's output of the step before. Lane for lane the
    // operations of one stage alone.
    V s1 { b.state[0][0], b.state[1][0], b.state[0][2], b.state[1][2] };
    V s2 { b.state[0][1], b.state[1][1], b.state[0][3], b.state[1][3] };
    const V cutG { lowCut.g, lowCut.g, highCut.g, highCut.g }, cutH { lowCut.h, lowCut.h, highCut.h, highCut.h };
    const V cutDamp = cutG + 1.41421356f;
    // One step: returns the high-pass outputs, of which the low cut's are lanes 0 and 1, and leaves the low-pass
    // outputs in lp, of which the high cut's are lanes 2 and 3. Kept apart, so that the next step's input waits
    // only for the high-pass outputs, which come earlier in the chain than the low-pass ones.
    const auto cuts = [&] (V x, V& lp) noexcept
    {
        const V hp = cutH * (x - s1 * cutDamp - s2);
        const V bp = hp * cutG + s1;
        s1 = hp * cutG + bp;
        lp = bp * cutG + s2;
        s2 = bp * cutG + lp;
        return hp;
    };

    const int ringLength = mask + 1;
    for (int done = 0; done < numSamples;)
    {
        // No read reaches a sample of this chunk while the chunk is shorter than the shortest delay in it; the
        // glide moves only toward its target. Nor does the chunk run past the ring's end, so its writes are
        // contiguous.
        const float shortest = std::max (std::min (smoothed, target) - largestSwing, 2.0f);
        const int count = std::min ({ numSamples - done, chunkLength, ringLength - w, (int) shortest - 1 });

        alignas (32) float wowAt[chunkLength + 1], feedbackAt[chunkLength], driveAt[chunkLength],
            inverseDriveAt[chunkLength], freezeAt[chunkLength];
        if constexpr (! steady)
            for (int j = 0; j < count; ++j)
            {
                feedbackAt[j] = next (*b.feedbackRamp, steadyFeedback);
                const float drive = 1.0f + 4.0f * next (*b.driveRamp, steadyDrive);
                driveAt[j] = drive;
                inverseDriveAt[j] = steadyDrive >= 0.0f ? steadyInverseDrive : 1.0f / drive;
                wowAt[j] = next (*b.wowRamp, steadyWow);
                freezeAt[j] = next (*b.freezeRamp, steadyFreeze);
            }

        // The read positions. The oscillators restart every 32 samples, so those runs are independent of each
        // other: up to eight are rotated side by side, from the first run the chunk touches.
        // The glide is a recurrence only until it comes to rest, where a step no longer moves it.
        alignas (32) float echoL[chunkLength], echoR[chunkLength], filteredL[chunkLength], filteredR[chunkLength];
        alignas (32) float gains[chunkLength];
        alignas (32) float positions[2 * chunkLength + 8], echoes[2 * chunkLength];   // left, right per sample
        alignas (32) float oscillatorsAt[4 * (chunkLength + 4 * 32)];   // four lanes per sample
        alignas (32) float smoothedAt[chunkLength + 1];
        const int firstRun = done & ~31;
        // Through the chunk's samples rounded up to four (spares the position pass overwrites or leaves unread).
        const int runs = (done + ((count + 3) & ~3) - 1 - firstRun) / 32 + 1;
        for (int r = 0; r < runs;)
        {
            const auto start = [&] (int k) { return sinFastLanes (phase0 + (float) (firstRun + 32 * k) * phaseStep); };
            float* const at = oscillatorsAt + 4 * 32 * r;
            if (runs - r > 4)
            {
                Lanes8 x[4] { join (start (r), start (r + 1)), join (start (r + 2), start (r + 3)),
                              join (start (r + 4), start (r + 5)), join (start (r + 6), start (r + 7)) };
                rotateRuns<4> (at, x, rotateCos8, rotateSin8);
                r += 8;
            }
            else if (runs - r > 2)
            {
                Lanes8 x[2] { join (start (r), start (r + 1)), join (start (r + 2), start (r + 3)) };
                rotateRuns<2> (at, x, rotateCos8, rotateSin8);
                r += 4;
            }
            else
            {
                Lanes8 x[1] { join (start (r), start (r + 1)) };
                rotateRuns<1> (at, x, rotateCos8, rotateSin8);
                r += 2;
            }
        }
        const float* const oscillatorAt = oscillatorsAt + 4 * (done - firstRun);
        const bool glideRests = smoothed + (target - smoothed) * glide == smoothed;
        if (steady && glideRests)
        {
            // Four samples at a time; a chunk's spare ones past its end are overwritten below or never read.
            const Lanes8 wow8 = splat8 (steadyWow), glided8 = splat8 (smoothed), two8 = splat8 (2.0f),
                         top8 = splat8 (b.limit), flutterDepths8 = splat8 (b.flutterDepth),
                         wowDepths8 = splat8 (b.wowDepth);
            for (int j = 0; j < count; j += 4)
            {
                const Lanes8 o0 = load8 (oscillatorAt + 4 * j), o1 = load8 (oscillatorAt + 4 * j + 8);
                const Lanes8 wows = __builtin_shufflevector (o0, o1, 0, 1, 4, 5, 8, 9, 12, 13);
                const Lanes8 flutters = __builtin_shufflevector (o0, o1, 2, 3, 6, 7, 10, 11, 14, 15);
                Lanes8 d = (flutters * flutterDepths8 + wows * wowDepths8) * wow8 + glided8;
                d = d < two8 ? two8 : (top8 < d ? top8 : d);
                store8 (positions + 2 * j, d);
            }
        }
        else
        {
            if (glideRests)
                std::fill (smoothedAt, smoothedAt + count + 1, smoothed);
            else
            {
                for (int j = 0; j < count; ++j)
                {
                    smoothed += (target - smoothed) * glide;
                    smoothedAt[j] = smoothed;
                }
                smoothedAt[count] = smoothed;
            }
            if constexpr (! steady)
                wowAt[count] = wowAt[count - 1];
            // Two samples at a time; an odd chunk's spare one is overwritten below.
            for (int j = 0; j < count; j += 2)
            {
                const Lanes8 o = load8 (oscillatorAt + 4 * j);
                const V wows = __builtin_shufflevector (o, o, 0, 1, 4, 5), flutters = __builtin_shufflevector (o, o, 2, 3, 6, 7);
                const V wow = steady ? splat (steadyWow) : V { wowAt[j], wowAt[j], wowAt[j + 1], wowAt[j + 1] };
                const V glided { smoothedAt[j], smoothedAt[j], smoothedAt[j + 1], smoothedAt[j + 1] };
                V d = (flutters * flutterDepths + wows * wowDepths) * wow + glided;
                d = d < two ? two : (top < d ? top : d);
                std::memcpy (positions + 2 * j, &d, sizeof (d));
            }
        }
        if constexpr (ducking)
        {
            duckGains (duck, left + done, right + done, gains, count);
            for (int j = count; j < ((count + 7) & ~7); ++j)
                gains[j] = 0.0f;
        }
        if ((count & 1) != 0)
            positions[2 * count] = positions[2 * count + 1] = 2.0f;
        // The reads run two samples ahead of the filters: they depend on nothing the filters carry, so they fill
        // the time the filters' state chain leaves idle.
        const auto readPair = [&] (int j)
        {
            readCubicPair (ringL, ringR, w + j, mask, positions + 2 * j, echoes + 2 * j);
            echoL[j] = echoes[2 * j];
            echoR[j] = echoes[2 * j + 1];
            echoL[j + 1] = echoes[2 * j + 2];
            echoR[j + 1] = echoes[2 * j + 3];
        };
        readPair (0);
        // The first step runs the low cut alone: the high cut's lanes keep their states.
        V highPassed, lowPassed;
        {
            const V held1 = s1, held2 = s2;
            highPassed = cuts (V { echoes[0], echoes[1], 0.0f, 0.0f }, lowPassed);
            s1 = __builtin_shufflevector (s1, held1, 0, 1, 6, 7);
            s2 = __builtin_shufflevector (s2, held2, 0, 1, 6, 7);
        }
        const auto cutStep = [&] (int k)
        {
            const V echo { echoes[2 * k], echoes[2 * k + 1] };
            highPassed = cuts (__builtin_shufflevector (echo, highPassed, 0, 1, 4, 5), lowPassed);
            filteredL[k - 1] = lowPassed[2];
            filteredR[k - 1] = lowPassed[3];
        };
        int cut = 1;
        for (int j = 0; j + 2 < count; j += 2)
        {
            readPair (j + 2);
            for (; cut < j + 2; ++cut)
                cutStep (cut);
        }
        for (; cut < count; ++cut)
            cutStep (cut);
        // The last step runs the high cut alone.
        {
            const V held1 = s1, held2 = s2;
            highPassed = cuts (__builtin_shufflevector (V {}, highPassed, 0, 1, 4, 5), lowPassed);
            s1 = __builtin_shufflevector (held1, s1, 0, 1, 6, 7);
            s2 = __builtin_shufflevector (held2, s2, 0, 1, 6, 7);
            filteredL[count - 1] = lowPassed[2];
            filteredR[count - 1] = lowPassed[3];
        }

        // The saturator, the writes into the lines and the output, eight samples at a time straight from and into
        // the buffer and the lines; a short last group through padded copies. Lane for lane the operations of one
        // sample alone.
        const int padded = (count + 7) & ~7;
        for (int j = count; j < padded; ++j)
            echoL[j] = echoR[j] = filteredL[j] = filteredR[j] = 0.0f;
        if constexpr (! steady)
            for (int j = count; j < padded; ++j)
                feedbackAt[j] = driveAt[j] = inverseDriveAt[j] = freezeAt[j] = 0.0f;
        const float* const sourceL = pingpong ? filteredR : filteredL;
        const float* const sourceR = pingpong ? filteredL : filteredR;
        const float* const recirculatedL = pingpong ? echoR : echoL;
        const float* const recirculatedR = pingpong ? echoL : echoR;
        // Reads inL and inR, then writes the lines at sentL, sentR and the output at outL, outR (which may be inL
        // and inR).
        const auto group = [&] (int j, const float* inL, const float* inR, float* sentL, float* sentR, float* outL,
                                float* outR)
        {
            const Lanes8 heardL = load8 (inL), heardR = load8 (inR);
            const Lanes8 intoL = pingpong ? 0.5f * (heardL + heardR) : heardL;
            const Lanes8 intoR = pingpong ? splat8 (0.0f) : heardR;
            const Lanes8 fb = steady ? splat8 (steadyFeedback) : load8 (feedbackAt + j);
            const Lanes8 drive = steady ? splat8 (1.0f + 4.0f * steadyDrive) : load8 (driveAt + j);
            const Lanes8 inverseDrive = steady ? splat8 (steadyInverseDrive) : load8 (inverseDriveAt + j);
            const Lanes8 z = steady ? splat8 (steadyFreeze) : load8 (freezeAt + j);
            const Lanes8 toL = saturate (drive * (fb * load8 (sourceL + j) + intoL)) * inverseDrive;
            const Lanes8 toR = saturate (drive * (fb * load8 (sourceR + j) + intoR)) * inverseDrive;
            store8 (sentL, z * load8 (recirculatedL + j) + (1.0f - z) * toL);
            store8 (sentR, z * load8 (recirculatedR + j) + (1.0f - z) * toR);
            Lanes8 echoesL = load8 (echoL + j), echoesR = load8 (echoR + j);
            if constexpr (ducking)
            {
                const Lanes8 gain = load8 (gains + j);
                echoesL *= gain;
                echoesR *= gain;
            }
            store8 (outL, echoesL);
            if (stereoOut)
                store8 (outR, echoesR);
        };
        const int whole = count & ~7;
        for (int j = 0; j < whole; j += 8)
            group (j, left + done + j, right + done + j, ringL + w + j, ringR + w + j, left + done + j,
                   right + done + j);
        if (whole < count)
        {
            const int rest = count - whole;
            alignas (32) float heardL[8] {}, heardR[8] {}, sentL[8], sentR[8], outL[8], outR[8];
            std::copy (left + done + whole, left + done + count, heardL);
            std::copy (right + done + whole, right + done + count, heardR);
            group (whole, heardL, heardR, sentL, sentR, outL, outR);
            std::copy (sentL, sentL + rest, ringL + w + whole);
            std::copy (sentR, sentR + rest, ringR + w + whole);
            std::copy (outL, outL + rest, left + done + whole);
            if (stereoOut)
                std::copy (outR, outR + rest, right + done + whole);
        }
        // The padding mirrors the ring's first samples.
        for (int k = w; k < ringPadding && k < w + count; ++k)
        {
            ringL[ringLength + k] = ringL[k];
            ringR[ringLength + k] = ringR[k];
        }

        w = (w + count) & mask;
        done += count;
    }

    b.state[0][0] = s1[0];
    b.state[1][0] = s1[1];
    b.state[0][1] = s2[0];
    b.state[1][1] = s2[1];
    b.state[0][2] = s1[2];
    b.state[1][2] = s1[3];
    b.state[0][3] = s2[2];
    b.state[1][3] = s2[3];
    b.smoothed = smoothed;
    b.w = w;
    if constexpr (ducking)
        *b.ducker = duck;
}

/** The echo loop for a block, the steady one while no setting ramps; a kernel, one build per instruction set. */
void runEchoes (EchoBlock& b, int numSamples) noexcept
{
    const bool ramping = b.feedbackRamp->isSmoothing() || b.driveRamp->isSmoothing() || b.wowRamp->isSmoothing()
                         || b.freezeRamp->isSmoothing();
    const bool ducking = b.ducker != nullptr;
    runKernel ([&, numSamples] () {
        if (ducking)
            ramping ? echoLoop<false, true> (b, numSamples) : echoLoop<true, true> (b, numSamples);
        else
            ramping ? echoLoop<false, false> (b, numSamples) : echoLoop<true, false> (b, numSamples);
    });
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

void DubEchoEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    const int length = (int) std::floor (2.05 * sampleRate) + 8;
    std::int64_t ringLength = 1;
    while (ringLength < length + 10)
        ringLength <<= 1;
    for (auto& line : echoLines)
        line.assign ((size_t) (ringLength + ringPadding), 0.0f);
    ringMask = (std::int32_t) (ringLength - 1);
    readLimit = length - 3;

    delaySmoothing = (float) (1.0 - std::exp (-5.0 / sampleRate));
    // What depends on the rate alone, worked out once rather than every block.
    const auto coefficient = [this] (double seconds) { return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate))); };
    duckCoefficients[0] = coefficient (0.001);
    duckCoefficients[1] = coefficient (0.005);
    duckCoefficients[2] = coefficient (0.002);
    duckCoefficients[3] = coefficient (0.13);
    wowStep = juce::MathConstants<double>::twoPi * wowHz / sampleRate;
    flutterStep = juce::MathConstants<double>::twoPi * flutterHz / sampleRate;
    rotation[0] = (float) std::cos (wowStep);
    rotation[1] = (float) std::sin (wowStep);
    rotation[2] = (float) std::cos (flutterStep);
    rotation[3] = (float) std::sin (flutterStep);
    designedCuts[0] = designedCuts[1] = -1.0;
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
        std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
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
    if (channels == 0 || numSamples == 0 || echoLines[0].empty())
        return;
    juce::ScopedNoDenormals noDenormals;

    // The filters are designed again only when their frequencies move.
    const double nyquistLimit = 0.499 * sampleRate;
    const double cuts[2] { juce::jlimit (20.0, nyquistLimit, (double) params.value (P::lowCut)),
                           juce::jlimit (20.0, nyquistLimit, (double) params.value (P::highCut)) };
    for (int k = 0; k < 2; ++k)
        if (cuts[k] != designedCuts[k])
        {
            TptStage stage;
            stage.design (cuts[k], sampleRate);
            cutDesigns[k][0] = stage.g;
            cutDesigns[k][1] = stage.h;
            designedCuts[k] = cuts[k];
        }
    const TptStage lowCut { cutDesigns[0][0], cutDesigns[0][1] }, highCut { cutDesigns[1][0], cutDesigns[1][1] };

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

    const float amount = juce::jlimit (0.0f, 1.0f, params.value (P::duck) * 0.01f);
    const bool ducking = amount > 0.0f;
    if (! ducking)
        duckLevel = duckReduction = 0.0f;
    Ducker ducker { (1.0f - amount) * 48.0f - 47.1f, duckCoefficients[0], duckCoefficients[1], duckCoefficients[2],
                    duckCoefficients[3], duckLevel, duckReduction };

    auto* left = buffer.getWritePointer (0);
    // The right line's oscillators lead by a quarter cycle.
    EchoBlock b { left, channels > 1 ? buffer.getWritePointer (1) : left, channels > 1, ducking ? &ducker : nullptr,
                  echoLines[0].data(), echoLines[1].data(), ringMask, writeIndex, target, delaySmoothed,
                  delaySmoothing, (float) readLimit,
                  (float) (0.004 * sampleRate), (float) (0.0003 * sampleRate), lowCut, highCut, {},
                  wrapPhase (wowPhase + wowStep), wrapPhase (flutterPhase + flutterStep), wowStep, flutterStep,
                  { rotation[0], rotation[1], rotation[2], rotation[3] }, params.on (P::pingpong), &feedbackSmoothed,
                  &driveSmoothed, &wowSmoothed, &freezeSmoothed };
    std::copy (&filterState[0][0], &filterState[0][0] + 8, &b.state[0][0]);

    runEchoes (b, numSamples);

    delaySmoothed = b.smoothed;
    std::copy (&b.state[0][0], &b.state[0][0] + 8, &filterState[0][0]);
    if (ducking)
    {
        duckLevel = ducker.level;
        duckReduction = ducker.reduction;
    }
    wowPhase = wrapPhase (wowPhase + numSamples * wowStep);
    flutterPhase = wrapPhase (flutterPhase + numSamples * flutterStep);
    writeIndex = b.w;
}
} // namespace lumvar
