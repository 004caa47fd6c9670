/*
 * Shifts pitch by writing the input plus fed-back output into a ring per channel and reading it
 * with two taps whose delays drift steadily through a window. A phase per voice places both taps,
 * half a window apart, and also sets their crossfade, so that a tap is faded out when it jumps
 * back. prepare sizes the rings and must run before process can do anything; process works on
 * local copies of the indices, phases and feedback, and stores them back at the end of the block.
 */
#include "effects/classic/PitchShift.h"

#include "core/ParameterRows.h"
#include "dsp/FastTrig.h"
#include "dsp/FeedbackTail.h"

#include <cmath>

#include <emmintrin.h>

namespace lumvar
{
namespace
{
using namespace params;

// The enumerators stand for the rows below by position, so a new parameter goes into the same
// place in both lists.
enum class P { pitch, fine, spread, window, feedback, enabled, count };

const Row rows[] = {
    //      id          label       start    end     step    skew  default
    number ("pitch",    "Shift",    -24.0f,  24.0f,  0.01f,  1.0f, 12.0f),
    number ("fine",     "Fine",     -100.0f, 100.0f, 0.1f,   1.0f, 0.0f),
    number ("spread",   "Spread",   0.0f,    50.0f,  0.1f,   1.0f, 0.0f),
    number ("window",   "Window",   10.0f,   200.0f, 0.1f,   0.6f, 60.0f),
    number ("feedback", "Feedback", 0.0f,    0.9f,   0.001f, 1.0f, 0.0f),
    toggle ("enabled",  "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);

// Reads reach up to 3 samples past the ring's last index; the ring's first 3 samples are repeated there, so that
// each read takes its four points in one load.
constexpr int ringPadding = 3;

/** floor, lane by lane, for |x| below 2^31. */
inline __m128d floorLanes (__m128d x) noexcept
{
    // Conversion truncates towards zero, which is one too high for negative fractions: -0.25
    // becomes 0, which is greater than x, so 1 is taken off to give -1.
    const __m128d truncated = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (x));
    return _mm_sub_pd (truncated, _mm_and_pd (_mm_cmpgt_pd (truncated, x), _mm_set1_pd (1.0)));
}

/** `catmullRom`, four reads at once, in its order of operations (so bit for bit the same). */
inline __m128 catmullRomLanes (__m128 a, __m128 b, __m128 c, __m128 e, __m128 t) noexcept
{
    // Evaluates a cubic through four neighbouring samples, nested in t. At t = 0 the result is b
    // and at t = 1 it is c, so t is the fraction of the way from b to c, while a and e only shape
    // the slopes. Regrouping the sums would change the rounding.
    const auto k = [] (float v) { return _mm_set1_ps (v); };
    const __m128 cubic = _mm_add_ps (_mm_mul_ps (k (1.5f), _mm_sub_ps (b, c)), _mm_mul_ps (k (0.5f), _mm_sub_ps (e, a)));
    const __m128 square = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (a, _mm_mul_ps (k (2.5f), b)), _mm_mul_ps (k (2.0f), c)),
                                      _mm_mul_ps (k (0.5f), e));
    const __m128 slope = _mm_add_ps (_mm_mul_ps (k (0.5f), _mm_sub_ps (c, a)), _mm_mul_ps (t, _mm_add_ps (square, _mm_mul_ps (t, cubic))));
    return _mm_add_ps (b, _mm_mul_ps (t, slope));
}
} // namespace

void PitchShift::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Pitch", rows);
}

PitchShift::PitchShift (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows)
{
    for (auto& voice : shifters)
        voice.window = voice.largestWindow = 2048.0;
}

PitchShift::~PitchShift() = default;

double PitchShift::getTailSeconds() const
{
    // The longest tap delay: one window plus the 2 samples every read stays behind. Without
    // feedback the output ends there, after about 60.04 ms for a 60 ms window at 48 kHz; with
    // feedback the tail is worked out for a loop of half that delay, and one full pass is added.
    const double c = 2.0 / sampleRate + params.value (P::window) * 0.001;
    const float feedback = params.value (P::feedback);
    return feedback <= 0.0f ? c : feedbackTailSeconds (c * 0.5, feedback) + c;
}

void PitchShift::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    for (auto& voice : shifters)
    {
        // 0.2 s matches the 200 ms upper limit of the window row; raising that limit means raising
        // this length too.
        voice.prepare (0.2 * sampleRate);
        // The padding lies beyond the range of mask, so the write index wraps before reaching it.
        voice.samples.resize (voice.samples.size() + ringPadding, 0.0f);
    }
    smoothedWindow.reset ((int) std::floor (0.05 * sampleRate));
    reset();
}

void PitchShift::reset()
{
    for (auto& voice : shifters)
        voice.clear();
    feedbackMemory[0] = feedbackMemory[1] = 0.0f;
    smoothedWindow.setCurrentAndTargetValue (params.value (P::window));
}

void PitchShift::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    // Before the first prepare the rings are empty: nothing to shift with.
    if (channels == 0 || numSamples == 0 || shifters[0].samples.empty())
        return;
    juce::ScopedNoDenormals noDenormals;

    // "spread" detunes the channels symmetrically, half its value each.
    const double cents = params.value (P::pitch) * 100.0 + params.value (P::fine);
    const double halfSpread = params.value (P::spread) * 0.5;
    // 1200 cents are an octave: a shift of 12 with no fine tuning or spread gives a ratio of 2.
    const double ratio[2] = { std::pow (2.0, (cents + halfSpread) / 1200.0), std::pow (2.0, (cents - halfSpread) / 1200.0) };
    const float feedback = params.value (P::feedback);
    smoothedWindow.setTargetValue (params.value (P::window));

    // Both voices run side by side, lanes 0 and 1 of every step; a mono buffer runs channel 0 in both lanes,
    // which then compute and store the very same values.
    const int second = channels > 1 ? 1 : 0;
    auto& voice0 = shifters[0];
    auto& voice1 = shifters[second];
    float* const ring0 = voice0.samples.data();
    float* const ring1 = voice1.samples.data();
    const std::int32_t mask = voice0.mask;
    const std::int32_t length = mask + 1;
    float* const io0 = buffer.getWritePointer (0);
    float* const io1 = buffer.getWritePointer (second);
    float memory0 = feedbackMemory[0], memory1 = feedbackMemory[second];
    std::int32_t write0 = voice0.writeIndex, write1 = voice1.writeIndex;
    __m128d phase = _mm_set_pd (voice1.phase, voice0.phase);
    // The change of a tap's delay per sample, in samples. At ratio 2 it is -1: the delay shrinks
    // by one while the write position advances by one, so the tap moves through the ring at double
    // speed. Dividing by the window turns it into a phase step.
    const __m128d drift = _mm_set_pd (1.0 - ratio[second], 1.0 - ratio[0]);
    const __m128d half = _mm_set1_pd (0.5), two = _mm_set1_pd (2.0);

    // The window and the phase step change only while the window glides.
    bool gliding = true;
    __m128d window {}, step {};
    for (int i = 0; i < numSamples; ++i)
    {
        if (gliding)
        {
            // Asked before the smoother advances, so window and step are still refreshed for this
            // sample. Starting each block with gliding true computes them at least once, even when
            // the window is settled.
            gliding = smoothedWindow.isSmoothing();
            voice0.setWindow (smoothedWindow.getNextValue() * 0.001 * sampleRate);
            window = _mm_set1_pd (voice0.window);
            step = _mm_div_pd (drift, window);
        }

        // The memory holds the previous shifted output, so each trip round the loop is shifted
        // again.
        const float in0 = feedback * memory0 + io0[i];
        const float in1 = feedback * memory1 + io1[i];
        ring0[write0] = in0;
        // Indices 0 to 2 are also written past the end of the ring; for others this store repeats
        // the one above, which avoids a branch.
        ring0[write0 < ringPadding ? write0 + length : write0] = in0;
        ring1[write1] = in1;
        ring1[write1 < ringPadding ? write1 + length : write1] = in1;

        // Tap A trails tap B by half a window; lanes of the reads are A0, A1, B0, B1.
        const __m128d early = _mm_cmplt_pd (phase, half);
        const __m128d other = _mm_or_pd (_mm_and_pd (early, _mm_add_pd (phase, half)), _mm_andnot_pd (early, _mm_sub_pd (phase, half)));
        const __m128d newest = _mm_cvtepi32_pd (_mm_set_epi32 (0, 0, write1, write0));
        // The 2 samples of extra delay keep the interpolation on written data: its last point is
        // floor (x) + 2, which can be no newer than the sample just stored.
        const __m128d xA = _mm_sub_pd (newest, _mm_add_pd (_mm_mul_pd (window, other), two));
        const __m128d xB = _mm_sub_pd (newest, _mm_add_pd (_mm_mul_pd (window, phase), two));
        const __m128d floorA = floorLanes (xA), floorB = floorLanes (xB);
        const __m128 t = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (xA, floorA)), _mm_cvtpd_ps (_mm_sub_pd (xB, floorB)));
        const __m128i whole = _mm_unpacklo_epi64 (_mm_cvttpd_epi32 (floorA), _mm_cvttpd_epi32 (floorB));
        alignas (16) std::int32_t first[4];
        // Interpolation starts one sample before the whole position. The mask also wraps negative
        // positions, so -1 becomes the ring's last index.
        _mm_store_si128 ((__m128i*) first, _mm_and_si128 (_mm_sub_epi32 (whole, _mm_set1_epi32 (1)), _mm_set1_epi32 (mask)));
        __m128 a = _mm_loadu_ps (ring0 + first[0]);
        __m128 b = _mm_loadu_ps (ring1 + first[1]);
        __m128 c = _mm_loadu_ps (ring0 + first[2]);
        __m128 e = _mm_loadu_ps (ring1 + first[3]);
        // Each load holds four successive samples of one read; after the transpose each register
        // holds the same point of all four reads, as the interpolation expects.
        _MM_TRANSPOSE4_PS (a, b, c, e);
        const __m128 taps = catmullRomLanes (a, b, c, e, t);

        float s0, s1;
        sinPiUnitLanes (phase, s0, s1);
        // Tap B is weighted by the squared sine and tap A by the rest, so the weights add up to 1.
        // B fades out around the phase wrap and A around phase 0.5, which is where each one jumps
        // by a whole window.
        const __m128 weight = _mm_set_ps (0.0f, 0.0f, s1 * s1, s0 * s0);
        const __m128 y = _mm_add_ps (_mm_mul_ps (taps, _mm_sub_ps (_mm_set1_ps (1.0f), weight)),
                                     _mm_mul_ps (_mm_movehl_ps (taps, taps), weight));
        memory0 = _mm_cvtss_f32 (y);
        memory1 = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1));
        io0[i] = memory0;
        io1[i] = memory1;

        write0 = (write0 + 1) & mask;
        write1 = (write1 + 1) & mask;
        phase = _mm_add_pd (phase, step);
        // Taking off the floor wraps the phase both ways, since upward shifts make it fall and
        // downward shifts make it rise.
        phase = _mm_sub_pd (phase, floorLanes (phase));
    }

    voice0.writeIndex = write0;
    voice0.phase = _mm_cvtsd_f64 (phase);
    feedbackMemory[0] = memory0;
    // In mono voice1 is voice0 itself, already stored above, and the second channel's own state is
    // left alone.
    if (channels > 1)
    {
        voice1.writeIndex = write1;
        voice1.phase = _mm_cvtsd_f64 (_mm_unpackhi_pd (phase, phase));
        voice1.window = voice0.window;
        feedbackMemory[1] = memory1;
    }
}
} // namespace lumvar
