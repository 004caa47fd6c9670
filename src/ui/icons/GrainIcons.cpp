/*
 * Animates two pictures that follow a slot's onsets: a cloud of short-lived grains and a row of
 * repeats after a hit. In both, tick updates the onset tracker and smooths the parameters, then
 * changes the state that paint only reads: a ring of grains in one, a mask of lit bars in the
 * other. Ages and hit times are all measured on the tracker's clock. The result of tick tells
 * whether there is something new to draw.
 */
#include "ui/icons/GrainIcons.h"

#include "core/TempoProvider.h"
#include "effects/character/SplinterEffect.h"
#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
void baseline (juce::Graphics& g, float x, float y, float w, float h, juce::Colour colour, float s)
{
    strokeIconLine (g, { x + 0.05f * w, y + 0.9f * h }, { x + 0.95f * w, y + 0.9f * h },
                    alphaTimes (colour, 0.25f), 0.5f * s);
}
} // namespace

GranularIcon::GranularIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
{
    const auto p = pictureIdPrefix (slot, "granular");
    bindPlainAll (tree, engine, p, { { &size, "size" }, { &density, "density" }, { &delay, "delay" },
                                     { &spray, "spray" }, { &pitch, "pitch" }, { &reverse, "reverse" } });
    freeze = { tree, p + "freeze", 0.0f };
    onsets.bind (engine, slot);
}

void GranularIcon::setSeed (juce::int64 seed) { random.setSeed (seed); }

// Size is in milliseconds. Short grains still live 0.3 s so that they can be seen: 100 ms gives
// 0.3 s, 800 ms gives 0.8 s. Life is not stored per grain, so a size change affects those already
// living.
float GranularIcon::life() const noexcept { return std::max (size.value() * 0.001f, 0.3f); }

int GranularIcon::liveGrains() const noexcept
{
    const float l = life();
    int n = 0;
    // Unused entries carry a birth time of -100, which makes them 100 s old at clock 0 and so not
    // live.
    for (const auto& grain : grains)
        n += onsets.clock - grain.birthTime < l ? 1 : 0;
    return n;
}

bool GranularIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs);
    const float ma = smoothingAlpha (seconds, modSmoothingMs);
    onsets.update (seconds);
    // Each result gets its own variable so that every parameter is smoothed; calls chained with ||
    // would stop at the first change.
    const bool a = size.updatePlain (pa, ma, 0.1f);
    const bool b = density.updatePlain (pa, ma, 0.05f);
    const bool c = delay.updatePlain (pa, ma, 0.5f);
    const bool d = spray.updatePlain (pa, ma, 0.5f);
    const bool e = pitch.updatePlain (pa, ma, 0.01f);
    const bool f = reverse.updatePlain (pa, ma, 0.001f);

    const bool frozen = freeze.present() && freeze.get() > 0.5f;
    if (frozen || (onsets.active && onsets.presence > 0.1f))
    {
        // Density counts grains per second, at least 1. At 30 and 60 frames per second the phase
        // grows by 0.5, so a grain is born every second frame; the remainder carries over.
        spawnPhase += std::max (density.value(), 1.0f) * seconds;
        while (spawnPhase >= 1.0f)
        {
            spawnPhase -= 1.0f;
            // The ring overwrites its oldest entry, even a living one: 200 grains per second with
            // a life of 1 s exceed its 160 places.
            auto& grain = grains[(size_t) nextGrain];
            const float r1 = random.nextFloat(), r2 = random.nextFloat(), r3 = random.nextFloat();
            grain.birthTime = onsets.clock;
            // Spray spreads the delay evenly to both sides: delay 500, spray 200 and r1 = 0.75
            // give 0.6 s. The result may be negative; paint clamps it.
            grain.delaySeconds = (delay.value() + (2.0f * r1 - 1.0f) * spray.value()) * 0.001f;
            grain.height = 0.2f + 0.6f * r2;
            // r3 is below 1, so reverse 0 turns no grain and reverse 1 turns each one.
            grain.reversed = reverse.value() > r3;
            nextGrain = (nextGrain + 1) % numGrains;
        }
    }

    // A living grain needs redrawing even when no parameter moves, because its fade follows the
    // clock.
    return liveGrains() > 0 || a || b || c || d || e || f;
}

void GranularIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float s = iconStrokeWidth (h);
    baseline (g, x, y, w, h, colour, s);

    const float l = life();
    // Turns size into a share of the width on the 2 s axis: 400 ms gives 0.18, with 0.06 as the
    // least visible length.
    const float half = std::max (size.value() * 0.001f * 0.9f * 0.5f, 0.06f);
    // Negative is up on screen, so a pitch of 24 lifts the stroke's end by a quarter of the
    // height.
    const float rise = -0.25f * pitch.value() / 24.0f;
    const auto light = lightColour (colour);
    for (const auto& grain : grains)
    {
        const auto a = (float) (onsets.clock - grain.birthTime) / l;
        if (a < 0.0f || a > 1.0f)
            continue;
        const float fx = 0.05f + 0.9f * juce::jlimit (0.0f, 1.0f, grain.delaySeconds / 2.0f);
        const float tx = juce::jlimit (0.05f, 0.95f, fx + (grain.reversed ? -half : half));
        strokeIconLine (g, { x + w * fx, y + h * grain.height }, { x + w * tx, y + h * (grain.height + rise) },
                        alphaTimes (grain.reversed ? light : colour, std::sin (juce::MathConstants<float>::pi * a)),
                        s);
    }
}

//==============================================================================
SplinterIcon::SplinterIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : tempo (tempoOf (engine))
{
    const auto p = pictureIdPrefix (slot, "splinter");
    bindPlainAll (tree, engine, p, { { &pitch, "pitch" }, { &splice, "splice" }, { &delay, "delay" },
                                     { &recycle, "recycle" } });
    reverse = { tree, p + "reverse", 0.0f };
    sync = { tree, p + "sync", 0.0f };
    onsets.bind (engine, slot);
}

SplinterIcon::Timing SplinterIcon::timing() const
{
    const double bpm = tempo != nullptr ? tempo->bpm.load (std::memory_order_relaxed) : 120.0;
    const auto knobs = SplinterEffect::knobTiming (splice.value(), delay.value(), sync.on(), std::isfinite (bpm) ? bpm : 120.0);
    Timing t {};
    t.spliceMs = (float) knobs.splice;
    t.delayMs = (float) knobs.delay;
    // Maps the knob's 0 to 1 onto -3600 to 3600 cents, with no shift at 0.5.
    t.pitchCents = juce::jlimit (0.0f, 1.0f, pitch.value()) * 7200.0f - 3600.0f;
    t.recycle = recycle.value();
    t.reversed = reverse.on();
    return t;
}

std::vector<SplinterIcon::Repeat> SplinterIcon::repeats (const Timing& t)
{
    const float gap = (std::max (10.0f, t.delayMs) + 0.5f * t.spliceMs) * 0.001f;
    const float half = t.spliceMs * 0.0005f;
    // Scales the axis to hold six repeats plus 4 % spare, however many are listed. Delay 200 ms
    // and splice 100 ms give a gap of 0.25 s and a window of 1.612 s.
    const float window = std::max (std::max ((6.0f * gap + half) * 1.04f, 0.05f), 0.01f);
    std::vector<Repeat> list;
    float level = 1.0f;
    // The first repeat has full level. With recycle 0.5 the sixth would be at 0.031, so the list
    // ends after five.
    for (int i = 1; i <= 6 && level > 0.04f; ++i)
    {
        const float time = (float) i * gap;
        float x0 = 0.08f + 0.87f * juce::jlimit (0.0f, 1.0f, (time - half) / window);
        float x1 = 0.08f + 0.87f * juce::jlimit (0.0f, 1.0f, (time + half) / window);
        // Widens short bars around their middle to stay visible; time and halfSplice keep the real
        // values that tick uses for lighting.
        if (x1 - x0 < 0.09f)
        {
            const float mid = 0.5f * (x0 + x1);
            x0 = mid - 0.045f;
            x1 = mid + 0.045f;
        }
        x1 = std::min (x1, 0.95f);
        x0 = std::max (x0, 0.06f);
        const float oct = (float) i * t.pitchCents / 1200.0f;
        // Pitch gathers with each repeat, so the height is limited. Even with the largest tilt of
        // 0.1 a bar stays between 0.14 and 0.86, above the baseline.
        const float yc = juce::jlimit (0.24f, 0.76f, 0.55f - 0.085f * juce::jlimit (-4.0f, 4.0f, oct));
        const float tilt = 0.1f * std::tanh (oct / 1.5f);
        list.push_back ({ time, half, x0, x1, yc + tilt, yc - tilt, level });
        level *= juce::jlimit (0.0f, 1.0f, t.recycle);
    }
    return list;
}

bool SplinterIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs);
    const float ma = smoothingAlpha (seconds, modSmoothingMs);
    const bool a = pitch.updatePlain (pa, ma, 0.0005f);
    const bool b = splice.updatePlain (pa, ma, 0.0005f);
    const bool c = delay.updatePlain (pa, ma, 0.0005f);
    const bool d = recycle.updatePlain (pa, ma, 0.002f);
    if (onsets.update (seconds))
        lastHitTime = onsets.clock;
    const auto since = (float) (onsets.clock - lastHitTime);

    int mask = 0;
    const auto list = repeats (timing());
    // Bit k stands for list entry k, the same index paint uses. Bars overlap in time when the
    // splice exceeds twice the delay, so several bits can be set.
    for (size_t k = 0; k < list.size(); ++k)
        if (list[k].time - list[k].halfSplice <= since && since <= list[k].time + list[k].halfSplice)
            mask |= 1 << k;
    // litRepeats starts with all bits set, which six bars cannot produce, so the first tick
    // reports a change.
    if (mask == litRepeats)
        return a || b || c || d;
    litRepeats = mask;
    return true;
}

void SplinterIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float s = iconStrokeWidth (h);
    baseline (g, x, y, w, h, colour, s);

    const auto t = timing();
    const auto list = repeats (t);
    for (size_t k = 0; k < list.size(); ++k)
    {
        const auto& r = list[k];
        // At level 0.5 a lit bar gets 0.65 of the alpha and an unlit one about 0.36.
        const auto c = alphaTimes (colour, (0.3f + 0.7f * r.level) * ((litRepeats >> k) & 1 ? 1.0f : 0.55f));
        strokeIconLine (g, { x + w * r.x0, y + h * r.y0 }, { x + w * r.x1, y + h * r.y1 }, c, s);
        const float d = 1.9f * s;
        // The dot marks the end where playback starts: the left one, or the right one when
        // reversed.
        const float cx = x + w * (t.reversed ? r.x1 : r.x0), cy = y + h * (t.reversed ? r.y1 : r.y0);
        g.setColour (c);
        g.fillEllipse (cx - 0.5f * d, cy - 0.5f * d, d, d);
    }
}
} // namespace lumvar::ui
