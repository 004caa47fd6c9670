/*
 * Simulates two springs as feedback delay loops, each passing through a long chain of allpass
 * stages that spreads frequencies in time. The mono input is highpassed and added to each loop's
 * delayed feedback; the sum runs through the chain and two lowpasses into that loop's ring, whose
 * delayed reads make the output. process works in small groups of samples, so that each stage can
 * handle a whole group at once. prepare allocates the memories and ends in reset; until then
 * process leaves the buffer alone.
 */
#include "effects/time/SpringReverbEffect.h"

#include "core/ParameterRows.h"
#include "dsp/DelayRing.h"
#include "dsp/Lanes.h"

#include <cmath>
#include <cstring>

namespace lumvar
{
namespace
{
using namespace params;

// Indexes springRows, so both must keep the same order; the static_assert compares the count
// alone.
enum class P { decay, tone, drip, length, width, enabled, count };

const Row springRows[] = {
    //       id         name      start    end      interval skew  default
    number  ("decay",   "Decay",  0.3f,    6.0f,    0.001f,  0.5f, 2.0f),    // seconds
    number  ("tone",    "Tone",   1000.0f, 8000.0f, 0.1f,    0.5f, 4000.0f), // Hz
    number  ("drip",    "Drip",   0.0f,    1.0f,    0.001f,  1.0f, 0.8f),
    number  ("length",  "Length", 0.0f,    1.0f,    0.001f,  1.0f, 0.5f),
    number  ("width",   "Width",  0.0f,    1.0f,    0.001f,  1.0f, 0.7f),
    toggle  ("enabled", "On",     true),
};
static_assert (std::size (springRows) == (size_t) P::count);

// The loops' lengths: 25 .. 80 ms for the first spring, the second 1.27 times longer.
constexpr double shortestLoop = 0.025, loopRange = 0.055, secondSpring = 1.27;
// Caps the allpass coefficients at 0.72 for the first spring and 0.648 for the second. They must
// stay below 1 in magnitude or the stages become unstable.
constexpr float dripScale = 0.72f, secondDrip = 0.9f;

// Covers the longest loop, 80 ms x 1.27, plus interpolation room: 4884 samples at 48 kHz.
inline int delayLength (double sampleRate) { return (int) (sampleRate * 0.08 * secondSpring) + 8; }
} // namespace

void SpringReverbEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Spring", springRows);
}

SpringReverbEffect::SpringReverbEffect (ModulationEngine& engine, juce::String prefix)
    : params (engine, prefix, springRows)
{
}

SpringReverbEffect::~SpringReverbEffect() = default;

// The addend is the second spring's longest loop, 0.08 x 1.27 s.
double SpringReverbEffect::getTailSeconds() const { return params.value (P::decay) + 0.1016; }

void SpringReverbEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // The delay D of every allpass stage in samples, 6 at 48 kHz and 5 at 44.1 kHz. It also bounds
    // the group size in process.
    stageSpacing = std::max (1, (int) std::lround (sampleRate / 8600.0));
    // Holds D cells per stage for two lines, with the lines interleaved: cell = 2 x (stage x D +
    // position) + line.
    allpassInputs.assign ((size_t) (2 * numStages * stageSpacing), 0.0f);
    allpassOutputs.assign ((size_t) (2 * numStages * stageSpacing), 0.0f);
    for (auto& line : lines)
        line.delayBuffer.assign ((size_t) delayLength (sampleRate), 0.0f);
    dripSmoother.reset ((int) std::floor (sampleRate * 0.05));
    widthSmoother.reset ((int) std::floor (sampleRate * 0.05));
    lengthSmoother.reset ((int) std::floor (sampleRate * 0.1));
    reset();
}

void SpringReverbEffect::reset()
{
    for (auto& line : lines)
    {
        std::fill (line.delayBuffer.begin(), line.delayBuffer.end(), 0.0f);
        line.writePosition = 0;
        line.lowpass1 = line.lowpass2 = line.delayedOutput = 0.0f;
    }
    std::fill (allpassInputs.begin(), allpassInputs.end(), 0.0f);
    std::fill (allpassOutputs.begin(), allpassOutputs.end(), 0.0f);
    stageIndex = 0;
    highpass1 = highpass2 = 0.0f;
    // The ramps stand at the settings, as in a new instance.
    dripSmoother.setCurrentAndTargetValue (params.value (P::drip));
    lengthSmoother.setCurrentAndTargetValue (params.value (P::length));
    widthSmoother.setCurrentAndTargetValue (params.value (P::width));
}

namespace
{
using Lanes = FloatLanes4;

/** The allpass stages over a group of 4 x vectors interleaved values, the values held in registers from stage to
    stage; element for element the generic loop's arithmetic. */
template <std::size_t vectors>
inline void runStages (float* in, float* out, int stride, const float* c, float* values) noexcept
{
    // One vector of four lanes carries two consecutive samples of both lines. memcpy loads and
    // stores them without alignment or aliasing demands.
    Lanes v[vectors], k[vectors];
    std::memcpy (v, values, sizeof v);
    std::memcpy (k, c, sizeof k);
    // The result of one stage is the input of the next, so the stages must run in order; stride
    // leads to the same position in the next stage's cells.
    for (int s = 0; s < SpringReverbEffect::numStages; ++s, in += stride, out += stride)
        for (std::size_t q = 0; q < vectors; ++q)
        {
            Lanes xd, yd;
            std::memcpy (&xd, in + 4 * q, sizeof xd);
            std::memcpy (&yd, out + 4 * q, sizeof yd);
            // The old input was loaded above; its cell now takes the current one, which must
            // happen before v[q] becomes the stage's output.
            std::memcpy (in + 4 * q, &v[q], sizeof xd);
            v[q] = k[q] * v[q] + (xd - k[q] * yd);
            std::memcpy (out + 4 * q, &v[q], sizeof xd);
        }
    std::memcpy (values, v, sizeof v);
}
} // namespace

void SpringReverbEffect::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    if (channels == 0 || numSamples == 0 || lines[0].delayBuffer.empty())
        return;
    juce::ScopedNoDenormals noDenormals;

    dripSmoother.setTargetValue (params.value (P::drip));
    lengthSmoother.setTargetValue (params.value (P::length));
    widthSmoother.setTargetValue (params.value (P::width));

    const double decay = params.value (P::decay);
    const float toneValue = params.value (P::tone);
    // Held just under half the sample rate, so a high tone setting stays meaningful at low rates.
    const double toneHz = toneValue < 20.0f ? 20.0 : std::min (toneValue, (float) (sampleRate * 0.499));
    const auto toneCoefficient = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * toneHz / sampleRate));
    const auto highpassCoefficient = (float) (1.0 - std::exp (-942.4777960769379 / sampleRate));

    // Loop gains that fall by 60 dB in the decay time, counting the allpass chain's own delay; the input gain keeps
    // each loop's energy balance.
    const double dripGain = dripSmoother.getTargetValue() * dripScale;
    // Low-frequency delay of the chain: each stage contributes D (1 - c) / (1 + c) samples. At
    // drip 0 that is the full D, and a larger c shortens it. The first spring's coefficient serves
    // for both.
    const double dispersion = numStages * stageSpacing * (1.0 - dripGain) / (1.0 + dripGain) / sampleRate;
    const double loop0 = lengthSmoother.getTargetValue() * loopRange + shortestLoop;
    const double loops[2] = { loop0, loop0 * secondSpring };
    float feedback[2], input[2];
    for (int k = 0; k < 2; ++k)
    {
        // One pass takes dispersion + loop seconds, so decay / that many passes multiply to 0.001,
        // or -60 dB. For a 0.0525 s loop and 2 s decay, leaving dispersion out, the gain is about
        // 0.834 and the input gain about 0.552. Both use the smoothers' targets and hold for the
        // block.
        const double fb = std::pow (10.0, -3.0 * (dispersion + loops[k]) / decay);
        feedback[k] = (float) fb;
        input[k] = (float) std::sqrt (1.0 - fb * fb);
    }

    const int spacing = stageSpacing;
    const int length = (int) lines[0].delayBuffer.size();
    // The interpolation reads up to two samples beyond the whole delay, so this limit keeps the
    // oldest read at length - 1 back, within a single wrap.
    const auto maxDelay = (float) (length - 3);
    const auto rate = (float) sampleRate;
    auto* left = buffer.getWritePointer (0);
    auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;

    // The chains run on local pointers and states: stores into the memories could otherwise alias every member.
    float* const ins = allpassInputs.data();
    float* const outs = allpassOutputs.data();
    float* rings[2] = { lines[0].delayBuffer.data(), lines[1].delayBuffer.data() };
    float lp1[2] = { lines[0].lowpass1, lines[1].lowpass1 }, lp2[2] = { lines[0].lowpass2, lines[1].lowpass2 };
    float delayed[2] = { lines[0].delayedOutput, lines[1].delayedOutput };
    // Both lines advance together, so the first one's position serves for both.
    int write = lines[0].writePosition;
    int stage = stageIndex;
    float hp1 = highpass1, hp2 = highpass2;

    // Samples run in groups that share no allpass memory cell (consecutive stage positions, at most D of them), so
    // that each stage steps through a whole group at once. The loop delay (over 1000 samples) is far longer than a
    // group, so the group's delay reads touch nothing the group writes and can all come first.
    constexpr int maxGroup = 32;
    for (int i = 0; i < numSamples;)
    {
        // Stopping at the end of the stage spacing means that no cell is visited twice in a group.
        // With D = 6, a 64-sample block from stage 0 gives ten groups of 6 and one of 4, and the
        // next block begins with a group of 2.
        const int group = std::min ({ spacing - stage, numSamples - i, maxGroup });
        float coefficient[2][maxGroup], delays[2][maxGroup], width[maxGroup], drive[maxGroup];
        float reads[2][maxGroup], v[2][maxGroup];

        for (int n = 0; n < group; ++n)
        {
            coefficient[0][n] = dripSmoother.getNextValue() * dripScale;
            coefficient[1][n] = coefficient[0][n] * secondDrip;
            // The length ramps per sample, so a change bends the pitch briefly instead of
            // clicking.
            delays[0][n] = (float) ((lengthSmoother.getNextValue() * loopRange + shortestLoop) * rate);
            delays[1][n] = delays[0][n] * (float) secondSpring;
            width[n] = widthSmoother.getNextValue();

            const float x = right != nullptr ? (left[i + n] + right[i + n]) * 0.5f : left[i + n];
            // Two one-pole lowpasses, each subtracted from its input, form the highpass that keeps
            // low frequencies out of the loops.
            hp1 += (x - hp1) * highpassCoefficient;
            const float x1 = x - hp1;
            hp2 += (x1 - hp2) * highpassCoefficient;
            drive[n] = x1 - hp2;
        }

        for (int k = 0; k < 2; ++k)
        {
            const float* ring = rings[k];
            const auto at = [ring, length] (int index) { return ring[index < 0 ? index + length : index]; };
            for (int n = 0; n < group; ++n)
            {
                // Catmull-Rom between the samples trunc (d) and trunc (d) + 1 old, counting this sample's write.
                const float d = delays[k][n] < 2.0f ? 2.0f : std::min (delays[k][n], maxDelay);
                const auto whole = (int) d;
                const int p = (write + n >= length ? write + n - length : write + n) - whole;
                reads[k][n] = catmullRom (at (p + 1), at (p), at (p - 1), at (p - 2), d - (float) whole);
            }
            // Feedback uses the read of the previous sample, so the first sample of a group takes
            // the one saved from the last group.
            for (int n = 0; n < group; ++n)
                v[k][n] = feedback[k] * (n == 0 ? delayed[k] : reads[k][n - 1]) + input[k] * drive[n];
        }

        // Each stage is (c + z^-D) / (1 + c z^-D); both lines' samples of the group interleaved.
        float c2[2 * maxGroup], v2[2 * maxGroup];
        // Interleaving puts both lines into the same vectors, each with its own coefficient, in
        // the layout of the allpass memories.
        for (int n = 0; n < group; ++n)
            for (int k = 0; k < 2; ++k)
            {
                c2[2 * n + k] = coefficient[k][n];
                v2[2 * n + k] = v[k][n];
            }
        const int width2 = 2 * group;
        float* const first = ins + 2 * stage;
        float* const firstOut = outs + 2 * stage;
        const int stride = 2 * spacing;
        // Even groups of 2 to 12 samples fill whole vectors: 6 samples give 12 values, so three
        // vectors. Odd or larger groups take the generic loop, and both paths must keep the same
        // arithmetic.
        switch (width2)
        {
            case 4:  runStages<1> (first, firstOut, stride, c2, v2); break;
            case 8:  runStages<2> (first, firstOut, stride, c2, v2); break;
            case 12: runStages<3> (first, firstOut, stride, c2, v2); break;
            case 16: runStages<4> (first, firstOut, stride, c2, v2); break;
            case 20: runStages<5> (first, firstOut, stride, c2, v2); break;
            case 24: runStages<6> (first, firstOut, stride, c2, v2); break;
            default:
                for (int s = 0; s < numStages; ++s)
                {
                    float* __restrict in = first + s * stride;
                    float* __restrict out = firstOut + s * stride;
                    for (int m = 0; m < width2; ++m)
                    {
                        // These cells were last written D samples ago, which makes them the
                        // stage's delayed input and output.
                        const float xd = in[m], yd = out[m];
                        in[m] = v2[m];
                        v2[m] = c2[m] * v2[m] + (xd - c2[m] * yd);
                        out[m] = v2[m];
                    }
                }
        }
        for (int n = 0; n < group; ++n)
            for (int k = 0; k < 2; ++k)
                v[k][n] = v2[2 * n + k];

        for (int n = 0; n < group; ++n)
        {
            const int position = write + n >= length ? write + n - length : write + n;
            for (int k = 0; k < 2; ++k)
            {
                // The tone filter sits inside the loop, so each repeat comes back darker than the
                // one before.
                lp1[k] += (v[k][n] - lp1[k]) * toneCoefficient;
                lp2[k] += (lp1[k] - lp2[k]) * toneCoefficient;
                rings[k][position] = lp2[k];
            }
            const float w = width[n];
            // At width 1 the left side carries the first spring alone and the right side the
            // second, each doubled; at width 0 both sides carry the plain sum.
            left[i + n] = reads[0][n] * (1.0f + w) + reads[1][n] * (1.0f - w);
            if (right != nullptr)
                right[i + n] = reads[1][n] * (1.0f + w) + reads[0][n] * (1.0f - w);
        }

        // Carries the last reads into the next group's feedback, or into the next block through
        // the members.
        delayed[0] = reads[0][group - 1];
        delayed[1] = reads[1][group - 1];
        write += group;
        if (write >= length)
            write -= length;
        // Cannot pass the spacing, because the group size was limited to what was left of it;
        // equality is the one wrap case.
        stage += group;
        if (stage == spacing)
            stage = 0;
        i += group;
    }

    // Stores the local states back; skipping any of them would cause a jump at the next block's
    // start.
    for (int k = 0; k < 2; ++k)
    {
        lines[k].lowpass1 = lp1[k];
        lines[k].lowpass2 = lp2[k];
        lines[k].delayedOutput = delayed[k];
        lines[k].writePosition = write;
    }
    stageIndex = stage;
    highpass1 = hp1;
    highpass2 = hp2;
}
} // namespace lumvar
