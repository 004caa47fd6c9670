#include "effects/core/ParametricEQ.h"

#include "dsp/DspMath.h"
#include "core/ParameterRows.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumvar
{
namespace
{
using namespace params;

constexpr int numBands = ParametricEQ::numBands;
constexpr float bandFrequencies[numBands] = { 80.0f, 350.0f, 2500.0f, 9000.0f };

juce::String driveText (float db, int) { return juce::String (db, 1) + " dB"; }

// Each band's four rows, then the console's two; a band's row is band x 4 + its place here.
enum class B { freq, gain, q, enabled, count };
enum class P { character = numBands * (int) B::count, drive, count };

constexpr int row (int band, B name) noexcept { return band * (int) B::count + (int) name; }

const std::vector<Row>& eqRows()
{
    static const auto rows = []
    {
        std::vector<Row> r;
        for (int b = 0; b < numBands; ++b)
        {
            const auto id = "band" + juce::String (b) + ".";
            const auto name = "EQ B" + juce::String (b + 1) + " ";
            //                   id                name           start   end       step    skew  default
            r.push_back (number (id + "freq",    name + "Freq", 20.0f,  20000.0f, 0.01f,  0.3f, bandFrequencies[b]));
            r.push_back (number (id + "gain",    name + "Gain", -18.0f, 18.0f,    0.01f,  1.0f, 0.0f));
            r.push_back (number (id + "q",       name + "Q",    0.1f,   10.0f,    0.001f, 0.4f, 0.707f));
            r.push_back (toggle (id + "enabled", name + "On",   true));
        }
        r.push_back (choice ("character", "EQ Character", { "Off", "Console" }, 0));
        r.push_back (number ("drive",     "EQ Drive",     -15.0f, 15.0f,    0.01f,  1.0f, 0.0f, driveText));
        jassert (r.size() == (size_t) P::count);
        return r;
    }();
    return rows;
}

// A silent band's factor of 0 would make the peak design divide by zero (JUCE 7 asserts on it), so it is floored.
constexpr float minimumGainFactor = 1.0e-15f;

/** Passes x up to ceiling - knee, then bends quadratically onto the ceiling, reached at ceiling + knee. */
float softKnee (float x, float ceiling, float knee) noexcept
{
    if (x <= ceiling - knee)
        return x;
    if (x >= ceiling + knee)
        return ceiling;
    const float over = x - (ceiling - knee);
    return x - over * over / (4.0f * knee);
}

void runFilter (juce::dsp::IIR::Filter<float>& filter, juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
{
    auto* data = buffer.getWritePointer (channel);
    juce::dsp::AudioBlock<float> block (&data, 1, (size_t) numSamples);
    filter.process (juce::dsp::ProcessContextReplacing<float> (block));
    filter.snapToZero();
}
} // namespace

void ParametricEQ::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, eqRows());
}

ParametricEQ::ParametricEQ (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, eqRows()) {}

ParametricEQ::~ParametricEQ() = default;

std::array<float, 6> ParametricEQ::design (int band, float hz, float db, float q) const
{
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    const auto frequency = juce::jlimit (20.0f, (float) (0.499 * sampleRate), hz);
    const auto factor = juce::jmax (minimumGainFactor, dbToGainOrSilence (db));
    switch (band)
    {
        case 0:  return Design::makeLowShelf (sampleRate, frequency, q, factor);
        case 3:  return Design::makeHighShelf (sampleRate, frequency, q, factor);
        default: return Design::makePeakFilter (sampleRate, frequency, q, factor);
    }
}

double ParametricEQ::getTailSeconds() const
{
    // A sharp band rings on after the sound stops, a narrow boost low down most of all: until its poles' decay has
    // taken what the band stirs up (its departure from flat) 60 dB down.
    double longest = 0.0;
    for (int b = 0; b < numBands; ++b)
    {
        if (params.value (row (b, B::enabled)) < 0.5f)
            continue;
        const float db = params.value (row (b, B::gain));
        const double departure = std::min (1.0, std::abs (std::pow (10.0, db / 20.0) - 1.0));
        if (departure < 1.0e-3)
            continue;
        const auto c = design (b, params.value (row (b, B::freq)), db, params.value (row (b, B::q)));
        const double a1 = c[4] / c[3], a2 = c[5] / c[3];
        const double discriminant = a1 * a1 - 4.0 * a2;
        const double radius = discriminant < 0.0 ? std::sqrt (a2)
                                                 : std::max (std::abs (-a1 + std::sqrt (discriminant)),
                                                             std::abs (-a1 - std::sqrt (discriminant))) * 0.5;
        if (radius <= 0.0 || radius >= 1.0)
            continue;
        longest = std::max (longest, std::log (1.0e-3 / departure) / std::log (radius) / sampleRate);
    }
    return longest;
}

void ParametricEQ::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    dcCoefficient = (float) std::exp (-31.41592653589793 / newSampleRate);
    driveSmoother.reset ((int) std::floor (0.02 * newSampleRate));

    const int rampSteps = (int) std::floor (0.05 * sampleRate);
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[(size_t) b];
        const auto hz = juce::jlimit (20.0f, (float) (0.499 * sampleRate), params.value (row (b, B::freq)));
        band.coefficients = new juce::dsp::IIR::Coefficients<float> (
            design (b, hz, params.value (row (b, B::gain)), params.value (row (b, B::q))));
        band.filterLeft.coefficients = band.filterRight.coefficients = band.coefficients;

        band.freqSmoother.reset (rampSteps);
        band.gainSmoother.reset (rampSteps);
        band.qSmoother.reset (rampSteps);
    }
    reset();
}

void ParametricEQ::reset()
{
    // As a fresh instance: glides start at the current settings, and every band is designed anew at the next call,
    // since a setting that moved by less than a redesign step since the last design would otherwise stay off.
    driveSmoother.setCurrentAndTargetValue (params.value (P::drive));
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[(size_t) b];
        band.filterLeft.reset();
        band.filterRight.reset();

        band.freqSmoother.setCurrentAndTargetValue (
            juce::jlimit (20.0f, (float) (0.499 * sampleRate), params.value (row (b, B::freq))));
        band.gainSmoother.setCurrentAndTargetValue (params.value (row (b, B::gain)));
        band.qSmoother.setCurrentAndTargetValue (params.value (row (b, B::q)));
        band.lastFreq = -1.0f;
        band.lastGain = 1.0e9f;
        band.lastQ = -1.0f;
    }
    std::fill (std::begin (lastInput), std::end (lastInput), 0.0f);
    std::fill (std::begin (lastOutput), std::end (lastOutput), 0.0f);
}

void ParametricEQ::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (channels == 0 || numSamples == 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    // Switched-off bands keep gliding too, so switching one on starts from its current settings.
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[(size_t) b];
        band.freqSmoother.setTargetValue (params.value (row (b, B::freq)));
        band.gainSmoother.setTargetValue (params.value (row (b, B::gain)));
        band.qSmoother.setTargetValue (params.value (row (b, B::q)));
        const float hz = band.freqSmoother.skip (numSamples);
        const float db = band.gainSmoother.skip (numSamples);
        const float q = band.qSmoother.skip (numSamples);

        if (std::abs (hz - band.lastFreq) < 0.05f && std::abs (db - band.lastGain) < 0.005f
            && std::abs (q - band.lastQ) < 0.0005f)
            continue;

        band.lastFreq = hz;
        band.lastGain = db;
        band.lastQ = q;
        // Overwrites the shared set in place; its storage already holds a biquad, so nothing is allocated.
        *band.coefficients = design (b, hz, db, q);
    }

    for (int b = 0; b < numBands; ++b)
    {
        // A band counts as on from one half up.
        if (params.value (row (b, B::enabled)) < 0.5f)
            continue;
        auto& band = bands[(size_t) b];
        runFilter (band.filterLeft, buffer, 0, numSamples);
        if (channels > 1)
            runFilter (band.filterRight, buffer, 1, numSamples);
    }

    if (params.choice (P::character) == 0)
        return;
    runConsole (buffer, juce::jmin (channels, 2), numSamples);
}

void ParametricEQ::runConsole (juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept
{
    driveSmoother.setTargetValue (params.value (P::drive));
    const auto start = driveSmoother;
    const bool ramping = start.isSmoothing();

    for (int ch = 0; ch < channels; ++ch)
    {
        // Each channel walks the same drive ramp; the last one's position carries on.
        driveSmoother = start;
        float g = driveSmoother.getTargetValue();
        float inputGain = dbToGainOrSilence (g);
        float makeup = dbToGain (-0.332f * juce::jmax (g, 0.0f));   // 0.332 dB down per dB of drive

        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            if (ramping)
            {
                g = driveSmoother.getNextValue();
                inputGain = dbToGainOrSilence (g);
                makeup = dbToGain (-0.332f * juce::jmax (g, 0.0f));
            }
            float t = inputGain * x[i];
            t = t >= 0.0f ? softKnee (t, 0.9731f, 0.001f) : -softKnee (-t, 0.7128f, 0.1436f);

            const float y = t - lastInput[ch] + dcCoefficient * lastOutput[ch];
            lastInput[ch] = t;
            lastOutput[ch] = y;
            x[i] = y * makeup;
        }
    }
}
} // namespace lumvar
