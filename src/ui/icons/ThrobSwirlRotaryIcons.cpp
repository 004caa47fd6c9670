/*
 * Draws three animated effect pictures: a gain curve over recent cycles, a filter response that
 * moves with a sweep, and two turning rotors. The constructors look up the slot's settings and the
 * values its effect publishes; tick smooths or polls them and returns whether a repaint is due,
 * and paint turns the result into shapes placed by fractions of the bounds. Changes of shape, step
 * mode or style are faded by mixing two computed curves. The throb's custom table has to be filled
 * before a gain is computed, so its constructor fills it and tick refreshes it.
 */
#include "ui/icons/ThrobSwirlRotaryIcons.h"

#include "core/ParameterIds.h"
#include "effects/character/SwirlModel.h"
#include "effects/character/ThrobEffect.h"

namespace lumvar::ui
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float pi = juce::MathConstants<float>::pi;

/** The curve's height fraction for a gain: 1 at 0.14, 0 at 0.86. */
float gainY (float gain) noexcept { return (1.0f - gain) * 0.72f + 0.14f; }
} // namespace

// Members initialise in declaration order, so phaseSource and rateSource must stay declared ahead
// of lastPhase and rate, which are read through them here.
ThrobIcon::ThrobIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : phaseSource (slotIndicatorValue (engine, slot, 0)), lastPhase (readValue (phaseSource, 0.0f)),
      rateSource (slotIndicatorValue (engine, slot, 1)), rate (readValue (rateSource, 0.0f))
{
    const auto prefix = slotPrefix (slot) + "throb.";
    depth.bind (effects, engine, prefix + "depth", 0.8f, false);
    width.bind (effects, engine, prefix + "width", 0.0f, false);
    shapeRaw = rawParameter (effects, prefix + "shape");
    stepMode = rawParameter (effects, prefix + "cstep");
    pointsChoice = rawParameter (effects, prefix + "cpoints");
    for (int i = 0; i < 256; ++i)
        points[(size_t) i] = rawParameter (effects, prefix + "c" + juce::String (i));
    // Both fades start at the current choices with the same fallbacks as tick; a different
    // fallback here could make the first tick begin a fade although nothing changed.
    shape.reset (roundedOr (shapeRaw, 12));
    step.reset (readValue (stepMode, 0.0f) > 0.5f ? 1 : 0);
    // Room for the 97 grid points plus two corners for each of 4 * 256 + 4 step boundaries, 2153
    // floats, so that refilling the list in paint need not allocate within that size.
    positions.reserve (97 + 2 * (4 * 256 + 4));
    readCustomTable();
}

bool ThrobIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs), ma = smoothingAlpha (seconds, modSmoothingMs);
    // The results are joined with |= because || would skip the remaining updates once one of them
    // had moved.
    bool moved = depth.update (pa, ma, 0.001f);
    moved |= width.update (pa, ma, 0.01f);
    moved |= shape.follow (roundedOr (shapeRaw, 12), seconds, morphMs);
    moved |= step.follow (readValue (stepMode, 0.0f) > 0.5f ? 1 : 0, seconds, morphMs);
    readCustomTable();

    const float v = readValue (phaseSource, 0.0f);
    // A negated equality lets NaN, which equals nothing, count as movement; the drawing code
    // replaces a non-finite phase with 0.
    const bool phaseMoved = ! (v == lastPhase);
    lastPhase = v;
    rate = readValue (rateSource, 0.0f);
    return moved || phaseMoved;
}

int ThrobIcon::pointCount() const noexcept
{
    static constexpr int counts[] = { 64, 128, 256 };
    // The clamp keeps an out-of-range choice inside counts, whose largest entry, 256, is also the
    // size of points and table.
    return counts[juce::jlimit (0, 2, roundedOr (pointsChoice, 0))];
}

void ThrobIcon::readCustomTable() noexcept
{
    // Refreshes just the first n entries. Later ones keep older values, which is why gainAt hands
    // the count to shapeValue along with the table.
    const int n = pointCount();
    for (int i = 0; i < n; ++i)
        table[(size_t) i] = readValue (points[(size_t) i], 1.0f);
}

// The comparison is false for zero, negative and NaN rates alike, so they all show as 2.
float ThrobIcon::shownRate() const noexcept { return rate > 0.0f ? rate : 2.0f; }

float ThrobIcon::gainAt (double ph) const noexcept
{
    const int n = pointCount();
    // Two nested fades: shapeAt mixes the step modes of one shape, and the code after it mixes the
    // old and new shape. That takes up to four evaluations while both fades run and one when both
    // have settled.
    auto shapeAt = [&] (int s)
    {
        const float a = ThrobEffect::shapeValue (s, ph, table.data(), step.from == 1, n);
        if (step.from == step.to)
            return a;
        const float b = ThrobEffect::shapeValue (s, ph, table.data(), step.to == 1, n);
        return a + (b - a) * step.weight();
    };
    const float a = shapeAt (shape.from);
    const float sv = shape.from == shape.to ? a : a + (shapeAt (shape.to) - a) * shape.weight();
    // Depth scales the distance below unity: a shape value of 0.25 at depth 0.8 gives 1 - 0.75 *
    // 0.8 = 0.4, and depth 0 gives a flat 1.
    return 1.0f - (1.0f - sv) * juce::jlimit (0.0f, 1.0f, depth.value());
}

void ThrobIcon::samplePositions (double e, float cycles, std::vector<float>& out) const
{
    out.clear();
    for (int i = 0; i <= 96; ++i)
        out.push_back (0.05f + 0.9f * (float) i / 96.0f);

    // Either side of a fade counts, since the outgoing custom shape is still partly visible.
    const bool custom = shape.from == ThrobEffect::customShape || shape.to == ThrobEffect::customShape;
    if (custom && cycles > 0.0f)
    {
        // A straight line between grid points would cut the corners of a drawn shape; its step boundaries (and
        // in step mode the start of each step's ramp) are sampled as well.
        const int n = pointCount();
        const bool stepped = step.from == 1 || step.to == 1;
        auto keep = [&] (double ph)
        {
            // Inverse of the mapping in curvePath: phase e lands at 0.95 and e - cycles at 0.05.
            // For e = 2.5 and 2 cycles, phase 1.5 lands at 0.95 - 1.0 * 0.9 / 2 = 0.5. The ends
            // themselves are dropped because the grid already holds them.
            const float pos = (float) (0.95 - (e - ph) * 0.9 / cycles);
            if (pos > 0.05f && pos < 0.95f)
                out.push_back (pos);
        };
        // The range is rounded outward and keep discards the surplus. A boundary just past e still
        // matters, as its ramp can start before e.
        const auto first = (long long) std::floor ((e - cycles) * n);
        const auto last = (long long) std::ceil (n * e) + 1;
        for (long long k = first; k <= last; ++k)
        {
            keep ((double) k / n);
            if (stepped)
                keep (((double) k - 0.125) / n);
        }
        // The corners were appended behind the grid; unsorted, the path would run back and forth
        // across the picture.
        std::sort (out.begin(), out.end());
    }
}

// Builds a curve whose right end is the published phase plus offset, in cycles. Every call refills
// the shared positions member, so the method is not const.
juce::Path ThrobIcon::curvePath (juce::Rectangle<float> b, float offset, float cycles)
{
    const double e = (double) finiteOr (lastPhase, 0.0f) + offset;
    samplePositions (e, cycles, positions);
    juce::Path path;
    bool started = false;
    for (const float p : positions)
    {
        const double ph = e - (0.95 - p) * cycles / 0.9;
        const juce::Point<float> pt (b.getX() + b.getWidth() * p, b.getY() + b.getHeight() * gainY (gainAt (ph)));
        if (started)
            path.lineTo (pt);
        else
            path.startNewSubPath (pt);
        started = true;
    }
    return path;
}

void ThrobIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float s = iconStrokeWidth (b.getHeight());
    const float cycles = cyclesShown (shownRate());
    const float wd = juce::jlimit (0.0f, 1.0f, width.value());

    // The second curve runs half a cycle ahead at full width and fades in with it: width 0.1 gives
    // an alpha factor of 0.4, and 0.25 or more gives 1. It is drawn first so that the main curve
    // lies on top.
    if (wd > 0.01f)
        strokeIconPath (g, curvePath (b, 0.5f * wd, cycles), lightColour (c).withMultipliedAlpha (std::min (1.0f, 4.0f * wd)),
                        0.85f * s);
    const juce::Path main = curvePath (b, 0.0f, cycles);
    fillUnderCurve (g, main, b, c);
    strokeIconPath (g, main, c, s);

    const float r = 1.1f * s;
    // Uses the same phase fallback as curvePath, so the dot sits on the right end of the main
    // curve.
    const float dotY = b.getY() + b.getHeight() * gainY (gainAt (finiteOr (lastPhase, 0.0f)));
    g.setColour (c);
    g.fillEllipse (b.getX() + 0.95f * b.getWidth() - r, dotY - r, 2.0f * r, 2.0f * r);
}

// ---------------------------------------------------------------------------------------------------------------

SwirlIcon::SwirlIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : styleRaw (rawParameter (effects, slotPrefix (slot) + "swirl.style"))
{
    const auto prefix = slotPrefix (slot) + "swirl.";
    frequency.bind (effects, engine, prefix + "frequency", 0.5f, false);
    resonance.bind (effects, engine, prefix + "resonance", 0.2f, false);
    style.reset (roundedOr (styleRaw, 35));
    sweep.bind (slotIndicatorValue (engine, slot, 0));
}

bool SwirlIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs), ma = smoothingAlpha (seconds, modSmoothingMs);
    bool moved = frequency.update (pa, ma, 0.001f);
    moved |= resonance.update (pa, ma, 0.001f);
    moved |= style.follow (roundedOr (styleRaw, 35), seconds, morphMs);
    // poll has to stand on the left: after a true moved, || would skip it and the sweep would miss
    // this tick.
    return sweep.poll() || moved;
}

float SwirlIcon::shownCentreHz() const noexcept
{
    // Exponential knob scale: 0 gives 5 Hz, 0.5 about 316 Hz and 1 gives 20000 Hz.
    const float centre = 5.0f * std::pow (4000.0f, juce::jlimit (0.0f, 1.0f, frequency.value()));
    // The sweep counts in octaves, so +1 doubles the centre and -1 halves it; without a live sweep
    // the factor is 1.
    return centre * std::exp2 (sweep.live() ? sweep.value() : 0.0f);
}

float SwirlIcon::levelY (float db) noexcept { return 0.5f - 0.36f * juce::jlimit (-1.3f, 1.0f, db / 18.0f); }

void SwirlIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float s = iconStrokeWidth (b.getHeight());
    const float centre = shownCentreHz();
    const float q = resonance.value();
    const float mw = style.weight();
    const juce::Path path = plotPath (b, 120, [&] (float u, int)
    {
        // Logarithmic frequency axis: u = 0.05 is 30 Hz, 0.5 about 693 Hz and 0.95 is 16 kHz.
        const float hz = 30.0f * std::pow (533.3333f, (u - 0.05f) / 0.9f);
        float db = SwirlModel::responseCurve (style.to, centre, q, hz);
        // The old style is evaluated only during a fade. The mix is made in decibels: from -12 to
        // 0 dB at weight 0.25 gives -9 dB.
        if (style.from != style.to && mw < 1.0f)
        {
            const float from = SwirlModel::responseCurve (style.from, centre, q, hz);
            db = from + (db - from) * mw;
        }
        return levelY (db);
    });
    fillUnderCurve (g, path, b, c);
    strokeIconPath (g, path, c, s);
}

// ---------------------------------------------------------------------------------------------------------------

RotaryIcon::RotaryIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    balance.bind (effects, engine, slotPrefix (slot) + "rotary.balance", 0.0f, false);
    // The indicator numbers have to match the order in which the effect publishes: both angles,
    // then both speeds, horn before drum.
    hornAngle.bind (slotIndicatorValue (engine, slot, 0));
    drumAngle.bind (slotIndicatorValue (engine, slot, 1));
    hornSpeed.bind (slotIndicatorValue (engine, slot, 2));
    drumSpeed.bind (slotIndicatorValue (engine, slot, 3));
}

bool RotaryIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs), ma = smoothingAlpha (seconds, modSmoothingMs);
    const bool moved = balance.update (pa, ma, 0.001f);
    // Taken before the polls so that one comparison afterwards covers both angles. The speeds
    // alone do not ask for a repaint.
    const float before = hornAngle.last + drumAngle.last;
    hornAngle.poll();
    drumAngle.poll();
    hornSpeed.poll();
    drumSpeed.poll();
    const bool turned = ! (hornAngle.last + drumAngle.last == before);
    return moved || (hornAngle.live() && turned);
}

float RotaryIcon::blurSweep (float turnsPerSecond) noexcept
{
    // The angle covered in 1/30 s, whatever the direction: 6 turns per second give about 1.26
    // radians. The cap at 0.9 pi keeps the wedges of two opposite arms from meeting.
    return std::min (std::abs (turnsPerSecond) * twoPi / 30.0f, 0.9f * pi);
}

void RotaryIcon::drawRotor (juce::Graphics& g, juce::Rectangle<float> b, float cx, float cy, float rf, float a,
                            float speed, juce::Colour k, bool twoArms) const
{
    const float s = iconStrokeWidth (b.getHeight());
    const juce::Point<float> centre (b.getX() + b.getWidth() * cx, b.getY() + b.getHeight() * cy);
    // Taken from the height alone, so the rotor stays a circle in bounds of any proportion.
    const float radius = rf * b.getHeight();
    auto at = [&] (float angle) { return centre + juce::Point<float> (std::cos (angle), std::sin (angle)) * radius; };

    g.setColour (k.withMultipliedAlpha (0.45f));
    g.drawEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, 0.6f * s);

    // The wedge appears at 0.35 radians, about 1.7 turns per second, with zero opacity and reaches
    // its full 0.35 at 1.15 radians, so it does not pop in.
    if (const float sweepAngle = blurSweep (speed); live() && sweepAngle >= 0.35f)
    {
        // The wedge the arm has just swept; pie angles run clockwise from twelve o'clock, ours from three.
        const float rim = 0.35f * std::min (1.0f, (sweepAngle - 0.35f) / 0.8f);
        for (int j = 0; j < (twoArms ? 2 : 1); ++j)
        {
            const float arm = a + (float) j * pi;
            juce::Path wedge;
            wedge.addPieSegment (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius,
                                 arm - sweepAngle + 0.5f * pi, arm + 0.5f * pi, 0.0f);
            const juce::Point<float> tip = at (arm);
            // Radial gradient from the hub to the arm's tip; the transparent end keeps the colour
            // of k, so only the opacity changes along it.
            g.setGradientFill (juce::ColourGradient (k.withAlpha (0.0f), centre.x, centre.y,
                                                     k.withMultipliedAlpha (rim * (j == 0 ? 1.0f : 0.6f)), tip.x,
                                                     tip.y, true));
            g.fillPath (wedge);
        }
    }

    const juce::Point<float> tip = at (a);
    const float armWidth = twoArms ? s : 0.9f * s;
    // With two arms a single line runs through the centre from tip to tip.
    strokeIconLine (g, twoArms ? at (a + pi) : centre, tip, k, armWidth);
    const float tipRadius = 1.25f * armWidth;
    g.setColour (k);
    g.fillEllipse (tip.x - tipRadius, tip.y - tipRadius, 2.0f * tipRadius, 2.0f * tipRadius);
    if (twoArms)
    {
        // The opposite tip is smaller and fainter, which keeps the two arms distinguishable as
        // they turn.
        const juce::Point<float> other = at (a + pi);
        const float r = 0.9f * s;
        g.setColour (k.withMultipliedAlpha (0.7f));
        g.fillEllipse (other.x - r, other.y - r, 2.0f * r, 2.0f * r);
    }
}

void RotaryIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    // Balance dims one rotor at a time and never below 0.3: at 0 both factors are 1, at 0.5 the
    // drum gets 0.5 * 0.7 + 0.3 = 0.65 while the horn stays at 1, and at -1 the horn is at 0.3.
    const float bal = balance.value();
    drawRotor (g, b, 0.27f, 0.5f, 0.36f, drumAngle.value(), drumSpeed.value(),
               lightColour (c).withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, 1.0f - bal) * 0.7f + 0.3f), false);
    drawRotor (g, b, 0.75f, 0.5f, 0.27f, hornAngle.value(), hornSpeed.value(),
               c.withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, bal + 1.0f) * 0.7f + 0.3f), true);
}
} // namespace lumvar::ui
