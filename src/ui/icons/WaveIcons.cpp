/*
 * Simulates a struck string as 32 decaying modes and draws it as arcs on a plate or as a moving
 * spring coil. WaveIcon::tick() drives both: it updates the subclass's parameters, queues a strike
 * for a new onset, releases the strikes that are due and then steps the string with the subclass's
 * waveParams(). Painting reads the string through displacement() and the two levels that light its
 * ends. Once the string is at rest and both levels have settled, stepping returns early until the
 * next strike.
 */
#include "ui/icons/WaveIcons.h"

#include "effects/character/PlateModel.h"
#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
// A fraction of the string's length, mirroring the strike point at 0.06 from the other end.
constexpr float pickupPoint = 0.94f;
} // namespace

// Built once on first use and shared afterwards. The sine is each mode's value at the strike
// point, 0.06 along the string, and the exponential softens the blow: mode 10 keeps about 0.37 of
// its weight and mode 20 about 0.02.
const std::array<float, 33>& strikeShape()
{
    static const std::array<float, 33> shape = []
    {
        std::array<float, 33> w {};
        for (int j = 1; j <= ModalString::numModes; ++j)
        {
            const float r = (float) j / 10.0f;
            w[(size_t) j] = std::exp (-r * r) * std::sin (0.06f * (float) pi * (float) j);
        }
        // Scaled by the measured peak of the summed shape so a strike of 1 moves the string by at most 1.
        double peak = 0.0;
        // Samples the summed shape at 401 points along the string to find its largest excursion.
        for (int n = 0; n <= 400; ++n)
        {
            double sum = 0.0;
            for (int j = 1; j <= ModalString::numModes; ++j)
                sum += std::sin (j * pi * n / 400.0) * w[(size_t) j];
            peak = std::max (peak, std::abs (sum));
        }
        for (auto& v : w)
            v = (float) (v / peak);
        return w;
    }();
    return shape;
}

// Mode numbers outside 0..32 read the nearest end entry.
float strikeShapeAt (int mode) noexcept { return strikeShape()[(size_t) juce::jlimit (0, 32, mode)]; }

// Adds to the real parts and leaves the existing motion in place, so a hit on a ringing string
// overlaps with it. The strike level keeps the larger value, so a weak hit cannot dim a recent
// strong one. Clearing atRest is what makes step() move the modes again.
void ModalString::strike (float strength) noexcept
{
    const auto& shape = strikeShape();
    for (int j = 1; j <= numModes; ++j)
        modeRe[(size_t) j] += strength * shape[(size_t) j];
    strikeLevel = std::max (strikeLevel, strength);
    atRest = false;
}

bool ModalString::step (float dt, const WaveParams& p) noexcept
{
    // A string at rest still needs stepping while either level is fading, or its end marker would
    // stay lit.
    if (atRest && ! (strikeLevel > 0.01f) && ! (pickupLevel > 0.01f))
        return false;

    // Substeps last at most 1/240 s: dt = 0.03 gives 7.2, rounded up to 8. A dt of 0 still makes
    // one substep, of zero length.
    const int n = std::max (1, (int) std::ceil (240.0f * dt));
    const float h = dt / (float) n;
    // exp (-4.6) is about 0.01, so without extra damping a mode falls to 1 % after p.decay
    // seconds.
    const float baseRate = 4.6f / std::max (p.decay, 0.1f);
    // Mode 1 makes half a turn per crossing and, without dispersion, mode j makes j halves. The
    // starting shape then reappears mirrored and inverted at the far end.
    const double turn = pi / std::max (p.crossingTime, 0.05f);

    for (int sub = 0; sub < n && ! atRest; ++sub)
    {
        double sum = 0.0;
        for (int j = 1; j <= numModes; ++j)
        {
            const float r = (float) j / 10.0f;
            const float rate = (1.0f + p.highDamping * r * r) * baseRate;
            // Positive dispersion pivots on mode 5: at 0.7, mode 1 turns at 0.44 of its plain
            // speed, mode 5 at 1 and mode 10 at 1.7. Negative dispersion slows the high modes
            // instead: at -1, mode 32 turns at 0.65.
            const float k = p.dispersion >= 0.0f ? 1.0f - p.dispersion + p.dispersion * (float) j / 5.0f
                                                 : 1.0f + p.dispersion * 0.35f * (float) j / 32.0f;
            const double angle = j * turn * k * h;
            const double g = (double) std::exp (-rate * h);
            auto& re = modeRe[(size_t) j];
            auto& im = modeIm[(size_t) j];
            const double c = std::cos (angle), s = std::sin (angle);
            // Rotates the mode by the angle and shrinks it by g. Both results are computed before
            // either is stored, because the second still needs the old real part.
            const double nr = (re * c - im * s) * g;
            const double ni = (re * s + im * c) * g;
            re = nr;
            im = ni;
            sum += std::abs (re) + std::abs (im);
        }
        // The sum is an upper bound on the displacement anywhere, so below 0.003 no point can move
        // visibly. Zeroing the modes leaves no residue for the next strike, and atRest ends the
        // loop.
        if (sum < 0.003)
        {
            modeRe.fill (0.0);
            modeIm.fill (0.0);
            atRest = true;
        }
    }

    // Jumps up to three times the movement at the pickup point and falls back with a 0.12 s time
    // constant, so the marker does not flicker with each swing.
    pickupLevel = std::max (pickupLevel * std::exp (-dt / 0.12f), 3.0f * std::abs (displacement (pickupPoint)));
    strikeLevel *= std::exp (-dt / 0.1f);
    if (pickupLevel < 0.01f)
        pickupLevel = 0.0f;
    if (strikeLevel < 0.01f)
        strikeLevel = 0.0f;
    // Also true on the step that reaches rest, so the settled picture is painted once.
    return true;
}

// Only the real parts form the shape; the imaginary parts carry the motion between steps. Each
// sine vanishes at 0 and 1, so the ends stay fixed.
float ModalString::displacement (float x) const noexcept
{
    if (atRest)
        return 0.0f;
    const double u = juce::jlimit (0.0f, 1.0f, x);
    double sum = 0.0;
    for (int j = 1; j <= numModes; ++j)
        sum += std::sin (j * pi * u) * modeRe[(size_t) j];
    return (float) sum;
}

//==============================================================================
WaveIcon::WaveIcon (int slot, ModulationEngine& engine) { onsets.bind (engine, slot); }

bool WaveIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs);
    const float ma = smoothingAlpha (seconds, modSmoothingMs);
    // Comes first so that the pre-delay and the wave parameters used below are this tick's values.
    const bool changed = updateParams (pa, ma);

    if (onsets.update (seconds))
    {
        // A strength of 0 marks a free slot. When all eight are taken, the strike due soonest is
        // overwritten.
        auto* entry = &pending.front();
        bool free = false;
        for (auto& p : pending)
            if (p.strength <= 0.0f)
            {
                entry = &p;
                free = true;
                break;
            }
        if (! free)
            for (auto& p : pending)
                if (p.dueTime < entry->dueTime)
                    entry = &p;
        entry->dueTime = onsets.clock + preDelaySeconds();
        entry->strength = newestHit (onsets).strength;
    }

    // Runs after queueing, so with no pre-delay an onset strikes in the same tick. Several strikes
    // due together add up in the string.
    for (auto& p : pending)
        if (p.strength > 0.0f && p.dueTime <= onsets.clock)
        {
            modal.strike (p.strength);
            p.strength = 0.0f;
        }

    // Stepped before the || so that a parameter change cannot skip the string's motion.
    const bool moved = modal.step (seconds, waveParams());
    return changed || moved;
}

//==============================================================================
PlateIcon::PlateIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : WaveIcon (slot, engine)
{
    const auto p = pictureIdPrefix (slot, "plate");
    bindPlainAll (tree, engine, p, { { &decay, "decay" }, { &preDelay, "preDelay" } });
    plate = { tree, p + "plate", 4.0f };
}

bool PlateIcon::updateParams (float pa, float ma)
{
    return updatePlainAll (pa, ma, 0.001f, { &decay, &preDelay });
}

// The 0..1 setting spans a quarter of a second: 0.4 delays the strike by 0.1 s.
float PlateIcon::preDelaySeconds() { return juce::jlimit (0.0f, 1.0f, preDelay.value()) * 0.25f; }

WaveParams PlateIcon::waveParams()
{
    constexpr float sizes[] = { 0.55f, 0.6f, 0.75f, 0.45f, 0.65f };
    constexpr float damping[] = { 0.25f, 0.3f, 0.6f, 0.15f, 0.35f };
    const int index = juce::jlimit (0, 4, (int) plate.get());
    const float d = decay.value();
    // The floor of 1 on the rate caps the quotient at 60, and a rate of 20 gives 3 s. Settings
    // from 0.995 up skip the model and take 60 directly, which the clamp below shortens to 12.
    const float rt = d >= 0.995f ? 60.0f
                                 : std::min (60.0f, 60.0f / std::max (PlateModel::decayRateAt (index, d, 1000.0f), 1.0f));
    WaveParams p;
    p.decay = juce::jlimit (0.6f, 12.0f, rt);
    // Keeps at least three crossings within the decay. Plate 0 asks for 0.475 s, but a decay of
    // 0.6 s limits it to 0.2 s.
    p.crossingTime = std::min (p.decay / 3.0f, sizes[index] * 0.5f + 0.2f);
    p.dispersion = 0.7f;
    p.highDamping = damping[index];
    return p;
}

void PlateIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float s = iconStrokeWidth (h);
    const auto light = lightColour (colour);
    const float px = x + 0.08f * w, pw = 0.84f * w, cy = y + 0.51f * h;
    const juce::Rectangle<float> sheet { px, y + 0.16f * h, pw, 0.70f * h };

    g.setColour (alphaTimes (light, 0.35f));
    g.drawRect (sheet, 0.6f * s);

    if (! modal.atRest)
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (sheet.toNearestInt());
        std::array<float, 121> d {};
        for (int i = 0; i <= 120; ++i)
            d[(size_t) i] = modal.displacement ((float) i / 120.0f);
        for (int i = 1; i < 120; ++i)
        {
            const float m = std::abs (d[(size_t) i]);
            // Keeps local peaks above 0.02. Pairing >= on the left with > on the right gives two
            // equal neighbouring samples one arc, not two.
            if (! (m > 0.02f && m >= std::abs (d[(size_t) i - 1]) && m > std::abs (d[(size_t) i + 1])))
                continue;
            // The radius is the peak's distance from the strike dot on the left edge, so sample 60
            // lands halfway across the sheet.
            const float r = (float) i * pw / 120.0f;
            juce::Path arc;
            // JUCE measures arc angles clockwise from the top, so 0 to pi draws the half that
            // opens into the sheet.
            arc.addCentredArc (px, cy, r, 0.8f * r, 0.0f, 0.0f, juce::MathConstants<float>::pi, true);
            const bool up = d[(size_t) i] > 0.0f;
            // Peaks of about 0.71 and more are fully opaque. Upward ones use the main colour and
            // the thicker line.
            strokeIconPath (g, arc, alphaTimes (up ? colour : light, std::min (1.0f, 1.4f * m)),
                            up ? s : 0.8f * s);
        }
    }

    const float dot = 2.4f * s;
    g.setColour (alphaTimes (colour, 0.35f + 0.65f * std::min (modal.strikeLevel, 1.0f)));
    g.fillEllipse (px - 0.5f * dot, cy - 0.5f * dot, dot, dot);
    g.setColour (alphaTimes (colour, 0.35f + 0.65f * std::min (modal.pickupLevel, 1.0f)));
    g.fillEllipse (px + pw - 0.5f * dot, cy - 0.5f * dot, dot, dot);
}

//==============================================================================
SpringIcon::SpringIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : WaveIcon (slot, engine)
{
    const auto p = pictureIdPrefix (slot, "spring");
    bindPlainAll (tree, engine, p, { { &decay, "decay" }, { &drip, "drip" }, { &length, "length" },
                                     { &tone, "tone" } });
}

bool SpringIcon::updateParams (float pa, float ma)
{
    const bool shape = updatePlainAll (pa, ma, 0.001f, { &decay, &drip, &length });
    // Tone is updated on the left of the || and the others beforehand, so all four advance on
    // every tick. Its values run in the thousands, hence 1 in place of 0.001.
    return tone.updatePlain (pa, ma, 1.0f) || shape;
}

WaveParams SpringIcon::waveParams()
{
    WaveParams p;
    p.decay = juce::jlimit (0.6f, 12.0f, decay.value() + 0.1016f);
    // Length 0 gives a crossing of 0.25 s and length 1 gives 0.6 s, again held to a third of the
    // decay.
    p.crossingTime = std::min (p.decay / 3.0f, 0.25f + 0.35f * juce::jlimit (0.0f, 1.0f, length.value()));
    // Negated to pick the branch in step() where high modes lag, more so with more drip.
    p.dispersion = -juce::jlimit (0.0f, 1.0f, drip.value());
    // A darker tone damps high modes more: 8000 gives 0, 4000 gives 0.08 and 1000 gives 0.56.
    p.highDamping = (8000.0f / juce::jlimit (1000.0f, 8000.0f, tone.value()) - 1.0f) * 0.08f;
    return p;
}

void SpringIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float s = iconStrokeWidth (h);

    // The left block lights with the strike and the right one with the pickup, each keeping an
    // alpha of 0.2 when idle.
    g.setColour (alphaTimes (colour, 0.2f + 0.8f * std::min (modal.strikeLevel, 1.0f)));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x + 0.04f * w, y + 0.24f * h, x + 0.11f * w, y + 0.82f * h));
    g.setColour (alphaTimes (colour, 0.2f + 0.8f * std::min (modal.pickupLevel, 1.0f)));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x + 0.89f * w, y + 0.24f * h, x + 0.96f * w, y + 0.82f * h));

    // Six turns at 24 points each. The displacement slides the windings along the axis, bunching
    // and spreading them. The taper flattens the coil at both ends: sideways swing is full from u
    // = 1/12 and height from u = 1/24, so the wire meets the blocks at mid height.
    const auto coil = plotPath (144, [&] (int i)
    {
        const float u = (float) i / 144.0f;
        const float taper = 6.0f * std::min (u, 1.0f - u);
        const float a = 12.0f * juce::MathConstants<float>::pi * u;
        return juce::Point<float> { x + w * (0.13f + 0.74f * u + 0.0986667f * modal.displacement (u)
                                             + 0.0616667f * std::sin (a) * std::min (2.0f * taper, 1.0f)),
                                    y + h * (0.53f - 0.26f * std::cos (a) * std::min (4.0f * taper, 1.0f)) };
    });
    strokeIconPath (g, coil, colour, 0.85f * s);
}
} // namespace lumvar::ui
