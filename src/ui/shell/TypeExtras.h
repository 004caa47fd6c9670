#pragma once

#include "ui/panel/EffectPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace lumvar::ui
{
/** The sub-page last chosen on each paged panel, one entry per paged type; lives as long as the editor. */
using PanelPages = std::array<int, 8>;

/** Which entry of `PanelPages` a paged type remembers its page in. */
namespace pageEntry
{
enum : size_t { plate = 0, eq = 1, multiband = 2, throb = 3, swirl = 4, twintap = 5, splinter = 6, echochamber = 7 };
}

/** The page buttons of a type's panel in one layout, and where the chosen page is remembered. */
struct PanelPageSet
{
    size_t entry;
    juce::StringArray names;
};
std::optional<PanelPageSet> panelPagesOf (int type, bool wide);

/** Page buttons opening on the remembered page; every change is remembered first, then `afterChange` runs. */
void addRememberedPages (EffectPanel& panel, const PanelPageSet& pages, PanelPages& remembered,
                         std::function<void()> afterChange = {});

/** The controls of a slot's Mix panel: Mix and Gain, then Stereo (or the delay's Mode) and Glide, Law in the
    header. */
std::vector<ControlEntry> sideEntries (int slot, int type);
/** Hides the Mix panel's Stereo control for the types that do not use it. */
void addSideExtras (EffectPanel& side, int slot, int type);

/** What a type's panel shows beyond its control list: conditions, pages, value texts, the twin filter's link
    and its own modulation, the smaller knobs of the busy panels. Not the echo chamber's. The functions handed
    to the panel keep references to `effects` and `remembered`, which must outlive it. */
void addTypeExtras (EffectPanel& panel, juce::AudioProcessorValueTreeState& effects, int slot, int type, bool wide,
                    PanelPages& remembered);

/** A parameter's raw value compared with a fixed point, as the conditions read their switches and choices. */
enum class Test
{
    on,          // above 0.5
    off,         // below 0.5
    atLeastHalf, // 0.5 or more
    belowTop     // below 0.999: the plate gate's top is its off position
};
bool passes (Test test, float value) noexcept;

/** A control enabled only while a parameter of the same effect passes a test. Names are the last part of the
    parameter ids. */
struct EnableRule
{
    int type;
    juce::String target, watched;
    Test test;
    juce::String altTooltip;
};
const std::vector<EnableRule>& enableRules();

/** A control laid out only while a parameter of the same effect passes a test. */
struct ShownRule
{
    int type;
    juce::String target, watched;
    Test test;
};
const std::vector<ShownRule>& shownRules();

/** A delay time in ms: the note division it selects while synced, else milliseconds. */
juce::String delayTimeText (double milliseconds, bool synced);
/** The splinter's "splice" (or, with `delayForm`, "delay") position 0..1: a note length while synced, else a
    time from 0 to 20 s. */
juce::String splinterTimeText (double value, bool synced, bool delayForm);
/** "+" or "−" and the magnitude with that many decimals, then the suffix; no sign at 0. */
juce::String signedAmountText (float amount, int decimals, const juce::String& suffix);
/** A number in the standard general form: at most six significant digits, no trailing zeros. */
juce::String generalNumberText (double value);
} // namespace lumvar::ui
