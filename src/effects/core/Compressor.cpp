#include "effects/core/Compressor.h"

#include "dsp/DspMath.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// At or below 20.5 Hz the detector filter is bypassed, so the text says so.
juce::String sidechainText (float hz, int)
{
    if (hz <= 20.5f)
        return "Off";
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 1) + " kHz";
    return juce::String (juce::roundToInt (hz)) + " Hz";
}

// Reads the shown forms back: "Off", kilohertz, or a number of hertz.
float sidechainFromText (const juce::String& text)
{
    const auto t = text.trim();
    if (t.startsWithIgnoreCase ("Off"))
        return 20.0f;
    return t.getFloatValue() * (t.endsWithIgnoreCase ("kHz") ? 1000.0f : 1.0f);
}

// Rows are addressed by this enum, in table order.
enum class P { threshold, ratio, attack, release, makeup, enabled, scHpf, count };

const Row rows[] = {
    //      id           name                 start   end      step   skew  default
    number ("threshold", "Comp Threshold",    -60.0f, 0.0f,    0.01f, 1.0f, -12.0f),
    number ("ratio",     "Comp Ratio",        1.0f,   20.0f,   0.01f, 0.4f, 4.0f),
    number ("attack",    "Comp Attack",       0.1f,   200.0f,  0.01f, 0.4f, 10.0f),
    number ("release",   "Comp Release",      5.0f,   2000.0f, 0.01f, 0.4f, 100.0f),
    number ("makeup",    "Comp Makeup",       -12.0f, 24.0f,   0.01f, 1.0f, 0.0f),
    toggle ("enabled",   "Comp On",           true),
    number ("scHpf",     "Comp SC High-Pass", 20.0f,  1000.0f, 0.1f,  0.3f, 20.0f, sidechainText, sidechainFromText),
};
static_assert (std::size (rows) == (size_t) P::count);

// At or below this the detector hears the full band.
constexpr float filterOffHz = 20.5f;

} // namespace

void Compressor::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, rows);
}

Compressor::Compressor (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

Compressor::~Compressor() = default;

void Compressor::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    const juce::dsp::ProcessSpec spec { newSampleRate, (juce::uint32) juce::jmax (1, maxBlock), 2 };

    follower.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
    follower.prepare (spec);

    detectorFilter.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    detectorFilter.setResonance (juce::MathConstants<float>::sqrt2 * 0.5f);
    detectorFilter.prepare (spec);

    makeupGain.reset (newSampleRate, 0.02);
    reset();
}

void Compressor::reset()
{
    follower.reset();
    detectorFilter.reset();
    // Starts at the make-up setting as it is now, not at the last one processed, nor ramping to it from unity.
    makeupGain.setCurrentAndTargetValue (dbToGainOrSilence (params.value (P::makeup)));
}

void Compressor::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int channels = juce::jmin (2, buffer.getNumChannels());

    const float thresholdDb = params.value (P::threshold);
    const float thresholdGain = dbToGainAbove (thresholdDb, -200.0f);
    const float thresholdInverse = 1.0f / thresholdGain;
    const float exponent = 1.0f / params.value (P::ratio) - 1.0f;

    follower.setAttackTime (params.value (P::attack));
    follower.setReleaseTime (params.value (P::release));
    makeupGain.setTargetValue (dbToGainOrSilence (params.value (P::makeup)));

    const float hpf = params.value (P::scHpf);
    const bool filtered = hpf > filterOffHz;
    if (filtered)
        detectorFilter.setCutoffFrequency (juce::jlimit (20.0f, (float) (0.499 * sampleRate), hpf));

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const float d = filtered ? detectorFilter.processSample (ch, x[i]) : x[i];
            const float env = follower.processSample (ch, d);
            if (env >= thresholdGain)
                x[i] *= std::pow (env * thresholdInverse, exponent);
        }
    }

    if (! filtered)
        detectorFilter.reset();

    // Far below any threshold, so clearing them never changes the output, only keeps silence cheap.
    follower.snapToZero();
    detectorFilter.snapToZero();

    makeupGain.applyGain (buffer, numSamples);
}
} // namespace lumvar
