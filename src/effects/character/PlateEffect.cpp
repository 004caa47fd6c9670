/*
 * Turns dry input into a plate reverb's wet signal, stage by stage over short segments. process
 * copies the input, refreshes settings that moved, then per segment runs inputSegment, the tanks
 * and the optional echo; the colour, cut and EQ sections and outputStage follow over the whole
 * block. A segment is no longer than the shortest fixed delay, which lets a stage finish it before
 * the next begins. Both tanks keep their modulation and shelf state in one shared set of four
 * lanes, two per tank. Geometry has to be set before losses, since losses depend on the loop
 * times.
 */
#include "effects/character/PlateEffect.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
using Lanes = PlateLanes;

/** count sections in series on every sample of a segment; their state is held in locals meanwhile, where the
    compiler keeps it in registers. */
template <int count>
void runSections (PlateBiquad* sections, Lanes* v, int n) noexcept
{
    // Coefficients do not change during a run, so only s1 and s2 go back at the end.
    PlateBiquad local[(size_t) count];
    for (int k = 0; k < count; ++k)
        local[k] = sections[k];
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < count; ++k)
            v[j] = local[k].process (v[j]);
    for (int k = 0; k < count; ++k)
    {
        sections[k].s1 = local[k].s1;
        sections[k].s2 = local[k].s2;
    }
}

/** K sections in series on both channels (lanes 0 and 1) over n samples, two sections to a vector: pair p holds
    section 2p's channels in lanes 0-1 and section 2p + 1's in lanes 2-3, the second one sample behind, so that a
    step runs every section once and hands each one's output on to the next. Every lane works out what
    Biquad::process does on its own section and sample, so the result is that of the sections one after another;
    while the chain fills and drains, lanes without a sample of their own keep their state. */
template <int K>
void runSectionPairs (PlateBiquad* const* list, Lanes* v, int n) noexcept
{
    // An odd K leaves the last pair half empty: K = 9 makes five pairs, and the lanes without a
    // section run on the default section, whose output and state are dropped.
    constexpr int pairs = (K + 1) / 2;
    const PlateBiquad none;
    constexpr auto size = (std::size_t) pairs;
    Lanes b0[size], b1[size], b2[size], a1[size], a2[size], s1[size], s2[size], y[size];
    IntLanes4 section[size];
    for (int p = 0; p < pairs; ++p)
    {
        const auto& a = *list[2 * p];
        const auto& b = 2 * p + 1 < K ? *list[2 * p + 1] : none;
        // Indices 4 and 5 mean lanes 0 and 1 of the second vector, so the result is both channels
        // of the first section followed by both channels of the second.
        const auto join = [] (const Lanes& first, const Lanes& second) { return __builtin_shufflevector (first, second, 0, 1, 4, 5); };
        b0[p] = join (a.b0, b.b0), b1[p] = join (a.b1, b.b1), b2[p] = join (a.b2, b.b2);
        a1[p] = join (a.a1, b.a1), a2[p] = join (a.a2, b.a2);
        s1[p] = join (a.s1, b.s1), s2[p] = join (a.s2, b.s2);
        y[p] = Lanes {};
        // The section's place in the chain is also its lag: at step j, section q works on sample j
        // - q.
        section[p] = IntLanes4 { 2 * p, 2 * p, 2 * p + 1, 2 * p + 1 };
    }
    const auto step = [&] (int j, auto masked)
    {
        Lanes x[size];
        // Lanes 0-1 take the new sample, or zero once the input has run out; lanes 2-3 take what
        // section 0 put out in the previous step.
        x[0] = __builtin_shufflevector (j < n ? v[j] : Lanes {}, y[0], 0, 1, 4, 5);
        // Gathers the previous step's outputs: lanes 2-3 of the pair before, then lanes 0-1 of
        // this pair. All of x has to be filled before the loop below overwrites y.
        for (int p = 1; p < pairs; ++p)
            x[p] = __builtin_shufflevector (y[p - 1], y[p], 2, 3, 4, 5);
        for (int p = 0; p < pairs; ++p)
        {
            const Lanes out = b0[p] * x[p] + s1[p];
            const Lanes n1 = b1[p] * x[p] - a1[p] * out + s2[p];
            const Lanes n2 = b2[p] * x[p] - a2[p] * out;
            if constexpr (decltype (masked)::value)
            {
                // A lane's sample number, valid from 0 to n - 1. With K = 4 at j = 1, section 0 is
                // on sample 1 and section 1 on sample 0, while sections 2 and 3 are at -1 and -2
                // and keep their state.
                const IntLanes4 at = j - section[p];
                const IntLanes4 live = (at >= 0) & (at < n);
                s1[p] = lanesPick (live, n1, s1[p]);
                s2[p] = lanesPick (live, n2, s2[p]);
            }
            else
            {
                s1[p] = n1;
                s2[p] = n2;
            }
            y[p] = out;
        }
        // The sample that leaves the last section in this step. It is never later than j, so
        // writing it into v overwrites input that has already been read.
        const int o = j - (K - 1);
        // The last section sits in lanes 2-3 when K is even and in lanes 0-1 when it is odd.
        if (o >= 0 && o < n)
            v[o] = K % 2 == 0 ? __builtin_shufflevector (y[pairs - 1], Lanes {}, 2, 3, 4, 5)
                              : __builtin_shufflevector (y[pairs - 1], Lanes {}, 0, 1, 4, 5);
    };
    const int steps = n + K - 1;
    // With n = 64 and K = 8 there are 71 steps: 0 to 6 fill the chain, 7 to 63 need no mask and 64
    // to 70 drain it. With n = 3 the middle range is empty and all 10 steps are masked.
    const int steadyFrom = K - 1, steadyTo = std::max (n, K - 1);   // every lane has a sample in between
    for (int j = 0; j < std::min (steadyFrom, steps); ++j)
        step (j, std::true_type {});
    for (int j = steadyFrom; j < steadyTo; ++j)
        step (j, std::false_type {});
    for (int j = steadyTo; j < steps; ++j)
        step (j, std::true_type {});
    for (int p = 0; p < pairs; ++p)
    {
        auto& a = *list[2 * p];
        // Copies back lane by lane, as a pair's vector holds the states of two different sections
        // and the sections' own upper lanes are not in it.
        a.s1[0] = s1[p][0], a.s1[1] = s1[p][1], a.s2[0] = s2[p][0], a.s2[1] = s2[p][1];
        if (2 * p + 1 < K)
        {
            auto& b = *list[2 * p + 1];
            b.s1[0] = s1[p][2], b.s1[1] = s1[p][3], b.s2[0] = s2[p][2], b.s2[1] = s2[p][3];
        }
    }
}

/** count sections (at most 12) in series on both channels, lanes 0 and 1. */
void runSectionList (PlateBiquad* const* list, int count, Lanes* v, int n) noexcept
{
    // The listed counts have their own unrolled form. Other counts run one section over the whole
    // stretch before the next, which gives the same result because the sections are in series.
    switch (count)
    {
        case 0: break;
        case 1: runSections<1> (*list, v, n); break;
        case 2: runSectionPairs<2> (list, v, n); break;
        case 8: runSectionPairs<8> (list, v, n); break;
        case 9: runSectionPairs<9> (list, v, n); break;
        case 10: runSectionPairs<10> (list, v, n); break;
        case 11: runSectionPairs<11> (list, v, n); break;
        case 12: runSectionPairs<12> (list, v, n); break;
        default:
            for (int k = 0; k < count; ++k)
                runSections<1> (list[k], v, n);
    }
}

/** A cut of order 1 (the first-order sections), 2 (one section) or 4 (two identical sections) on both channels,
    in lanes 0 and 1, over a segment. */
void runCutSegment (int order, FirstOrder<float> (&first)[2], PlateBiquad (&sections)[2], Lanes* v, int n) noexcept
{
    // Order 1 works on the two lanes as separate scalars; an order other than 1 or 2 takes both
    // sections.
    if (order == 1)
    {
        FirstOrder<float> f[2] { first[0], first[1] };
        for (int j = 0; j < n; ++j)
        {
            v[j][0] = f[0].process (v[j][0]);
            v[j][1] = f[1].process (v[j][1]);
        }
        first[0].s = f[0].s;
        first[1].s = f[1].s;
    }
    else if (order == 2)
        runSections<1> (sections, v, n);
    else
        runSections<2> (sections, v, n);
}
} // namespace

void PlateEcho::clear()
{
    echo.clear();
    for (auto& a : allpass)
        a.clear();
}

//==============================================================================
void PlateTank::prepare (int channel, double fs)
{
    // Room for a segment's writes ahead of the farthest tap.
    const auto sizes = PlateModel::tankSizes (channel, fs, maxSegment);
    for (int k = 0; k < 4; ++k)
        diffusers[k].size (sizes.diffusers[k]);
    for (int h = 0; h < 2; ++h)
    {
        a1[h].size (sizes.a1[h]);
        d1[h].size (sizes.d1[h]);
        a2[h].size (sizes.a2[h]);
        d2[h].size (sizes.d2[h]);
    }
    // Has to be set before restartModulation, which seeds the generator with it. The shared lanes
    // must be attached by then too.
    seed = PlateModel::seed (channel);
    rate = (float) fs;
    // A one-pole step with a time constant of 0.15 s, 1/7200 per sample at 48 kHz. The phase step
    // below makes 0.06 cycles a second, one cycle in about 16.7 s.
    smoothingStep = 1.0f / (0.15f * rate);
    phaseStep = 0.06f / rate;
    restartModulation();
}

void PlateTank::restartModulation()
{
    // Touches this tank's two lanes and leaves the other tank's running. A countdown of 0 makes
    // the first sample draw a new target, and sineLeft = 0 makes it work out the sine afresh.
    for (int l = lane; l < lane + 2; ++l)
        shared->phase[l] = shared->smoothed[l] = shared->target[l] = shared->countdown[l] = shared->sine[l] = shared->sineSlope[l] = 0.0f;
    sineLeft = 0;
    random.setSeed (seed);
}

void PlateTank::setGeometry (int channel, double fs, int plate)
{
    geometry = PlateModel::tankGeometry (channel, fs, plate);
    const auto lineOf = [this] (const PlateModel::Tap& tap)
    {
        // Returns pointers into this tank's own lines, so the sources hold only while the tank
        // stays where it is; a copied tank would still read the old one's lines. A tap on neither
        // D1 nor A2 reads D2.
        return tap.line == PlateModel::lineD1 ? &d1[tap.half] : tap.line == PlateModel::lineA2 ? &a2[tap.half] : &d2[tap.half];
    };
    for (int r = 0; r < 7; ++r)
        tapSource[r] = lineOf (geometry.taps[r]);
    tapSource[7] = lineOf (geometry.extra);
    // What the lines hold was written for the old delays and would come out at the wrong times
    // under the new ones.
    clear();
}

void PlateTank::setLoss (const std::array<float, 6>& r, const std::array<float, 5>& c, double fs)
{
    for (int h = 0; h < 2; ++h)
    {
        // Loss is worked out for one trip round this half's loop, so setGeometry must have run
        // first. The shelves' state is left alone, which lets the decay change while the tank
        // rings.
        const auto loss = PlateModel::loopLoss (r, c, geometry.loopTime[h], fs);
        loopGain[h] = loss.gain;
        for (int k = 0; k < 5; ++k)
        {
            auto& stage = shared->stage[k];
            stage.b0[lane + h] = loss.shelves[k][0];
            stage.b1[lane + h] = loss.shelves[k][1];
            stage.a1[lane + h] = loss.shelves[k][2];
        }
    }
}

void PlateTank::clear()
{
    for (auto& d : diffusers)
        d.clear();
    for (int h = 0; h < 2; ++h)
    {
        a1[h].clear();
        d1[h].clear();
        a2[h].clear();
        d2[h].clear();
        // The last output handed to the other half belongs to the loop as well; left in place it
        // would put one old sample into the cleared lines.
        cross[h] = 0.0f;
        for (auto& stage : shared->stage)
            stage.s[lane + h] = 0.0f;
    }
}

template <int count>
void PlateTank::modulateSegment (PlateTank* tank, float (*at)[maxSegment], int n, float modulationScale) noexcept
{
    // Each lane steps as PlateDrift does; a lone tank leaves the other's lanes as they were.
    constexpr int lanes = 2 * count;
    // Lanes are counted from 0 here, not from the tank's own lane, so tank[0] has to be the one
    // that owns lanes 0 and 1, followed by the owner of lanes 2 and 3.
    auto& m = *tank[0].shared;
    const float fs = tank[0].rate, smoothing = tank[0].smoothingStep, phaseStep = tank[0].phaseStep;
    PlateLanes phase = m.phase, smoothed = m.smoothed, target = m.target, countdown = m.countdown, sine = m.sine,
               slope = m.sineSlope;
    PlateLanes base {};
    // Lane l belongs to tank l / 2 and half l % 2: lane 3 is the second half of the second tank.
    for (int l = 0; l < lanes; ++l)
        base[l] = tank[l / 2].geometry.a1Base[l % 2];
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    alignas (16) PlateLanes positions[maxSegment];
    for (int j = 0; j < n; ++j)
    {
        countdown -= 1.0f;
        // A lane comparison gives all bits set or zero, so the lanes can be joined with | and
        // tested once; most samples then skip the scalar loop.
        const auto due = countdown <= 0.0f;
        if ((due[0] | due[1] | (lanes > 2 ? due[2] | due[3] : 0)) != 0)
            for (int l = 0; l < lanes; ++l)
                if (due[l] != 0)
                {
                    auto& random = tank[l / 2].random;
                    // The order of the two draws fixes the sequence that a seed gives. For u1 from
                    // 0 to 1 the next wait is 0.7 to 1.3 times fs / 1.1, about 30545 to 56727
                    // samples at 48 kHz, and the target lies between -1 and 1.
                    const float u1 = random.nextFloat();
                    const float u2 = random.nextFloat();
                    countdown[l] = (fs / 1.1f) * (0.7f + 0.6f * u1);
                    target[l] = 2.0f * u2 - 1.0f;
                }
        smoothed += (target - smoothed) * smoothing;
        phase += phaseStep;
        // One subtraction is enough, since a step is far smaller than a whole cycle.
        phase = phase >= 1.0f ? phase - 1.0f : phase;

        // Over a span the sine moves by 1e-4 of a cycle at most, so the straight line is within 1e-7 of it.
        sine += slope;
        // The count is set to sineSpan - 1 and tested before it is lowered, so a refresh comes
        // exactly sineSpan samples after the last. It replaces the value that was just stepped, so
        // rounding in the slope does not build up from span to span.
        for (int t = 0; t < count; ++t)
            if (tank[t].sineLeft-- <= 0)
            {
                tank[t].sineLeft = sineSpan - 1;
                for (int l = 2 * t; l < 2 * t + 2; ++l)
                {
                    sine[l] = std::sin (twoPi * phase[l]);
                    // The phase at the far end may pass 1; the sine is periodic, so it needs no
                    // wrapping here.
                    slope[l] = (std::sin (twoPi * (phase[l] + sineSpan * phaseStep)) - sine[l]) / (float) sineSpan;
                }
            }

        positions[j] = PlateModel::allpassDelay (sine, smoothed, modulationScale, base);
    }
    if constexpr (lanes == 4)
    {
        float* const to[4] = { at[0], at[1], at[2], at[3] };
        splitLanes (positions, to, n);
    }
    else
        for (int j = 0; j < n; ++j)
            for (int l = 0; l < lanes; ++l)
                at[l][j] = positions[j][l];
    // The local vectors stepped all four lanes, but only those of the given tanks go back.
    for (int l = 0; l < lanes; ++l)
    {
        m.phase[l] = phase[l];
        m.smoothed[l] = smoothed[l];
        m.target[l] = target[l];
        m.countdown[l] = countdown[l];
        m.sine[l] = sine[l];
        m.sineSlope[l] = slope[l];
    }
}

int PlateTank::segmentLimit() const noexcept
{
    // The first allpass of each half is left out: its delay moves, and processSegment reads it
    // sample by sample when it may be shorter than the segment. The floor of 1 keeps the loop in
    // process moving.
    int limit = maxSegment;
    for (int k = 0; k < 4; ++k)
        limit = std::min (limit, geometry.diffuserLength[k]);
    for (int h = 0; h < 2; ++h)
        limit = std::min ({ limit, geometry.d1Length[h], geometry.a2Length[h], geometry.d2Length[h] });
    return std::max (limit, 1);
}

template <int count>
void PlateTank::processSegment (PlateTank* tank, const float* const* x, float* const* out, int n, float modulationScale,
                                float g) noexcept
{
    // Stage by stage over the segment: every fixed delay is at least n long, so each stage reads only samples
    // written before the segment (or, for the modulated allpass, its own line in order), and the arithmetic per
    // sample is the same as running the network one sample at a time. Stages read and write the rings in place
    // (the rings have room for a segment beyond their delays, so a stage's reads and writes never meet); only a
    // stretch that wraps round the ring's end goes through a copy.
    constexpr int lanes = 2 * count;
    // The outputs of all four diffusers are kept, not just the last, because the output mix at the
    // end weighs each of them.
    alignas (16) float e[(size_t) count][4][maxSegment];
    alignas (16) float spare[4][maxSegment];
    for (int t = 0; t < count; ++t)
    {
        // Starts at the tank's input and moves to the output of each diffuser in turn, which puts
        // the four in series.
        const float* in = x[t];
        for (int k = 0; k < 4; ++k)
        {
            auto& line = tank[t].diffusers[k];
            const float c = PlateModel::diffuserCoefficients[k];
            const float* d = line.ahead (tank[t].geometry.diffuserLength[k], n, spare[0]);
            float* v = line.nextWrites (n, spare[1]);
            float* o = e[t][k];
            for (int j = 0; j < n; ++j)
            {
                // An allpass in two lines: the line stores the input less c times its delayed
                // sample, and the output adds c times the stored value to that sample.
                const float u = in[j] - c * d[j];
                v[j] = u;
                o[j] = c * u + d[j];
            }
            line.commit (v, n);
            in = o;
        }
    }

    // One call moves the modulation on by n samples for all tanks given, so it has to run once per
    // segment.
    alignas (16) float delay[(size_t) lanes][maxSegment];
    modulateSegment<count> (tank, delay, n, modulationScale);

    // Each half hears the other's previous output; those outputs are the second delays' reads, known ahead.
    alignas (16) float halfSpare[(size_t) count][2][maxSegment], zSpare[(size_t) lanes][maxSegment];
    const float* z[(size_t) lanes];
    for (int t = 0; t < count; ++t)
    {
        auto& k = tank[t];
        const float* half[2];
        // Both halves' reads are taken before the loop below, as each half needs the other's. They
        // can be taken this early because the second delays are at least n long and are written
        // near the end of the segment.
        for (int h = 0; h < 2; ++h)
            half[h] = k.d2[h].ahead (k.geometry.d2Length[h], n, halfSpare[t][h]);
        for (int h = 0; h < 2; ++h)
        {
            auto& line = k.a1[h];
            const float* e4 = e[t][3];
            const float* other = half[1 - h];
            const float* at = delay[2 * t + h];
            z[2 * t + h] = k.d1[h].ahead (k.geometry.d1Length[h], n, zSpare[2 * t + h]);
            float* v = k.d1[h].nextWrites (n, spare[0]);

            // The modulated read mostly stays between the same two samples over a segment; it then reads two
            // stretches of the ring, all written before the segment.
            const int whole = (int) at[0];
            // Collects the bits in which any whole part differs from the first: 700.2 and 700.9
            // leave 0, while 700.9 and 701.1 give 700 ^ 701 = 1 and send the segment to the slower
            // branch.
            int moved = 0;
            for (int j = 1; j < n; ++j)
                moved |= (int) at[j] ^ whole;
            // A whole delay of at least n keeps both stretches clear of samples this segment still
            // has to write. The second bound keeps the farther stretch from being overwritten by
            // those n writes as they come round the ring.
            if (moved == 0 && whole >= n && whole + 1 + n <= line.mask + 1)
            {
                const float* near = line.ahead (whole, n, spare[1]);
                const float* far = line.ahead (whole + 1, n, spare[2]);
                float* u = line.nextWrites (n, spare[3]);
                const auto step = [&] (int j, float cross)
                {
                    const float f = at[j] - (float) whole;
                    const float a = near[j] + (far[j] - near[j]) * f;
                    const float w = e4[j] + cross + PlateModel::firstAllpass * a;
                    u[j] = w;
                    v[j] = a - PlateModel::firstAllpass * w;
                };
                // The other half is heard one sample late, so sample 0 needs the value carried
                // over from the segment before and sample j takes other[j - 1].
                step (0, k.cross[1 - h]);
                for (int j = 1; j < n; ++j)
                    step (j, other[j - 1]);
                line.commit (u, n);
            }
            else
            {
                // Reads and writes in turn, so a delay shorter than the segment finds the samples
                // just written; cross is moved on last to keep the one-sample lag.
                float cross = k.cross[1 - h];
                for (int j = 0; j < n; ++j)
                {
                    const float a = line.readFractional (at[j]);
                    const float u = e4[j] + cross + PlateModel::firstAllpass * a;
                    line.write (u);
                    v[j] = a - PlateModel::firstAllpass * u;
                    cross = other[j];
                }
            }
            k.d1[h].commit (v, n);
        }
        // Stored after both halves have run: half 1 still needs the old cross[0], which a store
        // inside the loop would have replaced.
        k.cross[0] = half[0][n - 1];
        k.cross[1] = half[1][n - 1];
    }

    // The loop shelves of all lanes (tank, half) side by side.
    alignas (16) float shelved[(size_t) lanes][maxSegment];
    auto& shelf = *tank[0].shared;
    constexpr int stages = PlateTankLanes::stages;
    // The filters run on all four lanes at once, on local copies that include the coefficients
    // setLoss stored per lane.
    FirstOrder<PlateLanes> local[stages];
    for (int st = 0; st < stages; ++st)
        local[st] = shelf.stage[st];
    if constexpr (lanes == 4)
    {
        alignas (16) PlateLanes y[maxSegment];
        joinLanes (z, y, n);
        for (int j = 0; j < n; ++j)
            for (int st = 0; st < stages; ++st)
                y[j] = local[st].process (y[j]);
        float* const to[4] = { shelved[0], shelved[1], shelved[2], shelved[3] };
        splitLanes (y, to, n);
    }
    else
        for (int j = 0; j < n; ++j)
        {
            PlateLanes y { z[0][j], z[1][j], 0.0f, 0.0f };
            for (int st = 0; st < stages; ++st)
                y = local[st].process (y);
            for (int l = 0; l < lanes; ++l)
                shelved[l][j] = y[l];
        }
    // A lone tank leaves the other's lanes as they were.
    for (int st = 0; st < stages; ++st)
        for (int l = 0; l < lanes; ++l)
            shelf.stage[st].s[l] = local[st].s[l];

    for (int t = 0; t < count; ++t)
    {
        auto& k = tank[t];
        for (int h = 0; h < 2; ++h)
        {
            const float gain = k.loopGain[h];
            const float* in = shelved[2 * t + h];
            // The loop gain is applied ahead of the second allpass, whose output fills the second
            // delay. That delay is what the other half reads later on, which closes the loop.
            const float* d = k.a2[h].ahead (k.geometry.a2Length[h], n, spare[0]);
            float* v = k.a2[h].nextWrites (n, spare[1]);
            float* o = k.d2[h].nextWrites (n, spare[2]);
            for (int j = 0; j < n; ++j)
            {
                const float u = in[j] * gain - PlateModel::secondAllpass * d[j];
                v[j] = u;
                o[j] = PlateModel::secondAllpass * u + d[j];
            }
            k.a2[h].commit (v, n);
            k.d2[h].commit (o, n);
        }

        // The taps read after every write of their sample.
        alignas (16) float tapSpare[8][maxSegment];
        const float* tap[8];
        const auto& geo = k.geometry;
        for (int r = 0; r < 8; ++r)
        {
            const auto* source = k.tapSource[r];
            // The write positions have already moved past the segment, so n is taken off to start
            // at its first sample. The eighth read takes the extra tap.
            tap[r] = source->span (source->w - n + 1 - (r < 7 ? geo.taps[r] : geo.extra).position, n, tapSpare[r]);
        }
        const float w0 = geo.taps[0].weight, w1 = geo.taps[1].weight, w2 = geo.taps[2].weight, w3 = geo.taps[3].weight,
                    w4 = geo.taps[4].weight, w5 = geo.taps[5].weight, w6 = geo.taps[6].weight, we = geo.extra.weight;
        const float dw0 = geo.diffuserWeight[0], dw1 = geo.diffuserWeight[1], dw2 = geo.diffuserWeight[2], dw3 = geo.diffuserWeight[3];
        float* __restrict o = out[t];
        for (int j = 0; j < n; ++j)
        {
            // The extra tap, taps 0, 1 and 4 and the diffusers form the early part, which g
            // scales; taps 2, 3, 5 and 6 are added at their own weights.
            const float early = we * tap[7][j] + w0 * tap[0][j] + w1 * tap[1][j] + w4 * tap[4][j]
                              + dw0 * e[t][0][j] + dw1 * e[t][1][j] + dw2 * e[t][2][j] + dw3 * e[t][3][j];
            o[j] = g * early + w2 * tap[2][j] + w3 * tap[3][j] + w5 * tap[5][j] + w6 * tap[6][j];
        }
    }
}

// The two forms in use: four lanes hold one tank or two.
template void PlateTank::processSegment<1> (PlateTank*, const float* const*, float* const*, int, float, float) noexcept;
template void PlateTank::processSegment<2> (PlateTank*, const float* const*, float* const*, int, float, float) noexcept;

//==============================================================================
PlateEffect::PlateEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, parameterRows())
{
    // Gives tank 0 lanes 0-1 and tank 1 lanes 2-3. This has to come before prepare, which writes
    // through the shared pointer.
    for (int c = 0; c < 2; ++c)
    {
        tanks[c].shared = &tankLanes;
        tanks[c].lane = 2 * c;
    }
    shaperTable (true);   // built here, on the message thread
    shaperTable (false);
}

PlateEffect::~PlateEffect() = default;

void PlateEffect::prepare (double sampleRate, int maxBlock)
{
    fs = sampleRate;
    // Sizes the copies that process fills, so a block must not be longer than maxBlock. A maxBlock
    // of 0 still gets one sample.
    const int length = std::max (maxBlock, 1);
    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != length)
        scratch.setSize (2, length);
    wetBlock.resize ((size_t) length);
    // The gate's constants depend on the sample rate, so they must be worked out again even if its
    // knobs have not moved.
    gateKnown = false;

    const auto sizes = echoSizes (fs, PlateTank::maxSegment);
    for (int c = 0; c < 2; ++c)
    {
        tanks[c].prepare (c, fs);
        preDelayLines[c].size (sizes.preDelay);
        echoes[c].echo.size (sizes.echo);
        for (int k = 0; k < 4; ++k)
            echoes[c].allpass[k].size (sizes.allpass[k]);
    }
    for (int k = 0; k < 4; ++k)
        echoAllpassLength[k] = sizes.allpassLength[k];

    design = electronics (fs);
    for (int c = 0; c < 2; ++c)
    {
        tubePre[c].setCoefficients (design.tubePre);
        tubeDe[c].setCoefficients (design.tubeDe);
        solidDetector[c].setCoefficients (design.solidDetector);
    }

    // The ramps need their length in samples before reset below puts the values on their targets.
    for (auto* s : { &preGain, &postGain, &level, &width, &pan })
        s->reset (fs, rampSeconds (fs));
    preDelay.reset (fs, preDelayRampSeconds (fs));

    // Matches no plate, so reset goes through setPlate and rebuilds lengths and coefficients for
    // the new rate.
    currentPlate = -1;
    reset();
}

void PlateEffect::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        // Reseeding along with the clear makes the modulation start the same way after each reset.
        tanks[c].clear();
        tanks[c].restartModulation();
        echoes[c].clear();
        preDelayLines[c].clear();
        inputBlockers[c].reset();
        outputBlockers[c].reset();
        solidEnv[c] = 0.0f;
        for (auto* s : { &tubePre[c], &tubeDe[c], &solidDetector[c], &lowCut1[c], &highCut1[c] })
            s->clear();
    }
    for (auto& b : colour)
        b.clear();
    for (auto* b : { &lowCut[0], &lowCut[1], &highCut[0], &highCut[1], &bands[0], &bands[1] })
        b->clear();
    gate.clear();

    const auto t = targets (params.value (P::electronics), params.value (P::drive), params.value (P::preDelay),
                            params.value (P::width), params.value (P::pan), fs);
    preGain.setCurrentAndTargetValue (t.pre);
    postGain.setCurrentAndTargetValue (t.post);
    preDelay.setCurrentAndTargetValue (t.preDelay);
    width.setCurrentAndTargetValue (t.width);
    pan.setCurrentAndTargetValue (t.pan);

    const int p = juce::jlimit (0, numPlates - 1, (int) params.value (P::plate));
    // With the plate unchanged its geometry and colour sections still hold; only the decay has to
    // be forced.
    if (p == currentPlate)
    {
        tanks[0].clear();
        tanks[1].clear();
        updateDecay (true);
    }
    else
    {
        setPlate (p);
    }
    updateFilters (true);
    // Comes last because levelCompensation is set by updateDecay, which both branches above have
    // run by now.
    level.setCurrentAndTargetValue (dbToGainOrSilence (params.value (P::level)) * levelCompensation);
}

void PlateEffect::setPlate (int p)
{
    currentPlate = p;
    const auto delays = shortDelays (p, fs);
    // Rounded to whole samples, at least 1, as the echo is read without interpolation and its
    // length also bounds the segment.
    echoLength = std::max (1, (int) std::lround (delays[1] * fs));
    extraPreDelay = (float) delays[0];
    for (auto& e : echoes)
        e.clear();
    for (int c = 0; c < 2; ++c)
        tanks[c].setGeometry (c, fs, p);
    // The smallest limit of both tanks and the echo. It starts from maxSegment inside
    // segmentLimit, so the fixed-size arrays in the segment methods are large enough.
    segment = std::min ({ tanks[0].segmentLimit(), tanks[1].segmentLimit(), echoLength });
    for (int k = 0; k < 4; ++k)
        segment = std::min (segment, echoAllpassLength[k]);
    for (int k = 0; k < colourCount; ++k)
    {
        colour[k].setCoefficients (colourSection (p, k, fs));
        colour[k].clear();
    }
    // After setGeometry, since the losses are worked out from the new plate's loop times.
    updateDecay (true);
}

void PlateEffect::updateDecay (bool force)
{
    const float d = juce::jlimit (0.0f, 1.0f, params.value (P::decay));
    // lastDecay moves only when the losses are redone, so small moves add up: from 0.5000, a step
    // to 0.50006 is passed over, but the next one to 0.50012 is taken.
    if (! force && std::abs (d - lastDecay) < 0.0001f)
        return;
    lastDecay = d;

    const int p = currentPlate;
    const auto voicing = decayVoicing (p, params.value (P::decay));
    // The three values are read by process later in the same block, so they change together with
    // the losses set below.
    levelCompensation = voicing.levelCompensation;
    earlyGain = voicing.earlyGain;
    echoAmount = voicing.echoAmount;
    const auto rates = loopRates (p, params.value (P::decay));
    for (auto& tank : tanks)
        tank.setLoss (rates, shelfCorners (p), fs);
}

void PlateEffect::updateFilters (bool force)
{
    const std::array<float, 10> v {
        params.value (P::lowCut),  params.value (P::highCut), params.value (P::lowSlope), params.value (P::highSlope),
        params.value (P::eq1Gain), params.value (P::eq1Freq), params.value (P::eq1Q),     params.value (P::eq2Gain),
        params.value (P::eq2Freq), params.value (P::eq2Q)
    };
    // An exact comparison of all ten values, so any move of a knob redesigns the filters and a
    // still set costs only the test.
    if (! force && v == lastFilters)
        return;
    lastFilters = v;

    const auto d = filters (v, fs);
    lowOrder = d.lowOrder;
    highOrder = d.highOrder;
    for (int c = 0; c < 2; ++c)
    {
        lowCut1[c].setCoefficients (d.lowFirst);
        highCut1[c].setCoefficients (d.highFirst);
    }
    // Sections out of use keep their coefficients.
    for (int k = 0; k < 2; ++k)
    {
        // Order 2 sets section 0, order 4 sets both and order 1 sets neither, its filter being the
        // first-order one above.
        if (lowOrder >= 2 * (k + 1))
            lowCut[k].setCoefficients (d.lowCut);
        if (highOrder >= 2 * (k + 1))
            highCut[k].setCoefficients (d.highCut);
        bands[k].setCoefficients (d.bands[k]);
    }
}

void PlateEffect::inputSegment (const float* xL, const float* xR, Lanes* v, int n, int electronics) noexcept
{
    // Settled smoothed values give their target at every sample, so stretches without a ramp take it once.
    if (preGain.isSmoothing())
        for (int j = 0; j < n; ++j)
        {
            const float pre = preGain.getNextValue();
            v[j] = Lanes { xL[j] * pre, xR[j] * pre, 0.0f, 0.0f };
        }
    else
    {
        const float pre = preGain.getTargetValue();
        for (int j = 0; j < n; ++j)
            v[j] = Lanes { xL[j] * pre, xR[j] * pre, 0.0f, 0.0f };
    }
    runCutSegment (lowOrder, lowCut1, lowCut, v, n);

    // Kind 0 shapes the signal between an emphasis filter and its counterpart, kind 1 runs an
    // envelope-driven stage, and any other kind leaves the signal as the low cut made it.
    if (electronics == 0)
    {
        // Both channels' emphasis sections side by side (their coefficients are the same).
        const auto& table = *design.tube;
        const auto lanesOfPair = [] (const FirstOrder<float> (&f)[2])
        {
            FirstOrder<Lanes> l;
            l.setCoefficients (lanesOf<Lanes> (f[0].b0), lanesOf<Lanes> (f[0].b1), lanesOf<Lanes> (f[0].a1));
            l.s = Lanes { f[0].s, f[1].s, 0.0f, 0.0f };
            return l;
        };
        FirstOrder<Lanes> p = lanesOfPair (tubePre), d = lanesOfPair (tubeDe);
        for (int j = 0; j < n; ++j)
        {
            Lanes u = p.process (v[j]);
            // The table is read one value at a time, so the two used lanes are done singly between
            // the vector filters.
            u[0] = shapeWith (table, u[0]);
            u[1] = shapeWith (table, u[1]);
            v[j] = d.process (u);
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            tubePre[ch].s = p.s[ch];
            tubeDe[ch].s = d.s[ch];
        }
    }
    else if (electronics == 1)
    {
        // Each result depends on the channel's own envelope from the sample before, so the samples
        // have to be taken in order.
        for (int j = 0; j < n; ++j)
            for (int ch = 0; ch < 2; ++ch)
                v[j][ch] = solidSample (solidDetector[ch], solidEnv[ch], design, v[j][ch]);
    }

    DcBlocker blockers[2] { inputBlockers[0], inputBlockers[1] };
    const float r = design.dcPole;
    const float settledDelay = preDelay.getTargetValue() + extraPreDelay;
    // Below one sample the short path passes the signal on undelayed and uses no interpolation.
    const int whole = settledDelay < 1.0f ? 0 : (int) settledDelay;
    // Needs settled values, as one gain and one delay serve the whole segment. Because all n
    // samples are written before the first read, the farthest read plus the segment has to fit in
    // the ring.
    if (! postGain.isSmoothing() && ! preDelay.isSmoothing() && whole + 1 + n <= preDelayLines[0].mask + 1)
    {
        // The whole segment into the lines first: a delay of whole samples then reads two stretches of them.
        const float post = postGain.getTargetValue();
        alignas (16) float blocked[2][PlateTank::maxSegment], spare[2][PlateTank::maxSegment];
        DcBlockerOf<Lanes> pair;
        pair.in = Lanes { blockers[0].in, blockers[1].in, 0.0f, 0.0f };
        pair.out = Lanes { blockers[0].out, blockers[1].out, 0.0f, 0.0f };
        for (int j = 0; j < n; ++j)
        {
            const Lanes y = pair.process (v[j] * post, r);
            blocked[0][j] = y[0];
            blocked[1][j] = y[1];
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            blockers[ch].in = pair.in[ch];
            blockers[ch].out = pair.out[ch];
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& line = preDelayLines[ch];
            // Written even when the delay is too short to be read, so that a longer delay later
            // finds the past signal there.
            line.writeBlock (blocked[ch], n);
            if (settledDelay < 1.0f)
            {
                for (int j = 0; j < n; ++j)
                    v[j][ch] = blocked[ch][j];
                continue;
            }
            // The fraction between two neighbouring samples: a delay of 480.25 gives whole = 480
            // and f = 0.25, three quarters of a and one quarter of b, which starts one sample
            // earlier.
            const float f = settledDelay - (float) whole;
            const float* a = line.span (line.w - n - whole, n, spare[0]);
            const float* b = line.span (line.w - n - whole - 1, n, spare[1]);
            for (int j = 0; j < n; ++j)
                v[j][ch] = a[j] + (b[j] - a[j]) * f;
        }
    }
    else
        for (int j = 0; j < n; ++j)
        {
            // Gain and delay are taken once per sample for both channels, so the ramps advance at
            // the sample rate. The line is written before it is read, as in the branch above.
            const float post = postGain.getNextValue();
            const float delay = preDelay.getNextValue() + extraPreDelay;
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& line = preDelayLines[ch];
                line.write (blockers[ch].process (v[j][ch] * post, r));
                v[j][ch] = line.readBack (delay);
            }
        }
    inputBlockers[0] = blockers[0];
    inputBlockers[1] = blockers[1];
}

void PlateEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int channels = std::min (buffer.getNumChannels(), 2);
    if (n == 0 || channels == 0)
        return;

    // The output overwrites the buffer, while the gate in outputStage still needs the dry input.
    // Channels beyond the second are left untouched.
    for (int j = 0; j < channels; ++j)
        scratch.copyFrom (j, 0, buffer, j, 0, n);

    const int p = juce::jlimit (0, numPlates - 1, (int) params.value (P::plate));
    // A change of plate clears the tanks and echoes, so the old plate's tail ends here.
    if (p != currentPlate)
        setPlate (p);
    updateDecay (false);
    updateFilters (false);

    const auto t = targets (params.value (P::electronics), params.value (P::drive), params.value (P::preDelay),
                            params.value (P::width), params.value (P::pan), fs);
    const int electronics = t.electronics;
    preGain.setTargetValue (t.pre);
    postGain.setTargetValue (t.post);
    // Set after updateDecay, so that the level heads for the compensation that goes with the new
    // decay.
    level.setTargetValue (dbToGainOrSilence (params.value (P::level)) * levelCompensation);
    preDelay.setTargetValue (t.preDelay);
    width.setTargetValue (t.width);
    pan.setTargetValue (t.pan);
    const float modulation = juce::jlimit (0.0f, 1.0f, params.value (P::modulation));
    // The depth is in samples, so it grows with the rate to stay the same in time: at 96 kHz a
    // setting of 0.5 gives a scale of 1.
    const float modulationScale = (float) fs / 48000.0f * modulation;
    const bool eqOn = params.on (P::eq);
    // The gate's constants are worked out again only when its knobs move.
    const float gateKnob = params.value (P::gate), depthKnob = params.value (P::gateDepth);
    if (! gateKnown || gateKnob != lastGate[0] || depthKnob != lastGate[1])
    {
        gateSettings = PlateModel::gateSettings (gateKnob, depthKnob, fs);
        lastGate[0] = gateKnob;
        lastGate[1] = depthKnob;
        gateKnown = true;
    }

    const auto* inL = scratch.getReadPointer (0);
    // Mono input feeds both lanes, so the gate and the input stage see the same signal twice.
    const auto* inR = scratch.getReadPointer (channels > 1 ? 1 : 0);
    auto* outL = buffer.getWritePointer (0);
    auto* outR = channels > 1 ? buffer.getWritePointer (1) : nullptr;

    // The network a segment at a time, each no longer than the delays it bridges; the wet pair of the whole block
    // side by side.
    Lanes* const stage = wetBlock.data();
    for (int start = 0; start < n; start += segment)
    {
        // The last stretch takes what is left: 512 samples in segments of 90 are five full ones
        // and one of 62.
        const int m = std::min (segment, n - start);
        alignas (16) float in[2][PlateTank::maxSegment], wet[2][PlateTank::maxSegment];
        Lanes* const v = stage + start;
        inputSegment (inL + start, inR + start, v, m, electronics);
        for (int j = 0; j < m; ++j)
        {
            in[0][j] = v[j][0];
            in[1][j] = v[j][1];
        }
        const float* tankIn[2] = { in[0], in[1] };
        float* tankOut[2] = { wet[0], wet[1] };
        // With one channel only tank 0 runs; tank 1's lines and lanes stand still.
        if (channels == 2)
            PlateTank::processSegment<2> (tanks, tankIn, tankOut, m, modulationScale, earlyGain);
        else
            PlateTank::processSegment<1> (tanks, tankIn, tankOut, m, modulationScale, earlyGain);
        // At an amount of 0 the echo is passed over altogether, and its lines keep what they last
        // held.
        if (echoAmount > 0.0f)
            for (int j = 0; j < channels; ++j)
                echoSegment (echoes[j], wet[j], m);
        // In mono the left result fills both lanes, so the output stage mixes two equal channels.
        const float* right = channels == 2 ? wet[1] : wet[0];
        for (int j = 0; j < m; ++j)
            v[j] = Lanes { wet[0][j], right[j], 0.0f, 0.0f };
    }

    // The output filters in order: colour, high cut, the EQ bands; both channels side by side.
    PlateBiquad* chain[colourCount + 4];
    int links = 0;
    for (auto& c : colour)
        chain[links++] = &c;
    // The first-order cut is not a biquad and cannot join the chain, so the colour sections run
    // first, then the cut, and the chain starts again empty for the EQ.
    if (highOrder == 1)
    {
        runSectionList (chain, links, stage, n);
        runCutSegment (1, highCut1, highCut, stage, n);
        links = 0;
    }
    else
        for (int k = 0; k < highOrder / 2; ++k)
            chain[links++] = &highCut[k];
    if (eqOn)
        for (auto& b : bands)
            chain[links++] = &b;
    // May hold no sections, after a first-order cut with the EQ off; runSectionList then does
    // nothing.
    runSectionList (chain, links, stage, n);

    outputStage (stage, inL, inR, outL, outR, n);

    // The clean electronics are linear and keep their output as it was.
    // Both channels in one pass, so that their recurrences overlap; the states and pole in locals, which the
    // stores into the buffer cannot alias, so that the recurrences stay in registers.
    if (electronics < 2)
    {
        const float pole = design.dcPole;
        DcBlocker blockers[2] { outputBlockers[0], outputBlockers[1] };
        if (outR != nullptr)
            for (int i = 0; i < n; ++i)
            {
                outL[i] = blockers[0].process (outL[i], pole);
                outR[i] = blockers[1].process (outR[i], pole);
            }
        else
            for (int i = 0; i < n; ++i)
                outL[i] = blockers[0].process (outL[i], pole);
        outputBlockers[0] = blockers[0];
        outputBlockers[1] = blockers[1];
    }
    else
        outputBlockers[0].reset(), outputBlockers[1].reset();
}

void PlateEffect::outputStage (const Lanes* y, const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    // Trigonometry only when the smoothed pan or width moved; the width's at least once a block.
    float lastPan = 0.0f, panCos = 1.0f, panSin = 0.0f, lastWidth = -1.0f, wc = 1.0f, ws = 0.0f;
    // The starting values are those of pan 0, so a centred pan costs no trigonometry, while
    // lastWidth starts at -1 to force the first width to be worked out.
    const auto panTo = [&] (float pv)
    {
        if (pv != lastPan)
        {
            lastPan = pv;
            // A pan of 1 or -1 makes the angle 45 degrees, where cosine and sine are both 0.707.
            const float a = std::abs (pv) * juce::MathConstants<float>::pi * 0.25f;
            panCos = std::cos (a);
            panSin = std::sin (a);
        }
    };
    const auto widthTo = [&] (float wv)
    {
        if (wv != lastWidth)
        {
            lastWidth = wv;
            // Width 1 gives an angle of 0 and leaves the channels apart; width 0 gives 45 degrees,
            // where both outputs become 0.707 (l + r), the same signal.
            const float phi = (1.0f - wv) * juce::MathConstants<float>::pi * 0.25f;
            wc = std::cos (phi);
            ws = std::sin (phi);
        }
    };
    const auto pair = [&] (int i, float gainOut, float pv, float& mixedL, float& mixedR)
    {
        float l = y[i][0] * gainOut, r = y[i][1] * gainOut;
        if (pv > 0.0f)
        {
            // The receiving channel takes its share before the other is scaled down; the other
            // order would apply panCos to that share as well.
            r = r + panSin * l;
            l = panCos * l;
        }
        else if (pv < 0.0f)
        {
            l = l + panSin * r;
            r = panCos * r;
        }
        mixedL = wc * l + ws * r;
        mixedR = wc * r + ws * l;
    };

    if (! gateSettings.on && ! level.isSmoothing() && ! pan.isSmoothing() && ! width.isSmoothing())
    {
        // Settled: the values every sample would take, worked out once; the gate's gain is 1.
        const float gainOut = level.getTargetValue(), pv = pan.getTargetValue();
        panTo (pv);
        widthTo (width.getTargetValue());
        for (int i = 0; i < n; ++i)
        {
            float l, r;
            pair (i, gainOut, pv, l, r);
            outL[i] = l;
            if (outR != nullptr)
                outR[i] = r;
        }
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        // Each smoothed value advances once per sample, also when it has settled, so that all
        // ramps run to their own length.
        const float gainOut = level.getNextValue();
        const float pv = pan.getNextValue();
        panTo (pv);
        widthTo (width.getNextValue());
        float l, r;
        pair (i, gainOut, pv, l, r);
        // The gate listens to the dry input and acts on the wet signal. While it is off it is not
        // called, so its state stands still.
        const float gateGain = gateSettings.on ? gate.gain (gateSettings, inL[i], inR[i]) : 1.0f;
        outL[i] = l * gateGain;
        if (outR != nullptr)
            outR[i] = r * gateGain;
    }
}

void PlateEffect::echoSegment (PlateEcho& e, float* y, int n) noexcept
{
    alignas (16) float d[PlateTank::maxSegment], spare[3][PlateTank::maxSegment];
    // Taken before the new samples go in, and copied because the allpasses below work on d in
    // place. The segment is no longer than echoLength, so all of it was written earlier.
    std::copy_n (e.echo.ahead (echoLength, n, spare[0]), n, d);
    // Stores the tank's output before the echo is added, so the echo does not feed back into
    // itself.
    e.echo.writeBlock (y, n);
    for (int k = 0; k < 4; ++k)
    {
        auto& line = e.allpass[k];
        const float* a = line.ahead (echoAllpassLength[k], n, spare[1]);
        float* v = line.nextWrites (n, spare[2]);
        for (int j = 0; j < n; ++j)
        {
            // The same allpass form as the tank's diffusers with a coefficient of 0.6; the four in
            // a row smear the echo while leaving its spectrum level.
            const float u = d[j] - 0.6f * a[j];
            v[j] = u;
            d[j] = 0.6f * u + a[j];
        }
        line.commit (v, n);
    }
    for (int j = 0; j < n; ++j)
        y[j] = y[j] + echoAmount * d[j];
}

double PlateEffect::getTailSeconds() const
{
    const float d = params.value (P::decay);
    // Close to full decay the tail is as good as endless, so a fixed long time stands for it.
    if (d >= 0.995f)
        return 10000.0;
    const int p = juce::jlimit (0, numPlates - 1, (int) params.value (P::plate));
    // The slowest of four frequencies sets the length, as that part of the sound rings on after
    // the others.
    float smallest = 1.0e9f;
    for (float f : { 63.0f, 250.0f, 1000.0f, 4000.0f })
        smallest = std::min (smallest, decayRateAt (p, d, f));
    // Up to 0.25 s of pre-delay, a margin of 0.3 s and 60 divided by the rate: full pre-delay and
    // a rate of 20 give 3.55 s. The floor of 0.5 avoids a division by zero and holds the last part
    // to 120 s.
    return juce::jlimit (0.0f, 1.0f, params.value (P::preDelay)) * 0.25 + 0.3 + 60.0 / std::max (smallest, 0.5f);
}
} // namespace lumvar
