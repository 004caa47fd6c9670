#include "effects/character/SwirlEffect.h"

#include "dsp/DspMath.h"
#include "dsp/FastTrig.h"
#include "dsp/FeedbackTail.h"
#include "effects/SlotDisplay.h"
#include "effects/character/SwirlKernels.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace lumvar
{
using namespace swirlkernels;
using P = SwirlModel::Param;

void SwirlEffect::analogStage (AnalogState& state, float* left, float* right, int count, int style,
                               double rate) noexcept
{
    runKernel ([&, left, right, count, style, rate] () {
        const auto k = analogSettings (style, rate);
        constexpr int stretch = 64;
        for (int base = 0; base < count; base += stretch)
        {
            const int n = std::min (stretch, count - base);
            float x[2][stretch];
            std::copy (left + base, left + base + n, x[0]);
            std::copy (right + base, right + base + n, x[1]);
            lumvar::analogStage (state, x, n, k);
            std::copy (x[0], x[0] + n, left + base);
            std::copy (x[1], x[1] + n, right + base);
        }
    });
}

void SwirlEffect::stereoPhaserPass (StereoPassState& p, const PhaserCoefficients* k, const SecondChain& chain,
                                    int style, float* x, const float* fb, bool secondPass) noexcept
{
    runKernel ([&, k, style, x, fb, secondPass] () {
        runStereoPass (p, k, chain, phaserStyleTable[juce::jlimit (0, numSwirlStyles - 1, style)], x, fb, secondPass);
    });
}

double SwirlEffect::getTailSeconds() const
{
    const auto& r = phaserStyleTable[juce::jlimit (0, numSwirlStyles - 1, (int) params.value (P::style))];
    const float depth = params::unit01 (params.value (P::depth));
    const float hz = frequencyHz (params.value (P::frequency));
    // The sweep's lowest reach on either channel, and the modulation's strongest resonance.
    const float down = std::abs (params.value (P::freqMod)) * depth * frequencyFactor (hz)
                       + std::max (0.0f, -params.value (P::lrOffset)) + std::abs (params.value (P::resOfsMod)) * depth;
    const float resDb = resonanceDb (params.value (P::resonance)) + std::abs (params.value (P::resMod)) * depth;
    const double gain = (double) feedbackAmount (r, resDb) * (double) std::abs (r.fbScale);
    // A first-order all-pass delays its corner frequency f by 1 / (2 pi f) seconds, where the resonances ring.
    const auto delay = [&] (int stages, float ratio)
    {
        const double corner = std::max (2.0, (double) hz * (double) ratio * std::exp2 (-(double) down));
        return stages / (juce::MathConstants<double>::twoPi * corner);
    };
    const double chainOne = delay (r.n, r.ratioA);
    const double pass = (r.nB > 0 ? delay (r.nB, r.ratioB) : chainOne) + 1.0 / rate;
    return feedbackTailSeconds (pass, gain) + chainOne;
}

void SwirlEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Swirl", rows());
}

SwirlEffect::SwirlEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempoProvider)
    : params (engine, prefix, rows()), tempo (tempoProvider), indicator (slotDisplayValue (engine, prefix, 0))
{
}

SwirlEffect::~SwirlEffect() = default;

void SwirlEffect::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    const bool doubled = newSampleRate < 70000.0;
    rate = doubled ? 2.0 * newSampleRate : newSampleRate;
    preparedBlock = juce::jmax (1, maxBlock);
    oversampler.prepare (doubled, preparedBlock);
    latency = juce::roundToInt (oversampler.getLatencyInSamples());
    const int shortRamp = (int) std::floor (0.02 * rate);
    for (auto* ramp : { &inputGain, &outputGain, &mix, &resonance })
        ramp->reset (shortRamp);
    frequency.reset ((int) std::floor (0.03 * rate));
    prepared = true;
    reset();
}

void SwirlEffect::reset()
{
    phase = 0.0;
    memo = {};
    passes = {};
    coefficients = {};
    feedback = {};
    wet = {};
    analog = {};
    oversampler.reset();
    stepLevel = stepValue = stepTarget = 0.0f;
    armed = true;
    stepCount = 0;
    inputGain.setCurrentAndTargetValue (dbToGainOrSilence (params.value (P::input)));
    outputGain.setCurrentAndTargetValue (dbToGainOrSilence (params.value (P::output)));
    mix.setCurrentAndTargetValue (params::unit01 (params.value (P::mix)));
    frequency.setCurrentAndTargetValue (std::log2 (frequencyHz (params.value (P::frequency))));
    resonance.setCurrentAndTargetValue (resonanceDb (params.value (P::resonance)));
}

struct SwirlEffect::Block
{
    int style = 0;
    const PhaserStyle* row = nullptr;
    SecondChain chain;
    int shape = 0;
    float points[numCustomPoints] {};
    double speed = 0.0;
    Sweep sweep;

    bool step = false;
    StepSettings steps;

    int analog = 0;
    AnalogSettings analogSettings;
};

void SwirlEffect::controlUpdate (const Block& b, float log2Hz, float resDb, bool publish)
{
    // The powers, logarithms and tangents are pure; most updates repeat the last one's inputs (a settled
    // frequency, a still resonance, both channels alike), so those results are kept and reused.
    auto& m = memo;
    if (log2Hz != m.log2Hz || b.sweep.lrOffset != m.lrOffset)
    {
        m.log2Hz = log2Hz;
        m.lrOffset = b.sweep.lrOffset;
        m.hz = std::exp2 (log2Hz);
        m.kL = frequencyFactor (m.hz);
        m.kR = frequencyFactor (m.hz * std::exp2 (b.sweep.lrOffset));
    }
    const float hz = m.hz;
    const float u = b.step ? stepValue : shapeValue (b.shape, phase, b.points);
    ChannelControl controls[2];
    float offsetLeft = 0.0f;
    channelControls (b.sweep, hz, m.kL, m.kR, u, resDb, controls, offsetLeft);
    if (publish && indicator != nullptr)
        indicator->store (offsetLeft, std::memory_order_relaxed);

    const auto& r = *b.row;
    float lastFc = 0.0f, lastOfs = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        const float fc = controls[c].hz, ofs = controls[c].chainTwoOctaves;
        auto& co = coefficients[(size_t) c];
        if (c == 1 && fc == lastFc && ofs == lastOfs)
        {
            co = coefficients[0];
        }
        else
        {
            designCoefficients (r, b.chain, controls[c], (float) rate, co);
        }
        lastFc = fc;
        lastOfs = ofs;

        const float rc = controls[c].resonanceDb;
        if (rc != m.resonance[c] || m.row != b.row)
        {
            m.resonance[c] = rc;
            m.feedback[c] = feedbackAmount (r, rc);
            m.wet[c] = wetGain (r, rc);
        }
        feedback[(size_t) c] = m.feedback[c];
        wet[(size_t) c] = m.wet[c];
    }
    m.row = b.row;
}

void SwirlEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (2, buffer.getNumChannels());
    if (n == 0 || channels == 0 || ! prepared)
        return;

    Block b;
    b.style = params.truncatedChoice (P::style);
    b.row = &phaserStyleTable[b.style];
    b.analog = params.truncatedChoice (P::analog);
    if (b.analog > 0)
        b.analogSettings = analogSettings (b.analog, rate);

    inputGain.setTargetValue (dbToGainOrSilence (params.value (P::input)));
    outputGain.setTargetValue (dbToGainOrSilence (params.value (P::output)));
    mix.setTargetValue (params::unit01 (params.value (P::mix)));
    frequency.setTargetValue (std::log2 (frequencyHz (params.value (P::frequency))));
    resonance.setTargetValue (resonanceDb (params.value (P::resonance)));

    b.shape = juce::jlimit (0, 7, (int) params.value (P::shape));
    if (b.shape == 7)
        for (int i = 0; i < numCustomPoints; ++i)
            b.points[i] = params.value ((P) ((int) P::c0 + i));
    const int division = params.truncatedChoice (P::division);
    const double beats = swirlDivisionBeats[division];
    if (params.on (P::sync))
    {
        b.speed = std::max (tempo.bpm.load (std::memory_order_relaxed), 20.0) / 60.0 / beats;
        if (tempo.playing.load (std::memory_order_relaxed) && tempo.ppqValid.load (std::memory_order_relaxed))
            phase = tempo.ppq.load (std::memory_order_relaxed) / beats;
    }
    else
    {
        b.speed = rateHz (params.value (P::rate));
    }
    b.sweep = sweep (params.value (P::freqMod), params.value (P::lrOffset), params.on (P::lrReverse),
                     params.value (P::resMod), params.on (P::resModRev), params.value (P::resOfsMod),
                     params.on (P::resOfsRev), params.value (P::depth));
    b.chain = secondChain (*b.row, b.sweep.offsetMod);
    b.step = params.value (P::source) > 0.5f;
    if (b.step)
        b.steps = stepSettings (params.value (P::stepThreshold), params.value (P::stepGlide), rate);

    // Without chain two the kernel's chain-two lanes run on through memories no pass reads; they keep what they
    // held, so that a later style with chain two starts from them as a pass without one leaves them.
    float keptChainTwo[24][4];
    const bool keepChainTwo = b.chain.stages == 0;
    if (keepChainTwo)
        for (int m = 0; m < 24; ++m)
            for (int lane = 0; lane < 4; ++lane)
                keptChainTwo[m][lane] = passes.stages[m][2 + (lane & 1) + 4 * (lane >> 1)];

    for (int start = 0; start < n; start += preparedBlock)
        processChunk (buffer, start, juce::jmin (preparedBlock, n - start), channels, b, start == 0);

    if (keepChainTwo)
        for (int m = 0; m < 24; ++m)
            for (int lane = 0; lane < 4; ++lane)
                passes.stages[m][2 + (lane & 1) + 4 * (lane >> 1)] = keptChainTwo[m][lane];

    phase -= std::floor (phase);
}

void SwirlEffect::processChunk (juce::AudioBuffer<float>& buffer, int start, int n, int channels, const Block& b,
                                bool first)
{
    float* io[2] = { buffer.getWritePointer (0, start), buffer.getWritePointer (channels - 1, start) };
    oversampler.processUp (io, channels, n);
    runSamples (oversampler.upsampled (0), oversampler.upsampled (channels - 1), n * oversampler.factor(), channels, b,
                first);
    oversampler.processDown (io, channels, n);
}

// Inlined into the kernel's loop, so that its arithmetic is the loop's.
forcedinline void SwirlEffect::stepOnce (const Block& b, float left, float right, float keep) noexcept
{
    const float l2 = left * left, r2 = right * right;
    stepLevel += (std::max (l2, r2) - stepLevel) * keep;
    if (armed && stepLevel > b.steps.threshold)
    {
        armed = false;
        stepTarget = stepValues[stepCount % numStepValues];
        ++stepCount;
    }
    else if (! armed && stepLevel < b.steps.rearm)
    {
        armed = true;
    }
    stepValue += (stepTarget - stepValue) * b.steps.glide;
}

// The oversampler stays outside: it is JUCE's arithmetic step for step, which contraction into FMA would move.
void SwirlEffect::runSamples (float* left, float* right, int upN, int channels, const Block& b, bool first)
{
    runKernel ([&, left, right, upN, channels, first] () {
        const bool twoPasses = b.row->passes == 1;
        const double advance = b.speed / rate;
        const float stepKeep = 1.0f - b.steps.detector;
        const auto& row = *b.row;

        // The input stage runs a stretch of samples ahead of the phaser: it waits for nothing of the phaser's loop, so
        // its long chain of arithmetic overlaps across samples instead of holding up each sample's loop. The ramps and
        // the final mix run as passes over the stretch too, leaving the loop only the phaser and its control updates.
        constexpr int stretch = 64;
        // The driven input and the analog stage's envelopes run one stretch ahead, the envelopes' serial steps in the
        // phaser's loop of the stretch before, where they overlap the phaser's; the DC blocker runs in the phaser's loop
        // of its own stretch.
        const bool analogOn = b.analog > 0;
        float drivenOf[2][2][stretch], envelopeOf[2][2][stretch];
        const auto drive = [&] (int from, int count, float (&d)[2][stretch])
        {
            float ig[stretch];
            rampInto (inputGain, ig, count);
            for (int j = 0; j < count; ++j)
            {
                d[0][j] = left[from + j] * ig[j];
                d[1][j] = right[from + j] * ig[j];
            }
        };
        drive (0, std::min (stretch, upN), drivenOf[0]);
        if (analogOn)
            analogEnvelopes (analog, drivenOf[0], envelopeOf[0], std::min (stretch, upN), b.analogSettings);
        for (int base = 0, current = 0; base < upN; base += stretch, current ^= 1)
        {
            const int count = std::min (stretch, upN - base);
            const int nextCount = std::clamp (upN - base - stretch, 0, stretch);
            float og[stretch], mx[stretch], log2Hz[stretch], resDb[stretch];
            rampInto (outputGain, og, count);
            rampInto (mix, mx, count);
            rampInto (frequency, log2Hz, count);
            rampInto (resonance, resDb, count);

            // The stretch's control updates come first: the step source and the phase run ahead over each stretch of
            // 16 between them (the update at its start reads them, the phaser within it reads neither), and the
            // updates' long chains of arithmetic then overlap the input stage's work instead of holding up the
            // phaser at the start of every 16.
            struct Control
            {
                std::array<PhaserCoefficients, 2> coefficients;
                std::array<float, 2> feedback, wet;
            };
            Control control[stretch / 16];
            for (int group = 0, g = 0; group < count; group += 16, ++g)
            {
                const int groupEnd = std::min (count, group + 16);
                const int start = base + group;
                jassert (start % 16 == 0);
                if (b.step)
                    stepOnce (b, left[start], right[start], stepKeep);
                controlUpdate (b, log2Hz[group], resDb[group], first && start == 0);
                control[g] = { coefficients, feedback, wet };
                // The phase's sums stay in a register: in the member, each would wait on a store and a load.
                double sum = phase;
                for (int j = group; j < groupEnd; ++j)
                    sum += advance;
                phase = sum;
                if (b.step)
                    for (int i = start + 1; i < base + groupEnd; ++i)
                        stepOnce (b, left[i], right[i], stepKeep);
            }

            auto& driven = drivenOf[current];
            auto& next = drivenOf[current ^ 1];
            auto& nextEnvelope = envelopeOf[current ^ 1];
            if (nextCount > 0)
                drive (base + stretch, nextCount, next);
            if (analogOn)
                analogCurve (envelopeOf[current], driven, count, b.analogSettings);
            StereoDcBlocker blocker (analog, b.analogSettings);
            // The next stretch's envelopes in this one's loop where it is as long (every stretch but a last, shorter one).
            const bool ahead = analogOn && nextCount == count;
            EnvelopeFollower follower (analog, b.analogSettings);

            float shaped[2][stretch];
            for (int group = 0, g = 0; group < count; group += 16, ++g)
            {
                const int groupEnd = std::min (count, group + 16);
                const auto& k = control[g];

                // The analog stage's part in the loop: none, the DC blocker, or that and the next envelopes.
                using Digital = std::integral_constant<int, 0>;
                using Blocked = std::integral_constant<int, 1>;
                using Ahead = std::integral_constant<int, 2>;
                const auto samplesWith = [&] (auto stage, int from, int to, auto&& pass) __attribute__ ((always_inline))
                {
                    for (int j = from; j < to; ++j)
                    {
                        if constexpr (decltype (stage)::value == 2)
                            follower (next[0][j], next[1][j], nextEnvelope[0][j], nextEnvelope[1][j]);
                        float y[2] = { driven[0][j], driven[1][j] };
                        if constexpr (decltype (stage)::value >= 1)
                            blocker (y);
                        pass (j, y);
                    }
                };
                const auto samples = [&] (int from, int to, auto&& pass) __attribute__ ((always_inline))
                {
                    if (ahead)
                        samplesWith (Ahead {}, from, to, pass);
                    else if (analogOn)
                        samplesWith (Blocked {}, from, to, pass);
                    else
                        samplesWith (Digital {}, from, to, pass);
                };
                if (twoPasses)
                {
                    // Both passes in the lanes of one register, the second a sample behind the first, which it takes
                    // from the sample before: the first sample of the stretch runs the first pass alone, its last
                    // one the second pass alone, so that both keep this stretch's coefficients.
                    const StereoPassOf<4, 8> leading (k.coefficients.data(), b.chain, row, k.feedback.data(), false);
                    const StereoPassOf<4, 8> trailing (k.coefficients.data(), b.chain, row, k.feedback.data(), true);
                    const StereoPassOf<8, 8> both (k.coefficients.data(), b.chain, row, k.feedback.data(), false);
                    PassCarry<8> q = carryOf<8> (passes);
                    float pending[2] {};
                    samples (group, group + 1,
                             [&] (int, float* y) __attribute__ ((always_inline))
                             {
                                 PassCarry<4> lower = lowerCarry (q);
                                 leading (&passes.stages[0][0], lower, y);
                                 q = joinCarry (lower, upperCarry (q));
                                 pending[0] = y[0];
                                 pending[1] = y[1];
                             });
                    samples (group + 1, groupEnd,
                             [&] (int j, float* y) __attribute__ ((always_inline))
                             {
                                 float x[4] = { y[0], y[1], pending[0], pending[1] };
                                 both (&passes.stages[0][0], q, x);
                                 pending[0] = x[0];
                                 pending[1] = x[1];
                                 shaped[0][j - 1] = x[2] * k.wet[0];
                                 shaped[1][j - 1] = x[3] * k.wet[1];
                             });
                    PassCarry<4> upper = upperCarry (q);
                    trailing (&passes.stages[0][4], upper, pending);
                    storeCarry (joinCarry (lowerCarry (q), upper), passes);
                    shaped[0][groupEnd - 1] = pending[0] * k.wet[0];
                    shaped[1][groupEnd - 1] = pending[1] * k.wet[1];
                }
                else
                {
                    StereoPassOf<4, 8> one (k.coefficients.data(), b.chain, row, k.feedback.data(), false);
                    one.halve();
                    PassCarry<4> q = carryOf<4> (passes);
                    const auto halved = [&] (auto h) __attribute__ ((always_inline))
                    {
                        alignas (32) StereoPassOf<4, 8>::HalfRows rows;
                        one.gather (&passes.stages[0][0], rows);
                        samples (group, groupEnd,
                                 [&] (int j, float* y) __attribute__ ((always_inline))
                                 {
                                     one.template halvesStep<decltype (h)::value> (rows, q, y);
                                     shaped[0][j] = y[0] * k.wet[0];
                                     shaped[1][j] = y[1] * k.wet[1];
                                 });
                        one.scatter (rows, &passes.stages[0][0]);
                    };
                    using std::integral_constant;
                    switch (one.halves())
                    {
                        case 5: halved (integral_constant<int, 5> {}); break;
                        case 6: halved (integral_constant<int, 6> {}); break;
                        case 7: halved (integral_constant<int, 7> {}); break;
                        case 8: halved (integral_constant<int, 8> {}); break;
                        case 9: halved (integral_constant<int, 9> {}); break;
                        case 10: halved (integral_constant<int, 10> {}); break;
                        case 11: halved (integral_constant<int, 11> {}); break;
                        case 12: halved (integral_constant<int, 12> {}); break;
                        default:
                            samples (group, groupEnd,
                                     [&] (int j, float* y) __attribute__ ((always_inline))
                                     {
                                         one (&passes.stages[0][0], q, y);
                                         shaped[0][j] = y[0] * k.wet[0];
                                         shaped[1][j] = y[1] * k.wet[1];
                                     });
                            break;
                    }
                    storeCarry (q, passes);
                }
            }
            if (analogOn)
                blocker.storeInto (analog);
            if (ahead)
                follower.storeInto (analog);
            else if (analogOn && nextCount > 0)
                analogEnvelopes (analog, next, nextEnvelope, nextCount, b.analogSettings);

            // A mono buffer's right pointer is its left one, so both lanes carry the same channel.
            for (int j = 0; j < count; ++j)
                left[base + j] = (shaped[0][j] * mx[j] + left[base + j] * (1.0f - mx[j])) * og[j];
            if (channels == 2)
                for (int j = 0; j < count; ++j)
                    right[base + j] = (shaped[1][j] * mx[j] + right[base + j] * (1.0f - mx[j])) * og[j];
        }
    });
}
} // namespace lumvar
