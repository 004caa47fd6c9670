/*
 * Runs a block of samples through one to four state-variable filter stages, one channel at a time
 * or two together. runCascade turns the run-time shape and stage count into template arguments,
 * then hands the channels to runOne or, where SSE2 is available and there are exactly two, to
 * runTwo. Both load the stored states, step through the block with a fresh design every cascadeRun
 * samples, and write the states back, so that consecutive calls continue the same filter.
 */
#include "effects/character/TwinFilterCascade.h"

#include <algorithm>
#include <type_traits>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace lumvar
{
namespace
{
template <int shape, int stages>
void runOne (const CascadeChannel& p, int len, float clip, bool leak) noexcept
{
    // A local copy keeps the states in registers: the output's stores could otherwise alias them.
    CascadeState st = *p.state;
    // r counts designs while i0 counts samples: 20 samples take design 0 for 0 to 7, design 1 for
    // 8 to 15 and design 2 for the last four. A partial run therefore needs its own entry in the
    // design arrays.
    for (int r = 0, i0 = 0; i0 < len; ++r, i0 += cascadeRun)
    {
        const int end = std::min (i0 + cascadeRun, len);
        // Copied by value for the same reason as the state: writes to the float output could alias
        // the coefficients.
        const auto c = p.coefficients[r];
        const float trim = p.trim[r], makeUp = p.makeUp[r];
        for (int i = i0; i < end; ++i)
            p.out[i] = processCascadeOf<shape> (st, p.in[i] * trim, c, stages, clip, leak) * makeUp;
    }
    *p.state = st;
}

#if defined(__SSE2__)
/** Two channels in the low lanes of one vector: every operation is the scalar one of processCascadeOf, lane by
    lane, so each channel's results are those of runOne. */
template <int shape, int stages>
void runTwo (const CascadeChannel& p, const CascadeChannel& q, int len, float clip, bool leak) noexcept
{
    // The first argument lands in the lowest lane. The two upper lanes start at 0 and stay there
    // through all the arithmetic below, so they cannot trip the knee test.
    const auto pack = [] (float a, float b) { return _mm_setr_ps (a, b, 0.0f, 0.0f); };
    __m128 ic1[(size_t) stages], ic2[(size_t) stages];
    for (int k = 0; k < stages; ++k)
    {
        ic1[k] = pack (p.state->ic1[k], q.state->ic1[k]);
        ic2[k] = pack (p.state->ic2[k], q.state->ic2[k]);
    }
    // The same point at which saturateState starts to bend, so values up to it can skip the call.
    const __m128 knee = _mm_set1_ps (0.7f * clip);
    // Masking off the sign bit gives the absolute value.
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 two = _mm_set1_ps (2.0f), leakGain = _mm_set1_ps (0.045f);
    for (int r = 0, i0 = 0; i0 < len; ++r, i0 += cascadeRun)
    {
        const int end = std::min (i0 + cascadeRun, len);
        const auto& cp = p.coefficients[r];
        const auto& cq = q.coefficients[r];
        const __m128 a1 = pack (cp.a1, cq.a1), a2 = pack (cp.a2, cq.a2), a3 = pack (cp.a3, cq.a3),
                     k = pack (cp.k, cq.k);
        const __m128 trim = pack (p.trim[r], q.trim[r]), makeUp = pack (p.makeUp[r], q.makeUp[r]);
        for (int i = i0; i < end; ++i)
        {
            // Each load fills one low lane, and the unpack interleaves them into p's sample, then
            // q's.
            __m128 a = _mm_mul_ps (_mm_unpacklo_ps (_mm_load_ss (p.in + i), _mm_load_ss (q.in + i)), trim);
            const __m128 x0 = a;
            for (int s = 0; s < stages; ++s)
            {
                const __m128 diff = _mm_sub_ps (a, ic2[s]);
                const __m128 band = _mm_add_ps (_mm_mul_ps (a1, ic1[s]), _mm_mul_ps (a2, diff));
                const __m128 low = _mm_add_ps (_mm_add_ps (ic2[s], _mm_mul_ps (a2, ic1[s])), _mm_mul_ps (a3, diff));
                __m128 v = _mm_sub_ps (_mm_mul_ps (two, band), ic1[s]);
                // One loud lane sends both through the scalar limiter, which returns the quiet one
                // unchanged. With clip 1 the knee is 0.7, so 0.3 and 0.9 become 0.3 and about
                // 0.875.
                if (_mm_movemask_ps (_mm_cmpgt_ps (_mm_and_ps (v, magnitude), knee)) != 0)
                {
                    // The aligned store below needs a 16-byte boundary.
                    alignas (16) float lanes[4];
                    _mm_store_ps (lanes, v);
                    v = pack (saturateState (lanes[0], clip), saturateState (lanes[1], clip));
                }
                ic1[s] = v;
                ic2[s] = _mm_sub_ps (_mm_mul_ps (two, low), ic2[s]);
                // Until here a still holds this stage's input, which the high-pass and band-reject
                // outputs subtract from; the result becomes the next stage's input.
                if constexpr (shape == lowPassShape)
                    a = low;
                else if constexpr (shape == bandPassShape)
                    a = _mm_mul_ps (k, band);
                else if constexpr (shape == highPassShape)
                    a = _mm_sub_ps (_mm_sub_ps (a, _mm_mul_ps (k, band)), low);
                else
                    a = _mm_sub_ps (a, _mm_mul_ps (k, band));
            }
            // Added once after the last stage, not per stage, at about 27 dB below the trimmed
            // input.
            if constexpr (shape == highPassShape || shape == bandRejectShape)
                if (leak)
                    a = _mm_add_ps (a, _mm_mul_ps (leakGain, x0));
            const __m128 y = _mm_mul_ps (a, makeUp);
            _mm_store_ss (p.out + i, y);
            // The store writes only the lowest lane, so q's lane is first copied down into it.
            _mm_store_ss (q.out + i, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
        }
    }
    // Only the stages that ran are written back; the states of later stages keep their values.
    alignas (16) float lanes[4];
    for (int s = 0; s < stages; ++s)
    {
        _mm_store_ps (lanes, ic1[s]);
        p.state->ic1[s] = lanes[0];
        q.state->ic1[s] = lanes[1];
        _mm_store_ps (lanes, ic2[s]);
        p.state->ic2[s] = lanes[0];
        q.state->ic2[s] = lanes[1];
    }
}
#endif
} // namespace

void runCascade (const CascadeChannel* channels, int numChannels, int len, int stages, int shape, float clip,
                 bool leak) noexcept
{
    const auto each = [&] (auto shapeOf, auto stagesOf)
    {
        // The arguments carry their numbers in their types, which makes them usable as template
        // arguments inside a generic lambda.
        constexpr int sh = decltype (shapeOf)::value, st = decltype (stagesOf)::value;
#if defined(__SSE2__)
        if (numChannels == 2)
        {
            runTwo<sh, st> (channels[0], channels[1], len, clip, leak);
            return;
        }
#endif
        for (int c = 0; c < numChannels; ++c)
            runOne<sh, st> (channels[c], len, clip, leak);
    };
    const auto withStages = [&] (auto shapeOf)
    {
        // Any count outside 1 to 3 runs four stages, the most a CascadeState can hold.
        switch (stages)
        {
            case 1:  each (shapeOf, std::integral_constant<int, 1>()); break;
            case 2:  each (shapeOf, std::integral_constant<int, 2>()); break;
            case 3:  each (shapeOf, std::integral_constant<int, 3>()); break;
            default: each (shapeOf, std::integral_constant<int, 4>()); break;
        }
    };
    // An unknown shape falls to band reject, as in processCascade.
    switch (shape)
    {
        case lowPassShape:   withStages (std::integral_constant<int, lowPassShape>()); break;
        case bandPassShape:  withStages (std::integral_constant<int, bandPassShape>()); break;
        case highPassShape:  withStages (std::integral_constant<int, highPassShape>()); break;
        default:             withStages (std::integral_constant<int, bandRejectShape>()); break;
    }
}
} // namespace lumvar
