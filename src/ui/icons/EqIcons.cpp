/*
 * Turns equaliser settings into response curves in decibels and keeps them moving smoothly. Each
 * constructor binds its settings and computes a curve at once, so the first paint has something to
 * draw. After that, tick smooths the settings and recomputes only when something moved, and paint
 * just draws the stored result. The four-band icon sums biquad sections, the single-band icon
 * evaluates its filter's transfer function directly, and the tone icon passes its curve through a
 * morph that fades between switch positions.
 */
#include "ui/icons/EqIcons.h"

#include "core/ParameterIds.h"
#include "effects/character/ToneEqEffect.h"
#include "effects/classic/SingleBandEQ.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>

namespace lumvar::ui
{
namespace
{
constexpr float frequencyEps = 0.002f;
constexpr float gainEps = 0.01f;
constexpr float qEps = 0.001f;

bool switchedOn (const std::atomic<float>* p) noexcept { return readValue (p, 0.0f) > 0.5f; }
} // namespace

void EqSetting::bind (juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine, const juce::String& id,
                      float fallback, bool isFrequency)
{
    raw = rawParameter (tree, id);
    display = displayParameter (engine, id);
    // domain reads this flag, so it must be set before the first conversion below.
    frequency = isFrequency;
    float r = readValue (raw, fallback);
    if (! std::isfinite (r))
        r = fallback;
    base = domain (r);
    const float d = readValue (display, r);
    // The offset starts at its full size, so value() opens on the displayed setting: a raw 1000 Hz
    // shown as 2000 Hz gives an offset of one octave.
    offset = std::isfinite (d) ? domain (d) - base : 0.0f;
}

bool EqSetting::update (float paramAlpha, float modAlpha, float eps) noexcept
{
    // Without a raw parameter the base serves as its own target and so stays put. It goes back to
    // Hz first because domain takes the logarithm again.
    const float current = frequency ? std::exp2 (base) : base;
    const float r = raw != nullptr ? raw->load (std::memory_order_relaxed) : current;
    const float t = domain (r);
    bool changed = smoothTowards (base, t, paramAlpha, eps);
    // The offset is measured from the target t, not from the smoothed base, so modulation follows
    // at its own rate while the knob is still gliding. A t that is not finite leaves the offset
    // alone.
    if (std::isfinite (t))
        changed |= smoothTowards (offset, domain (readValue (display, r)) - t, modAlpha, eps);
    return changed;
}

//==============================================================================
EqIcon::EqIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = effectParamPrefix (slot, pid::eq);
    for (size_t b = 0; b < bands.size(); ++b)
    {
        const auto band = prefix + "band" + juce::String ((int) b) + ".";
        auto& s = bands[b];
        s.freq.bind (effects, engine, band + "freq", 1000.0f, true);
        s.gain.bind (effects, engine, band + "gain", 0.0f, false);
        s.q.bind (effects, engine, band + "q", 0.707f, false);
        s.enabled = rawParameter (effects, band + "enabled");
        // A missing switch counts as on. The ramp starts at its end value, so bands do not fade in
        // when the icon is created.
        s.ramp = s.enabled == nullptr || switchedOn (s.enabled) ? 1.0f : 0.0f;
    }
    recompute();
}

bool EqIcon::tick (float dt)
{
    const float pa = smoothingAlpha (dt, smoothingMs), ma = smoothingAlpha (dt, modSmoothingMs);
    const float step = morphMs <= 0.0f ? 1.0f : dt * 1000.0f / morphMs;
    bool moved = false;
    for (auto& b : bands)
    {
        moved |= b.freq.update (pa, ma, frequencyEps);
        moved |= b.gain.update (pa, ma, gainEps);
        moved |= b.q.update (pa, ma, qEps);
        const float target = b.enabled == nullptr || switchedOn (b.enabled) ? 1.0f : 0.0f;
        if (b.ramp != target)
        {
            // The ramp is linear and takes morphMs from end to end. Clamping the step to the
            // target makes it land exactly, which the inequality test above needs in order to
            // stop.
            b.ramp = target > b.ramp ? std::min (target, b.ramp + step) : std::max (target, b.ramp - step);
            moved = true;
        }
    }
    if (moved)
        recompute();
    return moved;
}

void EqIcon::recompute()
{
    std::array<std::array<float, 5>, 4> sections {};
    std::array<bool, 4> active {};
    std::array<float, 4> freqs {};
    for (size_t b = 0; b < bands.size(); ++b)
    {
        const auto& s = bands[b];
        // Stored before inactive bands are skipped, because the handles below need the frequency
        // of each band.
        freqs[b] = s.freq.value();
        // Scaling the decibels by the ramp lets a switched-off band sink to flat: 12 dB at ramp
        // 0.5 is drawn as 6 dB.
        const float gain = std::clamp (s.gain.value(), -18.0f, 18.0f) * s.ramp;
        const float q = std::clamp (s.q.value(), 0.1f, 10.0f);
        active[b] = std::abs (gain) > 0.001f;
        if (! active[b])
            continue;
        using C = juce::dsp::IIR::ArrayCoefficients<float>;
        // Base and offset are smoothed at different rates, so their sum can briefly leave the
        // range each target was clamped to; the filter design needs a bounded frequency.
        const float f = std::clamp (freqs[b], 20.0f, 23952.0f);
        const float factor = gain <= -100.0f ? 0.0f : juce::Decibels::decibelsToGain (gain, -1000.0f);
        const auto c = b == 0   ? C::makeLowShelf (response::designRate, f, q, factor)
                       : b == 3 ? C::makeHighShelf (response::designRate, f, q, factor)
                                : C::makePeakFilter (response::designRate, f, q, factor);
        // JUCE returns b0, b1, b2, a0, a1, a2. Dividing by a0 leaves the five normalised values
        // that are passed to biquadMagnitudeDb.
        for (size_t k = 0; k < 3; ++k)
            sections[b][k] = c[k] / c[3];
        sections[b][3] = c[4] / c[3];
        sections[b][4] = c[5] / c[3];
    }
    for (int i = 0; i < response::numPoints; ++i)
    {
        float sum = 0.0f;
        for (size_t b = 0; b < bands.size(); ++b)
            if (active[b])
                sum += biquadMagnitudeDb (sections[b].data(), response::pointHz (i));
        curve[(size_t) i] = sum;
    }
    const float lo = std::log2 (20.0f), hi = std::log2 (20000.0f);
    for (size_t b = 0; b < bands.size(); ++b)
    {
        auto& h = handles[b];
        h.position = std::clamp ((std::log2 (std::clamp (freqs[b], 20.0f, 20000.0f)) - lo) / (hi - lo), 0.0f, 1.0f);
        // The handle sits on the summed curve, not at its own band's gain. A band at 1000 Hz has
        // position 0.566, so u is 54.37 and the level lies 0.37 of the way from point 54 to 55. At
        // position 1, capping k at 95 makes the fraction 1 and reads point 96 without going past
        // it.
        const float u = h.position * 96.0f;
        const int k = std::min ((int) std::floor (u), 95);
        h.level = curve[(size_t) k] + (curve[(size_t) k + 1] - curve[(size_t) k]) * (u - (float) k);
        h.alpha = bands[b].ramp;
    }
}

void EqIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    drawResponseCurve (g, b, c, curve.data(), eqCurveY);
    if (b.getHeight() <= 80.0f)
        return;
    for (const auto& h : handles)
    {
        if (h.alpha <= 0.01f)
            continue;
        const float cx = b.getX() + b.getWidth() * (0.05f + 0.9f * h.position);
        const float cy = b.getY() + b.getHeight() * eqCurveY (h.level);
        // The cast selects the 0..255 overload of withAlpha; a float would be taken as 0..1.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (255.0f * 0.75f * h.alpha)));
        g.fillEllipse (cx - 5.0f, cy - 5.0f, 10.0f, 10.0f);
        g.setColour (alphaTimes (c, h.alpha));
        g.fillEllipse (cx - 3.5f, cy - 3.5f, 7.0f, 7.0f);
    }
}

//==============================================================================
SingleBandIcon::SingleBandIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine, int band)
    : mode (std::clamp (band, 0, 2))
{
    // mode was clamped to 0..2 before this lookup. The same number goes to designCoefficients, so
    // the order here must match the shapes it expects.
    static constexpr EffectType types[] = { pid::lowshelf, pid::bell, pid::highshelf };
    const auto prefix = effectParamPrefix (slot, types[mode]);
    freq.bind (effects, engine, prefix + "freq", 1000.0f, true);
    gain.bind (effects, engine, prefix + "gain", 0.0f, false);
    q.bind (effects, engine, prefix + "q", 0.707f, false);
    recompute();
}

bool SingleBandIcon::tick (float dt)
{
    const float pa = smoothingAlpha (dt, smoothingMs), ma = smoothingAlpha (dt, modSmoothingMs);
    bool moved = freq.update (pa, ma, frequencyEps);
    moved |= gain.update (pa, ma, gainEps);
    moved |= q.update (pa, ma, qEps);
    if (moved)
        recompute();
    return moved;
}

void SingleBandIcon::recompute()
{
    const auto c = SingleBandEQ::designCoefficients (mode, response::designRate, freq.value(),
                                                     std::clamp (gain.value(), -40.0f, 40.0f), std::max (q.value(), 0.05f));
    const std::complex<double> j (0.0, 1.0);
    for (int i = 0; i < response::numPoints; ++i)
    {
        // w is the frequency warped by the bilinear transform, relative to the filter's g. The cap
        // at 23520 Hz bounds the tangent's argument. In the state-variable response below, w near
        // 0 leaves m0 + m2 and a very large w leaves m0.
        const double w = std::tan (juce::MathConstants<double>::pi * std::min (response::pointHz (i), 23520.0f)
                                   / response::designRate) / c.g;
        const auto h = (double) c.m0 + ((double) c.m2 + j * (double) c.m1 * w) / (1.0 - w * w + j * c.k * w);
        // norm is the squared magnitude, hence 10 and not 20; the floor stops a perfect null at
        // -240 dB instead of taking the logarithm of zero.
        curve[(size_t) i] = (float) (10.0 * std::log10 (std::max (std::norm (h), 1e-24)));
    }
}

void SingleBandIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    drawResponseCurve (g, b, c, curve.data(), singleBandCurveY);
}

//==============================================================================
ToneEqIcon::ToneEqIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "toneeq.";
    modeRaw = rawParameter (effects, prefix + "mode");
    lowHardRaw = rawParameter (effects, prefix + "lowHard");
    highHardRaw = rawParameter (effects, prefix + "highHard");
    tone.bind (effects, engine, prefix + "tone", 0.0f, false);
    lowCut.bind (effects, engine, prefix + "lowCut", 20.0f, true);
    highCut.bind (effects, engine, prefix + "highCut", 20000.0f, true);
    // recompute takes the switches from the key, not from the parameters, so the key comes first;
    // settle follows once the target curve is filled.
    morph.key = discreteKey();
    recompute();
    morph.settle();
}

int ToneEqIcon::discreteKey() const noexcept
{
    return (switchedOn (modeRaw) ? 1 : 0) | (switchedOn (lowHardRaw) ? 2 : 0) | (switchedOn (highHardRaw) ? 4 : 0);
}

bool ToneEqIcon::tick (float dt)
{
    bool changed = morph.setKey (discreteKey());
    const float pa = smoothingAlpha (dt, smoothingMs), ma = smoothingAlpha (dt, modSmoothingMs);
    bool moved = tone.update (pa, ma, gainEps);
    moved |= lowCut.update (pa, ma, frequencyEps);
    moved |= highCut.update (pa, ma, frequencyEps);
    if (! morph.advance (dt, morphMs, changed || moved))
        return false;
    recompute();
    return true;
}

void ToneEqIcon::recompute()
{
    const int key = morph.key;
    const auto d = ToneEqEffect::design (response::designRate, std::clamp (tone.value(), -12.0f, 12.0f), (key & 1) != 0,
                                         lowCut.value(), (key & 2) != 0, highCut.value(), (key & 4) != 0);
    auto& target = morph.target[0];
    for (int i = 0; i < response::numPoints; ++i)
    {
        const double f = response::pointHz (i);
        float sum = 0.0f;
        if (d.lowCutOn)
            sum += biquadMagnitudeDb (d.lowCut.data(), f);
        // A hard high cut counts its section twice, as two equal filters in series would: -12 dB
        // becomes -24 dB. The low cut's hard switch acts only through the design call above.
        if (d.highCutOn)
            sum += biquadMagnitudeDb (d.highCut.data(), f) * (d.highCutHard ? 2.0f : 1.0f);
        if (d.toneOn)
            sum += biquadMagnitudeDb (d.lowShelf.data(), f) + biquadMagnitudeDb (d.highShelf.data(), f)
                   + biquadMagnitudeDb (d.bell.data(), f);
        target[(size_t) i] = sum;
    }
    morph.blend (-40.0f);
}

void ToneEqIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    drawResponseCurve (g, b, c, morph.shown[0].data(), toneEqCurveY);
}
} // namespace lumvar::ui
