/*
 * Draws three effect pictures from parameter values and an LFO phase read through an atomic. Each
 * tick eases the bound parameters, samples the phase into lastPhase and reports whether anything
 * moved; paint builds its curves from those stored values, and the chorus also reads sync,
 * division and tempo while painting. A stereo offset adds a paler twin with a shifted phase, drawn
 * first so that it lies beneath the main curve. The flanger and phaser share one logarithmic
 * frequency axis and one level scale, and both get their responses from the sine and cosine of a
 * single angle.
 */
#include "ui/icons/ChorusFlangerPhaserIcons.h"

#include "core/ParameterIds.h"
#include "effects/classic/Modulation.h"

#include <array>

namespace lumvar::ui
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

/** Visibility of the right channel's twin for a stereo offset in degrees: none at 0, full from 10. */
float twinVisibility (float stereoDegrees) noexcept
{
    // The fade-in keeps the twin from popping up on a small change: 5 degrees gives 0.5.
    return juce::jlimit (0.0f, 1.0f, juce::jlimit (0.0f, 180.0f, stereoDegrees) / 10.0f);
}

float twinOffset (float stereoDegrees) noexcept
{
    // The result is added to the LFO phase, so 180 degrees puts the twin half a cycle away from
    // the main curve.
    return juce::degreesToRadians (juce::jlimit (0.0f, 180.0f, stereoDegrees));
}

/** The frequency at a fraction of the width: 20 Hz to 20 kHz over the plot span. */
float plotHz (float fx) noexcept { return 20.0f * std::pow (1000.0f, (fx - 0.05f) / 0.9f); }

/** Reads the published phase; true when it moved (a NaN always counts as moved). */
bool followPhase (const std::atomic<float>* indicator, float& lastPhase) noexcept
{
    const float v = readValue (indicator, 0.0f);
    // The comparison is exact, with no threshold, so even the smallest phase step asks for a
    // repaint and a stopped LFO asks for none.
    const bool changed = ! (v == lastPhase);
    lastPhase = v;
    return changed;
}

juce::String idOf (int slot, const char* prefix, const char* name)
{
    // Gives the slot's prefix followed by, for example, "chorus.depth".
    return slotPrefix (slot) + prefix + "." + name;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------

ChorusIcon::ChorusIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : sync (rawParameter (effects, idOf (slot, "chorus", "sync"))),
      division (rawParameter (effects, idOf (slot, "chorus", "division"))), tempo (tempoOf (engine)),
      indicator (slotIndicatorValue (engine, slot, 0)), lastPhase (readValue (indicator, 0.0f))
{
    depth.bind (effects, engine, idOf (slot, "chorus", "depth"), 0.4f, false);
    stereo.bind (effects, engine, idOf (slot, "chorus", "stereo"), 90.0f, false);
    rate.bind (effects, engine, idOf (slot, "chorus", "rate"), 1.2f, true);
}

bool ChorusIcon::tick (float seconds)
{
    // Parameter moves and modulation have separate smoothing times, hence two coefficients. The
    // results are joined with |= rather than ||, because each update must run on every tick even
    // when an earlier one has already moved.
    const float pa = smoothingAlpha (seconds, smoothingMs), ma = smoothingAlpha (seconds, modSmoothingMs);
    bool moved = depth.update (pa, ma, 0.001f);
    moved |= stereo.update (pa, ma, 0.05f);
    moved |= rate.update (pa, ma, 0.001f);
    // followPhase stands first on purpose: behind a true "moved" the || would skip it, and paint
    // would use an old phase.
    return followPhase (indicator, lastPhase) || moved;
}

float ChorusIcon::cyclesAcross() const noexcept
{
    // The switch parameter is a float, so 0.5 is the dividing line. Without a division parameter
    // the index falls back to 0.
    const bool synced = readValue (sync, 0.0f) > 0.5f;
    const int div = division != nullptr ? juce::roundToInt (division->load (std::memory_order_relaxed)) : 0;
    // The rate comes from the effect's own function, so free-running and synced rates need no
    // second formula here.
    const float hz = Modulation::lfoRateHz (rate.value(), synced, div, tempo->bpm.load (std::memory_order_relaxed));
    return cyclesShown (hz);
}

float ChorusIcon::delayY (float t, float d) noexcept
{
    // The delay swings 8 ms around 12 ms at full depth. A longer delay sits higher: 20 ms gives
    // 0.5 - 0.38 = 0.12, 12 ms gives 0.5 and 4 ms gives 0.88. For d within 0 to 1 the 1 ms floor
    // is not reached.
    const float delayMs = std::max (12.0f + 8.0f * d * std::sin (t), 1.0f);
    return 0.5f - (delayMs - 12.0f) * 0.38f / 8.0f;
}

void ChorusIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float s = iconStrokeWidth (b.getHeight());
    const float d = juce::jlimit (0.0f, 1.0f, depth.value());
    const float cycles = cyclesAcross();
    const float phi = finiteOr (lastPhase, 0.0f);

    // The right end is the present; older phases lie to the left.
    auto wave = [&] (float p)
    {
        // At fx 0.95 the angle is p - pi, the present; at fx 0.05 it lies a further "cycles" turns
        // back. The - pi makes phase 0 start at the middle delay and move towards shorter ones, as
        // in the other two icons.
        return plotPath (b, 96, [&] (float fx, int) { return delayY (p - twoPi * cycles * (0.95f - fx) / 0.9f - pi, d); });
    };

    const float deg = stereo.value();
    if (const float v = twinVisibility (deg); v > 0.0f)
        strokeIconPath (g, wave (phi + twinOffset (deg)), lightColour (c).withMultipliedAlpha (v), 0.85f * s);
    strokeIconPath (g, wave (phi), c, s);

    const float r = 1.1f * s;
    // The dot uses the same angle as the wave's right end, so it rides on the curve; changing one
    // expression means changing the other.
    const juce::Point<float> now (b.getX() + 0.95f * b.getWidth(), b.getY() + b.getHeight() * delayY (phi - pi, d));
    g.setColour (c);
    g.fillEllipse (now.x - r, now.y - r, 2.0f * r, 2.0f * r);
}

// ---------------------------------------------------------------------------------------------------------------

FlangerIcon::FlangerIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : indicator (slotIndicatorValue (engine, slot, 0)), lastPhase (readValue (indicator, 0.0f))
{
    // No rate is bound here: the figure needs only the delay of this moment, and the phase already
    // gives that.
    depth.bind (effects, engine, idOf (slot, "flanger", "depth"), 0.4f, false);
    feedback.bind (effects, engine, idOf (slot, "flanger", "feedback"), 0.0f, false);
    stereo.bind (effects, engine, idOf (slot, "flanger", "stereo"), 90.0f, false);
}

bool FlangerIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs), ma = smoothingAlpha (seconds, modSmoothingMs);
    bool moved = depth.update (pa, ma, 0.001f);
    moved |= feedback.update (pa, ma, 0.001f);
    moved |= stereo.update (pa, ma, 0.05f);
    return followPhase (indicator, lastPhase) || moved;
}

namespace
{
float combExtremeA (float g) noexcept
{
    // The comb's gain 0.5 (1 + z / (1 + g z)) at z = 1, a whole number of turns. For g = 0 it is
    // 1, or 0 dB; for g = 0.8 it is 0.78, about -2.2 dB.
    return 20.0f * std::log10 (std::max (0.5f * std::abs (1.0f / (1.0f + g) + 1.0f), 1.0e-6f));
}

float combExtremeB (float g) noexcept
{
    // The same gain at z = -1, half a turn off. For g = 0 it cancels and the floor holds it at
    // -120 dB; for g = 0.8 it is 2, about +6 dB. g must stay below 1, where the division would
    // fail.
    return 20.0f * std::log10 (std::max (0.5f * std::abs (1.0f - 1.0f / (1.0f - g)), 1.0e-6f));
}
} // namespace

// Either extreme can be the higher one: A leads at low feedback and B from about 0.618 upwards, so
// peak and trough are picked by comparison.
float FlangerIcon::peakDb (float g) noexcept { return std::max (combExtremeA (g), combExtremeB (g)); }
float FlangerIcon::troughDb (float g) noexcept { return std::min (combExtremeA (g), combExtremeB (g)); }
// 0 dB lies at 0.3 and each dB moves the curve by 0.022. The clamp takes hold above about +11.8 dB
// and below about -29.5 dB, so deep notches end at the bottom edge. PhaserIcon draws on this scale
// too.
float FlangerIcon::levelY (float db) noexcept { return juce::jlimit (0.04f, 0.95f, 0.3f - 0.022f * db); }

namespace
{
/** The comb's levels for one feedback, worked out once per figure rather than at every point. */
struct CombLevels
{
    // The shape is computed for at most 0.8 feedback and then stretched to the real extremes. For
    // fb = 0.92 a curve running from -2.2 to +6 dB is mapped onto -2.4 to +15.2 dB. Up to 0.8 both
    // ranges are equal and the mapping changes nothing.
    explicit CombLevels (float fb) noexcept
        : e (std::min (fb, 0.8f)), lo (FlangerIcon::troughDb (e)), range (FlangerIcon::peakDb (e) - lo),
          trough (FlangerIcon::troughDb (fb)), span (FlangerIcon::peakDb (fb) - trough)
    {
    }

    float responseDb (float hz, float delayMs) const noexcept
    {
        float n = 0.0f;
        // Near a feedback of 0.618 both extremes meet and the response is flat. Dividing by that
        // range would blow up, so n stays 0 and the trough level is returned.
        if (range > 0.0001f)
        {
            // 0.5 (1 + z / (1 + e z)) for z = c + js on the unit circle: (q + c + e + js) / 2q, q = |1 + e z|^2,
            // in plain arithmetic rather than complex division.
            const float turn = -twoPi * hz * delayMs / 1000.0f;
            // One full turn is 1000 / delayMs Hz: with 3 ms, 333 Hz brings c back to 1.
            const float c = std::cos (turn), s = std::sin (turn);
            const float q = 1.0f + 2.0f * e * c + e * e;
            const float re = q + c + e;
            // 0.25 is the 0.5 gain squared, since this is power; that is also why the next step
            // uses 10 log10 and not 20.
            const float power = 0.25f * (re * re + s * s) / std::max (q * q, 1.0e-30f);
            n = (10.0f * std::log10 (std::max (power, 1.0e-12f)) - lo) / range;
        }
        return trough + n * span;
    }

    // Keep this order: members are initialised as declared, and range needs lo, lo needs e, and
    // span needs trough.
    float e, lo, range, trough, span;
};

/** The 25 gradient stops' comb densities for one delay. */
std::array<float, 25> stopDensities (float delayMs) noexcept
{
    // The stops are evenly spaced on the logarithmic axis of plotHz, so stop 8 is 200 Hz and stop
    // 16 is 2 kHz, and they line up with the curve's x positions.
    std::array<float, 25> d {};
    for (int i = 0; i <= 24; ++i)
        d[(size_t) i] = FlangerIcon::combDensity (20.0f * std::pow (1000.0f, (float) i / 24.0f), delayMs);
    return d;
}

juce::ColourGradient densityGradient (juce::Rectangle<float> b, const std::array<float, 25>& density, juce::Colour c,
                                      float k, bool dense)
{
    // The dense and the plain gradient are complements: where the band gains alpha the toothed
    // line loses it.
    auto stop = [&] (int i)
    {
        const float d = density[(size_t) i];
        return c.withMultipliedAlpha (k * (dense ? d : 1.0f - d));
    };
    // Stops 0 and 24 are set by the constructor, so the loop adds only those between them.
    juce::ColourGradient grad (stop (0), b.getX() + 0.05f * b.getWidth(), 0.0f, stop (24),
                               b.getX() + 0.95f * b.getWidth(), 0.0f, false);
    for (int i = 1; i < 24; ++i)
        grad.addColour ((double) i / 24.0, stop (i));
    return grad;
}
} // namespace

float FlangerIcon::responseDb (float hz, float delayMs, float fb) noexcept { return CombLevels (fb).responseDb (hz, delayMs); }

float FlangerIcon::combDensity (float hz, float delayMs) noexcept
{
    // The logarithm is the distance in decades to the next tooth, 1000 / delayMs Hz higher; 10.2
    // scales it to picture units. Four units or more give 0, two or fewer give 1. At 3 ms and 333
    // Hz the gap is about 3.07 units, so c is 0.46 and the smoothed result 0.45.
    const float c = juce::jlimit (
        0.0f, 1.0f,
        (4.0f - (30.6f / 3.0f) * std::log10 (1.0f + 1000.0f / (std::max (hz, 1.0f) * std::max (delayMs, 0.1f)))) * 0.5f);
    return c * c * (3.0f - 2.0f * c);
}

void FlangerIcon::curves (juce::Path* blended, juce::Path& plain, juce::Rectangle<float> b, float delayMs, float fb,
                          float endFx) const
{
    // The feedback's levels are the same at all points, so they are prepared once, before the
    // sweep.
    const CombLevels levels (fb);
    const float yTop = levelY (peakDb (fb));
    bool started = false, plainOpen = true;
    // Both figures share every point's response; the plain one may end early, the blended one runs on.
    auto add = [&] (float fx, float hz)
    {
        const float yv = levelY (levels.responseDb (hz, delayMs));
        const float px = b.getX() + b.getWidth() * fx;
        if (plainOpen)
        {
            const juce::Point<float> pt (px, b.getY() + b.getHeight() * yv);
            if (started)
                plain.lineTo (pt);
            else
                plain.startNewSubPath (pt);
        }
        if (blended != nullptr)
        {
            // Density pulls the point towards the peak level: at 1 the blended curve is a flat
            // line there, at 0 it equals the plain curve.
            const juce::Point<float> pt (px, b.getY() + b.getHeight() * (yv + (yTop - yv) * combDensity (hz, delayMs)));
            if (started)
                blended->lineTo (pt);
            else
                blended->startNewSubPath (pt);
        }
        // One flag serves both paths, because the plain one is still open when the first point
        // arrives.
        started = true;
    };

    // The sweep alone would step over the comb's teeth; its peaks and troughs are put in exactly while they
    // are far enough apart to show.
    int k = 1;
    bool features = true;
    for (int i = 0; i <= 240; ++i)
    {
        const float fx = 0.05f + 0.9f * (float) i / 240.0f;
        const float hz = plotHz (fx);
        // Extremes lie at each half turn, k * 500 / delayMs. They go in before the sweep point
        // that passes them, which keeps x rising. At 3 ms the loop adds 167, 333 and 500 Hz and
        // stops at 667 Hz, where the density is 1.
        while (features && hz > (float) k * 500.0f / delayMs)
        {
            const float fk = (float) k * 500.0f / delayMs;
            if (combDensity (fk, delayMs) >= 0.999f)
            {
                // Density only grows with frequency, so no later tooth could show either.
                features = false;
                break;
            }
            // Anything at or below 20 Hz would fall left of the plot. The position is the inverse
            // of plotHz: 200 Hz gives 0.05 + 0.3 = 0.35.
            if (fk > 20.0f)
                add (0.05f + 0.3f * std::log10 (fk / 20.0f), fk);
            ++k;
        }
        add (fx, hz);
        // The check follows add, so the plain curve includes one point past endFx and reaches the
        // place where its gradient has faded out.
        if (fx > endFx)
        {
            plainOpen = false;
            if (blended == nullptr)
                break;
        }
    }
}

void FlangerIcon::drawChannel (juce::Graphics& g, juce::Rectangle<float> b, float p, juce::Colour c, float width,
                               bool main) const
{
    // The cap at 0.92 keeps 1 / (1 - g) in combExtremeB at 12.5 or less.
    const float fb = juce::jlimit (0.0f, 0.92f, feedback.value());
    const float depthMs = 2.0f * juce::jlimit (0.0f, 1.0f, depth.value());
    // Full depth sweeps 1 to 5 ms around 3 ms. Phase 0 gives 3 ms and a quarter turn gives 1 ms.
    const float delayMs = std::max (3.0f + depthMs * std::sin (p - pi), 1.0f);
    const juce::PathStrokeType stroke (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const auto density = stopDensities (delayMs);

    // The teeth fade out where they grow too dense to draw; past the last gradient stop that still shows, the
    // stroke would cost a zigzag of edges for pixels of alpha 0, so the curve ends there.
    int lastShown = -1;
    for (int i = 0; i <= 24; ++i)
        if (c.withMultipliedAlpha (1.0f - density[(size_t) i]).getAlpha() > 0)
            lastShown = i;
    // The stroke runs one stop beyond the last visible one, because the gradient still fades
    // between the two. With lastShown = 11 it ends at 0.5 of the width.
    const float endFx = 0.05f + 0.9f * (float) std::min (lastShown + 1, 24) / 24.0f;

    juce::Path blended, plain;
    // Only the main channel needs the blended curve, for the fill beneath it; the twin passes null
    // and its sweep can stop early.
    curves (main ? &blended : nullptr, plain, b, delayMs, fb, endFx);

    if (main)
    {
        const float yTop = b.getY() + b.getHeight() * levelY (peakDb (fb));
        const float yBottom = b.getY() + b.getHeight() * levelY (troughDb (fb));
        const float x0 = b.getX() + 0.05f * b.getWidth(), x1 = b.getX() + 0.95f * b.getWidth();

        // Left of the last stop whose alpha is still 0 the band and its top line draw nothing: they start there.
        int clear = -1;
        // clear ends as the last of the leading invisible stops: -1 when the first already shows,
        // 24 when none does, in which case the band and its line are skipped.
        while (clear < 24 && c.withMultipliedAlpha (density[(size_t) clear + 1]).getAlpha() == 0)
            ++clear;
        const float xBand = x0 + (x1 - x0) * (float) std::max (clear, 0) / 24.0f;

        fillUnderCurve (g, blended, b, c);
        if (clear < 24)
        {
            g.setGradientFill (densityGradient (b, density, c, 0.42f, true));
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (xBand, yTop, x1, yBottom));
        }

        if (clear < 24)
        {
            juce::Path top;
            top.startNewSubPath (xBand, yTop);
            top.lineTo (x1, yTop);
            g.setGradientFill (densityGradient (b, density, c, 1.0f, true));
            g.strokePath (top, juce::PathStrokeType (0.8f * width, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
        }
    }

    // This exit must come after the band: with all teeth too dense, the band is the part that
    // still has to be drawn.
    if (lastShown < 0)
        return;
    g.setGradientFill (densityGradient (b, density, c, 1.0f, false));
    strokeForRaster (g, plain, stroke);
}

void FlangerIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    // Building the paths costs hundreds of response evaluations, so an empty clip leaves before
    // any of it.
    if (g.getClipBounds().isEmpty())
        return;
    const float s = iconStrokeWidth (b.getHeight());
    const float deg = stereo.value();
    if (const float v = twinVisibility (deg); v > 0.0f)
    {
        const float phi = finiteOr (lastPhase, 0.0f);
        drawChannel (g, b, phi + twinOffset (deg), lightColour (c).withMultipliedAlpha (v), 0.85f * s, false);
    }
    drawChannel (g, b, finiteOr (lastPhase, 0.0f), c, s, true);
}

// ---------------------------------------------------------------------------------------------------------------

PhaserIcon::PhaserIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : stagesRaw (rawParameter (effects, idOf (slot, "phaser", "stages"))),
      notchRaw (rawParameter (effects, idOf (slot, "phaser", "notch"))),
      indicator (slotIndicatorValue (engine, slot, 0)), lastPhase (readValue (indicator, 0.0f))
{
    depth.bind (effects, engine, idOf (slot, "phaser", "depth"), 0.4f, false);
    feedback.bind (effects, engine, idOf (slot, "phaser", "feedback"), 0.0f, false);
    stereo.bind (effects, engine, idOf (slot, "phaser", "stereo"), 90.0f, false);
    center.bind (effects, engine, idOf (slot, "phaser", "center"), 1200.0f, true);
    // Both fades are seeded with the current choices, so tick has a starting point to follow from.
    stages.reset (stageIndex());
    notches.reset (notchOn());
}

int PhaserIcon::stageIndex() const noexcept
{
    // The value is an index, not a count; curveY turns 0 to 5 into 2 to 12 stages. The fallback 2
    // means six stages.
    return stagesRaw != nullptr ? juce::roundToInt (stagesRaw->load (std::memory_order_relaxed)) : 2;
}

int PhaserIcon::notchOn() const noexcept { return readValue (notchRaw, 0.0f) > 0.5f ? 1 : 0; }

bool PhaserIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs), ma = smoothingAlpha (seconds, modSmoothingMs);
    bool moved = depth.update (pa, ma, 0.001f);
    moved |= feedback.update (pa, ma, 0.001f);
    moved |= stereo.update (pa, ma, 0.05f);
    moved |= center.update (pa, ma, 0.001f);
    // The discrete choices cannot be eased as numbers, so they fade over morphMs, driven by the
    // elapsed time.
    moved |= stages.follow (stageIndex(), seconds, morphMs);
    moved |= notches.follow (notchOn(), seconds, morphMs);
    return followPhase (indicator, lastPhase) || moved;
}

float PhaserIcon::responseDb (float hz, float centreHz, int stageCount, float fb, bool notch) noexcept
{
    // Each all-pass stage (1 - jr) / (1 + jr) only turns the phase, by -2 atan r: the chain is one turn of
    // -2 n atan r, and the feedback loop's gain follows in plain arithmetic, with no complex powers or division.
    const float r = hz / std::max (centreHz, 1.0f);
    // At the centre frequency r is 1 and each stage turns by 90 degrees. Two stages give half a
    // turn, which cancels the dry signal at zero feedback; four give a full turn and a peak.
    const float turn = -2.0f * (float) std::max (stageCount, 0) * std::atan (r);
    const float c = std::cos (turn), s = std::sin (turn);
    // 1 + p / (1 + fb p) with p = c + js: (q + c + fb + js) / q, q = |1 + fb p|^2.
    const float q = 1.0f + 2.0f * fb * c + fb * fb;
    const float re = q + c + fb;
    float power = (re * re + s * s) / std::max (q * q, 1.0e-30f);
    // A quarter of the power halves the amplitude, so the curve lies about 6 dB lower than with
    // notch on.
    if (! notch)
        power *= 0.25f;
    return 10.0f * std::log10 (std::max (power, 1.0e-12f));
}

float PhaserIcon::curveY (float hz, float centreHz) const noexcept
{
    // Staying below 1 keeps q above zero at p = -1, where it is (1 - fb) squared.
    const float fb = juce::jlimit (0.0f, 0.95f, feedback.value());
    auto y = [&] (int j, int flag)
    {
        return FlangerIcon::levelY (responseDb (hz, centreHz, 2 + 2 * juce::jlimit (0, 5, j), fb, flag != 0));
    };
    const float sA = stages.weight(), sB = notches.weight();
    // With both fades finished one evaluation is enough; during a fade it takes four.
    if (sA >= 1.0f && sB >= 1.0f)
        return y (stages.to, notches.to);
    // The heights of the four old and new combinations are blended, first across the notch change
    // and then across the stage change. With sA = 0.5 and sB = 1 the result is midway between both
    // stage counts, each with the new notch setting.
    const float oldFrom = y (stages.from, notches.from);
    const float yOld = oldFrom + (y (stages.from, notches.to) - oldFrom) * sB;
    const float newFrom = y (stages.to, notches.from);
    const float yNew = newFrom + (y (stages.to, notches.to) - newFrom) * sB;
    return yOld + (yNew - yOld) * sA;
}

void PhaserIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float s = iconStrokeWidth (b.getHeight());
    const float dp = juce::jlimit (0.0f, 1.0f, depth.value());
    const float centrePos = Modulation::centrePosition (center.value(), 48000.0);

    auto curveFor = [&] (float p)
    {
        // The LFO moves the position, not the frequency, by up to 0.5 either way at full depth;
        // the conversion to Hz comes afterwards. Both conversions must use the same rate.
        const float centreHz = Modulation::centreFrequency (centrePos + 0.5f * dp * std::sin (p - pi), 48000.0);
        return plotPath (b, 200, [&] (float fx, int) { return curveY (plotHz (fx), centreHz); });
    };

    const float deg = stereo.value();
    if (const float v = twinVisibility (deg); v > 0.0f)
        strokeIconPath (g, curveFor (finiteOr (lastPhase, 0.0f) + twinOffset (deg)), lightColour (c).withMultipliedAlpha (v),
                        0.85f * s);
    const juce::Path main = curveFor (finiteOr (lastPhase, 0.0f));
    // The fill goes first so that the stroke stays crisp on top of it.
    fillUnderCurve (g, main, b, c);
    strokeIconPath (g, main, c, s);
}
} // namespace lumvar::ui
