/*
 * Runs two delay taps at the host rate divided by 1, 2, 4 or 8. process refreshes the block's
 * settings, then works in short segments: it mixes the input to mono and decimates it,
 * internalSegment finds and reads the taps, writeSegment filters the feedback, routes it with the
 * input and writes both lines, and the held taps are filtered into the output. Both lines and both
 * warp timelines are addressed by lineA's write index, so they must advance together. prepare
 * sizes the buffers and ends in reset, so it has to come before process.
 */
#include "effects/character/TwinTapEffect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

namespace lumvar
{
TwinTapEffect::TwinTapEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& t)
    : params (engine, prefix, parameterRows()), tempo (t)
{
    companderTable();   // built here, on the message thread
}

TwinTapEffect::~TwinTapEffect() = default;

int TwinTapEffect::multiplier() const { return juce::jlimit (0, 3, (int) params.value (P::multiply)); }

// With link on, tap A takes B's unit, time and beats, so both taps get the same period.
double TwinTapEffect::tapSeconds (int tap) const
{
    const bool useB = tap == 1 || params.on (P::link);
    return periodSeconds (params.on (useB ? P::unitB : P::unitA), params.value (useB ? P::timeB : P::timeA),
                          params.value (useB ? P::beatsB : P::beatsA), params.value (P::adjust), multiplier(),
                          tempo.bpm.load (std::memory_order_relaxed));
}

double TwinTapEffect::getTailSeconds() const
{
    // A frozen loop runs at gain 1 and has no decay to measure, so a fixed 600 s is given. Gains
    // from 0.99 up get the same, as the division by -d below would grow without bound towards gain
    // 1.
    if (params.on (P::freeze))
        return 600.0;
    const double g = std::max (loopGain (params.value (P::fbA)), loopGain (params.value (P::fbB)));
    if (g >= 0.99)
        return 600.0;
    const double t = std::max (tapSeconds (0), tapSeconds (1));
    // Catches a gain of 0 before the logarithm. At 0.001, which is -60 dB, the formula below also
    // gives two passes, so the result does not jump here.
    if (g <= 0.001)
        return 2.0 * t + 0.1;
    const double d = std::max (20.0 * std::log10 (g), -100.0);
    // The number of passes that lose 60 dB, plus one for the first echo. A gain of 0.5 loses about
    // 6.02 dB a pass, so a 0.5 s tap gives (9.97 + 1) x 0.5 + 0.1, about 5.6 s.
    return (60.0 / -d + 1.0) * t + 0.1;
}

void TwinTapEffect::prepare (double newRate, int)
{
    sampleRate = newRate;
    const int length = ringLength (sampleRate);
    for (auto* line : { &lineA, &lineB })
        line->size (length);
    for (auto* warp : { &warpA, &warpB })
        warp->size (length);
    for (auto* s : { &inputGain, &outputA, &outputB })
        s->reset (gainSteps (sampleRate));
    delayA.reset (delaySteps (sampleRate));
    delayB.reset (delaySteps (sampleRate));
    clockFactor = -1;
    reset();
}

// The order matters: computeTargets reads clockFactor, filters and link, so these are set first,
// and the hints are taken from the delays it has just set.
void TwinTapEffect::reset()
{
    for (auto* line : { &lineA, &lineB })
        line->clear();
    for (auto* warp : { &warpA, &warpB })
        warp->clear();
    filters.clear();
    for (auto& s : ellipticLanes)
        s.clear();
    lastA = lastB = 0.0f;
    counter = 0;
    vcoPhase = 0.0;

    setClockFactor (1 << multiplier());
    link = params.on (P::link);
    // Sets the values at once, so that playback does not start with a glide from the old delays
    // and gains.
    computeTargets (false);
    warpA.hint = (int) delayA.getTargetValue();
    warpB.hint = (int) delayB.getTargetValue();
}

void TwinTapEffect::setClockFactor (int h)
{
    clockFactor = h;
    filters.designClock (h, sampleRate);
    for (int n = 0; n < 4; ++n)
    {
        // writeA's coefficients serve both lines here, because writeSegment runs the two as lanes
        // of the same four sections.
        const auto& e = filters.writeA.elliptic[n];
        ellipticLanes[n].setCoefficients (sectionValue<FloatLanes4> (e.b0), sectionValue<FloatLanes4> (e.b1),
                                          sectionValue<FloatLanes4> (e.b2), sectionValue<FloatLanes4> (e.a1),
                                          sectionValue<FloatLanes4> (e.a2));
    }
    // The third entry process compares is 0 or 1, so -1 cannot match and the cuts are redesigned
    // for the new clock.
    cutCache = { -1.0f, -1.0f, -1.0f };
}

void TwinTapEffect::updateCuts() { filters.designCuts (cutCache[0], cutCache[1], clockFactor, sampleRate); }

void TwinTapEffect::computeTargets (bool ramp)
{
    // The delays are counted at the internal rate: 48,000 Hz at factor 4 passes 12,000. With link
    // on, tap A also takes B's output level.
    const auto t = targets (tapSeconds (0), tapSeconds (1), sampleRate / clockFactor, filters, params.value (P::inLevel),
                            params.on (P::autoGain), params.value (link ? P::outB : P::outA), params.value (P::outB));
    juce::SmoothedValue<float>* ramps[5] = { &delayA, &delayB, &inputGain, &outputA, &outputB };
    const float values[5] = { t.delayA, t.delayB, t.input, t.outputA, t.outputB };
    for (int k = 0; k < 5; ++k)
        ramp ? ramps[k]->setTargetValue (values[k]) : ramps[k]->setCurrentAndTargetValue (values[k]);
}

void TwinTapEffect::internalSegment (const float* x, float* tapA, float* tapB, int n) noexcept
{
    // The control first: VCO, ramps and timeline searches for every internal sample of the segment, the
    // timelines stamped as they go (a search only looks at samples already written).
    const int w0 = lineA.w, mask = lineA.mask;
    const bool vcoOn = incrementA != 0.0f || incrementB != 0.0f;   // else the timelines stand still
    alignas (16) float positionA[maxSegment], positionB[maxSegment];
    bool ahead = true;
    for (int j = 0; j < n; ++j)
    {
        const float wave = vcoOn ? vcoWave (shape, vcoPhase) : 0.0f;
        vcoPhase += phaseStep;
        if (vcoPhase >= 1.0)
            vcoPhase -= 1.0;
        // A wave of 0.5 moves the timeline by 1.5 increments with sign 1 and by 0.5 with sign -1,
        // so opposite signs bend the two taps in opposite directions.
        warpA.total += (double) ((wave * signA + 1.0f) * incrementA);
        warpB.total += (double) ((wave * signB + 1.0f) * incrementB);

        const float dA = delayA.getNextValue(), dB = delayB.getNextValue();
        const int w = (w0 + j) & mask;
        // Up to 34 samples of the delay stay fixed and the rest is looked up on the timeline, at
        // least 1 sample in either case. A delay of 6,000 splits into 34 and 5,966, one of 20 into
        // 19 and 1.
        const float cA = std::min (dA - 1.0f, 34.0f);
        positionA[j] = std::max (1.0f, cA + warpA.findInline (dA - cA, w, mask, mask - 4) - 1.0f);
        const float cB = std::min (dB - 1.0f, 34.0f);
        positionB[j] = std::max (1.0f, cB + warpB.findInline (dB - cB, w, mask, mask - 4) - 1.0f);
        // Stamped after both searches, so the search for this sample sees earlier stamps and the
        // next one can see this.
        warpA.record (w);
        warpB.record (w);
        // Every interpolation point of this read lies before the segment.
        ahead = ahead && positionA[j] >= (float) (j + 4) && positionB[j] >= (float) (j + 4);
    }

    // In the classic algorithm both taps read the same line, at two positions.
    const TapLine& sourceB = algorithm == classic ? lineA : lineB;
    // No read needs a sample this segment will write, so all the taps can be read first and
    // written in one call. For j = 5 a position of at least 9 lands at w0 - 4 or earlier, which
    // leaves three written samples after it.
    if (ahead)
    {
        // Every position here is at least 4, so each read is an eight-point one; a steady delay keeps its weights.
        float heldA = -1.0f, heldB = -1.0f;
        int wholeA = 0, wholeB = 0;
        TapLine::Weights weightsA {}, weightsB {};
        for (int j = 0; j < n; ++j)
        {
            if (positionA[j] != heldA)
            {
                heldA = positionA[j];
                wholeA = (int) heldA;
                weightsA = TapLine::weightsAt (heldA - (float) wholeA);
            }
            if (positionB[j] != heldB)
            {
                heldB = positionB[j];
                wholeB = (int) heldB;
                weightsB = TapLine::weightsAt (heldB - (float) wholeB);
            }
            const int w = (w0 + j) & mask;
            tapA[j] = lineA.readWith (weightsA, wholeA, w);
            tapB[j] = sourceB.readWith (weightsB, wholeB, w);
        }
        writeSegment (x, tapA, tapB, n);
    }
    else
    {
        // A short delay may reach samples of this same segment, so each one is written before the
        // next is read. These reads take no index, since the write moves the lines on.
        for (int j = 0; j < n; ++j)
        {
            tapA[j] = lineA.read (positionA[j]);
            tapB[j] = sourceB.read (positionB[j]);
            writeSegment (x + j, tapA + j, tapB + j, 1);
        }
    }
}

void TwinTapEffect::writeSegment (const float* x, const float* tapA, const float* tapB, int n) noexcept
{
    alignas (16) float fa[maxSegment], fb[maxSegment];
    // In classic without link, tap B goes to route unfiltered and its tone chain keeps its state.
    const bool runB = algorithm != classic || link;
    const float amount = filters.highCutAmount;
    const bool onePoleOn = filters.feedbackOnePoleOn;
    if (freeze || ! runB)
        std::copy_n (tapB, n, fb);
    // Frozen taps skip the tone chains, so repeated passes do not keep filtering the held sound.
    if (freeze)
        std::copy_n (tapA, n, fa);
    else
    {
        // The two chains side by side in one loop, so that their recurrences overlap.
        ToneChain a = filters.feedbackA, b = filters.feedbackB;
        if (runB)
            for (int j = 0; j < n; ++j)
            {
                fa[j] = a.process (tapA[j], amount, onePoleOn);
                fb[j] = b.process (tapB[j], amount, onePoleOn);
            }
        else
            for (int j = 0; j < n; ++j)
                fa[j] = a.process (tapA[j], amount, onePoleOn);
        // The loops ran on copies; without storing them back, the next segment would start from
        // stale filter states.
        filters.feedbackA = a;
        filters.feedbackB = b;
    }

    alignas (16) FloatLanes4 v[maxSegment];
    const float ga = gainA, gb = gainB;
    for (int j = 0; j < n; ++j)
    {
        const float input = freeze ? 0.0f : x[j];
        const float a = fa[j], b = fb[j];
        float inA = 0.0f, inB = 0.0f;
        route (algorithm, link, ga, gb, a, b, input, inA, inB);
        // Lanes 0 and 1 carry the inputs of lines A and B; the other two are padding.
        v[j] = FloatLanes4 { inA, inB, 0.0f, 0.0f };
    }

    // Freeze also bypasses the write filters and the compander, whose states wait unchanged until
    // it ends. The clip at the end still applies.
    if (! freeze)
    {
        Biquad<FloatLanes4> local[4] { ellipticLanes[0], ellipticLanes[1], ellipticLanes[2], ellipticLanes[3] };
        for (int j = 0; j < n; ++j)
            for (auto& s : local)
                v[j] = s.process (v[j]);
        for (int k = 0; k < 4; ++k)
            ellipticLanes[k] = local[k];

        const auto& table = companderTable();
        auto& writeA = filters.writeA;
        auto& writeB = filters.writeB;
        TapFirstOrder pre[2] { writeA.preEmphasis, writeB.preEmphasis }, de[2] { writeA.deEmphasis, writeB.deEmphasis };
        TapBiquad extra[2] { writeA.extraLowPass, writeB.extraLowPass }, eq1[2] { writeA.eq1, writeB.eq1 },
            eq2[2] { writeA.eq2, writeB.eq2 };
        // The two switches are passed as types, so the loop is built in four forms and tests
        // neither of them per sample.
        const auto finish = [&] (auto extraOn, auto eqOn)
        {
            for (int j = 0; j < n; ++j)
                for (int c = 0; c < 2; ++c)
                {
                    // The compander sits between pre-emphasis and de-emphasis, and the optional
                    // low-pass and equalisers follow it. Each stage carries state, so this order
                    // is part of the sound.
                    float y = de[c].process (compandWith (table, pre[c].process (v[j][c])));
                    if constexpr (extraOn)
                        y = extra[c].process (y);
                    if constexpr (eqOn)
                        y = eq2[c].process (eq1[c].process (y));
                    v[j][c] = y;
                }
        };
        using On = std::true_type;
        using Off = std::false_type;
        if (filters.extraLowPassOn)
            filters.equalisersOn ? finish (On {}, On {}) : finish (On {}, Off {});
        else
            filters.equalisersOn ? finish (Off {}, On {}) : finish (Off {}, Off {});
        for (int c = 0; c < 2; ++c)
        {
            auto& chain = c == 0 ? writeA : writeB;
            chain.preEmphasis = pre[c];
            chain.deEmphasis = de[c];
            chain.extraLowPass = extra[c];
            chain.eq1 = eq1[c];
            chain.eq2 = eq2[c];
        }
    }
    // Both lines are written even in classic, where tap B reads lineA: internalSegment uses
    // lineA's index for lineB too, and lineB stays current for a change of algorithm.
    for (int j = 0; j < n; ++j)
    {
        lineA.write (writeClip (v[j][0]));
        lineB.write (writeClip (v[j][1]));
    }
}

void TwinTapEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (n == 0 || channels == 0)
        return;

    // The clock comes first: the rate, the cuts and the delay targets below all depend on it, and
    // a change clears cutCache just before it is compared.
    const int h = 1 << multiplier();
    if (h != clockFactor)
        setClockFactor (h);
    const double rate = sampleRate / clockFactor;

    const std::array<float, 3> cuts { params.value (P::lowCut), params.value (P::highCut),
                                      params.value (P::rolloff) >= 0.5f ? 1.0f : 0.0f };
    if (! (cuts[0] == cutCache[0] && cuts[1] == cutCache[1] && cuts[2] == cutCache[2]))
    {
        cutCache = cuts;
        updateCuts();
    }
    const bool rolloffOutput = cuts[2] > 0.5f;

    algorithm = juce::jlimit (0, 5, (int) params.value (P::algorithm));
    freeze = params.on (P::freeze);
    link = params.on (P::link);
    const auto feedbackGain = [this] (P id) { return loopGain (params.value (id)); };
    gainB = freeze ? 1.0f : feedbackGain (P::fbB);
    // Freeze wins over link, and link over A's own feedback.
    gainA = freeze ? 1.0f : link ? gainB : feedbackGain (P::fbA);
    // Must follow the update of link, which chooses tap A's output level; from here the values
    // ramp.
    computeTargets (true);

    const float d = vcoDepth (params.value (P::depth));
    incrementA = vcoCurve (params.value (P::vcoA)) * d;
    incrementB = vcoCurve (params.value (P::vcoB)) * d;
    signA = params.on (P::phaseA) ? -1.0f : 1.0f;
    signB = params.on (P::phaseB) ? -1.0f : 1.0f;
    // Uses the internal rate because the phase advances once per internal sample.
    phaseStep = vcoStep (params.value (P::rate), rate);
    shape = std::max (0, (int) params.value (P::shape));

    const auto panA = panGains (params.value (P::panA)), panB = panGains (params.value (P::panB));
    const float polarityA = params.on (P::flipA) ? -1.0f : 1.0f, polarityB = params.on (P::flipB) ? -1.0f : 1.0f;

    auto* left = buffer.getWritePointer (0);
    auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int start = 0; start < n; start += maxSegment)
    {
        const int m = std::min (maxSegment, n - start);
        alignas (16) float x[maxSegment], tapA[maxSegment], tapB[maxSegment];
        bool ran[maxSegment];
        int count = 0;
        for (int j = 0; j < m; ++j)
        {
            const int i = start + j;
            // A mono buffer counts its one channel twice, so the average is that channel
            // unchanged.
            float v = (left[i] + (right != nullptr ? right[i] : left[i])) * 0.5f * inputGain.getNextValue();
            // Runs on every host sample, including those about to be dropped, to remove what would
            // alias at the lower rate.
            if (clockFactor > 1)
                for (auto& s : filters.decimation)
                    v = s.process (v);
            // One host sample in clockFactor is kept, and the counter carries over segments and
            // blocks. At factor 4, a segment that starts with the counter at 2 keeps j = 2, 6, 10
            // and so on.
            ran[j] = counter == 0;
            if (ran[j])
                x[count++] = v;
            // The comparison is >= because the factor may have shrunk: a counter of 5 under a new
            // factor of 2 goes to 6 and returns to 0.
            if (++counter >= clockFactor)
                counter = 0;
        }
        // count may be 0 in a short segment, in which case nothing is read or written.
        internalSegment (x, tapA, tapB, count);

        count = 0;
        for (int j = 0; j < m; ++j)
        {
            const int i = start + j;
            // Takes up a new tap pair at the samples that were kept above. Between them, and
            // across segment borders, lastA and lastB hold the previous pair.
            if (ran[j])
            {
                lastA = tapA[count];
                lastB = tapB[count];
                ++count;
            }
            const float oA = outputA.getNextValue() * polarityA, oB = outputB.getNextValue() * polarityB;
            float l, r;
            filters.output (lastA, lastB, oA, oB, ran[j], clockFactor, rolloffOutput, panA, panB, l, r);
            left[i] = l;
            if (right != nullptr)
                right[i] = r;
        }
    }
}
} // namespace lumvar
