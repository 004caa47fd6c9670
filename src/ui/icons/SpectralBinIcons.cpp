/*
 * Shows spectral effects as a row of bars in which some sink and the others stay. A mask is made
 * by ranking the bars and dropping the first n of that order, then each bar's shown weight glides
 * towards 1 or 0. The bar levels are fixed, so only the weights animate. One picture mixes chance
 * into the ranking and redraws it on a timer, keeping the generator's earlier state so that knob
 * moves can replay the same draws; the other ranks by level alone.
 */
#include "ui/icons/SpectralBinIcons.h"

#include "core/ParameterIds.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
std::array<float, spectral::numBars> barLevels() noexcept
{
    std::array<float, spectral::numBars> level {};
    for (int i = 0; i < spectral::numBars; ++i)
        level[(size_t) i] = spectral::spectrumBarLevel (i);
    return level;
}

/** The first n bars of the order sink, the others stay. */
BarMask keepAllBut (const std::array<int, spectral::numBars>& order, int n) noexcept
{
    BarMask keep;
    keep.fill (true);
    for (int i = 0; i < std::min (n, spectral::numBars); ++i)
        keep[(size_t) order[(size_t) i]] = false;
    return keep;
}

/** Moves every shown weight towards its bar's state; true when any changed. */
bool glide (std::array<float, spectral::numBars>& shown, const BarMask& keep, float alpha) noexcept
{
    bool changed = false;
    for (int i = 0; i < spectral::numBars; ++i)
        changed |= smoothTowards (shown[(size_t) i], keep[(size_t) i] ? 1.0f : 0.0f, alpha, 0.002f);
    return changed;
}

// Jumps straight to the mask, for construction, where gliding from zero would show every bar
// rising.
void settle (std::array<float, spectral::numBars>& shown, const BarMask& keep) noexcept
{
    for (int i = 0; i < spectral::numBars; ++i)
        shown[(size_t) i] = keep[(size_t) i] ? 1.0f : 0.0f;
}
} // namespace

//==============================================================================
BarMask LofiIcon::keepMask (float factorValue, float randomnessValue, juce::uint32& state) noexcept
{
    const float d = juce::jlimit (0.0f, 1.0f, randomnessValue);
    std::array<float, spectral::numBars> score {};
    for (int i = 0; i < spectral::numBars; ++i)
    {
        // A number is drawn even when randomness is 0, so each call uses up the same count and a
        // replay stays aligned.
        const float u = spectral::randomDraw (state);
        // With randomness 0.25, a draw of 0.8 and a level of 0.4 score 0.2 + 0.3 = 0.5.
        score[(size_t) i] = u * d + (1.0f - d) * spectral::spectrumBarLevel (i);
    }
    // A factor of 0.6 gives 9.6, so 10 bars sink; the upper limit 0.99 gives 15.84, which rounds
    // to all 16.
    const int n = (int) std::lrint (16.0f * juce::jlimit (0.0f, 0.99f, factorValue));
    return keepAllBut (spectral::binOrder (score, true), n);
}

LofiIcon::LofiIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = effectParamPrefix (slot, pid::lofi);
    factor.bind (effects, engine, prefix + "factor", 0.6f, false);
    randomness.bind (effects, engine, prefix + "randomness", 0.2f, false);
    speed.bind (effects, engine, prefix + "speed", 0.5f, false);
    counter.bind (slotIndicatorValue (engine, slot, 0));
    // This first mask uses draws from the seed, and savedRandomState still holds the seed, so a
    // knob turned before the first redraw replays these draws.
    keep = keepMask (factor.value(), randomness.value(), randomState);
    settle (shown, keep);
}

bool LofiIcon::tick (float seconds)
{
    const float paramAlpha = smoothingAlpha (seconds, smoothingMs), modAlpha = smoothingAlpha (seconds, modSmoothingMs);
    bool changed = factor.update (paramAlpha, modAlpha, 0.001f);
    changed |= randomness.update (paramAlpha, modAlpha, 0.001f);
    changed |= speed.update (paramAlpha, modAlpha, 0.001f);

    const bool running = counter.advance();
    // The timer also counts while the effect rests, so the first redraw after a pause can come at
    // once.
    redrawTimer += seconds;

    bool redrawn = false;
    // Without randomness the draws carry no weight and a new set would leave the ranking as it is.
    if (running && randomness.value() > 0.001f)
    {
        // Between 1 and 32 analysis frames of the effect, never faster than 15 redraws a second.
        const float interval = std::max ((float) std::lrint (32.0f - 31.0f * juce::jlimit (0.0f, 1.0f, speed.value()))
                                             * 0.010666667f,
                                         0.06666667f);
        // Speed 0 waits 32 frames, about 0.34 s. Speed 1 asks for one frame, about 0.011 s, and is
        // held at 0.067 s.
        if (redrawTimer >= interval)
        {
            // Must be saved before keepMask advances the generator, or the replay below would use
            // different draws.
            savedRandomState = randomState;
            redrawTimer = 0.0f;
            keep = keepMask (factor.value(), randomness.value(), randomState);
            redrawn = true;
        }
    }
    if (! redrawn && changed)
    {
        // The last redraw's chance again: a knob re-ranks the bars without new draws.
        auto state = savedRandomState;
        // Works on a copy, so repeated knob moves all start from the same saved state.
        keep = keepMask (factor.value(), randomness.value(), state);
    }
    // glide stands first because || would skip it whenever a parameter had changed, and the bars
    // would stall.
    return glide (shown, keep, modAlpha) || changed;
}

void LofiIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    spectral::drawSpectrumBars (g, bounds, colour, barLevels(), shown);
}

//==============================================================================
BarMask CorruptIcon::keepMask (float amountValue, int modeValue) noexcept
{
    // An amount of 0.3 gives 4.7, so 5 bars sink; 1 gives 15.68, which rounds to all 16.
    const int n = (int) std::lrint (16.0f * 0.98f * juce::jlimit (0.0f, 1.0f, amountValue));
    return keepAllBut (spectral::binOrder (barLevels(), modeValue != 0), n);
}

CorruptIcon::CorruptIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = effectParamPrefix (slot, pid::corrupt);
    amount.bind (effects, engine, prefix + "amount", 0.3f, false);
    modeRaw = rawParameter (effects, prefix + "mode");
    settle (shown, keepMask (amount.value(), mode()));
}

int CorruptIcon::mode() const noexcept { return (int) std::lrint (readValue (modeRaw, 0.0f)); }

bool CorruptIcon::tick (float seconds)
{
    const bool changed = amount.update (smoothingAlpha (seconds, smoothingMs), smoothingAlpha (seconds, modSmoothingMs),
                                        0.001f);
    // The mask is made anew each tick because the mode is read directly, not smoothed. A mode
    // change therefore reaches the return value through the weights that glide starts moving.
    const auto keep = keepMask (amount.value(), mode());
    return glide (shown, keep, smoothingAlpha (seconds, 0.5f * morphMs)) || changed;
}

void CorruptIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    spectral::drawSpectrumBars (g, bounds, colour, barLevels(), shown);
}
} // namespace lumvar::ui
