/*
 * Runs an LFO that sweeps either an interpolated delay line (modes 0 and 1) or a chain of
 * first-order allpass stages (mode 2), with feedback around it. prepare sizes the buffers and
 * ramps for the mode and ends in reset, which clears the state and snaps the smoothers to the
 * parameters. process then picks the path by mode. Both paths share the LFO phase and feedback
 * state, work on local copies and write them back at the end, so consecutive blocks join without a
 * break.
 */
#include "effects/classic/Modulation.h"

#include "core/EffectTypes.h"
#include "core/ParameterRows.h"
#include "dsp/FeedbackTail.h"
#include "effects/SlotDisplay.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// The order must match the joined tables. The last three entries exist only in the phaser's view,
// so they may be read only in mode 2.
enum class P { rate, sync, division, depth, feedback, stereo, enabled, stages, center, notch, count };

// Shared by chorus, flanger and phaser, all under the word "Mod".
const Row rows[] = {
    //      id          label       start  end     step    skew  default
    number ("rate",     "Rate",     0.05f, 12.0f,  0.001f, 0.4f, 1.2f),
    toggle ("sync",     "Sync", false),
    choice ("division", "Division", noteDivisionChoices, 8),
    number ("depth",    "Depth",    0.0f,  1.0f,   0.001f, 1.0f, 0.4f),
    number ("feedback", "Feedback", 0.0f,  0.95f,  0.001f, 1.0f, 0.0f),
    number ("stereo",   "Stereo",   0.0f,  180.0f, 0.1f,   1.0f, 90.0f),
    toggle ("enabled",  "On", true),
};

const Row phaserRows[] = {
    //       id        label     start   end      step  centre   default
    choice  ("stages", "Stages", Modulation::stageChoices, 2),
    centred ("center", "Center", 100.0f, 8000.0f, 0.1f, 1200.0f, 1200.0f),
    toggle  ("notch",  "Notch", false),
};

// The phaser reads both tables as one, its own rows after the shared ones.
const std::vector<Row> phaserView = []
{
    std::vector<Row> all (std::begin (rows), std::end (rows));
    all.insert (all.end(), std::begin (phaserRows), std::end (phaserRows));
    return all;
}();
static_assert (std::size (rows) + std::size (phaserRows) == (size_t) P::count);

std::span<const Row> rowsFor (int mode)
{
    if (mode == 2)
        return phaserView;
    return rows;
}

struct ModeConstants
{
    // The delay path multiplies this by 10 ms: at full depth mode 0 swings 8 ms around 12, and
    // mode 1 swings 2 ms around 3. In mode 2 it scales a position on the logarithmic frequency
    // axis instead.
    float depthScale;
    float baseDelayMs;
    double loopSeconds;   // one pass of the feedback loop, for the tail
};

constexpr ModeConstants modeConstants[] = { { 0.8f, 12.0f, 0.02 }, { 0.2f, 3.0f, 0.005 }, { 0.5f, 0.0f, 0.002 } };

constexpr float twoPi = juce::MathConstants<float>::twoPi;

inline float wrapPhase (float p) noexcept
{
    // Wraps downwards only, which is enough for a phase that moves forwards.
    while (p >= twoPi)
        p -= twoPi;
    return p;
}

// Staying below half the sample rate keeps the tangent in the allpass coefficient finite and
// positive. At 44.1 kHz the 20 kHz cap applies; at 32 kHz the limit is 15680 Hz.
double topFrequency (double sampleRate) noexcept { return std::min (0.49 * sampleRate, 20000.0); }
} // namespace

void Modulation::addParameters (params::Layout& layout, const juce::String& prefix, ModulationMode mode)
{
    addRows (layout, prefix, "Mod", rows);
    if (mode == ModulationMode::phaser)
        addRows (layout, prefix, "Phaser", phaserRows);
}

const juce::StringArray& Modulation::stageChoices()
{
    static const juce::StringArray names { "2", "4", "6", "8", "10", "12" };
    return names;
}

// Each limit is below 1, so the feedback loop dies away.
float Modulation::maxFeedback (int m) noexcept { return m == 0 ? 0.6f : m == 1 ? 0.92f : 0.95f; }

float Modulation::lfoRateHz (float rateHz, bool sync, int division, double bpm) noexcept
{
    if (! sync)
        return rateHz;
    // Seconds per LFO cycle: at 120 bpm a division of one beat lasts 0.5 s and gives 2 Hz. Tempos
    // under 20 count as 20.
    const double d = 60.0 / std::max (bpm, 20.0) * divisionBeats (division);
    // Written as a negation so that NaN is caught along with zero and negative lengths.
    if (! (d > 0.0))
        return 1.0f;
    return (float) juce::jlimit (0.05, 12.0, 1.0 / d);
}

float Modulation::centreFrequency (float position, double rate) noexcept
{
    const double low = std::log10 (20.0), high = std::log10 (topFrequency (rate));
    const double p = juce::jlimit (0.0, 1.0, (double) position);
    // Equal steps in position are equal musical intervals. With a top of 20 kHz, position 0.5
    // lands near 632 Hz.
    return (float) std::pow (10.0, low + p * (high - low));
}

float Modulation::centrePosition (float hz, double rate) noexcept
{
    const double low = std::log10 (20.0), high = std::log10 (topFrequency (rate));
    // Inverse of centreFrequency within these limits: 1200 Hz with a 20 kHz top gives about 0.593.
    const double f = juce::jlimit (100.0, 8000.0, (double) hz);
    return (float) ((std::log10 (f) - low) / (high - low));
}

Modulation::Modulation (ModulationEngine& engine, juce::String prefix, const TempoProvider& transport,
                        ModulationMode modulationMode)
    : tempo (transport), mode ((int) modulationMode), params (engine, prefix, rowsFor ((int) modulationMode)),
      indicator (slotDisplayValue (engine, prefix, 0))
{
}

Modulation::~Modulation() = default;

float Modulation::currentFeedbackTarget() const noexcept
{
    const float limit = maxFeedback (mode);
    return juce::jlimit (-limit, limit, params.value (P::feedback));
}

float Modulation::currentRateHz() const noexcept
{
    return lfoRateHz (params.value (P::rate), params.on (P::sync), params.truncatedChoice (P::division),
                      tempo.bpm.load (std::memory_order_relaxed));
}

float Modulation::allpassCoefficientFor (float position) const noexcept
{
    // The tangent prewarps the frequency, so the stage's quarter-turn phase shift falls exactly on
    // it. At a quarter of the sample rate g is 1 and the coefficient 0.5.
    const double g = std::tan (juce::MathConstants<double>::pi * centreFrequency (position, sampleRate) / sampleRate);
    return (float) (g / (g + 1.0));
}

float Modulation::sweptCoefficient (float position) const noexcept
{
    // The same map as centreFrequency, in single precision: it runs twice every four samples.
    const float p = juce::jlimit (0.0f, 1.0f, position);
    // logTopRatio is the natural log of top / 20, so p = 1 yields the top frequency. Both cached
    // factors depend on the sample rate and come from prepare.
    const float g = std::tan (piOverRate * 20.0f * std::exp (p * logTopRatio));
    return g / (g + 1.0f);
}

double Modulation::getTailSeconds() const
{
    double loop = modeConstants[mode].loopSeconds;
    if (mode == 2)
    {
        // One pass of the phaser's loop is its chain's delay where it resonates, about 1 / (2 pi fc) a stage at
        // the centre fc; the lowest the sweep reaches rings longest.
        const float lowest = Modulation::centreFrequency (
            centrePosition (params.value (P::center), sampleRate) - params.value (P::depth), sampleRate);
        const int stages = 2 + 2 * params.truncatedChoice (P::stages);
        // Six stages at 100 Hz give about 9.5 ms, well above the table's 2 ms, which serves as the
        // minimum.
        loop = std::max (loop, stages / (juce::MathConstants<double>::twoPi * lowest));
    }
    return feedbackTailSeconds (loop, std::min (maxFeedback (mode), params.value (P::feedback)));
}

void Modulation::prepare (double newSampleRate, int)
{
    // Must be stored before reset runs, which derives the centre position and the coefficient from
    // it.
    sampleRate = newSampleRate;
    const int ramp = (int) std::floor (0.05 * sampleRate);
    depthSmoothed.reset (ramp);
    feedbackSmoothed.reset (ramp);
    piOverRate = (float) (juce::MathConstants<double>::pi / sampleRate);
    logTopRatio = (float) std::log (topFrequency (sampleRate) / 20.0);
    if (mode == 2)
    {
        // These advance once per four samples, so the ramp still lasts 50 ms.
        const int quarterRamp = (int) std::floor (0.0125 * sampleRate);
        // feedbackSmoothed keeps the full ramp, because the phaser loop advances it on every
        // sample.
        depthSmoothed.reset (quarterRamp);
        centreSmoothed.reset (quarterRamp);
    }
    else
    {
        // The longest delay is 12 + 8 = 20 ms. The four spare samples keep the interpolated read
        // clear of the write position: at 48 kHz, 964 slots for a delay of 960.
        bufferLength = (int) std::ceil (0.02 * sampleRate) + 4;
        for (auto& b : delayBuffers)
            b.assign ((size_t) bufferLength, 0.0f);
    }
    reset();
}

void Modulation::reset()
{
    for (auto& b : delayBuffers)
        std::fill (b.begin(), b.end(), 0.0f);
    writePosition = 0;
    phase = 0.0f;
    feedbackState[0] = feedbackState[1] = 0.0f;
    for (auto& chain : allpassState)
        chain.fill (0.0f);
    // Zero makes the next phaser sample compute fresh coefficients.
    updateCounter = 0;

    if (mode == 2)
    {
        const float p = centrePosition (params.value (P::center), sampleRate);
        centreSmoothed.setCurrentAndTargetValue (p);
        allpassCoefficient[0] = allpassCoefficient[1] = allpassCoefficientFor (p);
    }
    // For mode 2 this scale has to equal the 0.5 written out in processAllpass, or the depth would
    // glide after a reset.
    depthSmoothed.setCurrentAndTargetValue (modeConstants[mode].depthScale * params.value (P::depth));
    feedbackSmoothed.setCurrentAndTargetValue (currentFeedbackTarget());
}

void Modulation::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (2, buffer.getNumChannels());
    if (channels == 0 || buffer.getNumSamples() == 0)
        return;
    juce::ScopedNoDenormals noDenormals;

    if (mode == 2)
    {
        if (channels == 2)
            processAllpass<2> (buffer);
        else
            processAllpass<1> (buffer);
    }
    else if (! delayBuffers[0].empty())
    {
        // Until prepare has sized the lines there is nowhere to write, and the buffer passes
        // unchanged.
        processDelay (buffer, channels);
    }

    if (indicator != nullptr)
        indicator->store (phase, std::memory_order_relaxed);
}

void Modulation::processDelay (juce::AudioBuffer<float>& buffer, int channels)
{
    const int numSamples = buffer.getNumSamples();
    const float step = (float) (juce::MathConstants<double>::twoPi * currentRateHz() / sampleRate);
    // Degrees to radians: the default 90 puts the second channel a quarter cycle ahead.
    const float offset = params.value (P::stereo) * 0.017453292f;
    const auto& constants = modeConstants[mode];
    depthSmoothed.setTargetValue (constants.depthScale * params.value (P::depth));
    feedbackSmoothed.setTargetValue (currentFeedbackTarget());

    // Local copies: stores into the lines and the buffer could otherwise alias every member the loop touches.
    const double msToSamples = sampleRate * 0.001;
    const int length = bufferLength;
    float* io[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };
    float* lines[2] = { delayBuffers[0].data(), delayBuffers[1].data() };
    float state[2] = { feedbackState[0], feedbackState[1] };
    float lfo = phase;
    int write = writePosition;

    for (int i = 0; i < numSamples; ++i)
    {
        const float depthMs = 10.0f * depthSmoothed.getNextValue();
        const float fb = feedbackSmoothed.getNextValue();
        for (int c = 0; c < channels; ++c)
        {
            float* line = lines[c];
            const float x = io[c][i];
            // Feedback is subtracted, so the loop inverts on each pass. state holds the output of
            // the sample before, already scaled by the feedback.
            line[write] = x - state[c];

            const float angle = c == 0 ? lfo : lfo + offset;
            // Shifting by pi flips the sine, so from phase 0 the delay first shortens. At full
            // depth mode 1 just touches the 1 ms minimum.
            const float delayMs = std::max (1.0f, std::sin (angle - juce::MathConstants<float>::pi) * depthMs
                                                      + constants.baseDelayMs);
            // One added length is enough, as the delay is shorter than the line. At 48 kHz, write
            // 10 with a 4 ms delay gives -182, which becomes 782.
            double r = write - delayMs * msToSamples;
            if (r < 0.0)
                r += length;
            const auto a = (int) r;
            const int b = a + 1 == length ? 0 : a + 1;
            const auto f = (float) (r - a);
            const float y = line[a] + (line[b] - line[a]) * f;
            state[c] = y * fb;
            io[c][i] = y;
        }
        if (++write == length)
            write = 0;
        // Advances once per frame, after both channels have used the same phase.
        lfo = wrapPhase (lfo + step);
    }

    feedbackState[0] = state[0];
    feedbackState[1] = state[1];
    phase = lfo;
    writePosition = write;
}

template <size_t channels>
void Modulation::processAllpass (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    // The LFO moves once per four samples, hence a quarter of the sample rate here.
    const float step = (float) (juce::MathConstants<double>::twoPi * currentRateHz() / (0.25 * sampleRate));
    depthSmoothed.setTargetValue (0.5f * params.value (P::depth));
    // Smoothing the position rather than the frequency makes the glide even in pitch.
    centreSmoothed.setTargetValue (centrePosition (params.value (P::center), sampleRate));
    feedbackSmoothed.setTargetValue (currentFeedbackTarget());
    // Choice 0 means 2 stages and choice 5 means 12, the size of the state arrays.
    const auto stages = (size_t) (2 + 2 * params.truncatedChoice (P::stages));
    const bool notch = params.on (P::notch);
    const float offset = params.value (P::stereo) * 0.017453292f;

    float* io[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };
    std::array<std::array<float, 12>, channels> chain {};
    float state[channels], coefficient[channels];
    for (size_t c = 0; c < channels; ++c)
    {
        chain[c] = allpassState[c];
        state[c] = feedbackState[c];
        coefficient[c] = allpassCoefficient[c];
    }
    float lfo = phase;
    int counter = updateCounter;

    for (int i = 0; i < numSamples; ++i)
    {
        // The counter survives between blocks, so the four-sample grid does not depend on block
        // size.
        if (counter == 0)
        {
            const float d = depthSmoothed.getNextValue();
            const float e = centreSmoothed.getNextValue();
            for (size_t c = 0; c < channels; ++c)
            {
                const float angle = c == 0 ? lfo : lfo + offset;
                // The sweep is symmetrical in pitch, and sweptCoefficient clamps what leaves 0 to
                // 1. Centre 1200 Hz at depth 0.4 with a 20 kHz top runs from about 301 to 4777 Hz.
                coefficient[c] = sweptCoefficient (std::sin (angle - juce::MathConstants<float>::pi) * d + e);
            }
            lfo = wrapPhase (lfo + step);
        }
        counter = (counter + 1) & 3;
        const float fb = feedbackSmoothed.getNextValue();

        // Each first-order stage in topology-preserving form: with G the coefficient, t = (v - s) G, l = s + t,
        // s becomes l + t and v becomes 2l - v; written out so that v passes one multiply-add per stage.
        float x[channels], v[channels], a[channels], b[channels];
        for (size_t c = 0; c < channels; ++c)
        {
            x[c] = io[c][i];
            v[c] = x[c] - state[c];
            a[c] = 2.0f * coefficient[c] - 1.0f;
            b[c] = 1.0f - a[c];
        }
        for (size_t s = 0; s < stages; ++s)
            for (size_t c = 0; c < channels; ++c)
            {
                // Both updates need the old state, and the state update also needs the stage's
                // input, so v is overwritten last. With a coefficient of 0.5, a is 0 and b is 1:
                // the stage becomes a plain one-sample delay.
                const float memory = chain[c][s];
                chain[c][s] = (1.0f + a[c]) * v[c] - a[c] * memory;
                v[c] = a[c] * v[c] + b[c] * memory;
            }
        for (size_t c = 0; c < channels; ++c)
        {
            // Taken before the dry signal is added, so the notch switch does not alter the loop.
            state[c] = v[c] * fb;
            // The sum cancels where the chain shifts the input by half a turn; without feedback it
            // reaches twice the input where they align.
            io[c][i] = notch ? v[c] + x[c] : v[c];
        }
    }

    // Coefficients are saved too, since the next block may begin between two updates and still
    // need them.
    for (size_t c = 0; c < channels; ++c)
    {
        allpassState[c] = chain[c];
        feedbackState[c] = state[c];
        allpassCoefficient[c] = coefficient[c];
    }
    phase = lfo;
    updateCounter = counter;
}
} // namespace lumvar
