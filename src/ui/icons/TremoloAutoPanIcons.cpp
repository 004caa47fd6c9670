/*
 * Draws two modulation pictures: a smoothed gain curve ending at the phase the effect publishes,
 * and a dot moving on a stereo track with a trail behind it. In both, tick follows the settings
 * and the published phase and reports movement, and paint samples the oscillator backwards from
 * the last phase. Smoothing is recomputed from that past whenever it is needed, so no filter state
 * is carried between frames. The dot has two voicings, and only the classic one derives its
 * position from the shape, depth and smoothing.
 */
#include "ui/icons/TremoloAutoPanIcons.h"

#include "core/EffectTypes.h"
#include "core/ParameterIds.h"
#include "effects/classic/Tremolo.h"

namespace lumvar::ui
{
namespace
{
/** Cycles per second: synced, one per division at the tempo (at least 20 BPM); else the free rate. */
float oscillatorRate (const std::atomic<float>* sync, const std::atomic<float>* division, int divisionFallback,
                      const TempoProvider* tempo, float freeRate) noexcept
{
    // The fallback of 1 selects the synced branch. That branch needs a valid tempo pointer; the
    // free one does not touch it.
    if (readValue (sync, 1.0f) > 0.5f)
    {
        // The tempo is used on its own, so a relaxed load is enough. The floor keeps a tempo of
        // zero from stopping the picture's time scale.
        const double bpm = std::max (tempo->bpm.load (std::memory_order_relaxed), 20.0);
        const float beats = noteDivisions[juce::jlimit (0, 13, roundedOr (division, divisionFallback))].beats;
        // At 120 BPM a division of half a beat gives 120 / (0.5 * 60) = 4 cycles per second.
        return (float) (bpm / ((double) beats * 60.0));
    }
    return freeRate;
}

/** The shape value with the cross-fade between two shapes applied. */
float blendedShape (const ChoiceFade& fade, double x) noexcept
{
    // Once both sides of the fade name the same shape, the difference is zero and the weight has
    // no effect.
    const float a = Tremolo::lfoShape (fade.from, x);
    return a + (Tremolo::lfoShape (fade.to, x) - a) * fade.weight();
}

// floor rounds down for negative numbers too, so -0.25 becomes 0.75; looking back from a small
// phase produces such values.
double fractionOf (double x) noexcept { return x - std::floor (x); }
} // namespace

// lastPhase is read through indicator, which therefore has to stay declared before it.
TremoloIcon::TremoloIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : sync (rawParameter (effects, slotPrefix (slot) + "tremolo.sync")),
      division (rawParameter (effects, slotPrefix (slot) + "tremolo.division")),
      shapeRaw (rawParameter (effects, slotPrefix (slot) + "tremolo.shape")), tempo (tempoOf (engine)),
      indicator (slotIndicatorValue (engine, slot, 0)), lastPhase (readValue (indicator, 0.0f))
{
    const auto prefix = slotPrefix (slot) + "tremolo.";
    depth.bind (effects, engine, prefix + "depth", 0.6f, false);
    smooth.bind (effects, engine, prefix + "smooth", 0.2f, false);
    stereo.bind (effects, engine, prefix + "stereo", 0.0f, false);
    rate.bind (effects, engine, prefix + "rate", 4.0f, true);
    shape.reset (roundedOr (shapeRaw, 0));
}

bool TremoloIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs), ma = smoothingAlpha (seconds, modSmoothingMs);
    bool moved = depth.update (pa, ma, 0.001f);
    moved |= smooth.update (pa, ma, 0.001f);
    // A coarser step than for the others, because stereo runs to 180 in paint while depth and
    // smooth run to 1.
    moved |= stereo.update (pa, ma, 0.05f);
    moved |= rate.update (pa, ma, 0.001f);
    moved |= shape.follow (roundedOr (shapeRaw, 0), seconds, morphMs);

    const float v = readValue (indicator, 0.0f);
    // NaN compares unequal to itself and so counts as movement; paint substitutes 0 for it.
    const bool phaseMoved = ! (v == lastPhase);
    lastPhase = v;
    return moved || phaseMoved;
}

float TremoloIcon::cyclesPerSecond() const noexcept
{
    return oscillatorRate (sync, division, 5, tempo, rate.value());
}

// Writes curvePoints values, oldest first, so the caller's array must hold 97 floats.
void TremoloIcon::gainCurve (float* values, float p) const noexcept
{
    const float d = juce::jlimit (0.0f, 1.0f, depth.value());
    const float sm = juce::jlimit (0.0f, 1.0f, smooth.value());
    const float r = cyclesPerSecond();
    const float cycles = cyclesShown (r);
    // Seconds covered by the picture; the lower bound on the rate avoids a division by zero.
    const double span = cycles / std::max (r, 0.01f);
    const double dt = span / 96.0;
    // Time constant in seconds, from 0.5 ms to 30 ms. It is never zero, which the division in k
    // relies on.
    const double tau = (0.5 + 29.5 * sm) * 0.001;
    const double k = std::exp (-dt / tau);

    // The effect smooths the shape's edges; running the same one-pole over a short lead-in before the left edge
    // shows the curve as the effect has it there.
    const int warmUp = (int) std::ceil (std::min (span, 5.0 * tau) / dt);
    // With a span of 1 s and smooth at 0.2, dt is 10.4 ms and tau 6.4 ms, so the lead-in is ceil
    // (32 / 10.4) = 4 samples. After five time constants less than 1 % of the starting value is
    // left.
    double v = 0.0;
    for (int i = -warmUp; i <= 96; ++i)
    {
        // Index 96 is phase p, index 0 lies the shown cycles earlier, and the lead-in has negative
        // indices.
        const double ph = (double) p - (double) (96 - i) * cycles / 96.0;
        const double gain = 1.0 - (1.0 - blendedShape (shape, fractionOf (ph))) * d;
        // The first sample seeds the filter; starting from 0 would draw a false rise at the left
        // edge.
        v = i == -warmUp ? gain : gain + (v - gain) * k;
        if (i >= 0)
            values[i] = (float) v;
    }
}

void TremoloIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float s = iconStrokeWidth (b.getHeight());
    // Degrees to a fraction of a cycle: 180 becomes 0.5.
    const float so = juce::jlimit (0.0f, 180.0f, stereo.value()) / 360.0f;
    // Fades the second curve in over the first 10 degrees, so 5 degrees give half opacity.
    const float gw = juce::jlimit (0.0f, 1.0f, so * 360.0f / 10.0f);

    float values[curvePoints];
    // Reads values by reference, so gainCurve has to fill the array before each call.
    auto curvePath = [&] { return plotPath (b, curvePoints - 1, [&] (float, int i) { return gainY (values[i]); }); };

    const float phi = finiteOr (lastPhase, 0.0f);
    if (gw > 0.0f)
    {
        gainCurve (values, phi + so);
        strokeIconPath (g, curvePath(), lightColour (c).withMultipliedAlpha (gw), 0.85f * s);
    }
    // The main curve must be computed last: it overwrites the stereo one, and the dot below takes
    // its height from values[96].
    gainCurve (values, phi);
    const juce::Path main = curvePath();
    fillUnderCurve (g, main, b, c);
    strokeIconPath (g, main, c, s);

    const float r = 1.1f * s;
    const float dotY = b.getY() + b.getHeight() * gainY (values[96]);
    g.setColour (c);
    g.fillEllipse (b.getX() + 0.95f * b.getWidth() - r, dotY - r, 2.0f * r, 2.0f * r);
}

// ---------------------------------------------------------------------------------------------------------------

AutoPanIcon::AutoPanIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : tempo (tempoOf (engine)), indicator (slotIndicatorValue (engine, slot, 0)),
      lastPhase (readValue (indicator, 0.0f))
{
    const auto prefix = slotPrefix (slot) + "autopan.";
    depth.bind (effects, engine, prefix + "depth", 0.8f, false);
    smooth.bind (effects, engine, prefix + "smooth", 0.2f, false);
    rate.bind (effects, engine, prefix + "rate", 4.0f, true);
    sync = rawParameter (effects, prefix + "sync");
    division = rawParameter (effects, prefix + "division");
    shapeRaw = rawParameter (effects, prefix + "shape");
    voicing = rawParameter (effects, prefix + "voicing");
    morph = rawParameter (effects, prefix + "morph");
    offset = rawParameter (effects, prefix + "offset");
    width = rawParameter (effects, prefix + "width");
    direction = rawParameter (effects, prefix + "direction");
    steps = rawParameter (effects, prefix + "steps");
    pattern = rawParameter (effects, prefix + "pattern");
    // The parameter names count from 1 to 16, the array from 0.
    for (int i = 0; i < 16; ++i)
        points[(size_t) i] = rawParameter (effects, prefix + "pt" + juce::String (i + 1));
    shape.reset (roundedOr (shapeRaw, 0));
}

bool AutoPanIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs), ma = smoothingAlpha (seconds, modSmoothingMs);
    bool moved = depth.update (pa, ma, 0.001f);
    moved |= smooth.update (pa, ma, 0.001f);
    moved |= rate.update (pa, ma, 0.001f);
    moved |= shape.follow (roundedOr (shapeRaw, 0), seconds, morphMs);

    // One number for all the Motion settings, so that a change of any of them repaints.
    const std::atomic<float>* const settings[] = { voicing, morph, offset, width, direction, steps, pattern };
    // Each setting gets its own weight (1, 7.31, about 53.4 and so on), so that equal changes in
    // different settings add different amounts to the sum.
    float print = 0.0f, weight = 1.0f;
    for (const auto* p : settings)
    {
        print += readValue (p, 0.0f) * weight;
        weight *= 7.31f;
    }
    // The stored number starts at 0, so the first tick already reports movement if the settings
    // sum to anything else.
    if (! (print == fingerprint))
    {
        fingerprint = print;
        moved = true;
    }

    const float v = readValue (indicator, 0.0f);
    const bool phaseMoved = ! (v == lastPhase);
    lastPhase = v;
    return moved || phaseMoved;
}

float AutoPanIcon::cyclesPerSecond() const noexcept
{
    // Falls back to division row 11, where the tremolo uses row 5.
    return oscillatorRate (sync, division, 11, tempo, rate.value());
}

bool AutoPanIcon::motion() const noexcept { return readValue (voicing, 0.0f) > 0.5f; }

float AutoPanIcon::motionPanPosition (double ph) const noexcept
{
    const float w = readValue (width, 1.0f), o = readValue (offset, 0.0f);
    // A pattern takes its positions from the sixteen points; steps, direction and morph apply just
    // to the sweep below.
    if (readValue (pattern, 0.0f) > 0.5f)
    {
        float values[16];
        for (int i = 0; i < 16; ++i)
            values[i] = readValue (points[(size_t) i], 0.0f);
        return Tremolo::patternPosition (ph, values, w, o);
    }
    return Tremolo::sweepPosition (ph, roundedOr (steps, 0), roundedOr (direction, 0), readValue (morph, 1.0f), w, o);
}

// Runs a one-pole filter over 25 samples of the recent past, ending at ph. Because it keeps no
// state, paint can ask for the trail's phases and the current one in any order.
float AutoPanIcon::classicPanPosition (double ph) const noexcept
{
    const float d = juce::jlimit (0.0f, 1.0f, depth.value());
    const float sm = juce::jlimit (0.0f, 1.0f, smooth.value());
    const double r = cyclesPerSecond();
    const double tau = (0.5 + 29.5 * sm) * 0.001;
    // tau is at most 30 ms, so five time constants reach 150 ms and the 0.2 s cap takes effect
    // only if that range grows.
    const double window = std::min (5.0 * tau, 0.2);
    const double k = std::exp (-(window / 24.0) / tau);
    double running = 0.0;
    for (int i = 0; i <= 24; ++i)
    {
        // Seconds back times cycles per second gives phase back; the last sample, i = 24, is ph
        // itself.
        const double back = ph - (double) (24 - i) * r * window / 24.0;
        // Maps the shape from 0..1 to -1..1 and scales it by depth: 0.75 at depth 0.8 gives 0.5 *
        // 0.8 = 0.4.
        const double q = (2.0 * blendedShape (shape, fractionOf (back)) - 1.0) * d;
        running = i == 0 ? q : q + (running - q) * k;
    }
    return (float) running;
}

float AutoPanIcon::position (double ph) const noexcept
{
    return motion() ? motionPanPosition (ph) : classicPanPosition (ph);
}

float AutoPanIcon::trailRate() const noexcept
{
    const float r = cyclesPerSecond();
    if (! motion())
        return r;
    const int jumps = readValue (pattern, 0.0f) > 0.5f
                          ? 1
                          : Tremolo::jumpsPerCycle (roundedOr (steps, 0), roundedOr (direction, 0));
    // In Motion the rate counts jumps, so a phase cycle takes as many periods as it has jumps: 4
    // per second with 4 jumps is 1 cycle per second.
    return r / (float) jumps;
}

void AutoPanIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const float s = iconStrokeWidth (h);
    const float d = juce::jlimit (0.0f, 1.0f, depth.value());
    const float ty = y + 0.6f * h;
    // Positions -1 and 1 land at 0.1 and 0.9 of the width, just inside the end marks at 0.08 and
    // 0.92.
    auto screenX = [&] (float q) { return x + w * (0.5f + 0.4f * q); };
    const juce::Colour light = lightColour (c);

    strokeIconLine (g, { x + 0.08f * w, ty }, { x + 0.92f * w, ty }, c.withMultipliedAlpha (0.45f), 0.7f * s);
    for (const float ex : { x + 0.08f * w, x + 0.92f * w })
        strokeIconLine (g, { ex, y + 0.42f * h }, { ex, y + 0.78f * h }, c.withMultipliedAlpha (0.8f), 0.8f * s);
    // Marks the reach that depth allows on either side; at depth 0 the two marks coincide in the
    // centre.
    for (const float q : { -d, d })
        strokeIconLine (g, { screenX (q), y + 0.52f * h }, { screenX (q), y + 0.68f * h },
                        light.withMultipliedAlpha (0.35f), 0.6f * s);

    auto dot = [&] (float q, float radius, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillEllipse (screenX (q) - radius, ty - radius, 2.0f * radius, 2.0f * radius);
    };
    const float trail = trailRate();
    const double phi = finiteOr (lastPhase, 0.0f);
    // Oldest first, so newer dots cover older ones. They lie 25 ms apart, up to 150 ms back; at 2
    // cycles per second the oldest is 0.3 cycles behind, with a radius of 0.64 s against 1.44 s
    // for the newest.
    for (int n = 6; n >= 1; --n)
        dot (position (phi - n * 0.025 * trail), (1.0f - 0.1f * (float) n) * 1.6f * s,
             light.withMultipliedAlpha ((1.0f - (float) n / 7.0f) * 0.25f));
    // Drawn last, so the current position covers the trail when the two overlap.
    dot (position (phi), 1.7f * s, c);
}
} // namespace lumvar::ui
