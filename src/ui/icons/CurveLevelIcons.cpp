/*
 * Draws a level effect's output against its input as a curve with a moving dot. The shared base
 * samples the subclass's curveDb once per dB into target, eases shown away from the last picture
 * when curveKey changes, and paints shown raised by levelOffset. A subclass binds its parameters
 * and then settles the curves in its constructor. After that, tick moves the parameters, rebuilds
 * the curve if something changed and only then updates the level, so the measured output is
 * compared with this tick's settings.
 */
#include "ui/icons/CurveLevelIcons.h"

#include "core/ParameterIds.h"
#include "effects/classic/Gate.h"
#include "effects/classic/SimpleCompressor.h"

#include <algorithm>
#include <cmath>

namespace lumvar::ui
{
namespace
{
constexpr float paramEps = 0.01f;
constexpr float levelFollowMs = 400.0f;
} // namespace

CurveLevelIcon::CurveLevelIcon (int slot, ModulationEngine& engine) { level.bind (engine, slot); }

juce::String CurveLevelIcon::paramId (int slot, EffectType type, const char* name)
{
    return effectParamPrefix (slot, type) + name;
}

// Calls the virtual curveKey and curveDb, so it must run in the subclass constructor once the
// parameters are bound; during the base constructor those overrides do not exist yet.
void CurveLevelIcon::initCurves()
{
    storedKey = curveKey();
    computeTarget();
    from = shown = target;
}

void CurveLevelIcon::computeTarget()
{
    for (int i = 0; i < numPoints; ++i)
        target[(size_t) i] = curveDb ((float) (i - 60));
}

float CurveLevelIcon::inputX (juce::Rectangle<float> b, float inDb) noexcept
{
    // A 5% margin stays free at both ends: -60 dB lands at 0.05 of the width, 0 dB at about 0.87
    // and +6 dB at 0.95. Levels outside the range stick to the margin.
    return b.getX() + (0.05f + 0.9f * (std::clamp (inDb, -60.0f, 6.0f) + 60.0f) / 66.0f) * b.getWidth();
}

float CurveLevelIcon::outputY (juce::Rectangle<float> b, float outDb) noexcept
{
    return b.getY() + (0.95f - 0.9f * (std::clamp (outDb, -60.0f, 6.0f) + 60.0f) / 66.0f) * b.getHeight();
}

bool CurveLevelIcon::tick (float dt)
{
    const float paramAlpha = smoothingAlpha (dt, smoothingMs);
    const float modAlpha = smoothingAlpha (dt, modSmoothingMs);
    bool changed = updateParams (paramAlpha, modAlpha);

    if (const int key = curveKey(); key != storedKey)
    {
        storedKey = key;
        // Starting from shown, not from the old target, avoids a jump when the key changes again
        // in the middle of a fade.
        from = shown;
        morph = 0.0f;
        changed = true;
    }
    if (morph < 1.0f)
    {
        morph = morphMs <= 0.0f ? 1.0f : std::min (1.0f, morph + dt * 1000.0f / morphMs);
        changed = true;
    }
    if (changed)
    {
        computeTarget();
        // Raised-cosine easing: at a quarter of the fade r is about 0.15, at half 0.5. Once morph
        // is 1, shown follows target directly.
        const float r = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * morph);
        for (size_t i = 0; i < (size_t) numPoints; ++i)
            shown[i] = from[i] + (target[i] - from[i]) * r;
    }

    changed |= level.update (dt, modAlpha);

    if (followsLevel() && level.activity > 0.5f && level.inDb > -50.0f)
    {
        // At -20 dB in, with the curve at -10 dB and -7 dB measured, the offset heads for +3 dB.
        // NaN passes through clamp, hence the isfinite test. Within 0.05 dB the offset rests and
        // asks for no repaint.
        const float t = std::clamp (level.outDb - curveDb (level.inDb), -24.0f, 24.0f);
        if (std::isfinite (t) && std::abs (t - levelOffset) > 0.05f)
        {
            levelOffset += (t - levelOffset) * smoothingAlpha (dt, levelFollowMs);
            changed = true;
        }
    }
    return changed;
}

void CurveLevelIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float s = iconStrokeWidth (b.getHeight());
    strokeIconLine (g, { b.getX() + 0.05f * b.getWidth(), b.getY() + 0.95f * b.getHeight() },
                    { b.getX() + 0.95f * b.getWidth(), b.getY() + 0.05f * b.getHeight() }, alphaTimes (c, 0.2f), 0.6f * s);

    std::array<juce::Point<float>, numPoints> points;
    juce::Path curve;
    for (int i = 0; i < numPoints; ++i)
    {
        points[(size_t) i] = { inputX (b, (float) (i - 60)), outputY (b, shown[(size_t) i] + levelOffset) };
        if (i == 0)
            curve.startNewSubPath (points[0]);
        else
            curve.lineTo (points[(size_t) i]);
    }
    fillUnderCurve (g, curve, b, c);
    strokeIconPath (g, curve, c, s);

    if (level.activity > 0.0f)
    {
        // u counts in curve points: -20.5 dB gives 39.5, halfway between points 39 and 40. Capping
        // k at 65 keeps k + 1 inside the array at +6 dB. The points already include levelOffset,
        // so the dot sits on the drawn line.
        const float u = std::clamp ((level.inDb + 60.0f) / 66.0f, 0.0f, 1.0f) * 66.0f;
        const int k = std::min ((int) std::floor (u), numPoints - 2);
        const auto centre = points[(size_t) k] + (points[(size_t) k + 1] - points[(size_t) k]) * (u - (float) k);
        const float d = 2.6f * s;
        g.setColour (alphaTimes (c, level.activity));
        g.fillEllipse (centre.x - d / 2.0f, centre.y - d / 2.0f, d, d);
    }
}

//==============================================================================
CompIcon::CompIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : CurveLevelIcon (slot, engine)
{
    threshold.bindPlain (effects, engine, paramId (slot, pid::comp, "threshold"));
    ratio.bindPlain (effects, engine, paramId (slot, pid::comp, "ratio"));
    makeup.bindPlain (effects, engine, paramId (slot, pid::comp, "makeup"));
    initCurves();
}

float CompIcon::curveDb (float x) const
{
    // A hard knee: with threshold -20, ratio 4 and makeup 6, an input of -8 dB gives -20 + 12 / 4
    // + 6 = -11 dB.
    const float t = threshold.value(), m = makeup.value();
    return x > t ? t + (x - t) / std::max (ratio.value(), 1.0f) + m : x + m;
}

bool CompIcon::updateParams (float pa, float ma)
{
    // Joined with |= and not ||, so that a change in one parameter does not stop the next from
    // being updated.
    bool changed = threshold.updatePlain (pa, ma, paramEps);
    changed |= ratio.updatePlain (pa, ma, paramEps);
    changed |= makeup.updatePlain (pa, ma, paramEps);
    return changed;
}

//==============================================================================
CompressIcon::CompressIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : CurveLevelIcon (slot, engine)
{
    amount.bindPlain (effects, engine, paramId (slot, pid::compress, "amount"));
    output.bindPlain (effects, engine, paramId (slot, pid::compress, "output"));
    initCurves();
}

float CompressIcon::curveDb (float x) const
{
    const float a = amount.value();
    // Half of the gain change at 0 dB is given back as makeup: if that change is -12 dB, a 0 dB
    // input comes out at -6 dB plus output.
    return x + SimpleCompressor::gainReductionDb (x, a) - 0.5f * SimpleCompressor::gainReductionDb (0.0f, a) + output.value();
}

bool CompressIcon::updateParams (float pa, float ma)
{
    bool changed = amount.updatePlain (pa, ma, paramEps);
    changed |= output.updatePlain (pa, ma, paramEps);
    return changed;
}

//==============================================================================
GateIcon::GateIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : CurveLevelIcon (slot, engine)
{
    threshold.bindPlain (effects, engine, paramId (slot, pid::gate, "threshold"));
    range.bindPlain (effects, engine, paramId (slot, pid::gate, "range"));
    initCurves();
}

float GateIcon::curveDb (float x) const
{
    // Below the opening level the line is shifted by range. With one point per dB, the step is
    // drawn as a steep slope one dB wide.
    return x >= Gate::openThresholdDb (threshold.value()) ? x : x + range.value();
}

bool GateIcon::updateParams (float pa, float ma)
{
    bool changed = threshold.updatePlain (pa, ma, paramEps);
    changed |= range.updatePlain (pa, ma, paramEps);
    return changed;
}

//==============================================================================
LimiterIcon::LimiterIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : CurveLevelIcon (slot, engine)
{
    input.bindPlain (effects, engine, paramId (slot, pid::limiter, "input"));
    ceiling.bindPlain (effects, engine, paramId (slot, pid::limiter, "ceiling"));
    initCurves();
}

// Input gain comes before the ceiling: with input 6 and ceiling -1, -10 dB becomes -4 dB, while -3
// dB is held at -1 dB.
float LimiterIcon::curveDb (float x) const { return std::min (ceiling.value(), x + input.value()); }

bool LimiterIcon::updateParams (float pa, float ma)
{
    bool changed = input.updatePlain (pa, ma, paramEps);
    changed |= ceiling.updatePlain (pa, ma, paramEps);
    return changed;
}

//==============================================================================
LoudnessIcon::LoudnessIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : CurveLevelIcon (slot, engine)
{
    amount.bindPlain (effects, engine, paramId (slot, pid::loudness, "amount"));
    mode = rawParameter (effects, paramId (slot, pid::loudness, "mode"));
    initCurves();
}

int LoudnessIcon::curveKey() const
{
    const float m = readValue (mode, 0.0f);
    // The result indexes ratios in curveDb, so it must stay within 0..3. The m > 0 test also sends
    // NaN to 0 before it can reach lround.
    return m > 0.0f ? std::clamp ((int) std::lround (m), 0, 3) : 0;
}

float LoudnessIcon::curveDb (float x) const
{
    // The compressor stage per mode: Squash, Maximizer, Multiband, Overkill.
    static constexpr float ratios[] = { 3.0f, 12.0f, 2.5f, 20.0f };
    const float c = std::clamp (amount.value(), 0.0f, 100.0f);
    const float threshold = -0.36f * c;
    const float k = 1.0f - 1.0f / std::max (ratios[curveKey()], 1.0f);
    const float d = x - threshold;
    float y = x + 0.18f * c;
    // A knee 6 dB wide: the square term is 0 at d = -3 and 3k at d = 3, where it meets the
    // straight part with the same slope. At amount 50 and ratio 3 the threshold is -18 dB and the
    // gain 9 dB, so -6 dB in gives -6 + 9 - 8 = -5 dB.
    if (d >= 3.0f)
        y -= k * d;
    else if (d > -3.0f)
        y -= k * (d + 3.0f) * (d + 3.0f) / 12.0f;
    return y;
}

bool LoudnessIcon::updateParams (float pa, float ma) { return amount.updatePlain (pa, ma, paramEps); }
} // namespace lumvar::ui
