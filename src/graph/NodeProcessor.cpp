#include "graph/NodeProcessor.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace lumvar
{
namespace
{
float moveToward (float value, float target, float step) noexcept
{
    if (value < target)
        return std::min (value + step, target);
    if (value > target)
        return std::max (value - step, target);
    return value;
}

/** The largest magnitude of a run of samples, read from the bits: without the sign, the bits of finite floats
    order like their magnitudes and every non-finite value lies above every finite one. Branch-free, so the
    passes that measure while they mix stay in vector registers. */
struct MagnitudeScan
{
    std::int32_t bits = 0;

    static std::int32_t magnitudeBits (float x) noexcept
    {
        return (std::int32_t) (std::bit_cast<std::uint32_t> (x) & 0x7fffffffu);
    }
    void add (float x) noexcept { bits = std::max (bits, magnitudeBits (x)); }

    /** A whole run, in sixteen independent lanes: one running maximum would make every vector step wait for
        the last one. */
    void addRun (const float* x, int n) noexcept
    {
        constexpr int lanes = 16;
        int i = 0;
        if (n >= lanes)
        {
            std::int32_t lane[lanes] {};
            for (; i + lanes <= n; i += lanes)
                for (int j = 0; j < lanes; ++j)
                    lane[j] = std::max (lane[j], magnitudeBits (x[i + j]));
            for (int j = 0; j < lanes; ++j)
                bits = std::max (bits, lane[j]);
        }
        for (; i < n; ++i)
            add (x[i]);
    }
    bool finite() const noexcept { return bits < 0x7f800000; }
    float peak() const noexcept { return std::bit_cast<float> (bits); }
};

/** Whether every sample of a run was sound: finite and no louder than any legal setting can make it. Read from the
    bits like the magnitude scan, branch-free. */
struct SoundScan
{
    std::uint32_t top = 0;

    void add (float x) noexcept { top = std::max (top, std::bit_cast<std::uint32_t> (x) & 0x7fffffffu); }
    bool sound() const noexcept { return top <= std::bit_cast<std::uint32_t> (faultMagnitude); }
};

/** Peak of the first channels over numSamples (0 when marked clear), as the buffer's own magnitude search gives
    it; finite, when given, tells whether every sample was finite. */
float peakOf (const juce::AudioBuffer<float>& buffer, int channels, int numSamples, bool* finite = nullptr) noexcept
{
    if (finite != nullptr)
        *finite = true;
    if (buffer.hasBeenCleared())
        return 0.0f;
    const int count = juce::jmin (channels, buffer.getNumChannels());
    MagnitudeScan scan;
    for (int ch = 0; ch < count; ++ch)
        scan.addRun (buffer.getReadPointer (ch), numSamples);
    if (scan.finite())
        return scan.peak();
    if (finite != nullptr)
        *finite = false;
    float peak = 0.0f;
    for (int ch = 0; ch < count; ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, numSamples));
    return peak;
}

float toDb (float peak) noexcept { return peak <= 0.0f ? -120.0f : juce::jmax (-120.0f, 20.0f * std::log10 (peak)); }
} // namespace

float peakDb (const juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    return toDb (peakOf (buffer, channels, buffer.getNumSamples()));
}

bool hasFaultySample (const juce::AudioBuffer<float>& buffer) noexcept
{
    SoundScan scan;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* x = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            scan.add (x[i]);
    }
    return ! scan.sound();
}

void NodeProcessor::prepare (double rate, int block, int effectLatency)
{
    sampleRate = rate;
    maxBlock = juce::jmax (block, 1);
    latency = juce::jmax (effectLatency, 0);
    rampStep = 1.0f / (float) juce::jmax (1, (int) std::lround (0.005 * sampleRate));

    dryDelay.prepare (sampleRate, maxBlock, juce::jmax (latency, 1));
    dryDelay.setDelay (latency);
    dryDelay.reset();

    dry.setSize (2, maxBlock, false, false, true);
    for (auto* gains : { &wetGains, &dryGains, &inputGains, &fadeGains })
        gains->assign ((size_t) maxBlock, 1.0f);
    mixHistory.assign ((size_t) latency, 1.0f);
    fillHistory (1.0f);

    enable = mix = gain = fade = 1.0f;
    fullWetRun = latency;
    offSamples = silentSamples = 0.0;
    asleep = false;
    running = true;
}

void NodeProcessor::fillHistory (float value) noexcept
{
    std::fill (mixHistory.begin(), mixHistory.end(), value);
    historyPosition = 0;
    historyValue = value;
    historyRun = latency;
}

void NodeProcessor::reset (bool active, const MixSettings& settings)
{
    dryDelay.reset();
    enable = active ? 1.0f : 0.0f;
    mix = juce::jlimit (0.0f, 1.0f, settings.mix);
    gain = juce::jmax (settings.gain, 0.0f);
    fillHistory (mix);
    asleep = ! active;
    running = active;
    fullWetRun = latency;
    fade = 1.0f;
    offSamples = silentSamples = 0.0;
}

void NodeProcessor::process (juce::AudioBuffer<float>& buffer, Effect& effect, bool active, const MixSettings& settings)
{
    verifiedSound = false;
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    const int n = juce::jmin (buffer.getNumSamples(), maxBlock);
    if (channels == 0 || n == 0)
        return;

    effect.setBypassed (! active);

    if (asleep)
    {
        mix = settings.mix;
        gain = settings.gain;
        fillHistory (mix);
        if (! active)
        {
            // A sleeping, switched-off slot passes its input, delayed by the effect's latency.
            effect.processDry (buffer, n);
            dryDelay.process (buffer, n);
            return;
        }
        asleep = false;
        fade = 1.0f;
        running = true;
    }

    if (active && mix >= 1.0f && settings.mix >= 1.0f && gain == 1.0f && settings.gain == 1.0f && enable >= 1.0f
        && fullWetRun >= latency && fade >= 1.0f)
    {
        processWet (buffer, effect, channels);
        return;
    }

    const float mixStep = std::min (rampStep, std::abs (settings.mix - mix) / (float) n);
    const float gainStep = std::min (rampStep * std::max ({ 1.0f, gain, settings.gain }),
                                     std::abs (settings.gain - gain) / (float) n);
    const float enableTarget = active ? 1.0f : 0.0f;
    const MixLaw law = settings.law;

    // While anything moves, every sample gets its own gains. Once the ramps have reached their targets and the
    // history holds nothing but the current mix, every further sample would get the same ones.
    int ramped = 0;
    for (; ramped < n && ! isSettled (enableTarget, settings); ++ramped)
    {
        enable = moveToward (enable, enableTarget, rampStep);
        mix = moveToward (mix, settings.mix, mixStep);
        gain = moveToward (gain, settings.gain, gainStep);

        fullWetRun = (enable >= 1.0f && mix >= 1.0f) ? fullWetRun + 1 : 0;
        offSamples = enable <= 0.0f ? offSamples + 1.0 : 0.0;

        float old = mix;
        if (latency > 0)
        {
            old = mixHistory[(size_t) historyPosition];
            mixHistory[(size_t) historyPosition] = mix;
            if (++historyPosition == latency)
                historyPosition = 0;
            historyRun = mix == historyValue ? std::min (historyRun + 1, latency) : 1;
            historyValue = mix;
        }

        // The wet gain belongs to the mix of `latency` samples ago: the delayed dry and the effect output
        // both carry that input sample now.
        const float dryGain = mixLawGains (law, mix).first;
        const float wetGain = mixLawGains (law, old).second;
        wetGains[(size_t) ramped] = wetGain * gain;
        dryGains[(size_t) ramped] = 1.0f - (1.0f - dryGain) * enable;
        inputGains[(size_t) ramped] = enable;
    }

    // Input side: the dry copy and the effect's input in one pass, measuring the input as it goes.
    MagnitudeScan input;
    buffer.setNotClear();
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        auto* d = dry.getWritePointer (ch);
        for (int i = 0; i < ramped; ++i)
        {
            const float in = x[i];
            d[i] = in * dryGains[(size_t) i];
            x[i] = in * inputGains[(size_t) i];
            input.add (x[i]);
        }
    }
    float steadyWet = 0.0f;
    const int steady = n - ramped;
    if (steady > 0)
    {
        // A settled history holds the mix, so the wet gain's older mix is the mix itself.
        const auto [dryGain, wetGain] = mixLawGains (law, mix);
        steadyWet = wetGain * gain;
        fullWetRun = (enable >= 1.0f && mix >= 1.0f) ? fullWetRun + steady : 0;
        offSamples = enable <= 0.0f ? offSamples + steady : 0.0;
        const float dryGainNow = 1.0f - (1.0f - dryGain) * enable;
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* x = buffer.getWritePointer (ch);
            auto* d = dry.getWritePointer (ch);
            for (int i = ramped; i < n; ++i)
                d[i] = x[i] * dryGainNow;
            if (enable != 1.0f)
                for (int i = ramped; i < n; ++i)
                    x[i] *= enable;
            input.addRun (x + ramped, steady);
        }
    }
    fullWetRun = std::min (fullWetRun, latency);
    const bool whole = n == buffer.getNumSamples();
    if (levels != nullptr)
        levels->inputDb.store (whole && input.finite() ? toDb (input.peak()) : peakDb (buffer, channels),
                               std::memory_order_relaxed);

    juce::AudioBuffer<float> dryView (dry.getArrayOfWritePointers(), channels, n);
    effect.processDry (dryView, n);
    dryDelay.process (dryView, n);

    effect.process (buffer);
    feedScope (buffer, channels);

    // The wet output's peak decides a sleep only once the slot has been off long enough; until then it is
    // measured in the output pass below.
    const bool generator = effect.isGenerator();
    const double settle = generator ? 0.0 : (effect.getTailSeconds() + 0.05) * sampleRate + latency;
    const bool measureFirst = ! whole || (! generator && offSamples >= settle);
    float wetPeak = 0.0f;
    if (measureFirst)
    {
        wetPeak = peakOf (buffer, channels, buffer.getNumSamples());
        const float peak = whole ? wetPeak : peakOf (buffer, channels, n);
        silentSamples = peak < 1.0e-4f ? silentSamples + n : 0.0;
    }

    float fadeTarget = 1.0f;
    if (generator)
    {
        if (offSamples > latency)
            fadeTarget = 0.0f;
    }
    else if (offSamples >= settle && (silentSamples >= 0.01 * sampleRate || offSamples >= sampleRate + settle))
    {
        fadeTarget = 0.0f;
    }

    // Output = fade x wet x wet gain + dry: per sample while the fade or the gains move, block-wise after.
    int fading = 0;
    for (float f = fade; fading < n && f != fadeTarget; ++fading)
    {
        f = moveToward (f, fadeTarget, rampStep);
        fadeGains[(size_t) fading] = f;
    }
    const float fadeEnd = fading > 0 ? fadeGains[(size_t) fading - 1] : fade;
    const int perSample = std::max (ramped, fading);
    for (int i = fading; i < perSample; ++i)
        fadeGains[(size_t) i] = fadeEnd;
    for (int i = ramped; i < perSample; ++i)
        wetGains[(size_t) i] = steadyWet;

    const bool wetCleared = buffer.hasBeenCleared();
    MagnitudeScan wet;
    SoundScan result;
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* out = buffer.getWritePointer (ch);
        const auto* d = dry.getReadPointer (ch);
        if (! measureFirst)
            wet.addRun (out, n);
        for (int i = 0; i < perSample; ++i)
        {
            out[i] = fadeGains[(size_t) i] * out[i] * wetGains[(size_t) i] + d[i];
            result.add (out[i]);
        }
        if (fadeEnd == 1.0f)
            for (int i = perSample; i < n; ++i)
            {
                out[i] = out[i] * steadyWet + d[i];
                result.add (out[i]);
            }
        else
            for (int i = perSample; i < n; ++i)
            {
                out[i] = fadeEnd * out[i] * steadyWet + d[i];
                result.add (out[i]);
            }
    }
    fade = fadeEnd;

    if (! measureFirst)
    {
        // A non-finite wet sample cannot be measured again here; the graph silences such a chunk anyway.
        wetPeak = wetCleared ? 0.0f : wet.peak();
        silentSamples = wetPeak < 1.0e-4f ? silentSamples + n : 0.0;
    }
    if (levels != nullptr)
        levels->outputDb.store (toDb (wetPeak), std::memory_order_relaxed);
    verifiedSound = whole && channels == buffer.getNumChannels() && result.sound();

    if (fade <= 0.0f)
    {
        effect.reset();
        asleep = true;
        running = false;
    }
}

void NodeProcessor::processWet (juce::AudioBuffer<float>& buffer, Effect& effect, int channels)
{
    if (levels != nullptr)
        levels->inputDb.store (peakDb (buffer, channels), std::memory_order_relaxed);
    effect.process (buffer);
    const bool sound = measureOutput (buffer, channels);
    verifiedSound = sound && channels == buffer.getNumChannels();
    feedScope (buffer, channels);
}

bool NodeProcessor::measureOutput (const juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    bool finite = true;
    const float peak = peakOf (buffer, channels, buffer.getNumSamples(), &finite);
    if (levels != nullptr)
        levels->outputDb.store (toDb (peak), std::memory_order_relaxed);
    return finite && peak <= faultMagnitude;
}

void NodeProcessor::feedScope (const juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    if (scope == nullptr || ! scope->enabled.load (std::memory_order_relaxed))
        return;
    const int k = channels == 0 ? 1 : juce::jmin (buffer.getNumChannels(), channels);
    const auto start = scope->writeIndex.load (std::memory_order_relaxed);
    const int n = buffer.getNumSamples();
    const auto* const* data = buffer.getArrayOfReadPointers();
    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int ch = 0; ch < k; ++ch)
            sum += data[ch][i];
        scope->ring[(size_t) ((start + (std::uint32_t) i) & ScopeTap::mask)].store (sum / (float) k, std::memory_order_relaxed);
    }
    scope->sampleRate.store ((float) sampleRate, std::memory_order_relaxed);
    scope->writeIndex.store (start + (std::uint32_t) n, std::memory_order_relaxed);
}
} // namespace lumvar
