/*
 * Runs a two-tap delay one sample at a time, with its core clocked at the full rate or at a half,
 * a quarter or an eighth of it. process reads the parameters once per block, then sums each input
 * sample to mono and calls internalSample whenever counter is zero. The core reads both taps,
 * feeds them back into the lines and leaves them in lastA and lastB, from which the output stage
 * forms left and right. prepare must come before process, because it sizes the lines and ends in
 * reset.
 */
#include "effects/character/TwinTapReference.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
using Model = TwinTapModel;
} // namespace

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
    // With link on, tap 0 also takes B's unit, time and beats, so both taps get the same period.
    const bool useB = tap == 1 || v.on ("link");
    return Model::periodSeconds (v.on (useB ? "unitB" : "unitA"), v (useB ? "timeB" : "timeA"), v (useB ? "beatsB" : "beatsA"),
                                 v ("adjust"), juce::jlimit (0, 3, (int) v ("multiply")),
                                 tempo.bpm.load (std::memory_order_relaxed));
}

void TwinTapReference::prepare (double newRate, int)
{
    sampleRate = newRate;
    const int length = Model::ringLength (sampleRate);
    for (auto* line : { &lineA, &lineB })
        line->size (length);
    for (auto* warp : { &warpA, &warpB })
        warp->size (length);
    for (auto* s : { &inputGain, &outputA, &outputB })
        s->reset (Model::gainSteps (sampleRate));
    // These steps are used up once per internal sample, so at a clock factor of 4 a delay glide
    // lasts four times as long in real time. The gain ramps above advance on every full-rate
    // sample.
    delayA.reset (Model::delaySteps (sampleRate));
    delayB.reset (Model::delaySteps (sampleRate));
    clockFactor = -1;
    reset();
}

void TwinTapReference::reset()
{
    for (auto* line : { &lineA, &lineB })
        line->clear();
    for (auto* warp : { &warpA, &warpB })
        warp->clear();
    filters.clear();
    lastA = lastB = 0.0f;
    counter = 0;
    vcoPhase = 0.0;
    // Clock factor and link are set before setTargets because it reads both members. The warp
    // hints come after it, since they start from the delays it has just set.
    setClockFactor (1 << juce::jlimit (0, 3, (int) v ("multiply")));
    link = v.on ("link");
    setTargets (false);
    warpA.hint = (int) delayA.getTargetValue();
    warpB.hint = (int) delayB.getTargetValue();
}

void TwinTapReference::setClockFactor (int h)
{
    // Redesigns keep every section's state; the cuts follow at the next block.
    clockFactor = h;
    filters.designClock (h, sampleRate);
    // process builds the third entry as 0 or 1, so -1 cannot match and the next block designs the
    // cuts again.
    cutCache = { -1.0f, -1.0f, -1.0f };
}

void TwinTapReference::setTargets (bool ramp)
{
    // Delays are worked out at the internal rate, for example 12 kHz for a 48 kHz stream with a
    // clock factor of 4.
    const auto t = Model::targets (tapSeconds (0), tapSeconds (1), sampleRate / clockFactor, filters, v ("inLevel"),
                                   v.on ("autoGain"), v (link ? "outB" : "outA"), v ("outB"));
    ramp ? delayA.setTargetValue (t.delayA) : delayA.setCurrentAndTargetValue (t.delayA);
    ramp ? delayB.setTargetValue (t.delayB) : delayB.setCurrentAndTargetValue (t.delayB);
    ramp ? inputGain.setTargetValue (t.input) : inputGain.setCurrentAndTargetValue (t.input);
    ramp ? outputA.setTargetValue (t.outputA) : outputA.setCurrentAndTargetValue (t.outputA);
    ramp ? outputB.setTargetValue (t.outputB) : outputB.setCurrentAndTargetValue (t.outputB);
}

void TwinTapReference::internalSample (float x) noexcept
{
    // The wave is only worked out when it can move a tap, but the phase keeps advancing either
    // way. One subtraction is enough to wrap it as long as phaseStep stays below 1.
    const float wave = incrementA != 0.0f || incrementB != 0.0f ? Model::vcoWave (shape, vcoPhase) : 0.0f;
    vcoPhase += phaseStep;
    if (vcoPhase >= 1.0)
        vcoPhase -= 1.0;
    // At a wave of 0.5 the total grows by 1.5 increments with sign 1 and by 0.5 with sign -1.
    warpA.total += (double) ((wave * signA + 1.0f) * incrementA);
    warpB.total += (double) ((wave * signB + 1.0f) * incrementB);

    // The warp acts on the part of a delay beyond 34 internal samples.
    const int w = lineA.w, mask = lineA.mask;
    const float dA = delayA.getNextValue(), dB = delayB.getNextValue();
    // A delay of 100 splits into 34 fixed samples and 66 that go through the warp. Up to a delay
    // of 35 the warped part stays at 1.
    const float cA = std::min (dA - 1.0f, 34.0f), cB = std::min (dB - 1.0f, 34.0f);
    const float tapA = lineA.read (std::max (1.0f, cA + warpA.find (dA - cA, w, mask, mask - 4) - 1.0f));
    const float tapB = (algorithm == Model::classic ? lineA : lineB).read (std::max (1.0f, cB + warpB.find (dB - cB, w, mask, mask - 4) - 1.0f));
    lastA = tapA, lastB = tapB;

    // Frozen, the loops run at unity without their feedback filters and take no input.
    const float input = freeze ? 0.0f : x;
    // In the classic algorithm without link, B's feedback filter does not run and route receives
    // the bare tap.
    const bool runB = algorithm != Model::classic || link;
    const float a = freeze ? tapA : filters.feedbackA.process (tapA, filters.highCutAmount, filters.feedbackOnePoleOn);
    const float b = freeze || ! runB ? tapB : filters.feedbackB.process (tapB, filters.highCutAmount, filters.feedbackOnePoleOn);
    float inA = 0.0f, inB = 0.0f;
    Model::route (algorithm, link, gainA, gainB, a, b, input, inA, inB);
    if (! freeze)
    {
        inA = filters.writeA.process (inA, filters.extraLowPassOn, filters.equalisersOn);
        inB = filters.writeB.process (inB, filters.extraLowPassOn, filters.equalisersOn);
    }
    // w was read before the lines are written. Both warps use line A's index and mask, which
    // relies on the two lines having equal length, being cleared together and each being written
    // once per internal sample.
    warpA.record (w);
    warpB.record (w);
    lineA.write (Model::writeClip (inA));
    lineB.write (Model::writeClip (inB));
}

void TwinTapReference::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples(), channels = buffer.getNumChannels();
    if (n == 0 || channels == 0)
        return;

    // Settings 0 to 3 give clock factors 1, 2, 4 and 8.
    const int h = 1 << juce::jlimit (0, 3, (int) v ("multiply"));
    if (h != clockFactor)
        setClockFactor (h);
    const double rate = sampleRate / clockFactor;
    const std::array<float, 3> cuts { v ("lowCut"), v ("highCut"), v ("rolloff") >= 0.5f ? 1.0f : 0.0f };
    if (! (cuts == cutCache))
    {
        cutCache = cuts;
        filters.designCuts (cuts[0], cuts[1], clockFactor, sampleRate);
    }
    const bool rolloffOutput = cuts[2] > 0.5f;

    algorithm = juce::jlimit (0, 5, (int) v ("algorithm"));
    freeze = v.on ("freeze");
    link = v.on ("link");
    // The frozen loops need a gain of exactly 1 to hold their level. With link on, A takes B's
    // feedback.
    gainB = freeze ? 1.0f : Model::loopGain (v ("fbB"));
    gainA = freeze ? 1.0f : link ? gainB : Model::loopGain (v ("fbA"));
    setTargets (true);

    const float d = Model::vcoDepth (v ("depth"));
    incrementA = Model::vcoCurve (v ("vcoA")) * d;
    incrementB = Model::vcoCurve (v ("vcoB")) * d;
    signA = v.on ("phaseA") ? -1.0f : 1.0f;
    signB = v.on ("phaseB") ? -1.0f : 1.0f;
    phaseStep = Model::vcoStep (v ("rate"), rate);
    shape = std::max (0, (int) v ("shape"));

    const auto panA = Model::panGains (v ("panA")), panB = Model::panGains (v ("panB"));
    const float polarityA = v.on ("flipA") ? -1.0f : 1.0f, polarityB = v.on ("flipB") ? -1.0f : 1.0f;
    auto* left = buffer.getWritePointer (0);
    auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < n; ++i)
    {
        // A mono buffer counts its one channel twice, so the halving leaves its level unchanged.
        float x = (left[i] + (right != nullptr ? right[i] : left[i])) * 0.5f * inputGain.getNextValue();
        if (clockFactor > 1)
            for (auto& s : filters.decimation)
                x = s.process (x);
        // With a clock factor of 4 the core runs on samples 0, 4, 8 and so on, and counter carries
        // that pattern across blocks.
        const bool ran = counter == 0;
        if (ran)
            internalSample (x);
        // The test is >= because the factor can shrink between blocks, leaving counter already
        // past the new limit.
        if (++counter >= clockFactor)
            counter = 0;

        const float oA = outputA.getNextValue() * polarityA, oB = outputB.getNextValue() * polarityB;
        float l, r;
        // Between internal samples lastA and lastB hold their values, and ran tells the output
        // stage whether they are new.
        filters.output (lastA, lastB, oA, oB, ran, clockFactor, rolloffOutput, panA, panB, l, r);
        left[i] = l;
        if (right != nullptr)
            right[i] = r;
    }
}
} // namespace lumvar
