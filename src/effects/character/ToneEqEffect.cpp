/*
 * Shapes tone with up to six filter sections run in series: a low cut, a high cut that is doubled
 * when hard, and two shelves with a bell that one knob moves together. The pure design function
 * turns six parameter values into coefficients and on flags. process calls it only when one of
 * those values has moved since the last design, then filters up to two channels in place. prepare
 * has to come first with the real sample rate, because every design depends on it.
 */
#include "effects/character/ToneEqEffect.h"

#include "core/ParameterRows.h"
#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

juce::String cutText (float hz)
{
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, 1) + " kHz";
    return whole (hz) + " Hz";
}

// 632 Hz at mid-travel.
constexpr float cutSkew = 0.19885f;

enum class P { tone, mode, lowCut, lowHard, highCut, highHard, enabled, count };

const Row rows[] = {
    //       id          label        start    end       step   skew     default
    linear ("tone",     "Tone",      -12.0f,  12.0f,    0.01f,           0.0f, "dB"),
    choice ("mode",     "Mode",      { "Tilt", "Mid" }, 0),
    number ("lowCut",   "Low Cut",    20.0f, 20000.0f, 0.1f,  cutSkew,  20.0f, cutText),
    toggle ("lowHard",  "Low Hard", false),
    number ("highCut",  "High Cut",   20.0f, 20000.0f, 0.1f,  cutSkew,  20000.0f, cutText),
    toggle ("highHard", "High Hard", false),
    toggle ("enabled",  "On", true),
};
// This compares the counts only: a row moved without its enumerator still compiles, and reads
// through the enum then fetch the wrong parameter.
static_assert (std::size (rows) == (size_t) P::count);

// The six values a design depends on, in this order.
constexpr P designInputs[] = { P::tone, P::mode, P::lowCut, P::lowHard, P::highCut, P::highHard };
// Lies far outside the parameter ranges, so the first comparison in process finds every value
// moved.
constexpr float noDesign = -1.0e9f;

constexpr double twoPi = juce::MathConstants<double>::twoPi;

using Coefficients = ToneEqEffect::SectionCoefficients;

// Scales a section so that a0 becomes 1 and can be dropped. The division is done in double and
// narrowed to float last.
Coefficients normalised (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return { (float) (b0 / a0), (float) (b1 / a0), (float) (b2 / a0), (float) (a1 / a0), (float) (a2 / a0) };
}

struct Angle
{
    double cw, alpha;
};

Angle angleOf (double fs, double f, double q) noexcept
{
    // The clamp keeps w below pi, where the sine, and with it alpha, stays positive. At 44100 Hz
    // the upper limit is 19845 Hz, so a cut set to 19900 Hz is designed there.
    const double w = twoPi * juce::jlimit (10.0, 0.45 * fs, f) / fs;
    return { std::cos (w), std::sin (w) / (2.0 * q) };
}

Coefficients cookbookPass (double fs, double f, double q, bool highPass) noexcept
{
    const auto [cw, alpha] = angleOf (fs, f, q);
    // This term puts both zeros at 0 Hz for a high-pass (1, -2, 1) and at half the sample rate for
    // a low-pass (1, 2, 1).
    const double edge = highPass ? 1.0 + cw : 1.0 - cw;
    return normalised (edge / 2.0, highPass ? -edge : edge, edge / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

Coefficients firstOrder (double fs, double f, bool highPass) noexcept
{
    // One pole at exp (-w) serves both kinds: the high-pass numerator p, -p cancels DC, and the
    // low-pass gain 1 - p gives unity there. The zero second-order terms let an ordinary section
    // run either.
    const double p = std::exp (-twoPi * juce::jlimit (10.0, 0.45 * fs, f) / fs);
    if (highPass)
        return { (float) p, (float) -p, 0.0f, (float) -p, 0.0f };
    return { (float) (1.0 - p), 0.0f, 0.0f, (float) -p, 0.0f };
}

Coefficients shelf (double fs, double f, double q, double db, bool high) noexcept
{
    const double A = std::pow (10.0, db / 40.0);
    const auto [cw, alpha] = angleOf (fs, f, q);
    const double beta = 2.0 * std::sqrt (A) * alpha;
    // Flipping the sign of the cosine terms turns the high shelf into the low one. At 0 dB, A is 1
    // and the numerator equals the denominator, so the shelf passes its input through.
    const double s = high ? 1.0 : -1.0;
    return normalised (A * ((A + 1) + s * (A - 1) * cw + beta), -2.0 * s * A * ((A - 1) + s * (A + 1) * cw),
                       A * ((A + 1) + s * (A - 1) * cw - beta), (A + 1) - s * (A - 1) * cw + beta,
                       2.0 * s * ((A - 1) - s * (A + 1) * cw), (A + 1) - s * (A - 1) * cw - beta);
}

Coefficients bell (double fs, double f, double q, double db) noexcept
{
    // A is the square root of the linear gain. Alpha is multiplied by it above and divided by it
    // below, which gives A squared at the centre: +12 dB has A near 2 and a peak gain near 4.
    const double A = std::pow (10.0, db / 40.0);
    const auto [cw, alpha] = angleOf (fs, f, q);
    return normalised (1.0 + alpha * A, -2.0 * cw, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cw, 1.0 - alpha / A);
}
} // namespace

void ToneEqEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Tone EQ", rows);
}
} // namespace lumvar

namespace lumvar
{
ToneEqEffect::Design ToneEqEffect::design (double fs, float tone, bool mid, float lowCut, bool lowHard, float highCut,
                                           bool highHard) noexcept
{
    Design d;
    // The ends of the ranges mean off: a low cut up to 20.5 Hz or a high cut from 19999 Hz leaves
    // the chain, though its coefficients are still worked out.
    d.lowCutOn = lowCut > 20.5f;
    d.highCutOn = highCut < 19999.0f;
    d.highCutHard = highHard;
    // At Q 2.28 the hard low cut peaks by about 7 dB at its corner; the soft one has no resonance.
    d.lowCut = lowHard ? cookbookPass (fs, lowCut, 2.28, true) : firstOrder (fs, lowCut, true);
    d.highCut = highHard ? cookbookPass (fs, highCut, 0.70710678, false) : firstOrder (fs, highCut, false);

    // Square-law taper: the full 12 dB at the ends, 3 dB at half travel.
    const float t = std::abs (tone) * tone / 12.0f;
    // Tested on the tapered value, so the knob counts as centred up to about 0.11 dB: 0.1 gives
    // 0.00083, 0.12 gives 0.0012.
    d.toneOn = std::abs (t) > 0.001f;
    if (mid)
    {
        // Both shelves move against the bell: tone 6 gives t = 3, hence -3 dB at each end and +3.1
        // dB at 811 Hz. A negative tone swaps cut and boost.
        d.lowShelf = shelf (fs, 102.0, 0.48, -t, false);
        d.highShelf = shelf (fs, 5942.0, 0.47, -t, true);
        d.bell = bell (fs, 811.0, 0.48, t * 12.4f / 12.0f);
    }
    else
    {
        d.lowShelf = shelf (fs, 546.0, 0.5, -t, false);
        d.highShelf = shelf (fs, 1156.0, 0.51, t, true);
        // At 0 dB the bell changes nothing, even though toneOn runs it along with the shelves.
        d.bell = bell (fs, 811.0, 0.48, 0.0);
    }
    return d;
}

ToneEqEffect::ToneEqEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

void ToneEqEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

// Designs again at the next block, so that a reset instance matches a new one even for settings that moved by less
// than the redesign tolerance.
void ToneEqEffect::reset()
{
    designedValues.fill (noDesign);
    for (auto& s : sections)
        s.clear();
}

void ToneEqEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    std::array<float, 6> now {};
    bool moved = false;
    for (size_t i = 0; i < now.size(); ++i)
    {
        now[i] = params.value (designInputs[i]);
        // The comparison is with the last designed values, not the last block's, so a slow drift
        // adds up until it triggers a design. A NaN also counts as moved.
        moved = moved || ! (std::abs (now[i] - designedValues[i]) < 1.0e-4f);
    }
    if (moved)
    {
        designedValues = now;
        // The indices follow designInputs, so a change of order there has to be made here too.
        const auto d = design (sampleRate, now[0], now[1] >= 0.5f, now[2], now[3] > 0.5f, now[4], now[5] > 0.5f);
        lowCutOn = d.lowCutOn;
        highCutOn = d.highCutOn;
        highCutHard = d.highCutHard;
        toneOn = d.toneOn;
        sections[lowCutSection].setCoefficients (d.lowCut);
        sections[highCutSection].setCoefficients (d.highCut);
        if (d.highCutHard)
            sections[highCutSecond].setCoefficients (d.highCut);
        sections[lowShelfSection].setCoefficients (d.lowShelf);
        sections[highShelfSection].setCoefficients (d.highShelf);
        sections[bellSection].setCoefficients (d.bell);
    }

    // The second high cut repeats the first: each pass is 3 dB down at the corner, both together 6
    // dB.
    const bool run[numSections] = { lowCutOn, highCutOn, highCutOn && highCutHard, toneOn, toneOn, toneOn };
    // Channels past the second are left as they came, since the section banks are sized for two.
    for (int ch = 0; ch < juce::jmin (buffer.getNumChannels(), 2); ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int k = 0; k < numSections; ++k)
        {
            if (! run[k])
                continue;
            auto s = sections[k].section (ch);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                x[i] = s.process (x[i]);
            sections[k].keepState (ch, s);
        }
    }
}
} // namespace lumvar
