/*
 * Turns two filter stages' settings into a pair of decibel curves and animates them. readInputs
 * takes a snapshot of the live values, tick eases the stored copies towards it, and computeTargets
 * evaluates curveDb over the frequency points for both stages. Shape, pole count and the second
 * filter's switch cannot be eased as numbers, so a change in them goes through the curve morph as
 * a packed key. paint uses the shown curves and the fade, so nothing moves between ticks.
 */
#include "ui/icons/TwinFilterIcon.h"

#include "core/ParameterIds.h"
#include "effects/character/TwinFilterModel.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/PictureSettings.h"
#include "ui/icons/ResponseCurves.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
// The order must match the Value enum, since the constructor stores the pointer for name i at
// index i.
const char* const plainNames[] = { "freq1", "freq2", "res1", "res2", "gain1", "gain2", "levelMod1", "levelMod2" };
// Same order as the Offset enum and as the first four plain names; readInputs subtracts by shared
// index.
const char* const offsetNames[] = { "freq1", "freq2", "res1", "res2" };
// Thresholds for smoothTowards, indexed like the names. Frequency has the finest one because its
// knob is exponential: 0.0005 of travel already shifts the cutoff by about 0.35 percent.
constexpr float plainEps[] = { 0.0005f, 0.0005f, 0.001f, 0.001f, 0.05f, 0.05f, 0.05f, 0.05f };
constexpr float offsetEps[] = { 0.0005f, 0.0005f, 0.001f, 0.001f };

// Maps the setting 0 to 3 onto 2, 4, 6 or 8 poles, so the count is even and splits into two-pole
// sections.
int polesOf (const std::atomic<float>* p) { return 2 + 2 * roundedSetting (p, 0, 0, 3); }
} // namespace

TwinFilterIcon::TwinFilterIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = effectParamPrefix (slot, pid::twinfilter);
    for (int i = 0; i < numPlain; ++i)
        rawPlain[(size_t) i] = rawParameter (effects, prefix + plainNames[i]);
    for (int i = 0; i < numOffsets; ++i)
        display[(size_t) i] = displayParameter (engine, prefix + offsetNames[i]);
    rawShape[0] = rawParameter (effects, prefix + "shape1");
    rawShape[1] = rawParameter (effects, prefix + "shape2");
    rawPoles[0] = rawParameter (effects, prefix + "poles1");
    rawPoles[1] = rawParameter (effects, prefix + "poles2");
    rawFilter2 = rawParameter (effects, prefix + "filter2");
    envelopeValue = slotIndicatorValue (engine, slot, 0);

    // The first snapshot is copied in without easing, so the icon opens on its settled picture.
    // The key has to be in place before computeTargets, because stageSettings reads shape, poles
    // and the switch from it.
    const auto in = readInputs();
    plain = in.plain;
    offsets = in.offsets;
    envelope = in.envelope;
    key = in.key;
    curves.key = key.packed();
    filter2Fade = key.filter2On ? 1.0f : 0.0f;
    computeTargets();
    curves.settle();
}

TwinFilterIcon::Inputs TwinFilterIcon::readInputs() const noexcept
{
    Inputs in;
    for (int i = 0; i < numPlain; ++i)
        in.plain[(size_t) i] = readValue (rawPlain[(size_t) i], 0.0f);
    for (int i = 0; i < numOffsets; ++i)
    {
        // Plain value and modulation offset are split because tick eases them at different speeds.
        // A knob at 0.4 displayed at 0.55 gives an offset of 0.15; with r as the fallback, a
        // fallback reading gives zero.
        const float r = in.plain[(size_t) i];   // offsets follow the first four plain values' order
        in.offsets[(size_t) i] = readValue (display[(size_t) i], r) - r;
    }
    in.envelope = juce::jlimit (0.0f, 1.0f, readValue (envelopeValue, 0.0f));
    in.key.shape1 = roundedSetting (rawShape[0], 0, 0, 3);
    in.key.shape2 = roundedSetting (rawShape[1], 0, 0, 3);
    in.key.poles1 = polesOf (rawPoles[0]);
    in.key.poles2 = polesOf (rawPoles[1]);
    in.key.filter2On = readValue (rawFilter2, 0.0f) > 0.5f;
    return in;
}

TwinFilterIcon::CurveSettings TwinFilterIcon::stageSettings (int stage) const noexcept
{
    const auto s = (size_t) stage;
    CurveSettings c;
    // Exponential knob law: 0 gives 19.75 Hz, 0.5 about 625 Hz and 1 gives 19750 Hz. The sum is
    // clamped, so modulation cannot push the cutoff past the knob's ends. Adding the stage to
    // freq1 relies on the enum keeping the two stages adjacent.
    c.cutoffHz = 19.75f * std::pow (1000.0f, juce::jlimit (0.0f, 1.0f, plain[freq1 + s] + offsets[freqOffset1 + s]));
    c.q = std::max (TwinFilterModel::resonanceFromKnob (juce::jlimit (0.0f, 1.0f, plain[res1 + s] + offsets[resOffset1 + s])),
                    0.25f);
    c.shape = stage == 0 ? key.shape1 : key.shape2;
    c.poles = stage == 0 ? key.poles1 : key.poles2;
    // The envelope lies in 0 to 1 and scales the modulation depth: 0.5 with a depth of 6 adds 3
    // dB.
    c.gainDb = plain[gain1 + s] + envelope * plain[levelMod1 + s];
    c.leak = stage == 0 && ! key.filter2On;
    return c;
}

float TwinFilterIcon::curveDb (float f, const CurveSettings& s) noexcept
{
    const float x = f / std::max (s.cutoffHz, 1.0f);
    const int n = juce::jlimit (2, 8, s.poles);
    const int shape = juce::jlimit (0, 3, s.shape);
    // Number of two-pole sections in cascade: 8 poles give 4.
    const int m = n / 2;

    const float peak = 20.0f * std::log10 (std::max (TwinFilterModel::resonanceGain (s.q), 1.0e-6f));
    // Width of the resonance bump in octaves. It grows with the pole count and shrinks as q rises:
    // 2 poles at q 0.72 give 1.0 * 0.55, and the second factor stops at 0.2.
    const float width = (0.85f + 0.075f * (float) n)
                        * juce::jlimit (0.2f, 0.55f, 0.55f - 0.07f * std::log2 (std::max (s.q / 0.72f, 1.0f)));
    const float sectionQ = std::min (TwinFilterModel::stageQ (s.q, m), 3.0f);
    const float denominator = std::sqrt ((1.0f - x * x) * (1.0f - x * x) + (x / sectionQ) * (x / sectionQ));

    float response;
    if (shape == 0 || shape == 2)
    {
        // A high pass is the low pass mirrored about the cutoff, hence the reciprocal. With 2
        // poles, one octave into the stop band gives 1 + 2^4 = 17, or about -12.3 dB, before the
        // Gaussian bump is added.
        const float u = shape == 0 ? x : 1.0f / x;
        const float octaves = std::log2 (x);
        response = -10.0f * std::log10 (1.0f + std::pow (u, 2.0f * (float) n))
                   + peak * std::exp (-octaves * octaves / (2.0f * width * width));
    }
    else if (shape == 1)
    {
        // At the cutoff the ratio is 1, so the band pass peaks at 0 dB there however many sections
        // are multiplied.
        response = 20.0f * (float) m * std::log10 (std::max ((x / sectionQ) / denominator, 1.0e-6f));
    }
    else
    {
        // The numerator reaches zero at the cutoff; the floor keeps the logarithm finite and
        // limits the notch to -120 dB per section.
        response = 20.0f * (float) m * std::log10 (std::max (std::abs (1.0f - x * x) / denominator, 1.0e-6f));
    }

    const float level = shape == 3 ? -0.15f
                                   : TwinFilterModel::resonanceCompensationDb (std::min (s.q, 153.0f)) - 0.35f
                                         + (m >= 2 ? TwinFilterModel::stageCompensationDb (s.q) : 0.0f);
    const float db = response + level + s.gainDb;
    if (s.leak && (shape == 2 || shape == 3))
    {
        // The leak is added to the linear amplitude, not to the decibels, so it fills the stop
        // band up to about -26.9 dB and barely moves the pass band.
        const float g = db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
        return 20.0f * std::log10 (std::max (g + 0.045f, 1.0e-6f));
    }
    return db;
}

void TwinFilterIcon::computeTargets() noexcept
{
    for (int stage = 0; stage < 2; ++stage)
    {
        const auto settings = stageSettings (stage);
        for (int i = 0; i < numPoints; ++i)
            curves.target[(size_t) stage][(size_t) i] = filterCurveY (curveDb (response::pointHz (i), settings));
    }
}

bool TwinFilterIcon::tick (float seconds)
{
    const auto in = readInputs();
    bool changed = false;
    // The new key is adopted at once, so computeTargets below already works with the new shape
    // while the morph hides the jump.
    if (curves.setKey (in.key.packed()))
    {
        key = in.key;
        changed = true;
    }
    const float alphaP = smoothingAlpha (seconds, smoothingMs), alphaM = smoothingAlpha (seconds, modSmoothingMs);
    for (size_t i = 0; i < (size_t) numPlain; ++i)
        changed |= smoothTowards (plain[i], in.plain[i], alphaP, plainEps[i]);
    for (size_t i = 0; i < (size_t) numOffsets; ++i)
        changed |= smoothTowards (offsets[i], in.offsets[i], alphaM, offsetEps[i]);
    changed |= smoothTowards (envelope, in.envelope, alphaM, 0.001f);

    const float fadeTarget = key.filter2On ? 1.0f : 0.0f;
    // Exact comparison works because min and max land precisely on the target. The step is the
    // tick's share of morphMs, and a zero morph time jumps in one step instead of dividing by
    // zero.
    if (filter2Fade != fadeTarget)
    {
        const float step = morphMs <= 0.0f ? 1.0f : seconds * 1000.0f / morphMs;
        filter2Fade = fadeTarget > filter2Fade ? std::min (fadeTarget, filter2Fade + step)
                                               : std::max (fadeTarget, filter2Fade - step);
        changed = true;
    }

    // The early return spares the logarithms and powers of both curves when nothing moves.
    // Otherwise the targets must be refreshed before they are blended.
    if (! curves.advance (seconds, morphMs, changed))
        return false;
    computeTargets();
    curves.blend();
    return true;
}

void TwinFilterIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    drawResponseCurvePair (g, bounds, colour, curves.shown[0].data(), curves.shown[1].data(), filter2Fade);
}
} // namespace lumvar::ui
