/*
 * Draws a filter's response as a left and a right curve, using a closed formula with a few
 * constants per filter type instead of a real filter design. On tick, read gathers clamped inputs,
 * which are smoothed as a shared cutoff in octaves, a resonance and two channel offsets. When the
 * morph reports a change, recompute fills both target curves and blend updates the ones paint
 * draws.
 */
#include "ui/icons/FilterIcon.h"

#include "core/ParameterIds.h"

#include <cmath>

namespace lumvar::ui
{
FilterIcon::Model FilterIcon::modelFor (int t) noexcept
{
    switch (t)
    {
        case pid::filterladder: return { 0.6f, 23.9f, 0.9f, 6.0f };
        case pid::filterdiode: return { 0.9f, 23.9f, 1.35f, 3.0f };
        case pid::filtersk: return { 1.0f, 18.0f, 0.7f, 0.0f };
        case pid::filter101: return { 1.2f, 23.9f, 1.05f, 1.5f };
        default: return { 4.0f, 23.9f, 1.15f, 0.0f }; // the clean filter
    }
}

float FilterIcon::responseDb (const Model& m, float f, float fc, float resonance, int mode, int poles) noexcept
{
    const float x = f / std::max (fc, 1.0f);
    const float r = std::clamp (resonance, 0.0f, 1.0f);
    const float n = (float) poles;
    float shape;
    if (mode == 2)
    {
        // Each side gets half the poles, so 4 poles fall at 12 dB per octave both ways.
        // Subtracting twice log10 of 2 puts the peak at exactly 0 dB when x is 1.
        const float b = 2.0f * m.k * std::max (n / 2.0f, 1.0f);
        shape = -(10.0f / m.k) * (std::log10 (1.0f + std::pow (x, -b)) + std::log10 (1.0f + std::pow (x, b)) - 2.0f * std::log10 (2.0f));
    }
    else
    {
        // Inverting x mirrors the low-pass into a high-pass. Far past the cutoff the slope is
        // about 6 dB per octave per pole whatever k is; k only shapes the knee, which sits 3 / k
        // dB down at the cutoff.
        const float u = mode == 1 ? 1.0f / x : x;
        shape = -(10.0f / m.k) * std::log10 (1.0f + std::pow (u, 2.0f * n * m.k));
    }
    // The resonance peak is a bell curve over octaves whose width halves as resonance goes from 0
    // to 1. Loss lowers the whole curve, so at full resonance a bump of 20 and a loss of 6 leave
    // the cutoff 14 dB up.
    const float s = (0.7f - 0.35f * r) / m.narrowing;
    const float octaves = std::log2 (x);
    const float bump = r * m.bump * std::exp (-(octaves * octaves) / (2.0f * s * s));
    return shape + bump - r * m.loss;
}

FilterIcon::FilterIcon (int t, int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine) : type (t)
{
    const auto prefix = effectParamPrefix (slot, (EffectType) t);
    cutoffShown = displayParameter (engine, prefix + "cutoff");
    resonanceShown = displayParameter (engine, prefix + "resonance");
    modeRaw = rawParameter (effects, prefix + "mode");
    slopeRaw = rawParameter (effects, prefix + "slope");
    stereo = stereoParameter (engine, prefix + "cutoff");

    const auto in = read();
    baseLog2Cutoff = std::log2 (in.cutoff);
    resonance = in.resonance;
    mode = in.mode;
    poles = in.poles;
    leftOffset = in.left;
    rightOffset = in.right;
    // The rule tick uses, so the second curve does not drop in on the first frame.
    splitVisibility = visibilityFor (leftOffset, rightOffset);
    morph.key = keyOf (mode, poles);
    recompute();
    morph.settle();
}

FilterIcon::Inputs FilterIcon::read() const noexcept
{
    const auto finiteOr = [] (float v, float fallback) { return std::isfinite (v) ? v : fallback; };
    Inputs in {};
    // The finite check comes first because clamp would let a NaN through.
    in.cutoff = std::clamp (finiteOr (readValue (cutoffShown, 1200.0f), 1200.0f), 20.0f, 20000.0f);
    in.resonance = std::clamp (finiteOr (readValue (resonanceShown, 0.0f), 0.0f), 0.0f, 1.0f);
    in.mode = modeRaw != nullptr ? std::clamp ((int) std::lround (finiteOr (readValue (modeRaw, 0.0f), 0.0f)), 0, 2) : 0;
    // Slope settings 0 to 3 become 2, 4, 6 and 8 poles.
    in.poles = slopeRaw != nullptr ? 2 + 2 * std::clamp ((int) std::lround (finiteOr (readValue (slopeRaw, 0.0f), 0.0f)), 0, 3) : 2;
    in.left = in.right = 0.0f;
    if (stereo != nullptr)
    {
        const float l = std::log2 (std::clamp (finiteOr ((*stereo)[0].load (std::memory_order_relaxed), in.cutoff), 20.0f, 20000.0f));
        const float r = std::log2 (std::clamp (finiteOr ((*stereo)[1].load (std::memory_order_relaxed), in.cutoff), 20.0f, 20000.0f));
        // Offsets are taken about the channels' midpoint in octaves: 500 Hz and 2000 Hz give -1
        // and +1. They are later added to the smoothed cutoff, not to this midpoint.
        const float m = 0.5f * (l + r);
        in.left = l - m;
        in.right = r - m;
    }
    return in;
}

float FilterIcon::visibilityFor (float left, float right) noexcept
{
    // Channels up to 0.02 octave apart show no split; it then fades in, half visible at 0.045 and
    // full at 0.07.
    return std::clamp ((std::abs (right - left) - 0.02f) / 0.05f, 0.0f, 1.0f);
}

bool FilterIcon::tick (float dt)
{
    const auto in = read();
    mode = in.mode;
    poles = in.poles;
    const bool keyChanged = morph.setKey (keyOf (mode, poles));

    const float pa = smoothingAlpha (dt, smoothingMs), ma = smoothingAlpha (dt, modSmoothingMs);
    bool moved = smoothTowards (baseLog2Cutoff, std::log2 (in.cutoff), pa, 0.002f);
    moved |= smoothTowards (resonance, in.resonance, pa, 0.001f);
    moved |= smoothTowards (leftOffset, in.left, ma, 0.002f);
    moved |= smoothTowards (rightOffset, in.right, ma, 0.002f);
    const float visibility = visibilityFor (leftOffset, rightOffset);
    // Smaller changes are still stored below, but do not ask for a repaint by themselves.
    if (std::abs (visibility - splitVisibility) > 0.001f)
        moved = true;
    if (visibility != splitVisibility)
        splitVisibility = visibility;

    if (! morph.advance (dt, morphMs, keyChanged || moved))
        return false;
    recompute();
    morph.blend();
    return true;
}

void FilterIcon::recompute()
{
    const auto model = modelFor (type);
    const float offsets[] = { leftOffset, rightOffset };
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const float fc = std::clamp (std::exp2 (baseLog2Cutoff + offsets[ch]), 20.0f, 20000.0f);
        // Targets hold plotted heights, not decibels, so a change of mode or slope is blended in
        // picture space.
        for (int i = 0; i < response::numPoints; ++i)
            morph.target[ch][(size_t) i] = filterCurveY (responseDb (model, response::hzAtX (response::pointX (i)), fc,
                                                                     resonance, mode, poles));
    }
}

void FilterIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    drawResponseCurvePair (g, b, c, morph.shown[0].data(), morph.shown[1].data(), splitVisibility);
}
} // namespace lumvar::ui
