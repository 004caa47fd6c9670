/*
 * Draws one period of a folded sine as an animated icon. On each tick the parameter and modulation
 * values are read as one snapshot, the icon's own copies glide towards it, and the curve is
 * recomputed into the target buffer and blended into the shown one, which paint draws. Modulation
 * is held as an offset from the parameter value, so the two can glide at different speeds and are
 * added only when the curve is built.
 */
#include "ui/icons/WavefolderIcon.h"

#include "core/ParameterIds.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/PictureSettings.h"

#include <cmath>

namespace lumvar::ui
{
void computeFoldCurve (float out[257], bool sine, float fold, float bias)
{
    // The effect folds with 1 + 11 x fold; the picture eases the top so the folds stay readable.
    float g = 1.0f + 11.0f * juce::jlimit (0.0f, 1.0f, fold);
    // Above 5 the slope drops to 2/7: fold 1 gives a raw gain of 12, shown as 5 + 7 x 2/7 = 7.
    if (g > 5.0f)
        g = 5.0f + (g - 5.0f) * 2.0f / 7.0f;
    const float b = juce::jlimit (-1.0f, 1.0f, bias);

    const auto& table = periodSineTable();
    float mean = 0.0f;
    for (int k = 0; k < 256; ++k)
    {
        const float s = table[(size_t) k];
        float y;
        if (sine)
        {
            y = std::sin (g * s + b);
        }
        else
        {
            // A triangle wave of period 4 in g x s + b: an input of 1 gives 1, 2 folds back to 0
            // and 3 reaches -1.
            const float u = g * s + b - 1.0f;
            y = std::abs (u - 4.0f * std::floor (u / 4.0f) - 2.0f) - 1.0f;
        }
        out[k] = y;
        mean += y;
    }
    mean /= 256.0f;
    // The small floor keeps a flat curve from dividing by zero.
    float peak = 1.0e-6f;
    for (int k = 0; k < 256; ++k)
    {
        out[k] -= mean;
        peak = std::max (peak, std::abs (out[k]));
    }
    for (int k = 0; k < 256; ++k)
        out[k] /= peak;
    out[256] = out[0];
}

WavefolderIcon::WavefolderIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "wavefolder.";
    rawFold = rawParameter (effects, prefix + "fold");
    rawBias = rawParameter (effects, prefix + "bias");
    rawShape = rawParameter (effects, prefix + "shape");
    modFold = displayParameter (engine, prefix + "fold");
    modBias = displayParameter (engine, prefix + "bias");

    // Starts at the current values instead of gliding there from the member defaults.
    const auto in = readInputs();
    fold = in.fold;
    bias = in.bias;
    foldModulation = in.foldModulation;
    biasModulation = in.biasModulation;
    sine = in.sine;
    rebuildCurve();
    periodCurve.settle();
}

WavefolderIcon::Inputs WavefolderIcon::readInputs() const noexcept
{
    Inputs in;
    in.fold = readValue (rawFold, fold);
    in.bias = readValue (rawBias, bias);
    in.foldModulation = readValue (modFold, in.fold) - in.fold;
    in.biasModulation = readValue (modBias, in.bias) - in.bias;
    in.sine = readValue (rawShape, 1.0f) > 0.5f ? 1 : 0;
    return in;
}

void WavefolderIcon::rebuildCurve() noexcept
{
    computeFoldCurve (periodCurve.target.data(), sine != 0, fold + foldModulation, bias + biasModulation);
}

bool WavefolderIcon::tick (float seconds)
{
    const auto in = readInputs();
    bool changed = false;
    if (in.sine != sine)
    {
        sine = in.sine;
        periodCurve.restart();
        changed = true;
    }
    const float alphaP = smoothingAlpha (seconds, smoothingMs), alphaM = smoothingAlpha (seconds, modSmoothingMs);
    // With |= each of the four values takes its step; a short-circuiting || would hold back the
    // rest once one had changed.
    changed |= smoothTowards (fold, in.fold, alphaP, 0.001f);
    changed |= smoothTowards (bias, in.bias, alphaP, 0.001f);
    changed |= smoothTowards (foldModulation, in.foldModulation, alphaM, 0.001f);
    changed |= smoothTowards (biasModulation, in.biasModulation, alphaM, 0.001f);
    if (! periodCurve.advance (seconds, morphMs, changed))
        return false;
    rebuildCurve();
    periodCurve.blend();
    return true;
}

void WavefolderIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    paintPeriodCurve (g, bounds, colour, periodCurve.shown.data());
}
} // namespace lumvar::ui
