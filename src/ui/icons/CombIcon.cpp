/*
 * Draws a comb filter's level over a linear frequency axis for two channels, the second tuned
 * higher by the spread. Each tick reads the parameters, eases them and, when something changed,
 * recomputes tables of curve heights that paint only has to turn into paths. A polarity change
 * cannot be eased as a number, so the old and new tables are kept side by side and cross-faded.
 * Teeth too close together to draw give way to a shaded band between the peak and trough
 * envelopes.
 */
#include "ui/icons/CombIcon.h"

#include "core/ParameterIds.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/PictureSettings.h"

#include <cmath>
#include <complex>

namespace lumvar::ui
{
namespace
{
// The curves are worked out for this fixed rate, so the picture does not depend on the device's.
constexpr double designRate = 48000.0;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
// The order matters: valueEps and isLogValue use the same indices, and only the first numModulated
// names get a modulated value.
const char* const valueNames[] = { "frequency", "feedback", "damping", "spread", "ff", "tilt", "loopLowCut" };
// Thresholds are in the units being smoothed: octaves for frequency and damping, which are held as
// log2, and Hz for loopLowCut.
constexpr float valueEps[] = { 0.002f, 0.0005f, 0.005f, 0.001f, 0.001f, 0.005f, 0.5f };

float combY (float db) { return juce::jlimit (0.05f, 0.95f, 0.12f + (14.0f - db) * 0.01537037f); }
float toDb (float gain) { return 20.0f * std::log10 (std::max (gain, 1.0e-9f)); }
bool isLogValue (int i) { return i == 0 || i == 2; }
} // namespace

float combLoopGain (float f, const CombCurveParams& p) noexcept
{
    // The damping low-pass fades out as its corner nears 20 kHz.
    const float pole = std::exp (-twoPi * p.fd / (float) designRate) * juce::jlimit (0.0f, 1.0f, (20000.0f - p.fd) / 4000.0f);
    const float w = twoPi * f / (float) designRate;
    // This is the magnitude of a one-pole low-pass, scaled to 1 at 0 Hz. With fd at 20 kHz the
    // pole is 0 and the filter passes all frequencies unchanged.
    const float re = 1.0f - pole * std::cos (w), im = pole * std::sin (w);
    float l = (1.0f - pole) / std::sqrt (re * re + im * im);
    if (p.tilt > 0.01f)
    {
        // Tilt is a loss in dB per octave above 225 Hz: a tilt of 3 takes 6 dB off at 900 Hz and
        // nothing below 225 Hz.
        const float db = -p.tilt * std::max (std::log2 (f / 225.0f), 0.0f);
        l *= db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
    }
    if (p.fl > 0.5f)
    {
        const float x = f / p.fl;
        // Second-order high-pass magnitude, 0.707 at f = fl. The test above also keeps the
        // division away from a zero corner.
        l *= x * x / std::sqrt (1.0f + x * x * x * x);
    }
    return l;
}

float combNormaliser (const CombCurveParams& p, float feedback) noexcept
{
    if (! p.normalise)
        return 1.0f;
    // The lowest resonance is at f0 with positive polarity and at half of it with negative, where
    // the half-turn delay and the inverted sign cancel out.
    const float f1 = p.positive ? p.f0 : 0.5f * p.f0;
    const float m = std::min (combLoopGain (f1, p) * feedback, 0.999f);
    // Lowers the whole curve as the loop gets more resonant: m = 0 gives 1, m = 0.8 gives about
    // 0.35, or -9 dB. The cap on m keeps both roots above zero.
    return std::pow (1.0f - m * m, 0.25f) * std::sqrt (1.0f - m);
}

float combResponseDb (float f, const CombCurveParams& p) noexcept
{
    const float l = combLoopGain (f, p);
    const float a = p.a * l;
    // The tooth shape is taken at no more than 0.8 feedback, which limits how narrow the teeth
    // get. t is the place between trough and peak there, and the end of the function maps it onto
    // the levels of the real feedback. Up to 0.8 both sets agree and the curve is exact.
    const float g8 = std::min (p.g, 0.8f);
    const float n8 = combNormaliser (p, g8);
    const float trough8 = toDb (std::abs (1.0f - a) * n8 / (1.0f + g8 * l));
    const float peak8 = toDb ((1.0f + a) * n8 / std::max (1.0f - g8 * l, 1.0e-4f));
    const float range = peak8 - trough8;

    float t = 0.0f;
    // With neither feedforward nor feedback there are no teeth and the range is 0; t stays 0 and
    // the line is flat.
    if (range > 0.0001f)
    {
        const float phi = twoPi * f / std::max (p.f0, 1.0f);
        const std::complex<float> delay = std::polar (1.0f, -phi);
        const float sign = p.positive ? 1.0f : -1.0f;
        // The phase makes one turn per f0. With positive polarity numerator and denominator peak
        // together; with negative they oppose each other, so t can stay short of both ends.
        const float numerator = n8 * std::abs (1.0f + a * delay);
        const float denominator = std::abs (1.0f - sign * g8 * l * delay);
        t = (toDb (numerator / denominator) - trough8) / range;
    }
    const float n = combNormaliser (p, p.g);
    const float trough = toDb (std::abs (1.0f - a) * n / (1.0f + p.g * l));
    const float peak = toDb ((1.0f + a) * n / std::max (1.0f - p.g * l, 1.0e-4f));
    return trough + (peak - trough) * t;
}

void CombIcon::computeCurveSet (CurveSet& set, const CombCurveParams& p, float spanHz) noexcept
{
    const float s = std::max (spanHz, 100.0f);
    // The first point would be 0 Hz and is evaluated at 1 Hz instead.
    for (int i = 0; i < 385; ++i)
        set.fine[(size_t) i] = combY (combResponseDb (std::max ((float) i / 384.0f * s, 1.0f), p));

    // Teeth closer than 2/34 of the width show as a band, wider than 4/34 as a line.
    const float c = juce::jlimit (0.0f, 1.0f, (4.0f - p.f0 / s * 0.9f * 34.0f) * 0.5f);
    // On a linear axis the teeth are evenly spaced, so one weight holds for the whole width. With
    // f0 = 100 and s = 1000 the spacing is 3.06 units, c is 0.47 and the band weight about 0.46.
    const float band = c * c * (3.0f - 2.0f * c);
    const float n = combNormaliser (p, p.g);
    for (int j = 0; j < 97; ++j)
    {
        const float l = combLoopGain (std::max ((float) j / 96.0f * s, 1.0f), p);
        // The envelopes leave out the delay's phase and so have no teeth, which is why 97 points
        // are enough here against 385 for the fine curve.
        set.upper[(size_t) j] = combY (toDb ((1.0f + p.a * l) * n / std::max (1.0f - p.g * l, 1.0e-4f)));
        set.lower[(size_t) j] = combY (toDb (std::abs (1.0f - p.a * l) * n / (1.0f + p.g * l)));
        set.weight[(size_t) j] = band;
    }
}

CombIcon::CombIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "comb.";
    for (int i = 0; i < numValues; ++i)
        raw[(size_t) i] = rawParameter (effects, prefix + valueNames[i]);
    for (int i = 0; i < numModulated; ++i)
        modulated[(size_t) i] = displayParameter (engine, prefix + valueNames[i]);
    rawNormalise = rawParameter (effects, prefix + "normalise");
    rawPositive = rawParameter (effects, prefix + "positive");

    // The first state is taken over without smoothing and the tables are filled at once, so paint
    // has a finished picture before the first tick.
    const auto in = readInputs();
    values = in.values;
    offsets = in.offsets;
    normalise = in.normalise;
    positive = previousPositive = in.positive;
    recompute();
}

CombIcon::Inputs CombIcon::readInputs() const noexcept
{
    Inputs in;
    for (int i = 0; i < numValues; ++i)
    {
        const float r = readValue (raw[(size_t) i], 0.0f);
        in.values[(size_t) i] = isLogValue (i) ? std::log2 (std::max (r, 1.0f)) : r;
        if (i < numModulated)
        {
            const float m = readValue (modulated[(size_t) i], r);
            // The offset is kept apart from the value because it is smoothed with its own time,
            // and for log values it is in octaves: 440 Hz modulated to 880 Hz gives 1.
            in.offsets[(size_t) i] = isLogValue (i) ? std::log2 (std::max (m, 1.0f)) - in.values[(size_t) i] : m - r;
        }
    }
    in.normalise = readValue (rawNormalise, 0.0f) > 0.5f;
    in.positive = readValue (rawPositive, 0.0f) > 0.5f;
    return in;
}

CombCurveParams CombIcon::channelParams (bool polarityPositive, int channel) const noexcept
{
    const auto sum = [this] (Value v) { return values[(size_t) v] + offsets[(size_t) v]; };
    CombCurveParams p;
    // Full spread raises the second channel by 7/12 octave, seven semitones or a factor of about
    // 1.5. It is applied after the clamp, so f0 can exceed 8 kHz.
    const float k = channel == 0 ? 1.0f : std::exp2 (juce::jlimit (0.0f, 1.0f, sum (spread)) * 0.5833333f);
    p.f0 = k * juce::jlimit (20.0f, 8000.0f, std::exp2 (sum (frequency)));
    // Staying below 1 keeps the loop's denominator, 1 - g * l, from reaching zero.
    p.g = juce::jlimit (0.0f, 0.995f, sum (feedback));
    p.fd = juce::jlimit (200.0f, 20000.0f, std::exp2 (sum (damping)));
    p.a = juce::jlimit (0.0f, 1.0f, sum (ff));
    p.tilt = juce::jlimit (0.0f, 3.0f, sum (tilt));
    // The low cut takes no offset; it is the one value used without modulation.
    p.fl = juce::jlimit (0.0f, 500.0f, values[lowCut]);
    p.normalise = normalise;
    p.positive = polarityPositive;
    return p;
}

void CombIcon::recompute() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        computeCurveSet (current[(size_t) c], channelParams (positive, c), span);
        // The old polarity's tables are needed only during a fade, yet must be refreshed then,
        // since the other parameters may be moving too.
        if (morph < 1.0f)
            computeCurveSet (old[(size_t) c], channelParams (previousPositive, c), span);
    }
}

bool CombIcon::tick (float seconds)
{
    const auto in = readInputs();
    bool changed = false;
    if (in.positive != positive)
    {
        if (morph < 1.0f)
        {
            // Back to the polarity the fade came from: the fade runs in reverse from the very point shown, so
            // a quick double toggle never jumps.
            std::swap (positive, previousPositive);
            std::swap (current, old);
            // Example: a fade turned round at 0.3 goes on from 0.7, and as paint's easing is
            // symmetric, both curves keep the strength they had.
            morph = 1.0f - morph;
        }
        else
        {
            previousPositive = positive;
            positive = in.positive;
            morph = 0.0f;
        }
        changed = true;
    }
    if (in.normalise != normalise)
    {
        normalise = in.normalise;
        changed = true;
    }
    const float alphaP = smoothingAlpha (seconds, smoothingMs), alphaM = smoothingAlpha (seconds, modSmoothingMs);
    // |= makes each value take its step even after an earlier one has reported a change.
    for (size_t i = 0; i < (size_t) numValues; ++i)
        changed |= smoothTowards (values[i], in.values[i], alphaP, valueEps[i]);
    for (size_t i = 0; i < (size_t) numModulated; ++i)
        changed |= smoothTowards (offsets[i], in.offsets[i], alphaM, valueEps[i]);

    // A running fade forces a recompute and a repaint even with steady parameters. Only when it is
    // over and nothing changed can the tables be left as they are.
    if (morph < 1.0f)
        morph = morphMs <= 0.0f ? 1.0f : std::min (1.0f, morph + seconds * 1000.0f / morphMs);
    else if (! changed)
        return false;
    recompute();
    return true;
}

void CombIcon::drawCurveSet (juce::Graphics& g, juce::Rectangle<float> b, const CurveSet& set, juce::Colour colour,
                             float width) const
{
    const float left = b.getX() + 0.05f * b.getWidth(), right = b.getX() + 0.95f * b.getWidth();
    const auto gradient = [&] (auto weightOf) {
        juce::ColourGradient grad;
        grad.point1 = { left, 0.0f };
        grad.point2 = { right, 0.0f };
        grad.isRadial = false;
        const auto stop = [&] (double at, int entry) {
            // The stop's alpha scales the colour's own, so the ghost and cross-fade strengths set
            // by paint carry through.
            const float alpha = (float) colour.getAlpha() * weightOf (set.weight[(size_t) entry]);
            grad.addColour (at, colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha))));
        };
        stop (0.0, 0);
        for (int k = 1; k <= 89; k += 8)
            stop ((double) k / 96.0, k);
        stop (1.0, 96);
        return grad;
    };
    const juce::PathStrokeType stroke (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const auto envelopeX = [&] (int j) { return b.getX() + (0.05f + 0.9f * (float) j / 96.0f) * b.getWidth(); };

    // Looking at both ends is enough, because computeCurveSet writes the same weight to all
    // entries. Between the two limits band and teeth are both drawn, with weights that add up to
    // 1.
    const float w0 = set.weight[0], w96 = set.weight[96];
    if (w0 > 0.001f || w96 > 0.001f)
    {
        juce::Path top, bandPath;
        for (int j = 0; j < 97; ++j)
        {
            const juce::Point<float> at (envelopeX (j), b.getY() + set.upper[(size_t) j] * b.getHeight());
            if (j == 0)
                top.startNewSubPath (at);
            else
                top.lineTo (at);
        }
        // The band is the upper envelope from left to right, then the lower one back from right to
        // left, closed into one shape.
        bandPath = top;
        for (int j = 96; j >= 0; --j)
            bandPath.lineTo (envelopeX (j), b.getY() + set.lower[(size_t) j] * b.getHeight());
        bandPath.closeSubPath();
        g.setGradientFill (gradient ([] (float w) { return 0.42f * w; }));
        g.fillPath (bandPath);
        g.setGradientFill (gradient ([] (float w) { return w; }));
        g.strokePath (top, juce::PathStrokeType (0.8f * width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    if (w0 < 0.999f || w96 < 0.999f)
    {
        juce::Path fine;
        for (int i = 0; i < 385; ++i)
        {
            const juce::Point<float> at (b.getX() + (0.05f + 0.9f * (float) i / 384.0f) * b.getWidth(),
                                         b.getY() + set.fine[(size_t) i] * b.getHeight());
            if (i == 0)
                fine.startNewSubPath (at);
            else
                fine.lineTo (at);
        }
        g.setGradientFill (gradient ([] (float w) { return 1.0f - w; }));
        g.strokePath (fine, stroke);
    }
}

void CombIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    if (g.getClipBounds().isEmpty())
        return;
    const float width = iconStrokeWidth (bounds.getHeight());
    // The second channel starts to show at a spread of 0.01 and is full at 0.06; without spread it
    // would only cover the first.
    const float v = juce::jlimit (0.0f, 1.0f, (values[spread] + offsets[spread] - 0.01f) / 0.05f);
    const auto ghost = lightColour (colour);
    // Eases the linear fade at both ends. The shares m and 1 - m add up to 1.
    const float m = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * morph);

    const auto drawPair = [&] (const std::array<CurveSet, 2>& sets, float x) {
        if (x <= 0.0f)
            return;
        // The ghost goes beneath the first channel, which therefore stays readable where they
        // cross.
        if (v > 0.0f)
            drawCurveSet (g, bounds, sets[1], ghost.withMultipliedAlpha (v * x), 0.85f * width);
        drawCurveSet (g, bounds, sets[0], colour.withMultipliedAlpha (x), width);
    };
    if (morph < 1.0f)
    {
        drawPair (old, 1.0f - m);
        drawPair (current, m);
    }
    else
    {
        drawPair (current, 1.0f);
    }
}
} // namespace lumvar::ui
