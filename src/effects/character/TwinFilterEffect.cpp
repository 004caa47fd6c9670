#include "effects/character/TwinFilterEffect.h"

#include "core/ParameterRows.h"
#include "dsp/DspMath.h"
#include "dsp/FastMath.h"
#include "dsp/Kernels.h"
#include "modulation/ModulationEngine.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

juce::String frequencyText (float v)
{
    const auto hz = 19.75f * std::pow (1000.0f, v);
    if (hz < 1000.0f)
        return whole (hz) + " Hz";
    return decimals (hz / 1000.0f, 2) + " kHz";
}

juce::String percentText (float v) { return whole (v * 100.0f) + " %"; }
juce::String decibelText (float v) { return decimals (v, 1) + " dB"; }
juce::String octaveText (float v) { return decimals (v, 2) + " oct"; }

const juce::StringArray shapes { "Low Pass", "Band Pass", "High Pass", "Band Reject" };
const juce::StringArray poles { "2", "4", "6", "8" };

// Rows are addressed by this enum, in table order.
enum class P
{
    freq1, res1, shape1, poles1, input, style, gain1, filter2, freq2, res2, shape2, poles2, gain2, link, parallel,
    enabled, envelope, freqMod1, resMod1, levelMod1, freqMod2, resMod2, levelMod2, count
};
const Row rows[] = {
    //       id           label          start    end    step     default
    linear ("freq1",     "Freq",         0.0f,   1.0f, 0.001f,   0.5f, frequencyText),
    linear ("res1",      "Res",          0.0f,   1.0f, 0.001f,   0.0f, percentText),
    choice ("shape1",    "Shape",        shapes, 0),
    choice ("poles1",    "Poles",        poles, 1),
    linear ("input",     "Drive",      -24.0f,  24.0f, 0.01f,    0.0f, decibelText),
    choice ("style",     "Style",        { "Clean", "Fat", "Squash", "Dirt", "Crunch", "Shred", "Pump", "Op-Amp" }, 0),
    linear ("gain1",     "Gain",       -24.0f,  24.0f, 0.01f,    0.0f, decibelText),
    toggle ("filter2",   "Filter 2", false),
    linear ("freq2",     "Freq 2",       0.0f,   1.0f, 0.001f,   0.6f, frequencyText),
    linear ("res2",      "Res 2",        0.0f,   1.0f, 0.001f,   0.0f, percentText),
    choice ("shape2",    "Shape 2",      shapes, 0),
    choice ("poles2",    "Poles 2",      poles, 1),
    linear ("gain2",     "Gain 2",     -24.0f,  24.0f, 0.01f,    0.0f, decibelText),
    toggle ("link",      "Link", false),
    toggle ("parallel",  "Parallel", false),
    toggle ("enabled",   "On", true),
    choice ("envelope",  "Envelope",     { "ENV A", "ENV B" }, 0),
    linear ("freqMod1",  "Freq Mod",   -10.0f,  10.0f, 0.001f,   0.0f, octaveText),
    linear ("resMod1",   "Res Mod",    -60.0f,  60.0f, 0.001f,   0.0f, decibelText),
    linear ("levelMod1", "Level Mod",  -60.0f,  60.0f, 0.001f,   0.0f, decibelText),
    linear ("freqMod2",  "Freq Mod 2", -10.0f,  10.0f, 0.001f,   0.0f, octaveText),
    linear ("resMod2",   "Res Mod 2",  -60.0f,  60.0f, 0.001f,   0.0f, decibelText),
    linear ("levelMod2", "Level Mod 2", -60.0f, 60.0f, 0.001f,   0.0f, decibelText),
};
static_assert (std::size (rows) == (size_t) P::count);

enum Style { clean = 0, fat, squash, dirt, crunch, shred, pump, opAmp, numStyles };

/** Everything a style sets. A reference level above 0 makes a dynamic style (Fat, Squash, Pump): a level detector
    pulls the gain down ahead of a gentle clip. The clip level (times 1.3) bounds the filters' band states. */
struct StyleRow
{
    TwinFilterEffect::ShaperCurve curve;
    float reference, depth, detectorRelease, reductionAttack;   // seconds
    float clip, driveDb, outputTrimDb;
};

const StyleRow styleTable[numStyles] = {
    //  gain    bias    +knee  -knee  exponent   ref   depth  release attack   clip   drive  trim
    { { 0.983f, 0.182f, 0.832f, 0.656f, 3.02f }, 0.0f, 0.0f,  0.0f,  0.0f,    0.98f,  1.34f, 0.0f },   // Clean
    { { 1.0f,   0.0f,   10.0f,  10.0f,  2.0f },  0.2f, 0.47f, 0.02f, 0.006f,  0.73f,  0.0f,  0.0f },   // Fat
    { { 1.0f,   0.0f,   10.0f,  10.0f,  2.0f },  0.2f, 0.47f, 0.02f, 0.015f,  0.72f,  0.0f,  0.0f },   // Squash
    { { 0.98f,  0.071f, 0.589f, 0.482f, 2.8f },  0.0f, 0.0f,  0.0f,  0.0f,    0.65f,  0.86f, 0.0f },   // Dirt
    { { 0.975f, 0.065f, 0.451f, 0.369f, 3.04f }, 0.0f, 0.0f,  0.0f,  0.0f,    0.61f,  1.9f,  0.0f },   // Crunch
    { { 0.714f, 0.342f, 0.54f,  0.677f, 2.26f }, 0.0f, 0.0f,  0.0f,  0.0f,    0.79f,  0.0f,  0.0f },   // Shred
    { { 1.0f,   0.0f,   10.0f,  10.0f,  2.0f },  0.1f, 0.93f, 0.05f, 0.02f,   0.039f, 0.0f,  0.0f },   // Pump
    { { 1.0f,   0.0f,   0.987f, 0.987f, 40.0f }, 0.0f, 0.0f,  0.0f,  0.0f,    0.99f,  0.0f,  0.0f },   // Op-Amp
};

// Qualities of the resonance knob at 0, 0.05, ..., 0.95; between them the quality moves geometrically.
const float resonanceKnobTable[20] = { 0.72f, 0.9f, 0.97f, 1.06f, 1.14f, 1.23f, 1.34f, 1.65f, 1.97f, 2.33f,
                                       2.82f, 3.96f, 5.0f, 6.3f, 7.94f, 10.0f, 20.65f, 42.1f, 85.8f, 153.0f };

struct Breakpoint
{
    float q, db;
};

// Level compensation over quality: the resonance curve holds a single stage's loudness as its peak rises (above
// the last point it falls as -10 log10 q), the stage curve corrects what several stages add at high qualities.
const Breakpoint resonanceCompensation[] = { { 0.72f, 0.0f }, { 0.97f, -0.51f }, { 1.14f, -1.01f },
                                             { 1.34f, -1.58f }, { 1.96f, -3.05f }, { 2.81f, -4.52f } };
const Breakpoint stageCompensation[] = { { 20.65f, 0.0f }, { 42.1f, -3.8f }, { 85.8f, -4.8f },
                                         { 111.7f, -4.0f }, { 139.6f, -3.2f }, { 153.0f, -2.9f } };

/** The breakpoints' value at q, interpolated linearly in log q; q is within the first and last points. */
template <size_t n>
float interpolateGeometric (const Breakpoint (&points)[n], float q) noexcept
{
    size_t i = 0;
    while (i + 2 < n && q >= points[i + 1].q)
        ++i;
    const auto& a = points[i];
    const auto& b = points[i + 1];
    return a.db + (b.db - a.db) * std::log (q / a.q) / std::log (b.q / a.q);
}

/** u / (1 + |u / k|^p)^(1 / p), in a form that cannot overflow: past the knee the power is taken of k / |u|,
    which only underflows. The direct form turns to inf / inf = 0 for loud samples at high exponents. The powers
    go through log2Fast and exp2Fast, branch-free so runs of samples vectorise: within 1e-6 relative of the
    library's powers (below -120 dB of the result). */
inline float powerClip (float u, float knee, float exponent) noexcept
{
    const float r = std::abs (u) / knee;
    // (min (r, 1 / r))^p; at r = 0 it underflows to 2^-126, which leaves 1 + t at 1.
    const float t = exp2Fast (-exponent * std::abs (log2Fast (std::max (r, 1.0e-30f))));
    const float g = exp2Fast (log2Fast (1.0f + t) * (-1.0f / exponent));
    return r <= 1.0f ? u * g : std::copysign (knee * g, u);
}

inline float clipOf (const TwinFilterEffect::ShaperCurve& c, float u) noexcept
{
    return powerClip (u, u >= 0.0f ? c.positiveKnee : c.negativeKnee, c.exponent);
}

/** (gain c(bias + x drive) - gain c(bias)) / drive over a run. The kernel's builds give the same floats,
    and a vector lane may round c(bias) unlike the scalar evaluation of it, so 0 is held at 0 by a select: silence
    stays exactly silent. */
void shapeCurveRun (const TwinFilterEffect::ShaperCurve curve, float drive, const float* x, float* y,
                    int len) noexcept
{
    runKernel ([&, curve, drive, x, y, len] () {
        const float zero = curve.gain * clipOf (curve, curve.bias);
        for (int i = 0; i < len; ++i)
        {
            const float shaped = (curve.gain * clipOf (curve, curve.bias + x[i] * drive) - zero) / drive;
            y[i] = x[i] == 0.0f ? 0.0f : shaped;
        }
    });
}

/** Shred's output clip over a run, in place. */
void shredRun (float* y, int len) noexcept
{
    runKernel ([&, y, len] () {
        for (int i = 0; i < len; ++i)
            y[i] = powerClip (5.376f * y[i], 1.0f, 3.7f) / 5.376f;
    });
}

/** A modulation depth; within half of its 0.001 step of zero it is zero. A host-set 0 of these centred ranges
    comes back from the normalised form as a few millionths, which would otherwise count as modulation: the
    knob's display would be taken over and the filters redesigned every 8 samples for nothing. */
float modulationAmount (float v) noexcept { return std::abs (v) < 0.0005f ? 0.0f : v; }

bool isDynamic (int style) noexcept { return styleTable[style].reference > 0.0f; }

/** The filter's output is shaped in place of its input: with two filters, for styles that drive a band-pass (and,
    for Dirt and Crunch, anything but a band reject). */
bool shapesOutput (bool filter2On, int style, int shape) noexcept
{
    if (! filter2On || ! (style == clean || style == dirt || style == crunch || style == shred))
        return false;
    return shape == bandPassShape || ((style == dirt || style == crunch) && shape != bandRejectShape);
}

constexpr float octaveLog = 6.9077553f;   // ln 1000
constexpr float log10Of2 = 0.30103f;

/** 10^(dB / 20) through exp2, with -100 dB or less meaning silence; for the per-sample and per-design paths. */
inline float fastDbToGain (float db) noexcept { return db <= -100.0f ? 0.0f : std::exp2 (db * 0.16609640f); }
constexpr float lowestHz = 19.75f;
} // namespace

//==============================================================================
CascadeCoefficients designStage (float frequency, float stageQuality, double sampleRate) noexcept
{
    const float f = frequency < 5.0f ? 5.0f : std::min (frequency, (float) (0.49 * sampleRate));
    CascadeCoefficients c;
    c.g = std::tan (3.1415927f * f / (float) sampleRate);
    c.k = stageQuality > 1.0e6f ? -0.005f : 1.0f / stageQuality;
    c.a1 = 1.0f / ((c.g + c.k) * c.g + 1.0f);
    c.a2 = c.g * c.a1;
    c.a3 = c.g * c.a2;
    return c;
}

float TwinFilterModel::resonanceGain (float q) noexcept
{
    return q <= 0.7072f ? 1.0f : q / std::sqrt (1.0f - 1.0f / (4.0f * q * q));
}

float TwinFilterModel::stageQ (float q, int stages) noexcept
{
    if (stages <= 1)
        return q;
    // Two stages take the square root, which the library's power of 0.5 rounds alike but for a rare float step,
    // without the power's cost; the stage quality follows within 7e-7 relative.
    const float gain = resonanceGain (q);
    const float c = stages == 2 ? std::sqrt (gain) : std::pow (gain, 1.0f / (float) stages);
    if (c <= 1.0f)
        return 0.7071f;
    return std::sqrt ((c + std::sqrt (c * c - 1.0f)) * c * 0.5f);
}

float TwinFilterModel::resonanceFromKnob (float knob) noexcept
{
    const float a = juce::jlimit (0.0f, 1.0f, knob) * 20.0f;
    if (a >= 19.0f)
        return 153.0f * std::exp2 ((a - 19.0f) * 6.0f);
    const int i = (int) a;
    const float lo = std::log (resonanceKnobTable[i]);
    const float hi = std::log (resonanceKnobTable[i + 1]);
    return std::exp (lo + (hi - lo) * (a - (float) i));
}

float TwinFilterModel::knobFromResonance (float q) noexcept
{
    if (q <= resonanceFromKnob (0.0f))
        return 0.0f;
    if (q >= resonanceFromKnob (1.0f))
        return 1.0f;
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < 24; ++i)
    {
        const float mid = 0.5f * (lo + hi);
        (q > resonanceFromKnob (mid) ? lo : hi) = mid;
    }
    return 0.5f * (lo + hi);
}

float TwinFilterModel::resonanceCompensationDb (float q) noexcept
{
    if (q <= 0.72f)
        return 0.0f;
    if (q >= 2.81f)
        return -10.0f * std::log10 (q) - 4.52f + 10.0f * std::log10 (2.81f);
    return interpolateGeometric (resonanceCompensation, q);
}

float TwinFilterModel::stageCompensationDb (float q) noexcept
{
    if (q <= 20.65f)
        return 0.0f;
    if (q >= 153.0f)
        return -2.9f;
    return interpolateGeometric (stageCompensation, q);
}

float TwinFilterEffect::filterTrimDb (float q, int stages, int shape) noexcept
{
    if (shape == bandRejectShape)
        return -0.15f;
    return resonanceCompensationDb (std::min (q, 153.0f)) - 0.35f + (stages >= 2 ? stageCompensationDb (q) : 0.0f);
}

TwinFilterEffect::FilterDesign TwinFilterEffect::designFilter (const FilterSettings& s, float envelope,
                                                               float offsetOctaves, double fs) noexcept
{
    const float f = std::exp2 (envelope * s.freqMod + offsetOctaves) * s.frequencyHz;
    const float q = std::max (s.quality * fastDbToGain (envelope * s.resMod), 0.25f);

    float sq = stageQ (q, s.stages);
    if (s.shape == bandPassShape || s.shape == bandRejectShape)
    {
        const float t = 0.7071f / sq;   // t^2.5 within two float steps of the library's power
        sq *= 1.0f + 0.414f * (t * t * std::sqrt (t));
    }
    if (q > 300.0f)
        sq = 1.0e7f;

    FilterDesign d;
    d.coefficients = designStage (f, sq, fs);
    d.trim = fastDbToGain (filterTrimDb (q, s.stages, s.shape));
    d.makeUp = s.shape == bandPassShape ? std::max (q, 1.0f) : 1.0f;
    d.level = fastDbToGain (envelope * s.levelMod + s.gainDb);
    return d;
}

float TwinFilterEffect::shapeCurve (const ShaperCurve& curve, float x) noexcept
{
    return curve.gain * clipOf (curve, curve.bias + x) - curve.gain * clipOf (curve, curve.bias);
}

//==============================================================================
void TwinFilterEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Twin Filter", rows);
}

TwinFilterEffect::TwinFilterEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& t)
    : params (engine, prefix, rows), tempo (t)
{
    const int slot = slotIndexOf (prefix);
    if (slot >= 0 && slot < numSlots)
    {
        stereo = engine.valuePointer (slotStereoId (slot));
        indicator[0] = &engine.indicators[(size_t) slot].values[0];
        indicator[1] = &engine.indicators[(size_t) slot].values[1];
    }
    envelope.bind (engine, slot);
}

void TwinFilterEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void TwinFilterEffect::reset()
{
    for (auto& ch : channels)
        ch = Channel {};
    envelope.reset();
}

void TwinFilterEffect::shapeDynamic (Channel& ch, const float* x, float* l, int len) noexcept
{
    // The two recursions (detector peak, smoothed reduction) run alone; the logarithms, gains and soft clips
    // between and after them stand in loops of their own, which vectorise.
    const auto& row = styleTable[style];
    float w[chunk], g[chunk];
    if (style == pump)
        for (int i = 0; i < len; ++i)
            w[i] = x[i] / std::sqrt (1.0f + juce::square (x[i] * (1.0f / 0.75f)));
    else
        for (int i = 0; i < len; ++i)
            w[i] = x[i];

    // Divisions by constants are written as products: they run for every sample.
    const float fs = (float) sampleRate;
    for (int i = 0; i < len; ++i)
    {
        const float slope = (w[i] - ch.previous) * fs;
        ch.previous = w[i];
        ch.slope += slopePole * (slope - ch.slope);
        const float v = style == squash ? ch.slope * (1.0f / 10681.415f) + w[i]
                                        : style == pump ? ch.slope * (1.0f / 628.31854f) : w[i];
        const float e = std::abs (v) * detectorScale;
        ch.peak = e > ch.peak ? e : ch.peak * releasePole + (1.0f - releasePole) * e;
        g[i] = ch.peak * inverseReference;
    }
    // log2Fast and exp2Fast are within 3e-7 of the library's here: far below a thousandth of a dB.
    const float scale = -10.0f * log10Of2 * row.depth;
    for (int i = 0; i < len; ++i)
        g[i] = scale * log2Fast (g[i] * g[i] + 1.0f);
    for (int i = 0; i < len; ++i)
    {
        const float gr = g[i];
        ch.reduction = ch.reduction > gr ? ch.reduction + attackPole * (gr - ch.reduction) : gr;
        g[i] = ch.reduction;
    }
    for (int i = 0; i < len; ++i)
        l[i] = (g[i] <= -100.0f ? 0.0f : exp2Fast (g[i] * 0.16609640f)) * w[i];

    if (style == fat)
        for (int i = 0; i < len; ++i)
            l[i] = l[i] / std::sqrt (1.0f + juce::square (l[i] * (1.0f / 0.9f)));
    else if (style == squash)
        for (int i = 0; i < len; ++i)
            l[i] = l[i] / std::sqrt (1.0f + juce::square (l[i] * (1.0f / 1.4f)));
}

void TwinFilterEffect::shapeStatic (const float* x, float* l, int len) const noexcept
{
    shapeCurveRun (styleTable[style].curve, 1.0f, x, l, len);
}

void TwinFilterEffect::shapeOutputs (float* y, int len) const noexcept
{
    if (style == shred)
        shredRun (y, len);
    else
        shapeCurveRun (styleTable[style].curve, styleDrive, y, y, len);
}

void TwinFilterEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    if (n == 0)
        return;
    const int numChannels = std::min (buffer.getNumChannels(), 2);

    const float inputGain = dbToGainOrSilence (params.value (P::input));
    buffer.applyGain (inputGain);
    // The drive range keeps the gain above 0; a silent gain leaves the level-before-drive readings at 0.
    inverseInputGain = inputGain > 0.0f ? 1.0f / inputGain : 0.0f;

    style = params.choice (P::style);
    const auto& row = styleTable[style];
    const float clip = row.clip * 1.3f;
    styleDrive = dbToGain (row.driveDb);
    const float rawScale = style == shred ? 0.479f : 1.0f;
    const float outputTrim = dbToGain (row.outputTrimDb);
    const bool blocksDc = row.curve.bias != 0.0f;
    const float blockerPole = DcBlocker::poleFor (5.0, sampleRate);
    if (! blocksDc)
        for (auto& ch : channels)
            ch.blocker.reset();
    detectorScale = style == squash && params.value (P::filter2) < 0.5f ? 1.0f : inverseInputGain;
    slopePole = 1.0f - (float) std::exp (-37699.113 / sampleRate);
    if (isDynamic (style))
    {
        releasePole = (float) std::exp (-1.0 / (sampleRate * row.detectorRelease));
        inverseReference = 1.0f / row.reference;
        attackPole = 1.0f - (float) std::exp (-1.0 / (sampleRate * row.reductionAttack));
    }

    const bool filter2On = params.on (P::filter2);
    const bool parallel = params.on (P::parallel);
    FilterSettings settings[2];
    const P freqs[] = { P::freq1, P::freq2 }, ress[] = { P::res1, P::res2 }, shapeIds[] = { P::shape1, P::shape2 },
            poleIds[] = { P::poles1, P::poles2 }, gains[] = { P::gain1, P::gain2 },
            freqMods[] = { P::freqMod1, P::freqMod2 }, resMods[] = { P::resMod1, P::resMod2 },
            levelMods[] = { P::levelMod1, P::levelMod2 };
    for (int f = 0; f < 2; ++f)
    {
        auto& s = settings[f];
        s.frequencyHz = std::pow (1000.0f, params.value (freqs[f])) * lowestHz;
        s.quality = resonanceFromKnob (params.value (ress[f]));
        s.gainDb = params.value (gains[f]);
        s.freqMod = modulationAmount (params.value (freqMods[f]));
        s.resMod = modulationAmount (params.value (resMods[f]));
        s.levelMod = modulationAmount (params.value (levelMods[f]));
        s.stages = juce::jlimit (1, 4, params.choice (poleIds[f]) + 1);
        s.shape = juce::jlimit (0, 3, params.choice (shapeIds[f]));
    }
    const bool post1 = shapesOutput (filter2On, style, settings[0].shape);
    const bool post2 = shapesOutput (filter2On, style, settings[1].shape);
    const bool shapeInputs = ! (post1 && (post2 || ! parallel));

    envelope.beginBlock (params.choice (P::envelope), sampleRate);
    const float spread = loadOr (stereo, 0.0f) * -0.1f;
    const float offsets[2] = { -0.5f * spread, 0.5f * spread };

    // Designs are pure functions of their inputs: one made for the same settings, offset and envelope value is
    // reused instead of being made again every 8 samples.
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 2; ++f)
            if (! (settings[f] == lastSettings[f]) || offsets[c] != lastOffset[c])
                channels[(size_t) c].designed[f] = false;
    for (int f = 0; f < 2; ++f)
        lastSettings[f] = settings[f];
    lastOffset[0] = offsets[0];
    lastOffset[1] = offsets[1];

    const int numFilters = filter2On ? 2 : 1;
    // Without any depth the envelope cannot reach a design, so its curve need not be read every 8 samples.
    bool moves = false;
    for (int f = 0; f < numFilters; ++f)
        moves = moves || settings[f].freqMod != 0.0f || settings[f].resMod != 0.0f || settings[f].levelMod != 0.0f;
    auto* const* data = buffer.getArrayOfWritePointers();
    // The block goes by chunks: first the envelope and every run's designs (they hear only the input), then the
    // stages one after the other over the whole chunk, both channels together, so that the shaping loops run long
    // and the cascades' recursions are not interrupted.
    constexpr int run = cascadeRun;
    for (int c0 = 0; c0 < n; c0 += chunk)
    {
        const int len = std::min (chunk, n - c0);
        // Where nothing steps between the designs' samples, only those are visited.
        const int stride = envelope.stepsEverySample() ? 1 : run;
        for (int i = c0; i < c0 + len; i += stride)
        {
            envelope.advance (i);
            for (int c = 0; c < numChannels; ++c)
            {
                auto& ch = channels[(size_t) c];
                envelope.step (c, data[c][i], inverseInputGain);
                if ((i - c0) % run != 0)
                    continue;
                const int r = (i - c0) / run;
                const float value = moves ? envelope.value (c) : 0.0f;
                for (int f = 0; f < numFilters; ++f)
                {
                    // The envelope reaches the design only through these three products.
                    const auto& st = settings[f];
                    const std::array<float, 3> moved { value * st.freqMod, value * st.resMod, value * st.levelMod };
                    if (! ch.designed[f] || ch.designedFor[f] != moved)
                    {
                        // The channels mostly hear the same envelope value at the same offset.
                        const auto& left = channels[0];
                        ch.design[f] = c > 0 && offsets[c] == offsets[0] && left.designedFor[f] == moved
                                           ? left.design[f]
                                           : designFilter (st, value, offsets[c], sampleRate);
                        ch.designedFor[f] = moved;
                        ch.designed[f] = true;
                    }
                    auto& cd = chunkDesigns[c][f];
                    cd.coefficients[r] = ch.design[f].coefficients;
                    cd.trim[r] = ch.design[f].trim;
                    cd.makeUp[r] = ch.design[f].makeUp;
                    cd.level[r] = ch.design[f].level;
                }
            }
        }

        // l is read only where the inputs are shaped.
        float l[2][chunk], s[2][chunk], u[2][chunk], t[2][chunk];
        CascadeChannel first[2], second[2];
        for (int c = 0; c < numChannels; ++c)
        {
            auto& ch = channels[(size_t) c];
            const float* x = data[c] + c0;
            if (shapeInputs)
            {
                if (isDynamic (style))
                    shapeDynamic (ch, x, l[c], len);
                else
                    shapeStatic (x, l[c], len);
            }
            for (int i = 0; i < len; ++i)
                s[c][i] = rawScale * x[i];
            const auto& d1 = chunkDesigns[c][0];
            const auto& d2 = chunkDesigns[c][1];
            first[c] = { &ch.cascade[0], post1 ? s[c] : l[c], u[c], d1.coefficients, d1.trim, d1.makeUp };
            second[c] = { &ch.cascade[1], parallel ? (post2 ? s[c] : l[c]) : u[c], t[c], d2.coefficients, d2.trim,
                          d2.makeUp };
        }

        runCascade (first, numChannels, len, settings[0].stages, settings[0].shape, clip, ! filter2On);
        for (int c = 0; c < numChannels; ++c)
        {
            if (post1)
                shapeOutputs (u[c], len);
            for (int i = 0; i < len; ++i)
                u[c][i] *= chunkDesigns[c][0].level[i / run];
        }
        if (filter2On)
        {
            runCascade (second, numChannels, len, settings[1].stages, settings[1].shape, clip, false);
            for (int c = 0; c < numChannels; ++c)
            {
                if (post2)
                    shapeOutputs (t[c], len);
                for (int i = 0; i < len; ++i)
                {
                    t[c][i] *= chunkDesigns[c][1].level[i / run];
                    u[c][i] = parallel ? u[c][i] + t[c][i] : t[c][i];
                }
            }
        }
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < len; ++i)
                data[c][c0 + i] = u[c][i] * outputTrim;
        // A biased shaper's even harmonics carry DC, which the low-pass shapes let through.
        if (blocksDc)
            for (int c = 0; c < numChannels; ++c)
            {
                auto& ch = channels[(size_t) c];
                float* y = data[c] + c0;
                for (int i = 0; i < len; ++i)
                    y[i] = ch.blocker.process (y[i], blockerPole);
            }
    }

    // The display reads the envelope at the block's last sample, which the visits above may have left out.
    if (! envelope.stepsEverySample())
        envelope.advance (n - 1);
    publish (envelope.value (0), settings, filter2On);
}

void TwinFilterEffect::publish (float x0, const FilterSettings (&settings)[2], bool filter2On) noexcept
{
    if (indicator[0] == nullptr)
        return;
    indicator[0]->store (x0, std::memory_order_relaxed);
    indicator[1]->store (envelope.drawPosition(), std::memory_order_relaxed);

    const float offset = lastOffset[0];
    const P freqs[] = { P::freq1, P::freq2 }, ress[] = { P::res1, P::res2 }, gains[] = { P::gain1, P::gain2 };
    for (int f = 0; f < (filter2On ? 2 : 1); ++f)
    {
        const auto& s = settings[f];
        if (s.freqMod != 0.0f)
        {
            const float hz = std::exp2 (x0 * s.freqMod + offset) * s.frequencyHz;
            params.holdDisplay (freqs[f], juce::jlimit (0.0f, 1.0f, std::log (std::max (hz, 1.0f) / lowestHz) / octaveLog), 4);
        }
        if (s.resMod != 0.0f)
            params.holdDisplay (ress[f], knobFromResonance (s.quality * dbToGainOrSilence (x0 * s.resMod)), 4);
        if (s.levelMod != 0.0f)
            params.holdDisplay (gains[f], juce::jlimit (-24.0f, 24.0f, x0 * s.levelMod + s.gainDb), 4);
    }
}
} // namespace lumvar
